#pragma once
// Textures made from numbers: fractal gradient noise (optionally seamless, so it tiles), linear
// and radial gradients and colour ramps. Each keeps its settings; generate() rebuilds the pixels
// after they change (create() generates once). Output is deterministic for a seed on every machine.
#include <memory>

#include "engine/core/transform.h"
#include "engine/render/gradient.h"
#include "engine/render/texture.h"

namespace eng {

// Fractal (fBm) gradient noise with quintic smoothing. Values lie in about -1..1.
class FastNoiseLite {
 public:
  int seed = 0;
  float frequency = 0.01f;  // cycles per unit (per pixel in a texture)
  int fractal_octaves = 5;
  float fractal_lacunarity = 2.0f;
  float fractal_gain = 0.5f;

  float get_noise_2d(float x, float y) const;
  // Tiles with the given period (in units) on each axis: each octave's frequency is rounded to a
  // whole number of cycles over the period.
  float get_seamless_noise_2d(float x, float y, float period_x, float period_y) const;

 private:
  float octave_sum(float x, float y, float px, float py, bool wrap) const;
};

class NoiseTexture2D : public ImageTexture {
 public:
  static std::shared_ptr<NoiseTexture2D> create(const FastNoiseLite& noise, int w = 512, int h = 512,
                                                bool seamless = false, std::shared_ptr<Gradient> ramp = nullptr);
  FastNoiseLite noise;
  int width = 512, height = 512;
  bool seamless = false;
  // Stretch the values found to 0..1; else -1..1 maps to 0..1.
  bool normalize = true;
  bool invert = false;
  std::shared_ptr<Gradient> color_ramp;  // none: grey levels
  void generate();
};

class GradientTexture1D : public ImageTexture {
 public:
  static std::shared_ptr<GradientTexture1D> create(std::shared_ptr<Gradient> g, int width = 256);
  std::shared_ptr<Gradient> gradient;
  int width = 256;
  void generate();
};

class GradientTexture2D : public ImageTexture {
 public:
  enum class Fill { LINEAR, RADIAL, SQUARE };
  enum class Repeat { NONE, REPEAT, MIRROR };
  static std::shared_ptr<GradientTexture2D> create(std::shared_ptr<Gradient> g, int w = 64, int h = 64,
                                                   Fill fill = Fill::LINEAR);
  std::shared_ptr<Gradient> gradient;
  int width = 64, height = 64;
  Fill fill = Fill::LINEAR;
  // In UV (0..1 across the texture): linear runs from `fill_from` (0) to `fill_to` (1); radial and
  // square are centred on `fill_from` and reach 1 at the distance to `fill_to`.
  Vec2 fill_from{0, 0}, fill_to{1, 0};
  Repeat repeat_mode = Repeat::NONE;
  void generate();
  // The ramp position of a UV point.
  float offset_at(Vec2 uv) const;
};

}  // namespace eng
