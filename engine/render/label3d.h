#pragma once
// Text in the 3D world. The renderer knows no fonts: the text is drawn into a picture by the
// rasteriser the interface layer registers (set_text_rasterizer), and the label shows that
// picture as a sprite. Without a rasteriser a label draws nothing (warned once).
// The picture holds white text in its outline colour; `modulate` then tints it like a sprite, so
// colour and fade tweens cost no new picture (a black outline stays black).
#include <functional>
#include <string>

#include "engine/render/sprite3d.h"

namespace eng {

// Everything that decides a label's picture.
struct LabelRasterRequest {
  std::string text;
  std::string font;  // the game's font path; empty for the default font
  int font_size = 32;
  int outline_size = 12;
  Color modulate{1, 1, 1, 1};
  Color outline_modulate{0, 0, 0, 1};
  HorizontalAlignment horizontal_alignment = HorizontalAlignment::CENTER;
  float width = 0;  // wrap width in pixels; 0 = no wrapping
  float line_spacing = 0;
  bool uppercase = false;
  bool operator==(const LabelRasterRequest&) const = default;
};

// Returns the text drawn in its colours on transparent black (straight alpha), trimmed to the
// text's box; an empty image when there is nothing to show.
using LabelRasterizer = std::function<Image(const LabelRasterRequest&)>;

class Label3D : public SpriteBase3D {
 public:
  explicit Label3D(std::string name = "Label3D");

  static void set_text_rasterizer(LabelRasterizer fn);
  static bool has_text_rasterizer();

  std::string text;
  // Whether `text` is a key of the translation tables; false for data and for texts composed
  // from translated formats.
  bool auto_translate = true;
  std::string font;
  int font_size = 32;
  int outline_size = 12;
  Color outline_modulate{0, 0, 0, 1};
  HorizontalAlignment horizontal_alignment = HorizontalAlignment::CENTER;
  VerticalAlignment vertical_alignment = VerticalAlignment::CENTER;
  bool autowrap = false;
  float width = 500.0f;  // wrap width in pixels when autowrap
  float line_spacing = 0.0f;
  bool uppercase = false;
  int outline_render_priority = -1;  // accepted: the outline is drawn into the same picture

  // The picture of the current settings (rasterised on demand).
  const std::shared_ptr<ImageTexture>& texture();

 protected:
  std::shared_ptr<Texture> current_texture(Vec2& texels) override;
  Vec2 anchor_offset(Vec2 texels) const override;

 private:
  LabelRasterRequest request() const;
  std::shared_ptr<ImageTexture> tex_;
  LabelRasterRequest last_;
  bool have_last_ = false;
};

}  // namespace eng
