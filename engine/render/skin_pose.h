#pragma once
// The bone matrices of one skinned draw: one affine matrix per bind of the mesh's skin, carrying a
// bind-pose vertex into the space of the mesh node. The animation layer fills it on the CPU; the
// GL back end uploads it when `version` changes and moves the vertices in its vertex stage, so a
// custom shader's vertex() already sees the posed VERTEX and NORMAL.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/transform.h"

namespace eng {

struct SkinPose {
  std::vector<Transform3D> matrices;
  std::uint64_t version = 0;
  // The back end's upload (opaque here).
  mutable std::shared_ptr<void> gpu;
  mutable std::uint64_t gpu_version = 0;
};

}  // namespace eng
