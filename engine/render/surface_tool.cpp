/*
 * Builds the arrays of one mesh surface vertex by vertex, then reshapes them and hands them to a
 * mesh. The attributes set last stay in force and are written with each added vertex, so they have
 * to be set before it. An attribute stream is either empty or has an entry for each vertex, and
 * folding, unfolding and normal generation work on these streams. Tangents need texture
 * coordinates and normals, so those come first.
 */
#include "engine/render/surface_tool.h"

#include <cstring>
#include <unordered_map>

namespace eng {

void SurfaceTool::begin(PrimitiveType p) {
  clear();
  // Set after clear(), which resets the primitive along with everything else.
  arrays_.primitive = p;
}

void SurfaceTool::clear() {
  arrays_ = SurfaceArrays();
  normal_.reset();
  tangent_.reset();
  color_.reset();
  uv_.reset();
  uv2_.reset();
  custom_[0].reset();
  custom_[1].reset();
  bones_.clear();
  weights_.clear();
}

void SurfaceTool::set_custom(int channel, const Vec3& v) {
  // Channels other than 0 and 1 are ignored.
  if (channel == 0 || channel == 1) custom_[channel] = v;
}

namespace {
template <class T, class O>
void put(std::vector<T>& v, const O& cur, std::size_t before, const T& def) {
  // An attribute that was never set costs nothing: its stream stays empty. If it is first set
  // before the third vertex, `before` is 2, so two defaults are filled in and then the value is
  // added, giving three entries.
  if (!cur && v.empty()) return;
  if (v.size() < before) v.resize(before, def);  // a stream started mid-way: earlier vertices get defaults
  v.push_back(cur ? *cur : def);
}
}  // namespace

void SurfaceTool::add_vertex(const Vec3& pos) {
  // Counted before the position is added, so `n` is the number of earlier vertices that each
  // stream must already cover.
  std::size_t n = arrays_.positions.size();
  put(arrays_.normals, normal_, n, Vec3(0, 1, 0));
  put(arrays_.tangents, tangent_, n, Vec4(1, 0, 0, 1));
  put(arrays_.colors, color_, n, Color(1, 1, 1, 1));
  put(arrays_.uv, uv_, n, Vec2(0));
  put(arrays_.uv2, uv2_, n, Vec2(0));
  put(arrays_.custom0, custom_[0], n, Vec3(0));
  put(arrays_.custom1, custom_[1], n, Vec3(0));
  int k = arrays_.bone_influences;
  if (!bones_.empty() || !arrays_.bones.empty()) {
    // Bones and weights hold `k` entries per vertex, so earlier vertices are padded to n * k
    // first. Shorter lists are filled with zeros and longer ones cut: with four influences, {7, 2}
    // is stored as 7, 2, 0, 0.
    arrays_.bones.resize(n * k, 0);
    for (int i = 0; i < k; ++i) arrays_.bones.push_back(i < int(bones_.size()) ? bones_[i] : 0);
  }
  if (!weights_.empty() || !arrays_.weights.empty()) {
    arrays_.weights.resize(n * k, 0.0f);
    for (int i = 0; i < k; ++i) arrays_.weights.push_back(i < int(weights_.size()) ? weights_[i] : 0.0f);
  }
  arrays_.positions.push_back(pos);
}

void SurfaceTool::add_triangle_fan(const std::vector<Vec3>& verts, const std::vector<Vec2>& uvs) {
  // Corners 0, 1, 2, 3 give the triangles (0, 1, 2) and (0, 2, 3); fewer than three corners add
  // nothing. A corner without its own UV takes the one set last.
  for (std::size_t i = 1; i + 1 < verts.size(); ++i) {
    std::size_t tri[3] = {0, i, i + 1};
    for (std::size_t j : tri) {
      if (j < uvs.size()) set_uv(uvs[j]);
      add_vertex(verts[j]);
    }
  }
}

namespace {
// Byte key of one vertex's streams, for exact-equality folding.
struct VertexKey {
  // Comparison is by bits, so 0.0 and -0.0 count as different and nearly equal vertices are not
  // merged.
  std::string bytes;
  bool operator==(const VertexKey& o) const { return bytes == o.bytes; }
};
struct KeyHash {
  std::size_t operator()(const VertexKey& k) const { return std::hash<std::string>()(k.bytes); }
};
template <class T>
void add_bytes(std::string& s, const std::vector<T>& v, std::size_t i, std::size_t per = 1) {
  if (v.empty()) return;
  s.append(reinterpret_cast<const char*>(&v[i * per]), sizeof(T) * per);
}
// Entry i of the result is the old entry src_of[i]: {a, b, c} with {2, 0} becomes {c, a}. An old
// vertex may be picked several times or not at all.
template <class T>
void gather(std::vector<T>& v, const std::vector<std::uint32_t>& src_of, std::size_t per = 1) {
  if (v.empty()) return;
  std::vector<T> out;
  out.reserve(src_of.size() * per);
  for (std::uint32_t s : src_of)
    for (std::size_t k = 0; k < per; ++k) out.push_back(v[s * per + k]);
  v = std::move(out);
}
// A per-vertex stream left out here would keep its old order and no longer match the positions.
void gather_all(SurfaceArrays& a, const std::vector<std::uint32_t>& src_of) {
  gather(a.positions, src_of);
  gather(a.normals, src_of);
  gather(a.tangents, src_of);
  gather(a.colors, src_of);
  gather(a.uv, src_of);
  gather(a.uv2, src_of);
  gather(a.custom0, src_of);
  gather(a.custom1, src_of);
  gather(a.bones, src_of, std::size_t(a.bone_influences));
  gather(a.weights, src_of, std::size_t(a.bone_influences));
}
}  // namespace

// Merges identical vertices, keeping the first of each. Six corners A B C A C D give src_of {0, 1,
// 2, 5} and indices 0, 1, 2, 0, 2, 3. Indices that already exist are sent through the same
// remapping, so the triangles stay the same.
void SurfaceTool::index() {
  SurfaceArrays& a = arrays_;
  std::vector<std::uint32_t> old_idx = a.indices;
  if (old_idx.empty())
    for (std::uint32_t i = 0; i < a.positions.size(); ++i) old_idx.push_back(i);
  std::unordered_map<VertexKey, std::uint32_t, KeyHash> seen;
  std::vector<std::uint32_t> remap(a.positions.size());
  std::vector<std::uint32_t> src_of;
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    VertexKey k;
    add_bytes(k.bytes, a.positions, i);
    add_bytes(k.bytes, a.normals, i);
    add_bytes(k.bytes, a.tangents, i);
    add_bytes(k.bytes, a.colors, i);
    add_bytes(k.bytes, a.uv, i);
    add_bytes(k.bytes, a.uv2, i);
    add_bytes(k.bytes, a.custom0, i);
    add_bytes(k.bytes, a.custom1, i);
    add_bytes(k.bytes, a.bones, i, std::size_t(a.bone_influences));
    add_bytes(k.bytes, a.weights, i, std::size_t(a.bone_influences));
    // The candidate number is the next free slot; if the key is already known, emplace returns the
    // earlier vertex's number instead.
    auto [it, fresh] = seen.emplace(std::move(k), std::uint32_t(src_of.size()));
    if (fresh) src_of.push_back(std::uint32_t(i));
    remap[i] = it->second;
  }
  gather_all(a, src_of);
  a.indices.clear();
  for (std::uint32_t i : old_idx) a.indices.push_back(remap[i]);
}

// Gives each index a vertex of its own, so 4 vertices with 6 indices become 6 vertices. The
// indices are cleared afterwards, since an empty list means the vertices are used in order.
void SurfaceTool::deindex() {
  if (arrays_.indices.empty()) return;
  std::vector<std::uint32_t> src = arrays_.indices;
  gather_all(arrays_, src);
  arrays_.indices.clear();
}

// Replaces any existing normals. Vertices shared through indices get a smooth average, while
// unindexed triangles come out flat. The data is read as a plain triangle list, whatever
// `primitive` says.
void compute_normals(SurfaceArrays& a, bool flip) {
  std::size_t n = a.positions.size();
  a.normals.assign(n, Vec3(0));
  auto tri = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
    Vec3 fn = glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]);  // area-weighted
    a.normals[i0] += fn;
    a.normals[i1] += fn;
    a.normals[i2] += fn;
  };
  if (a.indices.empty())
    for (std::uint32_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
  else
    for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) tri(a.indices[i], a.indices[i + 1], a.indices[i + 2]);
  for (Vec3& v : a.normals) {
    float l = glm::length(v);
    // Vertices in no triangle, or only in degenerate ones, have a zero sum and get straight up,
    // since dividing by zero would give NaN.
    v = l > 0 ? v / l : Vec3(0, 1, 0);
    if (flip) v = -v;
  }
}

void compute_tangents(SurfaceArrays& a) {
  std::size_t n = a.positions.size();
  // Without a UV and a normal for each vertex, the tangents are left as they were.
  if (a.uv.size() != n || a.normals.size() != n) return;
  std::vector<Vec3> tan(n, Vec3(0)), bit(n, Vec3(0));
  auto tri = [&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
    Vec3 e1 = a.positions[i1] - a.positions[i0], e2 = a.positions[i2] - a.positions[i0];
    Vec2 d1 = a.uv[i1] - a.uv[i0], d2 = a.uv[i2] - a.uv[i0];
    float det = d1.x * d2.y - d2.x * d1.y;
    // `det` is twice the triangle's signed area in UV space; near zero there is no direction to
    // derive and the division would blow up. With UVs (0,0), (1,0), (0,1) it is 1, the tangent is
    // e1 and the bitangent e2.
    if (std::fabs(det) < 1e-12f) return;
    float r = 1.0f / det;
    Vec3 t = (e1 * d2.y - e2 * d1.y) * r;
    Vec3 b = (e2 * d1.x - e1 * d2.x) * r;
    for (std::uint32_t i : {i0, i1, i2}) {
      tan[i] += t;
      bit[i] += b;
    }
  };
  if (a.indices.empty())
    for (std::uint32_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
  else
    for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) tri(a.indices[i], a.indices[i + 1], a.indices[i + 2]);
  a.tangents.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    Vec3 nn = a.normals[i];
    Vec3 t = tan[i] - nn * glm::dot(nn, tan[i]);  // Gram-Schmidt against the normal
    float l = glm::length(t);
    if (l < 1e-8f) {
      // No UV gradient here: any direction perpendicular to the normal.
      t = std::fabs(nn.x) < 0.9f ? glm::normalize(glm::cross(nn, Vec3(1, 0, 0))) : glm::normalize(glm::cross(nn, Vec3(0, 1, 0)));
    } else {
      t /= l;
    }
    // The sign records handedness, so that cross(normal, tangent) * w points along the bitangent;
    // mirrored UVs give -1.
    float w = glm::dot(glm::cross(nn, t), bit[i]) < 0 ? -1.0f : 1.0f;
    a.tangents[i] = Vec4(t, w);
  }
}

void SurfaceTool::generate_normals(bool flip) { compute_normals(arrays_, flip); }

void SurfaceTool::generate_tangents() { compute_tangents(arrays_); }

void SurfaceTool::append_from(const SurfaceArrays& arrays, const Transform3D& xf) {
  if (arrays_.positions.empty() && arrays_.indices.empty()) {
    // The primitive chosen in begin() survives, as merging replaces the whole struct.
    PrimitiveType p = arrays_.primitive;
    arrays_ = merge_surfaces({{&arrays, xf}});
    arrays_.primitive = p;
    return;
  }
  SurfaceArrays mine = std::move(arrays_);
  arrays_ = merge_surfaces({{&mine, Transform3D()}, {&arrays, xf}});
}

void SurfaceTool::create_from(const Mesh& mesh, int surface) {
  // Forgets the current attributes too, so vertices added to the copied surface do not inherit
  // earlier settings.
  clear();
  arrays_ = mesh.surface_get_arrays(surface);
}

// The tool keeps its arrays, so the same surface can be committed again, for example with another
// material. A given mesh gains a surface; a null one is replaced by a new mesh.
std::shared_ptr<ArrayMesh> SurfaceTool::commit(std::shared_ptr<ArrayMesh> mesh, std::shared_ptr<Material> material) const {
  if (!mesh) mesh = ArrayMesh::create();
  mesh->add_surface(arrays_, std::move(material));
  return mesh;
}

}  // namespace eng
