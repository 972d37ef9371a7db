// Cost of the physics a match frame asks for in the cell block: a corridor 60 m long with eight
// cells of boxes on each side (walls, doors, beds, lockers, chairs: about 300 static boxes), a
// dug tunnel as a triangle mesh, a dozen rigid debris pieces, and the player's capsule walking
// with move_and_slide every physics step, plus the interaction ray and the proximity shape query
// the game makes each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/tree.h"
#include "engine/physics/character_body.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"

using namespace eng;

namespace {

struct Block {
  SceneTree tree;
  CharacterBody3D* player = nullptr;
  std::vector<RigidBody3D*> debris;

  void box(const Vec3& centre, const Vec3& size) {
    auto* b = tree.get_root()->make_child<StaticBody3D>();
    b->set_position(centre);
    b->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(size));
  }

  Block() {
    box(Vec3(0, -0.5f, 0), Vec3(80, 1, 30));   // floor
    box(Vec3(0, 3.5f, 0), Vec3(80, 1, 30));    // ceiling
    for (int side : {-1, 1}) {
      for (int c = 0; c < 8; ++c) {
        const float z = -23.1f + c * 6.6f;
        const float x = side * 4.0f;
        box(Vec3(x, 1.5f, z - 3.2f), Vec3(0.2f, 3, 0.2f));            // partition
        box(Vec3(x, 1.5f, z - 1.8f), Vec3(0.2f, 3, 2.6f));            // front wall left of the door
        box(Vec3(x, 1.5f, z + 1.8f), Vec3(0.2f, 3, 2.6f));            // front wall right of the door
        box(Vec3(x, 2.6f, z), Vec3(0.2f, 0.8f, 1.0f));                // over the door
        box(Vec3(x + side * 0.05f, 1.1f, z), Vec3(0.08f, 2.2f, 1.0f)); // the door
        box(Vec3(x + side * 5.8f, 1.5f, z), Vec3(0.2f, 3, 6.6f));     // back wall
        box(Vec3(x + side * 3.0f, 1.5f, z - 3.3f), Vec3(6, 3, 0.2f));  // side wall
        box(Vec3(x + side * 4.5f, 0.3f, z - 2.0f), Vec3(2, 0.6f, 0.9f));  // bed
        box(Vec3(x + side * 5.3f, 1.0f, z + 2.3f), Vec3(0.6f, 2, 0.8f));  // locker
        box(Vec3(x + side * 2.0f, 0.25f, z + 1.5f), Vec3(0.5f, 0.5f, 0.5f));  // chair seat
        box(Vec3(x + side * 2.0f, 0.7f, z + 1.75f), Vec3(0.5f, 0.6f, 0.05f)); // chair back
        box(Vec3(x + side * 5.6f, 1.3f, z - 1.0f), Vec3(0.3f, 0.5f, 0.15f));  // telephone
        box(Vec3(x + side * 1.5f, 0.4f, z - 2.6f), Vec3(0.5f, 0.8f, 0.6f));   // toilet
      }
    }
    // A tunnel dug under the yard, as the escape mode builds it.
    std::vector<Vec3> f;
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) { f.insert(f.end(), {a, b, c, a, c, d}); };
    for (int seg = 0; seg < 40; ++seg) {
      const float x0 = 30.0f + seg * 0.5f, x1 = x0 + 0.5f;
      const float y0 = -3.0f + 0.2f * std::sin(seg * 0.3f), y1 = -3.0f + 0.2f * std::sin((seg + 1) * 0.3f);
      quad({x0, y0, -1}, {x1, y1, -1}, {x1, y1, 1}, {x0, y0, 1});
      quad({x0, y0 + 2, -1}, {x0, y0 + 2, 1}, {x1, y1 + 2, 1}, {x1, y1 + 2, -1});
      quad({x0, y0, -1}, {x0, y0 + 2, -1}, {x1, y1 + 2, -1}, {x1, y1, -1});
      quad({x0, y0, 1}, {x1, y1, 1}, {x1, y1 + 2, 1}, {x0, y0 + 2, 1});
    }
    auto* tunnel = tree.get_root()->make_child<StaticBody3D>();
    tunnel->make_child<CollisionShape3D>(std::make_shared<ConcavePolygonShape3D>(f));
    for (int i = 0; i < 12; ++i) {
      auto* rb = tree.get_root()->make_child<RigidBody3D>();
      rb->set_position(Vec3(-1.5f + 0.25f * i, 0.5f + 0.3f * i, 10.0f));
      rb->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(Vec3(0.25f)));
      debris.push_back(rb);
    }
    player = tree.get_root()->make_child<CharacterBody3D>();
    player->set_position(Vec3(0, 0.05f, -20));
    auto* cs = player->make_child<CollisionShape3D>(std::make_shared<CapsuleShape3D>(0.3f, 1.7f));
    cs->set_position(Vec3(0, 0.85f, 0));
    for (int i = 0; i < 30; ++i) step(Vec3(0));
  }

  void step(const Vec3& horizontal) {
    const float dt = 1.0f / 60.0f;
    const float vy = player->is_on_floor() ? 0.0f : player->velocity.y - 9.8f * dt;
    player->velocity = Vec3(horizontal.x, vy, horizontal.z);
    player->move_and_slide(dt);
  }
};

// One physics step of the player walking a zig-zag through the corridor and into cell doors.
void BM_PlayerMoveAndSlide(benchmark::State& state) {
  Block b;
  int i = 0;
  for (auto _ : state) {
    const float a = 0.9f * std::sin(i++ * 0.01f);
    b.step(Vec3(2.4f * std::sin(a), 0, 2.4f * std::cos(a)));
    if (std::abs(b.player->get_position().z) > 25.0f) b.player->set_position(Vec3(0, 0.05f, -20));
  }
}
BENCHMARK(BM_PlayerMoveAndSlide)->Unit(benchmark::kMicrosecond);

// The whole fixed step of the world with resting and falling debris.
void BM_WorldStep(benchmark::State& state) {
  Block b;
  int i = 0;
  for (auto _ : state) {
    b.tree.iteration(1.0 / 60.0);
    if (++i % 600 == 0)
      for (auto* rb : b.debris) rb->apply_central_impulse(Vec3(0, 2, 0));
  }
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

// The interaction ray from the eye and the "who is near" capsule query, once each.
void BM_FrameQueries(benchmark::State& state) {
  Block b;
  PhysicsWorld* w = PhysicsWorld::of(&b.tree);
  auto capsule = std::make_shared<CapsuleShape3D>(0.6f, 2.0f);
  int i = 0;
  for (auto _ : state) {
    const float a = i++ * 0.05f;
    RayQuery r;
    r.from = b.player->get_position() + Vec3(0, 1.6f, 0);
    r.to = r.from + Vec3(2.5f * std::sin(a), -0.3f, 2.5f * std::cos(a));
    r.exclude = {b.player->get_instance_id()};
    benchmark::DoNotOptimize(w->intersect_ray(r));
    ShapeQuery q;
    q.shape = capsule;
    q.transform.origin = b.player->get_position() + Vec3(0, 1, 0);
    benchmark::DoNotOptimize(w->intersect_shape(q, 8));
  }
}
BENCHMARK(BM_FrameQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
