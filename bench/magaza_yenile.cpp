// The store's list rebuild: every pick and every economy record rebuilds the open tab without
// its card animations. Prints the CPU time of one `_refresh_selection` (with the layout of the
// frame that follows) of the hair tab and of the showcase, their thumbnails served from the
// shared memory cache, as `magaza_yenile_ms <tab> <ms>`, the median of repeated runs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_kit.h"
#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/store/character.h"

namespace {

// Every picture the tab can ask for is in the memory cache already.
void warm(const Character& c, const std::string& cat) {
  auto tex = eng::ImageTexture::create(eng::Image(Thumbs::SIZE, Thumbs::SIZE, eng::Color(0.5f, 0.4f, 0.3f)));
  auto keep = [&](const nlohmann::json& look, const std::string& k, const std::string& id) {
    const std::string p = Thumbs::paket_yolu(look, k, id);
    if (!p.empty()) Thumbs::_remember(p, tex);
  };
  if (cat == "vitrin") {
    for (const auto& d : c._server_deals()) keep(c._saved_look(), d[0], d[1]);
  } else if (const Catalog::Category* k = Catalog::category(cat)) {
    for (const auto& it : k->items) keep(c._look, cat, std::string(it.id));
  }
}

}  // namespace

int main() {
  bench::use_build_assets();
  setenv("VOLKARO_USER_DIR", "/tmp/volkaro-bench-magaza", 1);
  eng::SceneTree tree;
  auto* profile = tree.get_root()->add_child(std::make_unique<Profile>());
  profile->look = Catalog::DEFAULT_LOOK;
  auto c = std::make_unique<Character>();
  c->profile = profile;
  Character* store = tree.get_root()->add_child(std::move(c));
  for (int i = 0; i < 30; ++i) tree.iteration(1.0 / 60.0);

  for (const std::string tab : {"sac", "vitrin"}) {
    store->_select_cat(tab);
    warm(*store, tab);
    for (int i = 0; i < 10; ++i) tree.iteration(1.0 / 60.0);
    std::vector<double> runs;
    for (int r = 0; r < 25; ++r) {
      const double t0 = bench::thread_cpu_ms();
      store->_refresh_selection();
      eng::flush_layout();
      runs.push_back(bench::thread_cpu_ms() - t0);
      tree.iteration(1.0 / 60.0);  // frees the old list and restores the scroll
    }
    std::printf("magaza_yenile_ms %s %.3f\n", tab.c_str(), bench::median(runs));
  }
  return 0;
}
