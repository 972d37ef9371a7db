// The great escape's staged screens and its guard cinematic, run without a server: what each
// staging leaves running, the cinematic's count timed on play time, and no decision leaving.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/ui/label.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/modlar/kacis_fixture.h"

using nlohmann::json;

namespace {

struct KacisGosterim : volkaro::test::KacisStarted {
  void SetUp() override {
    KacisStarted::SetUp();
    start_kacis({1, 2, 3, 4}, 2);
  }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60.0))); }
  std::string banner() {
    KacisUI* k = mod();
    return k->_bildirim && k->_bildirim->is_visible() && k->_bildirim_bas ? k->_bildirim_bas->get_text() : "";
  }
};

TEST_F(KacisGosterim, TheGuardCinematicCountsOnPlayTimeAndFoolsTheGuard) {
  ASSERT_TRUE(mod()->test_ekran("sinema", json::object()));
  const int own = 2, neighbour = 3;
  auto looks = [&] {
    KacisUI* k = mod();
    return k->_tur ? k->_gardiyan_yeri(k->_ms() - k->_tur->t0).bakilan : -2;
  };
  // The test's frame clock leaves the system clock standing, so the count below moves on play
  // time alone. One second of waiting, then the cinematic: at the neighbour's door from 2.0 s to 6.2 s, at
  // the own door from 8.5 s to 12.7 s.
  seconds(1.0 + 4.0);
  EXPECT_EQ(looks(), neighbour);
  EXPECT_FALSE(main->hud->is_visible());
  ASSERT_NE(main->player, nullptr);
  EXPECT_FALSE(main->player->camera->is_current());
  seconds(5.5);  // 10.5 s
  EXPECT_EQ(looks(), own);
  seconds(2.5);  // 13.0 s: the look found the dummy
  EXPECT_EQ(banner(), "GARDİYAN KANDI");
  seconds(2.2);  // 15.2 s: the count is over
  EXPECT_TRUE(main->player->camera->is_current());
  EXPECT_TRUE(main->hud->is_visible());
  EXPECT_EQ(mod()->_sayim_bitis, 0.0);
  EXPECT_TRUE(decisions.empty()) << json(decisions).dump();
}

// The demo's caption box sits where the one-time tips point at the action button: with a caption
// up the tips layer is hidden, and it comes back when the mode is left.
TEST_F(KacisGosterim, ACaptionHidesTheTipsUntilTheModeIsLeft) {
  ASSERT_TRUE(main->hud->_ipucu_kat);
  EXPECT_TRUE(main->hud->_ipucu_kat->is_visible());
  mod()->_adim("NASIL KAÇILIR?");
  ASSERT_TRUE(mod()->_altyazi && mod()->_altyazi->is_visible());
  EXPECT_FALSE(main->hud->_ipucu_kat->is_visible());
  mod()->cleanup();
  EXPECT_TRUE(main->hud->_ipucu_kat->is_visible());
}

TEST_F(KacisGosterim, EachStagedScreenLeavesItsWorkRunning) {
  const auto [tx, tz] = KacisUI::klozet_kare(2);
  struct Case {
    const char* ek;
    json args;
    double after;
    std::function<void(KacisUI&)> check;
  } cases[] = {
      {"vida", json::object(), 0.5, [](KacisUI& k) {
         ASSERT_TRUE(k._is);
         EXPECT_EQ(k._is->tur, "vida");
         EXPECT_EQ(k._vida, 1);
         EXPECT_FALSE(k._klozet_acik);
       }},
      {"esya", {{"esya", "tel"}}, 0.5, [](KacisUI& k) {
         EXPECT_TRUE(k._aranan.count("2:tugla"));
         EXPECT_EQ(k._env, (std::vector<std::string>{"caki", "tel"}));
       }},
      {"kukla", json::object(), 0.2, [](KacisUI& k) {
         ASSERT_TRUE(k._kuklalar.count(2));
         EXPECT_TRUE(k._kuklalar[2] && k._kuklalar[2]->is_visible());
       }},
      {"defter", json::object(), 0.2, [](KacisUI& k) { EXPECT_TRUE(k.panel); }},
      {"kaz", json::object(), 1.0, [](KacisUI& k) {
         EXPECT_TRUE(k._yer_alti);
         ASSERT_TRUE(k._is);
         EXPECT_EQ(k._is->tur, "kaz");
       }},
      {"kazi_el", json::object(), 1.0, [tz = tz](KacisUI& k) {
         EXPECT_TRUE(k._yer_alti);
         ASSERT_TRUE(k._is);
         EXPECT_EQ(k._is->tur, "kaz");
         EXPECT_DOUBLE_EQ(k._is->sure, 5.0);
         EXPECT_EQ(k._is->veri["kare"], json({-5, tz + 4}));
       }},
      {"zemin", json::object(), 0.2, [](KacisUI& k) {
         EXPECT_NEAR(k.w->player->pitch(), -45.0f * 3.14159265f / 180.0f, 1e-3);
       }},
  };
  (void)tx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ek);
    TearDown();
    decisions.clear();
    SetUp();
    ASSERT_TRUE(mod()->test_ekran(c.ek, c.args));
    seconds(c.after);
    c.check(*mod());
    // Whatever was started runs to its end and hands nothing on.
    seconds(6.0);
    EXPECT_TRUE(decisions.empty()) << json(decisions).dump();
  }
}

}  // namespace
