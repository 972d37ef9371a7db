// character_sheet OUT.png [ASSET_DIR]
// character_sheet --set NAME OUT.png [ASSET_DIR]
//
// Renders the raw generated character models side by side, headless, and saves the picture: the
// four outfit models and the two head models, each standing (the idle clip) and mid-stride (the
// walk clip), lit by a sun and a sky. A look at what the asset generator makes, before any look
// is assembled from them. ASSET_DIR defaults to the asset tree beside the tools folder.
//
// With --set, characters are built from looks the way the game builds them, one figure per cell
// of a grid (left to right, top to bottom), each cell drawn by its own camera after the scene has
// run for one second. The last line printed is "grid COLS ROWS CELL_W CELL_H".
//   temel: columns standing, walking, running, seated, crouched, crouch-walking, "gul" at 1.6 s,
//          "dans" at half its length; rows the default look, "kadin", "gardiyan" on "erkek",
//          "firari" on "kadin", the hood on "turuncu" for each body, the hood on "gardiyan", and
//          a body id that is no body.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animation_player.h"
#include "engine/anim/model_import.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/visual_instance.h"
#include "engine/render/image.h"
#include "engine/render/viewport.h"
#include "scripts/catalog.h"
#include "scripts/model_body.h"

using namespace eng;

namespace {

namespace fs = std::filesystem;

const char* const kModels[] = {
    "govde/kiyafet/Male_Peasant.gltf", "govde/kiyafet/Female_Peasant.gltf", "govde/kiyafet/Male_Ranger.gltf",
    "govde/kiyafet/Female_Ranger.gltf", "govde/Superhero_Male_FullBody.gltf", "govde/Superhero_Female_FullBody.gltf",
};
constexpr float kSpacing = 0.82f;
constexpr int kFigures = 12;

std::shared_ptr<Animation> clip_from(const std::string& path) {
  ModelImportOptions opt;
  opt.load_textures = false;
  auto m = import_model(path, opt);
  return m && !m->clips.empty() ? m->clips[0] : nullptr;
}

// One figure: the model at x, posed by `clip` at `time`.
bool place(Node* root, const std::string& path, float x, const std::shared_ptr<Animation>& clip, const std::string& name,
           double time) {
  ModelImportOptions opt;
  opt.generate_lods = false;
  auto model = import_model(path, opt);
  if (!model) return false;
  auto inst = model->instantiate();
  Node3D* figure = root->add_child(std::move(inst));
  figure->set_position(Vec3(x, 0, 0));
  if (clip) {
    auto lib = std::make_shared<AnimationLibrary>();
    lib->add_animation(name, clip);
    auto* player = figure->make_child<AnimationPlayer>();
    player->add_animation_library("", lib);
    player->play(name, 0.0);
    player->seek(time, true);
    player->set_active(false);  // hold the pose
  }
  return true;
}

void build_stage(Node* root) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0.52f, 0.6f, 0.68f);
  env->ambient_light_color = Color(0.62f, 0.66f, 0.72f);
  env->ambient_light_energy = 0.55f;
  env->tonemap_mode = Environment::ToneMapper::ACES;
  env->tonemap_exposure = 1.15f;
  root->make_child<WorldEnvironment>("env")->environment = env;

  const float width = kSpacing * kFigures;
  auto* cam = root->make_child<Camera3D>("camera");
  cam->look_at_from_position(Vec3(0, 1.15f, 7.2f), Vec3(0, 0.9f, 0));
  cam->fov = 2.0f * std::atan(1.25f / 7.2f) * 57.29578f;
  cam->make_current();

  auto* sun = root->make_child<DirectionalLight3D>("sun");
  sun->look_at_from_position(Vec3(2.5f, 5, 5), Vec3(0, 0, 0));
  sun->light_energy = 2.2f;
  sun->light_color = Color(1.0f, 0.95f, 0.86f);
  sun->shadow_enabled = true;

  auto floor_mat = StandardMaterial3D::create();
  floor_mat->albedo_color = Color(0.42f, 0.41f, 0.38f);
  floor_mat->roughness = 0.95f;
  auto floor = std::make_shared<BoxMesh>();
  floor->set_size(Vec3(width + 2, 0.1f, 4));
  auto* fl = root->make_child<MeshInstance3D>("floor");
  fl->set_mesh(floor);
  fl->material_override = floor_mat;
  fl->set_position(Vec3(0, -0.05f, 0));
}

// --- look sets ------------------------------------------------------------------------------------

enum class Pose { STAND, WALK, RUN, SEATED, CROUCH, CROUCH_WALK, EMOTE };
struct Column {
  Pose pose;
  const char* emote = "";
  double at = 0;  // seconds into the emote; below 0: that fraction of its length
};
struct Set {
  std::vector<Column> columns;
  std::vector<nlohmann::json> rows;
};

Set set_named(const std::string& name) {
  Set s;
  if (name == "temel") {
    s.columns = {{Pose::STAND}, {Pose::WALK},        {Pose::RUN},          {Pose::SEATED},
                 {Pose::CROUCH}, {Pose::CROUCH_WALK}, {Pose::EMOTE, "gul", 1.6}, {Pose::EMOTE, "dans", -0.5}};
    s.rows = {
        nlohmann::json::object(),
        {{"govde", "kadin"}},
        {{"govde", "erkek"}, {"kiyafet", "gardiyan"}},
        {{"govde", "kadin"}, {"kiyafet", "firari"}},
        {{"govde", "erkek"}, {"kiyafet", "turuncu"}, {"sapka", "kapuson"}},
        {{"govde", "kadin"}, {"kiyafet", "turuncu"}, {"sapka", "kapuson"}},
        {{"kiyafet", "gardiyan"}, {"sapka", "kapuson"}},
        {{"govde", "x"}},
    };
  }
  return s;
}

int run_set(const std::string& name, const std::string& out, const std::string& assets) {
  const Set set = set_named(name);
  if (set.columns.empty()) {
    std::fprintf(stderr, "character_sheet: no set named %s\n", name.c_str());
    return 2;
  }
  setenv("VOLKARO_ASSETS", assets.c_str(), 1);
  const int cw = 200, ch = 300;
  const int cols = static_cast<int>(set.columns.size()), rows = static_cast<int>(set.rows.size());
  Window window;
  if (!window.create("character sheet", cw, ch, false)) {
    std::fprintf(stderr, "character_sheet: no window or GL context\n");
    return 1;
  }
  Renderer renderer;
  if (!renderer.init(&window)) {
    std::fprintf(stderr, "character_sheet: the renderer could not start\n");
    return 1;
  }
  SceneTree tree;
  Node* root = tree.get_root();
  build_stage(root);
  // The raw sheet's one long floor and camera make way for a floor patch and a camera per cell.
  if (Node* f = root->find_child("floor", false)) f->queue_free();
  auto* main_cam = root->get_node_as<Camera3D>("camera");
  // Characters face -z, so the sun comes from that side to light their fronts.
  if (auto* sun = root->get_node_as<DirectionalLight3D>("sun")) sun->look_at_from_position(Vec3(2.5f, 5, -5), Vec3(0, 0, 0));

  ModelBody::onbellek_hazirla();
  // Figures stand 20 m apart, beyond the reach of any other cell's camera (8 m).
  constexpr float kGap = 20.0f;
  auto floor_mat = StandardMaterial3D::create();
  floor_mat->albedo_color = Color(0.42f, 0.41f, 0.38f);
  floor_mat->roughness = 0.95f;
  auto patch = std::make_shared<BoxMesh>();
  patch->set_size(Vec3(3.0f, 0.1f, 3.0f));
  std::vector<Ref<ModelBody>> figures;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const Vec3 at(c * kGap, 0, r * kGap);
      auto* fl = root->make_child<MeshInstance3D>();
      fl->set_mesh(patch);
      fl->material_override = floor_mat;
      fl->set_position(at + Vec3(0, -0.05f, 0));
      auto body = std::make_unique<ModelBody>();
      body->look = Catalog::sanitize(set.rows[r]);
      body->set_position(at);
      const Column& col = set.columns[c];
      body->walk = col.pose == Pose::WALK ? 1.0f : col.pose == Pose::RUN ? 1.9f : col.pose == Pose::CROUCH_WALK ? 0.5f : 0.0f;
      body->seated = col.pose == Pose::SEATED;
      body->crouched = col.pose == Pose::CROUCH || col.pose == Pose::CROUCH_WALK;
      figures.emplace_back(root->add_child(std::move(body)));
    }
  // One second of the scene: head props arrive, clips cross-fade in.
  for (int f = 0; f < 60; ++f) tree.iteration(1.0 / 60.0);
  for (int i = 0; i < static_cast<int>(figures.size()); ++i) {
    const Column& col = set.columns[i % cols];
    ModelBody* b = figures[i].get();
    if (!b || col.pose != Pose::EMOTE) continue;
    b->play_emote(col.emote);
  }
  // Past the emotes' cross-fade, then each is held at its moment.
  for (int f = 0; f < 18; ++f) tree.iteration(1.0 / 60.0);
  for (int i = 0; i < static_cast<int>(figures.size()); ++i) {
    const Column& col = set.columns[i % cols];
    ModelBody* b = figures[i].get();
    if (!b || col.pose != Pose::EMOTE) continue;
    if (b->_player) {
      const double len = b->_player->get_current_animation_length();
      b->_player->seek(col.at < 0 ? -col.at * len : col.at, true);
    }
  }

  auto sheet = Image::create(cw * cols, ch * rows, Color(0, 0, 0, 1));
  for (int i = 0; i < static_cast<int>(figures.size()); ++i) {
    const Vec3 at(float(i % cols) * kGap, 0, float(i / cols) * kGap);
    // The figure faces -z: its camera stands in front of it, looking toward +z.
    main_cam->look_at_from_position(at + Vec3(0, 1.0f, -3.0f), at + Vec3(0, 0.86f, 0));
    main_cam->fov = 36.0f;
    main_cam->far = 8.0f;
    renderer.render_frame(root, 0.0);
    auto img = renderer.read_viewport(viewport_of(root));
    if (!img) {
      std::fprintf(stderr, "character_sheet: could not read a cell\n");
      return 1;
    }
    sheet->blit(*img, (i % cols) * cw, (i / cols) * ch);
  }
  if (!sheet->save_png(out)) {
    std::fprintf(stderr, "character_sheet: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("character_sheet: saved %s\n", out.c_str());
  std::printf("grid %d %d %d %d\n", cols, rows, cw, ch);
  return 0;
}

std::string default_assets() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  return (exe.parent_path().parent_path() / "assets").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--set") {
    if (argc != 4 && argc != 5) {
      std::fprintf(stderr, "usage: character_sheet --set NAME OUT.png [ASSET_DIR]\n");
      return 2;
    }
    const std::string assets = argc == 5 ? argv[4] : default_assets();
    if (!fs::exists(fs::path(assets) / kModels[0])) {
      std::fprintf(stderr, "character_sheet: no generated models under %s (run assetgen first)\n", assets.c_str());
      return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return run_set(argv[2], argv[3], assets);
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: character_sheet OUT.png [ASSET_DIR]\n");
    return 2;
  }
  const std::string out = argv[1];
  std::string assets;
  if (argc == 3) {
    assets = argv[2];
  } else {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    assets = (exe.parent_path().parent_path() / "assets").string();
  }
  if (!fs::exists(fs::path(assets) / kModels[0])) {
    std::fprintf(stderr, "character_sheet: no generated models under %s (run assetgen first)\n", assets.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const int w = 2400, h = 600;
  Window window;
  if (!window.create("character sheet", w, h, false)) {
    std::fprintf(stderr, "character_sheet: no window or GL context\n");
    return 1;
  }
  Renderer renderer;
  if (!renderer.init(&window)) {
    std::fprintf(stderr, "character_sheet: the renderer could not start\n");
    return 1;
  }

  SceneTree tree;
  Node* root = tree.get_root();
  build_stage(root);
  auto idle = clip_from(assets + "/karakter/anim/durma.fbx");
  auto walk = clip_from(assets + "/karakter/anim/yurume.fbx");
  if (!idle || !walk) std::fprintf(stderr, "character_sheet: clips missing, showing the bind pose\n");
  // Pairs: each model standing, then mid-stride (a quarter into the walk cycle, legs apart).
  int i = 0;
  for (const char* m : kModels) {
    for (int pose = 0; pose < 2; ++pose, ++i) {
      float x = (i - (kFigures - 1) * 0.5f) * kSpacing;
      bool ok = pose == 0 ? place(root, assets + "/" + m, x, idle, "durma", 0.5)
                          : place(root, assets + "/" + m, x, walk, "yurume", walk ? walk->get_length() * 0.25 : 0);
      if (!ok) {
        std::fprintf(stderr, "character_sheet: cannot read %s\n", m);
        return 1;
      }
    }
  }
  for (int f = 0; f < 3; ++f) {
    tree.iteration(1.0 / 60.0);
    renderer.render_frame(root, 1.0 / 60.0);
  }
  if (!renderer.save_screenshot(out)) {
    std::fprintf(stderr, "character_sheet: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("character_sheet: saved %s\n", out.c_str());
  return 0;
}
