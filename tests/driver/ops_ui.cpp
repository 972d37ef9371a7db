// The driver's interface commands:
//   {"op":"kit_board"}            shows the toolkit's design board on its own layer over the current
//                                 screen (the loading curtain included), or removes it when it is
//                                 shown: {"ev":"kit_board","shown":b}, once its sample dialog and
//                                 toast have finished coming in
//   {"op":"window","w":w,"h":h}   resizes the window and lets two frames run:
//                                 {"ev":"window","visible":[w,h]} (the interface's visible size)
// and the "ui" record of "state": {"kit_board": shown, "dil": the interface language}.
#include <memory>

#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/gui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

// Above the loading curtain (128), which may still be fading when the driver is ready.
constexpr int BOARD_LAYER = 130;
// The dialog grows in over 0.26 s and the toast slides in over 0.28 s.
constexpr double SETTLE_S = 0.45;

eng::Ref<eng::CanvasLayer> g_board;

void kit_board(Context& ctx) {
  if (auto* layer = g_board.get()) {
    layer->queue_free();
    g_board = nullptr;
    emit({{"ev", "kit_board"}, {"shown", false}});
    return;
  }
  auto* layer = ctx.tree.get_root()->make_child<eng::CanvasLayer>(BOARD_LAYER);
  layer->set_name("KitBoard");
  layer->add_child(UI::kit_board());
  g_board = layer;
  auto left = std::make_shared<double>(SETTLE_S);
  ctx.tree.add_poll([left](double dt) {
    *left -= dt;
    if (*left > 0) return false;
    emit({{"ev", "kit_board"}, {"shown", true}});
    return true;
  });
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
  add_state([](const Main&, json& s) { s["ui"] = {{"kit_board", g_board.valid()}, {"dil", Dil::kod()}}; });
}

}  // namespace driver
