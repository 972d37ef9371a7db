#pragma once
// Pooled short 3D effects, one pool per viewport.
#include <memory>
#include <vector>

#include "engine/core/transform.h"

namespace eng {
class Material;
class Node;
}  // namespace eng

class Efekt {
 public:
  Efekt() = delete;
  // Every effect material, for the shader warm-up. Stand-in: the pool has no recipes yet.
  static std::vector<std::shared_ptr<eng::Material>> isitma_listesi() { return {}; }
  static void hazirla(eng::Node*) {}
  // Stand-ins until the pool's recipes exist: a spark burst at `pos` leaving along `normal`, a
  // dust puff on the floor point `zemin` (with dust falling from `dokul` m above when > 0), a
  // drop from `ust` to the floor at `zemin_y`. They show nothing yet.
  static void kivilcim(eng::Node*, const eng::Vec3&, const eng::Vec3& = eng::Vec3(0, 1, 0)) {}
  static void toz(eng::Node*, const eng::Vec3&, float = 0.0f) {}
  static void damla(eng::Node*, const eng::Vec3&, float) {}
};
