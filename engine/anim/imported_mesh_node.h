#pragma once
// A mesh node that also carries a skin and the path of the skeleton that drives it. The
// renderer's MeshInstance3D has no skin yet; until it does, imported meshes use this node, which
// still draws as a mesh instance. skinned_arrays() gives the posed vertices on the CPU (tests,
// picking, the code that measures a posed body).
#include <memory>
#include <string>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton.h"
#include "engine/render/visual_instance.h"

namespace eng {

class ImportedMeshInstance3D : public MeshInstance3D {
 public:
  ImportedMeshInstance3D() : MeshInstance3D("MeshInstance3D") {}
  explicit ImportedMeshInstance3D(std::string name) : MeshInstance3D(std::move(name)) {}

  void set_skin(std::shared_ptr<Skin> s) { skin_ = std::move(s); }
  const std::shared_ptr<Skin>& get_skin() const { return skin_; }
  // Relative to this node ("..": the parent skeleton).
  void set_skeleton_path(const std::string& p) { skeleton_path_ = p; }
  const std::string& get_skeleton_path() const { return skeleton_path_; }
  // The skeleton the path names, or null.
  Skeleton3D* get_skeleton() const;

  // One surface's positions and normals moved by the skeleton's current pose (the bind pose
  // when there is no skin or skeleton), in this node's space.
  SurfaceArrays skinned_arrays(int surface) const;

 private:
  std::shared_ptr<Skin> skin_;
  std::string skeleton_path_ = "..";
};

}  // namespace eng
