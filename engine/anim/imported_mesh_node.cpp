/*
 * Poses a skinned mesh from a skeleton, either as matrices for the renderer or as moved vertices
 * on the CPU. update_pose() is the gate for drawing and bounds: it compares the current inputs
 * with those of the last pose, calls skinning_matrices() only when they differ, and keeps the
 * result in a shared pose with a version. get_aabb() and _gather() both go through it first, while
 * skinned_arrays() computes its matrices directly and passes them to skin_surface().
 */
#include "engine/anim/imported_mesh_node.h"

#include <cstring>

#include "engine/render/render_gather.h"

namespace eng {

// A directly set skeleton that no longer exists reads as null, so the lookup falls back to the
// path. The cast gives null when the path names some other kind of node.
Skeleton3D* ImportedMeshInstance3D::get_skeleton() const {
  if (Skeleton3D* s = skeleton_.get()) return s;
  if (skeleton_path_.empty()) return nullptr;
  return dynamic_cast<Skeleton3D*>(get_node(skeleton_path_));
}

std::vector<Transform3D> ImportedMeshInstance3D::skinning_matrices() const {
  Skeleton3D* skel = get_skeleton();
  if (!skin_ || !skel) return {};
  // Bones are looked up by name once, then again when the skeleton, the skin or either count
  // differs, so a bind or bone added later is picked up.
  if (resolved_skel_ != skel || resolved_skin_ != skin_.get() || resolved_bones_ != skel->get_bone_count() ||
      resolved_binds_ != skin_->get_bind_count()) {
    resolved_ = skin_->resolve(*skel);
    resolved_skel_ = skel;
    resolved_skin_ = skin_.get();
    resolved_bones_ = skel->get_bone_count();
    resolved_binds_ = skin_->get_bind_count();
  }
  // The skeleton's space carried into this node's (identity for a mesh that is a direct,
  // untransformed child of its skeleton, the usual case).
  Transform3D rel = skel == get_parent() ? get_transform().affine_inverse()
                                         : get_global_transform().affine_inverse() * skel->get_global_transform();
  std::vector<Transform3D> out;
  out.reserve(resolved_.size());
  for (std::size_t i = 0; i < resolved_.size(); ++i) {
    int bone = resolved_[i];
    if (bone < 0) {
      out.emplace_back();
      continue;
    }
    // Applied right to left: mesh space to bone space, then to the posed skeleton's space, then to
    // this node's.
    out.push_back(rel * skel->get_bone_global_pose(bone) * skin_->get_bind(int(i)).inverse_bind);
  }
  return out;
}

SurfaceArrays skin_surface(const SurfaceArrays& in, const std::vector<Transform3D>& m) {
  SurfaceArrays a = in;
  const int k = a.bone_influences;
  const std::size_t n = a.positions.size();
  // Protects the fixed binds array and the indexing below: 10 vertices with 4 influences need 40
  // bones and 40 weights, or the surface comes back unchanged.
  if ((k != 4 && k != 8) || a.bones.size() != n * std::size_t(k) || a.weights.size() != n * std::size_t(k)) return a;
  const bool normals = a.normals.size() == n, tangents = a.tangents.size() == n;
  int binds[8];
  for (std::size_t v = 0; v < n; ++v) {
    const float* w = &a.weights[v * std::size_t(k)];
    for (int j = 0; j < k; ++j) binds[j] = a.bones[v * std::size_t(k) + std::size_t(j)];
    a.positions[v] = skin_point(a.positions[v], m, binds, w, k);
    if (!normals && !tangents) continue;
    // Normals and tangents turn with the weighted bases (no translation), then renormalise.
    Basis b(0.0f);
    // The weights are not divided by their sum here, since only the direction of the result is
    // kept.
    for (int j = 0; j < k; ++j)
      if (w[j] > 0 && binds[j] < int(m.size())) b += m[std::size_t(binds[j])].basis * w[j];
    if (normals) {
      Vec3 nn = b * a.normals[v];
      float l = glm::length(nn);
      if (l > 0) a.normals[v] = nn / l;
    }
    if (tangents) {
      Vec3 t = b * Vec3(a.tangents[v]);
      float l = glm::length(t);
      if (l > 0) a.tangents[v] = Vec4(t / l, a.tangents[v].w);
    }
  }
  return a;
}

SurfaceArrays ImportedMeshInstance3D::skinned_arrays(int surface) const {
  if (!get_mesh() || surface < 0 || surface >= get_mesh()->get_surface_count()) return {};
  const SurfaceArrays& a = get_mesh()->surface_get_arrays(surface);
  std::vector<Transform3D> m = skinning_matrices();
  if (m.empty() || a.bones.empty() || a.weights.empty()) return a;
  return skin_surface(a, m);
}

bool ImportedMeshInstance3D::update_pose() const {
  Skeleton3D* skel = get_skeleton();
  if (!skin_ || !skel) return false;
  // With the skeleton as parent, this node's global transform is the skeleton's times the local
  // one, so the longer product reduces to the local inverse.
  const Transform3D rel = skel == get_parent() ? get_transform().affine_inverse()
                                               : get_global_transform().affine_inverse() * skel->get_global_transform();
  if (pose_ && posed_skel_ == skel && posed_skin_ == skin_.get() && posed_version_ == skel->pose_version() &&
      posed_binds_ == skin_->get_bind_count() && posed_bones_ == skel->get_bone_count() &&
      std::memcmp(&posed_rel_, &rel, sizeof rel) == 0)
    return true;
  std::vector<Transform3D> m = skinning_matrices();
  if (m.empty()) return false;
  posed_skel_ = skel;
  posed_skin_ = skin_.get();
  posed_version_ = skel->pose_version();
  posed_binds_ = skin_->get_bind_count();
  posed_bones_ = skel->get_bone_count();
  posed_rel_ = rel;
  if (!pose_) pose_ = std::make_shared<SkinPose>();
  // Inputs can change while the result does not, as when only a bone that no bind uses has moved;
  // the version then stays the same.
  bool same = pose_->matrices.size() == m.size() &&
              std::memcmp(pose_->matrices.data(), m.data(), m.size() * sizeof(Transform3D)) == 0;
  if (!same) {
    pose_->matrices = std::move(m);
    ++pose_->version;
  }
  return true;
}

AABB ImportedMeshInstance3D::get_aabb() const {
  AABB bind = MeshInstance3D::get_aabb();
  if (!update_pose()) return bind;
  if (box_version_ == pose_->version && box_bind_.position == bind.position && box_bind_.size == bind.size) return box_;
  // Every skinned vertex lies within the box of its binds' images of the bind-pose bounds.
  AABB out;
  bool first = true;
  for (const Transform3D& t : pose_->matrices) {
    AABB b = bind.transformed(t);
    out = first ? b : out.merge(b);
    first = false;
  }
  box_version_ = pose_->version;
  box_bind_ = bind;
  box_ = first ? bind : out;
  return box_;
}

void ImportedMeshInstance3D::_gather(RenderGather& g) {
  // Marks where the base call starts adding, so items gathered earlier are not visited.
  std::size_t before = g.items.size();
  MeshInstance3D::_gather(g);
  if (!update_pose()) return;
  Transform3D xf = get_global_transform();
  for (std::size_t i = before; i < g.items.size(); ++i) {
    DrawItem& d = g.items[i];
    if (d.instance != this || !d.surface || d.surface->arrays.bones.empty()) continue;
    d.skin = pose_;
    // Built from this surface's own box, not the whole mesh's, so each surface is culled by its
    // own posed bounds.
    AABB local;
    bool first = true;
    for (const Transform3D& t : pose_->matrices) {
      AABB b = d.surface->aabb.transformed(t);
      local = first ? b : local.merge(b);
      first = false;
    }
    d.world_aabb = local.transformed(xf);
    // Added after the transform to world space, so the node's scale does not change the margin.
    if (extra_cull_margin > 0) d.world_aabb = d.world_aabb.grown(extra_cull_margin);
  }
}

}  // namespace eng
