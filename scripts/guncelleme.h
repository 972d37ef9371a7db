#pragma once
// The update check: offers a newer build on phones. Lives under the tree root and outlives the
// root scene.
#include "engine/core/node.h"

class Guncelleme : public eng::Node {
 public:
  Guncelleme() : eng::Node("Guncelleme") {}
};
