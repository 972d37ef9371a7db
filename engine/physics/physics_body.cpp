/*
 * Keeps a rigid body's settings in the node and passes them to Bullet when there is a live body to
 * take them. Friction, bounce, damping, velocity and sleep go straight through, while mass,
 * gravity scale and freezing mark the object for a rebuild. Every direct access goes through
 * live_body, so the same calls work before the body is simulated.
 */
#include "engine/physics/physics_body.h"

#include "engine/physics/detail/bullet_util.h"
#include "engine/physics/detail/object_state.h"

namespace eng {

using namespace physics_detail;

namespace {
// The live Bullet body while simulated in a world, else null (values then wait in the node).
btRigidBody* live_body(const RigidBody3D& r) {
  ObjectState& s = r.physics_state();
  // A pending rebuild also counts as not live, so between a mass change and that rebuild the
  // getters return the node's stored values.
  if (!s.in_world || !r.is_dynamic() || s.config_dirty) return nullptr;
  return btRigidBody::upcast(s.object.get());
}
}  // namespace

void RigidBody3D::set_mass(float kg) {
  mass_ = kg;
  physics_config_changed();
}

void RigidBody3D::set_gravity_scale(float s) {
  gravity_scale_ = s;
  physics_config_changed();
}

void RigidBody3D::apply_material() {
  if (btRigidBody* rb = live_body(*this)) {
    rb->setFriction(friction_);
    rb->setRestitution(bounce_);
    rb->setDamping(linear_damp_, angular_damp_);
  }
}

void RigidBody3D::set_friction(float f) {
  friction_ = f;
  apply_material();
}
void RigidBody3D::set_bounce(float b) {
  bounce_ = b;
  apply_material();
}
void RigidBody3D::set_linear_damp(float d) {
  linear_damp_ = d;
  apply_material();
}
void RigidBody3D::set_angular_damp(float d) {
  angular_damp_ = d;
  apply_material();
}

Vec3 RigidBody3D::get_linear_velocity() const {
  if (btRigidBody* rb = live_body(*this)) return from_bt(rb->getLinearVelocity());
  return linear_velocity_;
}

void RigidBody3D::set_linear_velocity(const Vec3& v) {
  linear_velocity_ = v;
  if (btRigidBody* rb = live_body(*this)) {
    rb->setLinearVelocity(to_bt(v));
    // Bullet does not wake a sleeping body when its velocity is set.
    rb->activate(true);
  }
}

Vec3 RigidBody3D::get_angular_velocity() const {
  if (btRigidBody* rb = live_body(*this)) return from_bt(rb->getAngularVelocity());
  return angular_velocity_;
}

void RigidBody3D::set_angular_velocity(const Vec3& v) {
  angular_velocity_ = v;
  if (btRigidBody* rb = live_body(*this)) {
    rb->setAngularVelocity(to_bt(v));
    rb->activate(true);
  }
}

void RigidBody3D::apply_central_impulse(const Vec3& impulse) { apply_impulse(impulse, Vec3(0.0f)); }

void RigidBody3D::apply_impulse(const Vec3& impulse, const Vec3& position) {
  if (btRigidBody* rb = live_body(*this)) {
    rb->activate(true);
    rb->applyImpulse(to_bt(impulse), to_bt(position));
    return;
  }
  // An impulse of 6 on a mass of 2 adds 3 to the stored velocity. The mass test prevents a
  // division by zero, and the offset's spin is dropped.
  if (!is_dynamic() || mass_ <= 0.0f) return;
  // Not simulated yet: keep the linear part for when it is.
  linear_velocity_ += impulse / mass_;
}

void RigidBody3D::apply_torque_impulse(const Vec3& impulse) {
  if (btRigidBody* rb = live_body(*this)) {
    rb->activate(true);
    rb->applyTorqueImpulse(to_bt(impulse));
  }
}

void RigidBody3D::set_freeze_enabled(bool on) {
  if (freeze_ == on) return;
  // Must run before freeze_ changes, since live_body returns null for a frozen body and the
  // velocities could no longer be read.
  if (btRigidBody* rb = live_body(*this)) {
    linear_velocity_ = from_bt(rb->getLinearVelocity());
    angular_velocity_ = from_bt(rb->getAngularVelocity());
  }
  freeze_ = on;
  physics_config_changed();
}

void RigidBody3D::set_freeze_mode(FreezeMode m) {
  if (freeze_mode_ == m) return;
  freeze_mode_ = m;
  // The mode matters only while frozen; a later freeze marks the rebuild itself.
  if (freeze_) physics_config_changed();
}

bool RigidBody3D::is_sleeping() const {
  if (btRigidBody* rb = live_body(*this)) return rb->getActivationState() == ISLAND_SLEEPING;
  return want_sleep_;
}

void RigidBody3D::set_sleeping(bool sleeping) {
  // A body that may not sleep turns the request into a wake-up.
  want_sleep_ = sleeping && can_sleep_;
  if (btRigidBody* rb = live_body(*this)) {
    if (want_sleep_) {
      rb->forceActivationState(ISLAND_SLEEPING);
    } else {
      // Forced because Bullet's plain state setter will not leave DISABLE_DEACTIVATION. For the
      // same reason the activate call below resets the idle timer but keeps that state.
      rb->forceActivationState(can_sleep_ ? ACTIVE_TAG : DISABLE_DEACTIVATION);
      rb->activate(true);
    }
  }
}

void RigidBody3D::set_can_sleep(bool on) {
  if (can_sleep_ == on) return;
  can_sleep_ = on;
  if (!on) want_sleep_ = false;
  if (btRigidBody* rb = live_body(*this)) {
    rb->forceActivationState(on ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    rb->activate(true);
  }
}

}  // namespace eng
