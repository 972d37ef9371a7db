#pragma once
// The 3D camera: perspective, orthogonal or off-axis frustum (mirrors), its own cull mask and
// optional environment, current per viewport, and the screen <-> world helpers.
#include <array>
#include <memory>
#include <span>

#include "engine/core/node3d.h"
#include "engine/render/aabb.h"

namespace eng {

class Environment;
class Viewport;

struct Plane {
  Vec3 normal{0, 1, 0};
  float d = 0;  // points p with dot(normal, p) == d; normal points out of the frustum
  float distance_to(const Vec3& p) const { return glm::dot(normal, p) - d; }
};

class Camera3D : public Node3D {
 public:
  enum class ProjectionType { PERSPECTIVE, ORTHOGONAL, FRUSTUM };
  enum class KeepAspect { KEEP_WIDTH, KEEP_HEIGHT };

  using Node3D::Node3D;
  ~Camera3D() override;

  ProjectionType projection = ProjectionType::PERSPECTIVE;
  KeepAspect keep_aspect = KeepAspect::KEEP_HEIGHT;
  float fov = 75.0f;  // degrees, along the kept axis
  float size = 1.0f;  // orthogonal and frustum: the kept axis' extent at the near plane
  Vec2 frustum_offset{0, 0};
  float near = 0.05f;
  float far = 4000.0f;
  float h_offset = 0, v_offset = 0;
  std::uint32_t cull_mask = 0xFFFFF;
  std::shared_ptr<Environment> environment;

  void set_perspective(float fov_deg, float z_near, float z_far);
  void set_orthogonal(float size, float z_near, float z_far);
  void set_frustum(float size, Vec2 offset, float z_near, float z_far);
  void set_cull_mask_value(int layer, bool on);
  bool get_cull_mask_value(int layer) const;

  // Current in its viewport (the nearest SubViewport above it, or the main one).
  void make_current();
  void clear_current();
  void set_current(bool on) { on ? make_current() : clear_current(); }
  bool is_current() const;
  Viewport& get_viewport() const;

  // The camera's global transform with the h/v offsets applied.
  Transform3D get_camera_transform() const;
  glm::mat4 get_view_matrix() const;
  glm::mat4 get_projection_matrix(float aspect) const;
  // The aspect of its viewport (width / height; 1 when the size is unknown).
  float viewport_aspect() const;
  glm::vec2 viewport_size() const;

  // Screen pixels (origin top-left) of a world point; behind the camera the result is meaningless
  // (check is_position_behind first).
  Vec2 unproject_position(const Vec3& world) const;
  // The world point at `screen` pixels and `depth` along the view axis.
  Vec3 project_position(const Vec2& screen, float depth) const;
  Vec3 project_ray_origin(const Vec2& screen) const;
  Vec3 project_ray_normal(const Vec2& screen) const;
  bool is_position_behind(const Vec3& world) const;
  bool is_position_in_frustum(const Vec3& world) const;
  // Six planes (near, far, left, right, top, bottom) for the given aspect.
  std::array<Plane, 6> get_frustum(float aspect) const;
  bool is_aabb_in_frustum(const AABB& box, float aspect) const;

 protected:
  void _exit_tree() override;
};

// Plane tests shared with the renderer.
std::array<Plane, 6> frustum_planes(const glm::mat4& view_proj);
bool aabb_in_planes(const AABB& box, std::span<const Plane> planes);

}  // namespace eng
