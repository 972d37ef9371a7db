#pragma once
// Flat pictures in the 3D world: a sprite shows a texture, a label (label3d.h) a text, both as one
// quad `pixel_size` metres per texel, optionally turned to the camera. The quad and its material
// are rebuilt only when a setting changes.
#include <memory>

#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"

namespace eng {

enum class AlphaCutMode { DISABLED, DISCARD, OPAQUE_PREPASS };
enum class HorizontalAlignment { LEFT, CENTER, RIGHT, FILL };
enum class VerticalAlignment { TOP, CENTER, BOTTOM, FILL };

class SpriteBase3D : public GeometryInstance3D {
 public:
  using GeometryInstance3D::GeometryInstance3D;

  float pixel_size = 0.01f;
  bool centered = true;
  Vec2 offset{0, 0};  // texels, +y up
  bool flip_h = false, flip_v = false;
  Color modulate{1, 1, 1, 1};
  BillboardMode billboard = BillboardMode::DISABLED;
  bool transparent = true;
  bool shaded = false;
  bool double_sided = true;
  bool no_depth_test = false;
  bool fixed_size = false;  // accepted; the quad keeps its world size
  AlphaCutMode alpha_cut = AlphaCutMode::DISABLED;
  float alpha_scissor_threshold = 0.5f;
  bool texture_filter_linear = true;
  int render_priority = 0;

  AABB get_aabb() const override;
  void _gather(RenderGather& g) override;

  // The quad and material of the current settings (built on demand); tests read them.
  const std::shared_ptr<QuadMesh>& quad_mesh();
  const std::shared_ptr<StandardMaterial3D>& quad_material() { return material_; }

 protected:
  // The picture to show and its size in texels; null when there is nothing to draw.
  virtual std::shared_ptr<Texture> current_texture(Vec2& texels) = 0;
  // Where the quad sits relative to the node, in texels (the centred default is 0).
  virtual Vec2 anchor_offset(Vec2 texels) const;
  void update_quad();

  std::shared_ptr<QuadMesh> quad_;
  std::shared_ptr<StandardMaterial3D> material_;
  Vec2 size_m_{0, 0};
  Vec3 centre_{0};
};

class Sprite3D : public SpriteBase3D {
 public:
  explicit Sprite3D(std::string name = "Sprite3D") : SpriteBase3D(std::move(name)) {}
  std::shared_ptr<Texture> texture;

 protected:
  std::shared_ptr<Texture> current_texture(Vec2& texels) override;
};

}  // namespace eng
