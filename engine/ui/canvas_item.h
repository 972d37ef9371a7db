#pragma once
// CanvasItem: anything drawn on the 2D canvas (controls, 2D nodes, particles). Drawing is recorded:
// `_draw()` (and the `draw` signal) run when the item is first shown or after `queue_redraw()`, and
// the recorded geometry is reused every frame until the next request.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_types.h"

namespace eng {

class StyleBox;
class CanvasLayer;

class CanvasItem : public Node {
 public:
  CanvasItem();
  ~CanvasItem() override;

  // --- visibility and colour ----------------------------------------------------------------
  void set_visible(bool v);
  bool is_visible() const { return visible_; }
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself, with every canvas-item ancestor and the layer visible.
  bool is_visible_in_tree() const;
  void set_modulate(const Color& c) { modulate_ = c; }
  const Color& get_modulate() const { return modulate_; }
  // Applies to this item's own drawing only, not its children.
  void set_self_modulate(const Color& c) { self_modulate_ = c; }
  const Color& get_self_modulate() const { return self_modulate_; }
  void set_z_index(int z) { z_index_ = z; }
  int get_z_index() const { return z_index_; }
  void set_z_as_relative(bool on) { z_relative_ = on; }
  bool is_z_relative() const { return z_relative_; }
  int get_global_z_index() const;
  void set_blend_mode(CanvasBlend b) { blend_ = b; }
  CanvasBlend get_blend_mode() const { return blend_; }
  void set_material(CanvasMaterialPtr m) { material_ = std::move(m); }
  const CanvasMaterialPtr& get_material() const { return material_; }

  // --- transforms -----------------------------------------------------------------------------
  // The item's transform in its parent canvas item's space.
  virtual Transform2D get_transform() const { return {}; }
  // In the layer's space (the layer's own transform is not included).
  Transform2D get_global_transform() const;
  CanvasItem* get_parent_item() const;
  CanvasLayer* get_canvas_layer() const;
  Vec2 to_local(Vec2 layer_point) const { return get_global_transform().affine_inverse().xform(layer_point); }

  // --- drawing --------------------------------------------------------------------------------
  void queue_redraw();
  bool is_redraw_queued() const { return redraw_; }
  Signal<> draw;
  Signal<> visibility_changed;

  // Valid inside _draw() and handlers of `draw`. width < 0 draws one pixel thin (hairline).
  void draw_line(Vec2 a, Vec2 b, const Color& color, float width = -1, bool antialiased = false);
  void draw_dashed_line(Vec2 a, Vec2 b, const Color& color, float width = -1, float dash = 2);
  void draw_multiline(const std::vector<Vec2>& pairs, const Color& color, float width = -1);
  void draw_polyline(const std::vector<Vec2>& points, const Color& color, float width = -1, bool antialiased = false);
  void draw_polyline_colors(const std::vector<Vec2>& points, const std::vector<Color>& colors, float width = -1,
                            bool antialiased = false);
  void draw_rect(const Rect2& rect, const Color& color, bool filled = true, float width = -1);
  void draw_circle(Vec2 center, float radius, const Color& color, bool filled = true, float width = -1,
                   bool antialiased = false);
  void draw_arc(Vec2 center, float radius, float start_angle, float end_angle, int point_count, const Color& color,
                float width = -1, bool antialiased = false);
  // A simple polygon (convex or not), one colour or one per vertex, optional UVs and texture.
  void draw_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors,
                    const std::vector<Vec2>& uvs = {}, std::shared_ptr<Texture> texture = nullptr);
  void draw_colored_polygon(const std::vector<Vec2>& points, const Color& color, const std::vector<Vec2>& uvs = {},
                            std::shared_ptr<Texture> texture = nullptr);
  // 1 point: a dot, 2: a line, 3: a triangle, 4: a quad.
  void draw_primitive(const std::vector<Vec2>& points, const std::vector<Color>& colors,
                      const std::vector<Vec2>& uvs = {}, std::shared_ptr<Texture> texture = nullptr);
  void draw_triangle(Vec2 a, Vec2 b, Vec2 c, const Color& color) { draw_primitive({a, b, c}, {color}); }
  void draw_texture(const std::shared_ptr<Texture>& tex, Vec2 pos, const Color& modulate = Color(1, 1, 1));
  void draw_texture_rect(const std::shared_ptr<Texture>& tex, const Rect2& rect, bool tile,
                         const Color& modulate = Color(1, 1, 1), bool transpose = false);
  void draw_texture_rect_region(const std::shared_ptr<Texture>& tex, const Rect2& rect, const Rect2& src_px,
                                const Color& modulate = Color(1, 1, 1), bool transpose = false);
  // Raw triangles in item space (uv.x < 0 untextured).
  void draw_mesh(const std::vector<CanvasVertex>& vertices, const std::vector<std::uint32_t>& indices,
                 std::shared_ptr<Texture> texture = nullptr);
  void draw_style_box(const StyleBox& style, const Rect2& rect);
  // Text at a baseline position. width > 0 with an alignment places it inside that width.
  void draw_string(const FontPtr& font, Vec2 baseline, std::string_view text, HAlign align = HAlign::LEFT,
                   float width = -1, int size = 16, const Color& color = Color(1, 1, 1));
  void draw_string_outline(const FontPtr& font, Vec2 baseline, std::string_view text, HAlign align, float width,
                           int size, int outline_size, const Color& color);
  // A laid-out paragraph: each line placed in `rect` by the alignments.
  void draw_text_layout(const FontPtr& font, const TextLayout& layout, int size, const Rect2& rect, HAlign halign,
                        VAlign valign, const Color& color, int outline_size = 0,
                        const Color& outline_color = Color(0, 0, 0), const Color& shadow_color = Color(0, 0, 0, 0),
                        Vec2 shadow_offset = Vec2(1, 1), int shadow_outline = 0);
  // Draws one shaped line of glyphs with its pen starting on the baseline at `pos`.
  void draw_glyphs(const std::vector<ShapedGlyph>& glyphs, Vec2 baseline, const Color& color, int outline = 0);
  // Following draws are transformed (relative to the item; reset at each redraw).
  void draw_set_transform(Vec2 position, float rotation = 0, Vec2 scale = Vec2(1, 1));
  void draw_set_transform_matrix(const Transform2D& xf) { draw_xf_ = xf; }

  // The recorded geometry, re-recorded first when a redraw is due.
  const CanvasGeometry& get_geometry();
  // Drawing laid over the item's children (a scroll view's bars over its content): recorded by
  // _draw_over() in the same redraw, drawn right after the last descendant.
  const CanvasGeometry& get_over_geometry();
  virtual bool draws_over_children() const { return false; }

 protected:
  virtual void _draw() {}
  virtual void _draw_over() {}
  virtual void _visibility_changed() {}
  void _exit_tree() override;

  CanvasGeometry geo_;

 private:
  CanvasGeometry over_geo_;
  void add_vertex(Vec2 p, Vec2 uv, const Color& c);
  void thick_polyline(const std::vector<Vec2>& pts, const std::vector<Color>& colors, float width, bool aa,
                      bool closed);

  bool visible_ = true;
  bool redraw_ = true;
  bool drawing_ = false;
  Color modulate_{1, 1, 1, 1};
  Color self_modulate_{1, 1, 1, 1};
  int z_index_ = 0;
  bool z_relative_ = true;
  CanvasBlend blend_ = CanvasBlend::MIX;
  CanvasMaterialPtr material_;
  Transform2D draw_xf_;
};

// A plain 2D node: position, rotation, scale.
class Node2D : public CanvasItem {
 public:
  Vec2 position{0, 0};
  float rotation = 0;
  Vec2 scale{1, 1};
  Transform2D get_transform() const override { return Transform2D::from_trs(position, rotation, scale); }
  void set_position(Vec2 p) { position = p; }
  Vec2 get_position() const { return position; }
  Vec2 get_global_position() const { return get_global_transform().origin; }
};

// Text is rasterised this many times finer than its size in canvas units, so glyphs stay crisp
// when the canvas is scaled up to a large window (the GUI sets it to its content scale). Text drawn
// afterwards uses it; changing it does not redraw anything by itself.
void set_text_oversampling(float k);
float get_text_oversampling();

// Triangulates a simple polygon (ear clipping); indices into `points`, empty when degenerate.
std::vector<std::uint32_t> triangulate_polygon(const std::vector<Vec2>& points);

}  // namespace eng
