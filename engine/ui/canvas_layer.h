#pragma once
// CanvasLayer: a separate 2D drawing layer. Layers draw in order of their number; layers with the
// same number draw in the order they were created. Canvas items below a layer belong to it; items
// outside any layer are on layer 0.
#include <cstdint>

#include "engine/core/node.h"
#include "engine/ui/ui_types.h"

namespace eng {

class CanvasLayer : public Node {
 public:
  CanvasLayer();
  explicit CanvasLayer(int layer) : CanvasLayer() { layer_ = layer; }

  void set_layer(int layer) { layer_ = layer; }
  int get_layer() const { return layer_; }
  void set_visible(bool v);
  bool is_visible() const { return visible_; }
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  void set_offset(Vec2 o) { offset_ = o; }
  Vec2 get_offset() const { return offset_; }
  void set_rotation(float r) { rotation_ = r; }
  float get_rotation() const { return rotation_; }
  void set_scale(Vec2 s) { scale_ = s; }
  Vec2 get_scale() const { return scale_; }
  Transform2D get_transform() const { return Transform2D::from_trs(offset_, rotation_, scale_); }
  std::uint64_t creation_order() const { return order_; }

  Signal<> visibility_changed;

 private:
  int layer_ = 1;
  bool visible_ = true;
  Vec2 offset_{0, 0};
  float rotation_ = 0;
  Vec2 scale_{1, 1};
  std::uint64_t order_;
};

}  // namespace eng
