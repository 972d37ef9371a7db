// One player control step on the touch path of a phone build with two fingers down, headless: finger 0 on the
// joystick and finger 1 looking, each moved by one touch drag through the input path (the HUD
// turns them into the stick vector and the look input), then the player's per-frame step and its
// fixed-rate movement step. Prints:
//   kontrol_adim_us <n>   mean main-thread time of one such step
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "scripts/core/main.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"

namespace {

using bench::Clock;
using bench::us_since;

}  // namespace

int main() {
  bench::use_build_assets();
  const std::string dir = std::filesystem::temp_directory_path() / "volkaro_bench_kontrol";
  std::filesystem::create_directories(dir);
  setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
  eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:9"});
  eng::SceneTree tree;
  auto* m = static_cast<Main*>(tree.set_current_scene([] { return std::make_unique<Main>(); }));
  for (int i = 0; i < 2000 && !m->hazir_mi; ++i) tree.iteration(1.0 / 60.0);
  if (!m->hazir_mi || !m->player || !m->hud) {
    std::fprintf(stderr, "the root scene did not start\n");
    return 1;
  }
  Player* pl = m->player.get();
  Hud* hud = m->hud.get();
  // The touch path of a phone build (which would also ask the outside for updates at start-up):
  // the HUD hands the joystick to a finger.
  hud->masaustu = false;
  hud->show();
  if (Cell* c = m->cell_at(0)) pl->set_global_position(c->get_global_transform().xform(eng::Vec3(0.0f, 0.0f, 1.0f)));
  for (int i = 0; i < 30; ++i) tree.iteration(1.0 / 60.0);

  eng::Gui* gui = eng::Gui::current();
  const float k = gui && gui->get_content_scale() > 0 ? gui->get_content_scale() : 1.0f;
  const eng::Vec2 vs = eng::root_area_size();
  const eng::Vec2 joy(0.17f * vs.x, 0.72f * vs.y), look(0.72f * vs.x, 0.45f * vs.y);
  auto& in = eng::Input::singleton();
  in.inject_touch(0, joy * k, true);
  in.inject_touch(1, look * k, true);
  tree.iteration(1.0 / 60.0);
  if (hud->joy_index != 0 || hud->look_index != 1) {
    std::fprintf(stderr, "the HUD did not take both fingers (joystick %d, look %d)\n", hud->joy_index, hud->look_index);
    return 1;
  }
  // The player is stepped here alone, timed; the tree's own frame runs untimed in between.
  pl->set_process(false);
  pl->set_physics_process(false);

  const double dt = 1.0 / 60.0;
  double total = 0.0;
  int steps = 0;
  eng::Vec2 look_at = look;
  for (int i = 0; i < 3000; ++i) {
    const float a = 0.02f * static_cast<float>(i);
    const eng::Vec2 stick = joy + eng::Vec2(30.0f * std::sin(a), -85.0f);
    const eng::Vec2 d(3.0f * std::cos(a * 1.7f), 0.0f);
    look_at += d;
    const auto t0 = Clock::now();
    in.inject_drag(0, stick * k, eng::Vec2(0.0f));
    in.inject_drag(1, look_at * k, d * k);
    pl->move_input = hud->move;
    pl->frame_step(dt);
    pl->move_step(dt);
    const double us = us_since(t0);
    tree.iteration(dt);
    if (i >= 200) {
      total += us;
      ++steps;
    }
    // Back towards the cell's middle before a wall is met.
    if (i % 200 == 199)
      if (Cell* c = m->cell_at(0)) pl->set_global_position(c->get_global_transform().xform(eng::Vec3(0.0f, 0.0f, 1.0f)));
  }
  std::printf("kontrol_adim_us %.1f\n", total / steps);
  in.inject_touch(0, joy * k, false);
  in.inject_touch(1, look_at * k, false);
  eng::UserArgs::set_user_args({});
  return 0;
}
