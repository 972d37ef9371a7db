// The prison cell: its construction, live state, world points and seeded decoration, built with the
// world kit in a bare scene tree.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/audio/audio_player.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/render_gather.h"
#include "engine/physics/physics_body.h"
#include "scripts/world/cell.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/scripts/node_walk.h"

namespace volkaro::test {
namespace {

using eng::Vec3;
constexpr float PI = 3.14159265358979f;

void expect_vec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct CellTest : KitTest {
  Cell* make(int k, bool build = true) {
    auto c = std::make_unique<Cell>();
    c->w = w;
    c->index = k;
    c->number = 11 + k;
    c->set_position(Vec3(0, 0, (k - 3.5f) * 6.6f));
    Cell* cell = w->add_child(std::move(c));
    if (build) {
      cell->start(cell->build(nullptr));
      for (int i = 0; i < 10 && !cell->built; ++i) frames(1);
      EXPECT_TRUE(cell->built);
    }
    return cell;
  }
  float door_yaw(Cell* c) { return c->door_pivot->get_rotation().y; }
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60.0))); }
};

// --- construction ------------------------------------------------------------------------------

TEST_F(CellTest, TheFuseBoxStandsFlushWithTheDoorWallAndTheKeptPartsStayApart) {
  Cell* c = make(0);
  const eng::AABB box = w->_bounds(c->fuse_box.get(), c);
  EXPECT_NEAR(box.end().x, 2.0f, 1e-3f);
  EXPECT_NEAR(box.get_center().y, Cell::FUSE_POS.y, 1e-3f);
  ASSERT_TRUE(c->fuse_door);
  EXPECT_EQ(c->fuse_door->get_name(), "power_box_01_door");
  // The door's pieces were merged among themselves and still swing with the pivot.
  EXPECT_NE(c->door_pivot->find_child("Birlesik", false), nullptr);
  EXPECT_FALSE(c->door_pivot->is_sync_to_physics());
  // The toilet moves as a whole and each screw on its own, so they merge only within themselves:
  // the toilet's body into its two materials, each screw likewise, and the hidden hole not at all.
  ASSERT_EQ(c->klozet_vidalar.size(), 4u);
  EXPECT_EQ(c->klozet_parca.size(), 4u + 4u * 4u + 2u);
  EXPECT_EQ(all_of<eng::MeshInstance3D>(c->klozet.get()).size(), 2u + 4u * 2u);
  for (const auto& v : c->klozet_vidalar) {
    EXPECT_TRUE(c->klozet->is_ancestor_of(v.get()));
    EXPECT_EQ(all_of<eng::MeshInstance3D>(v.get()).size(), 2u);
  }
  EXPECT_EQ(all_of<eng::MeshInstance3D>(c->klozet_delik.get()).size(), 2u);
  EXPECT_FALSE(c->klozet->is_ancestor_of(c->klozet_delik.get()));
  // No chalkboard picture ships: the drawn slate with an empty label.
  ASSERT_TRUE(c->board_label);
  EXPECT_EQ(c->board_label->text, "");
  EXPECT_EQ(c->door_label->text, "11");
  EXPECT_EQ(c->pc_label->text, "NASIL\nOYNANIR?");
}

TEST_F(CellTest, TheBlanketIsTheSharedOneInCellsZeroAndFourAndItsOwnElsewhere) {
  Cell* c0 = make(0);
  Cell* c4 = make(4);
  Cell* c1 = make(1);
  EXPECT_EQ(c0->blanket->material_override, w->mats.at("blanket"));
  EXPECT_EQ(c4->blanket->material_override, w->mats.at("blanket"));
  EXPECT_NE(c1->blanket->material_override, w->mats.at("blanket"));
  EXPECT_NE(c1->blanket->material_override, nullptr);
}

// --- live state: door --------------------------------------------------------------------------

TEST_F(CellTest, DoorOpensOnceReversesFromWhereItIsAndTheInstantFormIsSilent) {
  Cell* c = make(0);
  c->set_door(true);
  c->set_door(true);  // the second open changes nothing
  EXPECT_TRUE(c->door_open && c->door_busy);
  EXPECT_EQ(c->door_sounds.size(), 1u);
  seconds(0.4);
  const float mid = door_yaw(c);
  EXPECT_GT(mid, 0.3f);
  EXPECT_LT(mid, 100.0f * PI / 180.0f - 0.1f);
  // Closing mid-swing starts at the current angle and takes the full 0.8 s.
  c->set_door(false);
  frames(1);
  EXPECT_NEAR(door_yaw(c), mid, 0.05f);
  seconds(0.6);
  EXPECT_TRUE(c->door_busy);
  EXPECT_GT(door_yaw(c), 0.0f);
  seconds(0.3);
  EXPECT_FALSE(c->door_busy);
  EXPECT_NEAR(door_yaw(c), 0.0f, 1e-4f);

  // Instant: at the end pose at once, never busy, no sound.
  const auto sounds = c->door_sounds.size();
  c->set_door(true, true);
  EXPECT_FALSE(c->door_busy);
  EXPECT_NEAR(door_yaw(c), 100.0f * PI / 180.0f, 1e-4f);
  seconds(1.0);
  EXPECT_EQ(c->door_sounds.size(), sounds);
}

TEST_F(CellTest, TheDelayedDoorSoundIsNotCancelledAndDoesNothingOnceTheCellIsGone) {
  Cell* c = make(0);
  c->set_door(true);
  c->set_door(false);  // a later call does not cancel the creak of the first
  seconds(1.0);
  std::multiset<std::string> heard;
  for (const auto& [p, s] : c->door_sounds) heard.insert(s);
  EXPECT_EQ(heard, (std::multiset<std::string>{"latch", "creak", "slam", "click"}));
  // Freed before its delayed steps: they find no cell and do nothing.
  c->set_door(true);
  c->set_door(false);
  w->remove_child(c);
  seconds(1.0);
  SUCCEED();
}

// From the corridor, a shut door shows the room only through its window; open or swinging, the
// whole doorway shows it. The locker straight across the room, seen from the door's height of a
// hand, lies below what the window shows.
TEST_F(CellTest, FromTheCorridorAShutDoorShowsTheRoomOnlyThroughItsWindow) {
  Cell* c = make(0);
  auto* cam = w->make_child<eng::Camera3D>("Goz");
  cam->make_current();
  auto locker_seen = [&](const Vec3& eye_local) {
    cam->look_at_from_position(c->to_global(eye_local), c->to_global(Cell::LOCKER_POS + Vec3(0, 0.9f, 0)));
    eng::RenderGather g;
    eng::gather_world(tree->get_root(), cam, 1.5f, g);
    int seen = 0, kept = 0;
    for (const eng::DrawItem& d : g.items)
      if (d.instance && c->locker_door->is_ancestor_of(d.instance)) {
        ++kept;
        seen += d.in_view;
      }
    EXPECT_GT(kept, 0);  // hidden or not, it is still gathered for its shadows
    return seen > 0;
  };
  struct Case {
    const char* what;
    float yaw_deg;  // the door's
    bool visible = true;
    Vec3 eye;
    bool seen;
  };
  const Case cases[] = {
      {"shut, from low down", 0.0f, true, {4.0f, 1.0f, 0.5f}, false},
      {"shut, level with its window", 0.0f, true, {4.0f, 1.62f, 0.5f}, true},
      {"a degree open", 1.0f, true, {4.0f, 1.0f, 0.5f}, true},
      {"open", 100.0f, true, {4.0f, 1.0f, 0.5f}, true},
      {"shut but not drawn", 0.0f, false, {4.0f, 1.0f, 0.5f}, true},
      {"shut, from inside the room", 0.0f, true, {1.0f, 1.0f, 0.5f}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->door_pivot->set_rotation(Vec3(0, k.yaw_deg * PI / 180.0f, 0));
    c->door_pivot->set_visible(k.visible);
    EXPECT_EQ(locker_seen(k.eye), k.seen);
  }
  // The same through the door's own state changes.
  c->door_pivot->set_visible(true);
  c->set_door(true);
  frames(2);
  EXPECT_TRUE(locker_seen({4.0f, 1.0f, 0.5f}));
  c->set_door(false);
  seconds(0.5);
  EXPECT_TRUE(c->door_busy);
  EXPECT_TRUE(locker_seen({4.0f, 1.0f, 0.5f}));
  seconds(0.6);
  EXPECT_FALSE(c->door_busy);
  EXPECT_FALSE(locker_seen({4.0f, 1.0f, 0.5f}));
}

// --- live state: handset -----------------------------------------------------------------------

TEST_F(CellTest, AFinishedFlyBackGivesOneLoudKlakAndAHangUpAtHomeNone) {
  Cell* c = make(0);
  c->set_handset_lifted(false);
  EXPECT_TRUE(c->phone_sounds.empty());
  c->set_handset_lifted(true);
  ASSERT_EQ(c->phone_sounds.size(), 1u);
  EXPECT_EQ(c->phone_sounds.back(), (std::pair<std::string, float>{"catal", -4.0f}));
  EXPECT_FALSE(c->handset_home);
  eng::Transform3D from = c->handset_rest_world();
  from.origin += Vec3(-0.8f, -0.4f, 0.3f);
  c->slip_handset(from);
  seconds(0.3);
  EXPECT_FALSE(c->handset_home);
  seconds(0.4);
  EXPECT_TRUE(c->handset_home);
  EXPECT_TRUE(c->handset->get_transform().is_equal_approx(eng::Transform3D(), 1e-4f));
  // The hang-up's start is replaced on the same speaker: what is heard last is the +3 dB klak.
  ASSERT_GE(c->phone_sounds.size(), 2u);
  EXPECT_EQ(c->phone_sounds.back(), (std::pair<std::string, float>{"klak", 3.0f}));
  EXPECT_FLOAT_EQ(c->phone_speaker->get_volume_db(), 3.0f);
  const auto n = c->phone_sounds.size();
  seconds(0.5);
  EXPECT_EQ(c->phone_sounds.size(), n);
}

// --- live state: fuse box and power ------------------------------------------------------------

TEST_F(CellTest, FuseTransitionsFollowTheirOrderOfPrecedence) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // states set (and settled) first
    std::string state;
    float yaw_at_03;  // the fuse door's yaw 0.3 s later
    std::vector<std::string> sounds;
    int sparks_amount;
    bool one_shot;
    int effects;
  };
  const std::vector<Case> cases = {
      {"bozuk from tamir: ajar and silent", {"tamir"}, "bozuk", Cell::FUSE_AJAR, {}, 40, false, -1},
      {"kilit from normal: ajar in 0.3 s, silent, a burst", {}, "kilit", Cell::FUSE_AJAR, {}, 80, true, 2},
      {"bozuk from normal: blown open with its sound", {}, "bozuk", NAN, {"sigorta_ac"}, 40, false, -1},
      {"normal after bozuk: closes, sound 0.5 s later", {"bozuk"}, "normal", NAN, {"sigorta_kapa"}, 40, false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cell* c = make(0);
    for (const auto& s : k.before) {
      c->set_fuse(s);
      seconds(1.0);
    }
    c->fuse_sounds.clear();
    c->spark_effects = 0;
    c->set_fuse(k.state);
    seconds(0.3);
    frames(1);
    if (!std::isnan(k.yaw_at_03)) {
      EXPECT_NEAR(c->fuse_door->get_rotation().y, k.yaw_at_03, 1e-3f);
    }
    seconds(0.5);
    EXPECT_EQ(c->fuse_sounds, k.sounds);
    EXPECT_EQ(c->fuse_sparks->get_amount(), k.sparks_amount);
    EXPECT_EQ(c->fuse_sparks->one_shot, k.one_shot);
    if (k.effects >= 0) {
      EXPECT_EQ(c->spark_effects, k.effects);
    }
    EXPECT_EQ(c->fuse_sign->is_visible(), k.state != "normal");
    w->remove_child(c);
  }
}

TEST_F(CellTest, PowerOnSequenceRepairsTheBoxAndBringsTheLightBackInOneBurst) {
  Cell* c = make(0);
  c->set_power(false);
  EXPECT_TRUE(c->emergency->is_visible());
  const int before = c->power_requests;
  c->power_on_sequence();
  EXPECT_EQ(c->fuse_state, "tamir");
  seconds(0.3);
  EXPECT_TRUE(c->power);
  seconds(0.05);
  EXPECT_FALSE(c->power);
  seconds(0.5);
  EXPECT_TRUE(c->power);
  EXPECT_FALSE(c->emergency->is_visible());
  // Five switches inside 0.69 s: all within the electric sound's 1.5 s window, so one is heard.
  EXPECT_EQ(c->power_requests - before, 5);
}

// --- live state: board -------------------------------------------------------------------------

TEST_F(CellTest, BoardFittingCentresTheTitleShrinksLongTextAndNeverReachesZero) {
  const auto short_fit = Cell::fit_board("OY\nKim kazanacak sence?");
  EXPECT_EQ(short_fit.font_size, 64);
  EXPECT_GT(short_fit.pad, 0);
  const auto long_fit = Cell::fit_board("BASLIK\n" + std::string(120, 'W'));
  EXPECT_LT(long_fit.font_size, 64);
  EXPECT_GE(long_fit.font_size, 1);
  EXPECT_LE(long_fit.width, 690.0f + 1.0f);
  EXPECT_LE(long_fit.block_h, 425.0f + 1.0f);
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "satir\n";
  EXPECT_EQ(Cell::fit_board(many).font_size, 1);

  Cell* c = make(0);
  c->set_board_text("OY\nKim kazanacak sence?");
  seconds(3.0);
  const std::string& shown = c->board_label->text;
  std::string nbsp;
  for (int i = 0; i < short_fit.pad; ++i) nbsp += "\xC2\xA0";
  EXPECT_EQ(shown, nbsp + "OY\nKim kazanacak sence?");
  EXPECT_EQ(c->board_label->font_size, 64);
  c->set_board_text("");
  EXPECT_EQ(c->board_label->text, "");
}

// --- live state: toilet, lock and reset --------------------------------------------------------

TEST_F(CellTest, ScrewsShowAsTakenOutAndZeroClearsTheLooseCopies) {
  Cell* c = make(0);
  c->klozet_vida_sok(0, 0.2);
  c->klozet_vida_sok(9, 0.2);  // out of range: ignored
  seconds(0.8);
  EXPECT_EQ(c->klozet_dusen.size(), 1u);
  c->klozet_vida(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->klozet_vidalar[i]->is_visible(), i >= 2) << i;
  expect_vec(c->klozet_vidalar[2]->get_position(), c->klozet_vida_rest[2]);
  c->klozet_vida(0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(c->klozet_vidalar[i]->is_visible());
  EXPECT_TRUE(c->klozet_dusen.empty());
}

TEST_F(CellTest, ALockedCellIgnoresFlickerAndAResetBringsEveryCellToRest) {
  Cell* open = make(0);
  Cell* locked = make(5);
  locked->lock_empty();
  EXPECT_FALSE(locked->is_processing());
  locked->flicker();
  EXPECT_EQ(locked->flicker_left, 0.0);
  EXPECT_FALSE(locked->lamp_light->is_visible());
  locked->set_ringing(true);
  seconds(0.2);
  EXPECT_EQ(locked->phone_light->light_energy, 0.0f);  // no ringing animation while locked
  for (Cell* c : {open, locked}) {
    c->set_door(true);
    c->set_ringing(true);
    c->set_power(false);
    c->set_fuse("bozuk");
    c->set_board_text("X");
    c->set_handset_lifted(true);
    c->set_locker(true);
    c->klozet_ac(true, false);
  }
  seconds(0.2);
  for (Cell* c : {open, locked}) {
    c->mac_sonrasi();
    EXPECT_FALSE(c->locked);
    EXPECT_TRUE(c->is_processing());
    EXPECT_FALSE(c->door_open || c->door_busy || c->ringing || c->locker_open);
    EXPECT_TRUE(c->power && c->handset_home);
    EXPECT_EQ(c->fuse_state, "normal");
    EXPECT_EQ(c->board_label->text, "");
    EXPECT_TRUE(c->lamp_light->is_visible());
    EXPECT_TRUE(c->klozet_acik);  // the great escape resets the toilet itself
  }
}

// --- world points ------------------------------------------------------------------------------

TEST_F(CellTest, WorldPointsComeFromTheCellFrame) {
  Cell* before = make(3, false);
  expect_vec(before->pc_world(), before->get_global_position());
  Cell* c0 = make(0);
  Cell* c7 = make(7);
  expect_vec(c0->spawn_world(), Vec3(0, 0, -21.2f));
  expect_vec(c7->spawn_world(), Vec3(0, 0, 25.0f));
  expect_vec(c0->klozet_vida_yeri(4), c0->klozet_world());
  expect_vec(c0->klozet_vida_yeri(-1), c0->klozet_world());
  expect_vec(c0->klozet_world(), Vec3(1.5f, 0.3f, -2.54f) + c0->get_global_position());
  // The toilet point stays where the toilet stands shut; a screw follows it.
  const Vec3 screw = c0->klozet_vida_yeri(0);
  c0->klozet_ac(true, false);
  expect_vec(c0->klozet_world(), Vec3(1.5f, 0.3f, -2.54f) + c0->get_global_position());
  EXPECT_GT(glm::length(c0->klozet_vida_yeri(0) - screw), 0.3f);
  expect_vec(c7->locker_world(), Vec3(-1.41f, 1.2f, -0.22f) + c7->get_global_position());
}

// --- seeded decoration -------------------------------------------------------------------------

TEST_F(CellTest, DecorationIsSeededPerIndexWithFiveKindsAndOneRadioAtMost) {
  const std::map<int, int> tally = {{0, 4}, {1, 0}, {2, 9}, {3, 7}, {4, 0}, {5, 12}, {6, 10}, {7, 0}};
  std::set<std::vector<std::string>> layouts;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    Cell* c = make(k);
    EXPECT_EQ(c->tally_count, tally.at(k));
    EXPECT_EQ(static_cast<bool>(c->tally_label), tally.at(k) > 0);
    EXPECT_EQ(c->chosen_props.size(), 5u);
    EXPECT_EQ(std::set<std::string>(c->chosen_props.begin(), c->chosen_props.end()).size(), 5u);
    const bool raf = std::count(c->chosen_props.begin(), c->chosen_props.end(), "raf") > 0;
    const bool masa = std::count(c->chosen_props.begin(), c->chosen_props.end(), "masa") > 0;
    if (!c->radio) EXPECT_EQ(c->radio_at, "");
    else EXPECT_EQ(c->radio_at, raf ? "raf" : masa ? "masa" : "");
    layouts.insert(c->chosen_props);
  }
  EXPECT_GT(layouts.size(), 3u);  // the cells differ
}

TEST_F(CellTest, TheSameIndexBuildsTheSameDecorationTwice) {
  auto layout = [this](Cell* c) {
    std::vector<std::string> out = c->chosen_props;
    out.push_back(c->radio_at);
    out.push_back(std::to_string(c->book_count));
    out.push_back(c->tally_label ? c->tally_label->text : "");
    for (auto* d : all_of<eng::Decal>(c)) {
      const Vec3 p = d->get_position();
      char b[64];
      std::snprintf(b, sizeof b, "%.4f,%.4f,%.4f", p.x, p.y, p.z);
      out.push_back(b);
    }
    return out;
  };
  for (int k : {2, 5}) {
    const auto a = layout(make(k));
    const auto b = layout(make(k));
    EXPECT_EQ(a, b) << k;
  }
}

// --- merged and separate meshes ----------------------------------------------------------------

// One cell built in a bare world at a quality tier, with or without the merge of its static
// meshes, and pictured from inside.
struct CellPixels : RenderTest {
  void TearDown() override {
    RenderTest::TearDown();
    Dunya::birlestirme = true;
    Dunya::seviye = 1;
    Dunya::apply_quality(nullptr, 1);
  }
  std::vector<eng::Image> pictures(int tier, bool merged) {
    Dunya::birlestirme = merged;
    Dunya::seviye = tier;
    auto* w = tree_->get_root()->add_child(std::make_unique<KitWorld>());
    w->_make_materials();
    w->_build_environment();
    Dunya::apply_quality(w, tier);
    auto c = std::make_unique<Cell>();
    c->w = w;
    c->index = 2;
    c->number = 13;
    Cell* cell = w->add_child(std::move(c));
    cell->start(cell->build(nullptr));
    for (int i = 0; i < 10 && !cell->built; ++i) tree_->iteration(1.0 / 60.0);
    EXPECT_TRUE(cell->built);
    // Frozen: no flicker, and no dust drifting differently in the two builds.
    cell->set_process(false);
    for (auto* p : all_of<eng::CPUParticles3D>(cell)) p->set_visible(false);
    const Vec3 eye = cell->spawn_world() + Vec3(0, 1.6f, 0);
    std::vector<eng::Image> out;
    for (const Vec3& at : {Cell::DOOR_CENTER, Vec3(-1.5f, 0.6f, -1.9f), Vec3(-1.2f, 1.2f, 2.6f)}) {
      auto* cam = w->make_child<eng::Camera3D>("Goz");
      cam->fov = 75.0f;
      cam->look_at_from_position(eye, at);
      cam->make_current();
      render(96, 64);
      out.push_back(render(96, 64));
      w->remove_child(cam);
    }
    tree_->get_root()->remove_child(w);
    return out;
  }
};

TEST_F(CellPixels, AMergedCellDrawsTheSamePictureAsItsSeparateMeshesAtTiersZeroAndOne) {
  for (int tier : {0, 1}) {
    const auto separate = pictures(tier, false);
    const auto merged = pictures(tier, true);
    ASSERT_EQ(separate.size(), merged.size());
    for (std::size_t v = 0; v < separate.size(); ++v) {
      const eng::Image& a = separate[v];
      const eng::Image& b = merged[v];
      ASSERT_EQ(a.width(), b.width());
      ASSERT_EQ(a.height(), b.height());
      long long sum = 0, lit = 0;
      int off = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
          const int d = std::max({std::abs(R(a, x, y) - R(b, x, y)), std::abs(G(a, x, y) - G(b, x, y)),
                                  std::abs(B(a, x, y) - B(b, x, y))});
          sum += d;
          lit += lum(a, x, y);
          off += d > 24;
        }
      const double n = static_cast<double>(a.width()) * a.height();
      // Not a black frame compared with another: the room is lit and seen.
      EXPECT_GT(lit / n, 8.0) << "tier " << tier << " view " << v;
      EXPECT_LT(sum / n, 1.5) << "tier " << tier << " view " << v;
      EXPECT_LE(off, static_cast<int>(0.01 * n)) << "tier " << tier << " view " << v;
    }
  }
}

}  // namespace
}  // namespace volkaro::test
