#pragma once
// Meshes built at run time. Every surface keeps its CPU arrays readable (other code measures and
// cuts meshes); the renderer uploads a surface when its version changes, so replacing a surface
// every frame is the normal way to animate a generated shape.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/aabb.h"

namespace eng {

class Material;

enum class PrimitiveType { TRIANGLES, LINES, POINTS, TRIANGLE_STRIP, LINE_STRIP };

// The vertex streams of one surface. Every stream but positions is optional (empty) or has one
// entry per vertex (bones/weights: bone_influences entries per vertex).
struct SurfaceArrays {
  PrimitiveType primitive = PrimitiveType::TRIANGLES;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;  // xyz and the bitangent sign in w
  std::vector<Color> colors;
  std::vector<Vec2> uv;
  std::vector<Vec2> uv2;
  int bone_influences = 4;  // 4 or 8
  std::vector<std::uint16_t> bones;
  std::vector<float> weights;
  std::vector<Vec3> custom0, custom1;  // RGB float channels for custom shaders
  std::vector<std::uint32_t> indices;  // empty: not indexed

  std::size_t vertex_count() const { return positions.size(); }
  bool is_indexed() const { return !indices.empty(); }
  // 16 when every index fits in 16 bits (how the GPU copy is stored), else 32.
  int index_bits() const { return positions.size() <= 0xffff ? 16 : 32; }
  AABB compute_aabb() const;
  // False when a stream has the wrong length or an index points past the vertices.
  bool validate(std::string* why = nullptr) const;
};

// One simplified index list and the screen ratio / distance it is meant for.
struct MeshLod {
  float error = 0;  // relative error reached by the simplifier
  std::vector<std::uint32_t> indices;
};

struct Surface {
  SurfaceArrays arrays;
  std::shared_ptr<Material> material;
  AABB aabb;
  std::vector<MeshLod> lods;  // coarser lists, finest first
  std::string name;
  std::uint64_t version = 0;
  // The back end's upload of this surface (opaque here).
  mutable std::shared_ptr<void> gpu;
  mutable std::uint64_t gpu_version = 0;
};

class Mesh {
 public:
  virtual ~Mesh() = default;
  int get_surface_count() const;
  const Surface& surface(int i) const;
  const SurfaceArrays& surface_get_arrays(int i) const { return surface(i).arrays; }
  std::shared_ptr<Material> surface_get_material(int i) const;
  void surface_set_material(int i, std::shared_ptr<Material> m);
  AABB get_aabb() const;
  // Bumped by any change of any surface.
  std::uint64_t version() const;

 protected:
  // Primitive meshes rebuild their arrays here when a parameter changed.
  virtual void ensure() const {}
  void mark_changed() const { ++version_; }
  mutable std::vector<Surface> surfaces_;
  mutable std::uint64_t version_ = 1;
  mutable AABB aabb_;
  mutable bool aabb_dirty_ = true;
  friend class ArrayMesh;
};

// Level-of-detail generation runs for surfaces with at least this many indices.
constexpr std::size_t kLodMinIndices = 1024;

class ArrayMesh : public Mesh {
 public:
  static std::shared_ptr<ArrayMesh> create() { return std::make_shared<ArrayMesh>(); }
  // Returns the surface index, or -1 (warning logged) when the arrays are malformed.
  int add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr, bool generate_lods = true);
  // Replaces a surface's arrays, keeping its material (the cheap per-frame path: no LODs).
  bool surface_replace(int i, SurfaceArrays arrays, bool generate_lods = false);
  void surface_remove(int i);
  void clear_surfaces();
  void surface_set_name(int i, const std::string& name);
  int surface_find_by_name(const std::string& name) const;
  const std::vector<MeshLod>& surface_get_lods(int i) const { return surface(i).lods; }
  // Gives a surface detail levels made elsewhere (finest first), e.g. those of the mesh it was
  // cut from; an index out of range changes nothing.
  void surface_set_lods(int i, std::vector<MeshLod> lods);
};

// Simplified index lists at halving target counts (down to a few hundred indices) with
// meshoptimizer; each is kept only when it is meaningfully smaller than the one before.
std::vector<MeshLod> generate_lods(const SurfaceArrays& arrays);

// Concatenates surfaces with their transforms into one set of arrays. Normals and tangents are
// turned with the inverse-transpose basis; a mirroring transform (negative determinant) swaps the
// winding so faces keep facing out. Streams missing in any input are filled with defaults when
// another input has them.
struct MeshPart {
  const SurfaceArrays* arrays;
  Transform3D transform;
};
SurfaceArrays merge_surfaces(const std::vector<MeshPart>& parts);

}  // namespace eng
