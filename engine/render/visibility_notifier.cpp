/*
 * Tests the node's global box against a set of cameras and signals only when the combined answer
 * changes.
 */
#include "engine/render/visibility_notifier.h"

#include "engine/render/camera3d.h"

namespace eng {

void VisibleOnScreenNotifier3D::_update(bool now) {
  if (now == on_screen_) return;
  on_screen_ = now;
  if (now)
    screen_entered.emit();
  else
    screen_exited.emit();
}

void VisibleOnScreenNotifier3D::check_cameras(const std::vector<Camera3D*>& cams) {
  bool vis = false;
  if (is_visible_in_tree()) {
    AABB box = get_global_aabb();
    for (Camera3D* c : cams)
      if (c && (c->cull_mask & get_layer_mask()) && c->is_aabb_in_frustum(box, c->viewport_aspect())) vis = true;
  }
  // Also reached when the node is hidden, so hiding it while on screen emits screen_exited.
  _update(vis);
}

}  // namespace eng
