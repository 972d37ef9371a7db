// The searchlight yard's costs. Prints fifteen lines:
//   projektor_avlu_adim_ms <step> <ms>   for each of the yard's 14 build steps (the thread's CPU
//                                        time, no GL needed; the median of five builds)
//   projektor_yargi_us <us>              the room server's judging of one room with 8 players in
//                                        the hunt, per 100 ms tick (median)
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_kit.h"
#include "bench/bench_world.h"
#include "common/projektor_isik.h"
#include "engine/core/tree.h"
#include "scripts/modlar/projektor_ui.h"
#include "server/modes/mode.h"

namespace {

using bench::median;

// A room of eight players (two of them bots) walking about the yard.
class Host : public volkaro::server::ModeHost {
 public:
  double t = 0;
  std::mt19937_64 gen{5};
  std::map<int, volkaro::server::Position> at;
  double now() const override { return t; }
  double scale() const override { return 1.0; }
  std::mt19937_64& rng() override { return gen; }
  void send(int, const nlohmann::json&) override {}
  void broadcast(const nlohmann::json&) override {}
  void state_changed() override {}
  void resend_secret(int) override {}
  std::string name_of(int) const override { return "Oyuncu"; }
  bool is_bot(int id) const override { return id > 6; }
  bool is_seated(int) const override { return true; }
  int score_of(int) const override { return 0; }
  std::optional<std::pair<int, double>> call_of(int) const override { return std::nullopt; }
  std::optional<volkaro::server::Position> position_of(int id) const override {
    auto it = at.find(id);
    if (it == at.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace

int main() {
  bench::use_build_assets();
  eng::SceneTree tree;
  auto* w = tree.get_root()->add_child(std::make_unique<BenchWorld>());
  w->_make_materials();
  std::map<int, std::vector<double>> steps;
  for (int run = 0; run < 5; ++run) {
    auto* m = w->add_child(std::make_unique<ProjektorUI>());
    m->w = w;
    for (int s = 1; s <= 14; ++s) {
      const double c0 = bench::thread_cpu_ms();
      m->_avlu_adim(s);
      steps[s].push_back(bench::thread_cpu_ms() - c0);
    }
    m->_avluyu_kaldir();
    m->queue_free();
    tree.iteration(1.0 / 60.0);
  }
  for (const auto& [s, v] : steps) std::printf("projektor_avlu_adim_ms %d %.3f\n", s, median(v));

  Host h;
  auto mode = volkaro::server::make_mode("projektor");
  mode->begin(h, {1, 2, 3, 4, 5, 6, 7, 8});
  while (mode->phase() != "av") {
    h.t += 0.05;
    mode->tick(h);
  }
  // The six humans walk about out of every cover and beyond the lights' reach: each tick runs the
  // whole test for all of them (every cover, every light on) and nobody is ever caught.
  std::vector<double> ticks;
  for (int i = 0; i < 1100; ++i) {
    for (int id = 1; id <= 6; ++id) h.at[id] = volkaro::server::Position{10.0 + 0.01 * (i % 50), -6.0 + 2.0 * id, 0.0};
    h.t += 0.1;
    const auto t0 = bench::Clock::now();
    mode->tick(h);
    ticks.push_back(bench::us_since(t0));
    if (mode->finished()) break;
  }
  std::printf("projektor_yargi_us %.2f\n", median(ticks));
  return 0;
}
