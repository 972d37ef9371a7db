// The world kit's costs: one cord rebuild, eight cords in one frame, and the material swap of a
// tier change (1 -> 0) over a world of about 2,000 meshes. Prints three lines:
//   cord_update_us <n>   cord8_frame_us <n>   tier_swap_ms <n>
// Each figure is the median of repeated runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/bench_world.h"
#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/dunya.h"
#include "scripts/core/main.h"
#include "scripts/world/telefon.h"

namespace {

using bench::Clock;
using bench::median;
using bench::us_since;
using eng::Vec3;

// The handset swinging on a small circle: every call moves the far end by more than 2 mm.
Vec3 swing(int i, float phase) {
  const float a = 0.05f * i + phase;
  return Vec3(0.6f + 0.3f * std::cos(a), 0.9f + 0.2f * std::sin(a * 0.7f), 0.4f * std::sin(a));
}

}  // namespace

int main() {
  bench::use_build_assets();
  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());

  // One cord, its far end moving every call.
  auto* cord = w->add_child(std::make_unique<Cord>());
  std::vector<double> one;
  for (int i = 0; i < 400; ++i) {
    const Vec3 b = swing(i, 0.0f);
    const auto t0 = Clock::now();
    cord->update(Vec3(0, 1.2f, 0), b);
    one.push_back(us_since(t0));
  }

  // Eight cords (one per cell), all moving in the same frame.
  std::vector<Cord*> cords;
  for (int k = 0; k < 8; ++k) cords.push_back(w->add_child(std::make_unique<Cord>()));
  std::vector<double> eight;
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 8; ++k) cords[k]->update(Vec3(k * 6.6f, 1.2f, 0), swing(i, k * 0.8f) + Vec3(k * 6.6f, 0, 0));
    eight.push_back(us_since(t0));
  }

  // A world of about 2,000 meshes: three in four on one of the twelve twin materials, the rest
  // on others, spread over rooms and groups like the cells and the corridor.
  w->_make_materials();
  Dunya::apply_quality(w, 1);
  auto box = std::make_shared<eng::BoxMesh>();
  const std::vector<std::string> others = {"stripe", "metal_dark", "dial", "mattress", "glass", "blanket"};
  int meshes = 0;
  for (int room = 0; room < 10; ++room) {
    auto* r = w->make_child<eng::Node3D>();
    for (int g = 0; g < 10; ++g) {
      auto* grp = r->make_child<eng::Node3D>();
      for (int i = 0; i < 20; ++i, ++meshes) {
        auto* mi = grp->make_child<eng::MeshInstance3D>();
        mi->set_mesh(box);
        if (i % 4 == 3) {
          mi->material_override = w->mats.at(others[(room + g + i) % others.size()]);
        } else if (i % 4 == 2) {
          mi->set_surface_override_material(0, w->mats.at(Dunya::KIRLI[(room + g + i) % 12]));
        } else {
          mi->material_override = w->mats.at(Dunya::KIRLI[(room * 7 + g * 3 + i) % 12]);
        }
      }
    }
  }
  std::vector<double> swap;
  for (int i = 0; i < 15; ++i) {
    const auto t0 = Clock::now();
    Dunya::apply_quality(w, 0);
    swap.push_back(us_since(t0) / 1000.0);
    Dunya::apply_quality(w, 1);
  }
  std::printf("cord_update_us %.1f\n", median(one));
  std::printf("cord8_frame_us %.1f\n", median(eight));
  std::printf("tier_swap_ms %.3f\n", median(swap));
  (void)meshes;
  return 0;
}
