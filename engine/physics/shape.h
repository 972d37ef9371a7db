#pragma once
// Collision shapes: shared resources describing geometry, used by CollisionShape3D nodes and by
// space queries. A shape's `version` bumps on every change; bodies using it rebuild their Bullet
// geometry at the next physics step or query, so a rebuilt tunnel mesh is solid at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/transform.h"

class btCollisionShape;

namespace eng {

namespace physics_detail {
// One Bullet shape made for one user (a collision shape node or a query), with the transform's
// scale baked in. `shape` stays valid while the instance lives.
struct ShapeInstance {
  btCollisionShape* shape = nullptr;
  std::unique_ptr<btCollisionShape> owned;
  std::shared_ptr<void> keep_alive;  // shared geometry `shape` points into
  ShapeInstance();
  ShapeInstance(ShapeInstance&&) noexcept;
  ShapeInstance& operator=(ShapeInstance&&) noexcept;
  ~ShapeInstance();
  explicit operator bool() const { return shape != nullptr; }
};
}  // namespace physics_detail

class Shape3D {
 public:
  virtual ~Shape3D() = default;
  std::uint64_t version() const { return version_; }
  // Convex shapes can be swept (character bodies, motion casts); concave ones only collide.
  virtual bool is_convex() const { return true; }
  // Empty instance when the shape has no geometry (an empty triangle mesh).
  virtual physics_detail::ShapeInstance make_instance(const Vec3& scale) const = 0;

 protected:
  void changed() { ++version_; }

 private:
  std::uint64_t version_ = 1;
};

using Shape3DPtr = std::shared_ptr<Shape3D>;

class BoxShape3D : public Shape3D {
 public:
  explicit BoxShape3D(const Vec3& size = Vec3(1.0f)) : size_(size) {}
  const Vec3& get_size() const { return size_; }
  void set_size(const Vec3& s) { size_ = s; changed(); }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  Vec3 size_;
};

class SphereShape3D : public Shape3D {
 public:
  explicit SphereShape3D(float radius = 0.5f) : radius_(radius) {}
  float get_radius() const { return radius_; }
  void set_radius(float r) { radius_ = r; changed(); }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  float radius_;
};

// Upright along Y, centred on its origin; `height` is the whole length including both caps (a
// standing player's capsule of height 1.7 sits on a collision shape node placed 0.85 up).
class CapsuleShape3D : public Shape3D {
 public:
  explicit CapsuleShape3D(float radius = 0.5f, float height = 2.0f) : radius_(radius), height_(height) {}
  float get_radius() const { return radius_; }
  void set_radius(float r) { radius_ = r; changed(); }
  float get_height() const { return height_; }
  void set_height(float h) { height_ = h; changed(); }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  float radius_, height_;
};

// Upright along Y, centred on its origin.
class CylinderShape3D : public Shape3D {
 public:
  explicit CylinderShape3D(float radius = 0.5f, float height = 2.0f) : radius_(radius), height_(height) {}
  float get_radius() const { return radius_; }
  void set_radius(float r) { radius_ = r; changed(); }
  float get_height() const { return height_; }
  void set_height(float h) { height_ = h; changed(); }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  float radius_, height_;
};

// The convex hull of a point cloud.
class ConvexPolygonShape3D : public Shape3D {
 public:
  ConvexPolygonShape3D() = default;
  explicit ConvexPolygonShape3D(std::vector<Vec3> points) : points_(std::move(points)) {}
  const std::vector<Vec3>& get_points() const { return points_; }
  void set_points(std::vector<Vec3> points) { points_ = std::move(points); changed(); }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  std::vector<Vec3> points_;
};

// A static triangle soup, three vertices per triangle. Triangles collide from both sides, so a
// body inside a closed mesh (a dug tunnel) is held by its inner faces. Only static, animatable
// and area objects can carry it. set_faces rebuilds the search tree on next use.
class ConcavePolygonShape3D : public Shape3D {
 public:
  ConcavePolygonShape3D();
  explicit ConcavePolygonShape3D(std::vector<Vec3> faces);
  ~ConcavePolygonShape3D() override;
  bool is_convex() const override { return false; }
  const std::vector<Vec3>& get_faces() const { return faces_; }
  void set_faces(std::vector<Vec3> faces);
  std::size_t triangle_count() const { return faces_.size() / 3; }
  physics_detail::ShapeInstance make_instance(const Vec3& scale) const override;

 private:
  struct Mesh;
  std::vector<Vec3> faces_;
  mutable std::shared_ptr<Mesh> mesh_;  // built lazily for the current faces
};

}  // namespace eng
