#pragma once
// A reflection probe: a cube picture of its surroundings, taken from its centre (plus the origin
// offset), that surfaces inside its box reflect. Box projection bends the lookup onto the box's
// walls so a room's reflections line up with the room; inside the box an ambient colour (when
// set) replaces the environment's. UpdateMode::ONCE captures on the first frame the probe is
// drawn (request_update() captures again); ALWAYS captures every frame.
#include "engine/core/color.h"
#include "engine/render/visual_instance.h"

namespace eng {

class ReflectionProbe : public VisualInstance3D {
 public:
  unsigned render_role() const override { return Node3D::render_role() | render_role::PROBE; }
  enum class UpdateMode { ONCE, ALWAYS };
  enum class AmbientMode { DISABLED, ENVIRONMENT, COLOR };
  using VisualInstance3D::VisualInstance3D;
  Vec3 size{20, 20, 20};
  Vec3 origin_offset{0};
  bool box_projection = false;
  bool interior = false;
  float intensity = 1.0f;
  float max_distance = 0.0f;
  bool enable_shadows = false;
  std::uint32_t cull_mask = kAllLayers;
  UpdateMode update_mode = UpdateMode::ONCE;
  AmbientMode ambient_mode = AmbientMode::ENVIRONMENT;
  Color ambient_color{0, 0, 0, 1};
  float ambient_color_energy = 1.0f;
  int resolution = 128;  // texels per cube face

  AABB get_aabb() const override { return {-size * 0.5f, size}; }
  Vec3 capture_position() const { return get_global_transform().xform(origin_offset); }

  void request_update() { captures_ = 0; }
  bool wants_capture() const { return update_mode == UpdateMode::ALWAYS || captures_ == 0; }
  int get_capture_count() const { return captures_total_; }
  void _captured() { ++captures_, ++captures_total_; }

  // The back end's cube picture (opaque here).
  mutable std::shared_ptr<void> gpu;

 private:
  int captures_ = 0, captures_total_ = 0;
};

}  // namespace eng
