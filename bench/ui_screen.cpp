// Cost of a busy interface screen: 400 controls (50 item cards in a scrolled grid) of which 150
// are labels. Prints the CPU time per frame of a full layout (after a window resize), of
// re-recording and batching every item's drawing, of batching alone (drawing cached), and of
// handing the batches to GL when a context can be had, with the number of draw calls. Then the
// toolkit's design board (every builder, drawn without pictures): `kit_board_ms` is its layout
// after a resize plus re-recording and batching all its drawing, per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_kit.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "scripts/ui/ui.h"

using namespace eng;
using Clock = std::chrono::steady_clock;

namespace {

int count_controls(Node* n, int& labels) {
  int c = dynamic_cast<Control*>(n) ? 1 : 0;
  if (dynamic_cast<Label*>(n)) labels++;
  for (Node* k : n->get_children()) c += count_controls(k, labels);
  return c;
}

void redraw_all(Node* n) {
  if (auto* ci = dynamic_cast<CanvasItem*>(n)) ci->queue_redraw();
  for (Node* k : n->get_children()) redraw_all(k);
}

std::shared_ptr<StyleBoxFlat> card_style(Color c) {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = c;
  s->set_corner_radius_all(12);
  s->set_border_width_all(2);
  s->border_color = c.lightened(0.3f);
  s->shadow_color = Color(0, 0, 0, 0.4f);
  s->shadow_size = 6;
  s->set_content_margin_all(8);
  return s;
}

double ms_per(int frames, const std::function<void()>& fn) {
  auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::use_build_assets();  // the asset tree with the font map
  SceneTree tree;
  Gui gui(&tree);
  gui.set_window_size(1280, 720);
  auto* layer = tree.get_root()->make_child<CanvasLayer>(40);
  auto* scroll = layer->make_child<ScrollContainer>();
  scroll->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  scroll->horizontal_scroll_mode = ScrollMode::DISABLED;
  auto* grid = scroll->make_child<GridContainer>();
  grid->set_columns(5);
  const char* rarity[] = {"Sıradan", "Nadir", "Destansı", "Efsanevi"};
  const Color tint[] = {Color(0.3f, 0.32f, 0.36f), Color(0.2f, 0.35f, 0.6f), Color(0.45f, 0.2f, 0.55f),
                        Color(0.7f, 0.5f, 0.1f)};
  for (int i = 0; i < 50; ++i) {
    auto* card = grid->make_child<PanelContainer>();
    card->add_theme_stylebox_override("panel", card_style(tint[i % 4]));
    card->set_h_size_flags(SIZE_EXPAND_FILL);
    auto* col = card->make_child<VBoxContainer>();
    auto* name = col->make_child<Label>("Eşya " + std::to_string(i + 1) + " — şık şapka");
    name->set_font_size(18);
    name->set_text_overrun_behavior(OverrunBehavior::TRIM_ELLIPSIS);
    auto* pic = col->make_child<ColorRect>(tint[i % 4].lightened(0.2f));
    pic->set_custom_minimum_size({0, 90});
    auto* kind = col->make_child<Label>(rarity[i % 4]);
    kind->set_font_size(14);
    kind->set_uppercase(true);
    auto* row = col->make_child<HBoxContainer>();
    auto* price = row->make_child<Label>(std::to_string(100 + 25 * i) + " 💎");
    price->set_font_size(16);
    price->set_h_size_flags(SIZE_EXPAND_FILL);
    auto* buy = row->make_child<Button>("Satın al");
    buy->set_auto_translate(false);
  }
  int labels = 0;
  int controls = count_controls(layer, labels);

  DrawList list;
  gui.build_draw_list(list);  // warm the glyph atlas and caches

  const int frames = 200;
  bool wide = false;
  double layout_ms = ms_per(frames, [&] {
    wide = !wide;
    gui.set_window_size(wide ? 1600 : 1280, 720);
    flush_layout();
  });
  double record_ms = ms_per(frames, [&] {
    redraw_all(layer);
    gui.build_draw_list(list);
  });
  double batch_ms = ms_per(frames, [&] { gui.build_draw_list(list); });

  std::printf("ui_screen: %d controls, %d labels, %zu vertices, %zu draw calls\n", controls, labels,
              list.vertices.size(), list.draw_calls());
  std::printf("ui_screen: layout after a resize %.3f ms per frame\n", layout_ms);
  std::printf("ui_screen: drawing, every item re-recorded %.3f ms per frame\n", record_ms);
  std::printf("ui_screen: drawing, geometry cached %.3f ms per frame\n", batch_ms);

  {
    // The board in a tree of its own, its dialog and toast settled first.
    SceneTree board_tree;
    Gui board_gui(&board_tree);
    board_gui.set_window_size(1280, 720);
    auto* board_layer = board_tree.get_root()->make_child<CanvasLayer>(40);
    board_layer->add_child(UI::kit_board());
    for (int i = 0; i < 60; ++i) board_tree.iteration(1.0 / 60.0);
    DrawList board_list;
    board_gui.build_draw_list(board_list);
    int board_labels = 0;
    const int board_controls = count_controls(board_layer, board_labels);
    bool board_wide = false;
    const double board_ms = ms_per(frames, [&] {
      board_wide = !board_wide;
      board_gui.set_window_size(board_wide ? 1600 : 1280, 720);
      flush_layout();
      redraw_all(board_layer);
      board_gui.build_draw_list(board_list);
    });
    std::printf("ui_screen: design board %d controls, %d labels, %zu vertices\n", board_controls, board_labels,
                board_list.vertices.size());
    std::printf("kit_board_ms %.3f\n", board_ms);
  }

  Window window;
  Renderer renderer;
  if (window.create("ui_screen", 1280, 720, false) && renderer.init(&window)) {
    CanvasRenderer canvas;
    canvas.attach(renderer, gui);
    renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    double gl_ms = ms_per(50, [&] { renderer.render_frame(tree.get_root(), 1.0 / 60.0); });
    std::printf("ui_screen: whole GL frame with the canvas overlay %.3f ms (a software GL driver rasterises on the CPU too), %d draw calls\n", gl_ms,
                canvas.last_draw_calls());
  } else {
    std::printf("ui_screen: no GL context, GL submit not measured\n");
  }
  return 0;
}
