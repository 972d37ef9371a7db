/*
 * Ties collision objects and their shape nodes to the physics world by way of tree signals and
 * change marks. Entering the tree joins the tree's shared world and exiting leaves it. Setters
 * touch no Bullet object: they set dirty flags or raise a version, which the world compares with
 * what it built from.
 */
#include "engine/physics/collision_object.h"

#include "engine/core/tree.h"
#include "engine/physics/detail/object_state.h"
#include "engine/physics/physics_world.h"

namespace eng {

CollisionObject3D::CollisionObject3D(Kind kind)
    : kind_(kind), state_(std::make_unique<physics_detail::ObjectState>()) {
  // Signals rather than _enter_tree overrides: game classes derive from bodies and override
  // the callbacks freely.
  tree_entered.connect(this, [this] { on_enter(); });
  tree_exiting.connect(this, [this] { on_exit(); });
}

CollisionObject3D::~CollisionObject3D() {
  // Leaving the tree resets world_, so this acts only on an object destroyed while still joined.
  if (world_) world_->remove_object(this);
}

void CollisionObject3D::on_enter() {
  world_ = PhysicsWorld::shared_of(get_tree());
  if (world_) world_->add_object(this);
}

void CollisionObject3D::on_exit() {
  if (world_) world_->remove_object(this);
  world_.reset();
}

void CollisionObject3D::physics_config_changed() { state_->config_dirty = true; }

void CollisionObject3D::set_collision_layer(std::uint32_t layer) {
  if (layer_ == layer) return;
  layer_ = layer;
  physics_config_changed();
}

void CollisionObject3D::set_collision_mask(std::uint32_t mask) {
  if (mask_ == mask) return;
  mask_ = mask;
  physics_config_changed();
}

namespace {
// Layer 1 gives bit 0 and layer 32 the top bit. Any other number gives 0, so getters return false
// and setters change nothing; it also avoids an undefined shift.
std::uint32_t bit(int n) { return (n >= 1 && n <= 32) ? (1u << (n - 1)) : 0u; }
}  // namespace

bool CollisionObject3D::get_collision_layer_value(int n) const { return (layer_ & bit(n)) != 0; }
void CollisionObject3D::set_collision_layer_value(int n, bool on) {
  set_collision_layer(on ? (layer_ | bit(n)) : (layer_ & ~bit(n)));
}
bool CollisionObject3D::get_collision_mask_value(int n) const { return (mask_ & bit(n)) != 0; }
void CollisionObject3D::set_collision_mask_value(int n, bool on) {
  set_collision_mask(on ? (mask_ | bit(n)) : (mask_ & ~bit(n)));
}

// --- CollisionShape3D --------------------------------------------------------------------------

CollisionShape3D::CollisionShape3D() {
  tree_entered.connect(this, [this] { notify_parent(); });
  tree_exiting.connect(this, [this] { notify_parent(); });
}

CollisionShape3D::CollisionShape3D(Shape3DPtr shape) : CollisionShape3D() { shape_ = std::move(shape); }

void CollisionShape3D::set_shape(Shape3DPtr shape) {
  shape_ = std::move(shape);
  // Raised even when the same shape is set again, unlike set_disabled, which ignores a repeated
  // value.
  ++config_version_;
}

void CollisionShape3D::set_disabled(bool disabled) {
  if (disabled_ == disabled) return;
  disabled_ = disabled;
  ++config_version_;
}

void CollisionShape3D::notify_parent() {
  // Only the direct parent is told; under any other kind of node the cast gives null and the shape
  // is ignored.
  if (auto* owner = dynamic_cast<CollisionObject3D*>(get_parent())) owner->physics_state().parts_list_dirty = true;
}

}  // namespace eng
