#pragma once
// Software rendering of canvas draw lists: the same triangles, textures, clips and blend modes a
// GPU draws, done on the CPU. Used for headless pictures and tests without a GL context, and to
// draw a control tree into an image (a cached background).
#include "engine/render/image.h"
#include "engine/ui/draw_list.h"

namespace eng {

class CanvasItem;

// Draws the list over `clear` into a w x h image with premultiplied alpha.
Image rasterize_draw_list(const DrawList& list, int w, int h, const Color& clear = Color(0, 0, 0, 0));

// Lays out and draws `root` and everything below it, with the root's top-left at the image's
// origin, scaled by `scale`. Premultiplied alpha.
Image render_to_image(CanvasItem* root, int w, int h, float scale = 1.0f, const Color& clear = Color(0, 0, 0, 0));

// Straight alpha from premultiplied (for saving to PNG).
Image unpremultiply(const Image& premultiplied);

}  // namespace eng
