#pragma once
// Bodies: static (walls, floors), animatable (moved by code; pushes rigid bodies it meets) and
// rigid (simulated: debris, thrown props).
#include "engine/core/signal.h"
#include "engine/physics/collision_object.h"

namespace eng {

class StaticBody3D : public CollisionObject3D {
 public:
  StaticBody3D() : CollisionObject3D(Kind::STATIC) {}
};

// A kinematic body moved by setting its transform. With sync_to_physics on, a move takes effect at
// the next physics step (moving platforms animated per frame); off, queries see it at once.
class AnimatableBody3D : public CollisionObject3D {
 public:
  AnimatableBody3D() : CollisionObject3D(Kind::KINEMATIC) {}
  bool is_sync_to_physics() const { return sync_to_physics_; }
  void set_sync_to_physics(bool on) { sync_to_physics_ = on; }

 protected:
  explicit AnimatableBody3D(Kind kind) : CollisionObject3D(kind) {}

 private:
  bool sync_to_physics_ = true;
};

class RigidBody3D : public CollisionObject3D {
 public:
  // What a frozen body becomes: an immovable obstacle, or a body moved by code.
  enum class FreezeMode { STATIC, KINEMATIC };

  RigidBody3D() : CollisionObject3D(Kind::RIGID) {}

  float get_mass() const { return mass_; }
  void set_mass(float kg);
  float get_gravity_scale() const { return gravity_scale_; }
  void set_gravity_scale(float s);
  float get_friction() const { return friction_; }
  void set_friction(float f);
  float get_bounce() const { return bounce_; }
  void set_bounce(float b);
  float get_linear_damp() const { return linear_damp_; }
  void set_linear_damp(float d);
  float get_angular_damp() const { return angular_damp_; }
  void set_angular_damp(float d);

  Vec3 get_linear_velocity() const;
  void set_linear_velocity(const Vec3& v);
  Vec3 get_angular_velocity() const;
  void set_angular_velocity(const Vec3& v);
  void apply_central_impulse(const Vec3& impulse);
  // `position` is relative to the body's origin, in global axes.
  void apply_impulse(const Vec3& impulse, const Vec3& position = Vec3(0.0f));
  void apply_torque_impulse(const Vec3& impulse);

  bool is_freeze_enabled() const { return freeze_; }
  void set_freeze_enabled(bool on);
  FreezeMode get_freeze_mode() const { return freeze_mode_; }
  void set_freeze_mode(FreezeMode m);

  // A resting body falls asleep and costs nothing until something touches it.
  bool is_sleeping() const;
  void set_sleeping(bool sleeping);
  bool is_able_to_sleep() const { return can_sleep_; }
  void set_can_sleep(bool on);

  // Simulated now (not frozen).
  bool is_dynamic() const { return !freeze_; }

  Signal<bool> sleeping_state_changed;

 private:
  friend class PhysicsWorld;
  void apply_material();

  float mass_ = 1.0f;
  float gravity_scale_ = 1.0f;
  float friction_ = 1.0f;
  float bounce_ = 0.0f;
  float linear_damp_ = 0.0f;
  float angular_damp_ = 0.0f;
  Vec3 linear_velocity_{0.0f};
  Vec3 angular_velocity_{0.0f};
  bool freeze_ = false;
  FreezeMode freeze_mode_ = FreezeMode::STATIC;
  bool can_sleep_ = true;
  bool want_sleep_ = false;
  bool was_sleeping_ = false;
};

}  // namespace eng
