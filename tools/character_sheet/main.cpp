// character_sheet OUT.png [ASSET_DIR]
//
// Renders the raw generated character models side by side, headless, and saves the picture: the
// four outfit models and the two head models, each standing (the idle clip) and mid-stride (the
// walk clip), lit by a sun and a sky. A look at what the asset generator makes, before any look
// is assembled from them. ASSET_DIR defaults to the asset tree beside the tools folder.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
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
