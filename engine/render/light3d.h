#pragma once
// Lights. Energies multiply the (sRGB) colour; the renderer works in linear light.
#include "engine/core/color.h"
#include "engine/render/visual_instance.h"

namespace eng {

class Light3D : public VisualInstance3D {
 public:
  using VisualInstance3D::VisualInstance3D;
  unsigned render_role() const override { return Node3D::render_role() | render_role::LIGHT; }
  Color light_color{1, 1, 1, 1};
  float light_energy = 1.0f;
  float light_indirect_energy = 1.0f;
  float light_specular = 0.5f;
  bool light_negative = false;
  std::uint32_t light_cull_mask = kAllLayers;
  bool shadow_enabled = false;
  float shadow_bias = 0.03f;
  float shadow_normal_bias = 1.0f;
  float shadow_opacity = 1.0f;
  bool distance_fade_enabled = false;
  float distance_fade_begin = 40.0f, distance_fade_length = 10.0f;

  void set_cull_mask_value(int layer, bool on);
  // Linear colour times energy (negative lights subtract).
  Color linear_color() const;
};

class OmniLight3D : public Light3D {
 public:
  using Light3D::Light3D;
  float omni_range = 5.0f;
  float omni_attenuation = 1.0f;
  AABB get_aabb() const override { return {Vec3(-omni_range), Vec3(2 * omni_range)}; }
};

class SpotLight3D : public Light3D {
 public:
  using Light3D::Light3D;
  float spot_range = 5.0f;
  float spot_attenuation = 1.0f;
  float spot_angle = 45.0f;  // degrees, half-angle of the cone
  float spot_angle_attenuation = 1.0f;
  AABB get_aabb() const override { return {Vec3(-spot_range), Vec3(2 * spot_range)}; }
};

class DirectionalLight3D : public Light3D {
 public:
  using Light3D::Light3D;
  float directional_shadow_max_distance = 100.0f;
};

// The light's fall-off at `distance` (1 at the light, 0 at and past the range).
float omni_attenuation(float distance, float range, float decay);

}  // namespace eng
