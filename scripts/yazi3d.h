#pragma once
// A billboard text in the 3D world. The renderer has no 3D text node yet; this node keeps what
// one would draw (text, sizes, colour, opacity) so the callers are written against it already.
#include <string>

#include "engine/core/color.h"
#include "engine/core/node3d.h"

class Yazi3D : public eng::Node3D {
 public:
  Yazi3D() : eng::Node3D("Yazi3D") {}
  std::string text;
  int font_size = 32;
  float pixel_size = 0.005f;
  int outline_size = 0;
  eng::Color modulate{1, 1, 1, 1};
  bool billboard = true;
};
