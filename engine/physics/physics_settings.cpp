/*
 * Holds one gravity strength and one unit direction for the whole process, which the physics world
 * multiplies together.
 */
#include "engine/physics/physics_settings.h"

#include <glm/geometric.hpp>

namespace eng {

namespace {
float g_gravity = 9.8f;
Vec3 g_gravity_vector{0.0f, -1.0f, 0.0f};
}  // namespace

float PhysicsSettings::gravity() { return g_gravity; }
void PhysicsSettings::set_gravity(float g) { g_gravity = g; }
Vec3 PhysicsSettings::gravity_vector() { return g_gravity_vector; }
void PhysicsSettings::set_gravity_vector(const Vec3& v) {
  // A vector too short to have a direction is ignored.
  if (glm::length(v) > 1e-6f) g_gravity_vector = glm::normalize(v);
}

}  // namespace eng
