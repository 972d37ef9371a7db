// The eight cells built headless as start-up builds them, with the world kit's materials. Prints:
//   cell_build_ms <n>     mean build time of one cell (all eight, warm caches after the first)
//   cell_draw_calls <n>   draw items of one cell after the merge (one per drawn surface)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_kit.h"
#include "bench/bench_world.h"
#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/render_gather.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"

using bench::Clock;

int main() {
  bench::use_build_assets();
  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());
  w->_make_materials();

  double total_ms = 0.0;
  Cell* first = nullptr;
  for (int k = 0; k < 8; ++k) {
    auto c = std::make_unique<Cell>();
    c->w = w;
    c->index = k;
    c->number = 11 + k;
    c->set_position(eng::Vec3(0, 0, (k - 3.5f) * 6.6f));
    Cell* cell = w->add_child(std::move(c));
    const auto t0 = Clock::now();
    cell->start(cell->build(nullptr));
    while (!cell->built) tree.iteration(0.0);
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!first) first = cell;
  }

  // One cell alone: everything else hidden, a camera standing in the cell looking at it all.
  for (eng::Node* n : w->get_children())
    if (auto* n3 = dynamic_cast<eng::Node3D*>(n); n3 && n != first) n3->set_visible(false);
  auto* cam = w->make_child<eng::Camera3D>();
  cam->set_perspective(170.0f, 0.01f, 100.0f);
  cam->set_global_position(first->spawn_world() + eng::Vec3(0, 1.6f, 0));
  cam->make_current();
  eng::RenderGather g;
  eng::gather_world(w, cam, 16.0f / 9.0f, g);
  std::printf("cell_build_ms %.1f\n", total_ms / 8.0);
  std::printf("cell_draw_calls %zu\n", g.items.size());
  return 0;
}
