#pragma once
// How a world looks beyond its lights: background, ambient light, tone mapping, glow, depth fog
// and colour adjustments. A WorldEnvironment node gives its world one; a camera may carry its own.
#include <memory>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/render/texture.h"
#include "engine/render/render_role.h"

namespace eng {

// A sky made of two gradients: from the horizon up to the top, and from the ground's horizon down
// to the bottom. Colours are sRGB; curves shape how fast each gradient leaves the horizon.
struct ProceduralSky {
  Color sky_top_color{0.385f, 0.454f, 0.55f, 1};
  Color sky_horizon_color{0.646f, 0.656f, 0.67f, 1};
  float sky_curve = 0.15f;
  Color ground_bottom_color{0.2f, 0.169f, 0.133f, 1};
  Color ground_horizon_color{0.646f, 0.656f, 0.67f, 1};
  float ground_curve = 0.02f;
  float energy_multiplier = 1.0f;
};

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

  // What shiny surfaces outside any reflection probe reflect: nothing but the ambient light
  // (BACKGROUND with a colour background, or DISABLED), or `sky`.
  enum class ReflectionSource { BACKGROUND, DISABLED, SKY };
  ReflectionSource reflected_light_source = ReflectionSource::BACKGROUND;
  std::shared_ptr<ProceduralSky> sky;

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
  unsigned render_role() const override { return render_role::ENVIRONMENT; }
  std::shared_ptr<Environment> environment;
};

}  // namespace eng
