#include "scripts/modlar/props.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/paths.h"
#include "engine/render/generated_textures.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"

// Stand-in: empty holder nodes where the props will be built.
void Props::hazirla() {}

eng::Node3D* Props::explosion(eng::Node* parent, const eng::Vec3& position, float floor) {
  return Efekt::patlama(parent, position, floor);
}

std::shared_ptr<eng::Texture> Props::scorch_texture() {
  static std::shared_ptr<eng::Texture> made;
  if (made) return made;
  // The prepared picture is optional: look before loading, so its absence is not a warning.
  constexpr const char* kPrepared = "assets/pisir/yanik.png";
  if (auto file = eng::paths::resolve(kPrepared); file && eng::paths::file_exists(*file))
    if (auto t = Dunya::_tex(kPrepared)) return made = t;
  // A dark disc whose rim is broken up by noise and fades out softly.
  constexpr int kSize = 128;
  eng::FastNoiseLite noise;
  noise.seed = 77;
  noise.frequency = 0.09f;
  eng::Image img(kSize, kSize, eng::Color(0, 0, 0, 0));
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f) / kSize * 2.0f - 1.0f, dy = (y + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float n = noise.get_noise_2d(static_cast<float>(x), static_cast<float>(y));  // -1..1
      const float edge = 0.78f + 0.16f * n;
      const float a = std::clamp((edge - r) / 0.22f, 0.0f, 1.0f);
      const float core = std::clamp(1.0f - r / edge, 0.0f, 1.0f);
      const float v = 0.03f + 0.05f * (1.0f - core) + 0.02f * n;
      img.set_pixel(x, y, eng::Color(v, v * 0.92f, v * 0.85f, a * (0.75f + 0.25f * core)));
    }
  return made = eng::ImageTexture::create(std::move(img));
}

eng::Node3D* Props::revolver(eng::Node* parent) { return parent ? parent->make_child<eng::Node3D>("Tabanca") : nullptr; }

eng::Node3D* Props::c4(eng::Node* parent) { return parent ? parent->make_child<eng::Node3D>("C4") : nullptr; }
