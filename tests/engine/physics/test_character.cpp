// The character body's slide: walls, slopes, steps, speed, prediction and rebuilt meshes.
#include <cmath>

#include "physics_fixture.h"

namespace physics_test {
namespace {

constexpr float kPi = 3.14159265f;

TEST_F(PhysicsTest, CharacterRestsOnFloorAtMargin) {
  floor();
  auto* ch = player(Vec3(0, 0.5f, 0));
  settle(ch, 60);
  EXPECT_TRUE(ch->is_on_floor());
  EXPECT_NEAR(ch->get_position().y, ch->safe_margin, 0.004f);
  EXPECT_NEAR(ch->get_floor_normal().y, 1.0f, 1e-3f);
  // Standing still keeps it on the floor without sinking or creeping.
  float y = ch->get_position().y;
  settle(ch, 120);
  EXPECT_TRUE(ch->is_on_floor());
  EXPECT_NEAR(ch->get_position().y, y, 1e-3f);
  EXPECT_NEAR(ch->get_position().x, 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, CapsuleSlidesAlongWallHitAt45DegreesKeepingTangentialSpeed) {
  floor();
  // A wall through (2, 0, 0) turned 45° about the vertical: its face towards the player has the
  // normal (-1, 0, 1)/√2.
  box(Vec3(2, 1.5f, 0), Vec3(0.4f, 3, 20), Vec3(0, kPi / 4, 0));
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  const Vec3 push(3, 0, 0);
  const Vec3 normal = glm::normalize(Vec3(-1, 0, 1));
  const Vec3 tangent = glm::normalize(Vec3(1, 0, 1));
  int on_wall_steps = 0;
  bool was_on_wall = false;
  for (int i = 0; i < 120; ++i) {
    walk(ch, push);
    // The step that reaches the wall still carries some of the approach.
    bool sliding = was_on_wall && ch->is_on_wall();
    was_on_wall = ch->is_on_wall();
    if (!sliding) continue;
    ++on_wall_steps;
    Vec3 v = ch->get_real_velocity();
    // Along the wall the push's tangential part (3 cos 45°) survives; into the wall nothing.
    EXPECT_NEAR(glm::dot(v, tangent), 3.0f * std::cos(kPi / 4), 0.05f) << "step " << i;
    EXPECT_NEAR(glm::dot(v, normal), 0.0f, 0.05f) << "step " << i;
    EXPECT_NEAR(glm::dot(ch->get_wall_normal(), normal), 1.0f, 0.01f);
    EXPECT_NEAR(ch->get_position().y, ch->safe_margin, 0.01f);
  }
  EXPECT_GT(on_wall_steps, 60);
  EXPECT_TRUE(ch->is_on_floor());
}

struct SlopeCase {
  float degrees;
  bool climbs;
};
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.degrees << (c.climbs ? " deg climbs" : " deg blocks"); }

class SlopeTest : public PhysicsTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(SlopeTest, ClimbsOnlySlopesWithinFloorMaxAngle) {
  const SlopeCase c = GetParam();
  floor();
  // A ramp rising towards +x from x = 1, as a long slab turned about z.
  float a = c.degrees * kPi / 180.0f;
  float half_len = 4.0f;
  box(Vec3(1.0f + half_len * std::cos(a), half_len * std::sin(a) - 0.5f * std::cos(a), 0), Vec3(2 * half_len, 1, 4),
      Vec3(0, 0, a));
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  float top = 0.0f;
  for (int i = 0; i < 180; ++i) {
    walk(ch, Vec3(2.4f, 0, 0));
    top = std::max(top, ch->get_position().y);
  }
  if (c.climbs) {
    EXPECT_GT(top, 1.0f);
    EXPECT_TRUE(ch->is_on_floor());
  } else {
    EXPECT_LT(top, 0.05f) << "rode up a " << c.degrees << "° slope";
    EXPECT_TRUE(ch->is_on_wall());
    EXPECT_TRUE(ch->is_on_floor());
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, SlopeTest,
                         ::testing::Values(SlopeCase{20, true}, SlopeCase{40, true}, SlopeCase{55, false},
                                           SlopeCase{70, false}));

TEST_F(PhysicsTest, WalkingOffAStepSnapsDownToTheLowerFloor) {
  floor(0.0f);
  // Upper level 0.15 m higher for x < 0.
  box(Vec3(-5, 0.075f, 0), Vec3(10, 0.15f, 10));
  auto* ch = player(Vec3(-2, 0.16f, 0));
  settle(ch);
  ASSERT_NEAR(ch->get_position().y, 0.15f + ch->safe_margin, 0.01f);
  int airborne = 0;
  float lowest_vy = 0.0f;
  for (int i = 0; i < 90; ++i) {
    walk(ch, Vec3(2.4f, 0, 0));
    if (!ch->is_on_floor()) ++airborne;
    lowest_vy = std::min(lowest_vy, ch->velocity.y);
  }
  EXPECT_GT(ch->get_position().x, 1.0f);
  EXPECT_NEAR(ch->get_position().y, ch->safe_margin, 0.01f);
  EXPECT_TRUE(ch->is_on_floor());
  // Kept to the ground all the way down: never a fall.
  EXPECT_EQ(airborne, 0);
  EXPECT_GT(lowest_vy, -0.5f);
}

TEST_F(PhysicsTest, WithoutSnapTheStepIsAFall) {
  floor(0.0f);
  box(Vec3(-5, 0.075f, 0), Vec3(10, 0.15f, 10));
  auto* ch = player(Vec3(-2, 0.16f, 0));
  ch->floor_snap_length = 0.0f;
  settle(ch);
  int airborne = 0;
  for (int i = 0; i < 90; ++i) {
    walk(ch, Vec3(2.4f, 0, 0));
    if (!ch->is_on_floor()) ++airborne;
  }
  EXPECT_GT(airborne, 0);
}

class TunnelTest : public PhysicsTest, public ::testing::WithParamInterface<float> {};

TEST_P(TunnelTest, FastBodyStopsAtThinWall) {
  const float speed = GetParam();
  floor();
  // 0.1 m thick wall, its near face at x = 1.95.
  box(Vec3(2, 1.5f, 0), Vec3(0.1f, 3, 10));
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  for (int i = 0; i < 60; ++i) {
    walk(ch, Vec3(speed, 0, 0));
    ASSERT_LT(ch->get_position().x, 1.95f - 0.3f + 1e-3f) << "through the wall at step " << i;
  }
  EXPECT_GT(ch->get_position().x, 1.95f - 0.3f - 0.05f);
  EXPECT_TRUE(ch->is_on_wall());
}

INSTANTIATE_TEST_SUITE_P(Speeds, TunnelTest, ::testing::Values(10.0f, 40.0f));

TEST_F(PhysicsTest, TestMovePredictsCollisionWithoutMoving) {
  floor();
  auto* wall = box(Vec3(2, 1.5f, 0), Vec3(0.2f, 3, 10));
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  const Transform3D before = ch->get_global_transform();

  KinematicCollision3D hit;
  EXPECT_TRUE(ch->test_move(before, Vec3(3, 0, 0), &hit));
  EXPECT_EQ(hit.collider, wall);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(hit.position.x, 1.9f, 0.01f);
  EXPECT_NEAR(hit.travel.x, 1.9f - 0.3f - ch->safe_margin, 0.01f);
  // Short of the wall, or along the floor it stands on, nothing is in the way.
  EXPECT_FALSE(ch->test_move(before, Vec3(1, 0, 0)));
  EXPECT_FALSE(ch->test_move(before, Vec3(0, 0, 3)));
  // From another place the same motion is free.
  Transform3D elsewhere = before;
  elsewhere.origin.z = 20;
  EXPECT_FALSE(ch->test_move(elsewhere, Vec3(3, 0, 0)));
  EXPECT_TRUE(ch->get_global_transform().is_equal_approx(before));
  EXPECT_EQ(ch->get_slide_collision_count(), 0);
}

TEST_F(PhysicsTest, CollisionsAreReportedPerSlide) {
  floor();
  auto* wall = box(Vec3(1, 1.5f, 0), Vec3(0.2f, 3, 10));
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  for (int i = 0; i < 30; ++i) walk(ch, Vec3(2, 0, 0));
  ASSERT_GE(ch->get_slide_collision_count(), 1);
  auto last = ch->get_last_slide_collision();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->collider, wall);
  EXPECT_EQ(last->collider_id, wall->get_instance_id());
  EXPECT_NEAR(last->get_angle(), kPi / 2, 0.01f);
  // The push into the wall is gone from the velocity.
  EXPECT_NEAR(ch->velocity.x, 0.0f, 1e-3f);
}

TEST_F(PhysicsTest, CeilingStopsARisingBody) {
  floor();
  box(Vec3(0, 2.5f, 0), Vec3(4, 0.2f, 4));  // underside at 2.4
  auto* ch = player(Vec3(0, 0, 0));
  settle(ch);
  ch->velocity = Vec3(0, 5, 0);
  bool hit_ceiling = false;
  for (int i = 0; i < 20 && !hit_ceiling; ++i) {
    ch->move_and_slide(1.0 / 60.0);
    hit_ceiling = ch->is_on_ceiling();
  }
  EXPECT_TRUE(hit_ceiling);
  EXPECT_LT(ch->get_position().y + 1.7f, 2.4f);
  EXPECT_LE(ch->velocity.y, 1e-3f);
}

// A box-section tunnel along +x from x0 to x1, 2 m wide and 2.5 m high, its faces wound outwards:
// the player inside stands on and is held by their back sides.
void add_tunnel(std::vector<Vec3>& f, float x0, float x1) {
  auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    f.insert(f.end(), {a, b, c, a, c, d});
  };
  float w = 1.0f, h = 2.5f;
  quad({x0, 0, -w}, {x1, 0, -w}, {x1, 0, w}, {x0, 0, w});      // floor
  quad({x0, h, -w}, {x0, h, w}, {x1, h, w}, {x1, h, -w});      // ceiling
  quad({x0, 0, -w}, {x0, h, -w}, {x1, h, -w}, {x1, 0, -w});    // side
  quad({x0, 0, w}, {x1, 0, w}, {x1, h, w}, {x0, h, w});        // side
}

TEST_F(PhysicsTest, RebuiltTriangleMeshIsWalkableAtOnce) {
  std::vector<Vec3> faces;
  add_tunnel(faces, 0, 4);
  auto mesh = std::make_shared<ConcavePolygonShape3D>(faces);
  auto* ground = root()->make_child<StaticBody3D>();
  ground->make_child<CollisionShape3D>(mesh);
  // A far floor below shows where a fall would end.
  floor(-20.0f);

  auto* ch = player(Vec3(2, 0.05f, 0));
  settle(ch);
  ASSERT_TRUE(ch->is_on_floor());
  ASSERT_NEAR(ch->get_position().y, ch->safe_margin, 0.01f);

  // The tunnel grows by a segment; the next move already walks on it, with no physics step between.
  add_tunnel(faces, 4, 8);
  mesh->set_faces(faces);
  for (int i = 0; i < 120; ++i) {
    walk(ch, Vec3(2.4f, 0, 0));
    ASSERT_GT(ch->get_position().y, -0.05f) << "fell through at x=" << ch->get_position().x;
  }
  EXPECT_GT(ch->get_position().x, 6.0f);
  EXPECT_TRUE(ch->is_on_floor());

  // The inner side walls hold the player in from both sides.
  for (int i = 0; i < 60; ++i) walk(ch, Vec3(0, 0, 3));
  EXPECT_LT(ch->get_position().z, 1.0f - 0.3f + 1e-3f);
  EXPECT_TRUE(ch->is_on_wall());
  // And a ray from inside hits the ceiling's back side.
  RayQuery q;
  q.from = Vec3(6, 1, 0);
  q.to = Vec3(6, 5, 0);
  auto r = world().intersect_ray(q);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->position.y, 2.5f, 1e-3f);
  EXPECT_NEAR(r->normal.y, -1.0f, 1e-3f);
}

TEST_F(PhysicsTest, MoveAndCollideStopsShortOfObstacle) {
  floor();
  box(Vec3(2, 1.5f, 0), Vec3(0.2f, 3, 10));
  auto* ch = player(Vec3(0, 0.2f, 0));
  auto c = ch->move_and_collide(Vec3(5, 0, 0));
  ASSERT_TRUE(c);
  EXPECT_NEAR(ch->get_position().x, 1.9f - 0.3f - ch->safe_margin, 0.01f);
  EXPECT_NEAR(c->remainder.x + c->travel.x, 5.0f, 0.01f);
  Vec3 at = ch->get_position();
  EXPECT_TRUE(ch->move_and_collide(Vec3(5, 0, 0), true));
  EXPECT_EQ(ch->get_position(), at);
}

}  // namespace
}  // namespace physics_test
