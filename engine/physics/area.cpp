/*
 * Answers overlap queries from the list in the shared physics state; switching monitoring off
 * empties that list and reports its live entries as exited.
 */
#include "engine/physics/area.h"

#include <algorithm>

#include "engine/physics/detail/object_state.h"

namespace eng {

void Area3D::set_monitoring(bool on) {
  if (monitoring_ == on) return;
  monitoring_ = on;
  if (on) return;
  // Turning monitoring off empties the area at once.
  std::vector<Ref<CollisionObject3D>> was;
  // Swapped out before emitting, so handlers see an empty area and cannot disturb the loop.
  was.swap(physics_state().overlaps);
  for (auto& r : was)
    if (r) body_exited.emit(r.get());
}

std::vector<CollisionObject3D*> Area3D::get_overlapping_bodies() const {
  std::vector<CollisionObject3D*> out;
  for (auto& r : physics_state().overlaps)
    if (r) out.push_back(r.get());
  return out;
}

bool Area3D::overlaps_body(const CollisionObject3D* body) const {
  auto& ov = physics_state().overlaps;
  // Without the null test, a null body would match an empty reference.
  return body && std::any_of(ov.begin(), ov.end(), [&](const Ref<CollisionObject3D>& r) { return r.get() == body; });
}

bool Area3D::has_overlapping_bodies() const {
  auto& ov = physics_state().overlaps;
  return std::any_of(ov.begin(), ov.end(), [](const Ref<CollisionObject3D>& r) { return r.valid(); });
}

}  // namespace eng
