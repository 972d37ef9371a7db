#pragma once
// How a world looks beyond its lights: background, ambient light, tone mapping, glow, depth fog
// and colour adjustments. A WorldEnvironment node gives its world one; a camera may carry its own.
#include <memory>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/render/texture.h"

namespace eng {

class Environment {
 public:
  enum class Background { CLEAR_COLOR, COLOR, KEEP };
  enum class AmbientSource { BACKGROUND, DISABLED, COLOR };
  enum class ToneMapper { LINEAR, REINHARD, FILMIC, ACES };
  enum class GlowBlend { ADDITIVE, SCREEN, SOFTLIGHT, REPLACE, MIX };

  static std::shared_ptr<Environment> create() { return std::make_shared<Environment>(); }

  Background background_mode = Background::CLEAR_COLOR;
  Color background_color{0.3f, 0.3f, 0.3f, 1};
  float background_energy_multiplier = 1.0f;

  AmbientSource ambient_light_source = AmbientSource::COLOR;
  Color ambient_light_color{0, 0, 0, 1};
  float ambient_light_energy = 1.0f;

  ToneMapper tonemap_mode = ToneMapper::LINEAR;
  float tonemap_exposure = 1.0f;
  float tonemap_white = 1.0f;

  bool glow_enabled = false;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.0f;
  float glow_hdr_threshold = 1.0f;
  float glow_hdr_scale = 2.0f;
  float glow_mix = 0.05f;
  GlowBlend glow_blend_mode = GlowBlend::SOFTLIGHT;

  bool fog_enabled = false;
  Color fog_light_color{0.518f, 0.553f, 0.608f, 1};
  float fog_light_energy = 1.0f;
  float fog_density = 0.01f;
  float fog_sky_affect = 1.0f;

  bool adjustment_enabled = false;
  float adjustment_brightness = 1.0f;
  float adjustment_contrast = 1.0f;
  float adjustment_saturation = 1.0f;
  // A 256-wide ramp: each channel of the output looks itself up in the ramp's same channel.
  std::shared_ptr<Texture> adjustment_color_correction;
};

class WorldEnvironment : public Node {
 public:
  using Node::Node;
  std::shared_ptr<Environment> environment;
};

}  // namespace eng
