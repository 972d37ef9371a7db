#pragma once
// Project-wide physics settings. The world of each scene tree reads them when it is created;
// game code reads the same values for its own integration (the player's fall uses `gravity`).
#include "engine/core/transform.h"

namespace eng {

struct PhysicsSettings {
  // m/s², along `gravity_vector`.
  static float gravity();
  static void set_gravity(float g);
  static Vec3 gravity_vector();
  static void set_gravity_vector(const Vec3& v);
};

}  // namespace eng
