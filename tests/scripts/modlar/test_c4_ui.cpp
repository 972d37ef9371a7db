// Pass-the-bomb's interface, fed recorded room-server messages: the holder, the beep's time law,
// the pass request and its lock, malformed messages, the charges in the hands, the doors and the
// way home.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/main_fixture.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

// A bare call leaves out "bomba". The extra object is merged last, so a key given there replaces
// the default of the same name.
json oyun(const std::string& phase, json extra = json::object()) {
  json d = {{"t", "oyun"}, {"task", "c4"}, {"phase", phase}, {"title", "C4"}, {"players", {1, 2, 3}}};
  d.update(extra);
  return d;
}
json olay(const std::string& tur, json extra = json::object()) {
  json d = {{"t", "olay"}, {"task", "c4"}, {"tur", tur}};
  d.update(extra);
  return d;
}

// The mode hosted by a controller with no world: what it decides and what it keeps.
struct C4Test : volkaro::test::UiFixture {
  // The tree owns the controller: add_child takes the unique_ptr and hands back this plain
  // pointer, so it is good only as long as the tree.
  GameUI* g = nullptr;
  std::vector<json> decisions;
  void SetUp() override {
    UiFixture::SetUp();
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = 1;
    // Connected before a test sends its first message, so the vector holds each decision in order
    // and its size tells a request that went out from one that was held back.
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
  }
  // The cast gives null while no mode is hosted or when the hosted one is of another type, which
  // is why the tests assert on it after their first state.
  C4UI* mod() const { return dynamic_cast<C4UI*>(g->mod.get()); }
  // Steps the mode alone, not the tree. The 1e-9 keeps rounding in the summed time from adding a
  // step, and zero seconds runs no step at all.
  void frames(double seconds, double step = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += step) mod()->process(step);
  }
};

TEST_F(C4Test, TheBeepSpeedsUpWithTheHoldTimeAndAPassRestartsIt) {
  g->on_state(oyun("bomba", {{"bomba", 2}}));
  ASSERT_NE(mod(), nullptr);
  // The period falls in a straight line from 1.0 s to 0.3 s over 35 s of holding and then stays
  // there: at 17.5 s it is 1.0 - 0.7 * 17.5 / 35 = 0.65.
  struct Case {
    double held, period;
  } cases[] = {{0.0, 1.0}, {17.5, 0.65}, {35.0, 0.3}, {50.0, 0.3}};
  double held = 0.0;
  for (const Case& c : cases) {
    // The hold time adds up inside the mode from row to row, so only the difference is run: 0,
    // 17.5, 17.5 and 15 seconds.
    frames(c.held - held);
    held = c.held;
    // In the first row frames() runs nothing, so this tiny step is what makes the mode work out a
    // period without moving the hold time noticeably.
    mod()->process(1e-6);
    EXPECT_NEAR(mod()->_period, c.period, 0.01) << "after " << c.held << " s";
  }
  g->on_event(olay("verdi", {{"kime", 3}, {"kimden", 2}}));
  EXPECT_EQ(mod()->holder, 3);
  mod()->process(1e-6);
  EXPECT_NEAR(mod()->_period, 1.0, 0.01) << "the new holder starts slow";
  // The LED is lit for the first 14 % of every period: one beep per period.
  const int before = mod()->_beeps;
  // Over these 10 s the period shrinks from 1.0 to 0.8, about 0.9 on average, so some 11 beeps are
  // due. The 0.01 s step is far shorter than the lit part, 0.112 s at the least, so no beep is
  // stepped over.
  frames(10.0, 0.01);
  EXPECT_NEAR(mod()->_beeps - before, 10 / 0.9, 2.0);
}

TEST_F(C4Test, AStateWithoutAUsableHolderKeepsTheHolder) {
  g->on_state(oyun("anons", {{"bomba", 2}}));
  ASSERT_NE(mod(), nullptr);
  EXPECT_EQ(mod()->holder, 2);
  std::vector<json> states = {oyun("anons")};  // no holder at all
  // A string, a null, a fraction and an array: none is a whole number, so each must be passed over
  // without throwing and without being turned into an id.
  for (const json& bad : {json("3"), json(nullptr), json(2.5), json::array({3})})
    states.push_back(oyun("anons", {{"bomba", bad}}));
  for (const json& d : states) {
    g->on_state(d);
    EXPECT_EQ(mod()->holder, 2) << d.dump();
  }
  // A good id after the bad ones still gets through, so the holder was kept and not frozen.
  g->on_state(oyun("anons", {{"bomba", 3}}));
  EXPECT_EQ(mod()->holder, 3);
}

TEST_F(C4Test, MalformedEventsChangeNothingAndThrowNothing) {
  g->on_state(oyun("bomba", {{"bomba", 2}}));
  ASSERT_NE(mod(), nullptr);
  // The receiver or the victim has the wrong type or is absent, the kind is unknown though its
  // receiver is valid, the kind is a number, or the whole message is an array.
  const std::vector<json> bad = {
      olay("verdi", {{"kime", "3"}, {"kimden", 2}}), olay("verdi", {{"kime", nullptr}, {"kimden", 2}}),
      olay("verdi", {{"kimden", 2}}),                olay("patlama", {{"kim", "2"}}),
      olay("patlama"),                               olay("bilinmez", {{"kime", 3}}),
      json{{"t", "olay"}, {"task", "c4"}, {"tur", 7}}, json::array(),
  };
  for (const json& e : bad) {
    EXPECT_NO_THROW(g->on_event(e)) << e.dump();
    EXPECT_EQ(mod()->holder, 2) << e.dump();
    EXPECT_FALSE(mod()->_boomed) << e.dump();
  }
  // Fields of the wrong type in a result: text for "verilen", an array for "patlayan", a number
  // for the name. Only the absence of a throw is checked.
  for (const json& r : {json{{"t", "sonuc"}, {"task", "c4"}, {"round", 1}, {"rounds", 2}, {"verilen", "x"}},
                        json{{"t", "sonuc"}, {"task", "c4"}, {"round", 1}, {"rounds", 2}, {"patlayan", json::array()},
                             {"patlayan_ad", 5}}})
    EXPECT_NO_THROW(g->on_result(r)) << r.dump();
}

TEST_F(C4Test, APassIsAskedOnceUntilTheAnswerOrTwoSecondsPass) {
  g->on_state(oyun("bomba", {{"bomba", 1}}));
  ASSERT_NE(mod(), nullptr);
  mod()->do_action("ver:2");
  mod()->do_action("ver:3");  // held back: a request is out
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"ver", 2}}));
  // Still inside the two-second lock. The refused press that follows must not start the lock anew,
  // or the one 0.2 s later would be refused as well.
  frames(1.9);
  mod()->do_action("ver:3");
  EXPECT_EQ(decisions.size(), 1u);
  frames(0.2);
  mod()->do_action("ver:3");
  ASSERT_EQ(decisions.size(), 2u);
  EXPECT_EQ(decisions[1], (json{{"ver", 3}}));
  // The answer frees the lock at once.
  g->on_event(olay("verdin"));
  mod()->do_action("ver:2");
  EXPECT_EQ(decisions.size(), 3u);
  // Not the holder, or not a pass: nothing.
  g->on_event(olay("verdi", {{"kime", 2}, {"kimden", 1}}));
  // Outlasts the lock of the third request, so the silence below cannot be put down to a request
  // still waiting.
  frames(2.1);
  for (const char* a : {"ver:3", "al:3", "ver:", "ver:x3"}) mod()->do_action(a);
  EXPECT_EQ(decisions.size(), 3u);
}

TEST_F(C4Test, TheBannerFollowsTheHolderUntilTheExplosion) {
  g->on_state(oyun("bomba", {{"bomba", 1}}));
  ASSERT_NE(mod(), nullptr);
  EXPECT_EQ(mod()->banner().first, "BOMBA SENDE");
  g->on_event(olay("verdi", {{"kime", 2}, {"kimden", 1}}));
  // Searching backwards from position 0 makes rfind a prefix test, which leaves the holder's name
  // after it open.
  EXPECT_EQ(mod()->banner().first.rfind("BOMBA: ", 0), 0u);
  EXPECT_TRUE(mod()->doors_open());
  g->on_event(olay("patlama", {{"kim", 2}}));
  EXPECT_TRUE(mod()->_boomed);
  EXPECT_EQ(mod()->banner(), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_FALSE(mod()->hedef(false));
}

// The mode in a started root scene: the charge in the hands, the doors, the way home.
struct C4World : volkaro::test::StartedMain {
  GameUI* g() { return main->game_ui.get(); }
  C4UI* mod() { return dynamic_cast<C4UI*>(g()->mod.get()); }
  // The own id is set before the state arrives, because the mode compares the holder with it. A
  // failed assertion in here ends only this helper, and the calling test runs on.
  void enter(const std::string& phase, int holder) {
    g()->my_id = 1;
    g()->on_state(oyun(phase, {{"bomba", holder}}));
    ASSERT_NE(mod(), nullptr);
  }
  Cell* own() { return main->cell_at(main->my_cell); }
};

TEST_F(C4World, TheHolderHoldsTheChargeInTheLeftHandUntilItPasses) {
  enter("anons", 1);
  Player* p = main->player.get();
  ASSERT_TRUE(p);
  ASSERT_TRUE(mod()->_fp);
  // The hand and the mode share one node, so passing the charge has to empty both; the checks
  // after the pass look at each.
  EXPECT_EQ(p->hand(0).node.get(), mod()->_fp.get());
  EXPECT_EQ(p->hand(0).want_name, "c4");
  EXPECT_TRUE(p->hands_full());
  EXPECT_TRUE(mod()->_vignette && mod()->_vignette->is_visible());
  g()->on_event(olay("verdi", {{"kime", 2}, {"kimden", 1}}));
  // Here frames() counts tree frames, not seconds as in C4Test.
  frames(2);
  EXPECT_FALSE(mod()->_fp);
  EXPECT_FALSE(p->hands_full());
  EXPECT_FALSE(mod()->_vignette->is_visible());
}

TEST_F(C4World, OnlyUnlockedDoorsOpenAndShut) {
  ASSERT_GE(main->cells.size(), 3u);
  // Locked before the mode starts, so the opening of the doors already meets a locked one.
  main->cells[2]->locked = true;
  enter("anons", 2);
  g()->on_state(oyun("bomba", {{"bomba", 2}}));
  frames(2);
  for (std::size_t k = 0; k < main->cells.size(); ++k)
    EXPECT_EQ(main->cells[k]->door_open, k != 2) << "cell " << k;
  main->cells[2]->set_door(true, true);  // a locked door left open by someone else
  // Going home shuts the unlocked doors and leaves the locked one as it was found, so the
  // expectation turns round: now only cell 2 is open.
  mod()->_bring_home();
  frames(2);
  for (std::size_t k = 0; k < main->cells.size(); ++k)
    EXPECT_EQ(main->cells[k]->door_open, k == 2) << "cell " << k;
}

TEST_F(C4World, TheWayHomeDependsOnTheDistance) {
  // Holder 0 is none of the listed players, so the own player walks home with empty hands.
  enter("bomba", 0);
  Player* p = main->player.get();
  ASSERT_TRUE(p && own());
  const eng::Vec3 home = own()->spawn_world();
  // Three bands of distance from the spawn point: 0.9 m is left alone, 2 m is moved at once, 3 m
  // is moved behind a curtain. The limits lie somewhere between the rows.
  struct Case {
    float away;
    bool moved, fade;
  } cases[] = {{0.9f, false, false}, {2.0f, true, false}, {3.0f, true, true}};
  for (const Case& c : cases) {
    const eng::Vec3 from = home + eng::Vec3(0.0f, 0.0f, c.away);
    p->set_global_position(from);
    mod()->_bring_home();
    // Looked up right after the call, because the curtain has removed itself by the time the
    // frames below are over.
    EXPECT_EQ(g()->_root->find_child("IsinlanmaPerdesi", true) != nullptr, c.fade) << c.away;
    frames(60);  // the fade's full second
    const eng::Vec3 at = p->get_global_position();
    const eng::Vec3 want = c.moved ? home : from;
    EXPECT_NEAR(at.x, want.x, 0.05f) << c.away;
    EXPECT_NEAR(at.z, want.z, 0.05f) << c.away;
    EXPECT_EQ(g()->_root->find_child("IsinlanmaPerdesi", true), nullptr) << "the curtain is gone";
  }
}

TEST_F(C4World, TheOwnExplosionGoesOffAheadAlongTheViewAndNobodysAtTheFirstCell) {
  enter("bomba", 1);
  Player* p = main->player.get();
  ASSERT_TRUE(p);
  const eng::Vec3 feet(3.9f, 0.0f, 2.0f);
  p->set_global_position(feet);
  p->set_rotation(eng::Vec3(0.0f, eng::PI<float> / 2.0f, 0.0f));  // facing -x
  p->set_pitch(-0.6f);                                              // looking down: the heading stays level
  frames(1);
  // The blast lies 1.2 m ahead and 1 m above the feet: (3.9, 0, 2) gives (2.7, 1, 2). If the pitch
  // counted, the reach along x would shrink to 1.2 * cos(0.6), about 0.99 m, and miss the
  // tolerance.
  const eng::Vec3 own = mod()->_blast_point(1);
  EXPECT_NEAR(own.x, feet.x - 1.2f, 0.02f);
  EXPECT_NEAR(own.y, feet.y + 1.0f, 0.02f);
  EXPECT_NEAR(own.z, feet.z, 0.02f);
  // A player with no avatar in the world: the first cell, a metre up.
  const eng::Vec3 nobody = mod()->_blast_point(77);
  const eng::Vec3 first = main->cell_at(0)->get_global_position();
  EXPECT_NEAR(glm::length(nobody - (first + eng::Vec3(0.0f, 1.0f, 0.0f))), 0.0f, 1e-3f);
}

}  // namespace
