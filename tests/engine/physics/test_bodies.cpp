// Rigid bodies under gravity, layers between bodies, freezing, sleep, animatable bodies, areas.
#include "engine/physics/physics_settings.h"
#include "physics_fixture.h"

namespace physics_test {
namespace {

// Runs whole frames of 1/60 s. Adding 0.5 before the cast rounds to the nearest frame, so 0.1 s
// gives 6 even if the product lands just below it.
void run(SceneTree& tree, double seconds) {
  int frames = static_cast<int>(seconds * 60.0 + 0.5);
  for (int i = 0; i < frames; ++i) tree.iteration(1.0 / 60.0);
}

// A cube with sides of 0.5 centred on its body, so at rest on a floor at y = 0 its position is y =
// 0.25. The parent owns the node, and the returned pointer is just for access.
RigidBody3D* crate(Node* parent, const Vec3& pos) {
  auto* rb = parent->make_child<RigidBody3D>();
  rb->set_position(pos);
  rb->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(0.5f)));
  return rb;
}

TEST_F(PhysicsTest, RigidBodyFallsWithProjectGravityAndRests) {
  EXPECT_FLOAT_EQ(PhysicsSettings::gravity(), 9.8f);
  EXPECT_EQ(world().get_gravity(), Vec3(0, -9.8f, 0));
  floor();
  auto* rb = crate(root(), Vec3(0, 10, 0));
  run(tree, 0.5);
  EXPECT_NEAR(rb->get_linear_velocity().y, -4.9f, 0.1f);
  // After 0.5 s the speed is 9.8 * 0.5 = 4.9 and the drop 0.5 * 9.8 * 0.25 = 1.225, so y is near
  // 8.775. The tolerance leaves room for the error of fixed steps.
  EXPECT_NEAR(rb->get_position().y, 10.0f - 0.5f * 9.8f * 0.25f, 0.1f);
  run(tree, 4.0);
  EXPECT_NEAR(rb->get_position().y, 0.25f, 0.03f);
  EXPECT_NEAR(glm::length(rb->get_linear_velocity()), 0.0f, 0.05f);
}

TEST_F(PhysicsTest, GravityScaleFreezeAndVelocity) {
  auto* floating = crate(root(), Vec3(0, 5, 0));
  floating->set_gravity_scale(0.0f);
  auto* frozen = crate(root(), Vec3(3, 5, 0));
  frozen->set_freeze_enabled(true);
  auto* thrown = crate(root(), Vec3(6, 5, 0));
  thrown->set_gravity_scale(0.0f);
  thrown->set_linear_velocity(Vec3(2, 0, 0));
  run(tree, 1.0);
  EXPECT_NEAR(floating->get_position().y, 5.0f, 1e-3f);
  EXPECT_NEAR(frozen->get_position().y, 5.0f, 1e-3f);
  // Without gravity the crate keeps its 2 units per second, so one second takes it from x = 6 to
  // 8.
  EXPECT_NEAR(thrown->get_position().x, 8.0f, 0.05f);
  // Unfrozen, it falls.
  frozen->set_freeze_enabled(false);
  run(tree, 0.5);
  // Half a second of free fall is about 1.2 units, which puts it near 3.8.
  EXPECT_LT(frozen->get_position().y, 4.0f);
}

TEST_F(PhysicsTest, LayersDecideWhatBodiesMeet) {
  floor();  // layer 1, mask 1
  auto* ghost = crate(root(), Vec3(0, 2, 0));
  ghost->set_collision_layer(2);
  // Neither side's mask includes the other's layer, so the ghost falls through the floor.
  ghost->set_collision_mask(2);
  auto* solid = crate(root(), Vec3(3, 2, 0));
  solid->set_collision_layer(2);
  solid->set_collision_mask(1);  // one side's mask is enough
  run(tree, 2.0);
  EXPECT_LT(ghost->get_position().y, -1.0f);
  EXPECT_NEAR(solid->get_position().y, 0.25f, 0.05f);
  EXPECT_TRUE(solid->get_collision_mask_value(1));
  // The setter takes a bit mask but this getter takes a layer number counted from 1, so mask 1
  // means layer 1 is on and layer 2 is off.
  EXPECT_FALSE(solid->get_collision_mask_value(2));
}

TEST_F(PhysicsTest, RestingBodySleepsAndWakesWhenPushed) {
  floor();
  // Starts 0.05 above its resting height, so it has a short drop to settle from before it sleeps.
  auto* rb = crate(root(), Vec3(0, 0.3f, 0));
  int changes = 0;
  rb->sleeping_state_changed.connect([&](bool) { ++changes; });
  run(tree, 4.0);
  EXPECT_TRUE(rb->is_sleeping());
  EXPECT_EQ(changes, 1);
  rb->apply_central_impulse(Vec3(0, 5, 0));
  // The impulse wakes the body at once, before any step has run.
  EXPECT_FALSE(rb->is_sleeping());
  run(tree, 0.1);
  EXPECT_GT(rb->get_position().y, 0.5f);

  auto* awake = crate(root(), Vec3(3, 0.3f, 0));
  awake->set_can_sleep(false);
  run(tree, 4.0);
  EXPECT_FALSE(awake->is_sleeping());
}

TEST_F(PhysicsTest, AnimatableBodySyncedToPhysicsMovesWithTheStep) {
  auto* door = root()->make_child<AnimatableBody3D>();
  door->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(1, 2, 0.1f)));
  auto* held = root()->make_child<AnimatableBody3D>();
  held->set_sync_to_physics(false);
  held->set_position(Vec3(10, 0, 0));
  held->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(1, 2, 0.1f)));
  // The ray runs along z through the origin, so it reports whichever of the two bodies the physics
  // world currently has there.
  RayQuery q;
  q.from = Vec3(0, 0, -5);
  q.to = Vec3(0, 0, 5);
  ASSERT_EQ(world().intersect_ray(q)->collider, door);

  door->set_position(Vec3(5, 0, 0));
  EXPECT_EQ(world().intersect_ray(q)->collider, door) << "moved before the physics step";
  held->set_position(Vec3(0, 0, 0));
  EXPECT_EQ(world().intersect_ray(q)->collider, held) << "an unsynced body moves at once";
  // The unsynced body is moved out of the way first, so the miss after the step can only mean that
  // the door has reached x = 5.
  held->set_position(Vec3(10, 0, 0));
  run(tree, 1.0 / 60.0);
  EXPECT_FALSE(world().intersect_ray(q));
}

TEST_F(PhysicsTest, AnimatableBodyPushesRigidBody) {
  floor();
  auto* rb = crate(root(), Vec3(0, 0.25f, 0));
  auto* pusher = root()->make_child<AnimatableBody3D>();
  pusher->set_position(Vec3(-1, 0.5f, 0));
  pusher->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(0.5f, 1, 2)));
  for (int i = 0; i < 60; ++i) {
    // Moving 1.5 / 60 a frame takes the pusher's centre from -1 to 0.5 in 60 frames. Its front
    // face ends at 0.75, which should leave the crate's centre near x = 1.
    pusher->set_position(pusher->get_position() + Vec3(1.5f / 60.0f, 0, 0));
    tree.iteration(1.0 / 60.0);
  }
  EXPECT_GT(rb->get_position().x, 0.5f);
}

TEST_F(PhysicsTest, AreaReportsBodiesEnteringAndLeaving) {
  auto* area = root()->make_child<Area3D>();
  area->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(2, 2, 2)));
  std::vector<std::string> log;
  area->body_entered.connect([&](CollisionObject3D* b) { log.push_back("in " + b->get_name()); });
  area->body_exited.connect([&](CollisionObject3D* b) { log.push_back("out " + b->get_name()); });
  auto* ch = player(Vec3(5, 0, 0));
  ch->set_name("p");
  run(tree, 1.0 / 60.0);
  EXPECT_TRUE(log.empty());
  // The capsule stands on its origin and is 1.7 high, so from -0.5 it reaches 1.2 and overlaps the
  // area, which spans -1 to 1. The overlap is seen after the next step.
  ch->set_position(Vec3(0, -0.5f, 0));
  run(tree, 1.0 / 60.0);
  EXPECT_TRUE(area->overlaps_body(ch));
  ch->set_position(Vec3(5, 0, 0));
  run(tree, 1.0 / 60.0);
  EXPECT_FALSE(area->has_overlapping_bodies());
  ch->set_position(Vec3(0, -0.5f, 0));
  run(tree, 1.0 / 60.0);
  // Leaving the tree leaves the area at once.
  std::unique_ptr<Node> out = root()->remove_child(ch);
  // The last "out p" comes from remove_child, as no step runs after it. The unique_ptr keeps the
  // body alive while it is outside the tree.
  EXPECT_EQ(log, (std::vector<std::string>{"in p", "out p", "in p", "out p"}));
  // Areas never stop bodies.
  root()->add_child_node(std::move(out));
  ch->set_position(Vec3(-3, -0.5f, 0));
  // The sweep goes from x = -3 to 3, straight through the area, and still reports no hit.
  EXPECT_FALSE(ch->test_move(ch->get_global_transform(), Vec3(6, 0, 0)));
}

TEST_F(PhysicsTest, WorldLivesWithItsTree) {
  PhysicsWorld* w = nullptr;
  {
    SceneTree t;
    auto* b = t.get_root()->make_child<StaticBody3D>();
    b->make_child<CollisionShape3D>(std::make_shared<SphereShape3D>());
    w = PhysicsWorld::of(&t);
    // The body was added before this test first asked for the world, and it is already counted.
    EXPECT_EQ(w->object_count(), 1u);
    EXPECT_EQ(b->get_physics_world(), w);
    EXPECT_TRUE(t.physics_server_step);
  }
  // A new tree gets its own world; the old one's bodies are not in it.
  SceneTree t2;
  EXPECT_EQ(PhysicsWorld::of(&t2)->object_count(), 0u);
}

}  // namespace
}  // namespace physics_test
