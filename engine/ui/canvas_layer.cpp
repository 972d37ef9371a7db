/*
 * Hands out rising creation numbers to layers and signals visibility only on a real change.
 */
#include "engine/ui/canvas_layer.h"

#include <atomic>

namespace eng {
namespace {
std::atomic<std::uint64_t> g_layer_order{1};
}

CanvasLayer::CanvasLayer() : order_(g_layer_order++) {}

void CanvasLayer::set_visible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  visibility_changed.emit();
}

}  // namespace eng
