/*
 * Draws box backgrounds either as a coloured triangle mesh or as stretched pieces of a texture.
 * StyleBoxFlat::draw builds rounded rings with equal point counts, which Mesh joins into bands and
 * fills from a centre point. Shadow, fringe, border and centre go into one mesh in that order, so
 * later parts cover earlier ones. StyleBoxTexture::draw passes its grown rectangle to
 * draw_nine_patch.
 */
#include "engine/ui/style_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/canvas_item.h"
#include "engine/core/math_constants.h"

namespace eng {
namespace {


// Points of a rounded rectangle, clockwise from the top-left corner; (detail + 1) per corner so
// rings of the same detail pair up point by point. radii are elliptical (x, y) per corner.
std::vector<Vec2> rounded_ring(const Rect2& r, const std::array<Vec2, 4>& radii, int detail) {
  // detail must be at least 1, since the angle is divided by it. A zero radius repeats the corner
  // point, so the count stays the same: detail 8 always gives 36 points.
  std::vector<Vec2> pts;
  pts.reserve(std::size_t(detail + 1) * 4);
  const Vec2 a = r.position, b = r.end();
  const Vec2 centers[4] = {
      {a.x + radii[0].x, a.y + radii[0].y},
      {b.x - radii[1].x, a.y + radii[1].y},
      {b.x - radii[2].x, b.y - radii[2].y},
      {a.x + radii[3].x, b.y - radii[3].y},
  };
  // With y pointing down, PI points left and 1.5 PI points up, so the first corner runs from the
  // left side to the top.
  const float start[4] = {eng::PI<float>, 1.5f * eng::PI<float>, 0, 0.5f * eng::PI<float>};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i <= detail; ++i) {
      float t = start[c] + 0.5f * eng::PI<float> * float(i) / float(detail);
      pts.push_back(centers[c] + Vec2(std::cos(t) * radii[c].x, std::sin(t) * radii[c].y));
    }
  }
  return pts;
}

// One factor scales all four corners, which keeps their proportions: radii of 80 and 80 on a side
// of 100 give 100 / 160 = 0.625, so 50 each. Corners run top-left, top-right, bottom-right,
// bottom-left.
std::array<Vec2, 4> fit_radii(const Rect2& r, const std::array<float, 4>& cr) {
  std::array<float, 4> c = cr;
  for (auto& v : c) v = std::max(0.0f, v);
  // Radii that overlap along a side are scaled down together.
  float k = 1.0f;
  auto limit = [&](float sum, float len) {
    if (sum > len && sum > 0) k = std::min(k, len / sum);
  };
  limit(c[0] + c[1], r.size.x);
  limit(c[3] + c[2], r.size.x);
  limit(c[0] + c[3], r.size.y);
  limit(c[1] + c[2], r.size.y);
  std::array<Vec2, 4> out;
  for (int i = 0; i < 4; ++i) out[i] = Vec2(c[i] * k);
  return out;
}

// Each radius loses the width of the side it faces, so a radius of 10 inside a left border of 4
// and a top border of 2 becomes 6 by 8. A border thicker than the radius leaves a square inner
// corner.
std::array<Vec2, 4> inset_radii(const std::array<Vec2, 4>& r, float l, float t, float rr, float bb) {
  return {Vec2(std::max(0.0f, r[0].x - l), std::max(0.0f, r[0].y - t)),
          Vec2(std::max(0.0f, r[1].x - rr), std::max(0.0f, r[1].y - t)),
          Vec2(std::max(0.0f, r[2].x - rr), std::max(0.0f, r[2].y - bb)),
          Vec2(std::max(0.0f, r[3].x - l), std::max(0.0f, r[3].y - bb))};
}

// Used with a rectangle grown by the same amount, so the arcs keep their centres; a square corner
// becomes round.
std::array<Vec2, 4> outset_radii(const std::array<Vec2, 4>& r, float by) {
  std::array<Vec2, 4> o;
  for (int i = 0; i < 4; ++i) o[i] = r[i] + Vec2(by);
  return o;
}

// Vertices plus triangle indices. A ring is a run of consecutive vertices, named by the index of
// its first one.
struct Mesh {
  std::vector<CanvasVertex> v;
  std::vector<std::uint32_t> i;
  // ref is the box being slanted, not the ring's own rectangle, so rings of different sizes shear
  // together. With skew.x = 0.2, a point 10 above the centre moves 2 to the right.
  std::uint32_t add_ring(const std::vector<Vec2>& pts, const Color& c, Vec2 skew, const Rect2& ref) {
    std::uint32_t b = std::uint32_t(v.size());
    for (Vec2 p : pts) {
      // Skew slants about the box's centre.
      Vec2 q = p;
      if (skew != Vec2(0)) {
        Vec2 d = p - ref.center();
        q = p + Vec2(-d.y * skew.x, -d.x * skew.y);
      }
      v.push_back({q, Vec2(NO_UV), c.to_vec4()});
    }
    return b;
  }
  // Fills the band between two rings with two triangles per step; the modulo closes the loop. Both
  // rings need n points in the same order, or the band would twist.
  void stitch(std::uint32_t outer, std::uint32_t inner, std::uint32_t n) {
    for (std::uint32_t k = 0; k < n; ++k) {
      std::uint32_t k2 = (k + 1) % n;
      i.insert(i.end(), {outer + k, outer + k2, inner + k2, outer + k, inner + k2, inner + k});
    }
  }
  // Adds a centre vertex and joins it to each pair of neighbours on the ring. The centre goes in
  // without skew.
  void fan(std::uint32_t ring, std::uint32_t n, Vec2 center, const Color& c) {
    std::uint32_t ci = std::uint32_t(v.size());
    v.push_back({center, Vec2(NO_UV), c.to_vec4()});
    for (std::uint32_t k = 0; k < n; ++k) i.insert(i.end(), {ci, ring + k, ring + (k + 1) % n});
  }
};

}  // namespace

float StyleBox::get_margin(Side side) const {
  // A negative content margin means unset and falls back to the style's default; zero is a real
  // margin.
  return content_margin[side] >= 0 ? content_margin[side] : default_margin(side);
}

void StyleBoxFlat::draw(CanvasItem& item, const Rect2& rect_in) const {
  Rect2 rect = rect_in.grow_sides(expand_margin[0], expand_margin[1], expand_margin[2], expand_margin[3]);
  if (rect.size.x <= 0 || rect.size.y <= 0) return;
  const int detail = std::clamp(corner_detail, 1, 64);
  const auto radii = fit_radii(rect, corner_radius);
  const std::uint32_t n = std::uint32_t(detail + 1) * 4;
  // Width of the soft edge; zero leaves out the fringe.
  const float aa = anti_aliased ? std::max(0.0f, anti_aliasing_size) : 0.0f;
  Mesh m;

  // The shadow is a solid copy of the box with a band around it that fades out over shadow_size.
  // With neither size nor offset it is skipped.
  if (shadow_color.a > 0 && (shadow_size > 0 || shadow_offset != Vec2(0))) {
    Rect2 sr(rect.position + shadow_offset, rect.size);
    auto inner = rounded_ring(sr, radii, detail);
    std::uint32_t ri = m.add_ring(inner, shadow_color, skew, sr);
    m.fan(ri, n, sr.center(), shadow_color);
    if (shadow_size > 0) {
      auto outer = rounded_ring(sr.grow(shadow_size), outset_radii(radii, shadow_size), detail);
      std::uint32_t ro = m.add_ring(outer, shadow_color.with_alpha(0), skew, sr);
      m.stitch(ro, ri, n);
    }
  }

  const float bl = border_width[SIDE_LEFT], bt = border_width[SIDE_TOP], br = border_width[SIDE_RIGHT],
              bb = border_width[SIDE_BOTTOM];
  const bool has_border = (bl > 0 || bt > 0 || br > 0 || bb > 0) && border_color.a > 0;
  // The outer edge is pulled in by half the fringe so the fringe straddles the true edge.
  Rect2 outer_r = rect.grow(-aa * 0.5f);
  auto outer_radii = inset_radii(radii, aa * 0.5f, aa * 0.5f, aa * 0.5f, aa * 0.5f);
  auto outer_pts = rounded_ring(outer_r, outer_radii, detail);
  Color edge_color = has_border ? border_color : bg_color;
  bool draw_any = has_border || (draw_center && bg_color.a > 0);
  // With no border and no visible centre, a shadow already in the mesh still has to be drawn.
  if (!draw_any) {
    if (!m.i.empty()) item.draw_mesh(m.v, m.i);
    return;
  }
  std::uint32_t ro = m.add_ring(outer_pts, edge_color, skew, rect);
  // The fringe keeps the edge colour and drops only its alpha, so the edge fades without shifting
  // towards another colour.
  if (aa > 0) {
    auto fringe = rounded_ring(rect.grow(aa * 0.5f), outset_radii(radii, aa * 0.5f), detail);
    std::uint32_t rf = m.add_ring(fringe, edge_color.with_alpha(0), skew, rect);
    m.stitch(rf, ro, n);
  }
  std::uint32_t center_ring = ro;
  if (has_border) {
    Rect2 ir(rect.position + Vec2(bl, bt), rect.size - Vec2(bl + br, bt + bb));
    // Borders wider than the box would make the size negative; at zero the inner ring has no
    // extent and the centre is left out.
    ir.size = glm::max(ir.size, Vec2(0));
    auto inner_pts = rounded_ring(ir, inset_radii(radii, bl, bt, br, bb), detail);
    // With border_blend the two rings differ in colour, and interpolation across the band makes a
    // gradient from border to background.
    Color inner_c = border_blend ? bg_color : border_color;
    std::uint32_t ri = m.add_ring(inner_pts, inner_c, skew, rect);
    m.stitch(ro, ri, n);
    center_ring = ri;
    if (draw_center && bg_color.a > 0 && ir.size.x > 0 && ir.size.y > 0) {
      // The same points are added again because colour belongs to the vertex: reusing the border's
      // inner ring would tint the centre with the border colour.
      std::uint32_t rc = m.add_ring(inner_pts, bg_color, skew, rect);
      m.fan(rc, n, ir.center(), bg_color);
    }
  } else if (draw_center) {
    // Without a border the outer ring already has the background colour, so the fan can use it
    // directly.
    m.fan(center_ring, n, rect.center(), bg_color);
  }
  item.draw_mesh(m.v, m.i);
}

// Cuts the region into a 3 by 3 grid: corners keep their size, sides stretch along one axis and
// the middle along both. mg is measured in texture pixels and also sets the drawn size of the
// edges.
void draw_nine_patch(CanvasItem& item, const std::shared_ptr<Texture>& tex, const Rect2& rect, const Rect2& region_in,
                     const std::array<float, 4>& mg, bool draw_center, const Color& modulate) {
  if (!tex || tex->get_width() <= 0) return;
  Rect2 region = region_in;
  // An empty region stands for the whole texture.
  if (region.size.x <= 0 || region.size.y <= 0) region = Rect2(0, 0, float(tex->get_width()), float(tex->get_height()));
  // Margins larger than the rect shrink proportionally.
  float l = mg[SIDE_LEFT], t = mg[SIDE_TOP], r = mg[SIDE_RIGHT], b = mg[SIDE_BOTTOM];
  // Margins of 30 and 10 in a width of 20 give kx = 0.5, so they draw 15 and 5 wide and the middle
  // vanishes. The source margins below stay unscaled, so a corner shrinks whole instead of being
  // cropped.
  float kx = (l + r) > rect.size.x && (l + r) > 0 ? rect.size.x / (l + r) : 1.0f;
  float ky = (t + b) > rect.size.y && (t + b) > 0 ? rect.size.y / (t + b) : 1.0f;
  float dl = l * kx, dr = r * kx, dt = t * ky, db = b * ky;
  float xs[4] = {rect.position.x, rect.position.x + dl, rect.end().x - dr, rect.end().x};
  float ys[4] = {rect.position.y, rect.position.y + dt, rect.end().y - db, rect.end().y};
  float us[4] = {region.position.x, region.position.x + l, region.end().x - r, region.end().x};
  float vs[4] = {region.position.y, region.position.y + t, region.end().y - b, region.end().y};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      if (x == 1 && y == 1 && !draw_center) continue;
      Rect2 dst(xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]);
      Rect2 src(us[x], vs[y], us[x + 1] - us[x], vs[y + 1] - vs[y]);
      // Skips pieces with nothing to show, such as the sides when a margin is zero.
      if (dst.size.x <= 0 || dst.size.y <= 0 || src.size.x <= 0 || src.size.y <= 0) continue;
      item.draw_texture_rect_region(tex, dst, src, modulate);
    }
  }
}

void StyleBoxTexture::draw(CanvasItem& item, const Rect2& rect) const {
  // Expand margins enlarge only the drawn rectangle; the caller's rect is unchanged.
  Rect2 r = rect.grow_sides(expand_margin[0], expand_margin[1], expand_margin[2], expand_margin[3]);
  draw_nine_patch(item, texture, r, region, texture_margin, draw_center, modulate);
}

}  // namespace eng
