/*
 * Turns shape resources into Bullet geometry, with one user's scale baked in. Convex shapes build
 * a fresh Bullet object on each call and hand over its ownership; the primitives use the scale's
 * absolute value and raise tiny dimensions to a floor. The triangle mesh instead builds one search
 * tree lazily, shares it between instances and drops it when its faces change.
 */
#include "engine/physics/shape.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>

#include "engine/physics/detail/bullet_util.h"

namespace eng {

using physics_detail::ShapeInstance;
using physics_detail::to_bt;

namespace physics_detail {
// Defined here because the unique_ptr member can delete a btCollisionShape only where that type is
// complete, and the header merely forward-declares it.
ShapeInstance::ShapeInstance() = default;
ShapeInstance::ShapeInstance(ShapeInstance&&) noexcept = default;
ShapeInstance& ShapeInstance::operator=(ShapeInstance&&) noexcept = default;
ShapeInstance::~ShapeInstance() = default;
}  // namespace physics_detail

namespace {
constexpr float kMinDim = 1e-4f;

ShapeInstance own(btCollisionShape* s) {
  ShapeInstance i;
  i.owned.reset(s);
  i.shape = s;
  return i;
}

Vec3 abs_scale(const Vec3& s) { return Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)); }

// Bullet keeps box and cylinder margins inside the outline; a margin larger than the smallest
// half extent would turn the shape inside out, so thin shapes get a thinner margin.
float inner_margin(const btVector3& half) {
  float m = std::min({half.x(), half.y(), half.z()}) * 0.25f;
  return std::clamp(m, 0.0005f, 0.04f);
}
}  // namespace

ShapeInstance BoxShape3D::make_instance(const Vec3& scale) const {
  Vec3 h = glm::max(abs_scale(scale) * size_ * 0.5f, Vec3(kMinDim));
  btVector3 half = to_bt(h);
  auto* box = new btBoxShape(half);
  box->setMargin(inner_margin(half));
  return own(box);
}

ShapeInstance SphereShape3D::make_instance(const Vec3& scale) const {
  Vec3 s = abs_scale(scale);
  // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 at scale (1, 3, 1) becomes
  // 1.5.
  return own(new btSphereShape(std::max(radius_ * std::max({s.x, s.y, s.z}), kMinDim)));
}

ShapeInstance CapsuleShape3D::make_instance(const Vec3& scale) const {
  Vec3 s = abs_scale(scale);
  float r = std::max(radius_ * std::max(s.x, s.z), kMinDim);
  // The height never drops below two radii: at radius 0.5, a scaled height of 0.6 rises to 1 and
  // the straight part is 0.
  float h = std::max(height_ * s.y, 2.0f * r);
  // Bullet counts only the straight part between the caps.
  return own(new btCapsuleShape(r, h - 2.0f * r));
}

ShapeInstance CylinderShape3D::make_instance(const Vec3& scale) const {
  Vec3 s = abs_scale(scale);
  float r = std::max(radius_ * std::max(s.x, s.z), kMinDim);
  float h = std::max(height_ * s.y * 0.5f, kMinDim);
  btVector3 half(r, h, r);
  auto* c = new btCylinderShape(half);
  c->setMargin(inner_margin(half));
  return own(c);
}

ShapeInstance ConvexPolygonShape3D::make_instance(const Vec3& scale) const {
  if (points_.empty()) return {};
  auto* hull = new btConvexHullShape();
  // The scale keeps its sign here, so a negative axis mirrors the hull. Passing false puts off the
  // bounds update, which makes the recalculation after the loop necessary.
  for (const Vec3& p : points_) hull->addPoint(to_bt(p * scale), false);
  hull->recalcLocalAabb();
  // A hull's margin grows it outwards; keep the outline where the points are.
  hull->setMargin(0.001f);
  return own(hull);
}

// The tree refers to the triangle data without owning it, so both live in one object, and the
// member order destroys the tree first.
struct ConcavePolygonShape3D::Mesh {
  btTriangleMesh triangles;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

ConcavePolygonShape3D::ConcavePolygonShape3D() = default;
ConcavePolygonShape3D::ConcavePolygonShape3D(std::vector<Vec3> faces) : faces_(std::move(faces)) {}
ConcavePolygonShape3D::~ConcavePolygonShape3D() = default;

void ConcavePolygonShape3D::set_faces(std::vector<Vec3> faces) {
  faces_ = std::move(faces);
  mesh_.reset();  // bodies still using the old tree keep it alive until they rebuild
  changed();
}

ShapeInstance ConcavePolygonShape3D::make_instance(const Vec3& scale) const {
  if (!mesh_) {
    // Leftover vertices are ignored: 7 give two triangles. Fewer than 3 give an empty instance and
    // cache nothing.
    std::size_t n = faces_.size() / 3;
    if (n == 0) return {};
    auto mesh = std::make_shared<Mesh>();
    mesh->triangles.preallocateVertices(static_cast<int>(n * 3));
    for (std::size_t i = 0; i < n; ++i)
      mesh->triangles.addTriangle(to_bt(faces_[i * 3]), to_bt(faces_[i * 3 + 1]), to_bt(faces_[i * 3 + 2]),
                                  false);
    mesh->bvh = std::make_unique<btBvhTriangleMeshShape>(&mesh->triangles, true, true);
    mesh_ = std::move(mesh);
  }
  ShapeInstance inst;
  inst.keep_alive = mesh_;
  // The tree is built unscaled. A scale of about 1 uses it directly; another scale gets a light
  // wrapper around it instead of a rebuild.
  if (glm::all(glm::lessThan(glm::abs(scale - Vec3(1.0f)), Vec3(1e-5f)))) {
    inst.shape = mesh_->bvh.get();
  } else {
    inst.owned = std::make_unique<btScaledBvhTriangleMeshShape>(mesh_->bvh.get(), to_bt(scale));
    inst.shape = inst.owned.get();
  }
  return inst;
}

}  // namespace eng
