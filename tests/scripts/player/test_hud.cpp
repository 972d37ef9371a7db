// The heads-up display: the timer, the action button, the microphone switch and its room
// message, the indicator's states, the emote panel, the safe-area placement, a frame step that
// builds nothing, and (as a phone build) the touch stick and look.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/os.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "common/catalog.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/audio/voice.h"
#include "tests/scripts/hud_fixture.h"

namespace {

using eng::Vec2;
using nlohmann::json;
using volkaro::test::HudTest;

TEST_F(HudTest, GameTimerTurnsUrgentInTheLastFifteenSeconds) {
  build();
  struct Case {
    double s;
    const char* text;
    bool urgent;
    float pulse;
    bool ticks;
    // Read only in rows that tick, so the zeros elsewhere are fillers and not expected values.
    float db, pitch;
  } cases[] = {
      {16.0, "0:16", false, 1.0f, false, 0, 0},  {15.0, "0:15", true, 1.16f, true, -8.0f, 1.0f},
      {14.2, "0:15", true, 1.16f, false, 0, 0},  {5.0, "0:05", true, 1.32f, true, 0.0f, 1.25f},
      {0.0, "0:00", false, 1.0f, false, 0, 0},   {90.0, "1:30", false, 1.0f, false, 0, 0},
  };
  // The rows run in order on one display, and the order matters: 15.0 and 14.2 both show 0:15,
  // since the seconds are rounded up, so the second of them must not tick again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    const std::size_t ticks = hud->ticks.size();
    hud->set_game_timer(c.s);
    EXPECT_EQ(hud->timer_text(), c.text);
    // Urgent covers 15 seconds down to just above zero. At 0.0 the timer is calm again, with no
    // pulse and no tick.
    EXPECT_EQ(hud->timer_urgent(), c.urgent);
    EXPECT_FLOAT_EQ(hud->timer_pulse(), c.pulse);
    // Fatal on purpose of the lines below: back() on an empty list is undefined, so the test must
    // stop here if the expected tick is absent.
    ASSERT_EQ(hud->ticks.size(), ticks + (c.ticks ? 1 : 0)) << "one tick per urgent second";
    if (c.ticks) {
      EXPECT_FLOAT_EQ(hud->ticks.back().db, c.db);
      EXPECT_FLOAT_EQ(hud->ticks.back().pitch, c.pitch);
    }
  }
}

TEST_F(HudTest, ActionButtonPicksIconColourAndShake) {
  build();
  struct Case {
    const char* text;
    bool phone;
    const char* icon;
    eng::Color colour;
    bool shaking;
  } cases[] = {
      {"Cevapla", true, "telefon", UI::YESIL, true},     {"Kapat", true, "telefon", UI::KIRMIZI, false},
      {"Kapıyı kapat", false, "kapi", UI::AMBER, false}, {"Tahtayı oku", false, "sigorta", UI::AMBER, false},
      {"Oyla", false, "tahta", UI::AMBER, false},        {"Otur", false, "sandalye", UI::AMBER, false},
      {"ÖZEL İŞ", false, "el", UI::AMBER, false},
  };
  // Both telephone rows get the same icon and differ in colour and shake: answering is green and
  // shakes, hanging up is red and still. For the others the words choose the icon, and "ÖZEL İŞ",
  // which matches none of them, gets the hand "el".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    hud->set_action(c.text, c.phone);
    // The expected label goes through the interface's own upper-casing, because in Turkish i
    // becomes İ, which plain ASCII rules get wrong.
    EXPECT_EQ(hud->action_shown(), Dil::buyuk(c.text));
    EXPECT_EQ(hud->action_icon(), c.icon);
    EXPECT_EQ(hud->action_color(), c.colour);
    EXPECT_EQ(hud->action_shaking(), c.shaking);
  }
  // A repeat of what shows neither pops nor rebuilds.
  const int pops = hud->action_pops(), builds = hud->action_builds();
  // The loop left this same text showing, so both calls are repeats, one right away and one after
  // three frames. Neither counter may move.
  hud->set_action("ÖZEL İŞ");
  frames(3);
  hud->set_action("ÖZEL İŞ");
  EXPECT_EQ(hud->action_pops(), pops);
  EXPECT_EQ(hud->action_builds(), builds);
  // The lower case that picks the icon is the interface's own: "KAPIYI AÇ" holds "kapı".
  hud->set_action("KAPIYI AÇ");
  EXPECT_EQ(hud->action_icon(), "kapi");
  // An empty text hides the button and also stops the shake.
  hud->set_action("");
  EXPECT_EQ(hud->action_shown(), "");
  EXPECT_FALSE(hud->action_shaking());
  hud->set_action("Kapıyı aç");
  // Only one pop since the count was taken, although "KAPIYI AÇ" was shown in between: changing
  // the text of a visible button does not pop, showing a hidden one does.
  EXPECT_EQ(hud->action_pops(), pops + 1) << "shown again after hiding, it pops";
}

TEST_F(HudTest, MicrophoneTapsWithin350MsSwitchOnce) {
  build();
  hud->_mik_dokun();
  // Still within 350 ms of the first tap, so the second is ignored. Were it counted, the
  // microphone would be on again and two messages would have been sent.
  now += 200;
  hud->_mik_dokun();
  EXPECT_TRUE(hud->mik_kapali);
  // The switch must reach the voice object as well as the display's own flag and the room message.
  EXPECT_TRUE(voice->kapali);
  ASSERT_EQ(hud->sent.size(), 1u);
  EXPECT_EQ(hud->sent[0], json({{"t", "mik"}, {"kapali", true}}));
  ASSERT_FALSE(hud->toasts.empty());
  EXPECT_EQ(hud->toasts.back().text, "Mikrofon kapalı");
  EXPECT_EQ(hud->toasts.back().kind, "hata");
  EXPECT_EQ(hud->toasts.back().key, "mik");
  // This is 600 ms after the first tap and 400 ms after the ignored one, so it is past the limit
  // whichever of the two the wait is counted from.
  now += 400;
  hud->_mik_dokun();
  EXPECT_FALSE(hud->mik_kapali);
  EXPECT_EQ(hud->toasts.back().text, "Mikrofon açık");
  EXPECT_EQ(hud->toasts.back().kind, "basari");
}

TEST_F(HudTest, SwitchingOffWhileOfflineIsAnnouncedAfterTheNextWelcome) {
  build();
  // With the connection marked closed, the switch still takes effect locally but sends nothing.
  hud->open = false;
  hud->mik_kapat(true);
  EXPECT_TRUE(hud->sent.empty());
  hud->open = true;
  // The signal is raised by hand, so no server is needed. The display listens to it and repeats
  // the switched-off state, which the room has not heard yet.
  net->welcomed.emit();
  ASSERT_EQ(hud->sent.size(), 1u);
  EXPECT_EQ(hud->sent[0], json({{"t", "mik"}, {"kapali", true}}));
  // A rejoin repeats it in the same way, so the count goes from one to two.
  net->rejoined.emit();
  EXPECT_EQ(hud->sent.size(), 2u);
  hud->mik_kapat(false);
  // Cleared after switching on, so that only what the next welcome adds is counted.
  hud->sent.clear();
  net->welcomed.emit();
  EXPECT_TRUE(hud->sent.empty()) << "nothing to repeat while the microphone is on";
}

TEST_F(HudTest, IndicatorStateFollowsVoiceAndTheUsersSwitchWins) {
  build();
  hud->show();
  frames(1);
  EXPECT_EQ(hud->mik_state(), "") << "hidden before voice starts";
  voice->active = true;
  // The rows also fix which state wins: a mode's mute hides the push-to-talk button even with that
  // mode on, and the user's own switch wins over the mute, giving "kapali" instead of
  // "susturuldu".
  struct Case {
    const char* name;
    bool ptt, down, muted, sending, off;
    const char* state;
    bool ptt_btn;
  } cases[] = {
      {"on", false, false, false, false, false, "acik", false},
      {"talking", false, false, false, true, false, "konusuyor", false},
      {"push to talk", true, false, false, false, false, "bekle", true},
      {"push to talk held", true, true, false, true, false, "konusuyor", true},
      {"mode mute", true, false, true, false, false, "susturuldu", false},
      {"switched off under a mute", false, false, true, false, true, "kapali", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    voice->ptt_enabled = c.ptt;
    voice->ptt_down = c.down;
    voice->muted = c.muted;
    // The voice object's fields are set directly, without any sound. A count above zero here is
    // what makes it read as sending.
    voice->_open_left = c.sending ? 5 : 0;
    // The level is the same in every row, so a sound level alone does not make the indicator show
    // talking.
    voice->level = 0.5f;
    // Called only when the row differs from the current switch, so unchanged rows do not go
    // through the switch at all.
    if (hud->mik_kapali != c.off) hud->mik_kapat(c.off);
    // The indicator is brought up to date in the frame step, so a change shows only after a frame
    // has run.
    frames(1);
    EXPECT_EQ(hud->mik_state(), c.state);
    EXPECT_EQ(hud->ptt_btn->is_visible(), c.ptt_btn);
  }
  hud->ana.phone_state = 1;
  frames(1);
  EXPECT_EQ(hud->_mik_kat->get_layer(), 31) << "above the call strip while the telephone rings";
  hud->ana.phone_state = 0;
  frames(1);
  EXPECT_EQ(hud->_mik_kat->get_layer(), Hud::MIK_KATMAN);
  hud->hide();
  frames(1);
  // Voice is still active here, so the empty state comes from hiding the display alone.
  EXPECT_EQ(hud->mik_state(), "");
}

// Whatever the game has open (the word board, a role card, a chalk board such as the average
// number's keypad), the indicator stays above it and a tap on it switches the microphone; the
// windows' own full-screen catchers lie under it.
TEST_F(HudTest, IndicatorTakesTapsOverEveryInGameWindow) {
  // Created and sized before build(), so the controls are laid out for a 1280 x 720 window.
  eng::Gui gui(&tree);
  gui.set_window_size(1280, 720);
  build();
  hud->show();
  voice->active = true;
  game_ui->show();
  game_ui->on_secret({{"t", "gizli"}, {"task", "tahta"}, {"round", 1}, {"yazan", true}, {"hedef", 1}});
  // Only the word board opens through the game's own method. The other two are put straight into
  // the slots the game keeps for them, which is enough for it to count a window as open.
  const std::pair<const char*, std::function<void()>> windows[] = {
      {"word board", [&] { game_ui->open_board(); }},
      {"role card", [&] { game_ui->_card = game_ui->rol_karti("ortalama", "ORTALAMA SAYI", UI::MAVI, "Sayı yaz."); }},
      {"chalk board", [&] { game_ui->_panel = OyunIci::chalk_board(game_ui->_root.get(), "Sayını yaz", "", 960.0f).overlay; }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    open();
    frames(2);
    ASSERT_TRUE(game_ui->pencere_acik());
    ASSERT_TRUE(hud->mik->is_visible_in_tree());
    EXPECT_GT(hud->_mik_kat->get_layer(), game_ui->get_layer());
    // Positions are read next, so pending layout work has to be finished first or the tap could be
    // aimed at an old place.
    eng::flush_layout();
    const Vec2 at = hud->mik->get_global_rect().center();
    // Asks the interface which control a tap at this point would reach, before sending a real one.
    // If this fails, something covers the indicator; if only the last check fails, the tap was
    // lost on the way.
    EXPECT_EQ(gui.pick(at), hud->mik.get()) << "the window keeps the indicator's corner free of its own controls";
    const bool was = hud->mik_kapali;
    // Moves the clock past the 350 ms limit, or the tap would be taken as a repeat of the one from
    // the row before.
    now += 1000;
    // Press and release come in separate frames, so each is handled on its own as with a real tap.
    eng::Input::singleton().inject_mouse_button(at, 1, true);
    frames(1);
    eng::Input::singleton().inject_mouse_button(at, 1, false);
    frames(1);
    // Compared with the state just before the tap, because the switch flips from row to row.
    EXPECT_NE(hud->mik_kapali, was) << "the tap reached the indicator";
    // Empties all three slots whichever one this row filled, and resets the references. A window
    // left over would make the next row's open check pass without its own window.
    for (eng::Ref<eng::Control>* w : {&game_ui->_box, &game_ui->_card, &game_ui->_panel}) {
      GameUI::_clear(w->get());
      *w = nullptr;
    }
    frames(1);
  }
}

TEST_F(HudTest, EmotePanelGridAndShownRows) {
  build();
  struct Case {
    int owned, columns, rows;
  } cases[] = {{1, 2, 1}, {8, 2, 4}, {9, 3, 3}, {20, 3, 6}};
  // Up to 8 emotes stand in two columns and 9 already need three. Twenty in three columns make 7
  // rows, but only 6 are shown at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned);
    const auto ids = emote_ids(c.owned);
    ASSERT_EQ(static_cast<int>(ids.size()), c.owned);
    hud->set_emotes(ids);
    EXPECT_EQ(hud->emote_columns(), c.columns);
    EXPECT_EQ(hud->emote_rows_shown(), c.rows);
    // The limit on rows does not cut the list: all 20 buttons are in the grid.
    EXPECT_EQ(hud->_emote_grid->get_child_count(), c.owned);
  }
  // A press closes the panel and names the emote.
  std::string chosen;
  hud->emote_chosen.connect([&](const std::string& id) { chosen = id; });
  hud->emote_tusu();
  EXPECT_TRUE(hud->emote_panel->is_visible());
  auto* first = dynamic_cast<eng::Button*>(hud->_emote_grid->get_child(0));
  ASSERT_TRUE(first);
  // Raises the button's signal directly, so this tests what the panel does with a press and not
  // how a tap finds the button.
  first->pressed.emit();
  EXPECT_EQ(chosen, emote_ids(1)[0]);
  EXPECT_FALSE(hud->emote_panel->is_visible());
}

TEST_F(HudTest, EdgeControlsKeepTheLargerOfInsetAndMargin) {
  struct Case {
    const char* centik;
    float left;
  } cases[] = {{"centik=44,0,0,0", 16 + 44}, {"centik=10,0,0,0", 16 + 20}, {"", 16 + 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centik);
    // The insets come from the user arguments, so these are set before build() places the
    // controls. The empty row passes no argument at all.
    args(std::string(c.centik).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.centik});
    build();
    // The left inset and the margin of 20 are not added together: 44 gives 16 + 44 = 60, while 10
    // loses to the margin and gives 16 + 20 = 36, the same as no inset.
    EXPECT_FLOAT_EQ(hud->settings_btn->get_offset(eng::SIDE_LEFT), c.left);
    // The indicator starts from the same edge but stands 8 in from it instead of 16: 52 with the
    // inset of 44, otherwise 28.
    EXPECT_FLOAT_EQ(hud->mik->get_offset(eng::SIDE_LEFT), c.left - 16 + 8);
    // A right-side control moves in by the right margin only.
    EXPECT_FLOAT_EQ(hud->action_btn->get_offset(eng::SIDE_LEFT), -200.0f - 20.0f);
    // Placed again after a size change, with the same result.
    hud->_guvenli_yenile();
    EXPECT_FLOAT_EQ(hud->settings_btn->get_offset(eng::SIDE_LEFT), c.left);
    // The next row builds a new display, so this one is released and a frame is run to let the
    // queued removal happen first.
    hud->queue_free();
    game_ui->queue_free();
    frames(1);
  }
}

TEST_F(HudTest, PlayerRowShowsEveryPlayerAndGreysThoseOutOfTheGame) {
  build();
  // Two entries are unusable, a bare text and one without an id. The row must skip them and keep
  // the order of the rest.
  const json list = json::array({{{"id", 1}, {"name", "Ali"}},
                                 "not a player",
                                 {{"id", 2}, {"name", "Can"}},
                                 {{"name", "no id"}},
                                 {{"id", 3}, {"name", "Ece"}}});
  hud->set_players(list, 2);
  frames(1);
  EXPECT_EQ(hud->sira_idleri(), (std::vector<int>{1, 2, 3})) << "entries without an id are left out";
  EXPECT_TRUE(hud->sira_soluk().empty());
  // The call gives the complete set of those still playing, so player 2 is greyed by being left
  // out of it.
  hud->set_alive({1, 3});
  EXPECT_EQ(hud->sira_soluk(), (std::vector<int>{2}));
  // An empty set means that nobody is left, not that nothing is known, so all three are greyed.
  hud->set_alive({});
  EXPECT_EQ(hud->sira_soluk(), (std::vector<int>{1, 2, 3}));
  // A new list replaces the row; nobody is greyed until the game says so.
  hud->set_players(json::array({{{"id", 7}, {"name", "Naz"}}}), 7);
  frames(1);
  EXPECT_EQ(hud->sira_idleri(), (std::vector<int>{7}));
  EXPECT_TRUE(hud->sira_soluk().empty());
  // The row sits inside the screen at the top right, clear of the timer.
  const eng::Rect2 row = hud->oyuncu_sirasi->get_global_rect();
  EXPECT_LE(row.position.x + row.size.x, eng::root_area_size().x);
  EXPECT_FALSE(row.intersects(hud->timer_pill->get_global_rect()));

  hud->refresh_gems(12500);
  EXPECT_EQ(hud->gems, 12500);
  // The label is found by its type, so the counter must keep its number in the first label it
  // holds.
  auto* gem = hud->elmas_sayac->find_child_of_type<eng::Label>();
  ASSERT_TRUE(gem);
  EXPECT_EQ(gem->get_text(), Ekran::sayi(12500));
}

TEST_F(HudTest, BannerAndTimerNeverOverlapAtTheHudsSizes) {
  // The interface is 1280 x 720 widened or heightened to the window: 16:9, a tall phone
  // (19.5:9) and a 4:3 tablet.
  const std::pair<int, int> windows[] = {{1920, 1080}, {2532, 1170}, {1024, 768}};
  // Each size gets its own interface and display, built after the window size is set, so no
  // placement carries over from the size before.
  for (const auto& [w, h] : windows) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    eng::Gui gui(&tree);
    gui.set_window_size(w, h);
    build();
    // The longest banner the built-in games show, and the timer at its largest pulse.
    game_ui->show();
    game_ui->_bant("GİZLİ KELİMEN", "PENCERE · tam 3 kişi bilsin");
    hud->set_game_timer(5.0);
    frames(3);
    eng::Rect2 timer = hud->timer_pill->get_global_rect();
    // The pulse is added to the rectangle by hand. Growth about the centre spreads evenly over
    // both sides: at a factor of 1.32, a pill 100 wide gains 16 on the left and 16 on the right.
    const eng::Vec2 grow = timer.size * (Hud::SAYAC_NABIZ - 1.0f) * 0.5f;
    timer.position -= grow;
    timer.size += 2.0f * grow;
    const eng::Rect2 banner = game_ui->_banner->get_global_rect();
    // Checked before the overlap, because a banner with no width could pass that check without
    // being shown.
    EXPECT_GT(banner.size.x, 0);
    EXPECT_FALSE(banner.intersects(timer)) << "banner y " << banner.position.y << ", timer bottom "
                                           << timer.position.y + timer.size.y;
    // Both whole on the screen.
    EXPECT_GE(banner.position.x, 0);
    EXPECT_LE(banner.position.x + banner.size.x, gui.get_visible_rect().size.x);
    hud->queue_free();
    game_ui->queue_free();
    frames(1);
  }
}

TEST_F(HudTest, TheFrameStepBuildsNothingWhileInputsStayTheSame) {
  build();
  hud->show();
  voice->active = true;
  hud->set_emotes(emote_ids(6));
  hud->set_fps_visible(true);
  hud->set_action("Otur");
  // Lets the first builds happen before the counts are taken, so that only later work can change
  // them.
  frames(2);
  const int n = hud->node_count();
  const int builds = hud->action_builds();
  for (int i = 0; i < 30; ++i) {
    hud->set_action("Otur");
    // The time falls from 40.0 to 39.71, which rounds up to 0:40 throughout. The value differs on
    // each call while the text on the screen does not, and that must not build anything either.
    hud->set_game_timer(40.0 - i * 0.01);
    frames(1);
  }
  EXPECT_EQ(hud->action_builds(), builds);
  EXPECT_EQ(hud->node_count(), n);
}

// --- touch (a phone build) -------------------------------------------------------------------

struct HudTouch : HudTest {
  // The base setup runs first because build() needs what it prepares. The argument true builds the
  // phone version, and the last frame brings the touch controls into place.
  void SetUp() override {
    HudTest::SetUp();
    build(true);
    with_player();
    hud->show();
    frames(1);
  }
  // Touch points below are given as fractions of this size, so they stay in their zones whatever
  // the window measures.
  Vec2 view() const { return hud->_view_size(); }
};

TEST_F(HudTouch, StickLengthDeadZoneAndSprint) {
  ASSERT_FALSE(hud->masaustu);
  ASSERT_TRUE(hud->joy->is_visible());
  const Vec2 c(0.17f * view().x, 0.72f * view().y);
  struct Case {
    const char* name;
    Vec2 push;
    float length;
    bool sprint;
  } cases[] = {
      {"inside the dead zone", {0, -10}, 0.0f, false}, {"34 px", {0, -34}, 0.35f, false},
      {"full deflection", {0, -78.2f}, 1.0f, false},    {"beyond the rim", {0, -85}, 1.0f, false},
      {"sprint line", {50, -170}, 1.0f, true},          {"too far sideways", {90, -170}, 1.0f, false},
  };
  // The length is not in plain proportion to the push: 34 px gives 0.35, where a straight share of
  // 78.2 px would give about 0.43. Past full deflection it stays at 1. Sprint needs a long push
  // forward without much sideways drift: 50 px aside is accepted, 90 is not.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    hud->_touch(0, c, true);
    EXPECT_EQ(hud->joy_index, 0);
    EXPECT_EQ(hud->move, Vec2(0.0f)) << "the floating stick starts centred under the thumb";
    hud->_drag(0, c + k.push, k.push);
    EXPECT_NEAR(glm::length(hud->move), k.length, 1e-3);
    EXPECT_EQ(hud->sprint, k.sprint);
    // While sprinting the direction snaps to straight ahead, so the 50 px to the side are dropped.
    if (k.sprint) {
      EXPECT_EQ(hud->move, Vec2(0.0f, -1.0f));
    }
    // Sprint is left out because of that snap, and zero length because it has no direction. The
    // far sideways row keeps its own: 90 of about 192 px gives an x of 0.47.
    if (!k.sprint && k.length > 0) {
      const Vec2 dir = glm::normalize(k.push);
      EXPECT_NEAR(hud->move.x, dir.x * k.length, 1e-3);
    }
    // Lifting the finger must free the stick and clear both movement and sprint, which also lets
    // the next row begin from rest.
    hud->_touch(0, c + k.push, false);
    EXPECT_EQ(hud->joy_index, -1);
    EXPECT_EQ(hud->move, Vec2(0.0f));
    EXPECT_FALSE(hud->sprint);
  }
}

TEST_F(HudTouch, FixedStickTakesPressesWithinSixtyPixels) {
  hud->floating_joy = false;
  const eng::Rect2 r = hud->joy->get_global_rect();
  const float top = r.position.y;
  // Both points lie above the middle of the stick, 50 and 70 px from its top edge, one on each
  // side of the 60 px limit.
  const Vec2 near_(r.position.x + r.size.x * 0.5f, top - 50), far_(r.position.x + r.size.x * 0.5f, top - 70);
  hud->_touch(0, far_, true);
  EXPECT_EQ(hud->joy_index, -1);
  hud->_touch(0, far_, false);
  hud->_touch(1, near_, true);
  EXPECT_EQ(hud->joy_index, 1);
  // The centre does not move to the thumb here, so the press alone already gives a direction, with
  // no drag needed.
  EXPECT_NEAR(glm::length(hud->move), 1.0f, 1e-3) << "170 px from the centre: full length at once";
}

TEST_F(HudTouch, TwoFingersWalkAndLookAtOnceAndAThirdTakesNothing) {
  const Vec2 v = view();
  // Above the floating zone and left of the look zone: neither role.
  hud->_touch(3, {0.25f * v.x, 0.2f * v.y}, true);
  EXPECT_EQ(hud->joy_index, -1);
  EXPECT_EQ(hud->look_index, -1);
  hud->_touch(3, {0.25f * v.x, 0.2f * v.y}, false);

  const Vec2 thumb(0.2f * v.x, 0.7f * v.y), right(0.7f * v.x, 0.4f * v.y);
  hud->_touch(0, thumb, true);
  hud->_drag(0, thumb + Vec2(0, -60), {0, -60});
  // Kept to compare at the end: the look finger and the third finger must leave the walk exactly
  // as it is.
  const Vec2 walking = hud->move;
  EXPECT_GT(glm::length(walking), 0.3f);
  hud->_touch(1, right, true);
  EXPECT_EQ(hud->look_index, 1);
  hud->_drag(1, right + Vec2(40, 0), {40, 0});
  // The drag of 40 px turns into 0.2, or 0.005 for each pixel, and waits on the player as pending
  // look.
  EXPECT_NEAR(player->pending_look().x, 0.2f, 1e-4);
  // This point is on the look side, where a finger would take the look role if finger 1 did not
  // already hold it.
  hud->_touch(2, {0.8f * v.x, 0.8f * v.y}, true);
  EXPECT_EQ(hud->look_index, 1) << "a third finger takes neither role";
  hud->_touch(1, right, false);
  EXPECT_EQ(hud->look_index, -1);
  EXPECT_EQ(hud->move, walking) << "lifting the look finger leaves the walk";
}

TEST_F(HudTouch, AWindowOpeningUnderAWalkingThumbStopsTheWalkThatFrame) {
  const Vec2 v = view();
  const Vec2 thumb(0.2f * v.x, 0.7f * v.y);
  hud->_touch(0, thumb, true);
  hud->_drag(0, thumb + Vec2(0, -80), {0, -80});
  ASSERT_GT(glm::length(hud->move), 0.5f);
  game_ui->show();  // the controller shows itself with the first game state
  // An empty control in this slot is enough to count as an open window, so the test needs no real
  // board.
  game_ui->_box = game_ui->add_child(std::make_unique<eng::Control>());
  // The walk is stopped by the frame step, since no touch event arrives when a window opens under
  // a resting thumb.
  frames(1);
  EXPECT_EQ(hud->move, Vec2(0.0f));
  EXPECT_EQ(hud->joy_index, -1);
  // The finger is still down but lost its role when the window opened, so its further movement
  // must not start the walk again.
  hud->_drag(0, thumb + Vec2(0, -90), {0, -10});
  EXPECT_EQ(hud->move, Vec2(0.0f)) << "the same finger must touch again";
  hud->_touch(1, thumb, true);
  EXPECT_EQ(hud->joy_index, -1) << "no touch takes a role while the window is open";
}

TEST_F(HudTouch, AButtonPressNeitherLooksNorWalksAndAHiddenHudIgnoresTouches) {
  // A hidden button could not catch the press, and the checks below would then say nothing about
  // buttons.
  ASSERT_TRUE(hud->crouch_btn->is_visible());
  const eng::Rect2 r = hud->crouch_btn->get_global_rect();
  hud->_touch(0, r.position + r.size * 0.5f, true);
  EXPECT_EQ(hud->look_index, -1);
  EXPECT_EQ(hud->joy_index, -1);
  hud->_touch(0, r.position + r.size * 0.5f, false);

  hud->hide();
  const Vec2 v = view();
  // These are the points that take the walk and look roles in the two-finger test, so only the
  // hidden display can explain why neither is taken here.
  hud->_touch(0, {0.2f * v.x, 0.7f * v.y}, true);
  hud->_touch(1, {0.7f * v.x, 0.4f * v.y}, true);
  EXPECT_EQ(hud->joy_index, -1);
  EXPECT_EQ(hud->look_index, -1);
}

}  // namespace
