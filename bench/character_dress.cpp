// What the head's merge pass saves: one fully dressed character (hair, hat, glasses, chain, watch,
// backpack) drawn once with its rigid props merged by material and once with every prop its own
// mesh. The accessory library dresses one item per character, so the figure is four models in one
// view, each with the same hair and hat and one of the items. Prints, before the timings:
//   cizim_cagrisi <without merge> <with merge>   draw calls of a frame showing only the character
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/renderer.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"

namespace {

const nlohmann::json kLooks[] = {
    {{"sac", "uzun"}, {"sapka", "kovboy"}, {"aksesuar", "gozluk"}},
    {{"sac", "uzun"}, {"sapka", "kovboy"}, {"aksesuar", "zincir"}},
    {{"sac", "uzun"}, {"sapka", "kovboy"}, {"aksesuar", "saat"}},
    {{"sac", "uzun"}, {"sapka", "kovboy"}, {"aksesuar", "canta"}},
};

int draw_calls(eng::Renderer& renderer, bool merge) {
  ModelBody::_merge_on = merge;
  eng::SceneTree tree;
  eng::Node* root = tree.get_root();
  auto* cam = root->make_child<eng::Camera3D>("cam");
  cam->look_at_from_position(eng::Vec3(0, 1.3f, -6.0f), eng::Vec3(0, 1.0f, 0));
  cam->make_current();
  root->make_child<eng::DirectionalLight3D>("sun")->look_at_from_position(eng::Vec3(2, 5, -5), eng::Vec3(0));
  float x = -1.2f;
  for (const auto& look : kLooks) {
    auto body = std::make_unique<ModelBody>();
    body->look = Catalog::sanitize(look);
    body->set_position(eng::Vec3(x, 0, 0));
    x += 0.8f;
    root->add_child(std::move(body));
  }
  tree.iteration(1.0 / 60.0);
  tree.iteration(1.0 / 60.0);
  renderer.render_frame(root, 1.0 / 60.0);
  renderer.render_frame(root, 1.0 / 60.0);
  const int n = renderer.stats().draw_calls;
  ModelBody::_merge_on = true;
  return n;
}

struct Gl {
  eng::Window window;
  eng::Renderer renderer;
  bool ok = false;
  Gl() { ok = window.create("character dress", 320, 240, false) && renderer.init(&window); }
};

void BM_DressedFrame(benchmark::State& state) {
  static Gl gl;
  if (!gl.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(draw_calls(gl.renderer, state.range(0) != 0));
}
BENCHMARK(BM_DressedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::use_build_assets();
  {
    Gl gl;
    if (!gl.ok) {
      std::fprintf(stderr, "character_dress: no GL context\n");
      return 1;
    }
    ModelBody::onbellek_hazirla();
    const int without = draw_calls(gl.renderer, false), with = draw_calls(gl.renderer, true);
    std::printf("cizim_cagrisi %d %d\n", without, with);
    std::fflush(stdout);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
