/*
 * Declares controls that store their look in members and paint it in _draw(). Setters queue a
 * redraw when the picture changes and call update_minimum_size() when the space the control asks
 * for may change. A new setter has to pick the right one of these, or both.
 */
#pragma once
// Simple drawn controls: a plain panel, a colour rectangle, a texture rectangle with stretch modes
// and a nine-patch panel.
#include <array>
#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/control.h"

namespace eng {

class Panel : public Control {
 public:
  std::string theme_type() const override { return "Panel"; }

 protected:
  void _draw() override;
};

class ColorRect : public Control {
 public:
  ColorRect() = default;
  explicit ColorRect(const Color& c) : color_(c) {}
  void set_color(const Color& c) {
    color_ = c;
    queue_redraw();
  }
  const Color& get_color() const { return color_; }

 protected:
  // Fills the whole control, so the rectangle follows its size without any stored geometry.
  void _draw() override { draw_rect(Rect2(Vec2(0), get_size()), color_); }

 private:
  Color color_{1, 1, 1, 1};
};

class TextureRect : public Control {
 public:
  // Affects only the minimum size the control reports, not how the texture is placed.
  enum class ExpandMode { KEEP_SIZE, IGNORE_SIZE, FIT_WIDTH, FIT_WIDTH_PROPORTIONAL, FIT_HEIGHT, FIT_HEIGHT_PROPORTIONAL };
  // Affects only the drawing inside the size the control ends up with, which is why
  // set_stretch_mode() leaves the minimum size alone.
  enum class StretchMode { SCALE, TILE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED, KEEP_ASPECT_COVERED };

  TextureRect() { set_mouse_filter(MouseFilter::PASS); }
  void set_texture(std::shared_ptr<Texture> t);
  const std::shared_ptr<Texture>& get_texture() const { return texture_; }
  void set_expand_mode(ExpandMode m);
  void set_stretch_mode(StretchMode m) {
    stretch_ = m;
    queue_redraw();
  }
  StretchMode get_stretch_mode() const { return stretch_; }
  void set_flip_h(bool on) {
    flip_h_ = on;
    queue_redraw();
  }
  void set_flip_v(bool on) {
    flip_v_ = on;
    queue_redraw();
  }
  Vec2 get_minimum_size() const override;
  // Where the texture lands and which part of it shows (in texture pixels), for a size.
  void compute_draw(Vec2 size, Rect2& dst, Rect2& src, bool& tile) const;

 protected:
  void _draw() override;

 private:
  // May be null: the minimum size is then zero and nothing is drawn.
  std::shared_ptr<Texture> texture_;
  ExpandMode expand_ = ExpandMode::KEEP_SIZE;
  StretchMode stretch_ = StretchMode::SCALE;
  bool flip_h_ = false, flip_v_ = false;
};

class NinePatchRect : public Control {
 public:
  NinePatchRect() { set_mouse_filter(MouseFilter::IGNORE); }
  void set_texture(std::shared_ptr<Texture> t) {
    texture_ = std::move(t);
    queue_redraw();
    update_minimum_size();
  }
  void set_patch_margin(Side s, float v) {
    margins_[s] = v;
    queue_redraw();
    update_minimum_size();
  }
  // Replaces all four margins at once, so the redraw and the minimum size update are requested
  // once, not per side.
  void set_patch_margin_all(float v) {
    margins_ = {v, v, v, v};
    queue_redraw();
    update_minimum_size();
  }
  void set_region_rect(const Rect2& r) {
    region_ = r;
    queue_redraw();
  }
  // Plain fields, read at draw time; writing them queues no redraw by itself.
  bool draw_center = true;
  Color patch_modulate{1, 1, 1, 1};
  // Comes from the margins alone, not from the texture: left 8 and right 12 ask for a width of 20,
  // just enough that the side patches do not overlap.
  Vec2 get_minimum_size() const override {
    return {margins_[SIDE_LEFT] + margins_[SIDE_RIGHT], margins_[SIDE_TOP] + margins_[SIDE_BOTTOM]};
  }

 protected:
  void _draw() override;

 private:
  std::shared_ptr<Texture> texture_;
  // Indexed by the SIDE_ constants.
  std::array<float, 4> margins_{0, 0, 0, 0};
  Rect2 region_;
};

}  // namespace eng
