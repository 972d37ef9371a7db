/*
 * Builds, inverts, compares and blends 3D transforms made of a 3x3 basis and an origin, and
 * converts bases to and from Euler angles, scales and quaternions. Basis columns are the local
 * axes. Euler and quaternion extraction first pass through basis_orthonormalized, so scale and
 * shear do not reach the angles; interpolation reads the scale separately and puts it back.
 */
#include "engine/core/transform.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include "engine/core/math_constants.h"

namespace eng {

Transform3D Transform3D::affine_inverse() const {
  // A full inverse rather than a transpose, because the basis may hold scale; it must not be
  // singular.
  Basis inv = glm::inverse(basis);
  return {inv, inv * -origin};
}

glm::mat4 Transform3D::to_mat4() const {
  glm::mat4 m(basis);
  m[3] = glm::vec4(origin, 1.0f);
  return m;
}

Transform3D Transform3D::from_mat4(const glm::mat4& m) { return {Basis(m), Vec3(m[3])}; }

Transform3D Transform3D::looking_at(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 z = eye - target;  // -Z looks at target
  if (glm::dot(z, z) < 1e-12f) return {Basis(1.0f), eye};
  z = glm::normalize(z);
  Vec3 x = glm::cross(up, z);
  if (glm::dot(x, x) < 1e-12f) x = glm::cross(Vec3(0, 0, 1), z);  // up parallel to view
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  return {Basis(x, y, z), eye};
}

Transform3D Transform3D::interpolate_with(const Transform3D& to, float t) const {
  Vec3 s0 = basis_get_scale(basis), s1 = basis_get_scale(to.basis);
  // Rotation and scale are blended apart, since mixing matrix entries directly would shrink the
  // axes midway through a turn. Shear is lost, even at t = 0.
  Quat q = glm::slerp(basis_to_quat(basis), basis_to_quat(to.basis), t);
  Basis b = glm::mat3_cast(q) * basis_from_scale(glm::mix(s0, s1, t));
  return {b, glm::mix(origin, to.origin, t)};
}

bool Transform3D::is_equal_approx(const Transform3D& o, float eps) const {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::fabs(basis[c][r] - o.basis[c][r]) > eps) return false;
  return glm::all(glm::lessThanEqual(glm::abs(origin - o.origin), Vec3(eps)));
}

Basis basis_from_euler(const Vec3& e) {
  // YXZ: R = Ry * Rx * Rz
  Basis rx = Basis(glm::rotate(glm::mat4(1.0f), e.x, Vec3(1, 0, 0)));
  Basis ry = Basis(glm::rotate(glm::mat4(1.0f), e.y, Vec3(0, 1, 0)));
  Basis rz = Basis(glm::rotate(glm::mat4(1.0f), e.z, Vec3(0, 0, 1)));
  return ry * rx * rz;
}

Vec3 basis_to_euler(const Basis& b0) {
  Basis m = basis_orthonormalized(b0);
  // Row/column access: glm is column-major, m[col][row]. Element (row r, col c) = m[c][r].
  auto el = [&](int r, int c) { return m[c][r]; };
  Vec3 e;
  float m12 = el(1, 2);
  // Element (1, 2) is -sin(x). Near +1 or -1 the Y and Z turns share one axis, so only their
  // combination is known: z is set to 0 and y carries it all.
  if (m12 < 0.99999f) {
    if (m12 > -0.99999f) {
      e.x = std::asin(-m12);
      e.y = std::atan2(el(0, 2), el(2, 2));
      e.z = std::atan2(el(1, 0), el(1, 1));
    } else {
      e.x = eng::PI<float> / 2;
      e.y = std::atan2(el(0, 1), el(0, 0));
      e.z = 0;
    }
  } else {
    e.x = -eng::PI<float> / 2;
    e.y = -std::atan2(el(0, 1), el(0, 0));
    e.z = 0;
  }
  return e;
}

Basis basis_from_scale(const Vec3& s) {
  Basis b(1.0f);
  b[0][0] = s.x;
  b[1][1] = s.y;
  b[2][2] = s.z;
  return b;
}

Vec3 basis_get_scale(const Basis& b) {
  float det = glm::determinant(b);
  // The determinant shows that an odd number of axes is flipped, not which, so all three get the
  // sign: diag(-2, 3, 4) reports (-2, -3, -4).
  float sign = det < 0 ? -1.0f : 1.0f;
  return sign * Vec3(glm::length(b[0]), glm::length(b[1]), glm::length(b[2]));
}

Basis basis_orthonormalized(const Basis& b) {
  // Gram-Schmidt: x keeps its direction, y loses its part along x, and z its parts along both. The
  // columns must be non-zero and independent, or normalize divides by zero.
  Vec3 x = b[0], y = b[1], z = b[2];
  x = glm::normalize(x);
  y = glm::normalize(y - x * glm::dot(x, y));
  z = glm::normalize(z - x * glm::dot(x, z) - y * glm::dot(y, z));
  return Basis(x, y, z);
}

Quat basis_to_quat(const Basis& b) { return glm::normalize(glm::quat_cast(basis_orthonormalized(b))); }

Basis basis_from_axis_angle(const Vec3& axis, float angle) {
  return Basis(glm::rotate(glm::mat4(1.0f), angle, glm::normalize(axis)));
}

}  // namespace eng
