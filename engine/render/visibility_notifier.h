#pragma once
// Reports when its box enters or leaves the view of any rendered camera (evaluated once per drawn
// frame by the renderer, or by check_cameras in logic code).
#include "engine/render/visual_instance.h"

namespace eng {

class Camera3D;

class VisibleOnScreenNotifier3D : public VisualInstance3D {
 public:
  using VisualInstance3D::VisualInstance3D;
  unsigned render_role() const override { return Node3D::render_role() | render_role::NOTIFIER; }
  AABB aabb{Vec3(-1), Vec3(2)};
  AABB get_aabb() const override { return aabb; }
  bool is_on_screen() const { return on_screen_; }

  // Sets the on-screen state from this frame's cameras, emitting on change.
  void _update(bool visible_now);
  // Convenience for code without a renderer: tests against the given cameras.
  void check_cameras(const std::vector<Camera3D*>& cams);

  Signal<> screen_entered;
  Signal<> screen_exited;

 private:
  bool on_screen_ = false;
};

}  // namespace eng
