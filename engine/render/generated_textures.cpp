/*
 * Computes noise and gradient pixels on the CPU and hands each finished image to set_image().
 * Noise goes from a lattice hash to corner gradients, to one blended octave, to a weighted sum of
 * octaves, which the noise texture remaps to 0..1. The gradient textures turn a pixel's position
 * into a ramp position instead. The create() functions copy their arguments into the settings
 * first, because generate() works from those settings alone. Where no ramp is set, the value
 * itself becomes a grey level.
 */
#include "engine/render/generated_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace eng {

namespace {

// Integer hash of a lattice point (no floating point, so every machine agrees).
std::uint32_t hash3(std::int32_t seed, std::int32_t x, std::int32_t y) {
  // The unsigned casts keep negative coordinates well defined and let the products wrap modulo
  // 2^32 instead of overflowing.
  std::uint32_t h = std::uint32_t(seed) * 0x27d4eb2dU;
  h ^= std::uint32_t(x) * 0x9e3779b1U;
  h = (h ^ (h >> 15)) * 0x85ebca6bU;
  h ^= std::uint32_t(y) * 0xc2b2ae35U;
  h = (h ^ (h >> 13)) * 0x27d4eb2dU;
  return h ^ (h >> 16);
}

// Sixteen unit gradients around the circle.
constexpr float kGrad[16][2] = {
    {1.0f, 0.0f},       {0.92388f, 0.38268f},  {0.70711f, 0.70711f},  {0.38268f, 0.92388f},
    {0.0f, 1.0f},       {-0.38268f, 0.92388f}, {-0.70711f, 0.70711f}, {-0.92388f, 0.38268f},
    {-1.0f, 0.0f},      {-0.92388f, -0.38268f}, {-0.70711f, -0.70711f}, {-0.38268f, -0.92388f},
    {0.0f, -1.0f},      {0.38268f, -0.92388f}, {0.70711f, -0.70711f}, {0.92388f, -0.38268f}};

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without creases.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// The % operator keeps the sign of v, so a negative remainder is shifted up: with period 4, -1
// gives 3 and 4 gives 0.
int wrap_i(int v, int period) {
  if (period <= 0) return v;
  int m = v % period;
  return m < 0 ? m + period : m;
}

// One octave of gradient noise; the lattice repeats every `px` x `py` cells when they are > 0.
float gradient_noise(int seed, float x, float y, int px, int py) {
  // A plain cast would round toward zero and fold the cells around the origin; x = -0.25 must fall
  // in cell -1 with dx = 0.75.
  float fx = std::floor(x), fy = std::floor(y);
  int x0 = int(fx), y0 = int(fy);
  float dx = x - fx, dy = y - fy;
  auto corner = [&](int cx, int cy, float ox, float oy) {
    // Wrapping after the corner offset is added makes the last cell share its far corners with
    // cell 0, which closes the tile.
    const float* g = kGrad[hash3(seed, wrap_i(x0 + cx, px), wrap_i(y0 + cy, py)) & 15];
    return g[0] * ox + g[1] * oy;
  };
  float n00 = corner(0, 0, dx, dy), n10 = corner(1, 0, dx - 1, dy);
  float n01 = corner(0, 1, dx, dy - 1), n11 = corner(1, 1, dx - 1, dy - 1);
  float u = fade(dx), v = fade(dy);
  float a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
  // Gradient noise of unit gradients peaks near 0.7; scale to about -1..1.
  return (a + (b - a) * v) * 1.41421f;
}

}  // namespace

float FastNoiseLite::octave_sum(float x, float y, float period_x, float period_y, bool wrap) const {
  float sum = 0, amp = 1, total = 0;
  float f = frequency;
  int oct = std::clamp(fractal_octaves, 1, 12);
  for (int o = 0; o < oct; ++o) {
    // A different seed per octave keeps the octaves from repeating one lattice pattern at several
    // sizes.
    int s = seed + o * 1013;
    if (wrap) {
      // With a period of 512 and frequency 0.01, 5.12 cells become 5; the next octave's 10.24
      // become 10. At least one cell is kept.
      int cx = std::max(1, int(std::lround(period_x * f)));
      int cy = std::max(1, int(std::lround(period_y * f)));
      sum += amp * gradient_noise(s, x * float(cx) / period_x, y * float(cy) / period_y, cx, cy);
    } else {
      sum += amp * gradient_noise(s, x * f, y * f, 0, 0);
    }
    total += amp;
    amp *= fractal_gain;
    f *= fractal_lacunarity;
  }
  // Dividing by the summed amplitudes keeps the range independent of the octave count; three
  // octaves at gain 0.5 divide by 1.75.
  return total > 0 ? sum / total : 0.0f;
}

float FastNoiseLite::get_noise_2d(float x, float y) const { return octave_sum(x, y, 0, 0, false); }

float FastNoiseLite::get_seamless_noise_2d(float x, float y, float period_x, float period_y) const {
  if (period_x <= 0 || period_y <= 0) return get_noise_2d(x, y);
  return octave_sum(x, y, period_x, period_y, true);
}

std::shared_ptr<NoiseTexture2D> NoiseTexture2D::create(const FastNoiseLite& noise, int w, int h, bool seamless,
                                                       std::shared_ptr<Gradient> ramp) {
  auto t = std::make_shared<NoiseTexture2D>();
  t->noise = noise;
  t->width = w;
  t->height = h;
  t->seamless = seamless;
  t->color_ramp = std::move(ramp);
  t->generate();
  return t;
}

// Two passes are needed: normalizing requires the lowest and highest value of the whole image
// before the first pixel can be written.
void NoiseTexture2D::generate() {
  int w = std::max(1, width), h = std::max(1, height);
  std::vector<float> v(std::size_t(w) * std::size_t(h));
  float lo = 1e9f, hi = -1e9f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float n = seamless ? noise.get_seamless_noise_2d(float(x), float(y), float(w), float(h))
                         : noise.get_noise_2d(float(x), float(y));
      v[std::size_t(y) * std::size_t(w) + std::size_t(x)] = n;
      lo = std::min(lo, n);
      hi = std::max(hi, n);
    }
  Image img(w, h);
  float span = hi - lo;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float n = v[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      // A flat image has no span to divide by, so it becomes mid grey.
      float t = normalize ? (span > 1e-9f ? (n - lo) / span : 0.5f) : std::clamp(n * 0.5f + 0.5f, 0.0f, 1.0f);
      if (invert) t = 1.0f - t;
      img.set_pixel(x, y, color_ramp ? color_ramp->sample(t) : Color(t, t, t, 1));
    }
  set_image(std::move(img));
}

std::shared_ptr<GradientTexture1D> GradientTexture1D::create(std::shared_ptr<Gradient> g, int width) {
  auto t = std::make_shared<GradientTexture1D>();
  t->gradient = std::move(g);
  t->width = width;
  t->generate();
  return t;
}

void GradientTexture1D::generate() {
  int w = std::max(1, width);
  Image img(w, 1);
  for (int x = 0; x < w; ++x) {
    // Dividing by w - 1 puts the first and last pixels exactly on 0 and 1; a single pixel takes 0.
    float t = w > 1 ? float(x) / float(w - 1) : 0.0f;
    img.set_pixel(x, 0, gradient ? gradient->sample(t) : Color(t, t, t, 1));
  }
  set_image(std::move(img));
}

std::shared_ptr<GradientTexture2D> GradientTexture2D::create(std::shared_ptr<Gradient> g, int w, int h, Fill fill) {
  auto t = std::make_shared<GradientTexture2D>();
  t->gradient = std::move(g);
  t->width = w;
  t->height = h;
  t->fill = fill;
  // Centres the fill and reaches 1 at the middle of the right edge, replacing the corner-based
  // defaults that suit a linear fill.
  if (fill != Fill::LINEAR) t->fill_from = Vec2(0.5f), t->fill_to = Vec2(1.0f, 0.5f);
  t->generate();
  return t;
}

float GradientTexture2D::offset_at(Vec2 uv) const {
  Vec2 d = fill_to - fill_from;
  float t;
  if (fill == Fill::LINEAR) {
    float l2 = glm::dot(d, d);
    // Projects the point onto the fill line: from (0, 0) to (1, 0), the point (0.25, 0.9) gives
    // 0.25. Coinciding ends give 0.
    t = l2 > 0 ? glm::dot(uv - fill_from, d) / l2 : 0.0f;
  } else {
    float r = glm::length(d);
    Vec2 p = uv - fill_from;
    float dist = fill == Fill::RADIAL ? glm::length(p) : std::max(std::fabs(p.x), std::fabs(p.y));
    t = r > 0 ? dist / r : 0.0f;
  }
  switch (repeat_mode) {
    case Repeat::NONE: return std::clamp(t, 0.0f, 1.0f);
    case Repeat::REPEAT: return t - std::floor(t);
    case Repeat::MIRROR: {
      // Folds the position every two units: 1.25 gives 0.75, and -0.25 gives 0.25.
      float m = std::fmod(std::fabs(t), 2.0f);
      return m > 1.0f ? 2.0f - m : m;
    }
  }
  return t;
}

void GradientTexture2D::generate() {
  int w = std::max(1, width), h = std::max(1, height);
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Samples at pixel centres, so a 64-wide default linear fill starts at 0.0078 rather than 0.
      float t = offset_at(Vec2((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h)));
      img.set_pixel(x, y, gradient ? gradient->sample(t) : Color(t, t, t, 1));
    }
  set_image(std::move(img));
}

}  // namespace eng
