#pragma once
// A reflection probe's box. This renderer does not capture cube maps: inside the box the probe's
// ambient colour (when set) replaces the environment's, which is what interiors need most.
#include "engine/core/color.h"
#include "engine/render/visual_instance.h"

namespace eng {

class ReflectionProbe : public VisualInstance3D {
 public:
  enum class UpdateMode { ONCE, ALWAYS };
  enum class AmbientMode { DISABLED, ENVIRONMENT, COLOR };
  using VisualInstance3D::VisualInstance3D;
  Vec3 size{20, 20, 20};
  Vec3 origin_offset{0};
  bool box_projection = false;
  bool interior = false;
  float intensity = 1.0f;
  float max_distance = 0.0f;
  bool enable_shadows = false;
  std::uint32_t cull_mask = kAllLayers;
  UpdateMode update_mode = UpdateMode::ONCE;
  AmbientMode ambient_mode = AmbientMode::ENVIRONMENT;
  Color ambient_color{0, 0, 0, 1};
  float ambient_color_energy = 1.0f;
  AABB get_aabb() const override { return {-size * 0.5f, size}; }
};

}  // namespace eng
