#pragma once
// Style boxes: the backgrounds of panels, buttons and fields. A flat box draws a rounded,
// bordered, shadowed rectangle; a texture box stretches an image by nine-slice margins. Each gives
// content margins that containers and controls keep their content inside.
#include <array>
#include <memory>

#include "engine/core/color.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace eng {

class CanvasItem;

enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };
enum Corner { CORNER_TOP_LEFT = 0, CORNER_TOP_RIGHT = 1, CORNER_BOTTOM_RIGHT = 2, CORNER_BOTTOM_LEFT = 3 };

class StyleBox {
 public:
  virtual ~StyleBox() = default;
  virtual void draw(CanvasItem& item, const Rect2& rect) const = 0;
  // Content margin of a side: the explicit one when >= 0, else what the style implies.
  float get_margin(Side side) const;
  void set_content_margin(Side side, float v) { content_margin[side] = v; }
  void set_content_margin_all(float v) { content_margin = {v, v, v, v}; }
  Vec2 get_minimum_size() const {
    return {get_margin(SIDE_LEFT) + get_margin(SIDE_RIGHT), get_margin(SIDE_TOP) + get_margin(SIDE_BOTTOM)};
  }
  Vec2 get_offset() const { return {get_margin(SIDE_LEFT), get_margin(SIDE_TOP)}; }
  Rect2 content_rect(const Rect2& r) const {
    return Rect2(r.position + get_offset(), glm::max(Vec2(0), r.size - get_minimum_size()));
  }

  std::array<float, 4> content_margin{-1, -1, -1, -1};

 protected:
  virtual float default_margin(Side) const { return 0; }
};

using StyleBoxPtr = std::shared_ptr<StyleBox>;

class StyleBoxEmpty : public StyleBox {
 public:
  void draw(CanvasItem&, const Rect2&) const override {}
};

class StyleBoxFlat : public StyleBox {
 public:
  void draw(CanvasItem& item, const Rect2& rect) const override;

  void set_border_width_all(float w) { border_width = {w, w, w, w}; }
  void set_corner_radius_all(float r) { corner_radius = {r, r, r, r}; }
  void set_expand_margin_all(float m) { expand_margin = {m, m, m, m}; }

  Color bg_color{0.6f, 0.6f, 0.6f, 1};
  bool draw_center = true;
  std::array<float, 4> border_width{0, 0, 0, 0};  // by Side
  Color border_color{0.8f, 0.8f, 0.8f, 1};
  // Border drawn blended into the background towards the inside.
  bool border_blend = false;
  std::array<float, 4> corner_radius{0, 0, 0, 0};  // by Corner
  int corner_detail = 8;
  std::array<float, 4> expand_margin{0, 0, 0, 0};  // grows the drawn box beyond the rect
  Color shadow_color{0, 0, 0, 0.6f};
  float shadow_size = 0;
  Vec2 shadow_offset{0, 0};
  bool anti_aliased = true;
  float anti_aliasing_size = 1.0f;
  Vec2 skew{0, 0};  // horizontal / vertical slant, in fractions of the other extent

 protected:
  float default_margin(Side s) const override { return border_width[s]; }
};

class StyleBoxTexture : public StyleBox {
 public:
  void draw(CanvasItem& item, const Rect2& rect) const override;
  void set_texture_margin_all(float m) { texture_margin = {m, m, m, m}; }

  std::shared_ptr<Texture> texture;
  Rect2 region;                                      // pixels; empty = whole texture
  std::array<float, 4> texture_margin{0, 0, 0, 0};   // nine-slice, by Side, in texture pixels
  std::array<float, 4> expand_margin{0, 0, 0, 0};
  bool draw_center = true;
  Color modulate{1, 1, 1, 1};
  enum class AxisStretch { STRETCH, TILE, TILE_FIT };
  AxisStretch axis_stretch_h = AxisStretch::STRETCH, axis_stretch_v = AxisStretch::STRETCH;

 protected:
  float default_margin(Side s) const override { return texture_margin[s]; }
};

// Nine-slice drawing shared by the texture style and the nine-patch panel. `margins` by Side.
void draw_nine_patch(CanvasItem& item, const std::shared_ptr<Texture>& tex, const Rect2& rect, const Rect2& region,
                     const std::array<float, 4>& margins, bool draw_center, const Color& modulate);

}  // namespace eng
