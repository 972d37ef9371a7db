#pragma once
// Shared helpers of the asset generator: the output context, small maths, deterministic random
// numbers and file writing.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/color.h"
#include "engine/core/transform.h"
#include "engine/render/image.h"
#include "engine/core/math_constants.h"

namespace assetgen {

using eng::Basis;
using eng::Color;
using eng::Image;
using eng::Quat;
using eng::Transform3D;
using eng::Vec2;
using eng::Vec3;
using eng::Vec4;

constexpr float kPi = eng::PI<float>;

// Where files go and at what size: `low` makes small fixtures for tests (coarser meshes, smaller
// pictures, the same names, landmarks and clip lengths).
struct Ctx {
  std::string out;
  bool low = false;
  int tex(int full) const { return low ? std::max(16, full / 8) : full; }
  int seg(int full) const { return low ? std::max(6, full / 2) : full; }
  std::string path(const std::string& rel) const;  // makes the parent folders
  bool ok = true;  // false once any write failed
};

bool write_text(Ctx& ctx, const std::string& rel, const std::string& text);
bool write_png(Ctx& ctx, const std::string& rel, const Image& img);
bool write_webp(Ctx& ctx, const std::string& rel, const Image& img);

inline float clampf(float x, float a, float b) { return x < a ? a : (x > b ? b : x); }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
inline float smooth(float a, float b, float x) {
  float t = clampf((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
inline float deg(float d) { return d * kPi / 180.0f; }

// Value noise on the plane from a 32-bit lattice hash: deterministic on every machine.
float hash2(int x, int y, std::uint32_t seed);
float noise2(float x, float y, std::uint32_t seed);
float fbm2(float x, float y, std::uint32_t seed, int octaves = 4);

// A small deterministic generator (PCG32 through the engine's).
class Rand {
 public:
  explicit Rand(std::uint64_t seed);
  float f();                      // [0, 1)
  float range(float a, float b);  // [a, b)
 private:
  std::uint64_t state_;
};

// Colour helpers for pictures.
Color mix(const Color& a, const Color& b, float t);
void put(Image& img, int x, int y, const Color& c);
// Anti-aliased drawing in pixel units onto an image (source-over).
void draw_disc(Image& img, float cx, float cy, float r, const Color& c);
void draw_line(Image& img, float x0, float y0, float x1, float y1, float width, const Color& c);

}  // namespace assetgen
