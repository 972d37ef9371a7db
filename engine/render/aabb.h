/*
 * An axis-aligned box stored as minimum corner and size, with the overlap, merge and transform
 * helpers that bounds and culling code build on. The operations return new boxes and leave their
 * operands alone.
 */
#pragma once
// Axis-aligned boxes (position = minimum corner).
#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"

namespace eng {

struct AABB {
  Vec3 position{0.0f};
  Vec3 size{0.0f};

  AABB() = default;
  AABB(const Vec3& pos, const Vec3& sz) : position(pos), size(sz) {}
  Vec3 end() const { return position + size; }
  Vec3 get_center() const { return position + size * 0.5f; }
  bool has_volume() const { return size.x > 0 && size.y > 0 && size.z > 0; }
  // Bounds are inclusive, so a point on a face counts, and so does a flat box's own plane.
  bool has_point(const Vec3& p) const {
    return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= end().x && p.y <= end().y &&
           p.z <= end().z;
  }
  bool intersects(const AABB& o) const {
    Vec3 a1 = end(), b1 = o.end();
    return position.x <= b1.x && o.position.x <= a1.x && position.y <= b1.y && o.position.y <= a1.y &&
           position.z <= b1.z && o.position.z <= a1.z;
  }
  // A default box is not neutral here: it is a point at the origin and pulls the result there, so
  // start from a first real box.
  AABB merge(const AABB& o) const {
    Vec3 mn = glm::min(position, o.position), mx = glm::max(end(), o.end());
    return {mn, mx - mn};
  }
  AABB expanded_to(const Vec3& p) const {
    Vec3 mn = glm::min(position, p), mx = glm::max(end(), p);
    return {mn, mx - mn};
  }
  AABB grown(float by) const { return {position - Vec3(by), size + Vec3(2 * by)}; }
  // Bits 0, 1 and 2 of i pick the far side in x, y and z: 5 gives far x, near y, far z.
  Vec3 get_endpoint(int i) const {
    return {i & 1 ? end().x : position.x, i & 2 ? end().y : position.y, i & 4 ? end().z : position.z};
  }
  // The box around this one after a transform.
  AABB transformed(const Transform3D& t) const {
    Vec3 c = t.xform(get_center());
    Vec3 h = size * 0.5f;
    Vec3 e(0);
    // Absolute basis terms add up each axis' reach, so a unit half extent turned 45 degrees about
    // Z reaches about 1.41 in x.
    for (int r = 0; r < 3; ++r)
      e[r] = std::fabs(t.basis[0][r]) * h.x + std::fabs(t.basis[1][r]) * h.y + std::fabs(t.basis[2][r]) * h.z;
    return {c - e, e * 2.0f};
  }
  float distance_to(const Vec3& p) const {
    Vec3 q = glm::clamp(p, position, end());
    return glm::length(p - q);
  }
};

}  // namespace eng
