// The root scene's per-frame step in a match, headless: seven remote players whose positions
// arrive every 0.12 s, the own position stream, the interaction target and the voice mix. Prints:
//   play_frame_us <n>   mean main-thread time of one per-frame step
//   voice_mix_us <n>    mean time of the voice mix alone
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/bench_kit.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"

namespace {

using bench::Clock;
using bench::us_since;

class BenchMain : public Main {
 public:
  void step(double delta) { _process(delta); }
  void _room_send(const Json&) override {}
};

}  // namespace

int main() {
  bench::use_build_assets();
  const std::string dir = std::filesystem::temp_directory_path() / "volkaro_bench_play";
  std::filesystem::create_directories(dir);
  setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
  eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:9"});
  eng::SceneTree tree;
  auto* m = static_cast<BenchMain*>(tree.set_current_scene([] { return std::make_unique<BenchMain>(); }));
  for (int i = 0; i < 2000 && !m->hazir_mi; ++i) tree.iteration(1.0 / 60.0);
  if (!m->hazir_mi) {
    std::fprintf(stderr, "the root scene did not start\n");
    return 1;
  }
  m->set_process(false);
  m->playing = true;
  m->online = true;
  m->game_on = true;
  m->my_cell = 0;
  m->net->my_id = 1;
  nlohmann::json players = nlohmann::json::array();
  for (int id = 1; id <= 8; ++id)
    players.push_back({{"id", id}, {"name", "P" + std::to_string(id)}, {"cell", id - 1}, {"bot", false}});
  m->net->players = players;
  m->player->set_global_position(m->cells[0]->spawn_world());

  const double dt = 1.0 / 60.0;
  double konum_t = 0.0, t = 0.0;
  double frame_us = 0.0, mix_us = 0.0;
  int frames = 0;
  for (int i = 0; i < 1200; ++i) {
    t += dt;
    konum_t += dt;
    if (konum_t >= 0.12) {
      konum_t = 0.0;
      for (int id = 2; id <= 8; ++id) {
        const double z = (id - 5) * 6.0 + std::sin(t + id);
        m->_on_remote_state(id, {{"p", {3.9 + 0.5 * std::cos(t * 0.7 + id), z}}, {"y", std::fmod(t, 6.28)},
                                 {"o", false}, {"c", false}, {"k", false}});
      }
    }
    const auto t0 = Clock::now();
    m->step(dt);
    const double us = us_since(t0);
    const auto t1 = Clock::now();
    m->_update_voice_space(dt);
    const double vus = us_since(t1);
    tree.iteration(dt);
    if (i >= 120) {  // the avatars' first builds are behind us
      frame_us += us;
      mix_us += vus;
      ++frames;
    }
  }
  std::printf("play_frame_us %.0f\n", frame_us / frames);
  std::printf("voice_mix_us %.0f\n", mix_us / frames);
  eng::UserArgs::set_user_args({});
  return 0;
}
