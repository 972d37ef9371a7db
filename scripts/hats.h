#pragma once
// Headwear: the hats, caps and hoods of the wardrobe, built onto a head.
#include <string>

#include "engine/render/aabb.h"

namespace eng {
class Node3D;
}  // namespace eng

class Hats {
 public:
  Hats() = delete;
  // Builds the headwear `style` as children of `parent`, sized to the head profile ("yok" and ""
  // build nothing; a hair box of zero size leaves the size to the head profile alone).
  // Stand-in until the wardrobe's headwear exists: it builds nothing.
  static void build(eng::Node3D* parent, const std::string& style, const eng::AABB& hair_box) {
    (void)parent;
    (void)style;
    (void)hair_box;
  }
};
