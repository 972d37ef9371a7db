// The in-game screen harness on a started root scene: the fake room of four and the game's state
// and secret, the screens of the table and a mode's screen asked for another game, the staged
// average-number reveal (whose numbers must give its own average and target), and the
// searchlight yard's own staged screens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/projektor_isik.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "engine/render/camera3d.h"
#include "engine/ui/label.h"
#include "protocol/modes.h"
#include "scripts/core/main.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/modlar/oyunici_test.h"
#include "scripts/modlar/ortalama_ui.h"
#include "scripts/modlar/projektor_ui.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/modlar/yalanci_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "tests/support/test_env.h"

using nlohmann::json;

namespace volkaro::test {
namespace {

namespace pj = volkaro::projektor;

// The staged sample must be a valid protocol message and also correct arithmetic: 26 + 9 + 7 + 22
// = 64, the average is 16 and the target 8. The distances are 18, 1, 1 and 14, so 9 and 7 share
// the win.
TEST(OyunIciSample, TheStagedRevealAddsUp) {
  const json d = OyunIciTest::ortalama_goster();
  std::string why;
  ASSERT_TRUE(volkaro::protocol::read_mode_message("ortalama", d, &why)) << why;
  std::vector<int> numbers;
  double sum = 0.0;
  for (const json& e : d["sayilar"]) {
    numbers.push_back(e["sayi"].get<int>());
    sum += e["sayi"].get<double>();
  }
  EXPECT_EQ(numbers, (std::vector<int>{26, 9, 7, 22}));
  const double avg = d["ortalama"].get<double>(), target = d["hedef"].get<double>();
  // Exact comparison of doubles works here because 64 / 4 and 16 / 2 have no rounding error; a
  // sample with a fractional average could need a tolerance.
  EXPECT_EQ(avg, sum / numbers.size());
  EXPECT_EQ(target, avg / 2.0);
  // The winners are exactly those nearest the target.
  double best = 1e9;
  for (int n : numbers) best = std::min(best, std::fabs(n - target));
  std::vector<int> nearest;
  // The winners are collected in list order, so the sample has to name them in the order of its
  // entries.
  for (const json& e : d["sayilar"])
    if (std::fabs(e["sayi"].get<double>() - target) == best) nearest.push_back(e["id"].get<int>());
  EXPECT_EQ(d["kazananlar"].get<std::vector<int>>(), nearest);
}

class StagedMain : public Main {
 public:
  void step(double delta) { _process(delta); }
};

// Starts the real root scene in a scene tree and steps it at 60 frames per second, so the tests
// can call OyunIciTest::sahnele and look at the controller, the mode and the world it leaves
// behind. The tree owns the scene; main is a plain pointer that is valid only until TearDown
// resets the tree. Staging often continues over later frames, which is why checks follow frames or
// run_until and seldom come straight after the call.
struct OyunIci : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  StagedMain* main = nullptr;

  void SetUp() override {
    const std::string dir = make_temp_dir("oyunici");
    // The temporary user directory and the arguments are process-wide and must be in place before
    // the scene is created, or start-up would run with other values. The server argument points at
    // the local machine.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:1"});
    // The input map is a singleton that outlives the tree, so actions left by an earlier test are
    // erased before a new scene starts.
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    // The cast is valid because the factory just passed in creates exactly this type.
    main = static_cast<StagedMain*>(tree->set_current_scene([] { return std::make_unique<StagedMain>(); }));
    // Start-up gets at most 600 frames, ten simulated seconds. The loop ends either way, and the
    // assertion after it tells readiness from running out of frames.
    for (int i = 0; i < 600 && !main->hazir_mi; ++i) tree->iteration(1.0 / 60.0);
    ASSERT_TRUE(main->hazir_mi);
    ASSERT_TRUE(main->game_ui && main->net && main->player);
  }
  void TearDown() override {
    // The tree goes first, so the scene is torn down while its arguments are still set.
    tree.reset();
    eng::UserArgs::set_user_args({});
  }
  GameUI& g() { return *main->game_ui; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree->iteration(1.0 / 60.0);
  }
  template <class F>
  bool run_until(F pred, int max_frames = 600) {
    // The condition is tested before each frame, so one that already holds costs no time. Testing
    // it once more at the end counts a success on the very last frame.
    for (int i = 0; i < max_frames && !pred(); ++i) frames(1);
    return pred();
  }
  template <class T>
  static bool open(const eng::Ref<T>& r) {
    // A node queued for deletion can still be referenced until the tree frees it, so it counts as
    // closed.
    return r && !r->is_queued_for_deletion();
  }
  static std::string pill_text(eng::Node* n) {
    if (!n) return "";
    // Searches depth first and returns the first label with text; empty labels are passed over,
    // and a null node gives an empty string.
    if (auto* l = dynamic_cast<eng::Label*>(n); l && !l->get_text().empty()) return l->get_text();
    for (int i = 0; i < n->get_child_count(); ++i)
      if (std::string t = pill_text(n->get_child(i)); !t.empty()) return t;
    return "";
  }
  ProjektorUI* projektor() { return dynamic_cast<ProjektorUI*>(g().mod.get()); }
};

TEST_F(OyunIci, TheFakeRoomAndEachGamesScreens) {
  struct Case {
    const char* what;
    harness::Args args;
    bool ok;
    std::function<void(OyunIci&)> check;
  };
  // All cases run on one started scene, so each call must also clear what the previous case
  // staged. The order matters: the refused screen follows a chalkboard game, and its check expects
  // no mode and no panel.
  const Case cases[] = {
      {"no arguments: a guesser's chalkboard card in the call phase", {}, true,
       [](OyunIci& t) {
         EXPECT_FALSE(t.g().mod);
         EXPECT_EQ(t.g().state["task"], "tahta");
         EXPECT_EQ(t.g().state["phase"], "telefon");
         EXPECT_EQ(t.g().secret["yazan"], false);
         EXPECT_EQ(pill_text(t.g()._pill.get()), "KARA TAHTA");
         EXPECT_TRUE(open(t.g()._card));
       }},
      {"a mode's screen asked for another game", {{"oyun", "tahta"}, {"ekran", "ortalama_sonuc"}}, false,
       [](OyunIci& t) {
         EXPECT_FALSE(t.g().mod);
         EXPECT_FALSE(open(t.g()._panel));
       }},
      {"the card of a player who does not hold the bomb", {{"oyun", "c4"}, {"bomba", "2"}}, true,
       [](OyunIci& t) {
         auto* c = dynamic_cast<C4UI*>(t.g().mod.get());
         ASSERT_TRUE(c);
         // The argument names player 2 while this player is 1, which makes it the card of someone
         // not holding the bomb.
         EXPECT_EQ(c->holder, 2);
         EXPECT_EQ(c->phase(), "bomba");
         EXPECT_TRUE(open(c->card));
       }},
      {"the roulette card in the game's own phase", {{"oyun", "rulet"}}, true,
       [](OyunIci& t) {
         auto* r = dynamic_cast<RuletUI*>(t.g().mod.get());
         ASSERT_TRUE(r);
         EXPECT_TRUE(open(r->card));
       }},
      {"the liar's vote", {{"oyun", "yalanci"}, {"ekran", "yalanci_oy"}, {"oy", "3"}}, true,
       [](OyunIci& t) {
         auto* y = dynamic_cast<YalanciUI*>(t.g().mod.get());
         ASSERT_TRUE(y);
         EXPECT_EQ(y->voted, 3);
         // The phase is read from the mode and from the controller, since a screen that moved only
         // one of them would leave the two disagreeing.
         EXPECT_EQ(y->state["phase"], "oylama");
         EXPECT_EQ(t.g().state["phase"], "oylama");
         EXPECT_EQ(y->secret["esya_ad"], "KIRMIZI PONPONLU BERE");
         EXPECT_TRUE(open(y->_votes));
       }},
      {"the roulette chip of the player's own turn", {{"oyun", "rulet"}, {"ekran", "rulet_bar"}}, true,
       [](OyunIci& t) {
         auto* r = dynamic_cast<RuletUI*>(t.g().mod.get());
         ASSERT_TRUE(r);
         EXPECT_EQ(r->holder, OyunIciTest::BEN);
         EXPECT_EQ(r->turn_left, 4.0);
         EXPECT_EQ(r->alive, (std::vector<int>{1, 2, 3, 4}));
         EXPECT_TRUE(r->_hud && r->_hud->is_visible());
       }},
      {"the help of a mode with its own staging stays the controller's", {{"oyun", "kimkim"}, {"ekran", "yardim"}}, true,
       [](OyunIci& t) {
         ASSERT_TRUE(t.g().mod);
         EXPECT_EQ(t.g().secret["hat"], 3);
         // A room of four leaves three candidates once the player is taken out.
         EXPECT_EQ(t.g().secret["adaylar"].size(), 3u);
         EXPECT_TRUE(open(t.g()._overlay));
         // The help overlay belongs to the controller, so the mode's own panel must stay shut even
         // though the mode stages screens itself.
         EXPECT_FALSE(open(t.g().mod->panel));
       }},
      {"a task not in the title table", {{"oyun", "boyle_oyun_yok"}}, true,
       [](OyunIci& t) {
         // An unknown task is still staged and reported as a success, but without a mode and with
         // an empty title pill.
         EXPECT_FALSE(t.g().mod);
         EXPECT_EQ(pill_text(t.g()._pill.get()), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OyunIciTest::sahnele(*main, c.args), c.ok);
    frames(2);
    EXPECT_EQ(main->net->my_id, 1);
    EXPECT_EQ(g().my_id, 1);
    // The size is asserted, not just expected, because the loop below indexes four entries.
    ASSERT_EQ(main->net->players.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(main->net->players[i]["id"], i + 1);
      // Cells count from 0 and player ids from 1, so player 1 is in cell 0.
      EXPECT_EQ(main->net->players[i]["cell"], i);
    }
    EXPECT_EQ(g().state["players"], json({1, 2, 3, 4}));
    EXPECT_TRUE(g().is_visible());
    c.check(*this);
  }
}

TEST_F(OyunIci, TheAverageRevealReadsSixteenHalvedToEight) {
  std::vector<std::string> board;
  // The listener is attached before the staging so that nothing written to the board during the
  // call is missed.
  g().board_written.connect(&g(), [&board](const std::string& s) { board.push_back(s); });
  ASSERT_TRUE(OyunIciTest::sahnele(*main, {{"oyun", "ortalama"}, {"ekran", "ortalama_sonuc"}}));
  auto* o = dynamic_cast<OrtalamaUI*>(g().mod.get());
  ASSERT_TRUE(o);
  // Four numbers take 0.28 * 4 + 1.35 = 2.47 s, or 148 whole frames; 60 more allow a second for
  // the staging to start the reveal.
  ASSERT_TRUE(run_until([&] { return o->_reveal_done; }, static_cast<int>(OrtalamaUI::reveal_length(4) * 60) + 60));
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board.back(), "ORT 16 / 2 = 8");
  auto* who = dynamic_cast<eng::Label*>(o->panel ? o->panel->find_child("kazananlar", true) : nullptr);
  ASSERT_TRUE(who);
  // Two names appear because 9 and 7 are both one away from the target 8.
  EXPECT_EQ(who->get_text(), "Kerem, Ayşe");
}

TEST_F(OyunIci, TheRouletteAimSeatsTheOthersAndAimsAtPlayerTwo) {
  ASSERT_TRUE(OyunIciTest::sahnele(*main, {{"oyun", "rulet"}, {"ekran", "rulet_hedef"}}));
  auto* r = dynamic_cast<RuletUI*>(g().mod.get());
  ASSERT_TRUE(r);
  // The look turns to player 2 after 1.2 s, and the aim locks it a moment later.
  frames(72);
  ASSERT_TRUE(run_until([&] { return r->_aim_id == 2; }, 120)) << r->_aim_id;
  for (int id : {2, 3, 4}) {
    ASSERT_TRUE(main->remotes.count(id)) << id;
    EXPECT_TRUE(main->remotes.at(id).seated) << id;
    // Each of the others must be placed at the seat the mode itself computes, or the aim would
    // look for them somewhere else.
    EXPECT_NEAR(glm::length(main->remotes.at(id).target - r->_seat_of(id)), 0.0f, 1e-4) << id;
  }
}

TEST_F(OyunIci, TheYardsCountSendsTheBotsToTheirCovers) {
  ASSERT_TRUE(OyunIciTest::sahnele(*main, {{"oyun", "projektor"}, {"ekran", "sayim"}}));
  ProjektorUI* p = projektor();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->phase(), "sayim");
  EXPECT_TRUE(main->game_on);
  for (int id : {2, 3, 4}) {
    EXPECT_TRUE(main->is_bot(id)) << id;
    EXPECT_TRUE(main->remotes.count(id)) << id;
  }
  // The runs are entered one after another, so the test waits until all three exist before reading
  // any of them.
  ASSERT_TRUE(run_until([&] { return p->_bot_yol.size() == 3; }, 120));
  // Bots 2, 3 and 4 run to covers 10, 15 and 2, each half a second after the one before.
  const int covers[3] = {10, 15, 2};
  for (int id : {2, 3, 4}) {
    // Bot ids start at 2, so id - 2 indexes the list: bot 3 takes entry 1, which is cover 15.
    const pj::Nokta c = pj::SIPERLER[covers[id - 2]];
    const auto& run = p->_bot_yol.at(id);
    EXPECT_FLOAT_EQ(run.b.x, static_cast<float>(c.x)) << id;
    EXPECT_FLOAT_EQ(run.b.z, static_cast<float>(c.z)) << id;
    EXPECT_EQ(run.d, 2600.0) << id;
  }
  EXPECT_EQ(p->_bot_yol.at(3).s - p->_bot_yol.at(2).s, 500u);
}

TEST_F(OyunIci, TheHuntStagesItsScreens) {
  struct Case {
    const char* what;
    harness::Args args;
    std::function<void(OyunIci&, ProjektorUI&)> check;
  };
  const Case cases[] = {
      {"the default screen: the hunt after 20 s with the bots crouched at their covers", {}, [](OyunIci& t, ProjektorUI& p) {
         EXPECT_EQ(p.phase(), "av");
         // The hunt's clock is still exactly 20000 ms although dozens of frames have run since the
         // staging, so the staged moment stands still.
         EXPECT_EQ(p._gecen_ms, 20000.0);
         // Calling isiklar again with the same number must give equal parameters, which keeps the
         // staged lights the same on each run.
         EXPECT_EQ(p._parametre, ProjektorUI::isiklar(4242));
         for (int id : {2, 3, 4}) {
           const pj::Nokta c = pj::SIPERLER[ProjektorUI::test_siper(id)];
           const auto& r = t.main->remotes.at(id);
           ASSERT_TRUE(r.root) << id;
           EXPECT_FLOAT_EQ(r.target.x, static_cast<float>(c.x)) << id;
           EXPECT_FLOAT_EQ(r.target.z, static_cast<float>(c.z)) << id;
         }
       }},
      {"at a cover, seen from above", {{"yer", "5"}, {"ust", "1"}, {"t", "45"}}, [](OyunIci& t, ProjektorUI& p) {
         EXPECT_EQ(p._gecen_ms, 45000.0);
         const eng::Vec3 at = t.main->player->get_global_position();
         EXPECT_FLOAT_EQ(at.x, static_cast<float>(pj::SIPERLER[5].x));
         EXPECT_FLOAT_EQ(at.z, static_cast<float>(pj::SIPERLER[5].z));
         // Facing the yard's centre (40, 0, 0).
         const eng::Vec3 to = eng::Vec3(40.0f, 0.0f, 0.0f) - at;
         // At yaw 0 the player faces -z and a positive yaw turns left, hence both minus signs. A
         // target straight along +x gives atan2(-1, 0), which is -90 degrees, a quarter turn to
         // the right.
         EXPECT_NEAR(t.main->player->yaw(), std::atan2(-to.x, -to.z), 1e-4);
         auto* cam = dynamic_cast<eng::Camera3D*>(t.main->find_child("UstKamera", true));
         ASSERT_TRUE(cam);
         EXPECT_TRUE(cam->is_current());
         EXPECT_EQ(cam->fov, 60.0f);
         const eng::Vec3 eye = cam->get_global_position();
         // The camera sits 30 above the yard's centre and 18 towards +z.
         EXPECT_NEAR(glm::length(eye - eng::Vec3(40.0f, 30.0f, 18.0f)), 0.0f, 1e-4);
       }},
      {"a search warning on covers 10, 4 and 0", {{"ekran", "arama"}}, [](OyunIci&, ProjektorUI& p) {
         EXPECT_EQ(p._aramalar.size(), 3u);
         for (int c : {10, 4, 0}) EXPECT_TRUE(p._aramalar.count(c)) << c;
       }},
      {"another player caught", {{"ekran", "yakalandi"}}, [](OyunIci&, ProjektorUI& p) {
         EXPECT_TRUE(p._yakalanan.count(3));
         // Player 3 is caught, and this player's own flag must not change with it.
         EXPECT_FALSE(p._ben_yakalandim);
       }},
      {"the player caught", {{"ekran", "izle"}}, [](OyunIci&, ProjektorUI& p) { EXPECT_TRUE(p._ben_yakalandim); }},
      {"by the guard post", {{"ekran", "kopek"}}, [](OyunIci& t, ProjektorUI&) {
         const eng::Vec3 at = t.main->player->get_global_position();
         // The spot is given relative to the guard post, so the test still holds if the post is
         // moved.
         const eng::Vec3 want = ProjektorUI::NOBET + eng::Vec3(3.2f, 0.0f, 1.4f);
         EXPECT_NEAR(at.x, want.x, 1e-4);
         EXPECT_NEAR(at.z, want.z, 1e-4);
         EXPECT_NEAR(t.main->player->pitch(), -12.0f * eng::PI<float> / 180.0f, 1e-4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arguments are copied because the case is const and each case needs the same game added.
    harness::Args a = c.args;
    a["oyun"] = "projektor";
    ASSERT_TRUE(OyunIciTest::sahnele(*main, a));
    ProjektorUI* p = projektor();
    ASSERT_TRUE(p);
    // The yard is built over several frames. Waiting for it to exist and for the building flag to
    // clear keeps the checks from reading a half-made scene.
    ASSERT_TRUE(run_until([&] { return p->_avlu && !p->_avlu_kuruluyor; }, 120));
    // 40 frames are about 0.67 s, enough for the view from above that comes 0.3 s after the phase
    // is entered.
    frames(40);  // the staging follows the phase's entry, the view from above 0.3 s after it
    c.check(*this, *p);
    // The next case starts from the menu's world again, as a new run would.
    g().reset_after_match();
    // Two frames let the reset settle before the next case stages its own yard.
    frames(2);
  }
}

}  // namespace
}  // namespace volkaro::test
