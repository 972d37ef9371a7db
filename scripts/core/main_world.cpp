// The world kit's material set and environment. Every builder takes its materials from `mats` by
// surface key and never modifies one, so all meshes share the same material objects.
#include <algorithm>
#include <map>
#include <tuple>

#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/gradient.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/viewport.h"
#include "scripts/world/dunya.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"

// Makes a new material on each call, so a caller that wants to share one has to keep the result,
// as _make_materials does in mats.
Main::MaterialPtr Main::_flat(const eng::Color& c, float rough, float metal) const {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = c;
  m->roughness = rough;
  m->metallic = metal;
  return m;
}

// The same colour serves as surface and as emission, so the material keeps its hue in the dark;
// energy scales only the emitted part.
Main::MaterialPtr Main::_glow(const eng::Color& c, float energy) const {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = c;
  m->emission_enabled = true;
  m->emission = c;
  m->emission_energy_multiplier = energy;
  return m;
}

namespace {

// Pictures of the surface sets are shared by every material made from them (the recipes make a
// new material on every call; decoding the same JPEG again would only cost time).
std::shared_ptr<eng::Texture> set_picture(const std::string& rel) {
  static std::map<std::string, std::shared_ptr<eng::Texture>> loaded;
  auto it = loaded.find(rel);
  if (it != loaded.end()) return it->second;
  std::shared_ptr<eng::Texture> tex;
  auto file = eng::paths::resolve(rel);
  if (file && eng::paths::file_exists(*file)) {
    if (auto img = eng::Image::load(*file)) tex = eng::ImageTexture::create(std::move(*img));
  }
  if (!tex) {
    ENG_WARN("world: texture {} is missing; that map stays off", rel);
    return nullptr;
  }
  loaded.emplace(rel, tex);
  return tex;
}

// Scales the colour towards black: 0.5 with a = 0.22 becomes 0.39. Alpha is kept, as it is in
// lightened, which moves towards white instead: 0.5 with a = 0.05 becomes 0.525.
eng::Color darkened(const eng::Color& c, float a) { return eng::Color(c.r * (1 - a), c.g * (1 - a), c.b * (1 - a), c.a); }
eng::Color lightened(const eng::Color& c, float a) {
  return eng::Color(c.r + (1 - c.r) * a, c.g + (1 - c.g) * a, c.b + (1 - c.b) * a, c.a);
}

}  // namespace

// Builds a material from one texture folder. The normal and roughness pictures have fixed names,
// while the colour picture is named by the caller because a set may offer variants such as
// "diff_green.jpg". A picture that cannot be loaded leaves its slot null.
Main::MaterialPtr Main::_pbr(const std::string& id, float scale, float rough, const eng::Color& tint,
                             const std::string& diff, float metal) const {
  auto m = eng::StandardMaterial3D::create();
  const std::string dir = "assets/textures/" + id + "/";
  m->albedo_texture = set_picture(dir + diff);
  m->albedo_color = tint;
  m->normal_texture = set_picture(dir + "nor.jpg");
  // Normal mapping is switched on only when the picture was found, so the material never asks for
  // a map it does not have.
  m->normal_enabled = m->normal_texture != nullptr;
  m->roughness_texture = set_picture(dir + "rough.jpg");
  m->roughness = rough;
  m->metallic = metal;
  m->uv1_triplanar = true;
  m->uv1_scale = eng::Vec3(scale);
  return m;
}

// Produces a 256 by 256 noise picture whose values are coloured by a gradient from c1 to c2. The
// seed sd fixes the pattern, so the same arguments give the same picture on every start.
std::shared_ptr<eng::Texture> Main::_noise_tex(const eng::Color& c1, const eng::Color& c2, float freq, int sd) const {
  eng::FastNoiseLite noise;
  noise.seed = sd;
  noise.frequency = freq;
  noise.fractal_octaves = 5;
  auto tex = eng::NoiseTexture2D::create(noise, 256, 256, true, eng::Gradient::create({0.0f, 1.0f}, {c1, c2}));
  return tex;
}

// The colour lies in the texture alone, which varies from 22 percent darker than c to 5 percent
// lighter; albedo_color is left at its default.
Main::MaterialPtr Main::_surface(const eng::Color& c, float rough, float scale, int sd) const {
  auto m = eng::StandardMaterial3D::create();
  m->albedo_texture = _noise_tex(darkened(c, 0.22f), lightened(c, 0.05f), 0.02f, sd);
  m->roughness = rough;
  m->uv1_triplanar = true;
  m->uv1_scale = eng::Vec3(scale);
  return m;
}

// Fills mats from nothing, then sets the window glow and the door and telephone sounds. It must
// run before the corridor, lobby and cells are built, because they take their materials from here.
// The profile has to be loaded by then for the quality setting to count.
void Main::_make_materials() {
  struct Pbr {
    const char* key;
    const char* set;
    const char* diff;
    eng::Color tint;
    float scale, rough, metal;
    bool world;
  };
  // One texture set may serve several keys: "paint" and "paint_c" differ only in tint and scale
  // and share their pictures through set_picture. The last column is true for walls, floors and
  // ceilings and false for the metal parts, whose pattern is not tied to world space.
  static const Pbr pbr[] = {
      {"wall", "concrete_wall_008", "diff.jpg", {0.74f, 0.68f, 0.58f}, 0.45f, 1.0f, 0.0f, true},
      {"paint", "painted_concrete", "diff.jpg", {0.62f, 0.74f, 0.6f}, 0.42f, 1.0f, 0.0f, true},
      {"paint_b", "peeling_painted_wall", "diff_green.jpg", {0.66f, 0.74f, 0.64f}, 0.6f, 0.85f, 0.0f, true},
      {"paint_c", "painted_concrete", "diff.jpg", {0.52f, 0.66f, 0.62f}, 0.5f, 1.0f, 0.0f, true},
      {"floor", "worn_concrete_floor", "diff.jpg", {0.4f, 0.37f, 0.33f}, 0.5f, 0.85f, 0.0f, true},
      {"ceiling", "dirty_concrete", "diff.jpg", {0.36f, 0.34f, 0.31f}, 0.4f, 1.0f, 0.0f, true},
      {"corridor_floor", "concrete_floor_painted", "diff.jpg", {0.55f, 0.5f, 0.44f}, 0.32f, 0.5f, 0.0f, true},
      {"corridor_wall", "concrete_wall_006", "diff.jpg", {0.66f, 0.6f, 0.52f}, 0.45f, 1.0f, 0.0f, true},
      {"door", "rusty_metal_02", "diff.jpg", {0.5f, 0.47f, 0.43f}, 0.9f, 0.9f, 0.6f, false},
      {"green_metal", "green_metal_rust", "diff.jpg", {0.62f, 0.72f, 0.62f}, 0.9f, 1.0f, 0.35f, false},
      {"metal_plate", "metal_plate", "diff.jpg", {0.55f, 0.55f, 0.55f}, 1.2f, 0.8f, 0.75f, false},
      {"pipe", "rusty_metal_02", "diff.jpg", {0.42f, 0.45f, 0.42f}, 2.5f, 0.7f, 0.7f, false},
  };
  mats.clear();
  for (const Pbr& r : pbr) {
    auto m = _pbr(r.set, r.scale, r.rough, r.tint, r.diff, r.metal);
    // World-space mapping runs the pattern on across neighbouring boxes of any size.
    static_cast<eng::StandardMaterial3D*>(m.get())->uv1_world_triplanar = r.world;
    mats[r.key] = m;
  }
  mats["stripe"] = _flat(eng::Color::html("#1c2a20"), 0.55f);
  {
    auto m = eng::StandardMaterial3D::create();
    // Streaks of brown and yellow make the line look worn. The frequency is three times that used
    // by _surface, which gives a finer pattern.
    m->albedo_texture = _noise_tex(eng::Color::html("#5e5032"), eng::Color::html("#d9a81e"), 0.06f, 41);
    m->roughness = 0.6f;
    m->uv1_triplanar = true;
    m->uv1_world_triplanar = true;
    m->uv1_scale = eng::Vec3(0.5f);
    mats["yellow_line"] = m;
  }
  // Both panes carry their opacity in the colour's alpha, 0.35 and 0.22, so they need the alpha
  // transparency mode set below to be seen through.
  for (const auto& [key, c, rough, metal] :
       {std::tuple{"glass", eng::Color(0.12f, 0.14f, 0.13f, 0.35f), 0.08f, 0.4f},
        std::tuple{"door_window", eng::Color(0.05f, 0.06f, 0.07f, 0.22f), 0.15f, 0.0f}}) {
    auto m = eng::StandardMaterial3D::create();
    m->albedo_color = c;
    m->roughness = rough;
    m->metallic = metal;
    m->transparency = eng::Transparency::ALPHA;
    mats[key] = m;
  }
  mats["metal_dark"] = _flat(eng::Color::html("#1d1f22"), 0.5f, 0.7f);
  mats["dial"] = _flat(eng::Color::html("#B9B5AC"), 0.4f, 0.3f);
  mats["blanket"] = _surface(eng::Color::html("#4a5560"), 1.0f, 1.5f, 10);
  mats["mattress"] = _flat(eng::Color::html("#8a8475"), 1.0f);

  // The night sky through the cell windows: brighter at the window's top edge.
  {
    // The cast is valid because _glow always creates a StandardMaterial3D. The gradient is laid
    // over the emission, from full strength at v = 0 to about half at v = 1.
    auto m = std::static_pointer_cast<eng::StandardMaterial3D>(_glow(eng::Color::html("#3a5888"), 0.6f));
    auto g = eng::Gradient::create({0.0f, 1.0f}, {eng::Color(1, 1, 1), eng::Color(0.45f, 0.5f, 0.6f)});
    auto tex = eng::GradientTexture2D::create(g, 4, 64, eng::GradientTexture2D::Fill::LINEAR);
    // The two points turn the gradient vertical. They are set before generate(), so the pixels are
    // made with them.
    tex->fill_from = eng::Vec2(0, 0);
    tex->fill_to = eng::Vec2(0, 1);
    tex->generate();
    m->emission_texture = tex;
    // The gradient must follow the window's own texture coordinates; triplanar mapping would
    // ignore them and lose the bright top edge.
    m->uv1_triplanar = false;
    m->albedo_color = eng::Color(0.015f, 0.02f, 0.03f);
    m->roughness = 1.0f;
    glow_window = m;
  }

  // The middle tier applies when the setting is missing or not a number. Otherwise the value is
  // cut to a whole number and limited to 0 to 2: 1.9 gives 1, 7 gives 2 and -3 gives 0.
  int level = 1;
  if (profile && profile->settings.is_object() && profile->settings.contains("kalite") &&
      profile->settings["kalite"].is_number())
    level = std::clamp(static_cast<int>(profile->settings["kalite"].get<double>()), 0, 2);
  // Called once mats and glow_window are filled, since it receives this object and may read them.
  Dunya::malzeme_ciftleri(this, level);

  ring_stream = Sfx::ring();
  // Returns null, after a warning, when the file cannot be found or loaded, so users of these
  // streams must accept null.
  auto ogg = [](const char* name) -> std::shared_ptr<eng::AudioStream> {
    const std::string rel = std::string("assets/ses/") + name + ".ogg";
    auto file = eng::paths::resolve(rel);
    std::shared_ptr<eng::AudioStreamOggVorbis> s;
    if (file && eng::paths::file_exists(*file)) s = eng::AudioStreamOggVorbis::load_from_file(*file);
    // A missing clip leaves its player silent.
    if (!s) ENG_WARN("world: sound {} is missing", rel);
    return s;
  };
  snd_latch = ogg("kapi_kilit");
  snd_slam = ogg("kapi_carp");
  snd_click = ogg("tik");
  // Two recordings and a small random change of pitch keep repeated door creaks from sounding the
  // same. A clip that failed to load is not added, so the randomizer holds only real streams; if
  // both fail, snd_creak is still set but empty.
  auto creak = std::make_shared<eng::AudioStreamRandomizer>();
  creak->set_playback_mode(eng::AudioStreamRandomizer::PLAYBACK_RANDOM_NO_REPEATS);
  creak->set_random_pitch(1.06f);
  for (const char* n : {"kapi_gicirti_1", "kapi_gicirti_2"})
    if (auto s = ogg(n)) creak->add_stream(-1, s);
  snd_creak = creak;
}

// Creates the environment and keeps it in env as well as in the scene node, so later changes to
// env, such as a quality tier switching the glow, reach what is drawn.
void Main::_build_environment() {
  env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::COLOR;
  env->background_color = eng::Color(0.006f, 0.006f, 0.008f);
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  // A weak, bluish, uniform light reaches every surface, so places no lamp reaches stay dark but
  // not fully black.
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
  // The ramp maps brightness to colour through five stops. Black becomes (0, 0.016, 0.024), with
  // more blue than red, and white becomes (1, 0.96, 0.88), with less blue than red. It is baked
  // into a strip 256 pixels wide.
  env->adjustment_color_correction = eng::GradientTexture1D::create(
      eng::Gradient::create({0.0f, 0.2f, 0.45f, 0.75f, 1.0f},
                            {eng::Color(0.0f, 0.016f, 0.024f), eng::Color(0.186f, 0.197f, 0.2f),
                             eng::Color(0.45f, 0.445f, 0.42f), eng::Color(0.785f, 0.762f, 0.7f),
                             eng::Color(1.0f, 0.96f, 0.88f)}),
      256);
  // This is a setting of the main viewport and not of the environment, so replacing env leaves it
  // in force.
  eng::Viewport::main().use_occlusion_culling = true;
  auto* node = make_child<eng::WorldEnvironment>("Ortam");
  node->environment = env;
}
