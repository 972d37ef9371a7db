// What the face rig does near a camera, on a frame clock the test steps: nearness, blinking,
// talking and the jaw, the head and eyes toward targets, whom characters look at, idle gestures,
// going still when dead, free hands, and a pass that leaves nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/math_constants.h"
#include "engine/core/user_args.h"
#include "engine/render/camera3d.h"
#include "scripts/avatar/canlilik.h"
#include "scripts/modlar/aim_mod.h"
#include "tests/scripts/model_fixture.h"

namespace volkaro::test {
namespace {

using eng::Quat;
using eng::Vec3;
using nlohmann::json;

constexpr double kDt = 1.0 / 60.0;

struct LiveFixture : ModelFixture {
  eng::Camera3D* cam = nullptr;
  void SetUp() override {
    ModelFixture::SetUp();
    eng::UserArgs::set_user_args({});
    Canlilik::_ayarlari_oku();
    cam = tree->get_root()->make_child<eng::Camera3D>("cam");
    cam->make_current();
    camera_at(2.0f);
  }
  void TearDown() override {
    ModelFixture::TearDown();
    eng::UserArgs::set_user_args({});
    Canlilik::_ayarlari_oku();
  }
  // The camera at eye height straight ahead of a model at the origin (which faces -z), `d` metres
  // from its feet.
  void camera_at(float d) {
    const float ahead = std::sqrt(std::max(d * d - 1.6f * 1.6f, 0.01f));
    cam->look_at_from_position(Vec3(0, 1.6f, -ahead), Vec3(0, 1.5f, 0));
  }
  void run(double seconds) {
    for (int i = 0, n = int(std::lround(seconds / kDt)); i < n; ++i) frame(kDt);
  }
  static Canlilik* mod_of(ModelBody* m) { return m->_skel->find_child_of_type<Canlilik>(false); }
  ModelBody* at(const Vec3& pos, float yaw = 0.0f, const json& look = json::object()) {
    ModelBody* m = add(look);
    m->set_position(pos);
    m->set_rotation(Vec3(0, yaw, 0));
    return m;
  }
  // The eye midpoint in skeleton space and its world place.
  static Vec3 eyes_s(ModelBody* m) {
    const Canlilik::Geo& g = *mod_of(m)->_g;
    const eng::Transform3D head = m->_skel->get_bone_global_pose(m->_skel->find_bone("mixamorig_Head"));
    return (head * g.hb).xform(0.5f * (g.goz[0] + g.goz[1]));
  }
  // A world point `deg` degrees to the side of the body's facing (toward skeleton +x), at eye height.
  static Vec3 beside(ModelBody* m, float deg, float dist = 2.0f) {
    const float a = glm::radians(deg);
    return m->_skel->get_global_transform().xform(eyes_s(m) + dist * Vec3(std::sin(a), 0, std::cos(a)));
  }
  static float face_yaw(ModelBody* m) {
    const Canlilik::Geo& g = *mod_of(m)->_g;
    const eng::Skeleton3D* s = m->_skel.get();
    const eng::Basis head = s->get_bone_global_pose(s->find_bone("mixamorig_Head")).basis;
    const Vec3 f = eng::basis_orthonormalized(head) * eng::basis_orthonormalized(g.hb.basis) * Vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
  }
  // `measure` on the animated pose of this frame (the modifier left out), then with it again.
  template <class F>
  static auto animated(ModelBody* m, F measure) {
    Canlilik* mod = mod_of(m);
    mod->set_active(false);
    m->_skel->run_modifiers(0.0);
    auto v = measure();
    mod->set_active(true);
    m->_skel->run_modifiers(0.0);
    return v;
  }
  static float jaw_deg(ModelBody* m) {
    Canlilik* mod = mod_of(m);
    const Quat rel = glm::inverse(mod->_cene_rest) * m->_skel->get_bone_pose_rotation(mod->_cene);
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(rel.w))));
  }
};

struct NearRow {
  const char* name;
  float dist;
  bool off_screen, hidden, active;
};
std::ostream& operator<<(std::ostream& o, const NearRow& r) { return o << r.name; }
struct NearTable : LiveFixture, ::testing::WithParamInterface<NearRow> {};

TEST_P(NearTable, ActiveOnlyNearAVisibleOnScreenBodyAndNeverInTheFirstMoments) {
  const NearRow& r = GetParam();
  camera_at(r.dist);
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  ASSERT_TRUE(mod);
  if (r.off_screen) m->_player->set_active(false);
  if (r.hidden) m->hide();
  double became = -1;
  for (int i = 1; i <= 120; ++i) {
    frame(kDt);
    if (mod->is_active() && became < 0) became = i * kDt;
    if (!mod->is_active()) {
      EXPECT_FALSE(mod->Kapak->is_visible()) << i;
      EXPECT_FALSE(mod->AgizIci->is_visible()) << i;
    }
  }
  if (!r.active) {
    EXPECT_LT(became, 0);
    return;
  }
  EXPECT_GT(became, 0.4);
  EXPECT_LE(became, 0.75 + kDt);
}

INSTANTIATE_TEST_SUITE_P(Cases, NearTable,
                         ::testing::Values(NearRow{"far", 8.1f, false, false, false},
                                           NearRow{"near", 7.9f, false, false, true},
                                           NearRow{"off_screen", 7.9f, true, false, false},
                                           NearRow{"hidden", 7.9f, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveFixture, ABlinkClosesTheLidsForEighteenHundredths) {
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  run(1.0);
  ASSERT_TRUE(mod->is_active());
  mod->_kirp_t = -1.0f;
  mod->_kirp_bekle = 0.0f;
  frame(kDt);
  ASSERT_GE(mod->_kirp_t, 0.0f);
  mod->_kirp_cift = false;
  double closed_for = kDt;
  float most = mod->kapali;
  bool shown = false;
  for (int i = 0; i < 60 && mod->_kirp_t >= 0.0f; ++i) {
    frame(kDt);
    if (mod->kapali > 0.0f) closed_for += kDt;
    most = std::max(most, mod->kapali);
    shown = shown || mod->Kapak->is_visible();
  }
  EXPECT_NEAR(closed_for, 0.18, kDt + 1e-6);
  EXPECT_FLOAT_EQ(most, 1.0f);
  EXPECT_TRUE(shown);
  EXPECT_EQ(mod->kapali, 0.0f);
  EXPECT_FALSE(mod->Kapak->is_visible());
}

struct TalkRow {
  const char* sakal;
  float most_deg;
};
std::ostream& operator<<(std::ostream& o, const TalkRow& r) { return o << r.sakal; }
struct TalkTable : LiveFixture, ::testing::WithParamInterface<TalkRow> {};

TEST_P(TalkTable, TalkingOpensTheJawUpToItsLimit) {
  ModelBody* m = at(Vec3(0.0f), 0.0f, {{"sakal", GetParam().sakal}});
  Canlilik* mod = mod_of(m);
  run(1.0);
  // A quiet voice held for a while: the character counts as talking, the jaw moves a little.
  m->talk = 0.07f;
  run(2.0);
  EXPECT_GT(mod->_konus, 0.9f);
  EXPECT_TRUE(mod->AgizIci->is_visible());
  float most = 0;
  for (int i = 0; i < 60; ++i) {
    frame(kDt);
    most = std::max(most, jaw_deg(m));
  }
  EXPECT_GT(most, 0.1f);
  EXPECT_LT(most, 0.2f * GetParam().most_deg);
  // Full voice: the syllables open the jaw to the limit and no further.
  m->talk = 1.0f;
  most = 0;
  for (int i = 0; i < 240; ++i) {
    frame(kDt);
    most = std::max(most, jaw_deg(m));
  }
  EXPECT_LE(most, GetParam().most_deg + 0.01f);
  EXPECT_GT(most, 0.85f * GetParam().most_deg);
  // Silence closes it and hides the mouth.
  m->talk = 0.0f;
  run(1.5);
  EXPECT_LT(jaw_deg(m), 0.01f);
  EXPECT_FALSE(mod->AgizIci->is_visible());
}

INSTANTIATE_TEST_SUITE_P(Beards, TalkTable,
                         ::testing::Values(TalkRow{"yok", 6.0f}, TalkRow{"biyik", 6.0f}, TalkRow{"sakal", 4.0f}),
                         [](const auto& info) { return std::string(info.param.sakal); });

struct TurnRow {
  const char* name;
  float deg;              // where the target is, from the body's facing
  const char* kind;       // "zorla": the model's forced point; "konusan": a talking character there
  const char* hold;       // the arm modifier's hold pose
  bool emote;
  float lo, hi;           // expected head turn toward it, degrees
};
std::ostream& operator<<(std::ostream& o, const TurnRow& r) { return o << r.name; }
struct TurnTable : LiveFixture, ::testing::WithParamInterface<TurnRow> {};

TEST_P(TurnTable, HeadTurnsItsShareWithinItsLimits) {
  const TurnRow& r = GetParam();
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  frame(kDt);
  if (std::string(r.hold).size()) AimMod::of_body(m)->mode = r.hold;
  if (std::string(r.kind) == "zorla") {
    m->bakis = beside(m, r.deg);
  } else {
    const Vec3 p = beside(m, r.deg);
    ModelBody* other = at(Vec3(p.x, 0, p.z), 0.0f);
    other->talk = 1.0f;
  }
  run(3.0);
  if (r.emote) m->play_emote("kollar");
  run(1.5);
  ASSERT_TRUE(mod->is_active());
  const float base = animated(m, [&] { return face_yaw(m); });
  const float turn = face_yaw(m) - base;
  EXPECT_GE(turn, r.lo);
  EXPECT_LE(turn, r.hi);
  if (r.emote) {
    // The head stays, the eyes still follow.
    EXPECT_GT(mod->_goz_bak[0].x, 0.15f);
    EXPECT_GT(mod->_goz_bak[1].x, 0.15f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TurnTable,
    ::testing::Values(TurnRow{"forced_70", 70, "zorla", "", false, 40.0f, 45.3f},
                      TurnRow{"forced_80_ignored", 80, "zorla", "", false, -0.5f, 0.5f},
                      TurnRow{"talker_70", 70, "konusan", "", false, 20.0f, 24.3f},
                      TurnRow{"talker_80_ignored", 80, "konusan", "", false, -0.5f, 0.5f},
                      TurnRow{"handset_30", 30, "zorla", "ahize", false, 1.2f, 2.4f},
                      TurnRow{"emote_30", 30, "zorla", "", true, -0.5f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveFixture, TalkersLookAtEachOtherAndAGunDrawsTheGazeOverATalker) {
  // Two talkers face to face, 2 m apart; the camera off to the side.
  cam->look_at_from_position(Vec3(5, 1.6f, -1), Vec3(0, 1.5f, -1));
  ModelBody* a = at(Vec3(0.0f), 0.0f);
  ModelBody* b = at(Vec3(0, 0, -2), eng::PI<float>);
  // Below full voice, so that a talker's score stays under a gun's.
  a->talk = b->talk = 0.9f;
  run(3.5);
  EXPECT_EQ(mod_of(a)->_hedef_kim.get(), mod_of(b));
  EXPECT_EQ(mod_of(b)->_hedef_kim.get(), mod_of(a));
  // A third, silent but holding a gun, beside b: a turns to it; b has no one else to watch.
  const Vec3 p = beside(a, -25.0f, 2.0f);
  ModelBody* c = at(Vec3(p.x, 0, p.z), eng::PI<float>);
  frame(kDt);
  AimMod::of_body(c)->mode = "silah";
  run(5.0);
  EXPECT_EQ(mod_of(a)->_hedef_kim.get(), mod_of(c));
}

struct GestureRow {
  const char* name;
  bool seated;
  float right_weight;
  std::set<std::string> allowed;
};
std::ostream& operator<<(std::ostream& o, const GestureRow& r) { return o << r.name; }
struct GestureTable : LiveFixture, ::testing::WithParamInterface<GestureRow> {};

TEST_P(GestureTable, IdleGesturesDrawnOnlyWhereTheyFit) {
  const GestureRow& r = GetParam();
  ModelBody* m = at(Vec3(0.0f));
  m->seated = r.seated;
  Canlilik* mod = mod_of(m);
  frame(kDt);
  if (r.right_weight > 0) AimMod::of_body(m)->weights[1] = r.right_weight;
  run(2.0);  // the arm modifier is looked for about once a second
  ASSERT_TRUE(mod->is_active());
  std::set<std::string> drawn;
  for (int i = 0; i < 150; ++i) {
    mod->_jest.clear();
    mod->_bos = 100.0f;
    mod->_jest_bekle = 0.0f;
    frame(kDt);
    ASSERT_FALSE(mod->_jest.empty()) << i;
    drawn.insert(mod->_jest);
  }
  EXPECT_EQ(drawn, r.allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, GestureTable,
                         ::testing::Values(GestureRow{"standing", false, 0.0f, {"omuz", "agirlik", "ense"}},
                                           GestureRow{"seated", true, 0.0f, {"omuz", "ense"}},
                                           GestureRow{"right_hand_busy", false, 0.03f, {"omuz", "agirlik"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveFixture, TheNapeScratchMovesOnlyAFreeRightHand) {
  camera_at(5.0f);  // beyond breathing's reach, which moves the arms a little too
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  run(1.0);
  const int hand = m->_skel->find_bone("mixamorig_RightHand");
  auto hand_pos = [&] { return m->_skel->get_bone_global_pose(hand).origin; };
  for (float weight : {0.0f, 0.03f}) {
    SCOPED_TRACE(weight);
    AimMod* aim = AimMod::of_body(m);
    aim->weights[1] = weight;
    mod->_aim = aim;
    mod->_jest_baslat("ense");
    mod->_jest_t = 1.7f;  // the hand fully there
    mod->_jest_len = 3.4f;
    frame(kDt);
    mod->_jest = "ense";
    mod->_jest_t = 1.7f;
    const Vec3 animated_at = animated(m, hand_pos);
    const float moved = glm::length(hand_pos() - animated_at);
    if (weight == 0.0f) EXPECT_GT(moved, 0.1f);
    else EXPECT_LT(moved, 0.002f);
  }
}

struct DeadRow {
  float slump;
  bool dead;
};
struct DeadTable : LiveFixture, ::testing::WithParamInterface<DeadRow> {};

TEST_P(DeadTable, SlumpedBeyondAThirdClosesTheEyesAndGoesStill) {
  // Lids held open while alive, so no blink gets in the way.
  eng::UserArgs::set_user_args({"canli_kirp=0"});
  Canlilik::_ayarlari_oku();
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  m->talk = 1.0f;
  frame(kDt);
  AimMod* aim = AimMod::of_body(m);
  run(2.0);  // the arm modifier is looked for about once a second
  ASSERT_EQ(mod->_aim.get(), aim);
  aim->slump = GetParam().slump;
  run(0.25 + kDt);
  if (GetParam().dead) {
    EXPECT_FLOAT_EQ(mod->kapali, 1.0f);
    EXPECT_FALSE(mod->AgizIci->is_visible());
    EXPECT_LT(jaw_deg(m), 0.01f);
  } else {
    EXPECT_EQ(mod->kapali, 0.0f);
    EXPECT_TRUE(mod->AgizIci->is_visible());
  }
}

INSTANTIATE_TEST_SUITE_P(Slumps, DeadTable, ::testing::Values(DeadRow{0.31f, true}, DeadRow{0.3f, false}),
                         [](const auto& info) { return std::string(info.param.dead ? "dead" : "alive"); });

TEST_F(LiveFixture, WithoutAnArmModifierBothHandsTalk) {
  ModelBody* m = at(Vec3(0.0f));
  Canlilik* mod = mod_of(m);
  m->talk = 1.0f;
  run(2.0);
  EXPECT_TRUE(mod->_el_bos(0));
  EXPECT_TRUE(mod->_el_bos(1));
  EXPECT_EQ(mod->_mod(), "");
  for (const char* bone : {"mixamorig_LeftHand", "mixamorig_RightHand"}) {
    const int b = m->_skel->find_bone(bone);
    auto pos = [&] { return m->_skel->get_bone_global_pose(b).origin; };
    // Over a second the talking hands are somewhere off their animated place.
    float most = 0;
    for (int i = 0; i < 60; ++i) {
      frame(kDt);
      most = std::max(most, glm::length(pos() - animated(m, pos)));
    }
    EXPECT_GT(most, 0.01f) << bone;
  }
}

TEST_F(LiveFixture, APassLeavesNothingBehind) {
  ModelBody* m = at(Vec3(0.0f));
  m->bakis = beside(m, 40.0f);
  m->talk = 1.0f;
  run(3.0);
  const float once = face_yaw(m);
  // Running the modifiers again on the same animated pose does not turn the head any further.
  for (int i = 0; i < 3; ++i) m->_skel->run_modifiers(0.0);
  EXPECT_NEAR(face_yaw(m), once, 0.5f);
  EXPECT_GT(once - animated(m, [&] { return face_yaw(m); }), 20.0f);
}

}  // namespace
}  // namespace volkaro::test
