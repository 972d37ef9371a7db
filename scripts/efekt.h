#pragma once
// Pooled short 3D effects, one pool per viewport.
#include <memory>
#include <vector>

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
};
