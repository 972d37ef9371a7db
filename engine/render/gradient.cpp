/*
 * Evaluates colour ramps and value curves by finding the two neighbouring points with a binary
 * search and blending between them. The search needs sorted points, so Gradient sorts after each
 * insertion or replacement and Curve inserts at the right place.
 */
#include "engine/render/gradient.h"

#include <algorithm>

namespace eng {

Gradient::Gradient() { points_ = {{0.0f, Color(0, 0, 0, 1)}, {1.0f, Color(1, 1, 1, 1)}}; }

Gradient::Gradient(std::vector<float> offsets, std::vector<Color> colors) {
  set_points(std::move(offsets), std::move(colors));
}

std::shared_ptr<Gradient> Gradient::evenly(std::vector<Color> colors) {
  std::vector<float> offs;
  // Three colours land at 0, 0.5 and 1; a single one sits at 0, which avoids dividing by zero.
  for (std::size_t i = 0; i < colors.size(); ++i)
    offs.push_back(colors.size() > 1 ? float(i) / float(colors.size() - 1) : 0.0f);
  return create(std::move(offs), std::move(colors));
}

void Gradient::set_points(std::vector<float> offsets, std::vector<Color> colors) {
  points_.clear();
  // Surplus offsets or colours in the longer list are dropped.
  std::size_t n = std::min(offsets.size(), colors.size());
  for (std::size_t i = 0; i < n; ++i) points_.push_back({offsets[i], colors[i]});
  sort();
}

Gradient::Gradient(std::initializer_list<Point> points) { set_points(std::vector<Point>(points)); }

void Gradient::set_points(std::vector<Point> points) {
  points_ = std::move(points);
  sort();
}

void Gradient::add_point(float offset, const Color& c) {
  points_.push_back({offset, c});
  sort();
}

void Gradient::remove_point(int i) {
  if (i >= 0 && i < int(points_.size())) points_.erase(points_.begin() + i);
}

void Gradient::sort() {
  // Stable, so stops with equal offsets keep the order they were given in, which decides the
  // colour on each side of a hard step.
  std::stable_sort(points_.begin(), points_.end(), [](const Point& a, const Point& b) { return a.offset < b.offset; });
}

Color Gradient::sample(float t) const {
  if (points_.empty()) return Color(1, 1, 1, 1);
  if (t <= points_.front().offset) return points_.front().color;
  if (t >= points_.back().offset) return points_.back().color;
  // The end checks leave t between the outer stops, so both neighbours exist. With stops at 0.2
  // and 0.6, t = 0.3 gives f = 0.25.
  auto hi = std::upper_bound(points_.begin(), points_.end(), t, [](float v, const Point& p) { return v < p.offset; });
  auto lo = hi - 1;
  if (interpolation == Interpolation::CONSTANT) return lo->color;
  float span = hi->offset - lo->offset;
  float f = span > 0 ? (t - lo->offset) / span : 0.0f;
  return lo->color.lerp(hi->color, f);
}

void Curve::add_point(float x, float y) {
  Point p{std::clamp(x, 0.0f, 1.0f), y};
  // A point with an x already present goes after the existing one, so two such points form a step.
  auto it = std::upper_bound(points_.begin(), points_.end(), p.x, [](float v, const Point& q) { return v < q.x; });
  points_.insert(it, p);
}

float Curve::sample(float x) const {
  if (points_.empty()) return 1.0f;
  float y;
  if (x <= points_.front().x) {
    y = points_.front().y;
  } else if (x >= points_.back().x) {
    y = points_.back().y;
  } else {
    auto hi = std::upper_bound(points_.begin(), points_.end(), x, [](float v, const Point& q) { return v < q.x; });
    auto lo = hi - 1;
    float span = hi->x - lo->x;
    float f = span > 0 ? (x - lo->x) / span : 0.0f;
    y = lo->y + (hi->y - lo->y) * f;
  }
  return std::clamp(y, min_value, max_value);
}

}  // namespace eng
