// The trailer walk: out of the first cell's open door and along the corridor's centre line.
#include "scripts/modlar/fragman_cek.h"

#include "engine/core/math_constants.h"
#include <algorithm>

#include "engine/core/tree.h"
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"

eng::Task<void> FragmanCek::run(Main* main, std::map<std::string, std::string> args) {
  if (!main || !main->player) co_return;
  eng::Ref<Main> m = main;
  m->solo_ring_wait = 100;
  if (m->hud) m->hud->hide();
  Cell* c = m->cell_at(0);
  if (c) c->set_door(true, true);
  const float z0 = c ? c->get_global_position().z : 0.0f;
  // Metres walked down the corridor and the frames it takes (one step of game time each).
  const float yol = static_cast<float>(harness::sayi(args, "yol", 6.0));
  const int kare = std::max(1, harness::tam(args, "kare", 120));
  constexpr float DEG = eng::PI<float> / 180.0f;
  for (int i = 0; i <= kare; ++i) {
    if (!m || !m->player) co_return;
    const float k = static_cast<float>(i) / static_cast<float>(kare);
    m->player->set_global_position(eng::Vec3(3.9f, 0.0f, z0 + 1.5f + yol * k));
    m->player->set_rotation(eng::Vec3(0.0f, 180.0f * DEG, 0.0f));
    m->player->set_pitch(-4.0f * DEG);
    co_await eng::next_frame();
  }
}
