#pragma once
// A small scene description (rig, meshes, materials, clips) written to model files with assimp's
// exporter, so the game reads them through the same importer as any other model.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/color.h"
#include "engine/core/transform.h"

namespace assetgen {

using eng::Color;
using eng::Quat;
using eng::Transform3D;
using eng::Vec2;
using eng::Vec3;
using eng::Vec4;

struct RigBone {
  std::string name;  // full name, "mixamorig_Hips"
  int parent = -1;
  Transform3D rest;  // relative to the parent (roots: to the skeleton node)
};

struct Rig {
  std::string skeleton_name = "GeneralSkeleton";
  std::vector<RigBone> bones;  // parents before children
  int find(const std::string& name) const;
  Transform3D global_rest(int bone) const;
};

// One surface: triangles with optional normals, texture coordinates, colours and four bone
// influences per vertex (bone numbers are rig bone indices).
struct Surface {
  std::string material;
  std::vector<Vec3> pos, nrm;
  std::vector<Vec2> uv;
  std::vector<Color> col;
  std::vector<std::array<int, 4>> bones;
  std::vector<Vec4> weights;
  std::vector<std::uint32_t> idx;
  std::size_t size() const { return pos.size(); }
  // Appends another surface's vertices and triangles.
  void append(const Surface& o);
};

struct MeshNode {
  std::string name;
  std::vector<Surface> surfaces;
  bool skinned = false;  // skinned meshes bind every rig bone, in rig order
  Transform3D transform;  // rigid meshes only
};

struct MaterialDesc {
  std::string name;
  Color base{0.8f, 0.8f, 0.8f, 1.0f};
  std::string texture;  // file name beside the model, or empty
  float roughness = 0.8f;
  float metallic = 0.0f;
  bool double_sided = false;
  // Light of its own (black: none); base.a below 1 makes the surface alpha-blended.
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
};

struct SceneDesc {
  std::string root_name = "Scene";
  const Rig* rig = nullptr;  // written as a node tree under rig->skeleton_name
  std::vector<MeshNode> meshes;
  std::vector<MaterialDesc> materials;
  std::vector<const eng::Animation*> clips;  // tracks "%<skeleton>:<bone>"
};

// format: an assimp export id ("gltf2", "fbx", "obj"). False (with a message on stderr) on failure.
bool export_scene(const SceneDesc& scene, const std::string& path, const std::string& format);

}  // namespace assetgen
