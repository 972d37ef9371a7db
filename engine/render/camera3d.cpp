/*
 * Builds the camera's view and projection matrices and derives the screen, ray and culling helpers
 * from them. The helpers go through get_camera_transform and get_projection_matrix, so offsets,
 * aspect rules and clamped clip distances reach them from one place. Which camera is current is
 * stored in the viewport, not here; a camera only compares itself with the viewport's pointer and
 * withdraws when it leaves the tree or is destroyed.
 */
#include "engine/render/camera3d.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/viewport.h"

namespace eng {

Camera3D::~Camera3D() {
  if (is_current()) get_viewport().set_current_camera(nullptr);
}

void Camera3D::_exit_tree() {
  // Only the current camera clears the slot; another camera leaving must not switch off the one in
  // use.
  if (is_current()) get_viewport().set_current_camera(nullptr);
}

void Camera3D::set_perspective(float fov_deg, float z_near, float z_far) {
  projection = ProjectionType::PERSPECTIVE;
  fov = fov_deg;
  near = z_near;
  far = z_far;
}

void Camera3D::set_orthogonal(float s, float z_near, float z_far) {
  projection = ProjectionType::ORTHOGONAL;
  size = s;
  near = z_near;
  far = z_far;
}

void Camera3D::set_frustum(float s, Vec2 offset, float z_near, float z_far) {
  projection = ProjectionType::FRUSTUM;
  size = s;
  frustum_offset = offset;
  near = z_near;
  far = z_far;
}

void Camera3D::set_cull_mask_value(int layer, bool on) {
  // Layers count from 1, so layer 3 is bit 2 (0x4). Numbers outside 1 to 20 are ignored, which
  // keeps the shift in range.
  if (layer < 1 || layer > 20) return;
  std::uint32_t bit = 1u << (layer - 1);
  cull_mask = on ? (cull_mask | bit) : (cull_mask & ~bit);
}

bool Camera3D::get_cull_mask_value(int layer) const {
  return layer >= 1 && layer <= 20 && (cull_mask & (1u << (layer - 1)));
}

Viewport& Camera3D::get_viewport() const { return viewport_of(this); }

void Camera3D::make_current() { get_viewport().set_current_camera(this); }

void Camera3D::clear_current() {
  if (is_current()) get_viewport().set_current_camera(nullptr);
}

bool Camera3D::is_current() const { return get_viewport().current_camera_raw() == this; }

Transform3D Camera3D::get_camera_transform() const {
  Transform3D t = get_global_transform();
  t.basis = basis_orthonormalized(t.basis);  // a camera never scales the view
  // Applied after the basis is orthonormalized, so the offsets run along the camera's own right
  // and up axes in world units, whatever scale its parents have.
  if (h_offset != 0 || v_offset != 0) t.origin += t.basis * Vec3(h_offset, v_offset, 0);
  return t;
}

glm::mat4 Camera3D::get_view_matrix() const { return get_camera_transform().affine_inverse().to_mat4(); }

glm::mat4 Camera3D::get_projection_matrix(float aspect) const {
  if (aspect <= 0) aspect = 1;
  // Near stays positive and far stays beyond it, since equal distances would divide by zero in the
  // matrices below.
  float n = std::max(near, 1e-4f), f = std::max(far, n + 1e-3f);
  switch (projection) {
    case ProjectionType::PERSPECTIVE: {
      float fovy = glm::radians(std::clamp(fov, 1.0f, 179.0f));
      // glm expects the vertical angle, so a kept width is converted: 90 degrees at aspect 2
      // becomes atan(1 / 2) * 2, about 53 degrees.
      if (keep_aspect == KeepAspect::KEEP_WIDTH) fovy = 2.0f * std::atan(std::tan(fovy * 0.5f) / aspect);
      return glm::perspective(fovy, aspect, n, f);
    }
    case ProjectionType::ORTHOGONAL: {
      float hh = size * 0.5f, hw = hh * aspect;
      // With size 10 and aspect 2, keeping the height gives a 20 by 10 view, keeping the width 10
      // by 5.
      if (keep_aspect == KeepAspect::KEEP_WIDTH) hw = size * 0.5f, hh = hw / aspect;
      return glm::ortho(-hw, hw, -hh, hh, n, f);
    }
    case ProjectionType::FRUSTUM: {
      float hh = size * 0.5f, hw = hh * aspect;
      if (keep_aspect == KeepAspect::KEEP_WIDTH) hw = size * 0.5f, hh = hw / aspect;
      // The offset slides the window across the near plane without turning the camera, which makes
      // the projection off-axis.
      return glm::frustum(frustum_offset.x - hw, frustum_offset.x + hw, frustum_offset.y - hh,
                          frustum_offset.y + hh, n, f);
    }
  }
  return glm::mat4(1.0f);
}

glm::vec2 Camera3D::viewport_size() const {
  const Viewport& vp = get_viewport();
  if (vp.size.x > 0 && vp.size.y > 0) return glm::vec2(vp.size);
  // A viewport without a size counts as 1 by 1, so the divisions by width and height stay defined.
  return glm::vec2(1, 1);
}

float Camera3D::viewport_aspect() const {
  glm::vec2 s = viewport_size();
  return s.x / s.y;
}

Vec2 Camera3D::unproject_position(const Vec3& world) const {
  glm::vec2 s = viewport_size();
  glm::vec4 clip = get_projection_matrix(s.x / s.y) * get_view_matrix() * glm::vec4(world, 1.0f);
  // w is zero for a point in the camera's own plane, which has no screen position; such a point
  // maps to (0, 0).
  if (std::fabs(clip.w) < 1e-12f) return Vec2(0);
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  // Clip space has y up and pixels have y down, hence the flipped sign: y = 1 lands on row 0.
  return {(ndc.x * 0.5f + 0.5f) * s.x, (0.5f - ndc.y * 0.5f) * s.y};
}

namespace {
// View-space points on the near and far planes under a screen position.
std::pair<glm::vec3, glm::vec3> view_ray(const Camera3D& c, const Vec2& screen) {
  glm::vec2 s = c.viewport_size();
  glm::mat4 inv = glm::inverse(c.get_projection_matrix(s.x / s.y));
  float x = screen.x / s.x * 2 - 1, y = 1 - screen.y / s.y * 2;
  // Depths -1 and 1 are the near and far planes in clip space. Dividing by w afterwards undoes the
  // perspective.
  glm::vec4 a = inv * glm::vec4(x, y, -1, 1), b = inv * glm::vec4(x, y, 1, 1);
  return {glm::vec3(a) / a.w, glm::vec3(b) / b.w};
}
}  // namespace

Vec3 Camera3D::project_position(const Vec2& screen, float depth) const {
  auto [a, b] = view_ray(*this, screen);
  // The view looks along -Z, so depth 11 means z = -11. Between planes at z = -1 and z = -101 that
  // gives t = 0.1. Depths outside the planes extrapolate along the same line.
  float t = std::fabs(b.z - a.z) < 1e-12f ? 0 : (-depth - a.z) / (b.z - a.z);
  return get_camera_transform().xform(a + (b - a) * t);
}

Vec3 Camera3D::project_ray_origin(const Vec2& screen) const {
  if (projection == ProjectionType::ORTHOGONAL) {
    auto [a, b] = view_ray(*this, screen);
    // Orthogonal rays are parallel and start at different points of the camera's plane; the other
    // projections share the camera position as origin.
    return get_camera_transform().xform(Vec3(a.x, a.y, 0));
  }
  return get_camera_transform().origin;
}

Vec3 Camera3D::project_ray_normal(const Vec2& screen) const {
  auto [a, b] = view_ray(*this, screen);
  // The view-space eye is at zero, so the near-plane point is itself the ray's direction, also for
  // an off-axis frustum.
  Vec3 d = projection == ProjectionType::ORTHOGONAL ? Vec3(0, 0, -1) : glm::normalize(a);
  return glm::normalize(get_camera_transform().basis * d);
}

bool Camera3D::is_position_behind(const Vec3& world) const {
  Transform3D t = get_camera_transform();
  Vec3 forward = -t.basis[2];
  // Measured against the near distance, so a point in front of the camera but closer than near
  // also counts as behind.
  return glm::dot(world - t.origin, forward) < near;
}

std::array<Plane, 6> frustum_planes(const glm::mat4& m) {
  // Rows of the combined matrix (glm is column-major: m[col][row]).
  auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
  glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // A visible point has x, y and z between -w and w in clip space, and each combination is one of
  // those six limits, in the order near, far, left, right, top, bottom.
  glm::vec4 in[6] = {r3 + r2, r3 - r2, r3 + r0, r3 - r0, r3 - r1, r3 + r1};
  std::array<Plane, 6> out;
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(glm::vec3(in[i]));
    if (len < 1e-12f) len = 1;
    // The sums are positive inside, while Plane's normal points outwards. Negating the normal but
    // not the offset makes distance_to positive outside, and dividing by the length makes it a
    // true distance.
    out[i].normal = -glm::vec3(in[i]) / len;
    out[i].d = in[i].w / len;
  }
  return out;
}

// A conservative test: false means certainly outside, but a box beyond a frustum edge can pass
// when no single plane rejects it.
bool aabb_in_planes(const AABB& box, std::span<const Plane> planes) {
  Vec3 mn = box.position, mx = box.end();
  for (const Plane& p : planes) {
    // The corner furthest inside; if even it is outside, the box is.
    Vec3 c(p.normal.x > 0 ? mn.x : mx.x, p.normal.y > 0 ? mn.y : mx.y, p.normal.z > 0 ? mn.z : mx.z);
    if (p.distance_to(c) > 0) return false;
  }
  return true;
}

std::array<Plane, 6> Camera3D::get_frustum(float aspect) const {
  return frustum_planes(get_projection_matrix(aspect) * get_view_matrix());
}

bool Camera3D::is_aabb_in_frustum(const AABB& box, float aspect) const {
  return aabb_in_planes(box, get_frustum(aspect));
}

bool Camera3D::is_position_in_frustum(const Vec3& world) const {
  for (const Plane& p : get_frustum(viewport_aspect()))
    if (p.distance_to(world) > 0) return false;
  return true;
}

}  // namespace eng
