// The local player in a built cell: the seat and its transitions, the cord's leash, the telephone
// handset from the hook to the ear and back, the hands' poses and held items, and the own emotes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/anim/skeleton.h"
#include "engine/input/input.h"
#include "engine/physics/collision_object.h"
#include "engine/render/camera3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/cell.h"
#include "scripts/world/mirror.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/player.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/tools/assetgen_fixture.h"
#include "tests/support/kept_env.h"

namespace volkaro::test {
namespace {

using eng::Vec3;
// Frame length the timings are counted in. Waits become whole frames, so the checks below sit a
// few frames either side of a duration, not exactly on it.
constexpr double DT = 1.0 / 60.0;
constexpr float DEG = 3.14159265f / 180.0f;

// Distance on the floor plane only. Height is dropped, so the player's origin at floor level can
// be compared with a hook or chair at another height.
float hdist(const Vec3& a, const Vec3& b) { return glm::length(eng::Vec2(a.x - b.x, a.z - b.z)); }

struct PlayerCell : KitTest {
  // A member, so it is constructed before SetUp() overwrites the variable and destroyed after
  // TearDown() has run.
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  Cell* cell = nullptr;
  Player* p = nullptr;
  int stopped = 0;  // emote_stopped emissions

  // The order matters: the asset path is set before the base fixture and the cell start up, the
  // cell must be built before its spawn point is used, and the player must have its hand modifier
  // before a test poses a hand. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    eng::Input::singleton().reset();
    KitTest::SetUp();
    auto c = std::make_unique<Cell>();
    c->w = w;
    // Places the cell 23.1 down the z axis, so a local position mistaken for a world one shows up
    // as a large error.
    c->set_position(Vec3(0, 0, -3.5f * 6.6f));
    cell = w->add_child(std::move(c));
    cell->start(cell->build(nullptr));
    // Building takes a varying number of frames. The cap of 10 turns a build that never ends into
    // a failed ASSERT instead of a hang.
    for (int i = 0; i < 10 && !cell->built; ++i) frames(1);
    ASSERT_TRUE(cell->built);
    p = w->add_child(std::make_unique<Player>());
    p->set_physics_process(true);
    p->set_global_position(cell->spawn_world());
    p->emote_stopped.connect(p, [this] { ++stopped; });
    for (int i = 0; i < 10 && !p->hand_mod(); ++i) frames(1);
    ASSERT_TRUE(p->hand_mod()) << "the own body builds its skeleton on entering the tree";
  }
  // The input singleton outlives the test, so it is reset here as well as in SetUp(). Otherwise
  // held input could carry over into the next test.
  void TearDown() override {
    KitTest::TearDown();
    eng::Input::singleton().reset();
  }
  // Rounds to the nearest frame on each call, so split waits are rounded separately: 0.34 s is
  // 20.4 frames and runs 20, 0.25 s runs 15, 0.08 s runs 5.
  void seconds(double s) { frames(static_cast<int>(std::lround(s / DT))); }

  // The hook, the wall's normal into the cell and the first stand spot beside the phone.
  eng::Transform3D hook() const { return cell->handset_rest_world(); }
  Vec3 normal() const { return -cell->get_global_transform().basis[0]; }
  // Looks diagonally at the wall, halfway between straight in (-n) and along it (a). In an
  // unrotated cell n = (-1, 0, 0) and a = (0, 0, -1), so f = (0.71, 0, -0.71) and the yaw is -45
  // degrees. Yaw 0 looks down -z, hence the two minus signs.
  float face_yaw() const {
    const Vec3 n = normal(), a = glm::cross(n, Vec3(0, 1, 0));
    const Vec3 f = glm::normalize(a - n);
    return std::atan2(-f.x, -f.z);
  }
  // Stands at the first spot, facing the phone, and lifts: no approach is needed.
  void lift_from_spot() {
    const Vec3 n = normal(), a = glm::cross(n, Vec3(0, 1, 0));
    // 0.56 out from the wall and 0.42 along it is 0.70 from the hook on the floor, well inside the
    // cord's soft length of 1.7. The yaw must match too, or the lift would begin with an approach
    // and every later time would shift.
    Vec3 s = hook().origin + 0.56f * n - 0.42f * a;
    s.y = 0.0f;
    p->set_global_position(s);
    p->set_rotation({0, face_yaw(), 0});
    p->lift_handset(cell);
  }
  // The slip argument skips putting the handset back by hand, so the wall handset swings home. The
  // 0.8 s lets that finish before the next lift.
  void hang_up_fully() {
    p->hang_up_handset(true);
    seconds(0.8);
    p->reset_state();
    p->set_global_position(cell->spawn_world());
  }
};

// --- seat ---------------------------------------------------------------------------------------

TEST_F(PlayerCell, SittingTakesPointEightSixSecondsAndStandingPointSixTwo) {
  // "before" puts the player into a state that sit() has to end by itself. The count is the number
  // of emote_stopped signals expected from sit() alone.
  struct Case {
    const char* name;
    std::function<void(Player*)> before;
    int emotes_stopped;
  } cases[] = {
      {"standing", [](Player*) {}, 0},
      {"crouched", [](Player* q) { q->toggle_crouch(); }, 0},
      {"in an emote", [](Player* q) { q->play_emote("selam"); }, 1},
  };
  const Vec3 chair = cell->chair_world();
  const float yaw = Cell::CHAIR_YAW + 3.14159265f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->reset_state();
    p->set_global_position(cell->spawn_world());
    seconds(0.2);
    c.before(p);
    // Cleared after the preparation, so that only signals sent by sit() are counted.
    stopped = 0;
    p->sit(chair, yaw);
    EXPECT_FALSE(p->crouched) << "stands up first";
    EXPECT_FALSE(p->emote_active) << "stops the emote first";
    EXPECT_EQ(stopped, c.emotes_stopped);
    EXPECT_TRUE(p->seated && p->busy);
    EXPECT_TRUE(p->col->is_disabled());
    // The waits add up to 12, 18, 48 and 54 frames. They bracket the switch to the seated body at
    // 0.25 s (15 frames) and the end of the sit at 0.86 s (51.6 frames).
    seconds(0.2);
    EXPECT_FALSE(p->body->seated) << "not yet shown seated at 0.2 s";
    seconds(0.1);
    EXPECT_TRUE(p->body->seated) << "shown seated from 0.25 s";
    seconds(0.5);
    EXPECT_TRUE(p->busy) << "still busy at 0.8 s";
    seconds(0.1);
    EXPECT_FALSE(p->busy) << "free at 0.9 s";
    EXPECT_TRUE(p->seated);
    EXPECT_NEAR(p->eye(), Player::EYE_SEAT, 1e-3f);
    EXPECT_NEAR(p->pitch(), -4.0f * DEG, 1e-3f);
    EXPECT_NEAR(hdist(p->get_global_position(), chair), 0.0f, 1e-3f);
    // remainder() brings the difference into -pi..pi, so two yaws a full turn apart count as
    // equal.
    EXPECT_NEAR(std::remainder(p->yaw() - yaw, 2 * 3.14159265f), 0.0f, 1e-3f);

    const Vec3 to = chair + Vec3(0.6f, 0, 0.6f);
    p->stand(to);
    EXPECT_TRUE(p->busy);
    // 6, 33 and 40 frames after stand(), around its 0.62 s (37.2 frames). The body stops showing
    // seated early on, while the seated flag holds until the end.
    seconds(0.1);
    EXPECT_FALSE(p->body->seated) << "not shown seated while standing up";
    seconds(0.45);
    EXPECT_TRUE(p->busy && p->seated) << "still standing up at 0.55 s";
    seconds(0.12);
    EXPECT_FALSE(p->busy || p->seated) << "up at 0.67 s";
    EXPECT_FALSE(p->col->is_disabled());
    EXPECT_NEAR(p->eye(), Player::EYE_STAND, 1e-3f);
    EXPECT_NEAR(hdist(p->get_global_position(), to), 0.0f, 0.02f);
  }
}

// A sit moves the position, the turn and the head height side by side. Setting the position from
// outside must end the first without undoing that move, while the other two still reach their
// goals and busy is released.
TEST_F(PlayerCell, ATeleportDuringASitStopsOnlyItsPositionSteps) {
  p->sit(cell->chair_world(), 1.0f);
  seconds(0.2);
  const Vec3 away = cell->spawn_world() + Vec3(0.3f, 0, 0);
  p->set_global_position(away);  // a mode moves the player
  // 1.2 s after sit() in all, well past its 0.86 s, so a position step still running would have
  // pulled the player back to the chair.
  seconds(1.0);
  EXPECT_NEAR(hdist(p->get_global_position(), away), 0.0f, 1e-4f) << "the position steps stopped";
  EXPECT_NEAR(std::remainder(p->yaw() - 1.0f, 2 * 3.14159265f), 0.0f, 1e-3f) << "the turn ran on";
  EXPECT_NEAR(p->eye(), Player::EYE_SEAT, 1e-3f) << "the head ran on";
  EXPECT_FALSE(p->busy);
  // A later transition works normally.
  const Vec3 to = away + Vec3(0, 0, 0.5f);
  p->stand(to);
  seconds(0.8);
  EXPECT_NEAR(hdist(p->get_global_position(), to), 0.0f, 0.02f);
}

// --- cord -----------------------------------------------------------------------------------------

TEST_F(PlayerCell, TheCordSlowsOutwardMotionFromOnePointSevenAndSnapsBeyondTwoPointFive) {
  lift_from_spot();
  seconds(1.0);
  ASSERT_EQ(p->phone_step, "kulak");
  // With the physics step off, frames can neither move the player nor change the velocity, so the
  // numbers below come from the direct _leash() calls alone.
  p->set_physics_process(false);  // the leash alone, one step at a time
  int snaps = 0;
  p->cord_snapped.connect(p, [&snaps] { ++snaps; });

  const Vec3 h = hook().origin;
  // Both directions are level. "side" is "out" turned a quarter circle, so their dot product is 0
  // and motion along it has no outward part.
  const Vec3 out = glm::normalize(Vec3(-1, 0, 0.4f)), side(-out.z, 0, out.x);
  const float v = 2.0f;
  // Tension is (d - 1.7) / (2.5 - 1.7), held to 0..1: at 2.1 it is 0.4 / 0.8 = 0.5, at 2.49 it is
  // 0.9875. Outward speed keeps 1 - tension but at least 0.12, so at 2.49 the 0.0125 is raised to
  // 0.12. Inward speed is kept whole even under tension.
  struct Case {
    const char* name;
    float d;  // where the player will be after the step
    Vec3 dir;
    float tension, keep;
    bool snap;
  } cases[] = {
      {"near", 1.0f, out, 0.0f, 1.0f, false},
      {"at the soft length", 1.7f, out, 0.0f, 1.0f, false},
      {"halfway", 2.1f, out, 0.5f, 0.5f, false},
      {"just short of the hard length", 2.49f, out, 0.9875f, 0.12f, false},
      {"beyond", 2.8f, out, 1.0f, 0.12f, true},
      {"walking back in", 2.3f, -out, 0.75f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snaps = 0;
    // _leash() judges the place the velocity leads to, so the player starts one step short of d.
    // At 2 m/s a step is 0.033: the outward case for 2.1 starts at 2.067, the inward one for 2.3
    // starts at 2.333.
    Vec3 at = h + out * (c.d - v * static_cast<float>(DT) * glm::dot(c.dir, out));
    at.y = 0.0f;
    p->set_global_position(at);
    p->velocity = c.dir * v;
    p->_leash(DT);
    EXPECT_NEAR(p->cord_tension, c.tension, 1e-3f);
    EXPECT_NEAR(glm::dot(p->velocity, c.dir), v * c.keep, 2e-3f);
    // The player has not moved and the slowed step still ends beyond 2.5 in the snap case, so a
    // second signal is expected. The signal repeats and is not latched.
    p->_leash(DT);
    EXPECT_EQ(snaps, c.snap ? 2 : 0) << "every step beyond the hard length";
  }
  // Sideways along the circle the speed stays.
  Vec3 at = h + out * 2.3f;
  at.y = 0.0f;
  p->set_global_position(at);
  // A step along the tangent from 2.3 ends at about 2.3002, so the tension is near 0.75. Only the
  // outward part of the velocity may be cut, and here that part is almost nothing.
  p->velocity = side * v;
  p->_leash(DT);
  EXPECT_GT(p->cord_tension, 0.7f);
  EXPECT_NEAR(glm::length(p->velocity), v, 0.01f);

  // While reaching for the hook the cord does not pull, however far.
  p->hang_up_handset(true);
  p->set_global_position(at);
  p->lift_handset(cell);
  ASSERT_EQ(p->phone_step, "uzan");
  // Placed again after the lift so that the player is surely at 2.3, where the tension would be
  // about 0.75 once the handset is at the ear. The snap count is still 0 from the last table row.
  p->set_global_position(at);
  p->velocity = out * v;
  p->_leash(DT);
  EXPECT_EQ(p->cord_tension, 0.0f);
  EXPECT_EQ(snaps, 0);
}

TEST_F(PlayerCell, AFreedCellStopsTheLeashAndHangingUpOnlyFreesTheHand) {
  lift_from_spot();
  seconds(1.0);
  ASSERT_EQ(p->phone_step, "kulak");
  p->set_physics_process(false);
  // The node is freed with the frame that follows, and the fixture's cell pointer dangles from
  // then on. The rest of this test must go through the player only; its phone_cell turns false by
  // itself.
  cell->queue_free();
  frames(1);
  ASSERT_FALSE(p->phone_cell);
  // More than 3.5 from where the hook was and moving outward. With a living cell this would give
  // full tension and a snap.
  p->set_global_position(p->get_global_position() + Vec3(-3, 0, 0));
  p->velocity = Vec3(-2, 0, 0);
  p->_leash(DT);
  EXPECT_EQ(p->cord_tension, 0.0f);
  // No slip is passed, yet there is no hook left to return to, so the "birak" step is skipped and
  // the hand is free at once.
  p->hang_up_handset();
  EXPECT_FALSE(p->on_call);
  EXPECT_EQ(p->phone_step, "");
  EXPECT_FALSE(p->held_handset->is_visible());
  EXPECT_FALSE(p->hands_full());
}

// --- handset --------------------------------------------------------------------------------------

TEST_F(PlayerCell, TheHandsetReachesTheEarAfterPointThreeFourOrPointSixFourWithAnApproach) {
  // From the spawn point the player first steps beside the phone.
  const Vec3 start = p->get_global_position();
  // The approach takes 0.30 s and the reach 0.34 s, 0.64 s (38.4 frames) together. The waits below
  // end at 20, 35 and 40 frames: approach over, still reaching, at the ear.
  p->lift_handset(cell);
  EXPECT_TRUE(p->on_call);
  EXPECT_EQ(p->phone_step, "uzan");
  EXPECT_TRUE(p->busy);
  // Rules out only the pair. The hand may already count as full while it reaches, but the copy in
  // it must not show yet.
  EXPECT_FALSE(p->hands_full() && p->held_handset->is_visible());
  seconds(0.34);
  EXPECT_FALSE(p->busy) << "the approach is over";
  const Vec3 spot = p->get_global_position();
  EXPECT_GT(hdist(spot, start), 0.3f);
  EXPECT_NEAR(std::remainder(p->yaw() - face_yaw(), 2 * 3.14159265f), 0.0f, 1e-3f);
  EXPECT_NEAR(p->pitch(), -12.0f * DEG, 1e-3f);
  seconds(0.25);
  EXPECT_EQ(p->phone_step, "uzan") << "0.59 s";
  // The wall handset stays on its hook until the hand arrives. Then the held copy appears, the
  // wall one leaves and the cord's end moves over in the same change.
  EXPECT_TRUE(cell->handset_home);
  seconds(0.08);
  EXPECT_EQ(p->phone_step, "kulak") << "0.67 s";
  EXPECT_TRUE(p->hands_full());
  EXPECT_TRUE(p->held_handset->is_visible());
  EXPECT_FALSE(cell->handset_home);
  EXPECT_EQ(cell->cord_end.get(), p->held_handset->find_child("kablo_ucu", false)) << "the cord hangs on the copy";
  EXPECT_EQ(p->hand(1).want_name, "ahize");

  // A second lift on the same cell changes nothing.
  const double clock = p->phone_clock();
  p->lift_handset(cell);
  EXPECT_EQ(p->phone_step, "kulak");
  EXPECT_EQ(p->phone_clock(), clock);
  seconds(0.6);
  EXPECT_NEAR(hdist(p->get_global_position(), spot), 0.32f, 0.01f) << "a step back from the wall";
  hang_up_fully();

  // Already beside the phone and facing it: not moved, the hand has it after 0.34 s.
  lift_from_spot();
  const Vec3 here = p->get_global_position();
  const float yaw = p->yaw();
  EXPECT_FALSE(p->busy);
  // 18 frames, then 23, around the 0.34 s reach (20.4 frames). Position and yaw staying put shows
  // that no approach was started.
  seconds(0.3);
  EXPECT_EQ(p->phone_step, "uzan");
  EXPECT_LT(hdist(p->get_global_position(), here), 1e-4f);
  EXPECT_EQ(p->yaw(), yaw);
  seconds(0.08);
  EXPECT_EQ(p->phone_step, "kulak");
}

TEST_F(PlayerCell, HangingUpGoesBackByHandNearbyAndSwingsHomeOtherwise) {
  // The handset goes back by hand only if it was already taken, the hook is near, the player is
  // not seated and no slip is passed. The cases break one condition at a time. "set" runs as the
  // argument, so its changes are in place before the call starts.
  struct Case {
    const char* name;
    double after;                       // seconds after the lift
    std::function<bool(Player*)> set;   // the slip argument
    bool by_hand;                       // "birak" for 0.36 s
    bool hook_stayed;                   // the wall handset never left its hook
  } cases[] = {
      {"within 0.34 s", 0.2, [](Player*) { return false; }, false, true},
      {"near the hook", 1.0, [](Player*) { return false; }, true, false},
      {"after a snap", 1.0, [](Player*) { return true; }, false, false},
      {"a metre away", 1.0,
       [this](Player* q) {
         // Straight out from the hook, inside the cord's soft length, so the distance for hanging
         // up by hand is a shorter limit of its own.
         Vec3 at = hook().origin + normal() * 1.05f;
         at.y = 0.0f;
         q->set_global_position(at);
         return false;
       },
       false, false},
      {"seated", 1.0,
       [](Player* q) {
         // Sets the flag without sit(), which would also move the player. The position stays near
         // the hook and only the seat can decide.
         q->seated = true;
         return false;
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lift_from_spot();
    bool left_hook = false;
    // Sampled on every frame, because a handset that left the hook and came back in between would
    // look untouched at the end.
    for (int i = 0, n = static_cast<int>(std::lround(c.after / DT)); i < n; ++i) {
      frames(1);
      left_hook |= !cell->handset_home;
    }
    p->hang_up_handset(c.set(p));
    EXPECT_FALSE(p->on_call);
    if (c.by_hand) {
      EXPECT_EQ(p->phone_step, "birak");
      EXPECT_TRUE(p->hands_full());
      // 18 frames and then 24 in all, around the 0.36 s (21.6 frames) that putting it back takes.
      seconds(0.3);
      EXPECT_EQ(p->phone_step, "birak");
      EXPECT_FALSE(cell->handset_home);
      seconds(0.1);
    }
    EXPECT_EQ(p->phone_step, "") << "the hand is free";
    EXPECT_FALSE(p->hands_full());
    EXPECT_FALSE(p->held_handset->is_visible());
    if (c.by_hand) {
      EXPECT_TRUE(cell->handset_home);
    }
    if (!c.by_hand && !c.hook_stayed) {
      EXPECT_FALSE(cell->handset_home) << "swinging home";
      seconds(0.7);
    }
    // Half a second more. After the hang-up at 0.2 s this passes the moment the reach would have
    // arrived, so a reach that was not cancelled would be seen taking the handset.
    for (int i = 0; i < 30; ++i) {
      frames(1);
      left_hook |= !cell->handset_home;
    }
    EXPECT_EQ(left_hook, !c.hook_stayed);
    EXPECT_TRUE(cell->handset_home);
    p->reset_state();
  }
}

// --- hands ----------------------------------------------------------------------------------------

TEST_F(PlayerCell, AFreedHandEasesOutAtRateSevenAndSnapsToZero) {
  // An empty name and an unknown one must both free the hand. An unknown pose neither keeps the
  // old one nor fails.
  for (const char* name : {"", "yok_boyle"}) {
    SCOPED_TRACE(name);
    p->set_hand_pose(1, "silah");
    seconds(2.0);
    ASSERT_NEAR(p->hand(1).w, 1.0f, 1e-3f);
    p->set_hand_pose(1, name);
    EXPECT_FALSE(p->hand(1).want);
    const float w0 = p->hand(1).w;
    frames(1);
    // One frame at rate 7 leaves exp(-7 / 60) = 0.89 of the weight.
    EXPECT_NEAR(p->hand(1).w, w0 * std::exp(-7.0f * static_cast<float>(DT)), 1e-4f);
    // 1 -> 0.01 at rate 7 takes ln(100) / 7 = 0.66 s; then it is exactly 0.
    int n = 1;
    // A bare exponential would stay above 0 for a very long time, so the loop relies on the snap
    // below 0.01, with 120 frames (2 s) as the limit. n starts at 1 for the frame already run;
    // about 39.5 frames are expected, give or take two.
    while (p->hand(1).w > 0.0f && n < 120) {
      frames(1);
      ++n;
    }
    EXPECT_EQ(p->hand(1).w, 0.0f);
    EXPECT_NEAR(n * DT, std::log(100.0) / 7.0, 2 * DT);
  }
}

TEST_F(PlayerCell, AHandComingInStartsAtItsGoalAndASwitchOfItemKeepsThePalm) {
  // Coming in: one frame later the hand is at the pose's place, fading in.
  p->set_hand_pose(1, "itme");
  frames(1);
  const Player::HandPose& itme = Player::HAND_POSES.at("itme");
  // Within the sway and breathing bob; sweeping in from the empty hand's place would be 0.5 m off.
  EXPECT_LT(glm::length(p->hand(1).xf.origin - *itme.p), 0.02f) << "no sweep across the view";
  // The weight fades in at rate 16, more than twice as fast as it fades out: 1 - exp(-16 / 60) =
  // 0.23 after one frame. The place is right at once and only the weight eases.
  EXPECT_NEAR(p->hand(1).w, 1.0f - std::exp(-16.0f * static_cast<float>(DT)), 1e-4f);

  // "silah" to "itme": the palm stays where it was for the frame of the switch.
  p->set_hand_pose(1, "silah");
  seconds(2.0);
  ASSERT_EQ(p->hand(1).obj, "silah");
  // With an item in the pose, xf places the item and not the hand. The palm has to be worked out
  // from it before it can be compared with the item-free "itme", whose xf is the hand itself.
  const eng::Transform3D palm = AimMod::hand_for_item(p->hand(1).xf, "silah", 1);
  p->set_hand_pose(1, "itme");
  // A frame of 0.1 ms performs the switch but leaves almost no time for easing, so a jump of the
  // palm cannot pass as normal motion.
  tree->iteration(1e-4);
  EXPECT_EQ(p->hand(1).obj, "");
  const eng::Transform3D now = p->hand(1).xf;
  EXPECT_LT(glm::length(now.origin - palm.origin), 0.002f);
  const eng::Quat a = eng::basis_to_quat(palm.basis), b = eng::basis_to_quat(now.basis);
  // q and -q are the same rotation, hence abs(). The dot product is the cosine of half the angle,
  // so this allows a turn of up to 0.02 rad.
  EXPECT_GT(std::abs(glm::dot(a, b)), std::cos(0.01f));
  // And then it eases to the push.
  seconds(1.0);
  EXPECT_LT(glm::length(p->hand(1).xf.origin - *itme.p), 0.02f);
}

TEST_F(PlayerCell, APushLastsPointFourTwoAndIsRefusedOnACallOrWithTheRevolver) {
  // A plain node is enough, since it is the filled hand that decides. The same node blocks a push
  // from hand 1 and not from hand 0, because the push uses the right hand.
  auto* gun = w->make_child<eng::Node3D>("Tabanca");
  struct Case {
    const char* name;
    std::function<void()> set, unset;
    bool pushes;
  } cases[] = {
      {"free hands", [] {}, [] {}, true},
      {"on a call", [this] { p->on_call = true; }, [this] { p->on_call = false; }, false},
      {"the revolver in the right hand", [this, gun] { p->hold_item(1, gun); },
       [this] { p->hold_item(1, nullptr); }, false},
      {"a charge in the left hand", [this, gun] { p->hold_item(0, gun); }, [this] { p->hold_item(0, nullptr); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    p->push();
    EXPECT_EQ(p->hand(1).want_name, c.pushes ? "itme" : "");
    if (c.pushes) {
      // 24 frames and then 27, around 0.42 s (25.2 frames).
      seconds(0.4);
      EXPECT_EQ(p->hand(1).want_name, "itme");
      seconds(0.05);
      EXPECT_EQ(p->hand(1).want_name, "") << "free again after 0.42 s";
    }
    c.unset();
  }
}

TEST_F(PlayerCell, TheHandModifierFollowsTheBodysSkeletonAndTheHandFrameFallsBackToTheCamera) {
  // Used only before the look changes. The rebuild may free this modifier, so the second one is
  // checked by its parent and not against this pointer.
  AimMod* first = p->hand_mod();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_parent(), p->body->_skel.get());
  p->set_look(nlohmann::json{{"govde", "kadin"}});
  // The new body is not there right after set_look(), so a few frames pass before the modifier is
  // asked for again.
  for (int i = 0; i < 4; ++i) frames(1);
  AimMod* second = p->hand_mod();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get_parent(), p->body->_skel.get()) << "a rebuilt body gets a fresh modifier";
  EXPECT_EQ(p->body->get_meta("look")["govde"], "kadin");
  // Walks the whole skeleton subtree, so items attached below a bone are covered too. These parts
  // must be off layer 1 and the character layer and on the first-person one. It is a std::function
  // because the lambda calls itself.
  std::function<void(eng::Node*)> fp_only = [&](eng::Node* n) {
    if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) {
      SCOPED_TRACE(n->get_name());
      EXPECT_EQ(v->get_layer_mask() & (1u | ModelBody::CHAR_LAYER), 0u);
      EXPECT_NE(v->get_layer_mask() & Player::FP_LAYER, 0u);
    }
    for (eng::Node* c : n->get_children()) fp_only(c);
  };
  fp_only(p->body->_skel.get());

  // A player whose body has not been built yet.
  Player lone;
  // This player never enters the tree, so it has no skeleton. The null modifier must be handled,
  // and the hand frame is then the camera's own transform.
  EXPECT_EQ(lone.hand_mod(), nullptr);
  EXPECT_TRUE(lone.hand_frame(1).is_equal_approx(lone.camera->get_global_transform()));
}

// --- emotes ---------------------------------------------------------------------------------------

TEST_F(PlayerCell, EmotesAreRefusedWhileThePlayerIsTakenUp) {
  auto* item = w->make_child<eng::Node3D>("Esya");
  // Each state is set alone, so that every one of them must refuse by itself. All are cleared
  // after each case, whichever one was set.
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"seated", [this] { p->seated = true; }},
      {"busy", [this] { p->busy = true; }},
      {"on a call", [this] { p->on_call = true; }},
      {"holding a node", [this, item] { p->hold_item(0, item); }},
      {"showing the handset", [this] { p->held_handset->set_visible(true); }},
      {"in a telephone step", [this] { p->phone_step = "birak"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_FALSE(p->can_emote());
    p->play_emote("selam");
    EXPECT_FALSE(p->emote_active);
    EXPECT_EQ(p->body->emote, "");
    p->seated = p->busy = p->on_call = false;
    p->hold_item(0, nullptr);
    p->held_handset->set_visible(false);
    p->phone_step.clear();
  }
  // With everything cleared the player may emote again, so an unknown name is turned down for the
  // name alone.
  EXPECT_TRUE(p->can_emote());
  p->play_emote("yok_boyle");
  EXPECT_FALSE(p->emote_active) << "no such clip";
}

TEST_F(PlayerCell, AHidingEmoteHidesTheBodyAtOnceAndShowsItPointFourAfterTheEnd) {
  p->play_emote("dans");
  ASSERT_TRUE(p->emote_active);
  EXPECT_TRUE(p->body_hidden());
  EXPECT_TRUE(p->body->fp_hide);
  seconds(0.5);
  EXPECT_TRUE(p->body->fp_hide);
  p->stop_emote();
  EXPECT_EQ(stopped, 1);
  // 21 frames and then 27 after the stop, around the 0.4 s (24 frames) for which the body stays
  // hidden.
  seconds(0.35);
  EXPECT_TRUE(p->body->fp_hide);
  seconds(0.1);
  EXPECT_FALSE(p->body->fp_hide);
  EXPECT_FALSE(p->body_hidden());

  // When the model ends the emote by itself nobody is told, and the body comes back all the same.
  stopped = 0;
  p->play_emote("dans");
  ASSERT_TRUE(p->emote_active);
  seconds(0.2);
  // Stops the model directly, past the player's own stop_emote(), as when a clip runs out. The
  // player only notices in its next frame, hence the single frame before the checks.
  p->body->stop_emote();
  frames(1);
  EXPECT_FALSE(p->emote_active);
  EXPECT_EQ(stopped, 0);
  EXPECT_TRUE(p->body->fp_hide);
  seconds(0.45);
  EXPECT_FALSE(p->body->fp_hide);
}

TEST_F(PlayerCell, ASaluteKeepsTheBodyBackAndEndsOnAnItemOrAStickPush) {
  p->play_emote("selamla");
  ASSERT_TRUE(p->emote_active);
  seconds(0.2);
  EXPECT_FALSE(p->body_hidden());
  // At 1.5 m/s the 0.2 floor is reached after 0.13 s, so it holds after 0.2 s. The small slack is
  // for rounding.
  EXPECT_GE(p->back_shift(), 0.2f - 1e-4f) << "the floor, reached at 1.5 m/s";

  // The limit for the stick lies between 0.12 and 0.2, so slight drift does not end a salute.
  struct Case {
    const char* name;
    std::function<void()> end;
    bool ends;
  } cases[] = {
      {"a light stick touch", [this] { p->move_input = {0.0f, -0.12f}; }, false},
      {"a stick push", [this] { p->move_input = {0.0f, -0.2f}; }, true},
      {"an item in the hand", [this] { p->hold_item(1, w->make_child<eng::Node3D>("Esya")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hand and the stick are cleared before the new salute, since either would refuse or end
    // it. The first case leaves its salute running, so it is stopped here, before the signal count
    // is reset.
    p->hold_item(1, nullptr);
    p->move_input = {0.0f, 0.0f};
    p->stop_emote();
    seconds(0.1);
    stopped = 0;
    p->play_emote("selamla");
    ASSERT_TRUE(p->emote_active);
    c.end();
    frames(2);
    EXPECT_EQ(p->emote_active, !c.ends);
    EXPECT_EQ(stopped, c.ends ? 1 : 0);
    EXPECT_EQ(p->body->emote.empty(), c.ends);
  }
  p->move_input = {0.0f, 0.0f};
}

// The mirror's twin takes the player's hand goals: with the right hand raised to the ear, the
// twin's right hand is raised there too (the glass then shows it on the mirrored side), and the
// left hand, left to the animation, stays down on both.
TEST_F(PlayerCell, TheMirrorTwinRaisesTheHandThePlayerRaises) {
  w->player = p;
  w->playing = true;
  Mirror* mirror = cell->mirror.get();
  ASSERT_TRUE(mirror);
  const eng::Transform3D mt = mirror->get_global_transform();
  const Vec3 n = glm::normalize(mt.basis[0]);
  Vec3 at = mt.origin + 1.3f * n;
  at.y = 0.0f;
  // Keeps the player on the spot while the hand still eases into its pose during the wait.
  p->set_physics_process(false);
  p->set_global_position(at);
  // Yaw t looks along (-sin t, -cos t), so atan2(n.x, n.z) looks along -n, straight into the
  // glass. The mirror has to become active or the twin would not follow.
  p->set_rotation({0, std::atan2(n.x, n.z), 0});
  p->set_hand_pose(1, "ahize");
  seconds(1.0);
  ASSERT_TRUE(mirror->active) << "the player stands in front of the glass and looks at it";
  ModelBody* twin = mirror->_twin.get();
  ASSERT_TRUE(twin && twin->_skel && p->body && p->body->_skel);
  auto hand = [](ModelBody* b, const char* bone) {
    eng::Skeleton3D* sk = b->_skel.get();
    // The bone pose is relative to its skeleton. Both are brought into world space, or the two
    // bodies' hands could not be compared.
    return sk->get_global_transform().xform(sk->get_bone_global_pose(sk->find_bone(bone)).origin);
  };
  const Vec3 own_r = hand(p->body.get(), "mixamorig_RightHand"), twin_r = hand(twin, "mixamorig_RightHand");
  const Vec3 own_l = hand(p->body.get(), "mixamorig_LeftHand"), twin_l = hand(twin, "mixamorig_LeftHand");
  EXPECT_GT(own_r.y, own_l.y + 0.3f) << "the own right hand is at the ear";
  EXPECT_LT(glm::length(twin_r - own_r), 0.05f) << "the twin's right hand goes where the own one is";
  EXPECT_GT(twin_r.y, twin_l.y + 0.3f);
  EXPECT_LT(glm::length(twin_l - own_l), 0.08f) << "the left hand hangs on both";
  // The hand lowered again: so is the twin's.
  p->set_hand_pose(1, "");
  seconds(1.0);
  // twin_r still holds the raised position, while the lambda reads the bone again. The twin must
  // follow the hand down as well as up.
  EXPECT_LT(hand(twin, "mixamorig_RightHand").y, twin_r.y - 0.3f);
}

}  // namespace
}  // namespace volkaro::test
