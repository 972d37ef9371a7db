// The world kit's material set and environment. Every builder takes its materials from `mats` by
// surface key and never modifies one, so all meshes share the same material objects.
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/material.h"
#include "engine/render/viewport.h"
#include "scripts/dunya.h"
#include "scripts/main.h"
#include "scripts/profile.h"

Main::MaterialPtr Main::_flat(const eng::Color& c, float rough, float metal) const {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = c;
  m->roughness = rough;
  m->metallic = metal;
  return m;
}

Main::MaterialPtr Main::_glow(const eng::Color& c, float energy) const {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = c;
  m->emission_enabled = true;
  m->emission = c;
  m->emission_energy_multiplier = energy;
  return m;
}

// Stand-in: the surface keys with their colours as flat materials; the textured recipes, the
// noise textures and the door and ring sounds come with the material set itself.
void Main::_make_materials() {
  struct Row {
    const char* key;
    eng::Color c;
    float rough, metal;
  };
  static const Row rows[] = {
      {"wall", {0.74f, 0.68f, 0.58f}, 1.0f, 0.0f},
      {"paint", {0.62f, 0.74f, 0.6f}, 1.0f, 0.0f},
      {"paint_b", {0.66f, 0.74f, 0.64f}, 0.85f, 0.0f},
      {"paint_c", {0.52f, 0.66f, 0.62f}, 1.0f, 0.0f},
      {"floor", {0.4f, 0.37f, 0.33f}, 0.85f, 0.0f},
      {"ceiling", {0.36f, 0.34f, 0.31f}, 1.0f, 0.0f},
      {"corridor_floor", {0.55f, 0.5f, 0.44f}, 0.5f, 0.0f},
      {"corridor_wall", {0.66f, 0.6f, 0.52f}, 1.0f, 0.0f},
      {"door", {0.5f, 0.47f, 0.43f}, 0.9f, 0.6f},
      {"green_metal", {0.62f, 0.72f, 0.62f}, 1.0f, 0.35f},
      {"metal_plate", {0.55f, 0.55f, 0.55f}, 0.8f, 0.75f},
      {"pipe", {0.42f, 0.45f, 0.42f}, 0.7f, 0.7f},
      {"stripe", eng::Color::html("#1c2a20"), 0.55f, 0.0f},
      {"yellow_line", eng::Color::html("#d9a81e"), 0.6f, 0.0f},
      {"metal_dark", eng::Color::html("#1d1f22"), 0.5f, 0.7f},
      {"dial", eng::Color::html("#B9B5AC"), 0.4f, 0.3f},
      {"blanket", eng::Color::html("#4a5560"), 1.0f, 0.0f},
      {"mattress", eng::Color::html("#8a8475"), 1.0f, 0.0f},
  };
  mats.clear();
  for (const Row& r : rows) mats[r.key] = _flat(r.c, r.rough, r.metal);
  for (const auto& [key, c, rough] : {std::tuple{"glass", eng::Color(0.12f, 0.14f, 0.13f, 0.35f), 0.08f},
                                      std::tuple{"door_window", eng::Color(0.05f, 0.06f, 0.07f, 0.22f), 0.15f}}) {
    auto m = eng::StandardMaterial3D::create();
    m->albedo_color = c;
    m->roughness = rough;
    m->transparency = eng::Transparency::ALPHA;
    mats[key] = m;
  }
  glow_window = _glow(eng::Color(0.35f, 0.45f, 0.6f), 1.2f);
  Dunya::malzeme_ciftleri(this, Dunya::seviye);
}

void Main::_build_environment() {
  env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::COLOR;
  env->background_color = eng::Color(0.006f, 0.006f, 0.008f);
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = eng::Color(0.28f, 0.34f, 0.4f);
  env->ambient_light_energy = 0.34f;
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  env->tonemap_exposure = 1.2f;
  env->tonemap_white = 6.0f;
  // The quality tier switches the glow off at its lowest setting.
  env->glow_enabled = true;
  env->glow_intensity = 0.55f;
  env->glow_strength = 1.0f;
  env->glow_bloom = 0.04f;
  env->glow_hdr_threshold = 0.9f;
  env->glow_blend_mode = eng::Environment::GlowBlend::SCREEN;
  // A dim haze that leaves the background alone, so the corridor's far end fades into the dark.
  env->fog_enabled = true;
  env->fog_light_color = eng::Color(0.072f, 0.07f, 0.072f);
  env->fog_density = 0.033f;
  env->fog_sky_affect = 0.0f;
  // Lifted, slightly blue shadows and warm highlights.
  env->adjustment_enabled = true;
  env->adjustment_contrast = 1.1f;
  env->adjustment_saturation = 1.0f;
  env->adjustment_color_correction = eng::GradientTexture1D::create(
      eng::Gradient::create({0.0f, 0.2f, 0.45f, 0.75f, 1.0f},
                            {eng::Color(0.0f, 0.016f, 0.024f), eng::Color(0.186f, 0.197f, 0.2f),
                             eng::Color(0.45f, 0.445f, 0.42f), eng::Color(0.785f, 0.762f, 0.7f),
                             eng::Color(1.0f, 0.96f, 0.88f)}),
      256);
  eng::Viewport::main().use_occlusion_culling = true;
  auto* node = make_child<eng::WorldEnvironment>("Ortam");
  node->environment = env;
}
