// The game program: the engine's main loop around the scene tree, the window with its renderer and
// 2D canvas when a display (or the offscreen driver) is there, and the boot scene as the first
// scene of the process.
#include <algorithm>
#include <memory>

#include "engine/core/i18n.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/input/event_pump.h"
#include "engine/os/window.h"
#include "engine/render/label3d.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/raster.h"
#include "scripts/yukleyici.h"

namespace {

// Text pictures for the world's 3D labels (name tags, speech bubbles, the hall's signs), drawn on
// the CPU with the interface's fonts: the renderer itself knows no fonts.
eng::Image rasterize_label(const eng::LabelRasterRequest& r) {
  eng::FontPtr font = r.font.empty() ? eng::Font::get_default() : eng::Font::load(r.font);
  if (!font) font = eng::Font::get_default();
  if (!font || r.text.empty()) return {};
  const int size = eng::clamp_font_size(r.font_size);
  const int margin = std::max(0, r.outline_size) + 2;
  const eng::Vec2 box = font->get_string_size(r.text, size);
  const int w = static_cast<int>(box.x) + 2 * margin;
  const int h = static_cast<int>(font->get_height(size)) + 2 * margin;
  eng::CanvasItem item;
  const eng::Vec2 baseline{static_cast<float>(margin), static_cast<float>(margin) + font->get_ascent(size)};
  item.draw.connect([&] {
    if (r.outline_size > 0)
      item.draw_string_outline(font, baseline, r.text, eng::HAlign::LEFT, -1, size, r.outline_size,
                               r.outline_modulate);
    item.draw_string(font, baseline, r.text, eng::HAlign::LEFT, -1, size, r.modulate);
  });
  item.queue_redraw();
  return eng::unpremultiply(eng::render_to_image(&item, w, h));
}

}  // namespace

int main(int argc, char** argv) {
  eng::MainLoop loop(argc, argv);
  loop.set_max_fps(60);

  eng::Window window;
  eng::Renderer renderer;
  eng::Gui gui(&loop.tree());
  eng::CanvasRenderer canvas;
  eng::EventPump pump(&window);
  if (window.create("Volkaro", 1280, 720) && renderer.init(&window)) {
    renderer.attach(loop);
    gui.attach_window(&window);
    canvas.attach(renderer, gui);
    pump.install(loop);
  }
  eng::Label3D::set_text_rasterizer(rasterize_label);

  if (auto folder = eng::paths::asset_path("ceviri")) eng::TranslationServer::get().load_folder(*folder);
  if (auto map = eng::paths::asset_path("fonts/font_map.json"); map && eng::paths::file_exists(*map))
    eng::Font::load_font_map(*map);

  loop.tree().get_root()->add_child(std::make_unique<Yukleyici>());
  const int code = loop.run();
  // Free the scene while the renderer and its context still live.
  eng::Node* root = loop.tree().get_root();
  while (root->get_child_count() > 0) root->remove_child(root->get_child(0));
  canvas.detach();
  return code;
}
