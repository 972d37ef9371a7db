#pragma once
// 3D transform maths on glm: a basis (rotation and scale) and an origin. Euler angles use the
// YXZ order (yaw, then pitch, then roll), which is what first-person code expects.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Basis = glm::mat3;

struct Transform3D {
  Basis basis{1.0f};
  Vec3 origin{0.0f};

  Transform3D() = default;
  Transform3D(const Basis& b, const Vec3& o) : basis(b), origin(o) {}

  Vec3 xform(const Vec3& p) const { return basis * p + origin; }
  Vec3 xform_dir(const Vec3& d) const { return basis * d; }
  Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
  Transform3D affine_inverse() const;
  glm::mat4 to_mat4() const;
  static Transform3D from_mat4(const glm::mat4& m);
  // A transform at `eye` whose -Z axis points at `target`.
  static Transform3D looking_at(const Vec3& eye, const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
  Transform3D interpolate_with(const Transform3D& to, float t) const;
  bool is_equal_approx(const Transform3D& o, float eps = 1e-5f) const;
};

// Rotation <-> Euler (YXZ, radians).
Basis basis_from_euler(const Vec3& euler);
Vec3 basis_to_euler(const Basis& b);
Basis basis_from_scale(const Vec3& s);
Vec3 basis_get_scale(const Basis& b);
// The rotation part with scale removed (orthonormalised).
Basis basis_orthonormalized(const Basis& b);
Quat basis_to_quat(const Basis& b);
Basis basis_from_axis_angle(const Vec3& axis, float angle);

}  // namespace eng
