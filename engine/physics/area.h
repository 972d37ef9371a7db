#pragma once
// A region that reports the bodies inside it (trigger zones). Areas never block bodies; queries
// see them only when asked to.
#include <vector>

#include "engine/core/signal.h"
#include "engine/physics/collision_object.h"

namespace eng {

class Area3D : public CollisionObject3D {
 public:
  Area3D() : CollisionObject3D(Kind::AREA) {}

  bool is_monitoring() const { return monitoring_; }
  void set_monitoring(bool on);

  // Bodies found overlapping at the last physics step.
  std::vector<CollisionObject3D*> get_overlapping_bodies() const;
  bool overlaps_body(const CollisionObject3D* body) const;
  bool has_overlapping_bodies() const;

  // Emitted after a physics step, or when a body inside leaves the tree.
  Signal<CollisionObject3D*> body_entered;
  Signal<CollisionObject3D*> body_exited;

 private:
  bool monitoring_ = true;
};

}  // namespace eng
