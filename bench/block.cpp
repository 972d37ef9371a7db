// The prison block's costs, headless. Prints five lines:
//   block_build_ms <n>    the corridor and the eight cells built without a curtain
//   block_draw_calls <n>  draw calls of one frame from the menu camera
//   block_frame_ms <n>    the renderer's main-thread CPU per frame from the menu camera (median)
//   pool_frame_us <n>     main-thread CPU per frame with all 29 effect sets playing at once (median)
//   boot_hazir_ms <n>     program start to `hazir` of the game, shader caches warm (second run)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "scripts/cell.h"
#include "scripts/dunya.h"
#include "scripts/efekt.h"
#include "scripts/main.h"

namespace {

using Clock = std::chrono::steady_clock;
using eng::Vec3;

class BenchWorld : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The game program run to its `hazir` line: the driver prints "ready" once the root scene is
// ready, so its start-up time is measured from launch to that line.
double boot_ms(const std::filesystem::path& build) {
  const auto driver = build / "tests" / "volkaro_test_driver";
  if (!std::filesystem::exists(driver)) return -1.0;
  const auto dir = std::filesystem::temp_directory_path() / "volkaro_bench_block";
  std::filesystem::create_directories(dir);
  const std::string cmd = "cd '" + dir.string() + "' && VOLKARO_USER_DIR='" + dir.string() +
                          "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 '" + driver.string() +
                          "' < /dev/null 2>/dev/null";
  double best = -1.0;
  for (int run = 0; run < 2; ++run) {  // the first run fills the shader cache
    const auto t0 = Clock::now();
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1.0;
    char line[4096];
    double at = -1.0;
    while (fgets(line, sizeof line, f))
      if (at < 0 && std::string(line).find("\"ready\"") != std::string::npos)
        at = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    pclose(f);
    if (run == 1) best = at;
  }
  return best;
}

}  // namespace

int main() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  const auto build = exe.parent_path().parent_path();
  if (!std::getenv("VOLKARO_ASSETS")) setenv("VOLKARO_ASSETS", (build / "assets").c_str(), 1);

  eng::Window window;
  const bool gpu = window.create("block bench", 1280, 720, false);
  eng::Renderer renderer;
  const bool drawing = gpu && renderer.init(&window);

  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());
  w->_make_materials();
  w->_build_environment();

  const auto t0 = Clock::now();
  w->start(w->_build_corridor(nullptr));
  for (int k = 0; k < Main::CELL_COUNT; ++k) {
    auto c = std::make_unique<Cell>();
    c->w = w;
    c->index = k;
    c->number = 11 + k;
    c->set_position({0.0f, 0.0f, (k - 3.5f) * Main::CELL_SPACING});
    Cell* cell = w->add_child(std::move(c));
    cell->start(cell->build(nullptr));
    w->cells.emplace_back(cell);
  }
  const double build_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::printf("block_build_ms %.1f\n", build_ms);

  // The landed menu camera.
  auto* cam = w->make_child<eng::Camera3D>("MenuKamera");
  cam->fov = 58.0f;
  cam->set_global_transform(eng::Transform3D(eng::basis_from_euler(Vec3(1.5f * 0.0174533f, 0, -1.2f * 0.0174533f)),
                                             Vec3(3.35f, 1.3f, 20.0f)));
  cam->make_current();

  constexpr int kFrames = 120;
  if (drawing) {
    for (int i = 0; i < 20; ++i) {
      tree.iteration(1.0 / 60.0);
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    }
    std::vector<double> cpu;
    long long draws = 0;
    for (int i = 0; i < kFrames; ++i) {
      tree.iteration(1.0 / 60.0);
      const double c0 = thread_cpu_ms();
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
      cpu.push_back(thread_cpu_ms() - c0);
      draws = renderer.stats().draw_calls;
    }
    std::printf("block_draw_calls %lld\n", draws);
    std::printf("block_frame_ms %.3f\n", median(cpu));
  } else {
    std::printf("block_draw_calls -1\nblock_frame_ms -1\n");
  }

  // Every kind at its cap, all playing at once: 29 sets; the frame's processing measured.
  Efekt::Havuz* pool = Efekt::_havuz(w);
  std::vector<double> us;
  for (int round = 0; round < 6; ++round) {
    for (const auto& tur : Efekt::TURLER)
      for (int i = 0; i < Efekt::sinir(tur); ++i) {
        eng::Node3D* s = pool->al(tur);
        s->set_global_transform(eng::Transform3D(eng::Basis(1.0f), Vec3(3.9f, 1.2f, 10.0f - 2.0f * i)));
        pool->baslat(s);
      }
    for (int f = 0; f < 20; ++f) {
      const double c0 = thread_cpu_ms();
      tree.iteration(1.0 / 60.0);
      us.push_back((thread_cpu_ms() - c0) * 1000.0);
      if (drawing) renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    }
  }
  std::printf("pool_frame_us %.0f\n", median(us));

  tree.get_root()->remove_child(w);
  std::printf("boot_hazir_ms %.0f\n", boot_ms(build));
  return 0;
}
