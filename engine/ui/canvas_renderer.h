#pragma once
// CanvasRenderer: draws canvas draw lists with the GL renderer. Attached to a renderer and a GUI it
// runs as the renderer's overlay pass, so the 2D canvas lands on top of the 3D picture of the main
// viewport (and in its screenshots). Without a GL context it draws nothing; the software
// rasteriser (raster.h) gives the same picture on the CPU.
#include <memory>

#include "engine/ui/draw_list.h"

namespace eng {

class Gui;
class Renderer;

class CanvasRenderer {
 public:
  CanvasRenderer();
  ~CanvasRenderer();
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  // Each frame of `renderer` draws `gui`'s canvas over the main viewport. Both must outlive the
  // attachment (detach() or destruction ends it).
  void attach(Renderer& renderer, Gui& gui);
  void detach();

  // Draws `list` into the bound framebuffer of w x h pixels; the list's target size is stretched
  // to it. Needs a current GL context. `time` feeds materials' TIME.
  void draw(const DrawList& list, int w, int h, float time = 0.0f);

  // Draw calls of the last draw (one per batch).
  int last_draw_calls() const { return last_draw_calls_; }
  // Materials whose shader failed to build draw unshaded; this counts such failures.
  int material_errors() const { return material_errors_; }

  struct Gpu;

 private:
  std::unique_ptr<Gpu> gpu_;
  Renderer* renderer_ = nullptr;
  Gui* gui_ = nullptr;
  int overlay_id_ = 0;
  DrawList frame_;
  int last_draw_calls_ = 0;
  int material_errors_ = 0;
};

}  // namespace eng
