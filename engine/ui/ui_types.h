/*
 * Rectangles are a position plus a size, with the far edges excluded from hit tests, and nothing
 * here rejects a negative size. Transforms compose right to left and map points, directions or
 * whole rectangles. All operations return new values and leave their operands unchanged.
 */
#pragma once
// Small 2D value types of the UI layer: rectangles and affine 2D transforms.
#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

namespace eng {

using Vec2 = glm::vec2;

struct Rect2 {
  Vec2 position{0, 0};
  Vec2 size{0, 0};

  Rect2() = default;
  Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
  Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

  Vec2 end() const { return position + size; }
  Vec2 center() const { return position + size * 0.5f; }
  // Half-open: a rect from 0 to 10 contains 0 but not 10, so neighbours sharing an edge never both
  // claim a point.
  bool has_point(Vec2 p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  // Strict comparisons: rects that merely touch don't intersect.
  bool intersects(const Rect2& o) const {
    return position.x < o.end().x && o.position.x < end().x && position.y < o.end().y && o.position.y < end().y;
  }
  Rect2 intersection(const Rect2& o) const {
    Vec2 a = glm::max(position, o.position), b = glm::min(end(), o.end());
    // Disjoint rects give size 0, never a negative one.
    if (b.x <= a.x || b.y <= a.y) return Rect2(a, Vec2(0));
    return Rect2(a, b - a);
  }
  // An empty rect still counts by its position: merging a default Rect2 with (10, 10, 5, 5) gives
  // (0, 0, 15, 15).
  Rect2 merge(const Rect2& o) const {
    Vec2 a = glm::min(position, o.position), b = glm::max(end(), o.end());
    return Rect2(a, b - a);
  }
  // A negative value shrinks, unclamped: width 10 grown by -6 becomes -2.
  Rect2 grow(float by) const { return Rect2(position - Vec2(by), size + Vec2(2 * by)); }
  Rect2 grow_sides(float l, float t, float r, float b) const {
    return Rect2(position - Vec2(l, t), size + Vec2(l + r, t + b));
  }
  bool operator==(const Rect2& o) const = default;
};

// x and y are the basis columns, origin the translation: p' = x * p.x + y * p.y + origin.
struct Transform2D {
  Vec2 x{1, 0};
  Vec2 y{0, 1};
  Vec2 origin{0, 0};

  static Transform2D translation(Vec2 t) { return {{1, 0}, {0, 1}, t}; }
  static Transform2D rotation(float r) {
    float c = std::cos(r), s = std::sin(r);
    return {{c, s}, {-s, c}, {0, 0}};
  }
  static Transform2D scaling(Vec2 s) { return {{s.x, 0}, {0, s.y}, {0, 0}}; }
  // translate(pos) * rotate(rot) * scale(scale)
  static Transform2D from_trs(Vec2 pos, float rot, Vec2 scale) {
    Transform2D t = rotation(rot);
    // Scaling the rotated columns applies the scale first, along the unrotated axes.
    t.x *= scale.x;
    t.y *= scale.y;
    t.origin = pos;
    return t;
  }

  Vec2 xform(Vec2 p) const { return x * p.x + y * p.y + origin; }
  Vec2 basis_xform(Vec2 v) const { return x * v.x + y * v.y; }
  // `o` acts first: (a * b).xform(p) equals a.xform(b.xform(p)).
  Transform2D operator*(const Transform2D& o) const {
    return {basis_xform(o.x), basis_xform(o.y), xform(o.origin)};
  }
  float determinant() const { return x.x * y.y - x.y * y.x; }
  Transform2D affine_inverse() const {
    float d = determinant();
    // A collapsed transform has no inverse; the result is the identity.
    if (std::fabs(d) < 1e-12f) return {};
    float id = 1.0f / d;
    Transform2D r{{y.y * id, -x.y * id}, {-y.x * id, x.x * id}, {0, 0}};
    // Undoes the translation in the inverted basis: scale 2 with origin (10, 0) inverts to scale
    // 0.5 with origin (-5, 0).
    r.origin = -r.basis_xform(origin);
    return r;
  }
  // Lengths are never negative, so mirroring shows only in the determinant's sign.
  Vec2 get_scale() const { return {glm::length(x), glm::length(y)}; }
  // A quarter turn fails this test; a half turn passes.
  bool is_axis_aligned() const { return std::fabs(x.y) < 1e-6f && std::fabs(y.x) < 1e-6f; }
  // The axis-aligned bounds of a transformed rectangle.
  Rect2 xform_rect(const Rect2& r) const {
    // All four corners are needed, since rotation can make any of them the extreme one.
    Vec2 p[4] = {xform(r.position), xform(r.position + Vec2(r.size.x, 0)), xform(r.position + Vec2(0, r.size.y)),
                 xform(r.end())};
    Vec2 a = p[0], b = p[0];
    for (auto& q : p) {
      a = glm::min(a, q);
      b = glm::max(b, q);
    }
    return Rect2(a, b - a);
  }
};

}  // namespace eng
