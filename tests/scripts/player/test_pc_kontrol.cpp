// Desktop controls on a started root scene, with every event injected through the engine's input
// as the event pump would deliver it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/os/window.h"
#include "engine/ui/gui.h"
#include "engine/ui/line_edit.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/player/pc_kontrol.h"
#include "scripts/player/player.h"
#include "scripts/menus/settings.h"
#include "tests/scripts/main_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec2;

// Injects keys, buttons and motion into the shared input object and reads what comes of them in
// the root scene, the HUD's signals and PcKontrol's own state. SetUp finds the controls node and
// connects counters to the HUD; play() then puts the scene into play, which most tests need before
// they inject anything. A right click there captures the pointer, shown by _kilit, and the tests
// build on that to see what a click does and what lets the pointer go. The input object is shared
// by the whole process, so TearDown restores it.
struct PcKontrolTest : StartedMain {
  PcKontrol* pc = nullptr;
  int actions = 0;
  std::vector<bool> ptt;
  eng::Input& in = eng::Input::singleton();

  void SetUp() override {
    StartedMain::SetUp();
    pc = dynamic_cast<PcKontrol*>(main->find_child("PcKontrol", false));
    // A fatal failure in SetUp keeps the test body from running, so the tests use pc, the HUD and
    // the player without further checks.
    ASSERT_TRUE(pc);
    ASSERT_TRUE(main->hud && main->player);
    main->hud->action_pressed.connect(main->hud.get(), [this] { ++actions; });
    main->hud->ptt_changed.connect(main->hud.get(), [this](bool d) { ptt.push_back(d); });
  }
  void TearDown() override {
    // Capturing hides the pointer and turns touch emulation off. A test that ends while captured
    // would pass both on to the next one, as the input object outlives the scene.
    in.set_mouse_mode(eng::Input::MouseMode::VISIBLE);
    in.set_emulate_touch_from_mouse(true);
    in.release_pressed_events();
    StartedMain::TearDown();
  }
  // The frame lets the per-frame work see that play has begun before a test injects its first
  // event.
  void play() {
    main->playing = true;
    main->hud->show();
    frames(1);
  }
  // Counts the panels, so a Tab that opened two would be noticed. One that is closing counts until
  // it is queued for deletion.
  int settings_open() const {
    int n = 0;
    for (eng::Node* c : main->get_children())
      if (auto* s = dynamic_cast<Settings*>(c); s && !s->is_queued_for_deletion()) ++n;
    return n;
  }
  void key(eng::Key k, bool down = true, bool echo = false) { in.inject_key(k, down, echo); }
  void tap(eng::Key k) {
    key(k, true);
    key(k, false);
  }
  void click(int button, Vec2 at = Vec2(640, 360)) {
    in.inject_mouse_button(at, button, true);
    in.inject_mouse_button(at, button, false);
  }
};

TEST_F(PcKontrolTest, TabTogglesSettingsOnlyOnceReadyAndOutsideATextField) {
  // Before start-up has finished, nothing.
  main->hazir_mi = false;
  tap(eng::KEY_TAB);
  frames(1);
  EXPECT_EQ(settings_open(), 0);
  main->hazir_mi = true;

  // A focused text field keeps its Tab.
  {
    eng::Gui gui(tree.get());
    auto* field = main->add_child(std::make_unique<eng::LineEdit>());
    field->grab_focus();
    ASSERT_EQ(gui.get_focus_owner(), field);
    tap(eng::KEY_TAB);
    frames(1);
    EXPECT_EQ(settings_open(), 0);
    // The field has to be gone before the menu cases, or it would go on taking their Tab.
    field->queue_free();
    frames(1);
  }

  // In the menu: Tab opens, Tab again closes.
  tap(eng::KEY_TAB);
  frames(1);
  EXPECT_EQ(settings_open(), 1);
  tap(eng::KEY_TAB);
  // Closing may take several frames, so the test waits up to 120 of them for the panel to go.
  ASSERT_TRUE(run_until([&] { return settings_open() == 0; }, 120));

  // In play the HUD's settings button is pressed for it, and a captured pointer is let go.
  play();
  int pressed = 0;
  main->hud->settings_pressed.connect(main->hud.get(), [&] { ++pressed; });
  click(eng::MOUSE_RIGHT);
  ASSERT_TRUE(pc->_kilit);
  tap(eng::KEY_TAB);
  // No frame has run since the key, so the press, the release of the pointer and the mouse mode
  // must all be settled while the event is delivered.
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(pc->_kilit);
  EXPECT_EQ(in.get_mouse_mode(), eng::Input::MouseMode::VISIBLE);
}

TEST_F(PcKontrolTest, F11TogglesFullScreenInTheMenuAndInPlay) {
  eng::Window w;
  ASSERT_TRUE(w.create("t", 320, 240));
  // The state at the start is the reference, so the test holds whether the window opens full
  // screen or not.
  const bool start = w.is_fullscreen();
  for (bool playing : {false, true}) {
    main->playing = playing;
    tap(eng::KEY_F11);
    EXPECT_NE(w.is_fullscreen(), start) << "playing " << playing;
    tap(eng::KEY_F11);
    EXPECT_EQ(w.is_fullscreen(), start) << "playing " << playing;
  }
  // Repeats of a held key change nothing.
  key(eng::KEY_F11, true, true);
  EXPECT_EQ(w.is_fullscreen(), start);
}

TEST_F(PcKontrolTest, CapturedClickIsOnlyTheActionAndMotionTurnsByTheMouseFactor) {
  play();
  Player* p = main->player.get();
  struct Case {
    const char* name;
    bool captured;
    int actions;
    float turn_per_px;  // yaw the motion asks for per pixel
  } cases[] = {
      // Uncaptured: the press reaches the interface as touch 0 and its drag looks (0.005 / px).
      {"free", false, 0, 0.005f},
      // Captured: the click is the action, the motion turns by 0.8 x 0.005 and nothing else.
      {"captured", true, 1, 0.004f},
  };
  for (const Case& c : cases) {
    actions = 0;
    if (c.captured) click(eng::MOUSE_RIGHT);
    ASSERT_EQ(pc->_kilit, c.captured) << c.name;
    // The look waiting to be applied is compared before and after the events with no frame
    // between, since a step would use some of it up.
    const Vec2 before = p->pending_look();
    in.inject_mouse_button(Vec2(900, 300), eng::MOUSE_LEFT, true);
    in.inject_mouse_motion(Vec2(950, 300), Vec2(50, 0));
    in.inject_mouse_button(Vec2(950, 300), eng::MOUSE_LEFT, false);
    EXPECT_EQ(actions, c.actions) << c.name;
    // The motion is 50 px, so at sensitivity 1 the free row asks for 0.25 rad and the captured row
    // for 0.2. If a captured motion also counted as a drag, the sum would be larger.
    EXPECT_NEAR((p->pending_look() - before).x, 50 * c.turn_per_px * p->sensitivity, 1e-5) << c.name;
    // Unlike the fixture's counter, pc->actions is not reset between rows; it works out because
    // the captured row comes last.
    EXPECT_EQ(pc->actions, c.captured ? 1 : 0) << c.name;
    if (c.captured) {
      EXPECT_EQ(in.get_mouse_mode(), eng::Input::MouseMode::CAPTURED);
      EXPECT_FALSE(in.is_emulating_touch_from_mouse());
      tap(eng::KEY_ESCAPE);
      EXPECT_FALSE(pc->_kilit);
      EXPECT_TRUE(in.is_emulating_touch_from_mouse());
    }
    frames(2);
  }
}

// Each row captures the pointer anew, brings about one cause and allows one frame for the release.
// The undo and its frame put the scene back into a state where the next right click can capture
// again.
TEST_F(PcKontrolTest, DiallingFocusLossAndTheEndOfPlayReleaseThePointer) {
  // The focus row reports its change through this window, so it must exist before the table runs.
  eng::Window w;
  ASSERT_TRUE(w.create("t", 320, 240));
  play();
  struct Case {
    const char* name;
    std::function<void()> cause, undo;
  } cases[] = {
      {"dialling", [&] { main->phone_state = Phone::DIALING; }, [&] { main->phone_state = Phone::IDLE; }},
      {"focus", [&] { w.notify_focus(false); }, [&] { w.notify_focus(true); }},
      {"play ends", [&] { main->playing = false; }, [&] { main->playing = true; }},
  };
  for (const Case& c : cases) {
    click(eng::MOUSE_RIGHT);
    ASSERT_TRUE(pc->_kilit) << c.name;
    c.cause();
    frames(1);
    EXPECT_FALSE(pc->_kilit) << c.name;
    EXPECT_EQ(in.get_mouse_mode(), eng::Input::MouseMode::VISIBLE) << c.name;
    c.undo();
    frames(1);
  }
}

TEST_F(PcKontrolTest, QHangsUpOnlyAPhoneInUseAndVHeldGivesOneDownAndOneUp) {
  play();
  tap(eng::KEY_Q);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  // The state is set directly, with no call behind it, so the test covers only the key's effect on
  // it.
  main->phone_state = Phone::RINGING;
  tap(eng::KEY_Q);
  EXPECT_EQ(main->phone_state, Phone::IDLE);

  key(eng::KEY_V, true);
  // A held key arrives as one press followed by echoes; the two echoes here must not add a second
  // "down" to ptt.
  key(eng::KEY_V, true, true);
  key(eng::KEY_V, true, true);
  key(eng::KEY_V, false);
  EXPECT_EQ(ptt, (std::vector<bool>{true, false}));
  // M flips the HUD's microphone switch.
  const bool mic = main->hud->mik_kapali;
  tap(eng::KEY_M);
  EXPECT_NE(main->hud->mik_kapali, mic);
}

TEST_F(PcKontrolTest, HintAndPanelAtTheFirstFrameOfPlayFollowTheArguments) {
  struct Case {
    std::vector<std::string> args;
    bool hint, panel;
  } cases[] = {
      {{}, true, false},
      {{"pose=fragman"}, false, false},
      {{"pose=fragman", "tuslar=1"}, false, false},
      {{"tuslar=1"}, true, true},
  };
  for (const Case& c : cases) {
    // The arguments are global and stay set until replaced, so each row gives its full list, the
    // empty one included.
    eng::UserArgs::set_user_args(c.args);
    // The hint is given once, and _ipucu remembers that. Clearing it and removing the old toast
    // lets each row start play as if for the first time.
    pc->_ipucu = false;
    if (pc->_ipucu_toast) pc->_ipucu_toast->queue_free();
    frames(1);
    play();
    EXPECT_EQ(pc->hint_shown(), c.hint) << testing::PrintToString(c.args);
    EXPECT_EQ(pc->panel_shown(), c.panel) << testing::PrintToString(c.args);
    // The panel goes when play ends.
    main->playing = false;
    frames(1);
    EXPECT_FALSE(pc->panel_shown());
  }
  // I flips it while playing; its rows are the table's, key texts shown as they stand.
  play();
  tap(eng::KEY_I);
  ASSERT_TRUE(pc->panel_shown());
  tap(eng::KEY_I);
  EXPECT_FALSE(pc->panel_shown());
}

TEST(PcKontrolIcon, AnIconThatDoesNotLoadKeepsTheDefault) {
  // A path that cannot be loaded is answered with false, not a crash; the second call shows that
  // the result tells the two cases apart.
  EXPECT_FALSE(PcKontrol::ikon_kur("assets/ui/uretim/yok.png"));
  EXPECT_TRUE(PcKontrol::ikon_kur(PcKontrol::IKON));
}

}  // namespace
}  // namespace volkaro::test
