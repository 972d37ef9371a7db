#pragma once
// Colour ramps and value curves: what particles sample over a particle's age and what gradient and
// noise textures colour their values through.
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/color.h"

namespace eng {

class Gradient {
 public:
  enum class Interpolation { LINEAR, CONSTANT };
  struct Point {
    float offset;
    Color color;
  };

  Gradient();  // black at 0, white at 1
  Gradient(std::vector<float> offsets, std::vector<Color> colors);
  Gradient(std::initializer_list<Point> points);
  static std::shared_ptr<Gradient> create(std::vector<float> offsets, std::vector<Color> colors) {
    return std::make_shared<Gradient>(std::move(offsets), std::move(colors));
  }
  // Evenly spaced stops (i / (n - 1)).
  static std::shared_ptr<Gradient> evenly(std::vector<Color> colors);

  // Stops are kept sorted by offset.
  void set_points(std::vector<float> offsets, std::vector<Color> colors);
  void set_points(std::vector<Point> points);
  const std::vector<Point>& get_points() const { return points_; }
  void add_point(float offset, const Color& c);
  void remove_point(int i);
  int get_point_count() const { return int(points_.size()); }
  float get_offset(int i) const { return points_[std::size_t(i)].offset; }
  Color get_color(int i) const { return points_[std::size_t(i)].color; }
  void set_color(int i, const Color& c) { points_[std::size_t(i)].color = c; }

  Interpolation interpolation = Interpolation::LINEAR;
  // Outside the first and last stop the end colours hold; an empty ramp is white.
  Color sample(float t) const;

 private:
  void sort();
  std::vector<Point> points_;
};

// A piecewise curve of (x, y) points with x in 0..1, linear between points, its y clamped to
// [min_value, max_value].
class Curve {
 public:
  struct Point {
    float x, y;
  };
  static std::shared_ptr<Curve> create(std::vector<Point> pts = {}, float min_value = 0, float max_value = 1) {
    auto c = std::make_shared<Curve>();
    c->min_value = min_value;
    c->max_value = max_value;
    for (auto& p : pts) c->add_point(p.x, p.y);
    return c;
  }
  float min_value = 0.0f, max_value = 1.0f;
  void add_point(float x, float y);
  void clear_points() { points_.clear(); }
  int get_point_count() const { return int(points_.size()); }
  // No points: 1 (a curve that changes nothing when it scales).
  float sample(float x) const;

 private:
  std::vector<Point> points_;
};

}  // namespace eng
