#include "engine/anim/imported_mesh_node.h"

namespace eng {

Skeleton3D* ImportedMeshInstance3D::get_skeleton() const {
  if (skeleton_path_.empty()) return nullptr;
  return dynamic_cast<Skeleton3D*>(get_node(skeleton_path_));
}

SurfaceArrays ImportedMeshInstance3D::skinned_arrays(int surface) const {
  if (!get_mesh() || surface < 0 || surface >= get_mesh()->get_surface_count()) return {};
  SurfaceArrays a = get_mesh()->surface_get_arrays(surface);
  Skeleton3D* skel = get_skeleton();
  if (!skin_ || !skel || a.bones.empty() || a.weights.empty()) return a;
  std::vector<Transform3D> m = skin_->skinning_matrices(*skel);
  const int k = a.bone_influences;
  int binds[8];
  for (std::size_t v = 0; v < a.positions.size(); ++v) {
    const float* w = &a.weights[v * k];
    for (int j = 0; j < k; ++j) binds[j] = a.bones[v * k + j];
    a.positions[v] = skin_point(a.positions[v], m, binds, w, k);
    if (!a.normals.empty()) {
      // Normals turn with the weighted bases (no translation), then renormalise.
      Vec3 n(0);
      for (int j = 0; j < k; ++j)
        if (w[j] > 0 && binds[j] < int(m.size())) n += (m[binds[j]].basis * a.normals[v]) * w[j];
      float l = glm::length(n);
      if (l > 0) a.normals[v] = n / l;
    }
  }
  return a;
}

}  // namespace eng
