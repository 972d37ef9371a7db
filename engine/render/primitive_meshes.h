#pragma once
// Parametric meshes. Changing a parameter rebuilds the arrays on next use; the arrays stay
// readable like any mesh's. All are centred on the origin, with outward normals, UVs and tangents.
#include "engine/render/mesh.h"

namespace eng {

class PrimitiveMesh : public Mesh {
 public:
  void set_material(std::shared_ptr<Material> m) {
    material_ = std::move(m);
    dirty_ = true;
  }
  std::shared_ptr<Material> get_material() const { return material_; }
  void set_flip_faces(bool on) { flip_ = on, dirty_ = true; }
  // The arrays of the single surface.
  const SurfaceArrays& get_arrays() const { return surface(0).arrays; }

 protected:
  virtual SurfaceArrays build() const = 0;
  void ensure() const override;
  void changed() { dirty_ = true; }
  mutable bool dirty_ = true;
  std::shared_ptr<Material> material_;
  bool flip_ = false;

 private:
  mutable std::uint64_t surface_version_ = 0;
};

#define ENG_PRIM_PROP(type, name, field) \
  void set_##name(type v) { field = v, changed(); } \
  type get_##name() const { return field; }

class BoxMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(Vec3, size, size_)
 protected:
  SurfaceArrays build() const override;
  Vec3 size_{1, 1, 1};
};

// With top_radius 0 it is a cone.
class CylinderMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(float, top_radius, top_)
  ENG_PRIM_PROP(float, bottom_radius, bottom_)
  ENG_PRIM_PROP(float, height, height_)
  ENG_PRIM_PROP(int, radial_segments, radial_)
  ENG_PRIM_PROP(int, rings, rings_)
  ENG_PRIM_PROP(bool, cap_top, cap_top_)
  ENG_PRIM_PROP(bool, cap_bottom, cap_bottom_)
 protected:
  SurfaceArrays build() const override;
  float top_ = 0.5f, bottom_ = 0.5f, height_ = 2.0f;
  int radial_ = 64, rings_ = 4;
  bool cap_top_ = true, cap_bottom_ = true;
};

class SphereMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(float, radius, radius_)
  ENG_PRIM_PROP(float, height, height_)
  ENG_PRIM_PROP(int, radial_segments, radial_)
  ENG_PRIM_PROP(int, rings, rings_)
  ENG_PRIM_PROP(bool, is_hemisphere, hemi_)
 protected:
  SurfaceArrays build() const override;
  float radius_ = 0.5f, height_ = 1.0f;
  int radial_ = 64, rings_ = 32;
  bool hemi_ = false;
};

// `height` is the full height including both caps.
class CapsuleMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(float, radius, radius_)
  ENG_PRIM_PROP(float, height, height_)
  ENG_PRIM_PROP(int, radial_segments, radial_)
  ENG_PRIM_PROP(int, rings, rings_)
 protected:
  SurfaceArrays build() const override;
  float radius_ = 0.5f, height_ = 2.0f;
  int radial_ = 64, rings_ = 8;
};

class TorusMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(float, inner_radius, inner_)
  ENG_PRIM_PROP(float, outer_radius, outer_)
  ENG_PRIM_PROP(int, rings, rings_)
  ENG_PRIM_PROP(int, ring_segments, segments_)
 protected:
  SurfaceArrays build() const override;
  float inner_ = 0.5f, outer_ = 1.0f;
  int rings_ = 64, segments_ = 32;
};

// Faces +Z.
class QuadMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(Vec2, size, size_)
  ENG_PRIM_PROP(Vec3, center_offset, offset_)
 protected:
  SurfaceArrays build() const override;
  Vec2 size_{1, 1};
  Vec3 offset_{0};
};

// Faces +Y, size along X and Z.
class PlaneMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(Vec2, size, size_)
  ENG_PRIM_PROP(int, subdivide_width, sub_w_)
  ENG_PRIM_PROP(int, subdivide_depth, sub_d_)
  ENG_PRIM_PROP(Vec3, center_offset, offset_)
 protected:
  SurfaceArrays build() const override;
  Vec2 size_{2, 2};
  int sub_w_ = 0, sub_d_ = 0;
  Vec3 offset_{0};
};

// A flat disc facing +Y.
class DiscMesh : public PrimitiveMesh {
 public:
  ENG_PRIM_PROP(float, radius, radius_)
  ENG_PRIM_PROP(int, segments, segments_)
 protected:
  SurfaceArrays build() const override;
  float radius_ = 0.5f;
  int segments_ = 32;
};

#undef ENG_PRIM_PROP

// One call per part, for code that builds a model out of many small primitives. Arguments left out
// keep the mesh's own defaults, except a cylinder's rings: a straight side needs only one.
std::shared_ptr<CylinderMesh> cylinder_mesh(float bottom_radius, float top_radius, float height, int radial_segments,
                                            int rings = 1);
std::shared_ptr<SphereMesh> sphere_mesh(float radius, float height, int radial_segments = 64, int rings = 32);
std::shared_ptr<TorusMesh> torus_mesh(float inner_radius, float outer_radius, int rings = 64, int ring_segments = 32);

}  // namespace eng
