// The great escape's end for one player: the seeded forest, who the spectator may watch and how it
// switches, and going home, twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/input/input_events.h"
#include "engine/ui/label.h"
#include "engine/render/camera3d.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;
using eng::Vec3;

namespace {

TEST(KacisOrman, TheSameSeedGivesTheSameForestAndTheLaneStaysOpen) {
  const Vec3 c(-19.5f, 0.0f, 3.5f);
  const auto a = KacisUI::orman(c), b = KacisUI::orman(c);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  // At most 40 trees are tried, and those landing in the lane are left out, so the count must come
  // out lower.
  EXPECT_LT(a.size(), 40u) << "some candidates fall in the lane";
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].p, b[i].p);
    EXPECT_EQ(a[i].h, b[i].h);
    EXPECT_GE(a[i].h, 5.0f);
    EXPECT_LE(a[i].h, 9.0f);
    // Distance west of the given point: with c.x = -19.5 the trees stand between x = -24.5 and x =
    // -47.5.
    const float west = c.x - a[i].p.x;
    EXPECT_GE(west, 5.0f);
    EXPECT_LE(west, 28.0f);
    // The lane is 11 m wide around z = 3.5 + 1.5 = 5, so from -0.5 to 10.5, and 20 m long. Farther
    // west a tree may stand in that strip.
    EXPECT_FALSE(std::abs(a[i].p.z - (c.z + 1.5f)) < 5.5f && west < 20.0f) << "a tree in the lane";
  }
  const auto other = KacisUI::orman(c, 78);
  // The first tree is compared only when both counts are equal, and then the other forest is not
  // empty either.
  EXPECT_TRUE(other.size() != a.size() || other[0].p != a[0].p) << "another seed, another forest";
}

struct KacisSon : volkaro::test::StartedMain {
  GameUI* g() { return main->game_ui.get(); }
  KacisUI* mod() { return dynamic_cast<KacisUI*>(g()->mod.get()); }
  void SetUp() override {
    StartedMain::SetUp();
    g()->my_id = 1;
    // Players 2, 3 and 5 are people, 4 a bot; all but the own have an avatar.
    json players = json::array();
    // Cells count from 0, so player 1 lives in cell 0. The bot flag in this list is what keeps
    // player 4 from being watched.
    for (int id = 1; id <= 5; ++id)
      players.push_back({{"id", id}, {"ad", "P" + std::to_string(id)}, {"hucre", id - 1}, {"bot", id == 4}});
    main->net->players = players;
    for (int id = 2; id <= 5; ++id) {
      // The avatars are put together by hand, a root under the scene and a body under the root,
      // and are in place before the state below starts the mode.
      auto* root = main->make_child<eng::Node3D>("Uzak" + std::to_string(id));
      root->set_global_position(Vec3(2.0f, 0.0f, KacisUI::hucre_z(id - 1)));
      auto m = std::make_unique<ModelBody>();
      main->remotes[id].model = root->add_child(std::move(m));
      main->remotes[id].root = root;
    }
    g()->on_state({{"t", "oyun"}, {"task", "kacis"}, {"phase", "kacis"}, {"title", "BÜYÜK KAÇIŞ"},
                   {"players", {1, 2, 3, 4, 5}}});
    ASSERT_NE(mod(), nullptr);
    frames(2);
  }
};

TEST_F(KacisSon, TheSpectatorSkipsBotsAndTheEscapedAndWraps) {
  // With 5 escaped, 4 a bot and 1 the own player, only 2 and 3 are left to watch.
  mod()->_kacanlar.insert(5);
  EXPECT_EQ(mod()->_izlenebilir(), (std::vector<int>{2, 3}));
  mod()->_kactim = 1;
  mod()->_izle_baslat();
  EXPECT_EQ(mod()->_izlenen, 2);
  EXPECT_FALSE(main->remotes[2].model->is_visible()) << "the camera sits inside the watched head";
  struct Step {
    // With two players to watch, a step either way goes to the other one; stepping back from 2
    // wraps round to 3.
    int yon, watched;
  } steps[] = {{1, 3}, {1, 2}, {-1, 3}, {-1, 2}, {-1, 3}};
  for (const Step& s : steps) {
    mod()->_izle_degistir(s.yon);
    EXPECT_EQ(mod()->_izlenen, s.watched);
  }
  // The last step left 3 watched, so the body of 2, hidden while the camera sat in its head, must
  // show again.
  EXPECT_TRUE(main->remotes[2].model->is_visible());
  // The watched player escapes: the view moves on in the same frame; after the last, nobody.
  mod()->_kacanlar.insert(3);
  mod()->_izle_kare();
  EXPECT_EQ(mod()->_izlenen, 2);
  mod()->_kacanlar.insert(2);
  mod()->_izle_kare();
  EXPECT_EQ(mod()->_izlenen, 0) << "the bot is never watched";
  ASSERT_TRUE(mod()->_izle_ad);
  EXPECT_EQ(mod()->_izle_ad->get_text(), "İzlenecek kimse yok");
}

TEST_F(KacisSon, TheSpectatorEyeIsLowerForACrouchingPlayerAndThePitchIsBounded) {
  mod()->_kactim = 1;
  mod()->_izle_baslat();
  ASSERT_EQ(mod()->_izlenen, 2);
  const Vec3 root = main->remotes[2].root->get_global_position();
  // Dragging up 100 pixels turns the view by 0.5, so 0.005 a pixel. 1000 pixels would make 5.0 and
  // are held at 1.1.
  struct Case {
    bool crouched;
    float drag_up, eye, pitch_offset;
  } cases[] = {{false, 0, 1.6f, 0.0f}, {true, 0, 1.0f, 0.0f}, {false, 100, 1.6f, 0.5f}, {false, 1000, 1.6f, 1.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag_up);
    // The drag adds to the offset, so it goes back to zero for each row to stand alone.
    mod()->_izle_bakis = eng::Vec2(0.0f);
    main->remotes[2].model->crouched = c.crouched;
    if (c.drag_up > 0) {
      auto ev = std::make_shared<eng::InputEventScreenDrag>();
      ev->relative = eng::Vec2(0.0f, -c.drag_up);
      mod()->_input(*ev);
    }
    EXPECT_NEAR(mod()->_izle_bakis.y, c.pitch_offset, 1e-5f);
    // The camera is placed by the per-frame step, at the eye height above the watched root: 1.6 m
    // standing, 1.0 m crouched.
    mod()->_izle_kare();
    EXPECT_NEAR(glm::distance(mod()->_kam->get_global_position(), root + Vec3(0, c.eye, 0)), 0.0f, 1e-4f);
  }
}

TEST_F(KacisSon, GoingHomeTakesEverythingAwayAndIsSafeTwice) {
  const int own = main->my_cell;
  // An open toilet, a running count, the escape scene and the spectator bar are all set up first,
  // so going home has each of them to undo.
  main->cell_at(own)->klozet_acik = true;
  mod()->_kactim = 1;
  mod()->_sayim_uyari(1000.0);
  mod()->_kacis_sahnesi(json{"x", 3});  // not two numbers: the exit at (-19, 0)
  frames(2);
  ASSERT_TRUE(mod()->_dis);
  ASSERT_TRUE(mod()->_kam);
  EXPECT_TRUE(mod()->_kam->is_current());
  EXPECT_TRUE(main->player->busy);
  EXPECT_LT(glm::distance(mod()->_figur->get_global_position(), Vec3(-19.0f, 0.0f, 0.0f)), 1e-3f);
  mod()->_izle_baslat();
  ASSERT_TRUE(mod()->_izle_bar);
  // The second round starts with everything already gone and must end in the same state, without
  // touching a node that no longer exists.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    mod()->_eve_don();
    frames(1);
    EXPECT_FALSE(mod()->_dis);
    EXPECT_FALSE(mod()->_kam);
    EXPECT_FALSE(mod()->_izle_bar);
    EXPECT_FALSE(mod()->_tunel);
    EXPECT_FALSE(mod()->_gardiyan);
    EXPECT_FALSE(mod()->_tur);
    EXPECT_EQ(mod()->_kactim, 0);
    EXPECT_EQ(mod()->_izlenen, 0);
    EXPECT_FALSE(main->player->busy);
    EXPECT_TRUE(main->player->camera->is_current());
    EXPECT_LT(glm::distance(main->player->get_global_position(), main->cell_at(own)->spawn_world()), 1e-3f);
    EXPECT_FALSE(main->cell_at(own)->klozet_acik);
    EXPECT_FALSE(main->hud->izleyici);
    for (int id = 2; id <= 5; ++id) EXPECT_TRUE(main->remotes[id].model->is_visible());
    // Searches the scene itself by name, since a cleared pointer in the mode does not prove that
    // the node left the tree.
    for (int i = 0; i < main->get_child_count(); ++i) EXPECT_NE(main->get_child(i)->get_name(), "KacisDisari");
  }
}

}  // namespace
