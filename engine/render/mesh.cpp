/*
 * Stores mesh surfaces, checks and edits them, and derives bounds, detail levels and merged
 * geometry from them. New arrays must pass validate before they enter an ArrayMesh, so stored
 * surfaces have matching lengths and indices in range. Edits that can move the bounds set
 * aabb_dirty_, and get_aabb rebuilds the box on the next request. The Mesh accessors call ensure
 * before touching the surfaces.
 */
#include "engine/render/mesh.h"

#include <meshoptimizer.h>

#include "engine/core/log.h"

namespace eng {

// The box is kept as its lowest corner and its size, not as two corners.
AABB SurfaceArrays::compute_aabb() const {
  if (positions.empty()) return {};
  Vec3 mn = positions[0], mx = positions[0];
  for (const Vec3& p : positions) {
    mn = glm::min(mn, p);
    mx = glm::max(mx, p);
  }
  return {mn, mx - mn};
}

// Stops at the first problem and names it in why, which may be null. Each optional attribute must
// be absent or have one entry per vertex.
bool SurfaceArrays::validate(std::string* why) const {
  auto fail = [&](const char* m) {
    if (why) *why = m;
    return false;
  };
  std::size_t n = positions.size();
  auto ok = [n](std::size_t s) { return s == 0 || s == n; };
  if (!ok(normals.size())) return fail("normals length");
  if (!ok(tangents.size())) return fail("tangents length");
  if (!ok(colors.size())) return fail("colors length");
  if (!ok(uv.size())) return fail("uv length");
  if (!ok(uv2.size())) return fail("uv2 length");
  if (!ok(custom0.size()) || !ok(custom1.size())) return fail("custom length");
  if (bone_influences != 4 && bone_influences != 8) return fail("bone influences must be 4 or 8");
  // Bones and weights are flat lists: 10 vertices with 4 influences need 40 entries.
  std::size_t nb = n * std::size_t(bone_influences);
  if (!(bones.empty() || bones.size() == nb) || !(weights.empty() || weights.size() == nb))
    return fail("bones/weights length");
  for (std::uint32_t i : indices)
    if (i >= n) return fail("index out of range");
  // Without indices the vertices themselves form the triangle list, so their count is tested
  // instead.
  if (primitive == PrimitiveType::TRIANGLES && (indices.empty() ? n : indices.size()) % 3 != 0)
    return fail("triangle list not a multiple of 3");
  return true;
}

int Mesh::get_surface_count() const {
  ensure();
  return static_cast<int>(surfaces_.size());
}

const Surface& Mesh::surface(int i) const {
  ensure();
  // Out-of-range requests get a reference to this shared default surface, which lives until the
  // program ends.
  static const Surface empty;
  if (i < 0 || i >= int(surfaces_.size())) return empty;
  return surfaces_[std::size_t(i)];
}

std::shared_ptr<Material> Mesh::surface_get_material(int i) const { return surface(i).material; }

void Mesh::surface_set_material(int i, std::shared_ptr<Material> m) {
  ensure();
  if (i < 0 || i >= int(surfaces_.size())) return;
  surfaces_[std::size_t(i)].material = std::move(m);
  mark_changed();
}

AABB Mesh::get_aabb() const {
  ensure();
  if (aabb_dirty_) {
    aabb_ = AABB();
    bool first = true;
    for (auto& s : surfaces_) {
      // The first box replaces the default one instead of merging with it, which could otherwise
      // stretch the result to the origin.
      aabb_ = first ? s.aabb : aabb_.merge(s.aabb);
      first = false;
    }
    aabb_dirty_ = false;
  }
  return aabb_;
}

std::uint64_t Mesh::version() const {
  ensure();
  return version_;
}

int ArrayMesh::add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material, bool lods) {
  std::string why;
  if (!arrays.validate(&why)) {
    ENG_WARN("mesh: surface refused: {}", why);
    return -1;
  }
  Surface s;
  s.aabb = arrays.compute_aabb();
  // Bounds and detail levels read the arrays, so both must be computed before the move below.
  if (lods) s.lods = generate_lods(arrays);
  s.arrays = std::move(arrays);
  s.material = std::move(material);
  s.version = 1;
  surfaces_.push_back(std::move(s));
  aabb_dirty_ = true;
  mark_changed();
  return int(surfaces_.size()) - 1;
}

bool ArrayMesh::surface_replace(int i, SurfaceArrays arrays, bool lods) {
  if (i < 0 || i >= int(surfaces_.size())) return false;
  std::string why;
  if (!arrays.validate(&why)) {
    ENG_WARN("mesh: surface replacement refused: {}", why);
    return false;
  }
  Surface& s = surfaces_[std::size_t(i)];
  s.aabb = arrays.compute_aabb();
  // Old detail levels index the old vertices, so they are dropped even when no new ones are
  // wanted. The name and the material stay.
  s.lods = lods ? generate_lods(arrays) : std::vector<MeshLod>{};
  s.arrays = std::move(arrays);
  ++s.version;
  aabb_dirty_ = true;
  mark_changed();
  return true;
}

// Later surfaces move down by one, so indices held by callers for them no longer fit.
void ArrayMesh::surface_remove(int i) {
  if (i < 0 || i >= int(surfaces_.size())) return;
  surfaces_.erase(surfaces_.begin() + i);
  aabb_dirty_ = true;
  mark_changed();
}

void ArrayMesh::clear_surfaces() {
  surfaces_.clear();
  aabb_dirty_ = true;
  mark_changed();
}

void ArrayMesh::surface_set_name(int i, const std::string& name) {
  if (i >= 0 && i < int(surfaces_.size())) surfaces_[std::size_t(i)].name = name;
}

void ArrayMesh::surface_set_lods(int i, std::vector<MeshLod> lods) {
  if (i < 0 || i >= int(surfaces_.size())) return;
  surfaces_[std::size_t(i)].lods = std::move(lods);
  mark_changed();
}

// Names need not be unique; the first match wins, and -1 means none.
int ArrayMesh::surface_find_by_name(const std::string& name) const {
  for (std::size_t i = 0; i < surfaces_.size(); ++i)
    if (surfaces_[i].name == name) return int(i);
  return -1;
}

// Each level is a shorter index list into the same vertices. If the simplifier met its targets
// exactly, 3000 indices would give 1500, 750 and 375, and the next target, 187, would end the
// loop.
std::vector<MeshLod> generate_lods(const SurfaceArrays& a) {
  std::vector<MeshLod> out;
  if (a.primitive != PrimitiveType::TRIANGLES || a.indices.size() < kLodMinIndices) return out;
  std::size_t prev = a.indices.size();
  std::size_t target = prev / 2;
  while (target >= 192) {
    target -= target % 3;
    MeshLod lod;
    // The simplifier needs room for the full input count, whatever the target; the list is cut to
    // its real length afterwards.
    lod.indices.resize(a.indices.size());
    float err = 0;
    // Each level starts from the full index list rather than the previous level, so errors do not
    // pile up. The 0.05 limits the error relative to the mesh's size.
    std::size_t n = meshopt_simplify(lod.indices.data(), a.indices.data(), a.indices.size(), &a.positions[0].x,
                                     a.positions.size(), sizeof(Vec3), target, 0.05f, 0, &err);
    // Stop when the simplifier cannot get meaningfully smaller (it is stuck on seams or borders).
    if (n == 0 || n > prev * 85 / 100) break;
    lod.indices.resize(n);
    lod.error = err;
    prev = n;
    out.push_back(std::move(lod));
    target = n / 2;
  }
  return out;
}

SurfaceArrays merge_surfaces(const std::vector<MeshPart>& parts) {
  SurfaceArrays out;
  // An attribute that one part has is written for every part, with defaults where it is missing,
  // so the merged lengths still agree.
  bool has_n = false, has_t = false, has_c = false, has_uv = false, has_uv2 = false, has_c0 = false, has_c1 = false;
  bool any_indexed = false;
  for (auto& p : parts) {
    const SurfaceArrays& a = *p.arrays;
    has_n |= !a.normals.empty();
    has_t |= !a.tangents.empty();
    has_c |= !a.colors.empty();
    has_uv |= !a.uv.empty();
    has_uv2 |= !a.uv2.empty();
    has_c0 |= !a.custom0.empty();
    has_c1 |= !a.custom1.empty();
    any_indexed |= a.is_indexed();
    // The last part decides, so the parts must share one primitive type.
    out.primitive = a.primitive;
  }
  for (auto& p : parts) {
    const SurfaceArrays& a = *p.arrays;
    // Taken before this part's vertices are added: after a part with 24 vertices, the next part's
    // index 0 becomes 24.
    std::uint32_t base = static_cast<std::uint32_t>(out.positions.size());
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // turns (1, 1, 0) into (0.5, 1, 0) before normalising.
    Basis nb = glm::transpose(glm::inverse(p.transform.basis));
    bool mirrored = glm::determinant(p.transform.basis) < 0;
    std::size_t n = a.positions.size();
    for (std::size_t i = 0; i < n; ++i) {
      out.positions.push_back(p.transform.xform(a.positions[i]));
      if (has_n) {
        Vec3 nn = a.normals.empty() ? Vec3(0, 1, 0) : a.normals[i];
        Vec3 t = nb * nn;
        float l = glm::length(t);
        // A normal that collapses to zero length keeps its untransformed value rather than being
        // divided by zero.
        out.normals.push_back(l > 0 ? t / l : nn);
      }
      if (has_t) {
        Vec4 tg = a.tangents.empty() ? Vec4(1, 0, 0, 1) : a.tangents[i];
        Vec3 t = p.transform.basis * Vec3(tg);
        float l = glm::length(t);
        // Mirroring flips the bitangent's handedness.
        out.tangents.push_back(Vec4(l > 0 ? t / l : Vec3(tg), mirrored ? -tg.w : tg.w));
      }
      if (has_c) out.colors.push_back(a.colors.empty() ? Color(1, 1, 1, 1) : a.colors[i]);
      if (has_uv) out.uv.push_back(a.uv.empty() ? Vec2(0) : a.uv[i]);
      if (has_uv2) out.uv2.push_back(a.uv2.empty() ? Vec2(0) : a.uv2[i]);
      if (has_c0) out.custom0.push_back(a.custom0.empty() ? Vec3(0) : a.custom0[i]);
      if (has_c1) out.custom1.push_back(a.custom1.empty() ? Vec3(0) : a.custom1[i]);
    }
    if (any_indexed) {
      std::vector<std::uint32_t> idx = a.indices;
      // Once one part is indexed the whole result is, so a part without indices gets 0 to n - 1.
      if (idx.empty())
        for (std::uint32_t i = 0; i < n; ++i) idx.push_back(i);
      bool tri = a.primitive == PrimitiveType::TRIANGLES;
      for (std::size_t i = 0; i < idx.size(); i += (tri ? 3 : 1)) {
        if (tri && i + 2 < idx.size()) {
          out.indices.push_back(base + idx[i]);
          // Mirroring reverses the winding, so 0, 1, 2 is written as 0, 2, 1 to keep the front
          // side in front.
          out.indices.push_back(base + idx[mirrored ? i + 2 : i + 1]);
          out.indices.push_back(base + idx[mirrored ? i + 1 : i + 2]);
        } else {
          out.indices.push_back(base + idx[i]);
        }
      }
    } else if (mirrored && a.primitive == PrimitiveType::TRIANGLES) {
      // Not indexed: swap the second and third vertex of each triangle in place.
      auto swap_tri = [&](auto& v) {
        // Starting at base leaves the parts already merged untouched.
        for (std::size_t i = base; i + 2 < v.size(); i += 3) std::swap(v[i + 1], v[i + 2]);
      };
      auto swap_part = [&](auto& v) {
        // Attributes that no part has are empty and fail this test; the others have grown in step
        // with the positions.
        if (v.size() == out.positions.size()) swap_tri(v);
      };
      swap_tri(out.positions);
      swap_part(out.normals);
      swap_part(out.tangents);
      swap_part(out.colors);
      swap_part(out.uv);
      swap_part(out.uv2);
      swap_part(out.custom0);
      swap_part(out.custom1);
    }
  }
  return out;
}

}  // namespace eng
