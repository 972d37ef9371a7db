// Space queries: rays, shape overlaps, motion casts and point queries, with masks and exclusions.
#include "physics_fixture.h"

namespace physics_test {
namespace {

class RayTest : public PhysicsTest {
 protected:
  void SetUp() override {
    near_box = box(Vec3(3, 0, 0), Vec3(1, 1, 1));
    far_box = box(Vec3(6, 0, 0), Vec3(1, 1, 1));
    far_box->set_collision_layer(2);
  }
  // Builds a fresh query on each call, so repeated calls in one test see the world as it stands at
  // that moment. The ray ends at x = 10, beyond both boxes, so a box that is masked out or
  // excluded uncovers what stands behind it.
  std::optional<RayResult> ray(std::uint32_t mask = 0xFFFFFFFFu, std::vector<ObjectId> exclude = {}, bool areas = false) {
    RayQuery q;
    q.from = Vec3(0, 0, 0);
    q.to = Vec3(10, 0, 0);
    q.collision_mask = mask;
    q.exclude = std::move(exclude);
    q.collide_with_areas = areas;
    return world().intersect_ray(q);
  }
  StaticBody3D* near_box = nullptr;
  StaticBody3D* far_box = nullptr;
};

TEST_F(RayTest, HitsTheNearestBox) {
  auto r = ray();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->collider, near_box);
  EXPECT_EQ(r->collider_id, near_box->get_instance_id());
  EXPECT_NEAR(r->position.x, 2.5f, 1e-3f);
  EXPECT_NEAR(r->normal.x, -1.0f, 1e-3f);
}

TEST_F(RayTest, RespectsMaskAndExcludeList) {
  auto by_mask = ray(2);
  ASSERT_TRUE(by_mask);
  EXPECT_EQ(by_mask->collider, far_box);
  EXPECT_NEAR(by_mask->position.x, 5.5f, 1e-3f);

  auto by_exclude = ray(0xFFFFFFFFu, {near_box->get_instance_id()});
  ASSERT_TRUE(by_exclude);
  EXPECT_EQ(by_exclude->collider, far_box);

  // Neither box has bit 4 in its layer, so the ray passes through both and the result is empty,
  // just as when both ids are excluded.
  EXPECT_FALSE(ray(4));
  EXPECT_FALSE(ray(0xFFFFFFFFu, {near_box->get_instance_id(), far_box->get_instance_id()}));
}

TEST_F(RayTest, SeesAreasOnlyWhenAsked) {
  auto* area = root()->make_child<Area3D>();
  area->set_position(Vec3(1, 0, 0));
  area->make_child<CollisionShape3D>(std::make_shared<SphereShape3D>(0.25f));
  // The area's sphere spans x = 0.75 to 1.25, in front of the near box. A ray that took areas by
  // default would stop there first.
  EXPECT_EQ(ray()->collider, near_box);
  auto r = ray(0xFFFFFFFFu, {}, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->collider, area);
}

TEST_F(RayTest, FollowsBodiesMovedByCodeAndShapesSwitchedOff) {
  // At y = 5 the box spans 4.5 to 5.5, clear of the ray at y = 0. No physics step runs between the
  // move and the query, so the query itself has to see the new position.
  near_box->set_position(Vec3(3, 5, 0));
  EXPECT_EQ(ray()->collider, far_box);
  near_box->set_position(Vec3(3, 0, 0));
  EXPECT_EQ(ray()->collider, near_box);

  auto* shape = near_box->find_child_of_type<CollisionShape3D>();
  // The body stays in the tree with its transform unchanged; switching off its only shape is
  // enough to let the ray through.
  shape->set_disabled(true);
  EXPECT_EQ(ray()->collider, far_box);
  shape->set_disabled(false);
  EXPECT_EQ(ray()->collider, near_box);

  // Moving a parent moves the body.
  auto* holder = root()->make_child<Node3D>();
  // The box sits at its holder's origin and is never moved itself. Once the holder is at x = 1,
  // the near face is at 1 - 0.25 = 0.75, in front of the near box.
  auto* held = box(Vec3(0, 0, 0), Vec3(0.5f, 0.5f, 0.5f), Vec3(0.0f), holder);
  holder->set_position(Vec3(1, 0, 0));
  EXPECT_EQ(ray()->collider, held);
  EXPECT_NEAR(ray()->position.x, 0.75f, 1e-3f);

  // A body taken out of the tree is gone from the world.
  std::unique_ptr<Node> gone = root()->remove_child(holder);
  // The pointer above still owns the holder and its box, so the ray misses them because they left
  // the tree, not because they were destroyed.
  EXPECT_EQ(ray()->collider, near_box);
}

TEST_F(PhysicsTest, ShapeQueryFindsOverlappingCapsule) {
  floor();
  auto* ch = player(Vec3(0, 0.01f, 0));
  ShapeQuery q;
  q.shape = std::make_shared<BoxShape3D>(Vec3(0.4f, 0.4f, 0.4f));
  q.transform.origin = Vec3(0.35f, 1.0f, 0);  // overlaps the capsule's side by 0.15 m
  auto hits = world().intersect_shape(q);
  // The box's underside is at y = 0.8, well above the floor, so the player is the one body it can
  // meet.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, ch);

  q.exclude = {ch->get_instance_id()};
  EXPECT_TRUE(world().intersect_shape(q).empty());
  q.exclude.clear();

  // Beside it, nothing; within a margin, found again.
  q.transform.origin = Vec3(0.6f, 1.0f, 0);
  // The box now starts at x = 0.6 - 0.2 = 0.4 and the capsule's side is at 0.3. The 0.1 m gap is a
  // miss without margin and a hit with 0.15.
  EXPECT_TRUE(world().intersect_shape(q).empty());
  q.margin = 0.15f;
  EXPECT_EQ(world().intersect_shape(q).size(), 1u);
  q.margin = 0.0f;

  // A capsule lifted off the floor is free (the player's free-spot check); sunk into it, not.
  ShapeQuery probe;
  probe.shape = std::make_shared<CapsuleShape3D>(0.3f, 1.7f);
  probe.transform.origin = Vec3(3, 0.85f + 0.02f, 0);
  EXPECT_TRUE(world().intersect_shape(probe).empty());
  // Half the capsule's length is 0.85, so a centre at 0.8 puts its lower end 0.05 below the floor,
  // against 0.02 above it before.
  probe.transform.origin.y = 0.8f;
  auto sunk = world().intersect_shape(probe, 1);
  ASSERT_EQ(sunk.size(), 1u);
}

TEST_F(PhysicsTest, CastMotionGivesSafeAndUnsafeFractions) {
  box(Vec3(3.5f, 0, 0), Vec3(1, 4, 4));  // face at x = 3
  ShapeQuery q;
  q.shape = std::make_shared<SphereShape3D>(0.5f);
  q.motion = Vec3(5, 0, 0);
  auto c = world().cast_motion(q);  // touches after 2.5 of 5
  EXPECT_LE(c.safe, c.unsafe);
  EXPECT_NEAR(c.safe, 0.5f, 0.002f);
  EXPECT_NEAR(c.unsafe, 0.5f, 0.002f);

  // Moving along z, the sphere's front stays at x = 0.5 and never nears the face at 3. An
  // unhindered motion gives exactly 1 for both fractions.
  q.motion = Vec3(0, 0, 5);
  c = world().cast_motion(q);
  EXPECT_EQ(c.safe, 1.0f);
  EXPECT_EQ(c.unsafe, 1.0f);

  // The sphere's centre starts 0.2 m inside the box, so no part of the motion is free and both
  // fractions are exactly 0, whichever way it points.
  q.transform.origin = Vec3(3.2f, 0, 0);
  c = world().cast_motion(q);
  EXPECT_EQ(c.safe, 0.0f);
  EXPECT_EQ(c.unsafe, 0.0f);
}

TEST_F(PhysicsTest, PointQueryFindsTheBodiesHoldingIt) {
  auto* b = box(Vec3(0, 0, 0), Vec3(2, 2, 2));
  PointQuery q;
  q.position = Vec3(0.5f, 0.2f, -0.3f);
  auto in = world().intersect_point(q);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].collider, b);
  q.position = Vec3(1.5f, 0, 0);
  EXPECT_TRUE(world().intersect_point(q).empty());
}

TEST_F(PhysicsTest, EveryShapeKindBlocksARay) {
  // The ray meets the slanted face through the first, third and fourth points. At y = 0 that face
  // runs from (-0.25, 0, -0.25) to (0, 0, 0.25), which crosses z = 0 at x = -0.125.
  std::vector<Vec3> hull = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, 0.5f, 0}, {0, -0.5f, 0.5f}};
  std::vector<Vec3> tri = {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}};
  struct Case {
    Shape3DPtr shape;
    float face;  // where a ray along +x from x = -5 meets it (shape at the origin)
  };
  std::vector<Case> cases = {
      {std::make_shared<BoxShape3D>(Vec3(1, 1, 1)), -0.5f},
      {std::make_shared<SphereShape3D>(0.4f), -0.4f},
      {std::make_shared<CapsuleShape3D>(0.3f, 1.7f), -0.3f},
      {std::make_shared<CylinderShape3D>(0.45f, 1.0f), -0.45f},
      {std::make_shared<ConvexPolygonShape3D>(hull), -0.125f},
      {std::make_shared<ConcavePolygonShape3D>(tri), 0.0f},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Every case gets its own tree, since all the shapes sit at the origin and would hide one
    // another in a shared world.
    SceneTree t;
    auto* body = t.get_root()->make_child<StaticBody3D>();
    body->make_child<CollisionShape3D>(cases[i].shape);
    RayQuery q;
    q.from = Vec3(-5, 0, 0);
    q.to = Vec3(5, 0, 0);
    auto r = PhysicsWorld::of(&t)->intersect_ray(q);
    ASSERT_TRUE(r) << "case " << i;
    EXPECT_NEAR(r->position.x, cases[i].face, 0.01f) << "case " << i;
  }
}

TEST_F(PhysicsTest, CapsuleHeightIsItsWholeLength) {
  // A 1.7 m capsule on a collision shape node 0.85 m up spans 0 .. 1.7.
  auto* ch = player(Vec3(0, 0, 0));
  // There is no floor in this test, so both rays can only meet the capsule: the downward one at
  // its top, the upward one at its bottom.
  RayQuery down;
  down.from = Vec3(0, 5, 0);
  down.to = Vec3(0, -5, 0);
  auto top = world().intersect_ray(down);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->collider, ch);
  EXPECT_NEAR(top->position.y, 1.7f, 1e-3f);
  RayQuery up;
  up.from = Vec3(0, -5, 0);
  up.to = Vec3(0, 5, 0);
  EXPECT_NEAR(world().intersect_ray(up)->position.y, 0.0f, 1e-3f);
}

TEST_F(PhysicsTest, ScaledBodiesCollideAtTheirScaledSize) {
  auto* b = box(Vec3(0, 0, 0), Vec3(1, 1, 1));
  // The scale is set after the shape was attached. Half the width becomes 0.5 * 4 = 2, so the face
  // moves from x = -0.5 to -2.
  b->set_scale(Vec3(4, 1, 1));
  RayQuery q;
  q.from = Vec3(-5, 0, 0);
  q.to = Vec3(5, 0, 0);
  EXPECT_NEAR(world().intersect_ray(q)->position.x, -2.0f, 1e-3f);
}

}  // namespace
}  // namespace physics_test
