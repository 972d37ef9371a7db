#pragma once
// Conversions between the engine's glm types and Bullet's. Only physics sources include this.
#include <btBulletCollisionCommon.h>

#include "engine/core/transform.h"

namespace eng::physics_detail {

inline btVector3 to_bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 from_bt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

inline btMatrix3x3 to_bt(const Basis& b) {
  // glm is column-major: b[c][r].
  return btMatrix3x3(b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1], b[0][2], b[1][2], b[2][2]);
}
inline Basis from_bt(const btMatrix3x3& m) {
  Basis b;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b[c][r] = m[r][c];
  return b;
}
// Bullet transforms are rigid: the caller removes scale first (see split_scale).
inline btTransform to_bt(const Transform3D& t) { return btTransform(to_bt(t.basis), to_bt(t.origin)); }
inline Transform3D from_bt(const btTransform& t) { return Transform3D(from_bt(t.getBasis()), from_bt(t.getOrigin())); }

// A transform as a rigid part and a per-axis scale (the scale is baked into shapes).
struct RigidAndScale {
  Transform3D rigid;
  Vec3 scale{1.0f};
};
inline RigidAndScale split_scale(const Transform3D& t) {
  RigidAndScale r;
  r.scale = basis_get_scale(t.basis);
  r.rigid.basis = basis_orthonormalized(t.basis);
  r.rigid.origin = t.origin;
  return r;
}

}  // namespace eng::physics_detail
