// Cost of the main menu while it shows: the menu with eight friend rows, its background, lamps,
// fog and dust and the character preview, headless at 1280 x 720, in front of a small 3D world
// in the main view. For the lowest and the highest quality it prints the main thread's time per
// frame (the scene's step, the layout and the drawing's CPU side) and the draw calls per frame;
// then how many draws of the main view's own world a frame makes while the menu shows (the menu
// switches the world's drawing off, so 0 is right).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "scripts/core/profile.h"
#include "scripts/menus/menu.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"

using Json = nlohmann::json;

namespace {

// A corridor's worth of boxes that the main view's camera sees.
eng::Node3D* build_world(eng::Node* root) {
  auto* world = root->make_child<eng::Node3D>("Dunya");
  auto box = std::make_shared<eng::BoxMesh>();
  for (int i = 0; i < 40; ++i) {
    auto* m = world->make_child<eng::MeshInstance3D>();
    m->set_mesh(box);
    m->set_position(eng::Vec3(static_cast<float>(i % 8) - 3.5f, 0.5f, 4.0f + static_cast<float>(i / 8)));
  }
  world->make_child<eng::DirectionalLight3D>()->set_rotation(eng::Vec3(-0.8f, 0.4f, 0));
  auto* cam = world->make_child<eng::Camera3D>();
  cam->look_at_from_position(eng::Vec3(0, 2, -2), eng::Vec3(0, 0.5f, 6));
  cam->make_current();
  return world;
}

struct Figures {
  double ms = 0;
  int draws = 0;
};

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::use_build_assets();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("volkaro-bench-menu-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("VOLKARO_USER_DIR", dir.c_str(), 1);

  eng::Window window;
  eng::Renderer renderer;
  if (!window.create("bench_menu", 1280, 720, false) || !renderer.init(&window)) {
    std::printf("bench_menu: no GL context, nothing measured\n");
    return 0;
  }
  int world_draws = -1;
  for (int kalite : {0, 2}) {
    eng::SceneTree tree;
    eng::Gui gui(&tree);
    gui.set_window_size(1280, 720);
    eng::Viewport::main().size = {1280, 720};
    eng::CanvasRenderer canvas;
    canvas.attach(renderer, gui);
    eng::Node3D* world = build_world(tree.get_root());
    auto* net = tree.get_root()->make_child<Net>();
    net->server_url = "ws://127.0.0.1:9";
    auto* acc = tree.get_root()->make_child<Account>();
    auto* prof = tree.get_root()->make_child<Profile>();
    prof->settings["kalite"] = kalite;
    prof->look = {{"govde", "erkek"}, {"sac", "asker"}, {"sakal", "keci"}, {"kiyafet", "mavi"}, {"sapka", "kep"}};
    Json friends = Json::array();
    for (int i = 0; i < 8; ++i)
      friends.push_back({{"handle", "arkadas" + std::to_string(i)},
                         {"name", "Arkadaş " + std::to_string(i)},
                         {"online", i % 2 == 0},
                         {"room", i % 3 == 0 ? "ABCD" : ""},
                         {"oyun", i % 4 == 0}});
    acc->friends = friends;
    auto menu = std::make_unique<Menu>();
    menu->net = net;
    menu->account = acc;
    menu->profile = prof;
    tree.get_root()->add_child(std::move(menu));
    acc->list_changed.emit();

    auto frame = [&] {
      tree.iteration(1.0 / 60.0);
      gui.update();
      renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    };
    for (int i = 0; i < 90; ++i) frame();  // the entrance, the model's build, caches warm

    const int frames = 200;
    const double t0 = bench::thread_cpu_ms();
    long long draws = 0;
    for (int i = 0; i < frames; ++i) {
      frame();
      draws += renderer.stats().draw_calls + canvas.last_draw_calls();
    }
    const double ms = (bench::thread_cpu_ms() - t0) / frames;
    std::printf("menu_frame_ms_q%d %.3f\n", kalite, ms);
    std::printf("menu_draw_calls_q%d %lld\n", kalite, draws / frames);

    if (kalite == 2) {
      // The world's share of a frame: the same frame with the world's boxes hidden, subtracted.
      frame();
      const int with_world = renderer.stats().draw_calls;
      world->set_visible(false);
      frame();
      const int without = renderer.stats().draw_calls;
      world->set_visible(true);
      world_draws = with_world - without;
    }
  }
  std::printf("menu_world_draws %d\n", world_draws);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
