#include "engine/ui/gradient.h"

#include <algorithm>
#include <cmath>

namespace eng {

Gradient::Gradient() : points_{{0.0f, Color(0, 0, 0, 1)}, {1.0f, Color(1, 1, 1, 1)}} {}

Gradient::Gradient(std::initializer_list<Point> points) { set_points(points); }

void Gradient::set_points(std::vector<Point> points) {
  points_ = std::move(points);
  std::stable_sort(points_.begin(), points_.end(), [](const Point& a, const Point& b) { return a.offset < b.offset; });
}

void Gradient::add_point(float offset, const Color& c) {
  auto it = std::upper_bound(points_.begin(), points_.end(), offset,
                             [](float o, const Point& p) { return o < p.offset; });
  points_.insert(it, {offset, c});
}

Color Gradient::sample(float t) const {
  if (points_.empty()) return Color(0, 0, 0, 0);
  if (t <= points_.front().offset) return points_.front().color;
  if (t >= points_.back().offset) return points_.back().color;
  auto hi = std::upper_bound(points_.begin(), points_.end(), t, [](float o, const Point& p) { return o < p.offset; });
  auto lo = hi - 1;
  if (interpolation == Interpolation::CONSTANT) return lo->color;
  float span = hi->offset - lo->offset;
  float k = span > 1e-9f ? (t - lo->offset) / span : 1.0f;
  return lo->color.lerp(hi->color, k);
}

Image make_gradient_image(const Gradient& g, int width, int height, GradientFill fill, Vec2 from, Vec2 to) {
  width = std::max(1, width);
  height = std::max(1, height);
  Image img(width, height);
  const Vec2 d = to - from;
  const float len2 = glm::dot(d, d);
  const float radius = std::sqrt(len2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Vec2 p((x + 0.5f) / width, (y + 0.5f) / height);
      float t = 0;
      switch (fill) {
        case GradientFill::LINEAR:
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
