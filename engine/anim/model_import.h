#pragma once
// Model import (glTF 2.0, OBJ, FBX and whatever else assimp reads) into a CPU description that can
// be instanced many times: the node hierarchy, meshes with every channel and their materials,
// skins, one skeleton, and the clips addressed to it ("%GeneralSkeleton:mixamorig_Hips").
//
// Importing and building meshes never touches GL, so a worker thread may run it; instantiate()
// builds plain nodes and may also run off the main thread as long as the result is not yet in a
// tree. Imports are cached by path and options (load_model); every instance shares the cached
// meshes, skins, materials and clips, and owns its own nodes and skeleton.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/core/node3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace eng {

struct ModelImportOptions {
  // The skeleton node's name, which clip tracks address as "%<name>:<bone>". Empty: the file's
  // armature node name, or "Skeleton3D" when the bones have no armature node of their own.
  std::string skeleton_name;
  // The instanced root's name. Empty: the file name without its extension.
  std::string root_name;
  // Per-surface detail-level index lists (see generate_lods).
  bool generate_lods = true;
  // Load the materials' albedo textures (files beside the model or embedded in it).
  bool load_textures = true;
  // Multiplies node translations, bone rests, mesh positions, inverse binds and position keys
  // (e.g. 0.01 for centimetre files).
  float scale = 1.0f;
};

struct ImportedMaterial {
  std::string name;
  std::shared_ptr<StandardMaterial3D> material;
  std::string albedo_texture_path;  // as the file names it (empty when none, "*0" when embedded)
};

struct ImportedMesh {
  std::string name;
  // Surfaces in file order; each surface's name is its material's name (materials have no name
  // of their own), and surface_materials[i] indexes ImportedModel::materials (-1 when none).
  std::shared_ptr<ArrayMesh> mesh;
  std::vector<int> surface_materials;
  // Binds by bone name with inverse binds in skeleton space; null for a rigid mesh.
  std::shared_ptr<Skin> skin;
};

struct ImportedBone {
  std::string name;  // ':' and '/' replaced by '_' ("mixamorig:Hips" becomes "mixamorig_Hips")
  int parent = -1;
  Transform3D rest;  // relative to the parent bone (roots: to the skeleton node)
};

struct ImportedNode {
  enum class Kind : std::uint8_t { NODE, SKELETON, MESH, BONE_ATTACHMENT };
  Kind kind = Kind::NODE;
  std::string name;  // unique among its siblings
  int parent = -1;   // index into ImportedModel::nodes; -1 only for nodes[0], the root
  Transform3D transform;
  int mesh = -1;      // MESH: index into ImportedModel::meshes
  std::string bone;   // BONE_ATTACHMENT: the bone it follows
};

class ImportedModel {
 public:
  std::string source;  // the path it came from
  // Parents come before their children; nodes[0] is the root.
  std::vector<ImportedNode> nodes;
  std::vector<ImportedMesh> meshes;
  std::vector<ImportedMaterial> materials;
  // Empty when the file has no bones.
  std::string skeleton_name;
  int skeleton_node = -1;
  std::vector<ImportedBone> bones;
  std::vector<std::shared_ptr<Animation>> clips;

  int find_node(const std::string& name) const;
  int find_bone(const std::string& name) const;
  std::shared_ptr<Animation> find_clip(const std::string& name) const;
  // Every clip under its name, ready for an AnimationPlayer.
  std::shared_ptr<AnimationLibrary> make_library() const;

  // Builds a fresh node tree: Node3D nodes, one Skeleton3D (scene-unique in the instance), mesh
  // nodes carrying the shared mesh and skin, bone attachments for rigid meshes hung on bones, and
  // an AnimationPlayer child of the root with the clips in its default library when there are
  // any. Every created node is owned by the returned root, so "%<skeleton>" resolves within
  // each instance on its own.
  std::unique_ptr<Node3D> instantiate() const;
};

// Imports one file, uncached. Null (with a warning) when the file is missing or unreadable.
std::shared_ptr<const ImportedModel> import_model(const std::string& path, const ModelImportOptions& options = {});
// Imports from memory; `hint` is the format's file extension ("gltf", "obj", "fbx"). Files the
// model refers to (buffers, materials, textures) cannot be found from memory: embed them.
std::shared_ptr<const ImportedModel> import_model_from_memory(const void* data, std::size_t size,
                                                              const std::string& hint,
                                                              const ModelImportOptions& options = {},
                                                              const std::string& name = "model");

// The cached import of `path` with `options`. Thread-safe: concurrent calls for one key import
// once and all get the same result. A failed import is not cached (the next call tries again).
std::shared_ptr<const ImportedModel> load_model(const std::string& path, const ModelImportOptions& options = {});
// Instances the cached import (null when it failed).
std::unique_ptr<Node3D> instantiate_model(const std::string& path, const ModelImportOptions& options = {});
// Drops every cached import (instances keep their shared resources).
void clear_model_cache();
std::size_t model_cache_size();

}  // namespace eng
