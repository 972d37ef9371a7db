#include "scripts/cell.h"

#include "scripts/sfx.h"

#include <algorithm>

#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/acilis.h"
#include "scripts/main.h"

namespace {

void slab(eng::Node3D* parent, const eng::Vec3& size, const eng::Vec3& pos, std::shared_ptr<eng::Material> m) {
  auto mesh = std::make_shared<eng::BoxMesh>();
  mesh->set_size(size);
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(mesh);
  mi->material_override = std::move(m);
  mi->set_position(pos);
  // Until the room's own build gives it collision, the slab is solid so the player stands on it.
  auto* solid = parent->make_child<eng::StaticBody3D>();
  solid->set_position(pos);
  solid->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(size));
}

}  // namespace

// Stand-in: the cell's floor, ceiling and back wall in its local frame (inside x -2..2,
// z -3..3, y 0..3.2); the furniture, telephone and live state come with the cell itself.
eng::Task<void> Cell::build(Acilis* perde) {
  set_process(false);
  std::shared_ptr<eng::Material> floor, wall;
  if (Main* m = w.get()) {
    if (m->mats.count("floor")) floor = m->mats.at("floor");
    if (m->mats.count("wall")) wall = m->mats.at("wall");
  }
  slab(this, {4.0f, 0.1f, 6.0f}, {0.0f, -0.05f, 0.0f}, floor);
  if (perde) co_await perde->nefes();
  slab(this, {4.0f, 0.1f, 6.0f}, {0.0f, Main::H + 0.05f, 0.0f}, wall);
  slab(this, {0.1f, Main::H, 6.0f}, {-2.05f, Main::H * 0.5f, 0.0f}, wall);
  if (perde) co_await perde->nefes();
  built = true;
  set_process(true);
}

// Stand-in live state: the flags the callers poll; the lamp and its lights, the door swing, the
// chalk on the board and the sounds come with the cell's live state itself.
void Cell::set_board_text(const std::string& t) { board_text = t; }

void Cell::flicker() {
  if (locked) return;
  flicker_left = FLICKER_SECONDS;
}

void Cell::lock_empty() {
  locked = true;
  flicker_left = 0.0;
  set_process(false);
}

void Cell::mac_sonrasi() {
  if (locked) {
    locked = false;
    set_process(true);
  }
  door_open = false;
  power = true;
  fuse_state = "normal";
  set_board_text("");
  ringing = false;
  handset_home = true;
  locker_open = false;
}

void Cell::set_detailed(bool on) { detailed = on; }

void Cell::set_power(bool on) {
  if (power == on) return;
  power = on;
  Sfx::elektrik(this, on);
}

void Cell::_process(double delta) {
  if (flicker_left > 0.0) flicker_left = std::max(0.0, flicker_left - delta);
}
