// The chest's opening show: one whole show of the gold chest ending on an EFSANE prize, run
// headless at 60 frames a second: the drop, the burst's particles, the 56-card reel and the
// reveal with its pillars and confetti. Prints `kasa_gosteri_ms <p50> <p99>`, the CPU time per
// frame of the interface step and of recording and batching its drawing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_kit.h"
#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/gui.h"
#include "scripts/core/profile.h"
#include "scripts/store/character.h"

namespace {

void redraw_all(eng::Node* n) {
  if (auto* ci = dynamic_cast<eng::CanvasItem*>(n)) ci->queue_redraw();
  for (eng::Node* k : n->get_children()) redraw_all(k);
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  bench::use_build_assets();
  setenv("VOLKARO_USER_DIR", "/tmp/volkaro-bench-kasa", 1);
  eng::SceneTree tree;
  eng::Gui gui(&tree);
  gui.set_window_size(1280, 720);
  auto* profile = tree.get_root()->add_child(std::make_unique<Profile>());
  profile->look = Catalog::DEFAULT_LOOK;
  auto c = std::make_unique<Character>();
  c->profile = profile;
  Character* store = tree.get_root()->add_child(std::move(c));
  store->_select_cat("sandik");
  eng::DrawList list;
  for (int i = 0; i < 30; ++i) {
    tree.iteration(1.0 / 60.0);
    gui.build_draw_list(list);
  }

  nlohmann::json prize = nlohmann::json::array();
  for (const auto& it : Catalog::shop_items())
    if (Catalog::rarity_index(it.price) == 3) prize = {it.kat, it.id, it.name, it.price};
  Character::kasa_rng.seed(1);
  store->spin(Character::CHESTS[1], prize);
  std::vector<double> frames;
  // Until the footer is up, then one more second of the reveal's loops.
  int after = -1;
  for (int i = 0; i < 60 * 30 && after != 0; ++i) {
    const double t0 = bench::thread_cpu_ms();
    tree.iteration(1.0 / 60.0);
    gui.build_draw_list(list);
    frames.push_back(bench::thread_cpu_ms() - t0);
    if (after > 0) --after;
    if (after < 0 && store->_show_footer) after = 60;
  }
  if (!store->_show_footer) {
    std::fprintf(stderr, "kasa_gosteri: the show never reached its footer\n");
    return 1;
  }
  std::printf("kasa_gosteri: %zu frames\n", frames.size());
  std::printf("kasa_gosteri_ms %.3f %.3f\n", percentile(frames, 0.5), percentile(frames, 0.99));
  return 0;
}
