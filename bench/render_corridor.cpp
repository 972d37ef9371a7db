// Renderer cost in a corridor-sized scene: 1,500 boxes in 25 materials, 60 lights of which 15 are
// shown (2 of them casting shadows), 150 decals and 500 particles, seen down the corridor at
// 960 x 540 headless. Prints, per frame: the renderer's wall time, the main thread's CPU time in
// the renderer (GL submission included, the rasteriser's own threads not), the CPU time of the
// scene walk, culling and light choice alone (no GPU), and the draw calls and primitives.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_kit.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/light3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_gather.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"

using namespace eng;

namespace {

using bench::thread_cpu_ms;

constexpr float kLength = 60.0f;  // metres of corridor along -z
constexpr float kWidth = 4.0f;

void build(Node* root) {
  RandomNumberGenerator rng(20261231);
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0.05f, 0.05f, 0.06f);
  env->ambient_light_color = Color(0.4f, 0.42f, 0.45f);
  env->ambient_light_energy = 0.3f;
  env->tonemap_mode = Environment::ToneMapper::ACES;
  env->fog_enabled = true;
  env->fog_density = 0.03f;
  env->glow_enabled = true;
  root->make_child<WorldEnvironment>("env")->environment = env;

  auto* cam = root->make_child<Camera3D>("camera");
  cam->look_at_from_position(Vec3(0, 1.7f, 1.0f), Vec3(0, 1.5f, -20.0f));
  cam->fov = 75;
  cam->far = 80;
  cam->make_current();

  // 25 materials: a few textured, the rest plain colours with different roughness and metal.
  FastNoiseLite noise;
  noise.frequency = 0.03f;
  std::vector<std::shared_ptr<Material>> mats;
  for (int i = 0; i < 25; ++i) {
    auto m = StandardMaterial3D::create();
    m->albedo_color = Color::from_hsv(float(i) / 25.0f, 0.3f, 0.7f);
    m->roughness = 0.4f + 0.02f * float(i);
    m->metallic = i % 5 == 0 ? 0.7f : 0.0f;
    if (i % 4 == 0) {
      noise.seed = i;
      m->albedo_texture = NoiseTexture2D::create(noise, 64, 64, true);
      m->uv1_triplanar = i % 8 == 0;
    }
    mats.push_back(m);
  }
  // 1,500 boxes: walls, floor tiles, pipes and clutter along the corridor.
  std::vector<std::shared_ptr<BoxMesh>> shapes;
  for (Vec3 s : {Vec3(1, 1, 1), Vec3(0.3f, 2.5f, 0.3f), Vec3(1.9f, 0.1f, 1.9f), Vec3(0.1f, 3, 1.9f), Vec3(0.5f, 0.5f, 0.8f)}) {
    auto b = std::make_shared<BoxMesh>();
    b->set_size(s);
    shapes.push_back(b);
  }
  for (int i = 0; i < 1500; ++i) {
    auto* mi = root->make_child<MeshInstance3D>("box");
    int kind = i % 5;
    mi->set_mesh(shapes[std::size_t(kind)]);
    mi->material_override = mats[std::size_t(i % 25)];
    float z = -kLength * float(i) / 1500.0f;
    Vec3 pos;
    switch (kind) {
      case 2: pos = Vec3(float(i % 2) * 2.0f - 1.0f, 0.0f, z); break;                       // floor
      case 3: pos = Vec3(i % 2 ? kWidth * 0.5f : -kWidth * 0.5f, 1.5f, z); break;           // walls
      case 1: pos = Vec3(i % 2 ? 1.7f : -1.7f, 1.25f, z); break;                            // posts
      default: pos = Vec3(float(rng.randf_range(-1.5, 1.5)), float(rng.randf_range(0.3, 2.6)), z); break;
    }
    mi->set_position(pos);
    mi->rotate_y(float(rng.randf_range(-0.2, 0.2)));
  }
  // 60 lights, one a metre; 15 shown near the camera end, the rest hidden as the game hides them.
  for (int i = 0; i < 60; ++i) {
    Light3D* l;
    float z = -float(i) * 1.0f - 0.5f;
    if (i == 4 || i == 24) {
      auto* s = root->make_child<SpotLight3D>("spot");
      s->look_at_from_position(Vec3(0, 2.9f, z), Vec3(0.2f, 0, z - 0.5f), Vec3(0, 0, -1));
      s->spot_range = 6;
      s->spot_angle = 50;
      s->shadow_enabled = true;
      l = s;
    } else {
      auto* o = root->make_child<OmniLight3D>("omni");
      o->set_position(Vec3(i % 2 ? 1.2f : -1.2f, 2.7f, z));
      o->omni_range = 4.5f;
      l = o;
    }
    l->light_energy = 1.5f;
    l->light_color = Color::from_hsv(float(i % 7) / 7.0f, 0.2f, 1.0f);
    l->set_visible(i % 4 == 0);
  }
  // 150 decals on the floor and walls.
  auto stain = GradientTexture2D::create(Gradient::create({0, 1}, {Color(0.1f, 0.08f, 0.05f, 0.8f), Color(0, 0, 0, 0)}), 32, 32,
                                         GradientTexture2D::Fill::RADIAL);
  for (int i = 0; i < 150; ++i) {
    auto* d = root->make_child<Decal>("decal");
    d->set_position(Vec3(float(rng.randf_range(-1.5, 1.5)), 0.05f, -kLength * float(i) / 150.0f));
    d->size = Vec3(0.8f, 0.4f, 0.8f);
    d->texture_albedo = stain;
  }
  // 500 particles: five emitters of 100.
  auto mote = StandardMaterial3D::create();
  mote->unshaded = true;
  mote->transparency = Transparency::ALPHA;
  mote->billboard_mode = BillboardMode::PARTICLES;
  mote->vertex_color_use_as_albedo = true;
  auto quad = std::make_shared<QuadMesh>();
  quad->set_size(Vec2(0.05f));
  quad->set_material(mote);
  for (int i = 0; i < 5; ++i) {
    auto* p = root->make_child<CPUParticles3D>("dust");
    p->set_position(Vec3(0, 1.4f, -2.0f - 4.0f * float(i)));
    p->set_amount(100);
    p->lifetime = 6;
    p->preprocess = 6;
    p->emission_shape = CPUParticles3D::EmissionShape::BOX;
    p->emission_box_extents = Vec3(1.5f, 1.2f, 1.5f);
    p->direction = Vec3(0, 1, 0);
    p->spread = 180;
    p->initial_velocity_min = 0.01f;
    p->initial_velocity_max = 0.05f;
    p->gravity = Vec3(0, -0.01f, 0);
    p->color = Color(1, 0.9f, 0.7f, 0.4f);
    p->mesh = quad;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SceneTree tree;
  build(tree.get_root());

  // The CPU side alone: walk, cull, choose lights (what every frame pays before any GL call).
  {
    Viewport::main().size = {960, 540};
    auto* cam = Viewport::main().get_camera_3d();
    double t0 = thread_cpu_ms();
    std::size_t items = 0;
    for (int i = 0; i < frames; ++i) {
      RenderGather g;
      gather_world(tree.get_root(), cam, 960.0f / 540.0f, g, 8);
      items = g.items.size();
    }
    std::printf("render_corridor: scene walk + culling + light choice: %.3f ms CPU per frame (%zu draw items kept)\n",
                (thread_cpu_ms() - t0) / frames, items);
  }

  Window window;
  if (!window.create("render bench", 960, 540, false)) {
    std::fprintf(stderr, "render_corridor: no window or GL context\n");
    return 1;
  }
  Renderer renderer;
  if (!renderer.init(&window)) {
    std::fprintf(stderr, "render_corridor: the renderer could not start\n");
    return 1;
  }
  for (int i = 0; i < 10; ++i) {  // uploads and program builds happen here
    tree.iteration(1.0 / 60.0);
    renderer.draw_and_present(tree.get_root(), 1.0 / 60.0);
  }
  double wall = 0, cpu = 0, sim = 0;
  long long draws = 0, prims = 0, shadows = 0, lights = 0;
  for (int i = 0; i < frames; ++i) {
    double s0 = thread_cpu_ms();
    tree.iteration(1.0 / 60.0);  // particle simulation runs here
    double c0 = thread_cpu_ms();
    renderer.render_frame(tree.get_root(), 1.0 / 60.0);
    double c1 = thread_cpu_ms();
    renderer.present();
    sim += c0 - s0;
    cpu += c1 - c0;
    wall += renderer.stats().cpu_ms;
    draws += renderer.stats().draw_calls;
    prims += renderer.stats().primitives;
    shadows += renderer.stats().shadow_casters;
    lights += renderer.stats().lights_visible;
  }
  std::printf("render_corridor: %d frames at 960x540\n", frames);
  std::printf("  renderer wall time     %.2f ms per frame\n", wall / frames);
  std::printf("  renderer main-thread CPU %.2f ms per frame\n", cpu / frames);
  std::printf("  tree step (particles)  %.2f ms CPU per frame\n", sim / frames);
  std::printf("  draw calls             %lld per frame\n", draws / frames);
  std::printf("  primitives             %lld per frame\n", prims / frames);
  std::printf("  lights gathered        %lld, shadow maps %lld per frame\n", lights / frames, shadows / frames);
  std::printf("  video memory           %.1f MB\n", double(renderer.stats().video_memory) / (1024.0 * 1024.0));
  return 0;
}
