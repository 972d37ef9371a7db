/*
 * Records 2D drawing as vertices and indices and hands the recorded geometry back until a redraw
 * is requested. get_geometry() is the entry point: it clears the old record, runs _draw() and the
 * draw signal, and the draw_* calls made there append to geo_. Higher-level calls reduce to a few
 * builders: lines and arcs go through thick_polyline(), textures through
 * draw_texture_rect_region(), text through draw_glyphs(). Positions pass through draw_xf_, the
 * current drawing transform, which starts as identity for each recording. Visibility, z index and
 * global transform are worked out by walking up the parents on each query, with nothing cached.
 */
#include "engine/ui/canvas_item.h"

#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/style_box.h"
#include "engine/core/math_constants.h"

namespace eng {
namespace {


// The sign gives the turn from a to b; triangulate_polygon() relies on it for winding, convex
// corners and point-in-triangle tests.
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Larger circles get more segments, within 12 to 128: radius 16 gives 9 + 12 = 21, while radius
// 200 gives 132 and is capped at 128.
int circle_segments(float r) { return std::clamp(int(r * 0.6f) + 12, 12, 128); }

// Shared by all items and read by draw_glyphs() while recording, so geometry already recorded
// keeps the value it was made with.
float g_text_oversampling = 1.0f;

}  // namespace

// A NaN would pass straight through the clamp, so non-finite input becomes 1 first.
void set_text_oversampling(float k) { g_text_oversampling = std::clamp(std::isfinite(k) ? k : 1.0f, 0.25f, 8.0f); }
float get_text_oversampling() { return g_text_oversampling; }

CanvasItem::CanvasItem() = default;
CanvasItem::~CanvasItem() = default;

void CanvasItem::_exit_tree() {}

// Setting the current value again does nothing, so no signal is repeated. The flag changes before
// the hook and the signal, which lets both read the new state. The recorded geometry is kept.
void CanvasItem::set_visible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  _visibility_changed();
  visibility_changed.emit();
}

// Nodes that are neither canvas items nor layers are stepped over, so a hidden item above a plain
// node still hides this one. The walk ends at the nearest layer, whose own visibility decides;
// without a layer, reaching the root means visible.
bool CanvasItem::is_visible_in_tree() const {
  const Node* n = this;
  while (n) {
    if (auto* ci = dynamic_cast<const CanvasItem*>(n)) {
      if (!ci->visible_) return false;
    } else if (auto* layer = dynamic_cast<const CanvasLayer*>(n)) {
      return layer->is_visible();
    }
    n = n->get_parent();
  }
  return true;
}

// Adds up z indices through the parent items until one is not relative. With z 2 under a parent of
// 3 under a root of 1 the result is 6; if the parent is not relative, its own parent is left out
// and the result is 5.
int CanvasItem::get_global_z_index() const {
  int z = z_index_;
  if (z_relative_)
    if (CanvasItem* p = get_parent_item()) z += p->get_global_z_index();
  return z;
}

// Looks at the direct parent only and gives null when that is not a canvas item. A plain node in
// between therefore starts a new chain for transforms and z indices, unlike the walk in
// is_visible_in_tree().
CanvasItem* CanvasItem::get_parent_item() const { return dynamic_cast<CanvasItem*>(get_parent()); }

CanvasLayer* CanvasItem::get_canvas_layer() const {
  for (Node* n = get_parent(); n; n = n->get_parent())
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) return l;
  return nullptr;
}

Transform2D CanvasItem::get_global_transform() const {
  Transform2D t = get_transform();
  // Each ancestor is multiplied on the left, so a point passes through this item's transform first
  // and the outermost one last.
  for (CanvasItem* p = get_parent_item(); p; p = p->get_parent_item()) t = p->get_transform() * t;
  return t;
}

void CanvasItem::queue_redraw() { redraw_ = true; }

// The returned reference is to the member itself, so its contents change at the next recording. A
// call made while drawing does not start a second recording; it returns what has been recorded so
// far.
const CanvasGeometry& CanvasItem::get_geometry() {
  if (redraw_ && !drawing_) {
    // Cleared before _draw() runs, so a queue_redraw() made during drawing survives and causes
    // another recording at the next call.
    redraw_ = false;
    geo_.clear();
    draw_xf_ = Transform2D();
    drawing_ = true;
    _draw();
    draw.emit();
    if (draws_over_children()) {
      // The draw calls write only to geo_, so the normal record is set aside while _draw_over()
      // fills the same member, then put back. The clear() gives geo_ a known empty state after the
      // move, and the transform is reset so that nothing set in _draw() leaks into the overlay.
      CanvasGeometry under = std::move(geo_);
      geo_.clear();
      draw_xf_ = Transform2D();
      _draw_over();
      over_geo_ = std::move(geo_);
      geo_ = std::move(under);
    } else {
      over_geo_.clear();
    }
    drawing_ = false;
  }
  return geo_;
}

const CanvasGeometry& CanvasItem::get_over_geometry() {
  // Both records are made in the same pass, so this brings the overlay up to date as well.
  get_geometry();
  return over_geo_;
}

void CanvasItem::draw_set_transform(Vec2 position, float rotation, Vec2 scale) {
  draw_xf_ = Transform2D::from_trs(position, rotation, scale);
}

// Applies the drawing transform at the moment of the call; changing the transform later does not
// move vertices already added. Callers call geo_.begin() first and number their indices from the
// value it returns.
void CanvasItem::add_vertex(Vec2 p, Vec2 uv, const Color& c) {
  geo_.vertices.push_back({draw_xf_.xform(p), uv, c.to_vec4()});
}

// A strip along the points: two vertices per point (miter joins, limited), plus one-pixel fading
// fringes on both sides when anti-aliased.
void CanvasItem::thick_polyline(const std::vector<Vec2>& pts_in, const std::vector<Color>& colors, float width,
                                bool aa, bool closed) {
  std::vector<Vec2> pts;
  std::vector<Color> cols;
  for (std::size_t i = 0; i < pts_in.size(); ++i) {
    // Points closer than 1e-4 to the last kept one are dropped, because seg_normal() would
    // normalize a zero vector. The colour is looked up by the input index, so the remaining points
    // keep their own colours; a short colour list repeats its last entry.
    if (!pts.empty() && glm::length(pts_in[i] - pts.back()) < 1e-4f) continue;
    pts.push_back(pts_in[i]);
    cols.push_back(colors.empty() ? Color(1, 1, 1) : colors[std::min(i, colors.size() - 1)]);
  }
  // A closed outline may repeat its first point at the end. The wrap-around segment already joins
  // the two, and the copy would give it zero length.
  if (closed && pts.size() > 2 && glm::length(pts.front() - pts.back()) < 1e-4f) {
    pts.pop_back();
    cols.pop_back();
  }
  const std::size_t n = pts.size();
  if (n < 2) return;
  // With anti-aliasing the solid core shrinks by half a unit on each side and a one-unit fade is
  // added outside it. Width 4 gives a core half-width of 1.5 fading out at 2.5, so the fade is
  // centred on the nominal edge at 2. A hairline has a core of zero and consists of the two fades
  // alone.
  float hw = (width < 0 ? 1.0f : width) * 0.5f;
  if (aa) hw = std::max(0.0f, hw - 0.5f);
  const float fringe = aa ? 1.0f : 0.0f;
  auto seg_normal = [&](std::size_t a, std::size_t b) {
    Vec2 d = glm::normalize(pts[b] - pts[a]);
    return Vec2(-d.y, d.x);
  };
  std::vector<Vec2> normals(n);
  std::vector<float> scales(n, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
    Vec2 np = has_prev ? seg_normal((i + n - 1) % n, i) : Vec2(0);
    Vec2 nn = has_next ? seg_normal(i, (i + 1) % n) : Vec2(0);
    // Open ends use the normal of their single segment; other points use the direction halfway
    // between both segment normals. When the line doubles back the two cancel out, and the
    // previous normal is used to avoid dividing by zero.
    Vec2 nm = !has_prev ? nn : !has_next ? np : np + nn;
    float len = glm::length(nm);
    nm = len > 1e-5f ? nm / len : np;
    float d = glm::dot(nm, has_next ? nn : np);
    normals[i] = nm;
    // Moving along the joint normal by 1/d keeps the strip's width constant around a corner: a
    // right angle has d of about 0.707 and a scale of 1.41. The limit of 4 stops sharp corners
    // from growing long spikes.
    scales[i] = std::min(1.0f / std::max(d, 0.25f), 4.0f);
  }
  std::uint32_t base = geo_.begin(nullptr);
  // Vertices per point, ordered from one side of the line to the other. The index loop below
  // depends on this order: it joins neighbouring pairs into three bands when anti-aliased and one
  // otherwise.
  const int per = aa ? 4 : 2;
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 off = normals[i] * scales[i];
    Color c = cols[i];
    if (aa) add_vertex(pts[i] + off * (hw + fringe), Vec2(NO_UV), c.with_alpha(0));
    add_vertex(pts[i] + off * hw, Vec2(NO_UV), c);
    add_vertex(pts[i] - off * hw, Vec2(NO_UV), c);
    if (aa) add_vertex(pts[i] - off * (hw + fringe), Vec2(NO_UV), c.with_alpha(0));
  }
  std::size_t segs = closed ? n : n - 1;
  for (std::size_t s = 0; s < segs; ++s) {
    std::uint32_t a = base + std::uint32_t(s * per), b = base + std::uint32_t(((s + 1) % n) * per);
    for (int k = 0; k + 1 < per; ++k) geo_.add_quad(a + k, b + k, b + k + 1, a + k + 1);
  }
}

void CanvasItem::draw_line(Vec2 a, Vec2 b, const Color& color, float width, bool antialiased) {
  thick_polyline({a, b}, {color}, width, antialiased, false);
}

void CanvasItem::draw_dashed_line(Vec2 a, Vec2 b, const Color& color, float width, float dash) {
  float len = glm::length(b - a);
  // A dash of zero or less would keep the loop below from advancing.
  if (len < 1e-4f || dash <= 0) return;
  Vec2 d = (b - a) / len;
  // Gaps are as long as dashes, and the last dash is cut at the end point: length 9 with dash 2
  // draws 0-2, 4-6 and 8-9.
  for (float t = 0; t < len; t += dash * 2) draw_line(a + d * t, a + d * std::min(t + dash, len), color, width);
}

void CanvasItem::draw_multiline(const std::vector<Vec2>& pairs, const Color& color, float width) {
  // The points are taken in separate pairs; an odd one left at the end is ignored.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) draw_line(pairs[i], pairs[i + 1], color, width);
}

void CanvasItem::draw_polyline(const std::vector<Vec2>& points, const Color& color, float width, bool antialiased) {
  thick_polyline(points, {color}, width, antialiased, false);
}

void CanvasItem::draw_polyline_colors(const std::vector<Vec2>& points, const std::vector<Color>& colors, float width,
                                      bool antialiased) {
  thick_polyline(points, colors, width, antialiased, false);
}

void CanvasItem::draw_rect(const Rect2& r, const Color& color, bool filled, float width) {
  if (filled) {
    std::uint32_t b = geo_.begin(nullptr);
    add_vertex(r.position, Vec2(NO_UV), color);
    add_vertex(r.position + Vec2(r.size.x, 0), Vec2(NO_UV), color);
    add_vertex(r.end(), Vec2(NO_UV), color);
    add_vertex(r.position + Vec2(0, r.size.y), Vec2(NO_UV), color);
    geo_.add_quad(b, b + 1, b + 2, b + 3);
    return;
  }
  float w = width < 0 ? 1.0f : width;
  // Four bands inside the rectangle's outline, centred on its edges.
  Rect2 o = r.grow(w * 0.5f);
  // The top and bottom bands span the full width and the side bands fit between them, so corners
  // are not covered twice, which would show with a translucent colour. A 10 by 10 rectangle with
  // width 2 grows to 12 by 12, with two 12 by 2 bands and two 2 by 8 bands.
  draw_rect(Rect2(o.position, Vec2(o.size.x, w)), color);
  draw_rect(Rect2(o.position + Vec2(0, o.size.y - w), Vec2(o.size.x, w)), color);
  draw_rect(Rect2(o.position + Vec2(0, w), Vec2(w, o.size.y - 2 * w)), color);
  draw_rect(Rect2(o.position + Vec2(o.size.x - w, w), Vec2(w, o.size.y - 2 * w)), color);
}

void CanvasItem::draw_circle(Vec2 c, float radius, const Color& color, bool filled, float width, bool antialiased) {
  int segs = circle_segments(radius);
  if (!filled) {
    // One point more than the segment count, because the arc places both its first and last point
    // at the same angle on the circle.
    draw_arc(c, radius, 0, 2 * eng::PI<float>, segs + 1, color, width, antialiased);
    return;
  }
  std::uint32_t b = geo_.begin(nullptr);
  float r = antialiased ? std::max(0.0f, radius - 0.5f) : radius;
  add_vertex(c, Vec2(NO_UV), color);
  for (int i = 0; i < segs; ++i) {
    float a = 2 * eng::PI<float> * i / segs;
    add_vertex(c + Vec2(std::cos(a), std::sin(a)) * r, Vec2(NO_UV), color);
  }
  // A fan around the centre vertex b; the modulo joins the last rim point back to the first.
  for (int i = 0; i < segs; ++i) geo_.add_tri(b, b + 1 + i, b + 1 + (i + 1) % segs);
  if (antialiased) {
    // Index of the first fade vertex, read before the ring is added. The ring stays in the batch
    // begun above and sits one unit outside the pulled-in rim, at radius + 0.5 for radii of at
    // least 0.5.
    std::uint32_t f = std::uint32_t(geo_.vertices.size());
    for (int i = 0; i < segs; ++i) {
      float a = 2 * eng::PI<float> * i / segs;
      add_vertex(c + Vec2(std::cos(a), std::sin(a)) * (r + 1.0f), Vec2(NO_UV), color.with_alpha(0));
    }
    for (int i = 0; i < segs; ++i) {
      int j = (i + 1) % segs;
      geo_.add_quad(b + 1 + i, f + i, f + j, b + 1 + j);
    }
  }
}

void CanvasItem::draw_arc(Vec2 c, float radius, float a0, float a1, int point_count, const Color& color, float width,
                          bool antialiased) {
  // At least two points, since the angle step divides by point_count - 1.
  point_count = std::max(point_count, 2);
  std::vector<Vec2> pts;
  pts.reserve(point_count);
  // A sweep of a full turn, within a small tolerance, is joined as a closed loop so that the seam
  // gets a proper corner instead of two cut ends.
  bool full = std::fabs(a1 - a0) >= 2 * eng::PI<float> - 1e-4f;
  for (int i = 0; i < point_count; ++i) {
    float a = a0 + (a1 - a0) * i / (point_count - 1);
    pts.push_back(c + Vec2(std::cos(a), std::sin(a)) * radius);
  }
  thick_polyline(pts, {color}, width, antialiased, full);
}

// Repeatedly cuts off a convex corner whose triangle holds no other remaining point, until three
// indices are left. A polygon of n points that is cut completely gives n - 2 triangles: the square
// (0,0), (1,0), (1,1), (0,1) yields 3,0,1 and then 1,2,3.
std::vector<std::uint32_t> triangulate_polygon(const std::vector<Vec2>& pts) {
  std::vector<std::uint32_t> out;
  const std::size_t n = pts.size();
  if (n < 3) return out;
  float area = 0;
  for (std::size_t i = 0; i < n; ++i) area += cross(pts[i], pts[(i + 1) % n]);
  if (std::fabs(area) < 1e-8f) return out;
  std::vector<std::uint32_t> idx(n);
  // The sum above is twice the signed area. Negative winding is walked backwards, so that convex
  // corners have a positive cross product in the tests below whatever order the caller used.
  for (std::size_t i = 0; i < n; ++i) idx[i] = std::uint32_t(area > 0 ? i : n - 1 - i);
  auto inside = [](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    // Points on an edge count as inside, so a corner whose cut would touch another vertex is not
    // taken.
    return cross(b - a, p - a) >= 0 && cross(c - b, p - b) >= 0 && cross(a - c, p - c) >= 0;
  };
  std::size_t guard = 0;
  while (idx.size() > 3 && guard++ < n * n) {
    bool cut = false;
    for (std::size_t i = 0; i < idx.size(); ++i) {
      std::uint32_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
      Vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (cross(b - a, c - b) <= 0) continue;  // reflex
      bool any = false;
      for (std::uint32_t j : idx) {
        if (j == ia || j == ib || j == ic) continue;
        if (inside(pts[j], a, b, c)) {
          any = true;
          break;
        }
      }
      if (any) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + std::ptrdiff_t(i));
      cut = true;
      break;
    }
    if (!cut) break;  // self-intersecting: draw what was cut
  }
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

void CanvasItem::draw_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors,
                              const std::vector<Vec2>& uvs, std::shared_ptr<Texture> texture) {
  auto tris = triangulate_polygon(points);
  // Returns before geo_.begin(), so a degenerate polygon leaves the record untouched.
  if (tris.empty()) return;
  std::uint32_t b = geo_.begin(texture);
  for (std::size_t i = 0; i < points.size(); ++i) {
    Color c = colors.empty() ? Color(1, 1, 1) : colors[std::min(i, colors.size() - 1)];
    // Without a texture the given UVs are ignored, and points beyond the end of the UV list are
    // drawn untextured.
    Vec2 uv = (texture && i < uvs.size()) ? uvs[i] : Vec2(NO_UV);
    add_vertex(points[i], uv, c);
  }
  for (auto t : tris) geo_.add_index(b + t);
}

void CanvasItem::draw_colored_polygon(const std::vector<Vec2>& points, const Color& color,
                                      const std::vector<Vec2>& uvs, std::shared_ptr<Texture> texture) {
  draw_polygon(points, {color}, uvs, std::move(texture));
}

// No points, or more than four, draw nothing. Four points must run around the quad's outline,
// since it is split along the diagonal from the first to the third. One and two points ignore the
// texture.
void CanvasItem::draw_primitive(const std::vector<Vec2>& points, const std::vector<Color>& colors,
                                const std::vector<Vec2>& uvs, std::shared_ptr<Texture> texture) {
  auto col = [&](std::size_t i) { return colors.empty() ? Color(1, 1, 1) : colors[std::min(i, colors.size() - 1)]; };
  if (points.size() == 1) {
    draw_rect(Rect2(points[0] - Vec2(0.5f), Vec2(1)), col(0));
  } else if (points.size() == 2) {
    draw_polyline_colors(points, {col(0), col(1)});
  } else if (points.size() == 3 || points.size() == 4) {
    std::uint32_t b = geo_.begin(texture);
    for (std::size_t i = 0; i < points.size(); ++i)
      add_vertex(points[i], (texture && i < uvs.size()) ? uvs[i] : Vec2(NO_UV), col(i));
    geo_.add_tri(b, b + 1, b + 2);
    if (points.size() == 4) geo_.add_tri(b, b + 2, b + 3);
  }
}

void CanvasItem::draw_texture(const std::shared_ptr<Texture>& tex, Vec2 pos, const Color& modulate) {
  if (!tex) return;
  draw_texture_rect(tex, Rect2(pos, Vec2(float(tex->get_width()), float(tex->get_height()))), false, modulate);
}

void CanvasItem::draw_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& rect, bool tile,
                                   const Color& modulate, bool transpose) {
  if (!tex || tex->get_width() <= 0) return;
  Vec2 uv1(1, 1);
  // Tiling lets the UVs run past 1: a 128 by 64 rectangle with a 64 by 64 texture gets (2, 1). The
  // value is turned back into pixels below because the region call expects a pixel rectangle and
  // divides by the texture size itself.
  if (tile) uv1 = rect.size / Vec2(float(tex->get_width()), float(tex->get_height()));
  Rect2 src(Vec2(0), uv1 * Vec2(float(tex->get_width()), float(tex->get_height())));
  draw_texture_rect_region(tex, rect, src, modulate, transpose);
}

void CanvasItem::draw_texture_rect_region(const std::shared_ptr<Texture>& tex, const Rect2& rect, const Rect2& src_px,
                                          const Color& modulate, bool transpose) {
  if (!tex || tex->get_width() <= 0 || tex->get_height() <= 0) return;
  Vec2 ts(float(tex->get_width()), float(tex->get_height()));
  Vec2 u0 = src_px.position / ts, u1 = src_px.end() / ts;
  Vec2 uv[4] = {u0, {u1.x, u0.y}, u1, {u0.x, u1.y}};
  // Swapping the top-right and bottom-left UVs mirrors the image across its main diagonal,
  // exchanging its rows and columns.
  if (transpose) std::swap(uv[1], uv[3]);
  std::uint32_t b = geo_.begin(tex);
  add_vertex(rect.position, uv[0], modulate);
  add_vertex(rect.position + Vec2(rect.size.x, 0), uv[1], modulate);
  add_vertex(rect.end(), uv[2], modulate);
  add_vertex(rect.position + Vec2(0, rect.size.y), uv[3], modulate);
  geo_.add_quad(b, b + 1, b + 2, b + 3);
}

void CanvasItem::draw_mesh(const std::vector<CanvasVertex>& vertices, const std::vector<std::uint32_t>& indices,
                           std::shared_ptr<Texture> texture) {
  std::uint32_t b = geo_.begin(texture);
  // Taken by value, so the drawing transform is applied to a copy and the caller's mesh is
  // unchanged.
  for (auto v : vertices) {
    v.pos = draw_xf_.xform(v.pos);
    geo_.vertices.push_back(v);
  }
  // Indices beyond the given vertices are dropped, as after adding b they could point at vertices
  // of another draw.
  for (auto i : indices)
    if (i < vertices.size()) geo_.add_index(b + i);
}

void CanvasItem::draw_style_box(const StyleBox& style, const Rect2& rect) { style.draw(*this, rect); }

void CanvasItem::draw_glyphs(const std::vector<ShapedGlyph>& glyphs, Vec2 baseline, const Color& color, int outline) {
  const float over = g_text_oversampling;
  const bool plain = std::fabs(over - 1.0f) < 1e-3f;
  float pen = 0;
  for (const ShapedGlyph& g : glyphs) {
    if (g.face) {
      // Oversampled: the bitmap is made at the size it will cover on screen and drawn back at
      // canvas size; the layout (advances) stays that of the canvas size.
      int px = plain ? g.size : clamp_font_size(int(std::lround(g.size * over)));
      // A requested outline stays at least one pixel wide when the scale would round it to zero.
      int ol = plain ? outline : (outline > 0 ? std::max(1, int(std::lround(outline * over))) : 0);
      // Taken from the rounded pixel size, not from the factor itself, so the quad returns to
      // exact canvas size. Size 11 at 1.25 is 13.75, rasterised at 14, which makes k about 1.273
      // provided the size clamp leaves 14 as it is.
      float k = plain ? 1.0f : float(px) / float(std::max(1, g.size));
      const GlyphImage& gi = g.face->glyph_image(g.glyph, px, ol);
      if (gi.valid) {
        // Whole (screen) pixels keep small text crisp.
        Vec2 p = glm::round((baseline + Vec2(pen, 0) + g.offset) * k + gi.offset) / k;
        Vec2 sz = gi.size / k;
        // Glyphs with their own colours keep them and take only the opacity from the text colour.
        Color c = gi.color ? Color(1, 1, 1, color.a) : color;
        std::uint32_t b = geo_.begin(gi.texture);
        add_vertex(p, gi.uv.position, c);
        add_vertex(p + Vec2(sz.x, 0), gi.uv.position + Vec2(gi.uv.size.x, 0), c);
        add_vertex(p + sz, gi.uv.end(), c);
        add_vertex(p + Vec2(0, sz.y), gi.uv.position + Vec2(0, gi.uv.size.y), c);
        geo_.add_quad(b, b + 1, b + 2, b + 3);
      }
    }
    // Advances even when no image was drawn, so glyphs without a face or a valid image still take
    // up their space.
    pen += g.advance;
  }
}

void CanvasItem::draw_string(const FontPtr& font, Vec2 baseline, std::string_view text, HAlign align, float width,
                             int size, const Color& color) {
  if (!font) return;
  ShapedText st = font->shape(text, size);
  float x = baseline.x;
  // Alignment has no effect unless a width is given: text 60 wide in a width of 100 starts 20 to
  // the right. Text wider than the width starts to the left of the baseline position when centred.
  if (width > 0 && align == HAlign::CENTER) x += (width - st.width) * 0.5f;
  if (width > 0 && align == HAlign::RIGHT) x += width - st.width;
  draw_glyphs(st.glyphs, Vec2(x, baseline.y), color);
}

void CanvasItem::draw_string_outline(const FontPtr& font, Vec2 baseline, std::string_view text, HAlign align,
                                     float width, int size, int outline_size, const Color& color) {
  if (!font) return;
  ShapedText st = font->shape(text, size);
  float x = baseline.x;
  if (width > 0 && align == HAlign::CENTER) x += (width - st.width) * 0.5f;
  if (width > 0 && align == HAlign::RIGHT) x += width - st.width;
  draw_glyphs(st.glyphs, Vec2(x, baseline.y), color, outline_size);
}

void CanvasItem::draw_text_layout(const FontPtr& font, const TextLayout& layout, int size, const Rect2& rect,
                                  HAlign halign, VAlign valign, const Color& color, int outline_size,
                                  const Color& outline_color, const Color& shadow_color, Vec2 shadow_offset,
                                  int shadow_outline) {
  if (!font) return;
  float h = layout.height();
  float y = rect.position.y;
  // Rounded down so that centring does not add a fractional offset. Text taller than the rectangle
  // sticks out at both top and bottom.
  if (valign == VAlign::CENTER) y += std::floor((rect.size.y - h) * 0.5f);
  if (valign == VAlign::BOTTOM) y += rect.size.y - h;
  // Computes the line positions for every pass, so shadow, outline and fill line up. The baseline
  // is the line's top plus the ascent: with ascent 12, line height 16 and spacing 4, the baselines
  // are at y + 12 and y + 32.
  auto each_line = [&](auto&& fn) {
    float ly = y;
    for (const TextLine& line : layout.lines) {
      float x = rect.position.x;
      if (halign == HAlign::CENTER) x += std::floor((rect.size.x - line.width) * 0.5f);
      if (halign == HAlign::RIGHT) x += rect.size.x - line.width;
      fn(line, Vec2(x, ly + layout.ascent));
      ly += layout.line_height + layout.line_spacing;
    }
  };
  // Each pass covers all lines before the next begins: shadows, then outlines, then fill. Drawing
  // line by line would let one line's shadow or outline cover the text of the line before it.
  if (shadow_color.a > 0) {
    each_line([&](const TextLine& l, Vec2 p) {
      draw_glyphs(l.glyphs, p + shadow_offset, shadow_color, shadow_outline);
      if (shadow_outline > 0) draw_glyphs(l.glyphs, p + shadow_offset, shadow_color);
    });
  }
  if (outline_size > 0 && outline_color.a > 0)
    each_line([&](const TextLine& l, Vec2 p) { draw_glyphs(l.glyphs, p, outline_color, outline_size); });
  each_line([&](const TextLine& l, Vec2 p) { draw_glyphs(l.glyphs, p, color); });
}

}  // namespace eng
