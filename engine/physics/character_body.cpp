#include "engine/physics/character_body.h"

#include <algorithm>
#include <cmath>

#include "engine/core/tree.h"

namespace eng {

namespace {
// Normals within this much of the floor angle still count as floor (rounding on flat ground).
constexpr float kAngleSlack = 0.01f;

Vec3 slide(const Vec3& v, const Vec3& n) { return v - n * glm::dot(v, n); }

float angle_between(const Vec3& a, const Vec3& b) { return std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f)); }

KinematicCollision3D collision_of(const MotionResult& r) {
  KinematicCollision3D c;
  c.position = r.position;
  c.normal = r.normal;
  c.travel = r.travel;
  c.remainder = r.remainder;
  c.collider = r.collider;
  c.collider_id = r.collider_id;
  return c;
}
}  // namespace

float KinematicCollision3D::get_angle(const Vec3& up) const { return angle_between(normal, glm::normalize(up)); }

CharacterBody3D::CharacterBody3D() : AnimatableBody3D(Kind::KINEMATIC) {
  // The character moves when its code says so; queries must see it there at once.
  set_sync_to_physics(false);
}

CharacterBody3D::Surface CharacterBody3D::classify(const Vec3& n) const {
  Vec3 up = glm::normalize(up_direction);
  if (angle_between(n, up) <= floor_max_angle + kAngleSlack) return Surface::FLOOR;
  if (angle_between(n, -up) <= floor_max_angle + kAngleSlack) return Surface::CEILING;
  return Surface::WALL;
}

float CharacterBody3D::get_floor_angle() const {
  return on_floor_ ? angle_between(floor_normal_, glm::normalize(up_direction)) : 0.0f;
}

std::optional<KinematicCollision3D> CharacterBody3D::get_last_slide_collision() const {
  if (collisions_.empty()) return std::nullopt;
  return collisions_.back();
}

bool CharacterBody3D::move_and_slide() { return move_and_slide(1.0 / SceneTree::PHYSICS_TICKS_PER_SECOND); }

bool CharacterBody3D::move_and_slide(double delta) {
  const float dt = static_cast<float>(delta);
  Transform3D xf = get_global_transform();
  const Vec3 start = xf.origin;
  const bool was_on_floor = on_floor_;
  on_floor_ = on_wall_ = on_ceiling_ = false;
  floor_normal_ = wall_normal_ = Vec3(0.0f);
  collisions_.clear();
  const Vec3 up = glm::normalize(up_direction);
  last_motion_ = velocity * dt;

  PhysicsWorld* world = get_physics_world();
  if (!world) {
    xf.origin += last_motion_;
    set_global_transform(xf);
    position_delta_ = last_motion_;
    real_velocity_ = velocity;
    return false;
  }

  // Rising (a jump, a lift) leaves the floor on purpose: no snapping back onto it.
  const bool moving_up = glm::dot(velocity, up) > 1e-4f;
  Vec3 motion = last_motion_;
  for (int i = 0; i < std::max(max_slides, 1); ++i) {
    // The first pass runs even without motion: it pushes the body out of anything too near.
    if (i > 0 && glm::length(motion) < 1e-6f) break;
    MotionResult r = world->body_test_motion(*this, xf, motion, safe_margin);
    xf.origin += r.travel;
    if (!r.collided) break;

    collisions_.push_back(collision_of(r));

    const Vec3 n = r.normal;
    const Vec3 rest = r.remainder;
    switch (classify(n)) {
      case Surface::FLOOR:
        on_floor_ = true;
        floor_normal_ = n;
        motion = slide(rest, n);
        if (glm::dot(velocity, n) < 0.0f) velocity = slide(velocity, n);
        break;
      case Surface::CEILING:
        on_ceiling_ = true;
        motion = slide(rest, n);
        if (glm::dot(velocity, n) < 0.0f) velocity = slide(velocity, n);
        break;
      case Surface::WALL: {
        on_wall_ = true;
        wall_normal_ = n;
        Vec3 flat = n - up * glm::dot(n, up);
        const bool grounded = was_on_floor || on_floor_;
        if (floor_block_on_wall && grounded && !moving_up && glm::length(flat) > 1e-4f) {
          // A walking body slides along the wall's foot and never rides up a steep face.
          flat = glm::normalize(flat);
          motion = slide(rest, flat);
          if (float u = glm::dot(motion, up); u > 0.0f) motion -= up * u;
          if (glm::dot(velocity, flat) < 0.0f) velocity = slide(velocity, flat);
          if (float u = glm::dot(velocity, up); u > 0.0f) velocity -= up * u;
        } else {
          motion = slide(rest, n);
          if (glm::dot(velocity, n) < 0.0f) velocity = slide(velocity, n);
        }
        // A nearly head-on hit stops instead of creeping sideways.
        if (i == 0 && wall_min_slide_angle > 0.0f && glm::length(last_motion_) > 1e-6f &&
            angle_between(n, -glm::normalize(last_motion_)) < wall_min_slide_angle)
          motion = Vec3(0.0f);
        break;
      }
    }
  }

  if (!on_floor_ && was_on_floor && !moving_up && floor_snap_length > 0.0f) snap_to_floor(xf);

  position_delta_ = xf.origin - start;
  real_velocity_ = dt > 0.0f ? position_delta_ / dt : Vec3(0.0f);
  set_global_transform(xf);
  return !collisions_.empty();
}

void CharacterBody3D::snap_to_floor(Transform3D& xf) {
  PhysicsWorld* world = get_physics_world();
  const Vec3 up = glm::normalize(up_direction);
  Transform3D t = xf;
  Vec3 motion = -up * floor_snap_length;
  // Down an edge the first touch is the edge itself, steeper than a floor: slide down along it
  // for a couple of segments and take the snap only when a floor is found within the length.
  for (int i = 0; i < 3; ++i) {
    MotionResult r = world->body_test_motion(*this, t, motion, safe_margin);
    if (!r.collided) return;
    t.origin += r.travel;
    if (classify(r.normal) == Surface::FLOOR) {
      xf = t;
      on_floor_ = true;
      floor_normal_ = r.normal;
      return;
    }
    motion = slide(r.remainder, r.normal);
    if (glm::dot(motion, up) > -1e-4f) return;
  }
}

bool CharacterBody3D::test_move(const Transform3D& from, const Vec3& motion, KinematicCollision3D* collision) {
  PhysicsWorld* world = get_physics_world();
  if (!world) return false;
  MotionResult r = world->body_test_motion(*this, from, motion, safe_margin);
  if (r.collided && collision) {
    collision->position = r.position;
    collision->normal = r.normal;
    collision->travel = r.travel;
    collision->remainder = r.remainder;
    collision->collider = r.collider;
    collision->collider_id = r.collider_id;
  }
  return r.collided;
}

std::optional<KinematicCollision3D> CharacterBody3D::move_and_collide(const Vec3& motion, bool test_only) {
  PhysicsWorld* world = get_physics_world();
  Transform3D xf = get_global_transform();
  if (!world) {
    if (!test_only) {
      xf.origin += motion;
      set_global_transform(xf);
    }
    return std::nullopt;
  }
  MotionResult r = world->body_test_motion(*this, xf, motion, safe_margin);
  if (!test_only) {
    xf.origin += r.travel;
    set_global_transform(xf);
  }
  if (!r.collided) return std::nullopt;
  return collision_of(r);
}

}  // namespace eng
