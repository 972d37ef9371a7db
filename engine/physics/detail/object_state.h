#pragma once
// What the physics world keeps per collision object: the Bullet object, its compound shape and
// the record of what it was built from, so changes are found by comparing versions.
#include <memory>
#include <unordered_set>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/object.h"
#include "engine/physics/collision_object.h"

namespace eng::physics_detail {

struct ShapePart {
  Ref<CollisionShape3D> node;
  Shape3DPtr shape;
  std::uint64_t shape_version = 0;
  std::uint64_t node_config = 0;
  std::uint64_t local_version = 0;
  Transform3D local;  // rigid, relative to the object's rigid frame
  ShapeInstance inst;
  // Cached for character recovery: the shape grown by `inflated_by`.
  ShapeInstance inflated;
  float inflated_by = -1.0f;
};

struct ObjectState {
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::vector<ShapePart> parts;
  bool parts_list_dirty = true;
  bool config_dirty = true;
  bool in_world = false;
  std::uint64_t synced_version = 0;
  Vec3 scale{1.0f};
  Transform3D rigid;  // the global transform without scale, as last applied
  // Areas: the bodies now overlapping.
  std::vector<Ref<CollisionObject3D>> overlaps;
};

}  // namespace eng::physics_detail
