#pragma once
// Colour gradients and the textures drawn from them: a colour ramp (particles fade along one), and
// linear or radial gradient images for glows and backgrounds.
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace eng {

class Gradient {
 public:
  enum class Interpolation { LINEAR, CONSTANT };
  struct Point {
    float offset;
    Color color;
  };

  // Black to white, like an empty ramp in an editor.
  Gradient();
  Gradient(std::initializer_list<Point> points);
  // Keeps the points sorted by offset.
  void add_point(float offset, const Color& c);
  void set_points(std::vector<Point> points);
  const std::vector<Point>& get_points() const { return points_; }
  // Before the first point the first colour, after the last the last colour.
  Color sample(float t) const;
  Interpolation interpolation = Interpolation::LINEAR;

 private:
  std::vector<Point> points_;
};
using GradientPtr = std::shared_ptr<Gradient>;

enum class GradientFill { LINEAR, RADIAL, SQUARE };

// fill_from / fill_to are fractions of the image: a linear gradient runs from one to the other; a
// radial one has its centre at fill_from and reaches the ramp's end at the distance to fill_to.
Image make_gradient_image(const Gradient& g, int width, int height, GradientFill fill = GradientFill::LINEAR,
                          Vec2 fill_from = Vec2(0, 0), Vec2 fill_to = Vec2(1, 0));
std::shared_ptr<ImageTexture> make_gradient_texture(const Gradient& g, int width, int height,
                                                    GradientFill fill = GradientFill::LINEAR,
                                                    Vec2 fill_from = Vec2(0, 0), Vec2 fill_to = Vec2(1, 0));

}  // namespace eng
