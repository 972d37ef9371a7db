// The waiting hall built headless as start-up builds it, with the world kit's materials. Prints:
//   hall_build_ms <n>     mean build time of the hall (several builds, warm caches after the first)
//   hall_draw_calls <n>   draw items of one frame from spawn slot 0 toward the board, at tier 1
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/render_gather.h"
#include "engine/ui/label3d_text.h"
#include "scripts/world/dunya.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchWorld : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

}  // namespace

int main() {
  bench::use_build_assets();
  // The board's chalk lines and the signs are drawn as in the game.
  eng::install_label3d_text();
  Dunya::seviye = 1;
  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());
  w->_make_materials();

  constexpr int kBuilds = 6;
  double total_ms = 0.0;
  Lobby3d* last = nullptr;
  for (int k = 0; k < kBuilds; ++k) {
    if (last) w->remove_child(last).reset();
    auto l = std::make_unique<Lobby3d>();
    l->w = w;
    l->set_position(Main::LOBBY_POS);
    Lobby3d* hall = w->add_child(std::move(l));
    const auto t0 = Clock::now();
    hall->build();
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    last = hall;
  }

  // The player's view at slot 0: eye height, yaw 0 (toward the board at -z).
  auto* cam = w->make_child<eng::Camera3D>();
  cam->set_perspective(75.0f, 0.05f, 100.0f);
  cam->set_global_position(last->spawn_point(0) + eng::Vec3(0, 1.6f, 0));
  cam->make_current();
  eng::RenderGather g;
  eng::gather_world(w, cam, 16.0f / 9.0f, g);
  std::printf("hall_build_ms %.1f\n", total_ms / kBuilds);
  std::printf("hall_draw_calls %zu\n", g.items.size());
  return 0;
}
