/*
 * Computes light layer masks, signed linear colours and distance fall-off.
 */
#include "engine/render/light3d.h"

#include <cmath>

namespace eng {

void Light3D::set_cull_mask_value(int layer, bool on) {
  // Layers count from 1, so layer 1 is bit 0 and layer 20 is bit 19.
  if (layer < 1 || layer > 20) return;
  std::uint32_t bit = 1u << (layer - 1);
  light_cull_mask = on ? (light_cull_mask | bit) : (light_cull_mask & ~bit);
}

Color Light3D::linear_color() const {
  Color c = light_color.srgb_to_linear();
  float e = light_energy * (light_negative ? -1.0f : 1.0f);
  return {c.r * e, c.g * e, c.b * e, 1.0f};
}

// With range 5 and decay 1, distance 2.5 gives (1 - 0.5^4)^2 * 2.5^-1, about 0.35; the first
// factor brings the light smoothly to zero at the range.
float omni_attenuation(float distance, float range, float decay) {
  if (range <= 0 || distance >= range) return 0;
  float nd = distance / range;
  nd *= nd;
  nd *= nd;
  nd = std::max(1.0f - nd, 0.0f);
  nd *= nd;
  return nd * std::pow(std::max(distance, 1e-4f), -decay);
}

}  // namespace eng
