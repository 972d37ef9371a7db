// Russian roulette's interface fed room-server messages: applying a record, the seats, the
// holder's ticks, the aim lock, the seeded spin and its sounds, a spin announced too early, and
// corpses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/render/decal.h"
#include "engine/ui/label.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "tests/scripts/main_fixture.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

constexpr float PI = eng::PI<float>;

// The extra fields replace the defaults, so a test can seat more than the two players given here.
json oyun(const std::string& phase, json extra = json::object()) {
  json d = {{"t", "oyun"}, {"task", "rulet"}, {"phase", phase}, {"title", "RUS RULETİ"}, {"players", {1, 2}}};
  d.update(extra);
  return d;
}
json olay(const std::string& tur, json extra = json::object()) {
  json d = {{"t", "olay"}, {"task", "rulet"}, {"tur", tur}};
  d.update(extra);
  return d;
}

// The mode hosted by a controller without a world.
struct RuletTest : volkaro::test::UiFixture {
  GameUI* g = nullptr;
  std::vector<json> decisions;
  // The id is set before any state arrives, so the mode finds out who the local player is when it
  // is created.
  void SetUp() override {
    UiFixture::SetUp();
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = 1;
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
  }
  RuletUI* mod() const { return dynamic_cast<RuletUI*>(g->mod.get()); }
  // Calls the mode's own process and nothing else of the scene. The small margin on the end keeps
  // rounding in t from adding a step: 0.1 s makes six steps of 1/60, not seven.
  void frames(double seconds, double step = 1.0 / 60.0) {
    for (double t = 0; t < seconds - 1e-9; t += step) mod()->process(step);
  }
};

TEST_F(RuletTest, ApplyingARecordSetsTheStageAndTheTimerOnlyFromUsableValues) {
  g->on_state(oyun("oyun", {{"asama", 1}, {"sure", 9}}));
  ASSERT_NE(mod(), nullptr);
  // The rows build on one another, since a field that is absent or unusable keeps its last value.
  // A chance of 50 gives stage 2, but 20 gives stage 0. Stages 7 and -2 are kept as sent, while
  // the drum and the percentage stop at 6 of 6 and at 1 with 15 %. A "sure" of 0 or 0.5 leaves the
  // timer at 9, and 12 replaces it.
  struct Case {
    json record;
    int stage, loaded;
    std::string pct;
    double timer;
  } cases[] = {
      {{{"yeni_sans", 50}}, 2, 3, "%50", 9.0},
      {{{"yeni_sans", 20}}, 0, 1, "%15", 9.0},
      {{{"asama", 7}}, 7, 6, "%100", 9.0},
      {{{"asama", -2}}, -2, 1, "%15", 9.0},
      {{{"asama", 1}, {"yeni_sans", 100}}, 1, 2, "%35", 9.0},  // "asama" wins
      {{{"sure", 0}}, 1, 2, "%35", 9.0},
      {{{"sure", 0.5}}, 1, 2, "%35", 9.0},
      {{{"sure", 12}}, 1, 2, "%35", 12.0},
      {{{"asama", "iki"}, {"sure", "on"}, {"hayatta", "hepsi"}}, 1, 2, "%35", 12.0},  // wrong types: absent
  };
  for (const Case& c : cases) {
    // No frame runs between the messages, so the timer doesn't count down and can be compared
    // exactly.
    g->on_state(oyun("oyun", c.record));
    EXPECT_EQ(mod()->stage, c.stage) << c.record.dump();
    EXPECT_EQ(mod()->_drum->loaded, c.loaded) << c.record.dump();
    EXPECT_EQ(mod()->_pct->get_text(), c.pct) << c.record.dump();
    EXPECT_DOUBLE_EQ(mod()->turn_left, c.timer) << c.record.dump();
  }
}

TEST_F(RuletTest, SeatsStandRoundTheTableAndAnUnknownIdSitsOnTheFirst) {
  g->on_state(oyun("anons"));
  ASSERT_NE(mod(), nullptr);
  const eng::Vec3 c = RuletUI::CENTER;
  struct Case {
    int id;
    float angle;
  } cases[] = {{1, 0.35f}, {2, PI + 0.35f}, {99, 0.35f}};
  // Two players sit half a turn apart, beginning at 0.35 rad. Id 99 is not in the list and gets
  // the first player's place, so a stray id still gives a usable position.
  for (const Case& k : cases) {
    const eng::Vec3 s = mod()->_seat_of(k.id);
    EXPECT_NEAR(s.x, c.x + std::cos(k.angle) * RuletUI::RADIUS, 1e-5f) << k.id;
    EXPECT_NEAR(s.z, c.z + std::sin(k.angle) * RuletUI::RADIUS, 1e-5f) << k.id;
    // A stool turns its +z toward the table: the table lies along (sin yaw, 0, cos yaw).
    const float yaw = RuletUI::_chair_yaw(s);
    const eng::Vec3 to = glm::normalize(c - s);
    EXPECT_NEAR(std::sin(yaw), to.x, 1e-5f);
    EXPECT_NEAR(std::cos(yaw), to.z, 1e-5f);
  }
}

TEST_F(RuletTest, TheHolderHearsFiveTicksAndNobodyWhileBusyOrSpinning) {
  struct Case {
    int holder;
    bool busy, spin;
    int ticks;
  } cases[] = {{1, false, false, 5}, {2, false, false, 0}, {1, true, false, 0}, {1, false, true, 0}};
  // Only the first row is a free holder with its turn running out, and it hears five ticks. The
  // others each change one thing: someone else's turn, a busy holder, a pending spin.
  for (const Case& k : cases) {
    g->on_state(oyun("oyun", {{"sira", k.holder}, {"hayatta", {1, 2}}, {"sure", 7}}));
    ASSERT_NE(mod(), nullptr);
    mod()->_ticks = 0;
    mod()->busy = k.busy;
    // The start lies 60 s ahead, so the spin stays pending through the 8 s below and the ticks
    // have to be held back by the announcement alone.
    if (k.spin) mod()->_cevir_al(k.holder, 60000, 4500, 1000 + k.ticks);
    // The turn lasts 7 s, so 8 s go past its end and show that the timer stops at 0 instead of
    // going negative.
    frames(8.0);
    EXPECT_EQ(mod()->_ticks, k.ticks) << "holder " << k.holder << " busy " << k.busy << " spin " << k.spin;
    if (!k.busy && !k.spin) {
      EXPECT_DOUBLE_EQ(mod()->turn_left, 0.0);
    }
    mod()->busy = false;
    // A pending spin and the busy flag would carry over into the next case and silence its ticks.
    mod()->_cevir_iptal();
  }
}

TEST_F(RuletTest, ASpinsDrawsComeFromItsSeedAloneAndAFullSpinMakesFourOrFiveTurns) {
  // The same seed draws the same numbers on every client; without a slide only the turn is drawn.
  const auto a = RuletUI::_spin_draw(123456789, true);
  const auto b = RuletUI::_spin_draw(123456789, true);
  EXPECT_EQ(a.a0, b.a0);
  EXPECT_EQ(a.extra, b.extra);
  EXPECT_GE(a.a0, 0.0f);
  EXPECT_LT(a.a0, 2 * PI);
  // Golden values of the engine's seeded generator: a change of algorithm breaks agreement with
  // clients already out there.
  eng::RandomNumberGenerator rng(123456789);
  const double first = rng.randf();
  // The order of the draws matters: the start angle takes the first number and the extra turn the
  // second. Swapping them would give other values from the same seed.
  EXPECT_FLOAT_EQ(a.a0, static_cast<float>(first * 2 * PI));
  EXPECT_EQ(a.extra, static_cast<int>(rng.randi_range(0, 1)));
  eng::RandomNumberGenerator only(123456789);
  // Without a slide no angle is drawn, so the extra turn comes from the first number of the
  // sequence instead of the second.
  EXPECT_EQ(RuletUI::_spin_draw(123456789, false).extra, static_cast<int>(only.randi_range(0, 1)));
  const double don = 4.5 * RuletUI::SPIN_DON;
  for (int extra : {0, 1}) {
    const int turns = RuletUI::_spin_turns(don, extra);
    EXPECT_TRUE(turns == 4 || turns == 5) << turns;
  }
  // The number of turns has bounds: a very short spin still makes one whole turn, and a 20 s one
  // with the extra turn stops at six.
  EXPECT_EQ(RuletUI::_spin_turns(0.1, 0), 1);
  EXPECT_EQ(RuletUI::_spin_turns(20.0, 1), 6);
}

TEST_F(RuletTest, TheSynthesisedSoundsHaveTheirLengthsAndTheScrapeFollowsTheSpeed) {
  EXPECT_EQ(RuletUI::_ses_tik_uret().size(), 1543u);
  EXPECT_EQ(RuletUI::_ses_tok_uret().size(), 3969u);
  const auto scrape = RuletUI::_ses_surtunme_uret();
  ASSERT_EQ(scrape.size(), 22050u);
  for (float v : scrape) ASSERT_TRUE(std::isfinite(v));
  // The volume follows the speed: at rest the scrape is about -70 dB, too quiet to hear, and at
  // full speed it reaches -9.2 dB.
  EXPECT_NEAR(RuletUI::_scrape_db_for(0.0f), -70.0f, 0.1f);
  EXPECT_NEAR(RuletUI::_scrape_db_for(1.0f), -9.2f, 0.05f);
  // Made once: the same buffer every time.
  EXPECT_EQ(RuletUI::_ses(0).get(), RuletUI::_ses(0).get());
}

// --- with the world -------------------------------------------------------------------------------

struct RuletWorld : volkaro::test::StartedMain {
  GameUI* g() { return main->game_ui.get(); }
  RuletUI* mod() { return dynamic_cast<RuletUI*>(g()->mod.get()); }
  void frames_s(double seconds, double step = 1.0 / 60.0) {
    for (double t = 0; t < seconds - 1e-9; t += step) mod()->process(step);
  }
  // Players 1 (the local one) to n seated at the table, the others with avatars in their seats.
  void seat(const std::string& phase, int n, json extra = json::object()) {
    g()->my_id = 1;
    main->playing = true;
    json players = json::array(), alive = json::array();
    for (int i = 1; i <= n; ++i) {
      players.push_back(i);
      alive.push_back(i);
    }
    // A state message for each other player creates its entry and avatar. The qualified call runs
    // Main's own handler even if a derived class overrides it.
    for (int i = 2; i <= n; ++i) main->Main::_on_remote_state(i, {{"p", {3.9, 0.0}}, {"y", 0.0}, {"o", false}});
    json d = {{"players", players}, {"hayatta", alive}, {"sure", 9}};
    d.update(extra);
    g()->on_state(oyun(phase, d));
    ASSERT_NE(mod(), nullptr);
    // The seats are known only once the mode has the player list, so the avatars are placed after
    // the state. Position and target are set together, so both name the seat.
    for (int i = 2; i <= n; ++i) {
      auto& e = main->remotes[i];
      ASSERT_TRUE(e.root);
      e.root->set_global_position(mod()->_seat_of(i));
      e.target = mod()->_seat_of(i);
    }
  }
};

TEST_F(RuletWorld, TheAimLocksAfterASteadyLookKeepsWithinTheWiderConeAndDropsOnNobody) {
  seat("oyun", 3, {{"sira", 1}});
  RuletUI* m = mod();
  ASSERT_TRUE(m->_bar) << "the holder's turn brings the controls";
  EXPECT_TRUE(m->_trig->is_disabled()) << "nothing to shoot at yet";
  // Turns the player toward 2, but the lock needs 0.2 s of steady aim: after 0.15 s there is none,
  // after 0.25 s there is, and the trigger becomes usable.
  m->_look_at(2);
  frames_s(0.15);
  EXPECT_EQ(m->_aim_id, 0) << "not yet: 0.2 s of steady aim";
  frames_s(0.1);
  EXPECT_EQ(m->_aim_id, 2);
  EXPECT_FALSE(m->_trig->is_disabled());
  // Turned 0.3 rad away: outside a new target's cone, inside the locked one's.
  Player* p = main->player.get();
  p->set_rotation(p->get_rotation() + eng::Vec3(0.0f, 0.3f, 0.0f));
  frames_s(0.5);
  EXPECT_EQ(m->_aim_id, 2);
  // Turned well away from everyone: lost after 0.25 s.
  p->set_rotation(p->get_rotation() + eng::Vec3(0.0f, 1.4f, 0.0f));
  frames_s(0.2);
  EXPECT_EQ(m->_aim_id, 2);
  frames_s(0.1);
  EXPECT_EQ(m->_aim_id, 0);
  // The temple: a pull sends "kendi"; without an answer the controls come back after 4 s.
  m->_sakak_sec(true);
  m->_tetik();
  ASSERT_EQ(m->_istek, 1);
  EXPECT_TRUE(m->busy);
  EXPECT_FALSE(m->_bar);
  frames_s(3.9);
  EXPECT_FALSE(m->_bar);
  frames_s(0.2);
  EXPECT_FALSE(m->busy);
  ASSERT_TRUE(m->_bar);
  EXPECT_EQ(m->_aim_id, 0);
  EXPECT_FALSE(m->_self_mode);
}

TEST_F(RuletWorld, ARepeatedSeedPlaysOnceAndARejoinedSpinEndsWithTheServer) {
  seat("oyun", 2);
  RuletUI* m = mod();
  // A start of 0 begins the spin at once and it lasts 1.5 s, so the 2 s below go well past its
  // end.
  g()->on_event(olay("sira", {{"cevir", true}, {"sira", 2}, {"cevir_bas", 0}, {"cevir_ms", 1500}, {"tohum", 77}}));
  frames_s(1.0 / 60.0);
  EXPECT_TRUE(m->_spin_on);
  EXPECT_EQ(m->_spins_played, 1);
  frames_s(2.0);
  EXPECT_FALSE(m->_spinning);
  EXPECT_EQ(m->holder, 2) << "the gun lands with the server's holder";
  // Only the seed decides what a repeat is: this message names another holder but the same seed
  // 77, and no second spin is played.
  g()->on_event(olay("sira", {{"cevir", true}, {"sira", 1}, {"cevir_bas", 0}, {"cevir_ms", 1500}, {"tohum", 77}}));
  frames_s(0.5);
  EXPECT_EQ(m->_spins_played, 1) << "the same seed again is a repeat";
  EXPECT_FALSE(m->_tgun) << "no gun on the table";

  // A rejoin during a spin: it starts at the end of the frame and ends within 300 ms of its end.
  g()->on_state(oyun("oyun", {{"players", {1, 2}}, {"sira", 1}, {"cevir", {{"bas", 0}, {"kalan", 1200}, {"tohum", 78}}}}));
  EXPECT_FALSE(m->_spin_on);
  frames_s(1.0 / 60.0);
  ASSERT_TRUE(m->_spin_on);
  EXPECT_NEAR(m->_spin->T, 1.2, 0.02);
  double t = 1.0 / 60.0;
  // Measures the time until the gun has landed. The 3 s cap ends the loop if the spin never stops,
  // so the checks below fail instead of the test hanging.
  while (m->_spinning && t < 3.0) {
    frames_s(1.0 / 60.0);
    t += 1.0 / 60.0;
  }
  EXPECT_FALSE(m->_spinning);
  EXPECT_LE(t, 1.2 + 0.3 + 1e-6);
  EXPECT_EQ(m->holder, 1);
  EXPECT_TRUE(m->_gun) << "the gun is in the player's hand";
}

TEST_F(RuletWorld, ASpinDroppedDuringTheIntroStartsOrEndsWhenTheTurnsOpen) {
  struct Case {
    double wait_s;  // time in "anons" after the start time passed
    bool plays;
  } cases[] = {{0.2, true}, {3.0, false}};
  // The spin runs from 0.1 s to 2.1 s. In the first case the turns open at 0.3 s with about 1.8 s
  // left, so it still plays; in the second they open at 3.1 s, after its end, so the gun goes
  // straight to player 2.
  for (const Case& c : cases) {
    seat("anons", 2);
    RuletUI* m = mod();
    // Announced in the intro with its start 0.1 s ahead and its end 2.1 s ahead.
    m->_cevir_al(2, 100, 2000, 500 + static_cast<int>(c.wait_s * 10));
    frames_s(0.1 + c.wait_s);
    EXPECT_FALSE(m->_spin_on) << "nothing spins in the intro";
    // _spinning says that a spin is announced and not yet finished, _spin_on that it is moving.
    // During the intro only the first is set.
    EXPECT_TRUE(m->_spinning);
    g()->on_state(oyun("oyun", {{"players", {1, 2}}, {"hayatta", {1, 2}}}));
    if (c.plays) {
      EXPECT_TRUE(m->_spin_on);
      EXPECT_GE(m->_spin->T, 0.4);
      frames_s(2.5);
    }
    EXPECT_FALSE(m->_spinning) << c.wait_s;
    EXPECT_EQ(m->holder, 2) << c.wait_s;
    // Clears the spin and the holder, so the next case can't pass on this one's result.
    m->_cevir_iptal();
    m->holder = 0;
  }
}

TEST_F(RuletWorld, ACorpseSlumpsAwayFromItsShooterAndWithoutOneStaysFinite) {
  seat("oyun", 3, {{"sira", 2}});
  RuletUI* m = mod();
  struct Case {
    int victim, shooter;
    bool zero_dir;
  } cases[] = {{2, 99, true}, {3, 1, false}};
  for (const Case& c : cases) {
    m->_corpse(c.victim, c.shooter);
    ASSERT_TRUE(m->_corpses.count(c.victim));
    frames_s(0.5);
    auto& e = main->remotes[c.victim];
    AimMod* arm = AimMod::of_body(e.model.get());
    // A body may come without the aim modifier, so its slump is checked only where there is one.
    if (arm) {
      EXPECT_NEAR(arm->slump, 1.0f, 1e-4f);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(arm->slump_dir[i]));
      if (c.zero_dir) EXPECT_LT(glm::length(arm->slump_dir), 1e-6f);
      else EXPECT_GT(glm::dot(arm->slump_dir, e.root->get_global_position() - main->player->get_global_position()), 0.0f);
    }
    const eng::Transform3D xf = m->_corpses[c.victim]->get_global_transform();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(xf.origin[i])) << c.victim;
    // Here the whole scene has to run, because the skeleton's transform is only worth checking
    // once the body itself has been updated.
    frames(2);
    if (e.model && e.model->_skel) {
      const auto sk = e.model->_skel->get_global_transform();
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(sk.origin[i]));
    }
  }
  frames_s(7.0);
  EXPECT_NEAR(m->_corpses[2]->size.x, 0.9f, 0.01f);
  // A second bang on a corpse changes nothing.
  auto* decal = m->_corpses[2].get();
  m->_corpse(2, 1);
  EXPECT_EQ(m->_corpses[2].get(), decal);
}

}  // namespace

namespace {

TEST_F(RuletWorld, TheAutomaticTurnFacesAnotherPlayerAtASureShotAndGivesUpWithoutTargets) {
  struct Case {
    int players;  // 2: the other one is dead, nobody can be aimed at
    bool dead_other;
    std::vector<std::string> pictures;
    bool pulled;
  } cases[] = {{3, false, {"rulet_sira_sende"}, true}, {2, true, {}, false}};
  // Stage 3 makes every pull a sure shot. With three players the turn takes one picture and aims
  // at somebody; with two, one of them dead, it takes none and must end by itself.
  for (const Case& c : cases) {
    json extra = {{"sira", 1}, {"asama", 3}};
    if (c.dead_other) extra.update({{"hayatta", {1, 2}}, {"olenler", json::array()}});
    seat("oyun", c.players, extra);
    RuletUI* m = mod();
    ASSERT_TRUE(m->_bar);
    if (c.dead_other) {
      // Marks player 2 dead on the mode's side, since the state still lists it as alive; without
      // this there would be somebody to aim at.
      m->_corpse(2);
      ASSERT_TRUE(m->_aim_ids().empty());
    }
    std::vector<std::string> taken;
    // The lambda captures by reference and is a coroutine, so both it and the list must outlive
    // each call. They stay in this scope until the turn has ended; the name is taken by value and
    // lives in the coroutine's frame.
    auto shot = [&taken](std::string name) -> eng::Task<void> {
      taken.push_back(name);
      co_return;
    };
    m->_auto_n = 1;  // the next is an even turn: the temple, were it not a sure shot
    m->start(m->auto_sira(shot));
    run_until([&] { return !m->_auto_running; }, 200);
    frames(2);
    EXPECT_EQ(taken, c.pictures) << c.players;
    if (!c.pulled) {
      EXPECT_FALSE(m->busy) << "no trigger without a target";
    }
    EXPECT_FALSE(m->_self_mode);
    // No server answers the pull, so the wait for it is ended by hand before the next case.
    m->busy = false;
    m->_istek = 0;
  }
}

}  // namespace

namespace {

TEST_F(RuletWorld, TheStagedAimScreenRefusesTheTempleAtASureShot) {
  struct Case {
    const char* asama;
    bool temple;
  } cases[] = {{"1", true}, {"3", false}};
  // Stage 1 allows the temple. Stage 3 is a sure shot, so the request for "kendi" is refused and
  // the screen stays in the normal aim.
  for (const Case& c : cases) {
    seat("oyun", 2);
    RuletUI* m = mod();
    bool done = false;
    auto run = [](RuletUI* r, json args, bool* flag) -> eng::Task<void> {
      co_await r->test_hedef(std::move(args));
      *flag = true;
    };
    // The arguments come as text, numbers included, so the staged screen has to convert the stage
    // and the waiting time itself.
    m->start(run(m, {{"asama", c.asama}, {"hedef", "kendi"}, {"bekle", "0.1"}}, &done));
    run_until([&] { return done; }, 400);
    ASSERT_TRUE(done) << c.asama;
    EXPECT_EQ(m->holder, 1);
    ASSERT_TRUE(m->_bar) << c.asama;
    EXPECT_EQ(m->_self_mode, c.temple) << c.asama;
    EXPECT_EQ(m->_temple->is_visible(), c.temple) << "the temple button hides at a sure shot";
    // Leaves the temple mode and removes the controls, so the second case doesn't find those of
    // the first.
    m->_sakak_sec(false);
    m->_free_bar();
    m->holder = 0;
  }
}

}  // namespace

namespace {

TEST_F(RuletWorld, TheChipAndTheGameTitlePillNeverCoverEachOther) {
  ASSERT_TRUE(g()->_pill);
  // The pill's place before the mode shows anything, used below both as its left limit and as the
  // place it has to come back to.
  const eng::Vec2 home = g()->_pill->get_position();
  for (const char* phase : {"anons", "oyun"}) {
    seat(phase, 3);
    frames(3);
    RuletUI* m = mod();
    ASSERT_TRUE(m->_hud && m->_hud->is_visible()) << phase;
    ASSERT_TRUE(g()->_pill->is_visible()) << phase;
    const eng::Rect2 chip = m->_hud->get_global_rect(), pill = g()->_pill->get_global_rect();
    // Minimum heights are checked first, because an empty rectangle intersects nothing and would
    // pass the overlap check without any layout.
    EXPECT_GT(chip.size.y, 100.0f) << phase;
    EXPECT_GT(pill.size.y, 20.0f) << phase;
    EXPECT_FALSE(chip.intersects(pill)) << phase << ": the chip and the title pill overlap";
    EXPECT_GE(pill.position.x, home.x - 0.5f) << phase << ": the pill stays clear of the microphone button";
  }
  // The result hides the chip, and the pill must then return to exactly its first position, not to
  // one worked out again from the chip's size.
  g()->on_result({{"t", "sonuc"}, {"task", "rulet"}, {"kazanan", 2}, {"kazanan_ad", "Bot"}, {"olenler", {1}}});
  frames(2);
  EXPECT_FALSE(mod()->_hud->is_visible());
  EXPECT_EQ(g()->_pill->get_position(), home) << "without the chip the pill is back in its corner";
}

}  // namespace
