#pragma once
// Local reminder notifications on phones. Lives under the tree root and outlives the root scene.
#include "engine/core/node.h"

class Bildirim : public eng::Node {
 public:
  Bildirim() : eng::Node("Bildirim") {}
};
