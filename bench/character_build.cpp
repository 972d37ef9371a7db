// What a character costs to build: the boot-time warm-up (the clip library and both heads), the
// first build of each outfit model and body (prepared and merged meshes, the collar band, the
// hood and both head profiles on the first dressing), and a rebuild for a new look once every
// cache is warm. Prints, before the timings:
//   klip_sayisi <n>                       clips in the shared library
//   onbellek_ms <ms>                      the warm-up
//   ilk_yapim_ms <outfit model> <body> <ms>  one line per outfit model ("giysi", "ranger") and body
//   yeniden_yapim_ms <ms>                 a rebuild with warm caches (mean of 20)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The look of an outfit model and body.
nlohmann::json look_of(const std::string& outfit, const std::string& body) {
  return Catalog::sanitize({{"govde", body}, {"kiyafet", outfit == "ranger" ? "gardiyan" : "turuncu"}});
}

// A build and the end of its frame (where the head is dressed).
double build_ms(eng::SceneTree& tree, ModelBody*& m, const nlohmann::json& look) {
  const auto t0 = Clock::now();
  if (!m) {
    auto body = std::make_unique<ModelBody>();
    body->look = look;
    m = tree.get_root()->add_child(std::move(body));
  } else {
    m->set_look(look);
  }
  tree.iteration(0.0);
  return ms_since(t0);
}

void print_figures() {
  auto t0 = Clock::now();
  ModelBody::onbellek_hazirla();
  const double warm = ms_since(t0);
  std::printf("klip_sayisi %zu\n", ModelBody::_get_library()->get_animation_list().size());
  std::printf("onbellek_ms %.1f\n", warm);
  eng::SceneTree tree;
  for (const char* outfit : {"giysi", "ranger"})
    for (const char* body : {"erkek", "kadin"}) {
      ModelBody* m = nullptr;
      std::printf("ilk_yapim_ms %s %s %.1f\n", outfit, body, build_ms(tree, m, look_of(outfit, body)));
    }
  ModelBody* m = nullptr;
  build_ms(tree, m, look_of("giysi", "erkek"));
  double total = 0;
  for (int i = 0; i < 20; ++i) total += build_ms(tree, m, look_of(i % 2 ? "ranger" : "giysi", i % 4 < 2 ? "erkek" : "kadin"));
  std::printf("yeniden_yapim_ms %.2f\n", total / 20);
  std::fflush(stdout);
}

void BM_RebuildWarm(benchmark::State& state) {
  eng::SceneTree tree;
  ModelBody* m = nullptr;
  build_ms(tree, m, look_of("giysi", "erkek"));
  int i = 0;
  for (auto _ : state) build_ms(tree, m, look_of(++i % 2 ? "ranger" : "giysi", "erkek"));
}
BENCHMARK(BM_RebuildWarm)->Unit(benchmark::kMillisecond);

void BM_AnimateTwentyModels(benchmark::State& state) {
  eng::SceneTree tree;
  for (int i = 0; i < 20; ++i) {
    ModelBody* m = nullptr;
    build_ms(tree, m, look_of(i % 2 ? "ranger" : "giysi", i % 3 ? "erkek" : "kadin"));
    m->walk = 0.3f * float(i % 5);
  }
  for (auto _ : state) tree.iteration(1.0 / 60.0);
}
BENCHMARK(BM_AnimateTwentyModels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The asset tree beside the bench folder unless told otherwise.
  bench::use_build_assets();
  print_figures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
