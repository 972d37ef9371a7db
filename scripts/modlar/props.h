#pragma once
// Props shared by the modes: effect materials, the explosion, the revolver and the C4 charge.
#include <memory>

#include "engine/core/node3d.h"

namespace eng {
class Texture;
}

class Props {
 public:
  Props() = delete;
  static void hazirla();
  // Starts one explosion under `parent` at a world position; returns the effect's node.
  static eng::Node3D* explosion(eng::Node* parent, const eng::Vec3& position, float floor = 0.0f);
  static eng::Node3D* revolver(eng::Node* parent);
  static eng::Node3D* c4(eng::Node* parent);
  // The explosion's floor scorch: the prepared picture when the asset tree has one, otherwise a
  // generated ragged dark disc; made once per run.
  static std::shared_ptr<eng::Texture> scorch_texture();
};
