// assimp scene → ImportedModel. The node hierarchy is kept as it is except for the bones: the
// nodes the skins name (or, in a clip-only file, the nodes the clips move), everything between
// them and their common ancestor, and the plain nodes hanging below them become the bones of
// one Skeleton3D. The skeleton takes the place of the armature node above the top bone; skinned
// meshes move under it, rigid meshes hung on bones get a bone attachment.
#include "engine/anim/model_import.h"

#include <assimp/GltfMaterial.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// Only the translation is multiplied by scale; the basis keeps the file's rotation and scale.
// Shrinking each local offset and the vertices by the same factor resizes the whole hierarchy
// without putting an extra scale into any node. With scale 0.01, an offset of (0, 100, 0) becomes
// (0, 1, 0).
Transform3D to_transform(const aiMatrix4x4& m, float scale) {
  // aiMatrix4x4 is row-major (a1..a4 is the first row); glm bases are stored by column.
  Basis b;
  // Each glm column gathers one letter-row per component: column 0 is a1, b1, c1, the image of the
  // x axis. Filling it from a1, a2, a3 would transpose, and so invert, a pure rotation.
  b[0] = Vec3(m.a1, m.b1, m.c1);
  b[1] = Vec3(m.a2, m.b2, m.c2);
  b[2] = Vec3(m.a3, m.b3, m.c3);
  return {b, Vec3(m.a4, m.b4, m.c4) * scale};
}

// Names become node names and bone names: '/' and ':' would split a track path, '%' would make
// it a scene-unique lookup.
std::string clean_name(const std::string& s, const std::string& fallback) {
  // The fallback is used for an empty input only; a name made of nothing but separators survives
  // as underscores. Distinct names can become equal here ("a:b" and "a/b" both give "a_b"), so
  // uniqueness has to be settled after cleaning, not before.
  std::string out = s;
  for (char& c : out)
    if (c == '/' || c == ':' || c == '%' || c == '\\') c = '_';
  return out.empty() ? fallback : out;
}

// The tolerance lets a matrix that carries rounding noise still count as identity when build_nodes
// decides whether to merge the file's root.
bool near_identity(const aiMatrix4x4& m) { return m.Equal(aiMatrix4x4(), 1e-6f); }

class Builder {
 public:
  // The scene and the options are held by reference, so both must outlive the builder. The two
  // strings are taken by value and kept.
  Builder(const aiScene& scene, const ModelImportOptions& opt, std::string source, std::string root_name)
      : sc_(scene), opt_(opt), source_(std::move(source)), root_name_(std::move(root_name)) {}

  // The steps depend on each other in this order. Meshes look up finished materials by index,
  // build_nodes needs the bone flags and the armature from find_bones, and the clips need the
  // final node names, bone names and skeleton name.
  std::shared_ptr<ImportedModel> build() {
    out_ = std::make_shared<ImportedModel>();
    out_->source = source_;
    flatten(sc_.mRootNode, -1);
    build_materials();
    find_bones();
    build_nodes();
    build_clips();
    return out_;
  }

 private:
  // --- the assimp hierarchy, flattened in pre-order -------------------------------------------
  void flatten(const aiNode* n, int parent) {
    // This index is the node's identity in all the per-node arrays. Pre-order gives a parent a
    // lower index than its children, which lets find_bones and build_nodes handle parents first in
    // one forward loop.
    int idx = static_cast<int>(an_.size());
    an_.push_back(n);
    apar_.push_back(parent);
    // emplace keeps the first entry, so when several nodes share a name, skins and clip channels
    // resolve to the one met first in pre-order.
    by_name_.emplace(n->mName.C_Str(), idx);
    for (unsigned i = 0; i < n->mNumChildren; ++i) flatten(n->mChildren[i], idx);
  }

  // Collects a and all its ancestors, then climbs from b until it meets one of them. Either
  // argument may itself be the answer: if a is the parent of b, the result is a.
  int lca(int a, int b) const {
    std::set<int> up;
    for (int x = a; x >= 0; x = apar_[x]) up.insert(x);
    for (int x = b; x >= 0; x = apar_[x])
      if (up.count(x)) return x;
    return 0;
  }

  void find_bones() {
    const int n = static_cast<int>(an_.size());
    is_bone_.assign(n, false);
    std::set<int> seeds;
    for (unsigned m = 0; m < sc_.mNumMeshes; ++m) {
      const aiMesh* mesh = sc_.mMeshes[m];
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        // Skins refer to bones by name, so the raw assimp name is looked up here, before any
        // cleaning. A name without a node gives a warning and no seed.
        auto it = by_name_.find(mesh->mBones[b]->mName.C_Str());
        if (it != by_name_.end()) seeds.insert(it->second);
        else ENG_WARN("model: {}: skin names a bone with no node: {}", source_, mesh->mBones[b]->mName.C_Str());
      }
    }
    std::set<int> animated;
    for (unsigned a = 0; a < sc_.mNumAnimations; ++a)
      for (unsigned c = 0; c < sc_.mAnimations[a]->mNumChannels; ++c) {
        auto it = by_name_.find(sc_.mAnimations[a]->mChannels[c]->mNodeName.C_Str());
        if (it != by_name_.end()) animated.insert(it->second);
      }
    // A file with clips and no skin (a clip library) still has a skeleton: the moved nodes.
    if (seeds.empty()) seeds = animated;
    // The scene root is never a seed, but it can still end up as the common ancestor and become a
    // bone below if a clip moves it.
    seeds.erase(0);
    if (seeds.empty()) return;

    // A single seed is its own common ancestor, so top is then that seed and it is marked as a
    // bone further down.
    int top = *seeds.begin();
    for (int s : seeds) top = lca(top, s);
    // Marks the chain from each seed up to, but not including, top. If seeds 3 and 4 both hang
    // under node 2, top is 2 and this marks 3 and 4. Node 2 joins them only if it is a seed or
    // animated; otherwise it becomes the armature.
    for (int s : seeds)
      for (int x = s; x >= 0 && x != top; x = apar_[x]) is_bone_[x] = true;
    // The common ancestor is a bone when it is skinned or moved by a clip; otherwise it is the
    // armature above the bones.
    if (seeds.count(top) || animated.count(top)) is_bone_[top] = true;
    // Plain nodes below bones (end sites, helpers) are bones too; meshes there are attachments.
    for (int i = 0; i < n; ++i)
      if (!is_bone_[i] && apar_[i] >= 0 && is_bone_[apar_[i]] && an_[i]->mNumMeshes == 0) is_bone_[i] = true;

    top_ = top;
    // When top is a bone, its parent gives way to the skeleton; when that bone is the scene root
    // there is no parent and this is -1, which build_nodes handles by making a skeleton node of
    // its own. With no bones found, top_ and armature_ both stay -1.
    armature_ = is_bone_[top] ? apar_[top] : top;
  }

  // --- materials ---------------------------------------------------------------------------------
  void build_materials() {
    // Keyed by the file's own reference, so materials naming the same texture share one object. A
    // failed load is stored as null too and is not tried again for the next material.
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::set<std::string> names;
    // One entry is pushed per assimp material with no skips, so out_->materials keeps the scene's
    // numbering and build_mesh can use mMaterialIndex directly.
    for (unsigned i = 0; i < sc_.mNumMaterials; ++i) {
      const aiMaterial* m = sc_.mMaterials[i];
      ImportedMaterial im;
      im.name = m->GetName().C_Str();
      if (im.name.empty()) im.name = "material_" + std::to_string(i);
      auto mat = StandardMaterial3D::create();
      aiColor4D c;
      // The base colour is preferred and the diffuse colour is read only when it is absent. If
      // neither is present the material keeps its default albedo.
      if (m->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS || m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
        mat->albedo_color = Color(c.r, c.g, c.b, c.a);
      float f = 1.0f;
      if (m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS && f < 1.0f) {
        mat->albedo_color.a *= std::clamp(f, 0.0f, 1.0f);
        mat->transparency = Transparency::ALPHA;
      }
      if (m->Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS) mat->metallic = std::clamp(f, 0.0f, 1.0f);
      if (m->Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS) mat->roughness = std::clamp(f, 0.0f, 1.0f);
      aiColor3D e;
      // A black emissive colour leaves emission switched off.
      if (m->Get(AI_MATKEY_COLOR_EMISSIVE, e) == AI_SUCCESS && (e.r > 0 || e.g > 0 || e.b > 0)) {
        mat->emission_enabled = true;
        mat->emission = Color(e.r, e.g, e.b, 1);
      }
      int two_sided = 0;
      if (m->Get(AI_MATKEY_TWOSIDED, two_sided) == AI_SUCCESS && two_sided) mat->cull_mode = CullMode::DISABLED;
      aiString mode;
      // This runs after the opacity test, so BLEND or MASK replaces the transparency picked there;
      // other modes leave it as it was.
      if (m->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS) {
        std::string s = mode.C_Str();
        if (s == "BLEND") {
          mat->transparency = Transparency::ALPHA;
        } else if (s == "MASK") {
          mat->transparency = Transparency::ALPHA_SCISSOR;
          float cut = 0.5f;
          if (m->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cut) == AI_SUCCESS) mat->alpha_scissor_threshold = cut;
        }
      }
      aiString tex;
      if (m->GetTexture(aiTextureType_BASE_COLOR, 0, &tex) == AI_SUCCESS ||
          m->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS) {
        // The reference is recorded even when textures are not loaded, so a caller can still see
        // which one the file named.
        im.albedo_texture_path = tex.C_Str();
        if (opt_.load_textures && !im.albedo_texture_path.empty()) {
          auto it = textures.find(im.albedo_texture_path);
          if (it == textures.end()) it = textures.emplace(im.albedo_texture_path, load_texture(im.albedo_texture_path)).first;
          mat->albedo_texture = it->second;
        }
      }
      im.material = std::move(mat);
      out_->materials.push_back(std::move(im));
    }
  }

  // Tries the textures embedded in the scene first, then a file near the model. Null means no
  // texture; the material is still imported.
  std::shared_ptr<Texture> load_texture(const std::string& ref) {
    if (const aiTexture* t = sc_.GetEmbeddedTexture(ref.c_str())) {
      std::optional<Image> img;
      // In assimp a height of zero marks a compressed image (such as a PNG held in the file), and
      // mWidth is then its size in bytes, not pixels.
      if (t->mHeight == 0) {
        img = Image::load_from_memory(reinterpret_cast<const std::uint8_t*>(t->pcData), t->mWidth);
      } else {
        // The product is computed in size_t so that large dimensions do not wrap in 32-bit
        // arithmetic. The channels are copied one by one because aiTexel stores them in b, g, r, a
        // order.
        std::vector<std::uint8_t> px(std::size_t(t->mWidth) * t->mHeight * 4);
        for (std::size_t i = 0; i < std::size_t(t->mWidth) * t->mHeight; ++i) {
          const aiTexel& x = t->pcData[i];
          px[i * 4 + 0] = x.r;
          px[i * 4 + 1] = x.g;
          px[i * 4 + 2] = x.b;
          px[i * 4 + 3] = x.a;
        }
        img = Image::from_rgba8(int(t->mWidth), int(t->mHeight), std::move(px));
      }
      if (img && !img->empty()) return ImageTexture::create(std::move(*img));
      ENG_WARN("model: {}: embedded texture {} unreadable", source_, ref);
      return nullptr;
    }
    // Without a source path there is no folder to search, and a "*" reference points at an
    // embedded texture, which was not found above.
    if (source_.empty() || ref[0] == '*') return nullptr;
    // The file's texture names are outside input: only files in the model's folder (or below
    // it) are read. Absolute names and names leaving the folder (often an author's own disk)
    // are looked up by their bare file name beside the model instead.
    std::string r = ref;
    std::replace(r.begin(), r.end(), '\\', '/');
    // Normalising first folds inner ".." parts, so looking at the first component is enough to
    // spot a relative path that climbs out. "textures/../../up.png" becomes "../up.png", and the
    // lookup then uses "up.png".
    fs::path rel = fs::path(r).lexically_normal();
    if (rel.is_absolute() || rel.empty() || *rel.begin() == "..") rel = rel.filename();
    fs::path full = fs::path(source_).parent_path() / rel;
    std::error_code ec;
    // rel can still be empty here, since a path that is only a root has no file name. The
    // error_code overload reports a failed lookup as false instead of throwing.
    if (rel.empty() || !fs::is_regular_file(full, ec)) {
      ENG_WARN("model: {}: texture not found: {}", source_, ref);
      return nullptr;
    }
    auto img = Image::load(full.string());
    return img ? ImageTexture::create(std::move(*img)) : nullptr;
  }

  // --- meshes -----------------------------------------------------------------------------------
  int build_mesh(const aiNode* node, const std::string& name, bool skinned) {
    // The cache key is the node's list of mesh ids plus the skinned flag, so nodes drawing the
    // same meshes share one ImportedMesh, named after the first of them. The flag is part of the
    // key because a rigid build of the same ids carries no skin.
    std::vector<unsigned> ids(node->mMeshes, node->mMeshes + node->mNumMeshes);
    auto key = std::make_pair(ids, skinned);
    if (auto it = mesh_cache_.find(key); it != mesh_cache_.end()) return it->second;

    ImportedMesh im;
    im.name = name;
    im.mesh = ArrayMesh::create();
    // Shared by all surfaces of this mesh, so a bone used by two of them gets one bind in the
    // common skin.
    std::unordered_map<std::string, int> bind_of;
    if (skinned) im.skin = std::make_shared<Skin>();
    for (unsigned id : ids) {
      const aiMesh* m = sc_.mMeshes[id];
      if (!m || m->mNumVertices == 0) continue;
      SurfaceArrays a;
      // One surface holds one primitive type. If a mesh mixes types, triangles win over lines and
      // lines over points; faces of another size are left out when the indices are gathered.
      if (m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) a.primitive = PrimitiveType::TRIANGLES;
      else if (m->mPrimitiveTypes & aiPrimitiveType_LINE) a.primitive = PrimitiveType::LINES;
      else a.primitive = PrimitiveType::POINTS;
      const unsigned per_face = a.primitive == PrimitiveType::TRIANGLES ? 3 : a.primitive == PrimitiveType::LINES ? 2 : 1;
      const unsigned nv = m->mNumVertices;
      a.positions.resize(nv);
      for (unsigned v = 0; v < nv; ++v) a.positions[v] = Vec3(m->mVertices[v].x, m->mVertices[v].y, m->mVertices[v].z) * opt_.scale;
      if (m->HasNormals()) {
        a.normals.resize(nv);
        for (unsigned v = 0; v < nv; ++v) a.normals[v] = Vec3(m->mNormals[v].x, m->mNormals[v].y, m->mNormals[v].z);
      }
      // Tangents need normals as well, since the sign stored in w is measured against
      // cross(normal, tangent). With normal (0,0,1) and tangent (1,0,0) the cross is (0,1,0), so a
      // bitangent of (0,-1,0) gives w = -1, as in mirrored UVs.
      if (m->HasNormals() && m->HasTangentsAndBitangents()) {
        a.tangents.resize(nv);
        for (unsigned v = 0; v < nv; ++v) {
          Vec3 t(m->mTangents[v].x, m->mTangents[v].y, m->mTangents[v].z);
          Vec3 b(m->mBitangents[v].x, m->mBitangents[v].y, m->mBitangents[v].z);
          // The bitangent is rebuilt as cross(normal, tangent) * w.
          float w = glm::dot(glm::cross(a.normals[v], t), b) < 0 ? -1.0f : 1.0f;
          a.tangents[v] = Vec4(t, w);
        }
      }
      if (m->HasVertexColors(0)) {
        a.colors.resize(nv);
        for (unsigned v = 0; v < nv; ++v) {
          const aiColor4D& c = m->mColors[0][v];
          a.colors[v] = Color(c.r, c.g, c.b, c.a);
        }
      }
      // The first two texture coordinate sets go to uv and uv2; the third component is dropped.
      for (int ch = 0; ch < 2; ++ch) {
        if (!m->HasTextureCoords(ch)) continue;
        auto& dst = ch == 0 ? a.uv : a.uv2;
        dst.resize(nv);
        for (unsigned v = 0; v < nv; ++v) dst[v] = Vec2(m->mTextureCoords[ch][v].x, m->mTextureCoords[ch][v].y);
      }
      a.indices.reserve(std::size_t(m->mNumFaces) * per_face);
      for (unsigned f = 0; f < m->mNumFaces; ++f) {
        const aiFace& face = m->mFaces[f];
        if (face.mNumIndices != per_face) continue;
        for (unsigned k = 0; k < per_face; ++k) a.indices.push_back(face.mIndices[k]);
      }
      // The weights must be filled in before add_surface, because the arrays are moved into it.
      if (skinned && m->HasBones()) fill_weights(*m, a, *im.skin, bind_of);

      // An index outside the material list becomes -1, which means no material and makes the
      // surface take the assimp mesh's name.
      int mat = m->mMaterialIndex < out_->materials.size() ? int(m->mMaterialIndex) : -1;
      std::shared_ptr<Material> material = mat >= 0 ? out_->materials[mat].material : nullptr;
      int s = im.mesh->add_surface(std::move(a), material, opt_.generate_lods);
      // A dropped surface must not reach the push_back below: surface_materials[i] has to describe
      // surface i of the mesh.
      if (s < 0) {
        ENG_WARN("model: {}: surface {} of {} dropped", source_, m->mName.C_Str(), name);
        continue;
      }
      im.mesh->surface_set_name(s, mat >= 0 ? out_->materials[mat].name : std::string(m->mName.C_Str()));
      im.surface_materials.push_back(mat);
    }
    // If no bone of these meshes could be bound, the skin is released and the mesh counts as
    // rigid.
    if (im.skin && im.skin->get_bind_count() == 0) im.skin.reset();
    int idx = static_cast<int>(out_->meshes.size());
    out_->meshes.push_back(std::move(im));
    mesh_cache_[key] = idx;
    return idx;
  }

  // Turns assimp's per-bone vertex lists into fixed-width per-vertex arrays. The indices written
  // are bind indices in the mesh's skin, not positions in ImportedModel::bones; the skin links
  // them to bones by name. bone_name_ must already be filled, which build_nodes does before it
  // builds any mesh.
  void fill_weights(const aiMesh& m, SurfaceArrays& a, Skin& skin, std::unordered_map<std::string, int>& bind_of) {
    const unsigned nv = m.mNumVertices;
    std::vector<std::vector<std::pair<float, int>>> per(nv);
    for (unsigned b = 0; b < m.mNumBones; ++b) {
      const aiBone* bone = m.mBones[b];
      auto node = by_name_.find(bone->mName.C_Str());
      if (node == by_name_.end() || !is_bone_[node->second]) continue;
      const std::string& bname = bone_name_[node->second];
      // A new bone takes the current bind count as its index, which is the slot add_bind fills
      // next; a bone seen before keeps its index. The third distinct bone therefore gets index 2
      // on every surface that uses it.
      auto [it, fresh] = bind_of.emplace(bname, skin.get_bind_count());
      if (fresh) skin.add_bind(bname, to_transform(bone->mOffsetMatrix, opt_.scale));
      for (unsigned w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& vw = bone->mWeights[w];
        // Vertex ids out of range are ignored, and so are weights of zero or less. Since what is
        // kept is positive, the total below cannot be zero for a vertex with an influence.
        if (vw.mVertexId < nv && vw.mWeight > 0) per[vw.mVertexId].emplace_back(vw.mWeight, it->second);
      }
    }
    std::size_t most = 0;
    for (auto& p : per) most = std::max(most, p.size());
    // The width is chosen per surface: one vertex with five influences makes all vertices of the
    // surface use 8 slots. Unused slots stay at bone 0 with weight 0.
    const int k = most > 4 ? 8 : 4;
    a.bone_influences = k;
    a.bones.assign(std::size_t(nv) * k, 0);
    a.weights.assign(std::size_t(nv) * k, 0.0f);
    for (unsigned v = 0; v < nv; ++v) {
      auto& p = per[v];
      // Sorting by falling weight means the cut to k entries drops the weakest influences.
      std::sort(p.begin(), p.end(), [](auto& x, auto& y) { return x.first > y.first; });
      if (p.size() > std::size_t(k)) p.resize(std::size_t(k));
      float total = 0;
      for (auto& [w, b] : p) total += w;
      for (std::size_t j = 0; j < p.size(); ++j) {
        a.bones[v * k + j] = static_cast<std::uint16_t>(p[j].second);
        // The kept weights are rescaled to sum to 1: 0.5 and 0.3 become 0.625 and 0.375. A vertex
        // with no influences skips this loop and keeps all zeros.
        a.weights[v * k + j] = p[j].first / total;
      }
    }
  }

  // --- nodes ------------------------------------------------------------------------------------
  int add_node(ImportedNode n) {
    // Names are tracked per parent, so equal names clash only between siblings. A second "Arm"
    // under one parent becomes "Arm2", a third "Arm3". Callers that need the final name must read
    // it back from out_->nodes.
    auto& taken = child_names_[n.parent];
    std::string want = n.name;
    for (int i = 2; taken.count(n.name); ++i) n.name = want + std::to_string(i);
    taken.insert(n.name);
    out_->nodes.push_back(std::move(n));
    return static_cast<int>(out_->nodes.size()) - 1;
  }

  // One mesh with bones is enough to treat the whole node as skinned.
  static bool has_skinned_mesh(const aiScene& sc, const aiNode* n) {
    for (unsigned i = 0; i < n->mNumMeshes; ++i)
      if (sc.mMeshes[n->mMeshes[i]]->HasBones()) return true;
    return false;
  }

  // The attachment node under the skeleton that rigid things hung on `bone` (an assimp index) use.
  int attachment_for(int bone) {
    // Each bone gets at most one attachment, made on first use and shared by its rigid mesh and
    // its non-bone children. The skeleton node must already exist, because its index becomes the
    // parent.
    auto it = attach_.find(bone);
    if (it != attach_.end()) return it->second;
    ImportedNode n;
    n.kind = ImportedNode::Kind::BONE_ATTACHMENT;
    n.name = bone_name_[bone];
    n.bone = bone_name_[bone];
    n.parent = out_->skeleton_node;
    int idx = add_node(std::move(n));
    attach_[bone] = idx;
    return idx;
  }

  void build_nodes() {
    const int n = static_cast<int>(an_.size());
    imp_of_.assign(n, -1);
    bone_name_.assign(n, {});
    ImportedNode root;
    root.name = clean_name(opt_.root_name.empty() ? root_name_ : opt_.root_name, "Model");
    add_node(std::move(root));

    // Bone names first: meshes and attachments refer to them.
    std::set<std::string> used;
    // Bone names must be unique across the skeleton, not just among siblings, because skins,
    // attachments and tracks address a bone by name alone. "a:b" and "a/b" both clean to "a_b", so
    // the second becomes "a_b2".
    for (int i = 0; i < n; ++i) {
      if (!is_bone_[i]) continue;
      std::string want = clean_name(an_[i]->mName.C_Str(), "bone");
      std::string name = want;
      for (int k = 2; used.count(name); ++k) name = want + std::to_string(k);
      used.insert(name);
      bone_name_[i] = name;
    }

    // The assimp root merges into our root when it is a bare wrapper.
    const aiNode* ar = an_[0];
    // Merging is ruled out if the file's root is a bone, becomes the skeleton, holds meshes or has
    // a transform, since any of these would be lost. Otherwise it is kept as a child of our root.
    bool merge_root = !is_bone_[0] && armature_ != 0 && ar->mNumMeshes == 0 && near_identity(ar->mTransformation);
    // Here the scene root itself is a bone, so no file node can serve as the armature. The
    // skeleton is made before the loop because attachments need it as soon as the first bone is
    // visited.
    if (top_ >= 0 && armature_ < 0) make_skeleton(0, "Skeleton3D", Transform3D());

    std::vector<int> under_skeleton;
    std::vector<int> bone_index(n, -1);
    for (int i = 0; i < n; ++i) {
      const aiNode* an = an_[i];
      if (is_bone_[i]) {
        ImportedBone b;
        b.name = bone_name_[i];
        // The parent's entry in bone_index is already set because parents come first. A bone whose
        // parent is not a bone is a root of the skeleton and gets -1.
        b.parent = (apar_[i] >= 0 && is_bone_[apar_[i]]) ? bone_index[apar_[i]] : -1;
        b.rest = to_transform(an->mTransformation, opt_.scale);
        bone_index[i] = static_cast<int>(out_->bones.size());
        out_->bones.push_back(std::move(b));
        if (an->mNumMeshes) {
          // A skinned mesh on a bone is set aside for the skeleton, while a rigid one hangs on the
          // bone's attachment with no transform of its own, so it follows the bone exactly.
          if (has_skinned_mesh(sc_, an)) {
            under_skeleton.push_back(i);
          } else {
            ImportedNode m;
            m.kind = ImportedNode::Kind::MESH;
            m.name = bone_name_[i] + "_mesh";
            m.parent = attachment_for(i);
            m.mesh = build_mesh(an, m.name, false);
            add_node(std::move(m));
          }
        }
        continue;
      }
      if (i == 0 && merge_root) {
        imp_of_[0] = 0;
        continue;
      }
      // Three cases: the scene root goes under our root, a child of a bone goes under that bone's
      // attachment, and anything else goes under the node its parent became. A parent that
      // produced no node leaves -1, and the next line falls back to our root.
      int parent = i == 0 ? 0 : (is_bone_[apar_[i]] ? attachment_for(apar_[i]) : imp_of_[apar_[i]]);
      if (parent < 0) parent = 0;
      std::string name = clean_name(an->mName.C_Str(), "Node");
      Transform3D tr = to_transform(an->mTransformation, opt_.scale);
      if (i == armature_) {
        // The skeleton takes over the armature's place and transform. Recording it in imp_of_ lets
        // the armature's other children find it as their parent and lets clips that move the
        // armature reach it.
        imp_of_[i] = make_skeleton(parent, opt_.skeleton_name.empty() ? name : opt_.skeleton_name, tr);
        if (an->mNumMeshes) under_skeleton.push_back(i);  // meshes on the armature itself
        continue;
      }
      // Without a skeleton (top_ is -1) a mesh with bones stays in place as a rigid mesh.
      bool skinned = an->mNumMeshes && has_skinned_mesh(sc_, an) && top_ >= 0;
      if (skinned) {
        under_skeleton.push_back(i);
        // Its mesh moves under the skeleton; a plain node stays for whatever hangs below it.
        if (an->mNumChildren == 0) continue;
      }
      ImportedNode node;
      node.kind = (an->mNumMeshes && !skinned) ? ImportedNode::Kind::MESH : ImportedNode::Kind::NODE;
      node.name = name;
      node.parent = parent;
      node.transform = tr;
      if (node.kind == ImportedNode::Kind::MESH) node.mesh = build_mesh(an, name, false);
      imp_of_[i] = add_node(std::move(node));
    }
    // Skinned vertices land in skeleton space (the inverse binds map them there), so their
    // nodes sit right under the skeleton with no transform of their own.
    for (int i : under_skeleton) {
      ImportedNode m;
      m.kind = ImportedNode::Kind::MESH;
      m.name = clean_name(an_[i]->mName.C_Str(), "Mesh");
      // The plain name already belongs to a bone or to the armature, so the mesh gets a suffix to
      // tell it apart.
      if (is_bone_[i] || i == armature_) m.name += "_mesh";
      m.parent = out_->skeleton_node;
      // Skinning is tested again because rigid meshes sitting on the armature are in this list
      // too.
      m.mesh = build_mesh(an_[i], m.name, has_skinned_mesh(sc_, an_[i]));
      add_node(std::move(m));
    }
  }

  int make_skeleton(int parent, const std::string& file_name, const Transform3D& tr) {
    ImportedNode s;
    s.kind = ImportedNode::Kind::SKELETON;
    s.name = clean_name(opt_.skeleton_name.empty() ? file_name : opt_.skeleton_name, "Skeleton3D");
    s.parent = parent;
    s.transform = tr;
    int idx = add_node(std::move(s));
    out_->skeleton_node = idx;
    // The name is read back because add_node may have added a number to it; clip tracks must use
    // the name the node really has.
    out_->skeleton_name = out_->nodes[idx].name;
    return idx;
  }

  // --- clips ------------------------------------------------------------------------------------
  std::string node_path(int imp) const {
    std::string p;
    // Builds the path from the node upwards and stops before index 0, so it is relative to our
    // root and leaves the root's name out. A node "Door" under "House" gives "House/Door".
    for (int x = imp; x > 0; x = out_->nodes[x].parent) p = p.empty() ? out_->nodes[x].name : out_->nodes[x].name + "/" + p;
    return p;
  }

  void build_clips() {
    std::set<std::string> names;
    for (unsigned a = 0; a < sc_.mNumAnimations; ++a) {
      const aiAnimation* an = sc_.mAnimations[a];
      // Key times and durations are in ticks. A file without a tick rate is read at 25 per second,
      // so a key at tick 50 lands at 2 seconds.
      double tps = an->mTicksPerSecond > 0 ? an->mTicksPerSecond : 25.0;
      auto clip = std::make_shared<Animation>();
      std::string name = an->mName.C_Str();
      // Some exporters prefix the armature ("Armature|Walk").
      if (auto bar = name.rfind('|'); bar != std::string::npos) name = name.substr(bar + 1);
      // The name can also be empty after the prefix is cut, as with "Armature|". Duplicates are
      // numbered next, so "A|Walk" and "B|Walk" become "Walk" and "Walk2".
      if (name.empty()) name = "clip" + std::to_string(a);
      std::string want = name;
      for (int k = 2; names.count(name); ++k) name = want + std::to_string(k);
      names.insert(name);
      clip->name = name;
      float last_key = 0;

      for (unsigned c = 0; c < an->mNumChannels; ++c) {
        const aiNodeAnim* ch = an->mChannels[c];
        auto it = by_name_.find(ch->mNodeName.C_Str());
        if (it == by_name_.end()) {
          ENG_WARN("model: {}: clip {} moves an unknown node {}", source_, name, ch->mNodeName.C_Str());
          continue;
        }
        int ai = it->second;
        std::string path;
        if (is_bone_[ai]) {
          // Bones have no node of their own, so the track names the skeleton by its scene-unique
          // name and the bone after the colon, for example "%Skeleton3D:Hips".
          path = "%" + out_->skeleton_name + ":" + bone_name_[ai];
        } else if (imp_of_[ai] > 0) {
          path = node_path(imp_of_[ai]);
        } else {
          continue;  // the root itself, or a skinned mesh's node
        }
        auto time = [&](double t) { return static_cast<float>(t / tps); };
        if (ch->mNumPositionKeys) {
          int t = clip->add_track(Animation::TrackType::POSITION, path);
          auto& keys = clip->track(t).keys;
          for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
            const aiVectorKey& key = ch->mPositionKeys[k];
            // Position keys get the same factor as the bone rests and node offsets they replace;
            // rotation and scale keys are copied unscaled.
            keys.push_back({time(key.mTime), Vec4(Vec3(key.mValue.x, key.mValue.y, key.mValue.z) * opt_.scale, 0)});
          }
        }
        if (ch->mNumRotationKeys) {
          int t = clip->add_track(Animation::TrackType::ROTATION, path);
          auto& keys = clip->track(t).keys;
          for (unsigned k = 0; k < ch->mNumRotationKeys; ++k) {
            const aiQuatKey& key = ch->mRotationKeys[k];
            keys.push_back({time(key.mTime), Vec4(key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w)});
          }
        }
        if (ch->mNumScalingKeys) {
          int t = clip->add_track(Animation::TrackType::SCALE, path);
          auto& keys = clip->track(t).keys;
          for (unsigned k = 0; k < ch->mNumScalingKeys; ++k) {
            const aiVectorKey& key = ch->mScalingKeys[k];
            keys.push_back({time(key.mTime), Vec4(key.mValue.x, key.mValue.y, key.mValue.z, 0)});
          }
        }
      }
      for (int t = 0; t < clip->get_track_count(); ++t) {
        auto& keys = clip->track(t).keys;
        // The sort has to be stable: keys with equal times keep their file order, so the pass
        // below keeps the later one. Times 0, 1, 1, 2 leave three keys, with the second of the two
        // at 1.
        std::stable_sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return x.time < y.time; });
        // A key at the same time replaces the earlier one, as insert_key does.
        std::vector<Animation::Key> uniq;
        for (auto& k : keys) {
          if (!uniq.empty() && uniq.back().time == k.time) uniq.back() = k;
          else uniq.push_back(k);
        }
        keys = std::move(uniq);
        if (!keys.empty()) last_key = std::max(last_key, keys.back().time);
      }
      // A clip with no stated duration ends at the latest key of its tracks.
      float len = static_cast<float>(an->mDuration / tps);
      clip->set_length(len > 0 ? len : last_key);
      out_->clips.push_back(std::move(clip));
    }
  }

  const aiScene& sc_;
  const ModelImportOptions& opt_;
  std::string source_, root_name_;
  std::shared_ptr<ImportedModel> out_;

  // an_, apar_, is_bone_, bone_name_ and imp_of_ are parallel arrays indexed by the pre-order
  // position given out in flatten. These indices differ from those of out_->nodes and out_->bones.
  std::vector<const aiNode*> an_;
  std::vector<int> apar_;
  std::unordered_map<std::string, int> by_name_;
  std::vector<bool> is_bone_;
  std::vector<std::string> bone_name_;
  // The index in out_->nodes that a file node became, or -1 for bones and for skinned leaf nodes
  // whose mesh moved under the skeleton.
  std::vector<int> imp_of_;
  int top_ = -1, armature_ = -1;
  std::map<int, int> attach_;
  // Keyed by the parent's index in out_->nodes; -1 holds the root's own name.
  std::map<int, std::set<std::string>> child_names_;
  std::map<std::pair<std::vector<unsigned>, bool>, int> mesh_cache_;
};

// LimitBoneWeights and SortByPType take their settings from configure(). ValidateDataStructure
// makes assimp check the scene's indices and references before the builder walks it.
unsigned post_process_flags() {
  return aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
         aiProcess_CalcTangentSpace | aiProcess_LimitBoneWeights | aiProcess_SortByPType | aiProcess_FlipUVs |
         aiProcess_ImproveCacheLocality | aiProcess_ValidateDataStructure;
}

void configure(Assimp::Importer& imp) {
  // Eight matches the widest layout fill_weights writes. The default in assimp is four, which
  // would remove further influences before they got there.
  imp.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 8);
  // Pivot helper nodes ("<bone>_$AssimpFbx$_Rotation") would split every FBX bone in several.
  imp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  // Acts through SortByPType, which splits mixed meshes by primitive type and discards the point
  // and line parts.
  imp.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

// The importer owns the scene, so the build must finish while imp is alive. The resulting model
// keeps no pointers into the scene.
std::shared_ptr<const ImportedModel> finish(const aiScene* sc, Assimp::Importer& imp, const ModelImportOptions& opt,
                                            const std::string& source, const std::string& label,
                                            const std::string& root_name) {
  // A scene flagged incomplete is still accepted when it has animations, because a clip-only file
  // has no meshes and assimp marks it that way.
  if (!sc || !sc->mRootNode || (sc->mFlags & AI_SCENE_FLAGS_INCOMPLETE && sc->mNumAnimations == 0)) {
    ENG_WARN("model: cannot import {}: {}", label, imp.GetErrorString());
    return nullptr;
  }
  return Builder(*sc, opt, source, root_name).build();
}

}  // namespace

std::shared_ptr<const ImportedModel> import_model(const std::string& path, const ModelImportOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    ENG_WARN("model: no such file: {}", path);
    return nullptr;
  }
  // Exceptions from assimp or the builder end here as a warning and a null result, so callers have
  // one failure case to handle.
  try {
    Assimp::Importer imp;
    configure(imp);
    const aiScene* sc = imp.ReadFile(path, post_process_flags());
    // The path is passed on as the source because the textures are looked up relative to its
    // folder; its stem is the default root name.
    return finish(sc, imp, options, path, path, fs::path(path).stem().string());
  } catch (const std::exception& e) {
    ENG_WARN("model: cannot import {}: {}", path, e.what());
  } catch (...) {
    ENG_WARN("model: cannot import {}", path);
  }
  return nullptr;
}

std::shared_ptr<const ImportedModel> import_model_from_memory(const void* data, std::size_t size,
                                                              const std::string& hint,
                                                              const ModelImportOptions& options,
                                                              const std::string& name) {
  if (!data || size == 0) {
    ENG_WARN("model: {}: empty buffer", name);
    return nullptr;
  }
  try {
    Assimp::Importer imp;
    configure(imp);
    // A buffer has no file name to judge the format by, so the hint stands in for the extension.
    const aiScene* sc = imp.ReadFileFromMemory(data, size, post_process_flags(), hint.c_str());
    return finish(sc, imp, options, "", name, name);
  } catch (const std::exception& e) {
    ENG_WARN("model: cannot import {}: {}", name, e.what());
  } catch (...) {
    ENG_WARN("model: cannot import {}", name);
  }
  return nullptr;
}

}  // namespace eng
