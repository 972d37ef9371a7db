/*
 * Computes layout and drawing for a themed panel, a texture rectangle and a nine-patch. The expand
 * mode feeds the minimum size, while the stretch mode feeds compute_draw(), whose rectangles
 * _draw() then mirrors and draws.
 */
#include "engine/ui/basic_controls.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Panel::_draw() {
  if (auto s = get_theme_stylebox("panel")) draw_style_box(*s, Rect2(Vec2(0), get_size()));
}

void TextureRect::set_texture(std::shared_ptr<Texture> t) {
  texture_ = std::move(t);
  queue_redraw();
  update_minimum_size();
}

void TextureRect::set_expand_mode(ExpandMode m) {
  expand_ = m;
  update_minimum_size();
}

// The FIT modes derive one axis from the current size of the other. For a 200x100 texture at
// height 50, FIT_WIDTH_PROPORTIONAL asks for a width of 50 * 200 / 100 = 100.
Vec2 TextureRect::get_minimum_size() const {
  if (!texture_) return Vec2(0);
  Vec2 ts(float(texture_->get_width()), float(texture_->get_height()));
  Vec2 s = get_size();
  switch (expand_) {
    case ExpandMode::KEEP_SIZE: return ts;
    case ExpandMode::IGNORE_SIZE: return Vec2(0);
    case ExpandMode::FIT_WIDTH: return Vec2(s.y, 0);
    case ExpandMode::FIT_WIDTH_PROPORTIONAL: return Vec2(ts.y > 0 ? s.y * ts.x / ts.y : 0, 0);
    case ExpandMode::FIT_HEIGHT: return Vec2(0, s.x);
    case ExpandMode::FIT_HEIGHT_PROPORTIONAL: return Vec2(0, ts.x > 0 ? s.x * ts.y / ts.x : 0);
  }
  return ts;
}

// Needs a texture with a non-zero size, since the aspect modes divide by it; _draw() checks this
// first.
void TextureRect::compute_draw(Vec2 size, Rect2& dst, Rect2& src, bool& tile) const {
  Vec2 ts(float(texture_->get_width()), float(texture_->get_height()));
  dst = Rect2(Vec2(0), size);
  src = Rect2(Vec2(0), ts);
  tile = false;
  switch (stretch_) {
    case StretchMode::SCALE: break;
    case StretchMode::TILE: tile = true; break;
    case StretchMode::KEEP: dst.size = ts; break;
    case StretchMode::KEEP_CENTERED: dst = Rect2(glm::floor((size - ts) * 0.5f), ts); break;
    case StretchMode::KEEP_ASPECT:
    case StretchMode::KEEP_ASPECT_CENTERED: {
      // The smaller ratio makes the whole texture fit: 100x50 in 200x200 gives k = 2 and a 200x100
      // picture, 50 down when centred.
      float k = std::min(size.x / ts.x, size.y / ts.y);
      Vec2 d = ts * k;
      dst = Rect2(stretch_ == StretchMode::KEEP_ASPECT_CENTERED ? (size - d) * 0.5f : Vec2(0), d);
      break;
    }
    case StretchMode::KEEP_ASPECT_COVERED: {
      // Fills the rect; the texture's overflow is cut off evenly on both sides.
      float k = std::max(size.x / ts.x, size.y / ts.y);
      Vec2 shown = size / k;
      src = Rect2((ts - shown) * 0.5f, shown);
      break;
    }
  }
}

void TextureRect::_draw() {
  if (!texture_ || texture_->get_width() <= 0 || texture_->get_height() <= 0) return;
  Rect2 dst, src;
  bool tile;
  compute_draw(get_size(), dst, src, tile);
  // The rectangle keeps its span but runs backwards: x 0, width 100 becomes x 100, width -100.
  if (flip_h_) {
    dst.position.x += dst.size.x;
    dst.size.x = -dst.size.x;
  }
  if (flip_v_) {
    dst.position.y += dst.size.y;
    dst.size.y = -dst.size.y;
  }
  if (tile)
    draw_texture_rect(texture_, dst, true);
  else
    draw_texture_rect_region(texture_, dst, src);
}

void NinePatchRect::_draw() {
  draw_nine_patch(*this, texture_, Rect2(Vec2(0), get_size()), region_, margins_, draw_center, patch_modulate);
}

}  // namespace eng
