// The prison block's costs, headless. Prints:
//   block_build_ms <n>      the corridor and the eight cells built without a curtain
//   block_draw_calls <n>    draw calls of one frame from the menu camera
//   block_own_ms <n>        our own main-thread CPU per frame from the menu camera (the scene
//                           tree's step and the drawing), without the time spent inside GL calls
//   block_draw_calls_koridor, block_own_ms_koridor, block_draw_calls_hucre, block_own_ms_hucre
//                           the same from a player's eyes in the corridor and inside a cell
//   match_draw_calls, match_own_ms
//                           the same in a full match: eight dressed characters in the corridor
//                           before the player's eyes, and the HUD up (its canvas draws counted in,
//                           and printed alone as match_canvas_draw_calls)
//   block_frame_ms <n>      the renderer's main-thread CPU per frame from the menu camera (median),
//                           GL calls included
//   pool_frame_us <n>       main-thread CPU per frame with all 29 effect sets playing at once (median)
//   boot_hazir_ms <n>       program start to `hazir` of the game, shader caches warm (second run)
//   boot_programs_compiled <first> <second>
//                           programs the game program compiled before its curtain lifted, on a first
//                           start with an empty user folder and on a second start with the same one
//   boot_curtain_ms <first> <second> (<fraction> of the first)
//                           the curtain's time to lift on those two starts
// Set BENCH_BLOCK_DUMP=1 to list each view's draws by the node that owns them and one frame's draw
// calls by pass, node and copies, BENCH_BLOCK_DUMP=<text> to also list the lights of each draw whose
// node's path holds the text, BENCH_BLOCK_SHOT=<file.png> to keep each view's picture,
// BENCH_BLOCK_SEPARATE=1 to build the block and the characters unmerged, BENCH_BLOCK_NOCULL=1 to
// draw the cells whole from every view, BENCH_BLOCK_MATCH=1 to measure the full match's view alone,
// BENCH_BLOCK_VIEWS=1 to stop after the views, BENCH_BLOCK_CLOSE=<k> to see the match's k-th
// character close in place of the match's view, BENCH_BLOCK_NOINST=1 to draw every copy of a mesh
// in a call of its own, BENCH_BLOCK_FRAMES=<n> to measure n frames a view instead of 240, and
// BENCH_BLOCK_OFF=<text>,... to switch off the lights whose paths hold one of the texts.
// Our own time is the median frame's CPU times the share of the frames' CPU samples that fell
// outside the GL stack: its libraries and the code its software driver compiles and runs on the
// calling thread (bench/own_cpu.h samples the main thread on its own CPU
// clock); the driver's work on its own threads is not on the main thread at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_kit.h"
#include "bench/bench_world.h"
#include "bench/own_cpu.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/render_gather.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/hud.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"
#include "scripts/core/main.h"

namespace {

using bench::Clock;
using bench::median;
using bench::thread_cpu_ms;
using eng::Vec3;

// The game program run to its `hazir` line: the driver prints "ready" once the root scene is
// ready, so its start-up time is measured from launch to that line. Its standard input stays open
// until then (the driver quits as soon as its input ends) and is closed afterwards to end it.
double boot_once(const std::string& driver, const std::string& dir) {
  int in[2], out[2];
  if (pipe(in) != 0) return -1.0;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1.0;
  }
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1.0;
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(driver.c_str(), driver.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  double at = -1.0;
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (at < 0 && Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 1000) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find("\"ready\"") != std::string::npos)
      at = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  close(in[1]);
  // Drain its output until it has quit (it ends on the closed input), then reap it.
  const auto grace = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < grace) {
    pollfd p{out[0], POLLIN, 0};
    char buf[4096];
    if (poll(&p, 1, 200) > 0 && read(out[0], buf, sizeof buf) <= 0) break;
  }
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  return at;
}

double boot_ms(const std::filesystem::path& build) {
  const auto driver = build / "tests" / "volkaro_test_driver";
  if (!std::filesystem::exists(driver)) return -1.0;
  const auto dir = std::filesystem::temp_directory_path() / "volkaro_bench_block";
  std::filesystem::create_directories(dir);
  boot_once(driver.string(), dir.string());  // the first run fills the shader cache
  const double at = boot_once(driver.string(), dir.string());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return at;
}

// One start of the game program, headless, with a refused server address, to its curtain's lift:
// the curtain's own log line gives its time and how many programs were compiled and how many came
// from the shader cache. Its output is read until that line; then it is stopped.
struct CurtainRun {
  double curtain_ms = -1;
  int compiled = -1;
  int loaded = -1;
};

CurtainRun curtain_once(const std::string& game, const std::string& dir) {
  CurtainRun r;
  int out[2];
  if (pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(game.c_str(), game.c_str(), "-v", "--", "server=ws://127.0.0.1:1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 1000) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    const size_t at = text.find("[acilis] perde kalkiyor: ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      std::sscanf(text.c_str() + at, "[acilis] perde kalkiyor: %lf ms", &r.curtain_ms);
      const size_t pr = text.find("programlar: ", at);
      if (pr != std::string::npos) std::sscanf(text.c_str() + pr, "programlar: %d derlendi, %d", &r.compiled, &r.loaded);
      break;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  return r;
}

// BENCH_BLOCK_DUMP=1 lists the view's draw items in view, counted by the node that owns them
// (its path, with the cell's or corridor's part), to see where the draws come from, with the most
// lights that reach one of them.
void dump_view(eng::Node* root, const eng::Window& window) {
  eng::Camera3D* cam = nullptr;
  std::vector<eng::Node*> stack{root};
  while (!stack.empty() && !cam) {
    eng::Node* n = stack.back();
    stack.pop_back();
    if (auto* c = dynamic_cast<eng::Camera3D*>(n); c && c->is_current()) cam = c;
    for (eng::Node* k : n->get_children()) stack.push_back(k);
  }
  eng::RenderGather g;
  const float aspect = static_cast<float>(window.width()) / static_cast<float>(std::max(1, window.height()));
  eng::gather_world(root, cam, aspect, g);
  // Per node: its draws and the most lights one of them is reached by.
  std::map<std::string, std::pair<int, int>> by_node;
  for (const eng::DrawItem& d : g.items)
    if (d.in_view) {
      auto& [n, lights] = by_node[d.instance ? d.instance->get_path() : std::string("?")];
      ++n;
      lights = std::max(lights, d.light_count);
    }
  for (const auto& [path, v] : by_node) std::printf("  dump %3d %2d lights %s\n", v.first, v.second, path.c_str());
  // BENCH_BLOCK_DUMP=<text> (other than 1) also lists, for each draw whose node's path holds the
  // text, the lights that reach it, nearest first, by their node's path.
  const std::string want = std::getenv("BENCH_BLOCK_DUMP");
  if (want == "1") return;
  for (const eng::DrawItem& d : g.items) {
    if (!d.in_view || !d.instance) continue;
    const std::string path = d.instance->get_path();
    if (path.find(want) == std::string::npos) continue;
    const eng::Vec3 c = d.world_aabb.get_center();
    std::printf("  draw %s at (%.1f %.1f %.1f) size (%.1f %.1f %.1f):\n", path.c_str(), c.x, c.y, c.z,
                d.world_aabb.size.x, d.world_aabb.size.y, d.world_aabb.size.z);
    for (int k = 0; k < d.light_count; ++k) {
      const eng::LightItem& l = g.lights[std::size_t(d.lights[k])];
      std::printf("    light %2d %s%s mask %x\n", d.lights[k], l.light ? l.light->get_path().c_str() : "?",
                  l.shadow ? " (shadow)" : "", l.cull_mask);
    }
  }
}

}  // namespace

int main() {
  // A line at a time, so that a long run shows its figures as they come.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto build = bench::build_dir();
  bench::use_build_assets();
  // The corridor's flickers and sparks draw from the shared generator, the cells' from their own:
  // all seeded, each run shows the same frames.
  eng::global_rng().seed(2027);

  eng::Window window;
  const bool gpu = window.create("block bench", 1280, 720, false);
  eng::Renderer renderer;
  const bool drawing = gpu && renderer.init(&window);
  // BENCH_BLOCK_NOINST=1 draws every copy of a mesh on its own: the pictures to compare the
  // instanced ones with.
  if (std::getenv("BENCH_BLOCK_NOINST")) renderer.settings.auto_instancing = false;

  // BENCH_BLOCK_SEPARATE=1 builds the block without merging its static meshes, and the characters
  // without merging their parts: the figures and pictures to compare the merged ones with.
  if (std::getenv("BENCH_BLOCK_SEPARATE")) {
    Dunya::birlestirme = false;
    ModelBody::_merge_on = false;  // the characters' parts and props apart too
  }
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
    cell->seed_effects(100 + k);
    // BENCH_BLOCK_NOCULL=1 draws the cells whole from everywhere: the pictures to compare the
    // culled ones with.
    if (std::getenv("BENCH_BLOCK_NOCULL")) cell->portal_culling = false;
    w->cells.emplace_back(cell);
  }
  const double build_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::printf("block_build_ms %.1f\n", build_ms);

  // BENCH_BLOCK_OFF=<text>[,<text>...] switches off every light whose node's path holds one of the
  // texts, to see which lights make a part of a picture.
  if (const char* off = std::getenv("BENCH_BLOCK_OFF")) {
    std::vector<std::string> parts;
    for (std::string rest = off; !rest.empty();) {
      const auto comma = rest.find(',');
      parts.push_back(rest.substr(0, comma));
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    std::vector<eng::Node*> stack{w};
    while (!stack.empty()) {
      eng::Node* n = stack.back();
      stack.pop_back();
      if (auto* l = dynamic_cast<eng::Light3D*>(n))
        for (const std::string& part : parts)
          if (!part.empty() && l->get_path().find(part) != std::string::npos) l->set_visible(false);
      for (eng::Node* k : n->get_children()) stack.push_back(k);
    }
  }

  auto* cam = w->make_child<eng::Camera3D>("MenuKamera");
  cam->fov = 58.0f;
  cam->set_global_transform(eng::Transform3D(eng::basis_from_euler(Vec3(1.5f * 0.0174533f, 0, -1.2f * 0.0174533f)),
                                             Vec3(3.35f, 1.3f, 20.0f)));
  cam->make_current();

  // One view's frames: draw calls, the main-thread CPU per frame (median; the tree's step and the
  // renderer's frame) and the share of it spent outside the GL stack (see own_cpu.h), which makes
  // our own milliseconds.
  // BENCH_BLOCK_FRAMES=<n> measures n frames a view instead (a quick look at draws and pictures).
  const char* frames_env = std::getenv("BENCH_BLOCK_FRAMES");
  const int kFrames = frames_env ? std::max(1, std::atoi(frames_env)) : 240;
  // The canvas drawn over the view (the HUD), whose draws count with the view's.
  eng::CanvasRenderer* overlay = nullptr;
  auto measure = [&](const char* prefix, const char* suffix) {
    if (!drawing) {
      std::printf("%s_draw_calls%s -1\n%s_own_ms%s -1\n", prefix, suffix, prefix, suffix);
      return -1.0;
    }
    for (int i = 0; i < 20; ++i) {
      tree.iteration(1.0 / 60.0);
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    }
    std::vector<double> cpu;
    long long draws = 0;
    bench::OwnCpu own;
    own.start();
    for (int i = 0; i < kFrames; ++i) {
      // The whole frame: the tree's step (processing, physics, animation) and the drawing.
      const double c0 = thread_cpu_ms();
      tree.iteration(1.0 / 60.0);
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
      cpu.push_back(thread_cpu_ms() - c0);
      draws = renderer.stats().draw_calls + (overlay ? overlay->last_draw_calls() : 0);
    }
    own.stop();
    const double frame = median(cpu);
    std::printf("%s_draw_calls%s %lld\n", prefix, suffix, draws);
    if (overlay) std::printf("%s_canvas_draw_calls%s %d\n", prefix, suffix, overlay->last_draw_calls());
    if (std::getenv("BENCH_BLOCK_DUMP")) {
      dump_view(tree.get_root(), window);
      // One more frame with its draw calls listed, by pass, node and copies.
      std::vector<eng::DrawRecord> log;
      renderer.draw_log = &log;
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
      renderer.draw_log = nullptr;
      for (const eng::DrawRecord& r : log)
        std::printf("  call %-11s %3d %s\n", r.pass, r.copies, r.node ? r.node->get_path().c_str() : "?");
      std::printf("  calls %zu of meshes, %d in all\n", log.size(), renderer.stats().draw_calls);
    }
    std::printf("%s_own_ms%s %.3f\n", prefix, suffix, frame * own.own_share());
    // BENCH_BLOCK_SHOT=<file.png> keeps a picture of each view (<file>_<view>.png), to see what
    // was measured.
    if (const char* shot = std::getenv("BENCH_BLOCK_SHOT")) {
      std::string path = shot;
      if (path.size() > 4 && path.ends_with(".png")) path.resize(path.size() - 4);
      renderer.save_screenshot(path + "_" + prefix + suffix + ".png");
    }
    return frame;
  };

  // BENCH_BLOCK_MATCH=1 measures the full match's view only (to profile it on its own).
  const bool match_only = std::getenv("BENCH_BLOCK_MATCH") != nullptr;
  // The landed menu camera.
  if (!match_only) {
    const double menu_frame = measure("block", "");
    std::printf("block_frame_ms %.3f\n", menu_frame);
  }

  // A player's eyes: in the corridor looking down it, and inside a middle cell looking at its door.
  auto* eyes = w->make_child<eng::Camera3D>("Gozler");
  eyes->fov = 75.0f;
  const float mid_x = 0.5f * (Main::CORRIDOR_X0 + Main::CORRIDOR_X1);
  eyes->set_global_transform(eng::Transform3D(eng::Basis(1.0f), Vec3(mid_x, 1.6f, 14.0f)));
  eyes->make_current();
  if (!match_only) {
    measure("block", "_koridor");
    const Vec3 in_cell = w->cells[3]->spawn_world();
    eyes->set_global_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0.0f, -1.5708f, 0.0f)),
                                                Vec3(in_cell.x, 1.6f, in_cell.z)));
    measure("block", "_hucre");
  }

  // A full match's view: eight dressed characters in the corridor before the player's eyes, and
  // the HUD drawn over it.
  eng::Gui gui(&tree);
  gui.set_window_size(1280, 720);
  eng::CanvasRenderer canvas;
  if (drawing) {
    canvas.attach(renderer, gui);
    overlay = &canvas;
  }
  const nlohmann::json dress[] = {
      {{"sapka", "bere"}, {"aksesuar", "gunes"}, {"kiyafet", "leopar"}, {"dovme", "gul"}},
      {{"sapka", "kapuson"}, {"aksesuar", "zincir"}, {"kiyafet", "firari"}, {"dovme", "ejderha"}},
  };
  const Catalog::Random rng = Catalog::pcg32(2027);
  for (int i = 0; i < 8; ++i) {
    nlohmann::json look = Catalog::random_look(rng);
    for (const auto& [k, v] : dress[i % 2].items()) look[k] = v;
    auto body = std::make_unique<ModelBody>();
    body->look = Catalog::sanitize(look);
    body->set_position(Vec3(mid_x + (i % 2 ? 0.7f : -0.7f), 0.0f, 12.0f - 1.1f * static_cast<float>(i)));
    body->set_rotation(Vec3(0.0f, 0.0f, 0.0f));
    w->add_child(std::move(body));
  }
  w->add_child(std::make_unique<Hud>());
  eyes->set_global_transform(eng::Transform3D(eng::Basis(1.0f), Vec3(mid_x, 1.6f, 14.0f)));
  // BENCH_BLOCK_CLOSE=<k> looks at the k-th character face to face instead (0 wears a work
  // outfit, 1 a ranger's), to see one close.
  if (const char* close = std::getenv("BENCH_BLOCK_CLOSE")) {
    const int k = std::clamp(std::atoi(close), 0, 7);
    const Vec3 at(mid_x + (k % 2 ? 0.7f : -0.7f), 1.45f, 12.0f - 1.1f * static_cast<float>(k) - 1.2f);
    eyes->set_global_transform(eng::Transform3D(eng::basis_from_euler(Vec3(0.0f, eng::PI<float>, 0.0f)), at));
    measure("match", "_yakin");
  } else {
    measure("match", "");
  }
  if (drawing) canvas.detach();
  // BENCH_BLOCK_VIEWS=1 stops after the views (no effect pool, no program starts).
  if (match_only || std::getenv("BENCH_BLOCK_VIEWS")) return 0;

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

  // Two starts of the game program with one user folder: the first fills the shader cache, the
  // second should compile nothing.
  const auto game = build / "volkaro";
  const auto dir = std::filesystem::temp_directory_path() / ("volkaro_bench_curtain_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  CurtainRun first, second;
  if (std::filesystem::exists(game)) {
    first = curtain_once(game.string(), dir.string());
    second = curtain_once(game.string(), dir.string());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf("boot_programs_compiled %d %d\n", first.compiled, second.compiled);
  std::printf("boot_curtain_ms %.0f %.0f (%.2f of the first)\n", first.curtain_ms, second.curtain_ms,
              first.curtain_ms > 0 ? second.curtain_ms / first.curtain_ms : 0.0);
  return 0;
}
