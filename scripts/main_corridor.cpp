// The corridor in front of the eight cells.
#include "engine/render/light3d.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/acilis.h"
#include "scripts/main.h"

namespace {

eng::MeshInstance3D* slab(eng::Node3D* parent, const eng::Vec3& size, const eng::Vec3& pos,
                          std::shared_ptr<eng::Material> m) {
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
  return mi;
}

}  // namespace

// Stand-in: the corridor's floor, ceiling, far wall and a row of lamps between x 2.2 and 5.6 and
// z -28..28; the booth, the gate, fake doors and props come with the corridor itself.
eng::Task<void> Main::_build_corridor(Acilis* p) {
  auto* k = make_child<eng::Node3D>("Koridor");
  const float cx = (CORRIDOR_X0 + CORRIDOR_X1) * 0.5f;
  const float w = CORRIDOR_X1 - CORRIDOR_X0;
  const float len = 2.0f * CORRIDOR_HALF;
  auto mat = [this](const char* key) { return mats.count(key) ? mats.at(key) : nullptr; };
  slab(k, {w, 0.1f, len}, {cx, -0.05f, 0.0f}, mat("corridor_floor"));
  if (p) co_await p->nefes();
  if (p) co_await p->adim(0.14);
  slab(k, {w, 0.1f, len}, {cx, H + 0.05f, 0.0f}, mat("ceiling"));
  slab(k, {0.2f, H, len}, {CORRIDOR_X1 + 0.1f, H * 0.5f, 0.0f}, mat("corridor_wall"));
  if (p) co_await p->adim(0.2);
  for (int i = 0; i < CELL_COUNT; ++i) {
    auto* lamp = k->make_child<eng::OmniLight3D>();
    lamp->set_position({cx, H - 0.3f, (i - 3.5f) * CELL_SPACING});
    lamp->light_color = eng::Color(1.0f, 0.9f, 0.75f);
    lamp->omni_range = 7.0f;
    if (p) co_await p->nefes();
  }
  if (p) co_await p->adim(0.25);
}
