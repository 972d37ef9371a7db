// The local player on small physics scenes: walking speeds, keys, braking, crouching, falling,
// the look, shakes, the stuck recovery, footsteps and the first-person layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/os/os.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/player.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/titresim.h"
#include "tests/tools/assetgen_fixture.h"
#include "tests/support/kept_env.h"

namespace {

// Steps a Player through a small scene at sixty steps a second and compares its speed, pose,
// camera and counters with worked values. The PlayerScene fixture resets the shared input,
// vibration and system objects, lays a floor with its top at y = 0 and puts the player on it;
// box() adds obstacles and run() lets time pass. Inputs such as move_input, sprint or a held key
// stay in force until changed, so a test sets them, runs, reads, and clears them before the next
// case. The stick curve and the layer masks are checked through static functions of Player.
constexpr float DEG = 3.14159265f / 180.0f;
constexpr double DT = 1.0 / 60.0;

struct PlayerScene : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::unique_ptr<eng::SceneTree> tree;
  Player* p = nullptr;

  void SetUp() override {
    setenv("VOLKARO_ASSETS", volkaro::test::generated_assets().c_str(), 1);
    eng::Input::singleton().reset();
    eng::OS::singleton().reset();
    Titresim::_sifirla();
    Titresim::saat = nullptr;
    Titresim::profil = [] { return static_cast<const Profile*>(nullptr); };
    auto& map = eng::InputMap::singleton();
    for (auto [name, key] : {std::pair{"ileri", eng::KEY_W}, {"geri", eng::KEY_S}, {"sol", eng::KEY_A},
                             {"sag", eng::KEY_D}, {"kos", eng::KEY_SHIFT}}) {
      // The input map outlives the fixture, so from the second test on the actions are already
      // there and must not be added twice.
      if (map.has_action(name)) continue;
      map.add_action(name);
      map.action_add_physical_key(name, key);
    }
    tree = std::make_unique<eng::SceneTree>();
    // The slab is 0.1 thick and centred at -0.05, which puts its top at 0. It reaches 20 m from
    // the origin each way, and the walking tests must stay within that.
    box({40.0f, 0.1f, 40.0f}, {0.0f, -0.05f, 0.0f});
    p = tree->get_root()->add_child(std::make_unique<Player>());
    p->set_physics_process(true);
  }
  void TearDown() override {
    // The tree goes first, so the player is destroyed while the input and vibration objects it may
    // use are still set up.
    tree.reset();
    eng::Input::singleton().reset();
    Titresim::profil = nullptr;
  }

  // The size is the full extent and the position the centre, so a wall 3 high stands on the floor
  // when placed at y = 1.5.
  eng::StaticBody3D* box(const eng::Vec3& size, const eng::Vec3& at) {
    auto* b = tree->get_root()->make_child<eng::StaticBody3D>();
    b->set_position(at);
    b->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(size));
    return b;
  }
  void run(double seconds) {
    // Rounding, not cutting off, keeps a quotient that falls just short of a whole number from
    // losing a step: 0.3 s is 18 steps.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / DT)); i < n; ++i) tree->iteration(DT);
  }
  float hspeed() const { return glm::length(eng::Vec2(p->velocity.x, p->velocity.z)); }
};

// The speeds are factors of the full 2.4 m/s: just above the dead zone a quarter (0.6), sprinting
// 1.9 times (4.56), crouched half (1.2). Crouching wins over sprinting.
TEST_F(PlayerScene, WalkingSpeedsFollowTheStickSprintAndCrouch) {
  struct Case {
    const char* name;
    float stick;
    bool sprint, crouch;
    float speed;
  } cases[] = {
      {"dead zone", 0.06f, false, false, 0.0f},  {"just above", 0.0605f, false, false, 0.6f},
      {"full", 1.0f, false, false, 2.4f},        {"sprint", 1.0f, true, false, 4.56f},
      {"crouched", 1.0f, false, true, 1.2f},     {"crouched sprint", 1.0f, true, true, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->reset_state();
    // Forward is towards -z, so starting at z = 15 leaves ample floor ahead even for the sprint,
    // which covers less than 7 m.
    p->set_global_position({0.0f, 0.0f, 15.0f});
    p->velocity = eng::Vec3(0.0f);
    // The player settles on the floor first, so the crouch and the walk start from a standing
    // state.
    run(0.2);
    if (c.crouch) p->toggle_crouch();
    p->move_input = {0.0f, -c.stick};
    p->sprint = c.sprint;
    run(1.5);
    EXPECT_NEAR(hspeed(), c.speed, 0.02f);
    if (c.speed > 0) {
      EXPECT_LT(p->velocity.z, 0.0f) << "forward is -z at yaw 0";
    }
    p->move_input = {0.0f, 0.0f};
    p->sprint = false;
    run(1.0);
  }
}

TEST_F(PlayerScene, HeldKeysReplaceTheStickAndReleasingBrakesToAStop) {
  run(0.2);
  p->move_input = {1.0f, 0.0f};  // the stick says right
  eng::Input::singleton().inject_key(eng::KEY_W, true);
  run(1.0);
  EXPECT_NEAR(p->velocity.z, -2.4f, 0.02f);
  EXPECT_NEAR(p->velocity.x, 0.0f, 0.01f) << "the stick is ignored while a key is held";
  eng::Input::singleton().inject_key(eng::KEY_W, false);
  p->move_input = {0.0f, 0.0f};
  tree->iteration(DT);
  const float after_one = hspeed();
  // One step of braking leaves exp(-18 / 60), about 0.74, of the speed: 2.4 falls to about 1.78
  // m/s.
  EXPECT_LT(after_one, 2.4f * std::exp(-18.0f * DT) + 0.01f) << "braking at 18 per s";
  run(0.5);
  EXPECT_EQ(p->hvel(), eng::Vec3(0.0f)) << "below 0.03 m/s it stops dead";
}

TEST_F(PlayerScene, CrouchTogglesCapsuleAndEyeUnlessRefused) {
  p->toggle_crouch();
  EXPECT_TRUE(p->crouched);
  EXPECT_FLOAT_EQ(p->capsule_height(), 1.15f);
  // The capsule's centre sits at half its height, 1.15 / 2 = 0.575, so its lower end stays at the
  // feet when it shrinks.
  EXPECT_FLOAT_EQ(p->col->get_position().y, 0.575f);
  // The target jumps with the toggle while eye() follows gradually, which is why the eye itself is
  // read only after a second.
  EXPECT_FLOAT_EQ(p->target_eye(), 1.05f);
  run(1.0);
  EXPECT_NEAR(p->eye(), 1.05f, 0.01f);
  p->toggle_crouch();
  EXPECT_FALSE(p->crouched);
  EXPECT_FLOAT_EQ(p->capsule_height(), 1.7f);
  EXPECT_FLOAT_EQ(p->target_eye(), 1.6f);

  struct Case {
    const char* name;
    bool seated, busy, crouched, low;
  } refused[] = {{"seated", true, false, false, false},
                 {"busy", false, true, false, false},
                 {"under a low ceiling", false, false, true, true}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    p->reset_state();
    // The player has to crouch before alcak_tavan is set, as the last row is about standing up
    // being refused.
    if (c.crouched) p->toggle_crouch();
    p->seated = c.seated;
    p->busy = c.busy;
    p->alcak_tavan = c.low;
    const float h = p->capsule_height();
    p->toggle_crouch();
    EXPECT_EQ(p->crouched, c.crouched);
    EXPECT_FLOAT_EQ(p->capsule_height(), h);
    p->alcak_tavan = false;
  }
}

TEST_F(PlayerScene, InTheAirTheFallGrowsByGravityEachStep) {
  p->set_global_position({0.0f, 5.0f, 0.0f});
  p->velocity = eng::Vec3(0.0f);
  tree->iteration(DT);
  const float v1 = p->velocity.y;
  tree->iteration(DT);
  // The first step from rest gives exactly one step's worth of gravity, and the second adds the
  // same again, so nothing else acts on the fall.
  EXPECT_NEAR(v1, -p->gravity * DT, 1e-4);
  EXPECT_NEAR(p->velocity.y - v1, -p->gravity * DT, 1e-4);
  run(2.0);
  EXPECT_TRUE(p->is_on_floor());
  EXPECT_EQ(p->velocity.y, 0.0f);
}

TEST_F(PlayerScene, LookTurnsByPixelsStopsAtTheLimitsAndIsIgnoredWhileBusy) {
  const float yaw0 = p->yaw();
  p->look({100.0f, 0.0f});
  run(0.5);
  // One pixel is 0.005 rad, and a drag to the right lowers the yaw, hence the order of the
  // subtraction. The turn is spread over several steps, so it is read after half a second.
  EXPECT_NEAR(yaw0 - p->yaw(), 0.5f, 1e-3) << "100 px at sensitivity 1 turns 0.5 rad to the right";

  for (int i = 0; i < 12; ++i) {
    p->look({0.0f, 150.0f});
    tree->iteration(DT);
    // The drags ask for 9 rad in all, far beyond the limit. Checking after each step shows that
    // the pitch never passes it, even for a moment.
    EXPECT_GE(p->pitch(), -76.0f * DEG - 1e-5f);
  }
  run(0.5);
  EXPECT_NEAR(p->pitch(), -76.0f * DEG, 1e-4);
  // From -76 to 75 degrees is about 2.6 rad and 2000 px ask for 10, so the upper limit is what
  // stops the turn.
  p->look({0.0f, -2000.0f});
  run(0.5);
  EXPECT_NEAR(p->pitch(), 75.0f * DEG, 1e-4);

  p->busy = true;
  const float y = p->yaw(), pt = p->pitch();
  p->look({300.0f, 300.0f});
  run(0.3);
  EXPECT_EQ(p->yaw(), y);
  EXPECT_EQ(p->pitch(), pt);
  // A look pending when the player becomes busy is dropped, not applied later.
  p->busy = false;
  p->look({200.0f, 0.0f});
  p->busy = true;
  tree->iteration(DT);
  p->busy = false;
  run(0.3);
  EXPECT_EQ(p->yaw(), y);
}

TEST_F(PlayerScene, ShakesKeepTheStrongerOneAndVibrateByStrength) {
  std::uint64_t now = 0;
  // Vibration takes its time from this counter, so adding 500 sets two shakes apart without
  // running frames, which would also wear down the shake being compared.
  Titresim::saat = [&now] { return now; };
  // This refers to the live list, so its size grows with each vibration without being fetched
  // again.
  const auto& vib = eng::OS::singleton().get_vibrations();

  p->sars(0.12f, 1.0f, true);
  EXPECT_FLOAT_EQ(p->shake_strength(), 0.12f);
  ASSERT_EQ(vib.size(), 1u);
  EXPECT_EQ(vib.back().duration_ms, 90) << "guclu";
  now += 500;
  p->sars(0.05f, 0.3f, true);
  EXPECT_FLOAT_EQ(p->shake_strength(), 0.12f) << "a weaker shake does not replace a stronger one";
  ASSERT_EQ(vib.size(), 2u) << "but it still vibrates";
  EXPECT_EQ(vib.back().duration_ms, 35) << "orta";

  now += 500;
  p->sars(0.0f, 1.0f, true);
  p->sars(0.2f, 0.0f, true);
  EXPECT_EQ(vib.size(), 2u) << "strength or duration 0 neither shakes nor vibrates";
  EXPECT_FLOAT_EQ(p->shake_strength(), 0.12f);

  // The shake lasts 1 s. After it the camera offsets must be exactly 0, or the view would stay
  // shifted.
  run(1.2);
  EXPECT_EQ(p->shake_left(), 0.0f);
  EXPECT_EQ(p->camera->h_offset, 0.0f);
  EXPECT_EQ(p->camera->v_offset, 0.0f);

  // A door slamming at the range's edge or farther leaves the camera alone.
  p->sars_yakin(p->get_global_position() + eng::Vec3(4.5f, 0.0f, 0.0f), 0.035f, 0.3f, 4.5f);
  EXPECT_EQ(p->shake_strength(), 0.0f);
  p->sars_yakin(p->get_global_position() + eng::Vec3(2.25f, 0.0f, 0.0f), 0.035f, 0.3f, 4.5f);
  // The strength falls evenly with distance: at 2.25 of 4.5 m half of 0.035 is left, and at 4.5 m
  // nothing.
  EXPECT_NEAR(p->shake_strength(), 0.0175f, 1e-5);
}

TEST_F(PlayerScene, WalkingIntoAWallIsNoReasonToTeleport) {
  box({4.0f, 3.0f, 0.2f}, {0.0f, 1.5f, -1.0f});
  run(0.3);
  const eng::Vec3 start = p->get_global_position();
  p->move_input = {0.0f, -1.0f};
  // Pushing for 2.5 s is far longer than the 0.8 s after which a boxed-in player counts as stuck.
  // Here other directions are free, so no rescue may come.
  run(2.5);
  EXPECT_EQ(p->rescues(), 0);
  EXPECT_LT(std::abs(p->get_global_position().z - start.z), 0.8f);
  EXPECT_GT(p->get_global_position().z, -1.0f + 0.1f) << "still on its own side of the wall";
}

TEST_F(PlayerScene, ABoxedInPlayerIsRescuedAtMostOnceEveryTwoSeconds) {
  run(0.5);  // standing still on the floor makes the spawn a known good position
  const eng::Vec3 good = p->good_position();
  // Four walls a hair's breadth around the capsule: no direction is free.
  p->set_global_position({6.0f, 0.0f, 0.0f});
  // Each wall is 0.1 thick and centred 0.4 from the player, so the inner faces stand 0.35 m from
  // its axis. The player is moved there first and the cage is built around it.
  box({0.1f, 2.0f, 0.8f}, {6.4f, 1.0f, 0.0f});
  box({0.1f, 2.0f, 0.8f}, {5.6f, 1.0f, 0.0f});
  box({0.8f, 2.0f, 0.1f}, {6.0f, 1.0f, 0.4f});
  box({0.8f, 2.0f, 0.1f}, {6.0f, 1.0f, -0.4f});
  p->move_input = {0.0f, -1.0f};
  run(0.6);
  EXPECT_EQ(p->rescues(), 0) << "not yet stuck for 0.8 s";
  run(0.6);
  ASSERT_EQ(p->rescues(), 1);
  // Out of the cage, at a position it stood on freely before.
  EXPECT_GT(glm::length(p->get_global_position() - eng::Vec3(6, 0, 0)), 1.0f);
  EXPECT_LT(glm::length(p->get_global_position() - good), 1.0f);
  EXPECT_TRUE(p->_kapsul_bos(p->get_global_position()));

  // Boxed in again at once: the cooldown holds the next rescue back until 2 s have passed.
  p->set_global_position({6.0f, 0.0f, 0.0f});
  // The first rescue came about 0.8 s into the 1.2 s of pushing. Roughly 1.4 s have passed since
  // then after this run, short of the cooldown, and 2.9 s after the next.
  run(1.0);
  EXPECT_EQ(p->rescues(), 1);
  run(1.5);
  EXPECT_EQ(p->rescues(), 2);
}

TEST_F(PlayerScene, WithoutAGoodPositionTheNearestFreeRingPointWins) {
  // No step has run yet, so no good position has been noted and the rescue has to search around
  // the player.
  p->set_global_position({10.0f, 0.0f, 0.0f});
  box({0.4f, 2.0f, 0.4f}, {10.0f, 1.0f, 0.0f});  // a post through the player
  EXPECT_TRUE(p->_gomulu_mu());
  p->_kurtar();
  ASSERT_EQ(p->rescues(), 1);
  const eng::Vec3 at = p->get_global_position();
  const float r = glm::length(at - eng::Vec3(10, 0, 0));
  // Along x the post's face lies 0.25 m from the player's axis on the 0.45 ring and 0.4 m on the
  // 0.6 ring, which is the first with room for the capsule.
  EXPECT_NEAR(r, 0.6f, 1e-3) << "0.15..0.45 still touch the post; 0.6 m is the first free ring";
  EXPECT_NEAR(at.x, 10.6f, 1e-3) << "the ring's first point lies along +x";
}

TEST_F(PlayerScene, OneFootstepPerBobCycleOnTheFloorAndNoneInTheAir) {
  // The phase goes on counting with the bob switched off, so the footsteps must stay the same and
  // only the head keeps still.
  for (bool bob : {true, false}) {
    SCOPED_TRACE(bob ? "bob on" : "bob off");
    p->reset_state();
    p->head_bob = bob;
    p->set_global_position({0.0f, 0.0f, 15.0f});
    run(0.3);
    const int steps0 = p->footsteps();
    const float phase0 = p->bob_t;
    p->move_input = {0.0f, -1.0f};
    float phase = 0.0f;
    for (int i = 0; i < 180; ++i) {
      const float before = p->bob_t;
      tree->iteration(DT);
      float d = p->bob_t - before;
      // bob_t starts over after 128 full turns, which makes the difference negative; adding that
      // span back gives the true advance.
      if (d < 0) d += 2.0f * 6.28318530718f * 64.0f;
      phase += d;
    }
    // Counts how many full turns were crossed, not how many fit into the distance: from phase 5,
    // an advance of 32 reaches 37, and five multiples of 2π lie between them.
    const int cycles = static_cast<int>(std::floor((phase0 + phase) / 6.28318530718f)) -
                       static_cast<int>(std::floor(phase0 / 6.28318530718f));
    EXPECT_GE(cycles, 5);
    EXPECT_EQ(p->footsteps() - steps0, cycles);
    if (!bob) {
      EXPECT_NEAR(p->head->get_position().y, Player::EYE_STAND, 1e-4) << "no bob: the eased eye height";
    }
    p->move_input = {0.0f, 0.0f};
    run(0.5);
  }
  // Off a ledge: the legs move but nothing is stepped on.
  p->set_global_position({0.0f, 40.0f, 0.0f});
  p->velocity = eng::Vec3(0.0f);
  p->move_input = {0.0f, -1.0f};
  const int steps = p->footsteps();
  run(1.5);
  // Had the player landed, steps would be right, so this check is what gives the next one its
  // meaning.
  EXPECT_FALSE(p->is_on_floor());
  EXPECT_EQ(p->footsteps(), steps);
}

TEST_F(PlayerScene, FirstPersonOnlyLayersLeaveTheWorldAndCharacterLayers) {
  ModelBody* body = p->body.get();
  // The body may need a few frames to build its skeleton, so up to four are allowed before the
  // test gives up.
  for (int i = 0; i < 4 && !body->_skel; ++i) tree->iteration(DT);
  ASSERT_TRUE(body->_skel) << "the own body builds on entering the tree";
  // A tattoo receiver keeps its tattoo layer.
  int visuals = 0;
  eng::VisualInstance3D* receiver = nullptr;
  std::function<void(eng::Node*)> each = [&](eng::Node* n) {
    if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) {
      ++visuals;
      if (!receiver) {
        receiver = v;
        // Just the first visual found gets the tattoo layer, by hand, so the test does not depend
        // on the model having a tattoo.
        v->set_layer_mask(v->get_layer_mask() | ModelBody::DECAL_LAYER);
      }
    }
    for (eng::Node* c : n->get_children()) each(c);
  };
  each(body);
  // Without any visuals the recursive check below would pass without having looked at anything.
  ASSERT_GT(visuals, 0);
  Player::_fp_layers(body, false);
  std::function<void(eng::Node*)> check = [&](eng::Node* n) {
    if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) {
      SCOPED_TRACE(n->get_name());
      // Both bits must be gone, the world's 1 and the character layer, or other cameras would
      // still draw this body.
      EXPECT_EQ(v->get_layer_mask() & (1u | ModelBody::CHAR_LAYER), 0u);
      EXPECT_NE(v->get_layer_mask() & Player::FP_LAYER, 0u);
    }
    for (eng::Node* c : n->get_children()) check(c);
  };
  check(body);
  EXPECT_NE(receiver->get_layer_mask() & ModelBody::DECAL_LAYER, 0u);

  // With the world too, a held thing keeps its world layer.
  auto* held = tree->get_root()->make_child<eng::MeshInstance3D>();
  Player::_fp_layers(held, true);
  EXPECT_EQ(held->get_layer_mask(), 1u | Player::FP_LAYER);
}

// Past the dead zone the input is rescaled as t = (in - 0.06) / 0.94. The output jumps to 0.25,
// reaches 0.45 at t = 0.55 and full speed at t = 0.72; an input above 1 is still held to 1.
TEST(PlayerStick, ShapingHasADeadZoneASlowBandAndFullSpeed) {
  struct Case {
    float in, out;
  } cases[] = {{0.0f, 0.0f}, {0.06f, 0.0f}, {0.0600001f, 0.25f}, {0.06f + 0.94f * 0.55f, 0.45f},
               {0.06f + 0.94f * 0.72f, 1.0f}, {1.0f, 1.0f}, {1.4f, 1.0f}};
  for (const Case& c : cases) {
    const eng::Vec2 v = Player::_joystick({c.in, 0.0f});
    EXPECT_NEAR(v.x, c.out, 1e-3) << c.in;
  }
  // Between the bands the speed rises smoothly.
  const float mid = Player::_joystick({0.06f + 0.94f * 0.635f, 0.0f}).x;
  // t = 0.635 is halfway between 0.55 and 0.72, where the smooth rise has covered half of the
  // remaining 0.55: 0.45 + 0.275 = 0.725.
  EXPECT_NEAR(mid, 0.45f + 0.55f * 0.5f, 1e-3);
}

}  // namespace
