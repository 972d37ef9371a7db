#pragma once
// Gradient images and textures for the interface: linear or radial fills of a colour ramp (the
// renderer's Gradient, which the 2D particles also fade along) for glows and backgrounds.
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/gradient.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace eng {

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
