#pragma once
// Builds a surface vertex by vertex: set the attributes, then add_vertex() takes them with the
// position. index() folds equal vertices into an index list; generate_normals() and
// generate_tangents() fill those streams from the triangles.
#include <memory>
#include <optional>

#include "engine/render/mesh.h"

namespace eng {

class SurfaceTool {
 public:
  void begin(PrimitiveType p = PrimitiveType::TRIANGLES);
  void clear();

  void set_normal(const Vec3& n) { normal_ = n; }
  void set_tangent(const Vec4& t) { tangent_ = t; }
  void set_color(const Color& c) { color_ = c; }
  void set_uv(const Vec2& uv) { uv_ = uv; }
  void set_uv2(const Vec2& uv) { uv2_ = uv; }
  void set_custom(int channel, const Vec3& v);
  void set_bones(const std::vector<std::uint16_t>& b) { bones_ = b; }
  void set_weights(const std::vector<float>& w) { weights_ = w; }
  void set_bone_influences(int n) { arrays_.bone_influences = n == 8 ? 8 : 4; }
  void add_vertex(const Vec3& pos);
  void add_index(std::uint32_t i) { arrays_.indices.push_back(i); }
  void add_triangle_fan(const std::vector<Vec3>& verts, const std::vector<Vec2>& uvs = {});

  // Merges vertices equal in every stream and makes the surface indexed.
  void index();
  // Expands an indexed surface to one vertex per index.
  void deindex();
  // Area-weighted smooth normals over shared vertices (index() first for smoothing across faces).
  void generate_normals(bool flip = false);
  // Per-vertex tangents from UVs (needs normals and UVs).
  void generate_tangents();

  // Appends another surface, transformed (winding kept right for mirrors).
  void append_from(const SurfaceArrays& arrays, const Transform3D& xf = Transform3D());
  void create_from(const Mesh& mesh, int surface);

  const SurfaceArrays& arrays() const { return arrays_; }
  SurfaceArrays commit_to_arrays() const { return arrays_; }
  // Adds a surface to `mesh` (a new ArrayMesh when null) and returns the mesh.
  std::shared_ptr<ArrayMesh> commit(std::shared_ptr<ArrayMesh> mesh = nullptr,
                                    std::shared_ptr<Material> material = nullptr) const;

 private:
  SurfaceArrays arrays_;
  std::optional<Vec3> normal_;
  std::optional<Vec4> tangent_;
  std::optional<Color> color_;
  std::optional<Vec2> uv_, uv2_;
  std::optional<Vec3> custom_[2];
  std::vector<std::uint16_t> bones_;
  std::vector<float> weights_;
};

// Tangents for arbitrary arrays (normals and UVs required); used by primitives and the tool.
void compute_tangents(SurfaceArrays& a);
void compute_normals(SurfaceArrays& a, bool flip = false);

}  // namespace eng
