/*
 * A plain value type for colours: operations return a new colour and leave the operand alone.
 * Components are not clamped, so arithmetic may leave 0..1 until `to_rgba32` packs the result.
 */
#pragma once
// An RGBA colour in floats (sRGB unless a function says linear).
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

namespace eng {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  // 0xRRGGBBAA
  static constexpr Color hex(std::uint32_t rgba) {
    // Unpacks from the top byte down, the reverse of `to_rgba32`: 0xff000080 is red with alpha 128
    // / 255.
    return {((rgba >> 24) & 0xff) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f,
            (rgba & 0xff) / 255.0f};
  }
  // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (the "#" optional); opaque black when malformed.
  static Color html(const std::string& s);
  // `h` is a fraction of a full turn, not degrees.
  static Color from_hsv(float h, float s, float v, float a = 1.0f);
  static Color from_rgba8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }

  // `t` is not limited to 0..1, so values outside it extrapolate; alpha is blended too.
  Color lerp(const Color& o, float t) const {
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
  }
  Color darkened(float amount) const { return {r * (1 - amount), g * (1 - amount), b * (1 - amount), a}; }
  Color lightened(float amount) const {
    return {r + (1 - r) * amount, g + (1 - g) * amount, b + (1 - b) * amount, a};
  }
  Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  Color srgb_to_linear() const;
  Color linear_to_srgb() const;
  // Weighs the components as they are stored, with no conversion to linear first.
  float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
  float get_h() const;
  float get_s() const;
  float get_v() const;
  std::uint32_t to_rgba32() const;
  std::string to_html(bool with_alpha = true) const;
  glm::vec4 to_vec4() const { return {r, g, b, a}; }

  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Scales alpha as well, whereas `darkened` keeps it.
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  // Exact float comparison; use `is_equal_approx` for computed colours.
  bool operator==(const Color& o) const = default;
  bool is_equal_approx(const Color& o, float eps = 1e-4f) const;
};

}  // namespace eng
