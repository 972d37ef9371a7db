// The great escape's tunnels: which faces, supports, grates and wells the dug squares give, how
// faces wind and meet, the merge of rebuild requests, and walking a fresh tunnel crouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;
using eng::Vec3;

namespace {

json oyun(const std::string& phase) {
  return {{"t", "oyun"}, {"task", "kacis"}, {"phase", phase}, {"title", "BÜYÜK KAÇIŞ"}, {"players", {1, 2}}};
}

// Runs the mode inside the started root scene, so the cells, the player and physics take part.
// SetUp enters the play phase as player 1 and leaves no square dug. A test then fills the mode's
// sets by hand and reads either the plain data from _tunel_veri or the nodes that _tunel_kur
// builds under _tunel.
struct KacisTunel : volkaro::test::StartedMain {
  GameUI* g() { return main->game_ui.get(); }
  // Null when the controller hosts no mode or another one, which is what the ASSERT in SetUp
  // catches.
  KacisUI* mod() { return dynamic_cast<KacisUI*>(g()->mod.get()); }
  void SetUp() override {
    StartedMain::SetUp();
    g()->my_id = 1;
    g()->on_state(oyun("kacis"));
    ASSERT_NE(mod(), nullptr);
    frames(2);  // the phase entry's rebuild
    // Cleared after those frames, so the face counts in the tests come from their own squares
    // alone.
    mod()->_kazilan.clear();
  }
  // Writes the set directly, without an event, so a test that wants nodes calls _tunel_kur itself.
  void dig(int x, int z) { mod()->_kazilan.insert(KacisUI::anahtar(x, z)); }
  std::vector<std::string> root_children() {
    std::vector<std::string> out;
    for (int i = 0; i < mod()->_tunel->get_child_count(); ++i) out.push_back(mod()->_tunel->get_child(i)->get_name());
    return out;
  }
};

// Seen from the side the normal points to, every triangle turns counter-clockwise: the renderer's
// front faces, so the tunnel shows from inside.
TEST(KacisYuzey, FacesWindTowardsTheirNormalWithOrWithoutABulge) {
  const float y0 = KacisUI::TY, h = KacisUI::TH;
  struct Case {
    const char* name;
    // a is a corner of the face, u and v its edges, n the normal into the tunnel. In all six rows
    // u x v points against n: for the floor (1,0,0) x (0,0,1) is (0,-1,0). Triangles laid out as
    // a, a+u, a+v would therefore face the wrong way.
    Vec3 a, u, v, n;
    float oyuk;
  } cases[] = {
      {"floor", {-3, y0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.0f},
      {"ceiling", {-3, y0 + h, 1}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, 0.06f},
      {"+x wall", {-2, y0, 1}, {0, 0, -1}, {0, h, 0}, {-1, 0, 0}, 0.08f},
      {"-x wall", {-3, y0, 0}, {0, 0, 1}, {0, h, 0}, {1, 0, 0}, 0.11f},
      {"+z wall", {-3, y0, 1}, {1, 0, 0}, {0, h, 0}, {0, 0, -1}, 0.0f},
      {"-z wall", {-2, y0, 0}, {-1, 0, 0}, {0, h, 0}, {0, 0, 1}, 0.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3> st, col;
    KacisUI::_yuzey(st, c.a, c.u, c.v, c.n, c.oyuk, &col);
    // A face is a grid of 3 by 3 fields with two triangles each, so 54 points. The tests below use
    // 54 as the size of one face.
    ASSERT_EQ(st.size(), 9u * 2u * 3u);
    // The cross product gives the side a triangle faces. A triangle without area gives 0 and fails
    // too.
    for (std::size_t i = 0; i < st.size(); i += 3)
      EXPECT_GT(glm::dot(glm::cross(st[i + 1] - st[i], st[i + 2] - st[i]), c.n), 0.0f) << "triangle " << i / 3;
    // The collision quad is the flat face itself.
    ASSERT_EQ(col.size(), 6u);
    // Measures the distance from the plane through a, which stays 0 even in the rows where the
    // drawn face bulges.
    for (const Vec3& p : col) EXPECT_NEAR(glm::dot(p - c.a, c.n), 0.0f, 1e-6f);
  }
}

TEST(KacisYuzey, WallsOfNeighbouringSquaresMeetExactly) {
  // The +x walls of the squares (-3, 0) and (-3, 1) share the edge at z = 1.
  std::vector<Vec3> a, b;
  // u runs towards -z, so the first wall goes from z = 1 to 0 and the second from z = 2 to 1. The
  // shared edge is the start of one wall and the end of the other.
  const Vec3 n(-1, 0, 0), v(0, KacisUI::TH, 0), u(0, 0, -1);
  KacisUI::_yuzey(a, Vec3(-2, KacisUI::TY, 1), u, v, n, 0.08f, nullptr);
  KacisUI::_yuzey(b, Vec3(-2, KacisUI::TY, 2), u, v, n, 0.08f, nullptr);
  // Neighbouring triangles repeat their corners, so the points are sorted and made unique before
  // the two walls are compared.
  auto edge = [](const std::vector<Vec3>& pts) {
    std::vector<std::array<float, 3>> e;
    for (const Vec3& p : pts)
      if (p.z == 1.0f) e.push_back({p.x, p.y, p.z});
    std::sort(e.begin(), e.end());
    e.erase(std::unique(e.begin(), e.end()), e.end());
    return e;
  };
  const auto ea = edge(a), eb = edge(b);
  EXPECT_EQ(ea.size(), 4u);
  // Compared exactly, not within a tolerance: the smallest difference between the two edges would
  // leave a crack in the drawn wall. The bulge therefore has to vanish at the rim.
  EXPECT_EQ(ea, eb);
  // Their inner points do bulge.
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Vec3& p) { return p.x < -2.0f - 0.04f; }));
}

// Negative sums matter because most dug squares have a negative x. In C++ -4 % 3 is -1, which is
// not 0, so (-8, 4) has no support, while -3 % 3 is 0.
TEST(KacisYuzey, SupportsStandWhereSevenXPlusThirteenZDividesByThree) {
  struct Case {
    int x, z, sum;
    bool support;
  } cases[] = {{-6, 3, -3, true}, {0, 0, 0, true}, {-7, 4, 3, true}, {-8, 4, -4, false}, {2, -1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    // Checks the table itself, so a wrong sum in a row is not taken for a wrong rule.
    ASSERT_EQ(c.x * 7 + c.z * 13, c.sum);
    EXPECT_EQ(KacisUI::destekli(c.x, c.z), c.support);
  }
}

TEST_F(KacisTunel, ASupportSpansAcrossTheRunAndOnlySupportSquaresHaveOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> run;
    // False for a run along x, true for one along z. A square with no dug neighbour gets true as
    // well.
    bool yatay;
  } cases[] = {
      {"along x", {{-4, 0}, {-3, 0}, {-2, 0}}, false},
      {"along z", {{-3, -1}, {-3, 0}, {-3, 1}}, true},
      {"alone", {{-3, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mod()->_kazilan.clear();
    for (auto [x, z] : c.run) dig(x, z);
    const auto t = mod()->_tunel_veri();
    ASSERT_EQ(t.destekler.size(), 1u) << "only (-3, 0) of these has 7x + 13z divisible by 3";
    // The support stands at the middle of its square at floor height: (-3, 0) gives x = -3 + 0.5
    // and z = 0 + 0.5.
    EXPECT_EQ(t.destekler[0].first, Vec3(-2.5f, KacisUI::TY, 0.5f));
    EXPECT_EQ(t.destekler[0].second, c.yatay);
    // Three boxes of 12 triangles with 3 points each, 108 points.
    EXPECT_EQ(t.ucgen.at("tahta").size(), 3u * 12u * 3u) << "two posts and a beam";
  }
}

TEST_F(KacisTunel, AnOpenWellHasNoCeilingUntilTheToiletShuts) {
  const int own = main->my_cell;
  Cell* cell = main->cell_at(own);
  ASSERT_NE(cell, nullptr);
  const auto [kx, kz] = KacisUI::klozet_kare(own);
  // The toilet square is the one square dug, so the whole ceiling list belongs to it: empty while
  // the well is open, one face once it is shut.
  dig(kx, kz);
  cell->klozet_acik = true;
  auto t = mod()->_tunel_veri();
  EXPECT_TRUE(t.ucgen.at("tavan").empty());
  ASSERT_EQ(t.kuyular.size(), 1u);
  EXPECT_NEAR(glm::distance(t.kuyular[0], Vec3(kx + 0.5f, -1.0f, kz + 0.5f)), 0.0f, 1e-5f);
  mod()->_tunel_kur();
  frames(1);
  const auto names = root_children();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Kuyu"), 1);
  // The square stays dug. _tunel_veri reads the cell's flag anew on each call, so no event or
  // rebuild is needed for the data to change.
  cell->klozet_acik = false;
  t = mod()->_tunel_veri();
  EXPECT_EQ(t.ucgen.at("tavan").size(), 54u);
  EXPECT_TRUE(t.kuyular.empty());
}

TEST_F(KacisTunel, AClosedGrateShowsConcreteWithBarsUntilItIsDug) {
  const int gz = 3, x = KacisUI::TEMEL_X + 1;
  mod()->_izgara = {gz};
  dig(x, gz);
  auto t = mod()->_tunel_veri();
  ASSERT_EQ(t.izgaralar.size(), 1u);
  // The normal points from the foundation into the dug square, that is, towards +x.
  EXPECT_EQ(t.izgaralar[0].n, Vec3(1, 0, 0));
  EXPECT_EQ(t.ucgen.at("temel").size(), 54u) << "the -x face only; +z and -z are earth";
  mod()->_tunel_kur();
  frames(1);
  eng::Node* bars = nullptr;
  for (int i = 0; i < mod()->_tunel->get_child_count(); ++i)
    if (mod()->_tunel->get_child(i)->get_name() == "Izgara") bars = mod()->_tunel->get_child(i);
  ASSERT_NE(bars, nullptr);
  // Six upright and three cross bars, told apart by their ends.
  int upright = 0, cross = 0;
  for (int i = 0; i < bars->get_child_count(); ++i) {
    auto* b = static_cast<eng::Node3D*>(bars->get_child(i));
    const Vec3 p = b->get_global_position();
    // An upright's origin lies at half the tunnel height. A cross bar counts as one because it
    // lies above or below that.
    if (std::abs(p.y - (KacisUI::TY + KacisUI::TH * 0.5f)) < 1e-3f) ++upright;
    else ++cross;
  }
  EXPECT_EQ(upright, 6);
  EXPECT_EQ(cross, 3);
  // Opened and dug: the face and its bars are gone.
  mod()->_acik_izgara.insert(KacisUI::anahtar(KacisUI::TEMEL_X, gz));
  // Opened grates and dug squares are separate sets, so both are filled here.
  dig(KacisUI::TEMEL_X, gz);
  t = mod()->_tunel_veri();
  EXPECT_TRUE(t.izgaralar.empty());
  mod()->_tunel_kur();
  frames(1);
  const auto names = root_children();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Izgara"), 0);
}

TEST_F(KacisTunel, OneMeshPerKindInOrderAndOneCollisionBodyFromTheFlatQuads) {
  mod()->_kaya.insert(KacisUI::anahtar(-4, 1));
  mod()->_tugla = {0};
  // Squares -8 to -3, a row of six with 14 undug sides. Digging (-8, 1) as well takes one of them
  // away and adds three, which gives 16 walls. The row also touches the loose brick at z = 0 and
  // the rock at (-4, 1), and (-6, 0) and (-3, 0) carry supports, so each of the seven kinds has
  // something to draw.
  for (int x = KacisUI::TEMEL_X + 1; x <= -3; ++x) dig(x, 0);
  dig(-8, 1);  // its -x neighbour is plain foundation
  mod()->_tunel_kur();
  frames(1);
  const auto t = mod()->_tunel_veri();
  auto names = root_children();
  // Seven meshes and the body; no toilet is open and no grate is set, so no other children appear.
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(mod()->_tunel->get_child(7), mod()->_tunel_govde.get()) << "the collision body comes last";
  names.pop_back();
  EXPECT_EQ(names, (std::vector<std::string>{"Tunel_zemin", "Tunel_toprak", "Tunel_tavan", "Tunel_kaya", "Tunel_temel",
                                             "Tunel_tugla", "Tunel_tahta"}));
  auto* body = dynamic_cast<eng::StaticBody3D*>(mod()->_tunel_govde.get());
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->get_child_count(), 1);
  auto* cs = dynamic_cast<eng::CollisionShape3D*>(body->get_child(0));
  ASSERT_NE(cs, nullptr);
  auto shape = std::dynamic_pointer_cast<eng::ConcavePolygonShape3D>(cs->get_shape());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->get_faces(), t.carpisma);
  // Seven floors, seven ceilings and sixteen walls (one per undug side); supports add nothing.
  EXPECT_EQ(t.carpisma.size(), (7u + 7u + 16u) * 6u);
}

TEST_F(KacisTunel, TenChangingEventsInOneFrameGiveOneRebuild) {
  // Entering the phase has already built the tunnel, so the count is compared with this value and
  // not with 0.
  const int before = mod()->tunel_kurulum;
  for (int i = 0; i < 10; ++i)
    g()->on_event({{"t", "olay"}, {"task", "kacis"}, {"tur", "kazildi"}, {"id", 2}, {"kare", {-3 - i, 0}}, {"ne", ""}});
  EXPECT_EQ(mod()->tunel_kurulum, before) << "nothing before the end of the frame";
  frames(1);
  EXPECT_EQ(mod()->tunel_kurulum, before + 1);
  EXPECT_EQ(mod()->_tunel_veri().ucgen.at("zemin").size(), 10u * 54u);
  // Further frames without a change must not build again, so the request has to be cleared once it
  // is served.
  frames(2);
  EXPECT_EQ(mod()->tunel_kurulum, before + 1);
}

TEST_F(KacisTunel, ThePlayerWalksTheNewTunnelCrouchedAndCannotStand) {
  const int own = main->my_cell;
  Cell* cell = main->cell_at(own);
  ASSERT_NE(cell, nullptr);
  cell->klozet_acik = true;
  const auto [kx, kz] = KacisUI::klozet_kare(own);
  // Five squares west of the toilet. The toilet square itself is left out because _asagi_in has to
  // dig it.
  for (int i = 1; i <= 5; ++i) dig(kx - i, kz);
  mod()->_asagi_in(own);
  EXPECT_TRUE(mod()->_kazili(kx, kz)) << "the toilet square is dug at once";
  // The way down takes some frames; the player counts as underground at its end.
  ASSERT_TRUE(run_until([&] { return mod()->_yer_alti; }, 120));
  Player* p = main->player.get();
  p->set_physics_process(true);  // as in play
  EXPECT_TRUE(p->crouched);
  EXPECT_TRUE(p->alcak_tavan);
  frames(30);
  const Vec3 start = p->get_global_position();
  EXPECT_NEAR(start.y, KacisUI::TY, 0.1f) << "standing on the tunnel floor";
  // A quarter turn about y takes the forward direction from -z to -x.
  p->set_rotation({0, static_cast<float>(M_PI / 2), 0});  // facing west
  main->hud->move = {0.0f, -1.0f};  // the stick forward
  frames(120);
  main->hud->move = {0.0f, 0.0f};
  const Vec3 now = p->get_global_position();
  EXPECT_LT(now.x, start.x - 1.5f) << "walked west along the tunnel";
  EXPECT_NEAR(now.y, KacisUI::TY, 0.1f);
  EXPECT_NEAR(now.z, start.z, 0.1f);
  p->toggle_crouch();
  EXPECT_TRUE(p->crouched) << "no standing under the low ceiling";
  // A fall below the floor by more than two metres puts it back on the own toilet square.
  p->set_global_position({now.x, KacisUI::TY - 2.05f, now.z});
  // Called directly, so no physics step moves the player between the fall and the check.
  mod()->process(1.0 / 60.0);
  EXPECT_NEAR(p->get_global_position().x, kx + 0.5f, 1e-4f);
  EXPECT_NEAR(p->get_global_position().z, kz + 0.5f, 1e-4f);
}

}  // namespace
