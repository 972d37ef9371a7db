/*
 * Bakes a colour ramp into pixels on the CPU and can wrap the result in a texture. Each pixel's
 * position, as a fraction of the image, is turned into a ramp offset by the chosen fill, then
 * sampled.
 */
#include "engine/ui/gradient.h"

#include <algorithm>
#include <cmath>

namespace eng {

Image make_gradient_image(const Gradient& g, int width, int height, GradientFill fill, Vec2 from, Vec2 to) {
  width = std::max(1, width);
  height = std::max(1, height);
  Image img(width, height);
  const Vec2 d = to - from;
  const float len2 = glm::dot(d, d);
  const float radius = std::sqrt(len2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Samples at pixel centres: a width of 4 gives 0.125, 0.375, 0.625 and 0.875.
      Vec2 p((x + 0.5f) / width, (y + 0.5f) / height);
      float t = 0;
      switch (fill) {
        case GradientFill::LINEAR:
          // Projection onto the from-to line; when both points coincide, the ramp's start fills
          // the image.
          t = len2 > 1e-12f ? glm::dot(p - from, d) / len2 : 0.0f;
          break;
        case GradientFill::RADIAL:
          t = radius > 1e-6f ? glm::length(p - from) / radius : 0.0f;
          break;
        case GradientFill::SQUARE: {
          Vec2 q = glm::abs(p - from);
          float r = std::max(std::fabs(d.x), std::fabs(d.y));
          t = r > 1e-6f ? std::max(q.x, q.y) / r : 0.0f;
          break;
        }
      }
      // Pixels beyond either end take the end colours.
      img.set_pixel(x, y, g.sample(std::clamp(t, 0.0f, 1.0f)));
    }
  }
  return img;
}

std::shared_ptr<ImageTexture> make_gradient_texture(const Gradient& g, int width, int height, GradientFill fill,
                                                    Vec2 from, Vec2 to) {
  auto tex = ImageTexture::create(make_gradient_image(g, width, height, fill, from, to));
  tex->repeat = false;
  tex->mipmaps = false;
  return tex;
}

}  // namespace eng
