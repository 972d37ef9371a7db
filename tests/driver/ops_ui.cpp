// The driver's interface commands:
//   {"op":"kit_board"}            shows the toolkit's design board on its own layer over the current
//                                 screen, or removes it when it is shown: {"ev":"kit_board","shown":b}
//   {"op":"window","w":w,"h":h}   resizes the window and lets two frames run:
//                                 {"ev":"window","visible":[w,h]} (the interface's visible size)
#include <memory>

#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"
#include "scripts/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

eng::Ref<eng::CanvasLayer> g_board;

void kit_board(Context& ctx) {
  if (auto* layer = g_board.get()) {
    layer->queue_free();
    g_board = nullptr;
    emit({{"ev", "kit_board"}, {"shown", false}});
    return;
  }
  auto* layer = ctx.tree.get_root()->make_child<eng::CanvasLayer>(110);
  layer->set_name("KitBoard");
  layer->add_child(UI::kit_board());
  g_board = layer;
  emit({{"ev", "kit_board"}, {"shown", true}});
}

void window(Context& ctx, const json& c) {
  if (!ctx.window || !ctx.gui) {
    error("window", "no window");
    return;
  }
  if (!c.contains("w") || !c.contains("h") || !c["w"].is_number_integer() || !c["h"].is_number_integer()) {
    error("window", "window needs whole numbers w and h");
    return;
  }
  const int w = c["w"].get<int>(), h = c["h"].get<int>();
  if (w < 64 || h < 64 || w > 8192 || h > 8192) {
    error("window", "window size out of range 64..8192");
    return;
  }
  ctx.window->set_size(w, h);
  eng::Gui* gui = ctx.gui;
  auto frames = std::make_shared<int>(0);
  ctx.tree.add_poll([gui, frames](double) {
    if (++*frames < 2) return false;
    const eng::Vec2 v = gui->get_visible_rect().size;
    emit({{"ev", "window"}, {"visible", {v.x, v.y}}});
    return true;
  });
}

}  // namespace

void register_ui_ops() {
  add_op("kit_board", [](Context& ctx, Main*, const json&) { kit_board(ctx); });
  add_op("window", [](Context& ctx, Main*, const json& c) { window(ctx, c); });
}

}  // namespace driver
