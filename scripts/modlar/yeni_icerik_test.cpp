// The new-content tour: the locker, the mirror and the chalkboard of the first cell in turn.
#include "scripts/modlar/yeni_icerik_test.h"

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"

namespace {

struct Durak {
  eng::Vec3 at;
  float yaw, pitch;
};

}  // namespace

eng::Task<void> YeniIcerikTest::run(Main* main, std::map<std::string, std::string> args) {
  if (!main || !main->player) co_return;
  main->solo_ring_wait = 100;
  eng::Ref<Main> m = main;
  constexpr float DEG = eng::PI<float> / 180.0f;
  // Before the locker, before the mirror, then reading the chalkboard.
  const Durak duraklar[3] = {{{-0.35f, 0.0f, -0.2f}, 90.0f, -12.0f},
                             {{-0.85f, 0.0f, 1.05f}, 90.0f, 8.0f},
                             {{0.35f, 0.0f, -1.0f}, 0.0f, 10.0f}};
  if (Cell* c = m->cell_at(0)) {
    c->set_locker_item(harness::metin(args, "esya", "ponpon"));
    c->set_locker(true);
    c->set_board_text(harness::metin(args, "yazi", "YENİ"));
  }
  const double ara = harness::sayi(args, "ara", 0.8);
  for (const Durak& d : duraklar) {
    if (!m || !m->player) co_return;
    const Cell* c = m->cell_at(0);
    m->player->set_global_position(c ? c->get_global_position() + d.at : d.at);
    m->player->set_rotation(eng::Vec3(0.0f, d.yaw * DEG, 0.0f));
    m->player->set_pitch(d.pitch * DEG);
    co_await eng::seconds(ara);
  }
}
