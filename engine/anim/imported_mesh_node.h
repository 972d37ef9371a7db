#pragma once
// A mesh node that also carries a skin and the skeleton that drives it. The renderer's
// MeshInstance3D has no skin of its own; skinned meshes (imported or built by the game) use this
// node, which draws as a mesh instance whose vertices the renderer moves by the skeleton's pose in
// its vertex stage (custom shaders included). skinned_arrays() gives the same posed vertices on
// the CPU (tests, picking, the code that measures a posed body).
//
// A skin names its binds by bone, so a mesh made for one skeleton (a head from the head model, a
// hood from the other outfit) follows any skeleton that has bones of those names: bind it with
// set_skeleton() or a path. Binds whose bone the skeleton lacks hold their vertices in bind pose.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton.h"
#include "engine/render/skin_pose.h"
#include "engine/render/visual_instance.h"

namespace eng {

class ImportedMeshInstance3D : public MeshInstance3D {
 public:
  ImportedMeshInstance3D() : MeshInstance3D("MeshInstance3D") {}
  explicit ImportedMeshInstance3D(std::string name) : MeshInstance3D(std::move(name)) {}

  void set_skin(std::shared_ptr<Skin> s) { skin_ = std::move(s); }
  const std::shared_ptr<Skin>& get_skin() const { return skin_; }
  // Relative to this node ("..": the parent skeleton). Used when no skeleton was set directly.
  void set_skeleton_path(const std::string& p) { skeleton_path_ = p; }
  const std::string& get_skeleton_path() const { return skeleton_path_; }
  // Binds to `skel` itself (held weakly; it wins over the path). Null returns to the path.
  void set_skeleton(Skeleton3D* skel) { skeleton_ = skel; }
  // The skeleton set directly, else the one the path names, else null.
  Skeleton3D* get_skeleton() const;

  // One matrix per bind: carries a bind-pose vertex to its posed place in this node's space
  // (the skeleton's place relative to this node, its bone's global pose, the inverse bind).
  // Identity for a bind whose bone the skeleton lacks. Empty without a skin or skeleton.
  std::vector<Transform3D> skinning_matrices() const;

  // One surface's positions, normals and tangents moved by the skeleton's current pose (the bind
  // pose when there is no skin or skeleton), in this node's space. Other channels are unchanged.
  SurfaceArrays skinned_arrays(int surface) const;

  AABB get_aabb() const override;
  void _gather(RenderGather& g) override;

 private:
  // Recomputes the matrices into pose_, bumping its version only when they changed (so the
  // renderer re-uploads only moving skeletons). False without a skin or skeleton.
  bool update_pose() const;

  std::shared_ptr<Skin> skin_;
  std::string skeleton_path_ = "..";
  Ref<Skeleton3D> skeleton_;
  mutable std::shared_ptr<SkinPose> pose_;
  // Bind → bone, by name, for the skeleton, skin and counts it was made for.
  mutable std::vector<int> resolved_;
  mutable const Skeleton3D* resolved_skel_ = nullptr;
  mutable const Skin* resolved_skin_ = nullptr;
  mutable int resolved_bones_ = -1, resolved_binds_ = -1;
  // What pose_ was last made from: it is made again only when the skeleton's pose, the skeleton,
  // the skin or the skeleton's place relative to this node changed (the renderer and the bounds
  // ask several times a frame).
  mutable const Skeleton3D* posed_skel_ = nullptr;
  mutable const Skin* posed_skin_ = nullptr;
  mutable std::uint64_t posed_version_ = 0;
  mutable int posed_binds_ = -1, posed_bones_ = -1;
  mutable Transform3D posed_rel_;
  // The posed bounds for pose_'s version and the unposed bounds they came from.
  mutable std::uint64_t box_version_ = 0;
  mutable AABB box_bind_, box_;
};

// Moves one surface's positions, normals and tangents by per-bind matrices (as from
// ImportedMeshInstance3D::skinning_matrices); weights are normalised per vertex and binds out of
// range are skipped.
SurfaceArrays skin_surface(const SurfaceArrays& in, const std::vector<Transform3D>& matrices);

}  // namespace eng
