/*
 * Gives the generator its output writers, repeatable noise and random numbers, and anti-aliased
 * drawing. The writers resolve their target through Ctx::path, and a failure clears ctx.ok, which
 * main reads after the last step. Noise builds up from hash2 through noise2 to fbm2, with no
 * stored state, while Rand advances its state on every draw, so the order of calls shapes its
 * results. The drawing functions work out a coverage per pixel and hand it to put for blending.
 */
#include "tools/assetgen/common.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace assetgen {

namespace fs = std::filesystem;

std::string Ctx::path(const std::string& rel) const {
  fs::path p = fs::path(out) / rel;
  std::error_code ec;
  // The error is dropped here; a folder that could not be made shows up when the caller fails to
  // write the file.
  fs::create_directories(p.parent_path(), ec);
  return p.string();
}

bool write_text(Ctx& ctx, const std::string& rel, const std::string& text) {
  std::ofstream f(ctx.path(rel), std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", rel.c_str());
    ctx.ok = false;
    return false;
  }
  return true;
}

bool write_png(Ctx& ctx, const std::string& rel, const Image& img) {
  if (!img.save_png(ctx.path(rel))) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", rel.c_str());
    ctx.ok = false;
    return false;
  }
  return true;
}

bool write_webp(Ctx& ctx, const std::string& rel, const Image& img) {
  // Lossless keeps the strand coverage in alpha exact and the bytes the same every run.
  if (!img.save_webp(ctx.path(rel), 1.0f, true)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", rel.c_str());
    ctx.ok = false;
    return false;
  }
  return true;
}

float hash2(int x, int y, std::uint32_t seed) {
  // Unsigned arithmetic lets negative coordinates and large products wrap in a defined way.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // A float holds 24 bits exactly, so the largest result is 16777215/16777216, still below 1.
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0x1000000);
}

float noise2(float x, float y, std::uint32_t seed) {
  // Floor, not truncation, keeps cells even across zero: x = -0.25 gives cell -1 and fraction
  // 0.75.
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  float u = fx * fx * (3 - 2 * fx), v = fy * fy * (3 - 2 * fy);
  float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed), c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
  return lerpf(lerpf(a, b, u), lerpf(c, d, u), v);
}

float fbm2(float x, float y, std::uint32_t seed, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * noise2(x, y, seed + o * 101u);
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  // Dividing by the summed weights (0.9375 for four octaves) keeps the result in noise2's range;
  // octaves must be at least 1.
  return sum / norm;
}

Rand::Rand(std::uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}

float Rand::f() {
  std::uint64_t old = state_;
  state_ = old * 6364136223846793005ull + 1442695040888963407ull;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  // Rotates right by rot; the mask turns a shift by 32, undefined when rot is 0, into a shift by
  // 0.
  std::uint32_t r = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  return static_cast<float>(r >> 8) / static_cast<float>(1u << 24);
}

float Rand::range(float a, float b) { return a + (b - a) * f(); }

Color mix(const Color& a, const Color& b, float t) {
  return Color(lerpf(a.r, b.r, t), lerpf(a.g, b.g, t), lerpf(a.b, b.b, t), lerpf(a.a, b.a, t));
}

void put(Image& img, int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  Color d = img.get_pixel(x, y);
  float a = c.a + d.a * (1 - c.a);
  // Both colours are fully transparent here, and the division below would be by zero.
  if (a <= 0) return;
  // Colours are stored unmultiplied: alpha 0.5 over alpha 0.5 gives a = 0.75, so the new colour
  // weighs 2/3 and the old 1/3.
  Color o((c.r * c.a + d.r * d.a * (1 - c.a)) / a, (c.g * c.a + d.g * d.a * (1 - c.a)) / a,
          (c.b * c.a + d.b * d.a * (1 - c.a)) / a, a);
  img.set_pixel(x, y, o);
}

void draw_disc(Image& img, float cx, float cy, float r, const Color& c) {
  int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
  int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      // Coverage falls over one pixel centred on the rim: with r = 3, distance 2.5 gives 1, 3
      // gives 0.5 and 3.5 gives 0.
      float cov = clampf(r - d + 0.5f, 0, 1);
      if (cov > 0) put(img, x, y, Color(c.r, c.g, c.b, c.a * cov));
    }
}

void draw_line(Image& img, float x0, float y0, float x1, float y1, float width, const Color& c) {
  float hw = width * 0.5f;
  int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - hw - 1)), bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + hw + 1));
  int by0 = static_cast<int>(std::floor(std::min(y0, y1) - hw - 1)), by1 = static_cast<int>(std::ceil(std::max(y0, y1) + hw + 1));
  float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int y = by0; y <= by1; ++y)
    for (int x = bx0; x <= bx1; ++x) {
      float px = x + 0.5f - x0, py = y + 0.5f - y0;
      // Clamping to the segment rounds its ends; a zero-length line becomes a dot of diameter
      // width.
      float t = len2 > 0 ? clampf((px * dx + py * dy) / len2, 0, 1) : 0;
      float d = std::hypot(px - t * dx, py - t * dy);
      float cov = clampf(hw - d + 0.5f, 0, 1);
      if (cov > 0) {
        // Keep the strongest coverage so overlapping segments do not darken their joints.
        Color old = img.get_pixel(x, y);
        if (old.a >= c.a * cov && old.r == c.r && old.g == c.g && old.b == c.b) continue;
        put(img, x, y, Color(c.r, c.g, c.b, c.a * cov));
      }
    }
}

}  // namespace assetgen
