#include "scripts/modlar/props.h"

#include <memory>

// Stand-in: empty holder nodes where the props will be built.
void Props::hazirla() {}

eng::Node3D* Props::explosion(eng::Node* parent, const eng::Vec3& position, float) {
  if (!parent) return nullptr;
  auto* n = parent->make_child<eng::Node3D>("Patlama");
  if (n->is_inside_tree()) n->set_global_position(position);
  else n->set_position(position);
  return n;
}

eng::Node3D* Props::revolver(eng::Node* parent) { return parent ? parent->make_child<eng::Node3D>("Tabanca") : nullptr; }

eng::Node3D* Props::c4(eng::Node* parent) { return parent ? parent->make_child<eng::Node3D>("C4") : nullptr; }
