// Rigid debris: convex pieces thrown into a dug tunnel land on its triangle-mesh floor, stay inside
// its walls, and come to rest there.
#include "physics_fixture.h"

namespace physics_test {
namespace {

void run(SceneTree& tree, double seconds) {
  int frames = static_cast<int>(seconds * 60.0 + 0.5);
  for (int i = 0; i < frames; ++i) tree.iteration(1.0 / 60.0);
}

// A closed box-section tunnel along +x, 2 m wide and 2.5 m high, its faces wound outwards.
std::shared_ptr<ConcavePolygonShape3D> tunnel(float x0, float x1) {
  std::vector<Vec3> f;
  auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) { f.insert(f.end(), {a, b, c, a, c, d}); };
  const float w = 1.0f, h = 2.5f;
  quad({x0, 0, -w}, {x1, 0, -w}, {x1, 0, w}, {x0, 0, w});
  quad({x0, h, -w}, {x0, h, w}, {x1, h, w}, {x1, h, -w});
  quad({x0, 0, -w}, {x0, h, -w}, {x1, h, -w}, {x1, 0, -w});
  quad({x0, 0, w}, {x1, 0, w}, {x1, h, w}, {x0, h, w});
  return std::make_shared<ConcavePolygonShape3D>(f);
}

struct Piece {
  const char* name;
  Shape3DPtr shape;
  float rest_height;  // of its centre above the floor, within a tolerance
};

TEST_F(PhysicsTest, ConvexDebrisRestsOnATriangleMeshFloorInsideItsWalls) {
  auto* ground = root()->make_child<StaticBody3D>();
  ground->make_child<CollisionShape3D>(tunnel(-10, 10));
  floor(-30.0f);  // where a piece falling through would end up

  const std::vector<Vec3> hull = {{-0.2f, -0.15f, -0.2f}, {0.2f, -0.15f, -0.2f}, {0.2f, -0.15f, 0.2f},
                                  {-0.2f, -0.15f, 0.2f},  {0.0f, 0.15f, 0.0f}};
  const std::vector<Piece> pieces = {
      {"box", std::make_shared<BoxShape3D>(Vec3(0.3f, 0.2f, 0.4f)), 0.1f},
      {"sphere", std::make_shared<SphereShape3D>(0.15f), 0.15f},
      {"cylinder", std::make_shared<CylinderShape3D>(0.2f, 0.3f), 0.15f},
      {"hull", std::make_shared<ConvexPolygonShape3D>(hull), 0.15f},
  };
  std::vector<RigidBody3D*> bodies;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto* rb = root()->make_child<RigidBody3D>();
    rb->set_position(Vec3(-6.0f + 4.0f * i, 2.0f, 0));
    rb->make_child<CollisionShape3D>(pieces[i].shape);
    // Thrown sideways and spinning: the wall must turn it back.
    rb->set_linear_velocity(Vec3(0, 0, 6));
    rb->set_angular_velocity(Vec3(0, 0, 3));
    rb->set_linear_damp(0.3f);
    rb->set_angular_damp(0.3f);
    bodies.push_back(rb);
  }
  run(tree, 6.0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Vec3 p = bodies[i]->get_position();
    EXPECT_GT(p.y, 0.0f) << pieces[i].name << " fell through the floor";
    EXPECT_LT(p.y, pieces[i].rest_height + 0.15f) << pieces[i].name;
    EXPECT_LT(std::abs(p.z), 1.0f) << pieces[i].name << " left through a wall";
  }
  // Resting pieces stop (or fall asleep).
  run(tree, 4.0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].name == std::string("sphere")) continue;  // rolls on, slowly
    EXPECT_TRUE(bodies[i]->is_sleeping() || glm::length(bodies[i]->get_linear_velocity()) < 0.05f)
        << pieces[i].name;
  }
}

TEST_F(PhysicsTest, DebrisFallsOntoAFloorAddedToTheMeshLater) {
  auto mesh = tunnel(0, 4);
  auto* ground = root()->make_child<StaticBody3D>();
  ground->make_child<CollisionShape3D>(mesh);
  floor(-30.0f);
  auto* rb = root()->make_child<RigidBody3D>();
  rb->set_position(Vec3(6, 1.5f, 0));
  rb->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(0.3f)));
  rb->set_gravity_scale(0.0f);
  run(tree, 0.2);
  // The tunnel is dug on under the hovering piece, then it drops.
  auto longer = tunnel(0, 8);
  mesh->set_faces(longer->get_faces());
  rb->set_gravity_scale(1.0f);
  run(tree, 2.0);
  EXPECT_NEAR(rb->get_position().y, 0.15f, 0.05f);
}

}  // namespace
}  // namespace physics_test
