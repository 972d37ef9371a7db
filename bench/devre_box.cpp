// Cost of the open fuse box at 1280 x 720 during a shock: sparks and smoke at their peak and the
// box shaking. Per frame: the box's step (ropes, effects, the shake) and the recording and
// batching of everything it draws. The cached background must not be re-rendered by the shake.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench_kit.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/gui.h"
#include "scripts/round/devre_box.h"

using namespace eng;
using Clock = std::chrono::steady_clock;

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::use_build_assets();
  SceneTree tree;
  Gui gui(&tree);
  gui.set_window_size(1280, 720);
  auto* layer = tree.get_root()->make_child<CanvasLayer>(12);
  auto b = std::make_unique<DevreBox>();
  b->wires = {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"};
  b->symbols = {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN"};
  DevreBox* box = layer->add_child(std::move(b));
  for (int i = 0; i < 40; ++i) tree.iteration(1.0 / 60);  // the door open, the background cached
  DrawList list;
  gui.build_draw_list(list);
  const int before = box->background_renders;
  const int frames = 120;
  double ms = 0;
  std::size_t calls = 0;
  for (int i = 0; i < frames; ++i) {
    // A fresh shock every 20 frames keeps sparks and smoke at their peak and the box shaking.
    if (i % 20 == 0) box->set_result("yanlis", 0, "MAVİ", "DAİRE", -1);
    if (i % 20 == 0) box->_blown.clear();
    const auto t0 = Clock::now();
    tree.iteration(1.0 / 60);
    gui.build_draw_list(list);
    ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    calls += list.draw_calls();
  }
  std::printf("devre_box cpu_ms=%.3f draw_calls=%zu background_renders=%d\n", ms / frames, calls / frames,
              box->background_renders - before);
  return 0;
}
