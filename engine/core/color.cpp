/*
 * Converts colours between float components and hex text, HSV, packed 32-bit values and linear
 * light. Parsing and HSV work on the components as stored, while packing clamps and rounds to 8
 * bits; `to_html` prints the packed value, so text output has that same precision.
 */
#include "engine/core/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
float lin(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }
}  // namespace

Color Color::html(const std::string& s0) {
  std::string s = (!s0.empty() && s0[0] == '#') ? s0.substr(1) : s0;
  for (char c : s)
    if (hexval(c) < 0) return {0, 0, 0, 1};
  // A short-form digit is repeated: `a` is 10 * 17 = 170, the same as `aa`.
  auto one = [&](int i) { return hexval(s[i]) * 17 / 255.0f; };
  auto two = [&](int i) { return (hexval(s[i]) * 16 + hexval(s[i + 1])) / 255.0f; };
  switch (s.size()) {
    case 3: return {one(0), one(1), one(2), 1};
    case 4: return {one(0), one(1), one(2), one(3)};
    case 6: return {two(0), two(2), two(4), 1};
    case 8: return {two(0), two(2), two(4), two(6)};
    // Any other length, such as 5 digits, is malformed.
    default: return {0, 0, 0, 1};
  }
}

Color Color::from_hsv(float h, float s, float v, float a) {
  // Hue is in turns and wraps: -0.25 becomes 0.75.
  h = h - std::floor(h);
  float c = v * s;
  float hp = h * 6.0f;
  float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  // A tiny negative hue can round up to exactly 1 above, making `hp` 6; the modulo brings it back
  // to the red segment.
  int seg = static_cast<int>(hp) % 6;
  switch (seg) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  float m = v - c;
  return {r + m, g + m, b + m, a};
}

Color Color::srgb_to_linear() const { return {lin(r), lin(g), lin(b), a}; }
Color Color::linear_to_srgb() const { return {srgb(r), srgb(g), srgb(b), a}; }

float Color::get_v() const { return std::max({r, g, b}); }
float Color::get_s() const {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  return mx <= 0 ? 0 : (mx - mn) / mx;
}
float Color::get_h() const {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float d = mx - mn;
  // Greys have no hue; returning here also avoids dividing by zero below.
  if (d <= 0) return 0;
  float h;
  // Adding 6 keeps hues between magenta and red positive: (1, 0, 0.5) gives -0.5 + 6 = 5.5, or
  // about 0.917 of a turn.
  if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return h / 6.0f;
}

std::uint32_t Color::to_rgba32() const {
  // Clamped before scaling so no channel spills into its neighbour's byte; 0.5 gives 127.5 and
  // rounds to 128.
  auto q = [](float c) { return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
  return (q(r) << 24) | (q(g) << 16) | (q(b) << 8) | q(a);
}

std::string Color::to_html(bool with_alpha) const {
  char buf[16];
  std::uint32_t v = to_rgba32();
  if (with_alpha) std::snprintf(buf, sizeof buf, "%08x", v);
  else std::snprintf(buf, sizeof buf, "%06x", v >> 8);
  return buf;
}

bool Color::is_equal_approx(const Color& o, float eps) const {
  return std::fabs(r - o.r) <= eps && std::fabs(g - o.g) <= eps && std::fabs(b - o.b) <= eps &&
         std::fabs(a - o.a) <= eps;
}

}  // namespace eng
