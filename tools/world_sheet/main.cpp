// world_sheet OUT_DIR [ASSET_DIR]
//
// Renders the world kit headless and saves three pictures into OUT_DIR:
//   props.png      the seventeen generated props side by side at scale 1, lit, each named
//   kit.png        a sample room built with the kit at quality tier 1
//   kit_tier0.png  the same room at tier 0 (plain materials, no decals or shaft, scale 0.8)
// ASSET_DIR defaults to the asset tree beside the tools folder. Exits non-zero with a message
// when an asset the kit needs is missing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/font.h"
#include "engine/ui/label3d_text.h"
#include "scripts/world/dunya.h"
#include "scripts/core/main.h"
#include "scripts/world/telefon.h"
#include "tools/picture_tool.h"

using namespace eng;

namespace {

namespace fs = std::filesystem;

// The root scene's kit without its start-up: materials, environment and builders only.
class SheetWorld : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

const char* const kProps[] = {
    "old_bed_frame",        "wooden_bookshelf_worn", "utility_box_01",     "metal_office_desk",
    "modern_arm_chair_01",  "power_box_01",          "television_02",      "metal_stool_01",
    "WetFloorSign_01",      "Shelf_01",              "hanging_industrial_lamp", "security_camera_02",
    "classic_laptop",       "boombox",               "potted_plant_04",    "wall_clock",
    "industrial_wall_lamp",
};

std::vector<std::string> required_assets() {
  std::vector<std::string> v;
  for (const char* p : kProps) v.push_back(std::string("models/") + p + "/" + p + ".gltf");
  for (const char* set : {"concrete_wall_008", "painted_concrete", "worn_concrete_floor"})
    for (const char* f : {"diff.jpg", "nor.jpg", "rough.jpg"}) v.push_back(std::string("textures/") + set + "/" + f);
  for (const char* f : {"kir", "su", "catlak", "pas", "islak_orm", "tehlike"}) v.push_back(std::string("textures/leke/") + f + ".png");
  v.push_back("textures/kir/kir_detay.png");
  return v;
}

void name_tag(Node* parent, const std::string& text, const Vec3& pos) {
  auto* l = parent->make_child<Label3D>();
  l->text = text;
  l->font_size = 40;
  l->pixel_size = 0.0024f;
  l->outline_size = 8;
  l->modulate = Color(1, 1, 1, 1);
  l->set_position(pos);
}

// The props in two rows on a plain floor: the large ones behind, the small ones on a bench in
// front, each with its name below.
Node3D* build_props(SheetWorld* w) {
  auto* stage = w->make_child<Node3D>("Sahne");
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0.3f, 0.33f, 0.37f);
  env->ambient_light_source = Environment::AmbientSource::COLOR;
  env->ambient_light_color = Color(0.7f, 0.72f, 0.76f);
  env->ambient_light_energy = 0.9f;
  env->tonemap_mode = Environment::ToneMapper::ACES;
  env->tonemap_exposure = 1.1f;
  env->glow_enabled = true;
  env->glow_intensity = 0.6f;
  env->glow_hdr_threshold = 0.9f;
  stage->make_child<WorldEnvironment>("env")->environment = env;
  auto* sun = stage->make_child<DirectionalLight3D>("sun");
  sun->look_at_from_position(Vec3(3, 6, 8), Vec3(0, 0, 0));
  sun->light_energy = 2.2f;
  sun->shadow_enabled = true;
  auto floor = StandardMaterial3D::create();
  floor->albedo_color = Color(0.45f, 0.44f, 0.42f);
  w->box(Vec3(14, 0.1f, 6), Vec3(0, -0.05f, 0), floor, false, stage);
  // The back row: the large props side by side.
  float x = -5.0f;
  for (int i = 0; i < 8; ++i) {
    // The bed turned side on, so its length shows.
    const float yaw = i == 0 ? eng::PI<float> / 2 : 0.0f;
    Node3D* h = w->model(kProps[i], Vec3(0, 0, -1.6f), yaw, 1.0f, NAN, stage);
    const AABB b = w->_bounds(h, stage);
    h->set_position(Vec3(x + b.size.x * 0.5f, 0, -1.6f));
    name_tag(stage, kProps[i], Vec3(x + b.size.x * 0.5f, 0.05f, -1.6f + b.size.z * 0.5f + 0.15f));
    x += b.size.x + 0.3f;
  }
  // The front row: the small ones, spread out so their names fit.
  x = -5.69f;
  for (int i = 8; i < 16; ++i) {
    const bool hang = std::string(kProps[i]) == "hanging_industrial_lamp";
    Node3D* h = w->model(kProps[i], Vec3(0, 0, 1.2f), 0.0f, 1.0f, hang ? 0.9f : NAN, stage);
    const AABB b = w->_bounds(h, h);
    h->set_position(Vec3(x + 0.55f, h->get_position().y, 1.2f));
    name_tag(stage, kProps[i], Vec3(x + 0.55f, 0.05f, 1.75f));
    x += 1.36f;
  }
  // The wall lamp on a short wall piece at the end of the row, its glass boosted.
  auto wall = StandardMaterial3D::create();
  wall->albedo_color = Color(0.5f, 0.5f, 0.48f);
  w->box(Vec3(0.7f, 0.9f, 0.05f), Vec3(x + 0.55f, 0.45f, 1.0f), wall, false, stage);
  Dunya::duvar_lambasi(w, stage, Vec3(x + 0.55f, 0.5f, 1.025f), Vec3(0, 0, 1), false);
  name_tag(stage, kProps[16], Vec3(x + 0.55f, 0.05f, 1.75f));
  auto* fill = stage->make_child<OmniLight3D>("fill");
  fill->light_energy = 1.2f;
  fill->omni_range = 20.0f;
  fill->set_position(Vec3(0, 3.5f, 5.0f));

  auto* cam = stage->make_child<Camera3D>("camera");
  cam->set_orthogonal(7.0f, 0.1f, 60.0f);
  cam->look_at_from_position(Vec3(0.3f, 6.4f, 13.0f), Vec3(0.3f, 1.0f, 0));
  cam->make_current();
  return stage;
}

// The kit's sample room: a cell-sized box room with a doorway in its right wall.
Node3D* build_kit_room(SheetWorld* w) {
  auto* room = w->make_child<Node3D>("Oda");
  const auto& m = w->mats;
  const Vec3 lo(-3.0f, 0.0f, -3.0f), hi(3.0f, 3.2f, 3.0f);
  // Floor and ceiling in two pieces each, walls in several: world-space mapping hides the joins.
  w->box(Vec3(3, 0.1f, 6), Vec3(-1.5f, -0.05f, 0), m.at("floor"), false, room);
  w->box(Vec3(3, 0.1f, 6), Vec3(1.5f, -0.05f, 0), m.at("floor"), false, room);
  w->box(Vec3(6, 0.1f, 6), Vec3(0, 3.25f, 0), m.at("ceiling"), false, room);
  w->box(Vec3(3, 2.0f, 0.2f), Vec3(-1.5f, 2.2f, -3.1f), m.at("wall"), false, room);
  w->box(Vec3(3, 2.0f, 0.2f), Vec3(1.5f, 2.2f, -3.1f), m.at("wall"), false, room);
  w->box(Vec3(6, 1.2f, 0.2f), Vec3(0, 0.6f, -3.1f), m.at("paint"), false, room);
  w->box(Vec3(0.2f, 2.0f, 6), Vec3(-3.1f, 2.2f, 0), m.at("wall"), false, room);
  w->box(Vec3(0.2f, 1.2f, 6), Vec3(-3.1f, 0.6f, 0), m.at("paint"), false, room);
  // The right wall with a doorway from z 0 to 1.
  w->box(Vec3(0.2f, 3.2f, 3), Vec3(3.1f, 1.6f, -1.5f), m.at("paint"), false, room);
  w->box(Vec3(0.2f, 3.2f, 2), Vec3(3.1f, 1.6f, 2.0f), m.at("paint"), false, room);
  w->box(Vec3(0.2f, 1.0f, 1), Vec3(3.1f, 2.7f, 0.5f), m.at("paint"), false, room);
  Dunya::ao_ag(room, Dunya::oda_ao_kenarlari(lo, hi, 0.35f, 0.45f, {Vec2(0.0f, 1.0f)}), 0.5f,
               {Dunya::Leke{Vec3(1.8f, 0.0f, -2.2f), 0.6f, 0.4f, 0.3f, 0.3f}});

  // A lit wall lamp on the back wall and a shaft from a ceiling light.
  Dunya::duvar_lambasi(w, room, Vec3(-0.7f, 2.3f, -3.0f), Vec3(0, 0, 1), true, 2.6f, 7.0f);
  auto* top = room->make_child<OmniLight3D>("Tavan");
  top->light_color = Color(1.0f, 0.78f, 0.5f);
  top->light_energy = 1.8f;
  top->omni_range = 7.0f;
  top->set_position(Vec3(1.0f, 3.0f, -0.8f));
  Dunya::huzme(room, Vec3(1.0f, 3.15f, -0.8f), 3.0f, 0.18f, 0.85f, Color(1.0f, 0.75f, 0.45f), 0.3f, top);
  Dunya::halo(room, Vec3(1.0f, 3.1f, -0.8f), Color(1.0f, 0.8f, 0.5f), 0.6f, 0.8f, top);

  // One decal of each kind.
  Dunya::leke_zemin(room, "kir", Vec3(-1.2f, 0, -1.6f), Vec2(1.6f, 1.2f), 0.4f);
  Dunya::leke_zemin(room, "su", Vec3(1.3f, 0, 0.5f), Vec2(1.4f, 1.0f), 0.2f);
  Dunya::leke_duvar(room, "catlak", Vec3(1.6f, 1.7f, -3.0f), Vec3(0, 0, 1), Vec2(1.0f, 1.0f));
  Dunya::leke_duvar(room, "pas", Vec3(3.0f, 2.0f, -2.3f), Vec3(-1, 0, 0), Vec2(0.7f, 1.2f));

  // A row of bars in the back left corner, a sign with hazard bands on the right wall.
  Dunya::parmaklik(room, Vec3(-2.8f, 0, -2.0f), Vec3(1, 0, 0), 9, 0.14f, 2.2f, 0.018f, m.at("metal_dark"), 2);
  Dunya::levha(room, "KOĞUŞ B", Vec3(2.99f, 2.4f, -1.0f), -eng::PI<float> / 2, Vec2(1.1f, 0.42f), m.at("stripe"),
               Color(0.92f, 0.9f, 0.82f), 64, true);

  // The wall telephone on the back wall, its cord sagging to a point a metre away.
  Telefon::Set tel = Telefon::build(room);
  tel.root->set_position(Vec3(0.3f, 1.45f, -3.0f));
  auto* cord = room->add_child(std::make_unique<Cord>());
  const Vec3 a = tel.jack->get_global_position();
  cord->update(a, a + Vec3(0.5f, -0.35f, 0.78f));
  // A floor pipe along the back wall.
  Dunya::boru(room, Vec3(-2.9f, 0.12f, -2.88f), Vec3(2.9f, 0.12f, -2.88f), 0.05f, m.at("pipe"));

  Dunya::birlestir(room);
  auto* cam = room->make_child<Camera3D>("camera");
  cam->set_perspective(70.0f, 0.05f, 60.0f);
  cam->look_at_from_position(Vec3(-2.3f, 1.7f, 2.6f), Vec3(0.9f, 1.2f, -1.6f));
  return room;
}

bool shoot(Renderer& r, SceneTree& tree, const std::string& path) {
  for (int f = 0; f < 4; ++f) {
    tree.iteration(1.0 / 60.0);
    r.render_frame(tree.get_root(), 1.0 / 60.0);
  }
  if (!r.save_screenshot(path)) {
    std::fprintf(stderr, "world_sheet: could not save %s\n", path.c_str());
    return false;
  }
  std::printf("world_sheet: saved %s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: world_sheet OUT_DIR [ASSET_DIR]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string assets = argc == 3 ? argv[2] : picture_tool::build_assets();
  for (const std::string& rel : required_assets())
    if (!fs::exists(fs::path(assets) / rel)) {
      std::fprintf(stderr, "world_sheet: asset missing: %s/%s (run assetgen first)\n", assets.c_str(), rel.c_str());
      return 1;
    }
  setenv("VOLKARO_ASSETS", assets.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::error_code ec;
  fs::create_directories(out, ec);
  Window window;
  Renderer renderer;
  if (!picture_tool::open_renderer(window, renderer, "world_sheet", "world sheet", 1600, 900)) return 1;
  install_label3d_text();
  if (fs::exists(fs::path(assets) / "fonts/font_map.json")) Font::load_font_map(assets + "/fonts/font_map.json");

  int code = 0;
  {
    SceneTree tree;
    auto* w = tree.get_root()->add_child(std::make_unique<SheetWorld>());
    w->_make_materials();
    Dunya::apply_quality(w, 1);
    Node3D* stage = build_props(w);
    if (!shoot(renderer, tree, out + "/props.png")) code = 1;
    stage->get_parent()->remove_child(stage);

    w->_build_environment();
    Node3D* room = build_kit_room(w);
    room->find_child_of_type<Camera3D>()->make_current();
    Dunya::apply_quality(w, 1);
    if (!shoot(renderer, tree, out + "/kit.png")) code = 1;
    Dunya::apply_quality(w, 0);
    if (!shoot(renderer, tree, out + "/kit_tier0.png")) code = 1;
    while (tree.get_root()->get_child_count() > 0) tree.get_root()->remove_child(tree.get_root()->get_child(0));
  }
  return code;
}
