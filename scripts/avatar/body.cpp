#include "scripts/avatar/body.h"

#include "common/catalog.h"

Body::Body() : eng::Node3D("Body") {}

void Body::_enter_tree() {
  // Only the first entry builds: a model moved from one parent to another keeps its rig.
  if (built_once_) return;
  built_once_ = true;
  look = Catalog::sanitize(look);
  _build();
}

void Body::set_look(const nlohmann::json& l) {
  look = Catalog::sanitize(l);
  if (is_inside_tree()) {
    built_once_ = true;
    _build();
  }
}
