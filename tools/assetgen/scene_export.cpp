/*
 * Builds an assimp scene in memory from a scene description, has assimp write it, then edits the
 * written file so that repeated runs give the same bytes. The rig becomes a node tree, each
 * surface becomes one mesh, and each clip becomes an animation whose channels find their bones by
 * node name. Bone names therefore have to agree between the rig nodes, the mesh bones and the clip
 * tracks. Materials are gathered before the meshes, which refer to them by index. Everything hung
 * on the scene is allocated with new because the scene's destructor frees it.
 */
#include "tools/assetgen/scene_export.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>

namespace assetgen {

// Linear search by full name, prefix included; returns -1 when no bone has it, and global_rest()
// accepts that value.
int Rig::find(const std::string& name) const {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return static_cast<int>(i);
  return -1;
}

// Walks from the bone up to its root, putting each parent's rest on the left: for a child of the
// root the result is rest(root) * rest(child). A negative index skips the loop and gives the
// identity.
Transform3D Rig::global_rest(int bone) const {
  Transform3D t;
  for (int b = bone; b >= 0; b = bones[b].parent) t = bones[b].rest * t;
  return t;
}

void Surface::append(const Surface& o) {
  // Taken before the positions are joined, because the other surface's indices count from its own
  // first vertex. After 24 existing vertices, its index 3 becomes 27.
  const auto base = static_cast<std::uint32_t>(pos.size());
  auto cat = [](auto& a, const auto& b) { a.insert(a.end(), b.begin(), b.end()); };
  // The arrays run parallel, one entry per vertex, so both surfaces should carry the same optional
  // attributes. If only one has normals, the count no longer matches the positions and make_mesh()
  // leaves the normals out for the whole surface.
  cat(pos, o.pos);
  cat(nrm, o.nrm);
  cat(uv, o.uv);
  cat(col, o.col);
  cat(bones, o.bones);
  cat(weights, o.weights);
  for (auto i : o.idx) idx.push_back(base + i);
}

namespace {

aiMatrix4x4 to_ai(const Transform3D& t) {
  const auto& b = t.basis;
  // The basis is stored by columns while this constructor takes its values row by row, so each row
  // collects one component of all three axes, with the translation in the last column.
  return aiMatrix4x4(b[0].x, b[1].x, b[2].x, t.origin.x,  //
                     b[0].y, b[1].y, b[2].y, t.origin.y,  //
                     b[0].z, b[1].z, b[2].z, t.origin.z,  //
                     0, 0, 0, 1);
}

// A node keeps its children in a plain array of exact size, so each call allocates one a slot
// longer and copies the pointers. The delete[] frees only the old array, not the nodes; the parent
// owns the child from here on.
aiNode* add_child(aiNode* parent, aiNode* child) {
  aiNode** kids = new aiNode*[parent->mNumChildren + 1];
  for (unsigned i = 0; i < parent->mNumChildren; ++i) kids[i] = parent->mChildren[i];
  kids[parent->mNumChildren] = child;
  delete[] parent->mChildren;
  parent->mChildren = kids;
  ++parent->mNumChildren;
  child->mParent = parent;
  return child;
}

aiMaterial* make_material(const MaterialDesc& m) {
  auto* mat = new aiMaterial();
  aiString name(m.name);
  mat->AddProperty(&name, AI_MATKEY_NAME);
  aiColor4D c(m.base.r, m.base.g, m.base.b, m.base.a);
  mat->AddProperty(&c, 1, AI_MATKEY_COLOR_DIFFUSE);
  // The colour goes in under both the classic diffuse key and the base colour key, as does the
  // texture below, so a writer that looks at only one of them still finds it.
  mat->AddProperty(&c, 1, AI_MATKEY_BASE_COLOR);
  mat->AddProperty(&m.roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
  mat->AddProperty(&m.metallic, 1, AI_MATKEY_METALLIC_FACTOR);
  if (m.emissive.r > 0 || m.emissive.g > 0 || m.emissive.b > 0) {
    aiColor3D e(m.emissive.r, m.emissive.g, m.emissive.b);
    mat->AddProperty(&e, 1, AI_MATKEY_COLOR_EMISSIVE);
  }
  if (m.base.a < 1.0f) {
    const float opacity = m.base.a;
    mat->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    // glTF treats a material as opaque unless its alpha mode says otherwise, so the opacity alone
    // would not make it see-through.
    aiString blend("BLEND");
    mat->AddProperty(&blend, AI_MATKEY_GLTF_ALPHAMODE);
  }
  int two = m.double_sided ? 1 : 0;
  mat->AddProperty(&two, 1, AI_MATKEY_TWOSIDED);
  if (!m.texture.empty()) {
    aiString tex(m.texture);
    mat->AddProperty(&tex, AI_MATKEY_TEXTURE(aiTextureType_DIFFUSE, 0));
    mat->AddProperty(&tex, AI_MATKEY_TEXTURE(aiTextureType_BASE_COLOR, 0));
  }
  return mat;
}

// Readers keep only the bones that weigh on some vertex, yet skinned parts that are merged at run
// time must bind the same bones in the same order. So every skinned surface gets a few extra
// vertices, each carrying three more bones, on degenerate triangles (zero area, never seen) at the
// place of its first vertex (stepped inward by a tenth of a millimetre each, or the readers would
// weld them into that vertex): then every mesh binds the whole rig in rig order.
Surface with_every_bone(const Surface& in, int bone_count) {
  Surface s = in;
  if (s.pos.empty()) return s;
  // Three bones per vertex, rounded up, then rounded up again to whole triangles. A rig of 54
  // bones needs 18 vertices, which is already a multiple of 3; one of 10 needs 4 and gets 6.
  int extra = (bone_count + 2) / 3;
  extra = (extra + 2) / 3 * 3;
  const auto base = static_cast<std::uint32_t>(s.pos.size());
  // Inward is against the first normal, or straight down when there are none. All added vertices
  // lie on this one line, which is why their triangles have no area.
  const Vec3 in_dir = in.nrm.empty() ? Vec3(0, -1, 0) : -in.nrm[0];
  for (int e = 0; e < extra; ++e) {
    s.pos.push_back(in.pos[0] + in_dir * (1e-4f * static_cast<float>(e + 1)));
    // Optional attributes are extended only where the surface has them, so their counts keep
    // matching the vertex count that make_mesh() tests.
    if (!in.nrm.empty()) s.nrm.push_back(in.nrm[0]);
    if (!in.uv.empty()) s.uv.push_back(in.uv[0]);
    if (!in.col.empty()) s.col.push_back(in.col[0]);
    // Almost all of the weight stays on the first vertex's main bone, so the three corners of
    // each degenerate triangle move together to well under a millimetre in any pose.
    const int main_bone = in.bones.empty() || in.bones[0][0] < 0 ? 0 : in.bones[0][0];
    // The main bone is whatever stands in the first vertex's slot 0, or bone 0 if that is absent.
    // Unused slots keep bone -1 and weight 0, which make_mesh() skips.
    std::array<int, 4> b{main_bone, -1, -1, -1};
    Vec4 w(1, 0, 0, 0);
    int slot = 1;
    for (int k = 0; k < 3; ++k) {
      int bone = e * 3 + k;
      // Numbers past the end come from the rounding up, and the main bone already has its weight
      // in slot 0.
      if (bone >= bone_count || bone == main_bone) continue;
      // Each share is taken from the main bone so the weights still add up to 1: with three extra
      // bones it keeps 0.9997.
      if (slot < 4) b[slot] = bone, w[slot] = 1e-4f, w[0] -= 1e-4f, ++slot;
    }
    s.bones.push_back(b);
    s.weights.push_back(w);
  }
  for (int e = 0; e < extra; ++e) s.idx.push_back(base + static_cast<std::uint32_t>(e));
  return s;
}

aiMesh* make_mesh(const Surface& src, const std::string& name, unsigned material, const Rig* rig, bool skinned, bool flip_v) {
  // Padding has to happen before anything is counted, since the vertex and face totals below
  // include the added ones. Rigid meshes, and skinned ones without a rig, are written as they are
  // and get no bones.
  const Surface s = skinned && rig ? with_every_bone(src, static_cast<int>(rig->bones.size())) : src;
  auto* m = new aiMesh();
  m->mName = aiString(name);
  m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  m->mMaterialIndex = material;
  const unsigned nv = static_cast<unsigned>(s.pos.size());
  m->mNumVertices = nv;
  m->mVertices = new aiVector3D[nv];
  for (unsigned v = 0; v < nv; ++v) m->mVertices[v] = aiVector3D(s.pos[v].x, s.pos[v].y, s.pos[v].z);
  // Normals, texture coordinates and colours are each written only when there is exactly one per
  // vertex; otherwise that attribute is left out.
  if (s.nrm.size() == nv) {
    m->mNormals = new aiVector3D[nv];
    for (unsigned v = 0; v < nv; ++v) m->mNormals[v] = aiVector3D(s.nrm[v].x, s.nrm[v].y, s.nrm[v].z);
  }
  if (s.uv.size() == nv) {
    m->mTextureCoords[0] = new aiVector3D[nv];
    m->mNumUVComponents[0] = 2;
    // With flip_v a v of 0.25 is stored as 0.75, and the writer turns it back.
    for (unsigned v = 0; v < nv; ++v) m->mTextureCoords[0][v] = aiVector3D(s.uv[v].x, flip_v ? 1.0f - s.uv[v].y : s.uv[v].y, 0);
  }
  if (s.col.size() == nv) {
    m->mColors[0] = new aiColor4D[nv];
    for (unsigned v = 0; v < nv; ++v) m->mColors[0][v] = aiColor4D(s.col[v].r, s.col[v].g, s.col[v].b, s.col[v].a);
  }
  // Indices are read in threes, so one or two left over at the end are dropped.
  const unsigned nf = static_cast<unsigned>(s.idx.size() / 3);
  m->mNumFaces = nf;
  m->mFaces = new aiFace[nf];
  for (unsigned f = 0; f < nf; ++f) {
    m->mFaces[f].mNumIndices = 3;
    m->mFaces[f].mIndices = new unsigned[3]{s.idx[f * 3], s.idx[f * 3 + 1], s.idx[f * 3 + 2]};
  }
  if (skinned && rig) {
    const unsigned nb = static_cast<unsigned>(rig->bones.size());
    // A surface lists bones per vertex, but assimp wants vertices per bone, so the influences are
    // regrouped here. Empty slots and zero weights are left out.
    std::vector<std::vector<aiVertexWeight>> per(nb);
    for (unsigned v = 0; v < nv && v < s.bones.size(); ++v)
      for (int k = 0; k < 4; ++k)
        if (s.weights[v][k] > 0.0f && s.bones[v][k] >= 0) per[s.bones[v][k]].emplace_back(v, s.weights[v][k]);
    m->mNumBones = nb;
    m->mBones = new aiBone*[nb];
    // One entry per rig bone in rig order, so a bone's number in the mesh equals its rig index.
    for (unsigned b = 0; b < nb; ++b) {
      auto* bone = new aiBone();
      bone->mName = aiString(rig->bones[b].name);
      // The offset matrix takes a vertex from model space into the bone's own space at rest, hence
      // the inverse of the bone's global transform. It assumes that skinned vertices are given in
      // model space.
      bone->mOffsetMatrix = to_ai(rig->global_rest(static_cast<int>(b)).affine_inverse());
      bone->mNumWeights = static_cast<unsigned>(per[b].size());
      if (bone->mNumWeights) {
        bone->mWeights = new aiVertexWeight[bone->mNumWeights];
        std::copy(per[b].begin(), per[b].end(), bone->mWeights);
      }
      m->mBones[b] = bone;
    }
  }
  return m;
}

// Key times in seconds are multiplied by tps to get ticks: a key at 0.5 s lands on tick 15 at a
// rate of 30, and stays at 0.5 at a rate of 1. rest_pos supplies a position for bones that have no
// position track.
aiAnimation* make_clip(const eng::Animation& clip, double tps, const std::function<Vec3(const std::string&)>& rest_pos) {
  auto* a = new aiAnimation();
  a->mName = aiString(clip.name);
  a->mTicksPerSecond = tps;
  a->mDuration = clip.get_length() * tps;
  // One channel per bone, holding that bone's position and rotation tracks.
  std::vector<std::string> bones;
  for (const auto& t : clip.tracks()) {
    std::string node, bone;
    eng::Animation::split_path(t.path, node, bone);
    // Names are kept in order of first appearance, so the channel order follows the clip's tracks
    // and is the same on every run.
    if (std::find(bones.begin(), bones.end(), bone) == bones.end()) bones.push_back(bone);
  }
  a->mNumChannels = static_cast<unsigned>(bones.size());
  a->mChannels = new aiNodeAnim*[a->mNumChannels];
  for (std::size_t c = 0; c < bones.size(); ++c) {
    auto* ch = new aiNodeAnim();
    ch->mNodeName = aiString(bones[c]);
    for (const auto& t : clip.tracks()) {
      std::string node, bone;
      eng::Animation::split_path(t.path, node, bone);
      // Expects at most one rotation and one position track per bone, since the key arrays are
      // assigned and not joined. Tracks of other types are passed over.
      if (bone != bones[c]) continue;
      const unsigned n = static_cast<unsigned>(t.keys.size());
      if (t.type == eng::Animation::TrackType::ROTATION) {
        ch->mNumRotationKeys = n;
        ch->mRotationKeys = new aiQuatKey[n];
        for (unsigned k = 0; k < n; ++k) {
          const auto& v = t.keys[k].value;
          // aiQuaternion takes w first, unlike the x, y, z, w order used in the reference pose
          // text.
          ch->mRotationKeys[k] = aiQuatKey(t.keys[k].time * tps, aiQuaternion(v.w, v.x, v.y, v.z));
        }
      } else if (t.type == eng::Animation::TrackType::POSITION) {
        ch->mNumPositionKeys = n;
        ch->mPositionKeys = new aiVectorKey[n];
        for (unsigned k = 0; k < n; ++k) {
          const auto& v = t.keys[k].value;
          ch->mPositionKeys[k] = aiVectorKey(t.keys[k].time * tps, aiVector3D(v.x, v.y, v.z));
        }
      }
    }
    // Some readers expect every channel to carry all three kinds of keys.
    if (ch->mNumPositionKeys == 0) {
      // A channel replaces the node's whole transform, so a zero position here would pull the
      // joint onto its parent; the rest position keeps the bone's length.
      Vec3 p = rest_pos ? rest_pos(bones[c]) : Vec3(0);
      ch->mNumPositionKeys = 1;
      ch->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(p.x, p.y, p.z))};
    }
    if (ch->mNumRotationKeys == 0) {
      ch->mNumRotationKeys = 1;
      ch->mRotationKeys = new aiQuatKey[1]{aiQuatKey(0.0, aiQuaternion())};
    }
    // No track type above fills scaling keys, so every channel gets this single key of 1.
    if (ch->mNumScalingKeys == 0) {
      ch->mNumScalingKeys = 1;
      ch->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(1, 1, 1))};
    }
    a->mChannels[c] = ch;
  }
  return a;
}

// The FBX writer stamps the current time into the header; a fixed stamp keeps the bytes the
// same on every run.
bool pin_fbx_timestamp(const std::string& path) {
  // Works on the text form of FBX, read and written in binary mode so that line ends stay as they
  // are. The whole block from its opening to its first closing brace is replaced; a file without
  // the stamp is written back unchanged.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Closed before the same path is opened again for writing with truncation.
  in.close();
  auto a = text.find("CreationTimeStamp:");
  if (a != std::string::npos) {
    auto open = text.find('{', a), close = text.find('}', a);
    if (open != std::string::npos && close != std::string::npos)
      text.replace(open, close - open + 1,
                   "{\n\t\tVersion: 1000\n\t\tYear: 2000\n\t\tMonth: 1\n\t\tDay: 1\n\t\tHour: 0\n\t\tMinute: 0\n"
                   "\t\tSecond: 0\n\t\tMillisecond: 0\n\t}");
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

namespace {

// The glTF writer leaves stretches of its binary buffer that no buffer view uses, filled with
// whatever memory held before; zero them so the same scene gives the same bytes on every run.
// The views are read from the writer's own JSON (one buffer, flat view objects).
bool clear_unused_buffer_bytes(const std::string& gltf_path) {
  std::ifstream in(gltf_path, std::ios::binary);
  std::string json((std::istreambuf_iterator<char>(in)), {});
  // Cuts the five characters of ".gltf", so "a.gltf" leads to "a.bin"; the path must end in that
  // extension.
  const std::string bin_path = gltf_path.substr(0, gltf_path.size() - 5) + ".bin";
  std::ifstream bin_in(bin_path, std::ios::binary);
  if (!in || !bin_in) return true;  // nothing external to tidy
  std::string bin((std::istreambuf_iterator<char>(bin_in)), {});
  bin_in.close();
  std::vector<char> used(bin.size(), 0);
  std::size_t at = json.find("\"bufferViews\"");
  if (at == std::string::npos) return true;
  // The first closing bracket ends the list only because the view objects contain no arrays of
  // their own.
  const std::size_t end = json.find(']', at);
  auto number_after = [&](std::size_t from, std::size_t to, const char* key) -> long {
    std::size_t k = json.find(key, from);
    // A key found beyond the object's closing brace belongs to a later view, so it counts as
    // absent and gives -1.
    if (k == std::string::npos || k > to) return -1;
    k = json.find(':', k);
    return std::strtol(json.c_str() + k + 1, nullptr, 10);
  };
  for (std::size_t open = json.find('{', at); open != std::string::npos && open < end; open = json.find('{', open + 1)) {
    const std::size_t close = json.find('}', open);
    // glTF lets a view omit its offset when it is 0, so the -1 for an absent key becomes 0. A view
    // without a length marks nothing.
    long off = std::max(0L, number_after(open, close, "\"byteOffset\""));
    long len = number_after(open, close, "\"byteLength\"");
    for (long i = off; len > 0 && i < off + len && i < static_cast<long>(used.size()); ++i) used[i] = 1;
  }
  bool changed = false;
  // With views at 0 (36 bytes) and 40 (24 bytes) in a 64-byte buffer, only bytes 36 to 39 are
  // cleared.
  for (std::size_t i = 0; i < bin.size(); ++i)
    if (!used[i] && bin[i] != 0) bin[i] = 0, changed = true;
  if (!changed) return true;
  std::ofstream out(bin_path, std::ios::binary | std::ios::trunc);
  out << bin;
  if (!out) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", bin_path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool export_scene(const SceneDesc& desc, const std::string& path, const std::string& format) {
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode(desc.root_name);
  const Rig* rig = desc.rig;
  if (rig) {
    aiNode* skel = add_child(scene->mRootNode, new aiNode(rig->skeleton_name));
    std::vector<aiNode*> nodes(rig->bones.size());
    for (std::size_t b = 0; b < rig->bones.size(); ++b) {
      const auto& rb = rig->bones[b];
      // nodes[rb.parent] exists only if the parent was made earlier, so this relies on the rig
      // listing parents before children. Roots hang under the skeleton node.
      aiNode* parent = rb.parent >= 0 ? nodes[rb.parent] : skel;
      nodes[b] = add_child(parent, new aiNode(rb.name));
      nodes[b]->mTransformation = to_ai(rb.rest);
    }
  }
  std::vector<MaterialDesc> mats = desc.materials;
  // Surfaces with an unknown material name fall back to index 0, so there has to be at least one
  // material.
  if (mats.empty()) {
    MaterialDesc d;
    d.name = "Default";
    mats.push_back(d);
  }
  scene->mNumMaterials = static_cast<unsigned>(mats.size());
  scene->mMaterials = new aiMaterial*[scene->mNumMaterials];
  for (std::size_t i = 0; i < mats.size(); ++i) scene->mMaterials[i] = make_material(mats[i]);
  auto mat_index = [&](const std::string& name) -> unsigned {
    for (std::size_t i = 0; i < mats.size(); ++i)
      if (mats[i].name == name) return static_cast<unsigned>(i);
    return 0;
  };

  // Texture coordinates are given with v = 0 at the picture's top row (as glTF stores them); the
  // writers take them the other way up and turn them over.
  const bool flip_v = format == "gltf2" || format == "obj";
  std::vector<aiMesh*> meshes;
  for (const auto& mn : desc.meshes) {
    aiNode* node = add_child(scene->mRootNode, new aiNode(mn.name));
    // A skinned mesh stays at the identity, because its bone offsets were computed from model
    // space; its transform field is ignored.
    if (!mn.skinned) node->mTransformation = to_ai(mn.transform);
    node->mNumMeshes = static_cast<unsigned>(mn.surfaces.size());
    node->mMeshes = new unsigned[node->mNumMeshes];
    for (std::size_t s = 0; s < mn.surfaces.size(); ++s) {
      // Mesh numbers run through the whole scene, and the size before the push is the index the
      // new mesh will get.
      node->mMeshes[s] = static_cast<unsigned>(meshes.size());
      const std::string sname = mn.surfaces.size() == 1 ? mn.name : mn.name + "_" + std::to_string(s);
      meshes.push_back(make_mesh(mn.surfaces[s], sname, mat_index(mn.surfaces[s].material), rig, mn.skinned, flip_v));
    }
  }
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  if (!meshes.empty()) {
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
  }
  auto rest_pos = [rig](const std::string& bone) {
    int b = rig ? rig->find(bone) : -1;
    return b >= 0 ? rig->bones[b].rest.origin : Vec3(0);
  };
  // The FBX writer takes key times as seconds whatever the tick rate says.
  const bool fbx = format.rfind("fbx", 0) == 0;
  if (!desc.clips.empty()) {
    scene->mNumAnimations = static_cast<unsigned>(desc.clips.size());
    scene->mAnimations = new aiAnimation*[scene->mNumAnimations];
    for (std::size_t i = 0; i < desc.clips.size(); ++i) scene->mAnimations[i] = make_clip(*desc.clips[i], fbx ? 1.0 : 30.0, rest_pos);
  }

  Assimp::Exporter exporter;
  // The binary FBX writer's files do not read back, so FBX is written as text.
  const std::string id = format == "fbx" ? "fbxa" : format;
  // Both clean-up steps below edit the files on disk, so they can run only after a successful
  // export.
  if (exporter.Export(scene.get(), id, path) != AI_SUCCESS) {
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), exporter.GetErrorString());
    return false;
  }
  if (fbx) return pin_fbx_timestamp(path);
  if (format == "gltf2") return clear_unused_buffer_bytes(path);
  return true;
}

}  // namespace assetgen
