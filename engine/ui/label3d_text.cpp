/*
 * Draws a 3D label's text into an image on the CPU: it splits and measures the lines, sizes the
 * picture around them, then paints them through a temporary canvas item. Installing it hands this
 * function to Label3D as its text rasterizer.
 */
#include "engine/ui/label3d_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/canvas_item.h"
#include "engine/ui/font.h"
#include "engine/ui/raster.h"

namespace eng {

Image rasterize_label_text(const LabelRasterRequest& r) {
  FontPtr font = r.font.empty() ? Font::get_default() : Font::load(r.font);
  if (!font) font = Font::get_default();
  if (!font || r.text.empty()) return {};
  const int size = clamp_font_size(r.font_size);
  // Room on each side for the outline plus two spare pixels.
  const int margin = std::max(0, r.outline_size) + 2;
  // One line per "\n", each placed by the label's horizontal alignment within the widest.
  std::vector<std::string> lines;
  // Empty lines are kept: "a\n" gives "a" and "", so the picture is two lines high.
  for (std::size_t start = 0;;) {
    const std::size_t p = r.text.find('\n', start);
    lines.push_back(r.text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  float widest = 0.0f;
  std::vector<float> widths;
  for (const auto& l : lines) {
    widths.push_back(font->get_string_size(l, size).x);
    widest = std::max(widest, widths.back());
  }
  const float line_h = font->get_height(size) + r.line_spacing;
  const int w = static_cast<int>(widest) + 2 * margin;
  // Spacing goes between lines only, so the last one's is taken off: two lines of height 17 with
  // spacing 3 take 20 * 2 - 3 = 37, plus the margins.
  const int h = static_cast<int>(line_h * static_cast<float>(lines.size()) - r.line_spacing) + 2 * margin;
  CanvasItem item;
  // The handler captures locals by reference, which holds because the item is rendered and
  // destroyed within this function.
  item.draw.connect([&] {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      float x = static_cast<float>(margin);
      if (r.horizontal_alignment == HorizontalAlignment::CENTER) x += (widest - widths[i]) * 0.5f;
      else if (r.horizontal_alignment == HorizontalAlignment::RIGHT) x += widest - widths[i];
      const Vec2 baseline{x, static_cast<float>(margin) + font->get_ascent(size) + line_h * static_cast<float>(i)};
      if (r.outline_size > 0)
        item.draw_string_outline(font, baseline, lines[i], HAlign::LEFT, -1, size, r.outline_size, r.outline_modulate);
      item.draw_string(font, baseline, lines[i], HAlign::LEFT, -1, size, r.modulate);
    }
  });
  item.queue_redraw();
  return unpremultiply(render_to_image(&item, w, h));
}

void install_label3d_text() { Label3D::set_text_rasterizer(rasterize_label_text); }

}  // namespace eng
