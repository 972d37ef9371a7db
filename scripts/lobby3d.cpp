#include "scripts/lobby3d.h"

#include <cstdio>

#include "engine/core/tree.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/dil.h"
#include "scripts/main.h"
#include "scripts/net.h"

// Stand-in: the hall's floor slab (14 m wide, 12 m deep) and the two chalk lines of the board on
// its front wall (z = -6); tables, the board itself and the props come with the hall.
void Lobby3d::build() {
  auto mesh = std::make_shared<eng::BoxMesh>();
  mesh->set_size({14.0f, 0.1f, 12.0f});
  auto* mi = make_child<eng::MeshInstance3D>("Zemin");
  mi->set_mesh(mesh);
  if (Main* m = w.get())
    if (m->mats.count("floor")) mi->material_override = m->mats.at("floor");
  mi->set_position({0.0f, -0.05f, 0.0f});
  // Solid until the hall's own build gives it collision, so the player stands on it.
  auto* solid = make_child<eng::StaticBody3D>();
  solid->set_name("ZeminGovde");
  solid->set_position({0.0f, -0.05f, 0.0f});
  solid->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(eng::Vec3(14.0f, 0.1f, 12.0f)));

  const eng::Color chalk(0.96f, 0.96f, 0.9f);
  auto* c = make_child<eng::Label3D>("Kod");
  c->font_size = 260;
  c->pixel_size = 0.0018f;
  c->modulate = chalk;
  c->set_position({0.0f, 1.95f, -5.88f});
  code_label_ = c;
  auto* n = make_child<eng::Label3D>("Sayi");
  n->font_size = 70;
  n->pixel_size = 0.0018f;
  n->modulate = eng::Color(chalk.r * 0.9f, chalk.g * 0.9f, chalk.b * 0.9f);
  n->set_position({0.0f, 1.2f, -5.88f});
  count_label_ = n;
  built = true;
  set_code(code);
  set_count(count);
}

void Lobby3d::set_code(const std::string& c) {
  code = c;
  if (code_label_) code_label_->text = c;
}

void Lobby3d::set_count(int n) {
  count = n;
  limit = 8;
  // The room client of the current scene knows the room's limit once its settings arrived.
  if (eng::SceneTree* t = get_tree())
    if (auto* m = dynamic_cast<Main*>(t->get_current_scene()); m && m->net) {
      const auto& ayar = m->net->oda_ayar;
      if (ayar.is_object() && !ayar.empty()) {
        auto it = ayar.find("max");
        limit = it != ayar.end() && it->is_number_integer() ? it->get<int>() : 8;
      }
    }
  if (count_label_) count_label_->text = count_text();
}

std::string Lobby3d::count_text() const {
  std::string text = Dil::t("%d/%d oyuncu");
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%d", count);
  std::snprintf(b, sizeof b, "%d", limit);
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, a);
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, b);
  return text;
}

eng::Vec3 Lobby3d::spawn_point(int i) const {
  // Whole-number division and a remainder that stays positive for negative slots.
  const int col = ((i % 4) + 4) % 4;
  const int row = (i - col) / 4;
  return to_global({-2.0f + 1.3f * col, 0.0f, 3.0f + 1.0f * row});
}
