/*
 * Tests the governor that lowers picture quality when frames come late and picks the frame cap.
 * The fixture puts an Isi into a scene tree, points it at a tracing root scene with a default
 * profile, and mostly feeds it frame lengths by hand, so long stretches of play pass without
 * waiting. Its decisions are read back from its step count, the static scale and shadow switches
 * in Dunya, and the display's frame cap. The switches and the cap are process-wide, so the setup
 * gives them known values before a test begins.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/display.h"
#include "engine/os/os.h"
#include "engine/render/light3d.h"
#include "engine/render/viewport.h"
#include "scripts/world/dunya.h"
#include "scripts/core/isi.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "tests/scripts/main_fixture.h"

namespace {

TEST(IsiCap, IsTheRefreshDivisorNearestInRatio) {
  // Candidates are the refresh rate divided by whole numbers, compared by ratio and then rounded.
  // For 144 and 60, 72 is off by 1.2 and 48 by 1.25, so 72 wins although both lie 12 away; 144 / 5
  // = 28.8 becomes 29. No row divides by more than 8, so 240 with 15 gives 30. A refresh of zero
  // or less returns the wanted rate.
  struct Case {
    int refresh, want, cap;
  } cases[] = {{60, 60, 60},  {60, 30, 30},  {60, 15, 15},  {120, 60, 60}, {120, 30, 30}, {120, 15, 15},
               {90, 60, 45},  {90, 30, 30},  {90, 15, 15},  {144, 60, 72}, {144, 30, 29}, {144, 15, 18},
               {240, 60, 60}, {240, 30, 30}, {240, 15, 30}, {0, 60, 60},   {-1, 30, 30},  {0, 15, 15}};
  for (const Case& c : cases) EXPECT_EQ(Isi::sinir_sec(c.want, c.refresh), c.cap) << c.refresh << " " << c.want;
}

// A governor over a root scene that is playing solo with automatic quality, driven frame by frame.
struct Governor : ::testing::Test {
  eng::SceneTree tree;
  std::unique_ptr<volkaro::test::TracingMain> owned = std::make_unique<volkaro::test::TracingMain>();
  volkaro::test::TracingMain* m = owned.get();
  std::unique_ptr<Profile> profile = std::make_unique<Profile>();
  Isi* g = nullptr;

  void SetUp() override {
    eng::UserArgs::set_user_args({});
    Dunya::oto_carpan = 1.0;
    Dunya::golge_kapali = false;
    Dunya::olcek_taban = 1.0;
    profile->settings = Profile::default_settings();
    // Level 1 with automatic quality on is the combination in which the governor is expected to
    // step down.
    profile->settings["kalite"] = 1;
    profile->settings["kalite_oto"] = true;
    m->profile = profile.get();
    m->playing = true;
    eng::Display::singleton().set_max_fps(60);
  }
  void TearDown() override {
    Dunya::oto_carpan = 1.0;
    Dunya::golge_kapali = false;
    eng::UserArgs::set_user_args({});
  }
  void start() {
    auto gov = std::make_unique<Isi>();
    gov->main = m;
    g = tree.get_root()->add_child(std::move(gov));
  }
  // Runs `seconds` of frames of `dt` through the governor's own step.
  void run(double seconds, double dt) {
    // The small margin keeps rounding in the summed time from adding one frame too many.
    for (double t = 0; t < seconds - 1e-9; t += dt) g->_process(dt);
  }
};

TEST_F(Governor, TheFirstStepComesAfterFourteenSecondsOfLateFramesAndFurtherOnesEveryFourteen) {
  start();
  // The 14 s are 4 s of settling plus two bad windows of 5 s. Settling starts over after a step,
  // so at 28.0 s the count is still 1 and by 28.4 s it is 2.
  run(13.9, 0.05);  // 20 fps against a cap of 60
  EXPECT_EQ(g->kademe, 0);
  run(0.4, 0.05);
  EXPECT_EQ(g->kademe, 1);
  run(13.7, 0.05);
  EXPECT_EQ(g->kademe, 1);
  run(0.4, 0.05);
  EXPECT_EQ(g->kademe, 2);
}

TEST_F(Governor, HitchesAreNotCountedAndGoodWindowsResetTheCount) {
  start();
  // Settling, then frames of 0.6 s: never counted, so no window ever fills.
  run(4.0, 0.05);
  run(30.0, 0.6);
  EXPECT_EQ(g->kademe, 0);
  // One bad window, one good one, one bad one: never two bad in a row.
  run(5.0, 0.05);
  run(5.0, 1.0 / 60.0);
  run(5.0, 0.05);
  EXPECT_EQ(g->kademe, 0);
}

TEST_F(Governor, StepsLowerTheScaleTurnShadowsOffAtThreeAndStopAtFive) {
  start();
  auto* light = m->make_child<eng::OmniLight3D>();
  light->shadow_enabled = true;
  for (int k = 1; k <= 2; ++k) ASSERT_TRUE(g->asagi());
  EXPECT_FALSE(Dunya::golge_kapali);
  ASSERT_TRUE(g->asagi());
  EXPECT_EQ(g->kademe, 3);
  EXPECT_TRUE(Dunya::golge_kapali);
  EXPECT_FALSE(light->shadow_enabled);
  // Five seconds are too short for the governor to take a step of its own, so only the direct
  // calls change the count.
  run(5.0, 0.25);  // the scale walks to the target in steps of 0.05
  EXPECT_NEAR(Dunya::oto_carpan, 0.8, 1e-9);
  ASSERT_TRUE(g->asagi());
  ASSERT_TRUE(g->asagi());
  EXPECT_FALSE(g->asagi());
  EXPECT_EQ(g->kademe, 5);
  // Two more steps moved the target from 0.8 to 0.6, yet one frame moves the scale by just 0.05.
  g->_process(0.25);
  EXPECT_NEAR(Dunya::oto_carpan, 0.75, 1e-9);
  run(5.0, 0.25);
  EXPECT_NEAR(Dunya::oto_carpan, 0.6, 1e-9);
}

TEST_F(Governor, NothingIsMeasuredOnUltraOrWithoutAutomaticQuality) {
  for (auto [kalite, oto] : {std::pair{2, true}, std::pair{1, false}}) {
    profile->settings["kalite"] = kalite;
    profile->settings["kalite_oto"] = oto;
    // One governor serves both cases. Forty seconds at 20 fps would otherwise be enough for two
    // steps.
    if (!g) start();
    run(40.0, 0.05);
    EXPECT_EQ(g->kademe, 0) << kalite << " " << oto;
  }
}

TEST_F(Governor, AChangedQualitySettingResetsAndReappliesTheSettings) {
  m->player = m->make_child<Player>();
  m->hazir_mi = true;
  start();
  g->_process(0.25);  // the first signature is only remembered
  profile->settings["kalite"] = 0;
  g->_process(0.25);
  EXPECT_FALSE(m->traced("apply_settings"));  // nothing was reduced
  for (int k = 0; k < 3; ++k) g->asagi();
  profile->settings["kalite"] = 1;
  g->_process(0.25);
  EXPECT_EQ(g->kademe, 0);
  // The reset sets the scale to exactly 1 within this frame instead of walking there.
  EXPECT_EQ(Dunya::oto_carpan, 1.0);
  EXPECT_FALSE(Dunya::golge_kapali);
  EXPECT_TRUE(m->traced("apply_settings"));
}

TEST_F(Governor, IdleMenusRunAtThirtyAndInputRestoresSixtyAtOnce) {
  m->playing = false;
  start();
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 30);
  auto key = std::make_shared<eng::InputEventKey>();
  key->pressed = true;
  g->_input(*key);
  // No frame runs between the key and this check: the input handler itself raises the cap.
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 60);
  // Hovering is not input.
  run(1.5, 0.25);
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 30);
  g->_input(*eng::InputEventMouseMotion::make({10, 10}, {1, 0}, 0));
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 30);
  m->playing = true;
  m->phone_state = Phone::CALL;
  run(0.25, 0.25);
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 30);
}

TEST_F(Governor, SwitchedOffItNeverTouchesTheCap) {
  eng::UserArgs::set_user_args({"isi=0"});
  m->playing = false;
  eng::Display::singleton().set_max_fps(60);
  start();
  // A frame of the tree is used here, not the fixture's direct step, so the governor is reached
  // only as the engine would reach it.
  tree.iteration(0.5);
  EXPECT_TRUE(g->devre_disi);
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 60);
}

TEST_F(Governor, OnPhonesTheBackgroundStopsDrawingAtFifteenButADesktopKeepsItsCapWithoutFocus) {
  m->playing = false;
  start();
  eng::OS::singleton().notify_focus(false);
  EXPECT_FALSE(g->arka);
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 30);
  // The platform name is replaced before the second governor is created, and start() then points g
  // at the new one.
  tree.get_root()->remove_child(g);
  eng::OS::singleton().set_overrides({.name = "Android"});
  start();
  eng::OS::singleton().notify_paused();
  EXPECT_TRUE(g->arka);
  EXPECT_EQ(eng::Display::singleton().get_max_fps(), 15);
  EXPECT_EQ(eng::Viewport::main().render_target_update_mode, eng::Viewport::UpdateMode::DISABLED);
  eng::OS::singleton().notify_resumed();
  EXPECT_FALSE(g->arka);
  EXPECT_EQ(eng::Viewport::main().render_target_update_mode, eng::Viewport::UpdateMode::ALWAYS);
  eng::OS::singleton().reset();
}

}  // namespace
