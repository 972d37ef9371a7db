#pragma once
// A kinematic body moved by code that slides along what it meets: the player. move_and_slide
// moves by velocity × physics step, slides along walls and floors, keeps to the floor over small
// steps (floor snap), refuses slopes steeper than the floor max angle and reports what it touched.
#include <optional>
#include <vector>

#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"

namespace eng {

struct KinematicCollision3D {
  Vec3 position{0.0f};
  Vec3 normal{0.0f};
  Vec3 travel{0.0f};
  Vec3 remainder{0.0f};
  CollisionObject3D* collider = nullptr;  // valid in the step it was reported
  ObjectId collider_id = 0;
  // The angle between the normal and `up` (radians).
  float get_angle(const Vec3& up = Vec3(0, 1, 0)) const;
};

class CharacterBody3D : public AnimatableBody3D {
 public:
  CharacterBody3D();

  Vec3 velocity{0.0f};

  // Moves by velocity × the physics step (the tree's fixed step), sliding; updates velocity to
  // what is left after the slides. Returns whether it collided.
  bool move_and_slide();
  // The same with an explicit step length.
  bool move_and_slide(double delta);

  // Moves by `motion`, stopping at the first obstacle (or only reports it with test_only).
  std::optional<KinematicCollision3D> move_and_collide(const Vec3& motion, bool test_only = false);
  // Whether moving by `motion` from `from` would collide, without moving.
  bool test_move(const Transform3D& from, const Vec3& motion, KinematicCollision3D* collision = nullptr);

  bool is_on_floor() const { return on_floor_; }
  bool is_on_wall() const { return on_wall_; }
  bool is_on_ceiling() const { return on_ceiling_; }
  bool is_on_floor_only() const { return on_floor_ && !on_wall_ && !on_ceiling_; }
  Vec3 get_floor_normal() const { return floor_normal_; }
  Vec3 get_wall_normal() const { return wall_normal_; }
  float get_floor_angle() const;
  // The velocity the last move really achieved.
  Vec3 get_real_velocity() const { return real_velocity_; }
  Vec3 get_position_delta() const { return position_delta_; }
  Vec3 get_last_motion() const { return last_motion_; }

  int get_slide_collision_count() const { return static_cast<int>(collisions_.size()); }
  const KinematicCollision3D& get_slide_collision(int i) const { return collisions_.at(i); }
  std::optional<KinematicCollision3D> get_last_slide_collision() const;

  // --- tuning -----------------------------------------------------------------------------
  Vec3 up_direction{0.0f, 1.0f, 0.0f};
  float floor_max_angle = 0.785398f;      // 45°
  float floor_snap_length = 0.2f;         // m
  float wall_min_slide_angle = 0.0698132f;  // 4°
  float safe_margin = 0.01f;              // m
  int max_slides = 4;
  // A grounded body does not ride up walls or too-steep slopes.
  bool floor_block_on_wall = true;

 private:
  enum class Surface { FLOOR, WALL, CEILING };
  Surface classify(const Vec3& normal) const;
  void snap_to_floor(Transform3D& xf);

  bool on_floor_ = false, on_wall_ = false, on_ceiling_ = false;
  Vec3 floor_normal_{0.0f}, wall_normal_{0.0f};
  Vec3 real_velocity_{0.0f}, position_delta_{0.0f}, last_motion_{0.0f};
  std::vector<KinematicCollision3D> collisions_;
};

}  // namespace eng
