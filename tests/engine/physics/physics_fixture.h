#pragma once
// A scene tree with a physics world and helpers that build levels out of boxes and meshes.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/tree.h"
#include "engine/physics/area.h"
#include "engine/physics/character_body.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_world.h"

namespace physics_test {

using namespace eng;

class PhysicsTest : public ::testing::Test {
 protected:
  SceneTree tree;
  Node* root() { return tree.get_root(); }
  PhysicsWorld& world() { return *PhysicsWorld::of(&tree); }

  StaticBody3D* box(const Vec3& centre, const Vec3& size, const Vec3& euler = Vec3(0.0f), Node* parent = nullptr) {
    auto* body = (parent ? parent : root())->make_child<StaticBody3D>();
    body->set_position(centre);
    body->set_rotation(euler);
    body->make_child<CollisionShape3D>(std::make_shared<BoxShape3D>(size));
    return body;
  }

  // A floor whose top is at y = top.
  StaticBody3D* floor(float top = 0.0f, const Vec3& centre = Vec3(0.0f), const Vec3& size = Vec3(40, 1, 40)) {
    return box(Vec3(centre.x, top - size.y * 0.5f, centre.z), size);
  }

  // The player's body: a capsule of radius 0.3 and height 1.7 standing on its origin.
  CharacterBody3D* player(const Vec3& feet) {
    auto* ch = root()->make_child<CharacterBody3D>();
    ch->set_position(feet);
    auto* cs = ch->make_child<CollisionShape3D>(std::make_shared<CapsuleShape3D>(0.3f, 1.7f));
    cs->set_position(Vec3(0, 0.85f, 0));
    return ch;
  }

  // One physics step of a walking player: horizontal velocity set, vertical kept 0 on the
  // floor and pulled down by gravity in the air, as the game's player does.
  static void walk(CharacterBody3D* ch, const Vec3& horizontal, float dt = 1.0f / 60.0f) {
    float vy = ch->is_on_floor() ? 0.0f : ch->velocity.y - 9.8f * dt;
    ch->velocity = Vec3(horizontal.x, vy, horizontal.z);
    ch->move_and_slide(dt);
  }

  // Settles a player onto the ground below it.
  static void settle(CharacterBody3D* ch, int steps = 30) {
    for (int i = 0; i < steps; ++i) walk(ch, Vec3(0.0f));
  }
};

}  // namespace physics_test
