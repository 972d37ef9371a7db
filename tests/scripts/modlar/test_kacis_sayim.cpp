// The great escape's count: the own deadline, the guard's place along its walk table, look
// results and the count's end, and a capture that brings the player up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/ui/containers.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/modlar/kacis_fixture.h"

using nlohmann::json;
using eng::Vec3;

namespace {

// The own player is one of just two in the game, so a count's list of caught ids can hold the own
// id and one other.
struct KacisSayim : volkaro::test::KacisStarted {
  void SetUp() override {
    KacisStarted::SetUp();
    start_kacis({1, 2});
  }
  static float dist(const Vec3& a, const Vec3& b) { return glm::distance(a, b); }
};

TEST_F(KacisSayim, TheOwnDeadlineFollowsTheOrderAndTheTimesPerDoor) {
  // The deadline is the own cell's place in the order times the time per door, plus the look: cell
  // 5 is third in 7, 6, 5, so 2 * 4000 + 900 = 8900 ms. A cell not in the order counts as place 0.
  // The time per door is at least 500 ms, and the guard stands for 45 % of it: 1800 of 4000, 225
  // of 500.
  struct Case {
    const char* name;
    int own;
    std::vector<int> sira;
    double ara, bakis;
    double deadline, ara_used, stand;
  } cases[] = {
      {"own cell 5 in the default order", 5, {7, 6, 5, 4, 3, 2, 1, 0}, 4000, 900, 2 * 4000 + 900, 4000, 1800},
      {"own cell not in the order", 5, {0, 1, 2}, 4000, 900, 900, 4000, 1800},
      {"two seconds a door", 0, {7, 6, 5, 4, 3, 2, 1, 0}, 2000, 900, 7 * 2000 + 900, 2000, 900},
      {"too short a time per door", 6, {7, 6}, 300, 100, 500 + 100, 500, 225},
      {"an empty order is the default", 5, {}, 4000, 900, 2 * 4000 + 900, 4000, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the warning, because the deadline is worked out during that call.
    main->my_cell = c.own;
    // The exact comparison with t0 below holds because the frame clock stands still between this
    // reading and the call.
    const double now = mod()->_ms();
    mod()->_sayim_uyari(10000.0, c.sira, c.ara, c.bakis);
    ASSERT_TRUE(mod()->_tur);
    EXPECT_DOUBLE_EQ(mod()->_tur->t0, now + 10000.0);
    EXPECT_DOUBLE_EQ(mod()->_sayim_bitis - mod()->_tur->t0, c.deadline);
    EXPECT_DOUBLE_EQ(mod()->_tur->ara, c.ara_used);
    EXPECT_DOUBLE_EQ(mod()->_tur->durus(), c.stand);
    EXPECT_FALSE(mod()->_tur->sira.empty());
    // Standing at the first door until `stand`, then walking to the next.
    EXPECT_FALSE(mod()->_gardiyan_yeri(c.stand - 1).yuruyor);
    EXPECT_TRUE(mod()->_gardiyan_yeri(c.stand + 1).yuruyor);
  }
}

TEST_F(KacisSayim, TheGuardIsPlacedFromTheClockAlongItsWalkTable) {
  mod()->_sayim_uyari(10000.0);  // the default order 7 … 0, 4000 ms a door, standing 1800 ms
  const Vec3 d7 = mod()->_kapi_onu(7), d6 = mod()->_kapi_onu(6), d0 = mod()->_kapi_onu(0);
  // Times are milliseconds from the start of the count. Each walk lasts 4000 - 1800 = 2200 ms, so
  // 1100 ms into it the guard is half way between two doors. It comes in at 1 m/s, leaves at 2.4
  // m/s, and is gone 5 s after the last stand.
  struct Case {
    double t;
    bool shown, walking;
    int looks;
    Vec3 at;
  } cases[] = {
      {-6500, false, false, -1, {}},
      {-3000, true, true, -1, d7 + Vec3(0, 0, 3)},
      {0, true, false, 7, d7},
      {1799, true, false, 7, d7},
      {1800 + 1100, true, true, -1, (d7 + d6) * 0.5f},
      {7 * 4000 + 1000, true, false, 0, d0},
      {7 * 4000 + 1800 + 1000, true, true, -1, d0 + Vec3(0, 0, -2.4f)},
      {7 * 4000 + 1800 + 5001, false, false, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const auto y = mod()->_gardiyan_yeri(c.t);
    EXPECT_EQ(y.gorunur, c.shown);
    // A hidden guard has no place worth comparing.
    if (!c.shown) continue;
    EXPECT_EQ(y.yuruyor, c.walking);
    EXPECT_EQ(y.bakilan, c.looks);
    EXPECT_LT(dist(y.p, c.at), 1e-3f);
  }
  // The model follows the clock: placed, never integrated.
  ASSERT_TRUE(mod()->_gardiyan);
  // The 10 s lead plus 2.9 s is 2900 ms into the count, the middle of the first walk. One short
  // step after this jump must put the model there.
  eng::advance_frame_clock(10.0 + 2.9);
  mod()->process(1.0 / 60.0);
  EXPECT_TRUE(mod()->_gardiyan->is_visible());
  EXPECT_LT(dist(mod()->_gardiyan->get_global_position(), (d7 + d6) * 0.5f), 0.05f);
}

TEST_F(KacisSayim, ACaughtIdHandledByALookIsNotHandledAgainAtTheEnd) {
  mod()->_sayim_uyari(0.0);
  mod()->_kontrol({{"id", 1}, {"sonuc", "yakalandi"}, {"neden", "klozet"}});
  // The own result ends the own countdown at once, before the count itself is over.
  EXPECT_EQ(mod()->_sayim_bitis, 0.0);
  EXPECT_EQ(mod()->_bildirim_bas->get_text(), "YAKALANDIN");
  mod()->_vida = 3;  // a second handling would put the screws back again
  // The list names both players, but id 1 is already in the handled set, so only 2 is dealt with
  // now.
  mod()->_sayim({1, 2});
  EXPECT_EQ(mod()->_vida, 3);
  EXPECT_TRUE(mod()->_tur->islenen.count(2)) << "the other caught id is handled at the end";
}

TEST_F(KacisSayim, TheRecordAndTheGuardGoFourSecondsAfterTheEndUnlessANewCountBegan) {
  mod()->_sayim_uyari(0.0);
  mod()->_sayim({});
  frames(200);  // 3.3 s
  EXPECT_TRUE(mod()->_tur);
  // 260 frames in all, about 4.3 s, so the four seconds have passed.
  frames(60);
  EXPECT_FALSE(mod()->_tur);
  EXPECT_FALSE(mod()->_gardiyan);
  // A new count within the four seconds keeps both.
  mod()->_sayim_uyari(0.0);
  mod()->_sayim({});
  mod()->_sayim_uyari(20000.0);
  // Long enough for the first count's removal to fall due; it must leave the newer record and its
  // guard alone.
  frames(260);
  EXPECT_TRUE(mod()->_tur);
  EXPECT_TRUE(mod()->_gardiyan);
}

TEST_F(KacisSayim, ANegativeLeadGivesNoWarning) {
  mod()->_sayim_uyari(-2000.0);
  EXPECT_TRUE(mod()->_tur);
  // The notice may not have been made yet, or it may exist and be hidden; both mean no warning.
  EXPECT_TRUE(!mod()->_bildirim || !mod()->_bildirim->is_visible());
  mod()->_sayim_uyari(2000.0);
  ASSERT_TRUE(mod()->_bildirim);
  EXPECT_TRUE(mod()->_bildirim->is_visible());
  EXPECT_EQ(mod()->_bildirim_bas->get_text(), "SAYIM GELİYOR");
}

TEST_F(KacisSayim, ACaptureUndergroundBringsThePlayerUpStandingInTheOwnCell) {
  const int own = main->my_cell;
  mod()->_asagi_in(own);
  // Going down takes a while, so the test runs up to 120 frames until the mode says the player is
  // underground.
  ASSERT_TRUE(run_until([&] { return mod()->_yer_alti; }, 120));
  Player* p = main->player.get();
  ASSERT_TRUE(p->crouched);
  // Drops whatever the way down sent, so the single decision counted below belongs to the capture.
  decisions.clear();
  mod()->_sayim_uyari(0.0);
  mod()->_kontrol({{"id", 1}, {"sonuc", "yakalandi"}, {"neden", ""}});
  EXPECT_FALSE(mod()->_yer_alti);
  EXPECT_FALSE(p->crouched);
  EXPECT_FALSE(p->alcak_tavan);
  EXPECT_LT(dist(p->get_global_position(), main->cell_at(own)->spawn_world()), 1e-3f);
  // One message tells the server where the player is now, the own cell; without it the server
  // would not hear of the move from this side.
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"nerede", own}}));
  EXPECT_FALSE(mod()->_klozet_acik);
  EXPECT_FALSE(main->cell_at(own)->klozet_acik);
}

}  // namespace
