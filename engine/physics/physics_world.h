#pragma once
// The physics world of one scene tree, on Bullet. It is made the first time something asks for it
// (a body entering the tree, a query) and lives as long as the tree: it installs itself as the
// tree's physics_server_step, which each fixed physics step pushes moved bodies to Bullet,
// integrates rigid bodies, writes their transforms back to the nodes and updates areas.
//
// Queries see the nodes' current transforms: a body moved by code is found where it now is.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/physics/shape.h"

namespace eng {

class SceneTree;
class Node;
class CollisionObject3D;

struct RayQuery {
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  std::uint32_t collision_mask = 0xFFFFFFFFu;
  std::vector<ObjectId> exclude;
  bool collide_with_bodies = true;
  bool collide_with_areas = false;
  bool hit_back_faces = true;
};

struct RayResult {
  Vec3 position{0.0f};
  Vec3 normal{0.0f};
  CollisionObject3D* collider = nullptr;  // valid until the tree changes
  ObjectId collider_id = 0;
};

struct ShapeQuery {
  Shape3DPtr shape;
  Transform3D transform;
  Vec3 motion{0.0f};  // cast_motion only
  float margin = 0.0f;
  std::uint32_t collision_mask = 0xFFFFFFFFu;
  std::vector<ObjectId> exclude;
  bool collide_with_bodies = true;
  bool collide_with_areas = false;
};

struct ShapeResult {
  CollisionObject3D* collider = nullptr;
  ObjectId collider_id = 0;
};

struct PointQuery {
  Vec3 position{0.0f};
  std::uint32_t collision_mask = 0xFFFFFFFFu;
  std::vector<ObjectId> exclude;
  bool collide_with_bodies = true;
  bool collide_with_areas = false;
};

// Fractions of a shape's motion: `safe` can be travelled without touching anything, `unsafe` is
// where it would first touch. Both 1 when the path is free, both 0 when it starts overlapping.
struct MotionCast {
  float safe = 1.0f;
  float unsafe = 1.0f;
};

// The outcome of moving a body's shapes (character bodies): the motion made, what is left, and
// the first obstacle.
struct MotionResult {
  Vec3 travel{0.0f};
  Vec3 remainder{0.0f};
  bool collided = false;
  Vec3 position{0.0f};
  Vec3 normal{0.0f};
  CollisionObject3D* collider = nullptr;
  ObjectId collider_id = 0;
  float safe_fraction = 1.0f;
  float unsafe_fraction = 1.0f;
};

class PhysicsWorld {
 public:
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of a tree, made on first use. Null for a null tree.
  static PhysicsWorld* of(SceneTree* tree);
  static PhysicsWorld* of(const Node* node);
  static std::shared_ptr<PhysicsWorld> shared_of(SceneTree* tree);

  Vec3 get_gravity() const { return gravity_; }
  void set_gravity(const Vec3& g);

  // One fixed step (the tree calls it through physics_server_step).
  void step(double dt);

  // --- space queries ----------------------------------------------------------------------
  std::optional<RayResult> intersect_ray(const RayQuery& q);
  std::vector<ShapeResult> intersect_shape(const ShapeQuery& q, int max_results = 32);
  // Sweeps a convex shape along q.motion.
  MotionCast cast_motion(const ShapeQuery& q);
  // Objects whose solid shapes hold the point.
  std::vector<ShapeResult> intersect_point(const PointQuery& q, int max_results = 32);

  // Moves `body`'s convex shapes from `from` by `motion` without moving the body: first out of
  // anything nearer than `margin`, then along the motion up to `margin` short of the first
  // obstacle. The body's mask decides what stops it; areas never do.
  MotionResult body_test_motion(CollisionObject3D& body, const Transform3D& from, const Vec3& motion,
                                float margin);

  std::size_t object_count() const;

  // Internal: collision objects join and leave as they enter and exit the tree.
  void add_object(CollisionObject3D* obj);
  void remove_object(CollisionObject3D* obj);
  // Brings Bullet up to date with the nodes (moved bodies, changed shapes).
  void flush(bool physics_step = false);

 private:
  struct Impl;
  PhysicsWorld();

  void rebuild_shapes(CollisionObject3D* obj);
  void reconfigure(CollisionObject3D* obj);
  void apply_transform(CollisionObject3D* obj, bool teleport);
  void sync_rigid_bodies();
  void update_areas();

  std::unique_ptr<Impl> impl_;
  std::vector<CollisionObject3D*> objects_;
  Vec3 gravity_;
};

}  // namespace eng
