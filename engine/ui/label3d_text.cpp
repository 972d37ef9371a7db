#include "engine/ui/label3d_text.h"

#include <algorithm>

#include "engine/ui/canvas_item.h"
#include "engine/ui/font.h"
#include "engine/ui/raster.h"

namespace eng {

Image rasterize_label_text(const LabelRasterRequest& r) {
  FontPtr font = r.font.empty() ? Font::get_default() : Font::load(r.font);
  if (!font) font = Font::get_default();
  if (!font || r.text.empty()) return {};
  const int size = clamp_font_size(r.font_size);
  const int margin = std::max(0, r.outline_size) + 2;
  const Vec2 box = font->get_string_size(r.text, size);
  const int w = static_cast<int>(box.x) + 2 * margin;
  const int h = static_cast<int>(font->get_height(size)) + 2 * margin;
  CanvasItem item;
  const Vec2 baseline{static_cast<float>(margin), static_cast<float>(margin) + font->get_ascent(size)};
  item.draw.connect([&] {
    if (r.outline_size > 0)
      item.draw_string_outline(font, baseline, r.text, HAlign::LEFT, -1, size, r.outline_size, r.outline_modulate);
    item.draw_string(font, baseline, r.text, HAlign::LEFT, -1, size, r.modulate);
  });
  item.queue_redraw();
  return unpremultiply(render_to_image(&item, w, h));
}

void install_label3d_text() { Label3D::set_text_rasterizer(rasterize_label_text); }

}  // namespace eng
