#pragma once
// The base of everything that takes part in collisions (bodies and areas) and the node that gives
// it a shape. A collision object collides through its direct CollisionShape3D children; it joins
// the physics world of its scene tree when it enters the tree and leaves it on exit.
//
// Layers and masks are 32 bits: two objects meet when either one's mask holds a bit of the
// other's layer. Queries match their mask against the objects' layers.
#include <cstdint>
#include <memory>

#include "engine/core/node3d.h"
#include "engine/physics/shape.h"

namespace eng {

class PhysicsWorld;
namespace physics_detail {
struct ObjectState;
}

class CollisionObject3D : public Node3D {
 public:
  enum class Kind { STATIC, KINEMATIC, RIGID, AREA };

  ~CollisionObject3D() override;

  Kind kind() const { return kind_; }
  bool is_area() const { return kind_ == Kind::AREA; }

  std::uint32_t get_collision_layer() const { return layer_; }
  void set_collision_layer(std::uint32_t layer);
  std::uint32_t get_collision_mask() const { return mask_; }
  void set_collision_mask(std::uint32_t mask);
  // Layer numbers run from 1 to 32.
  bool get_collision_layer_value(int layer_number) const;
  void set_collision_layer_value(int layer_number, bool on);
  bool get_collision_mask_value(int layer_number) const;
  void set_collision_mask_value(int layer_number, bool on);

  // The world this object is in (while inside a tree), else nullptr.
  PhysicsWorld* get_physics_world() const { return world_.get(); }

  // Internal state shared with the physics world.
  physics_detail::ObjectState& physics_state() const { return *state_; }

 protected:
  explicit CollisionObject3D(Kind kind);
  // Flags the Bullet object for rebuilding at the next step or query (kind, mass, freeze).
  void physics_config_changed();

 private:
  friend class PhysicsWorld;
  void on_enter();
  void on_exit();

  Kind kind_;
  std::uint32_t layer_ = 1;
  std::uint32_t mask_ = 1;
  std::shared_ptr<PhysicsWorld> world_;
  std::unique_ptr<physics_detail::ObjectState> state_;
};

// Gives its parent collision object a shape at this node's transform relative to the parent.
class CollisionShape3D : public Node3D {
 public:
  CollisionShape3D();
  explicit CollisionShape3D(Shape3DPtr shape);

  const Shape3DPtr& get_shape() const { return shape_; }
  void set_shape(Shape3DPtr shape);
  // A disabled shape takes no part in collisions or queries.
  bool is_disabled() const { return disabled_; }
  void set_disabled(bool disabled);

  // Bumps on set_shape / set_disabled.
  std::uint64_t config_version() const { return config_version_; }

 private:
  void notify_parent();

  Shape3DPtr shape_;
  bool disabled_ = false;
  std::uint64_t config_version_ = 1;
};

}  // namespace eng
