#include "scripts/lobby3d.h"

#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/main.h"

// Stand-in: the hall's floor slab (14 m wide, 12 m deep); tables, board and props come with the
// hall itself.
void Lobby3d::build() {
  auto mesh = std::make_shared<eng::BoxMesh>();
  mesh->set_size({14.0f, 0.1f, 12.0f});
  auto* mi = make_child<eng::MeshInstance3D>("Zemin");
  mi->set_mesh(mesh);
  if (Main* m = w.get())
    if (m->mats.count("floor")) mi->material_override = m->mats.at("floor");
  mi->set_position({0.0f, -0.05f, 0.0f});
  built = true;
}

eng::Vec3 Lobby3d::spawn_point(int i) const {
  // Two rows of four across the hall, facing the board.
  const int k = ((i % 8) + 8) % 8;
  return to_global({-3.0f + 2.0f * (k % 4), 0.0f, 2.0f + 1.5f * (k / 4)});
}
