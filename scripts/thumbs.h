#pragma once
// The item and look thumbnail service.
#include <string>

#include "engine/core/node.h"
#include <nlohmann/json.hpp>

namespace eng {
class TextureRect;
}

// Stand-in: pictures are not made yet, so a request leaves its target as it is.
class Thumbs : public eng::Node {
 public:
  Thumbs() : eng::Node("Thumbs") {}
  void request(const nlohmann::json&, const std::string&, const std::string&, eng::TextureRect*) {}
};
