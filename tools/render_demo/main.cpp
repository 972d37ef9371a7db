// render_demo OUT.png [WIDTH HEIGHT]
//
// Renders one fixed scene headless and saves it as PNG: a room of boxes lit by two omni lights and
// a shadow-casting spot light, depth fog and ACES tone mapping, a decal, a multi-mesh row of bars,
// a 3D label, a particle burst, a custom-shader panel and an off-screen viewport shown on a
// mirror-like quad. Exits 0 when the picture was saved. It is the renderer's living sample: change
// it when the renderer learns something worth seeing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/math_constants.h"
#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/generated_textures.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/font.h"
#include "engine/ui/raster.h"
#include "tools/picture_tool.h"

using namespace eng;

namespace {

// Text pictures for 3D labels, drawn with the interface's fonts on the CPU.
Image rasterize_label(const LabelRasterRequest& r) {
  FontPtr font = r.font.empty() ? Font::get_default() : Font::load(r.font);
  if (!font) font = Font::get_default();
  if (!font || r.text.empty()) return {};
  int size = clamp_font_size(r.font_size);
  int margin = std::max(0, r.outline_size) + 2;
  Vec2 box = font->get_string_size(r.text, size);
  int w = int(box.x) + 2 * margin, h = int(font->get_height(size)) + 2 * margin;
  CanvasItem item;
  Vec2 baseline{float(margin), float(margin) + font->get_ascent(size)};
  item.draw.connect([&] {
    if (r.outline_size > 0)
      item.draw_string_outline(font, baseline, r.text, HAlign::LEFT, -1, size, r.outline_size, r.outline_modulate);
    item.draw_string(font, baseline, r.text, HAlign::LEFT, -1, size, r.modulate);
  });
  item.queue_redraw();
  return unpremultiply(render_to_image(&item, w, h));
}

std::shared_ptr<StandardMaterial3D> surface(Color c, float rough, int seed) {
  FastNoiseLite n;
  n.seed = seed;
  n.frequency = 0.02f;
  auto m = StandardMaterial3D::create();
  m->albedo_texture = NoiseTexture2D::create(n, 128, 128, true, Gradient::create({0, 1}, {c.darkened(0.22f), c.lightened(0.05f)}));
  m->roughness = rough;
  m->uv1_triplanar = true;
  m->uv1_scale = Vec3(0.5f);
  return m;
}

MeshInstance3D* place(Node* parent, const char* name, Vec3 pos, std::shared_ptr<Mesh> mesh,
                      std::shared_ptr<Material> m) {
  auto* mi = parent->make_child<MeshInstance3D>(name);
  mi->set_mesh(std::move(mesh));
  mi->material_override = std::move(m);
  mi->set_position(pos);
  return mi;
}

MeshInstance3D* box(Node* parent, const char* name, Vec3 pos, Vec3 size, std::shared_ptr<Material> m) {
  auto mesh = std::make_shared<BoxMesh>();
  mesh->set_size(size);
  return place(parent, name, pos, std::move(mesh), std::move(m));
}

MeshInstance3D* quad(Node* parent, const char* name, Vec3 pos, Vec2 size, std::shared_ptr<Material> m) {
  auto mesh = std::make_shared<QuadMesh>();
  mesh->set_size(size);
  return place(parent, name, pos, std::move(mesh), std::move(m));
}

const char* kPanelShader = R"(
uniform vec4 tint : source_color = vec4(0.2, 0.75, 1.0, 1.0);
uniform float bands = 7.0;
void fragment() {
  float s = smoothstep(0.45, 0.55, fract(UV.x * bands + UV.y * 2.0 + TIME * 0.2));
  float edge = step(0.04, UV.x) * step(UV.x, 0.96) * step(0.05, UV.y) * step(UV.y, 0.95);
  ALBEDO = mix(vec3(0.05), tint.rgb, s) * edge;
  EMISSION = tint.rgb * s * edge * 0.8;
  ROUGHNESS = 0.4;
}
)";

void build(Node* root) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0.02f, 0.025f, 0.035f);
  env->ambient_light_color = Color(0.45f, 0.5f, 0.6f);
  env->ambient_light_energy = 0.7f;
  env->tonemap_mode = Environment::ToneMapper::ACES;
  env->tonemap_exposure = 1.1f;
  env->tonemap_white = 6.0f;
  env->fog_enabled = true;
  env->fog_density = 0.035f;
  env->fog_light_color = Color(0.35f, 0.38f, 0.45f);
  env->glow_enabled = true;
  env->glow_intensity = 0.6f;
  env->glow_hdr_threshold = 1.0f;
  root->make_child<WorldEnvironment>("env")->environment = env;

  auto* cam = root->make_child<Camera3D>("camera");
  cam->look_at_from_position(Vec3(0.3f, 2.3f, 7.5f), Vec3(0, 1.3f, -1));
  cam->fov = 68;
  cam->make_current();

  // The room.
  auto floor = surface(Color(0.42f, 0.4f, 0.37f), 0.9f, 3);
  auto wall = surface(Color(0.55f, 0.57f, 0.52f), 0.95f, 5);
  box(root, "floor", {0, -0.1f, 0}, {12, 0.2f, 14}, floor);
  box(root, "back_wall", {0, 2, -6}, {12, 4.4f, 0.3f}, wall);
  box(root, "left_wall", {-6, 2, 0}, {0.3f, 4.4f, 14}, wall);
  box(root, "right_wall", {6, 2, 0}, {0.3f, 4.4f, 14}, wall);
  auto crate = surface(Color(0.5f, 0.33f, 0.18f), 0.7f, 11);
  box(root, "crate1", {-1.2f, 0.5f, -1.5f}, {1, 1, 1}, crate);
  box(root, "crate2", {-0.9f, 1.3f, -1.6f}, {0.6f, 0.6f, 0.6f}, crate)->rotate_y(0.4f);
  // A varnished crate: the same wood under a clear coat that catches the lights.
  auto varnished = surface(Color(0.5f, 0.33f, 0.18f), 0.7f, 11);
  varnished->clearcoat_enabled = true;
  varnished->clearcoat = 1.0f;
  varnished->clearcoat_roughness = 0.15f;
  box(root, "crate3", {2.2f, 0.4f, 0.8f}, {0.8f, 0.8f, 0.8f}, varnished)->rotate_y(-0.3f);
  auto metal = StandardMaterial3D::create();
  metal->albedo_color = Color(0.7f, 0.72f, 0.75f);
  metal->metallic = 0.8f;
  metal->roughness = 0.35f;
  box(root, "locker", {4.8f, 1.1f, -3.5f}, {0.9f, 2.2f, 0.8f}, metal);

  // Lights: two omni fills and a shadowed spot from the ceiling.
  auto* warm = root->make_child<OmniLight3D>("warm");
  warm->set_position({-2.6f, 2.8f, 3.0f});
  warm->light_color = Color(1.0f, 0.72f, 0.45f);
  warm->light_energy = 6.0f;
  warm->omni_range = 10.0f;
  auto* cool = root->make_child<OmniLight3D>("cool");
  cool->set_position({3.0f, 2.8f, -1.8f});
  cool->light_color = Color(0.5f, 0.7f, 1.0f);
  cool->light_energy = 5.0f;
  cool->omni_range = 10.0f;
  auto* spot = root->make_child<SpotLight3D>("spot");
  spot->look_at_from_position(Vec3(0.2f, 4.2f, 0.2f), Vec3(-0.6f, 0, -1.2f), Vec3(0, 0, -1));
  spot->light_color = Color(1.0f, 0.85f, 0.6f);
  spot->light_energy = 12.0f;
  spot->spot_range = 8.0f;
  spot->spot_angle = 38.0f;
  spot->shadow_enabled = true;

  // A dark stain projected onto the floor.
  auto* stain = root->make_child<Decal>("stain");
  stain->set_position({0.9f, 0.1f, 3.3f});
  stain->size = Vec3(2.2f, 0.6f, 1.6f);
  auto stain_tex = GradientTexture2D::create(
      Gradient::create({0.0f, 0.7f, 1.0f}, {Color(0.08f, 0.05f, 0.03f, 0.9f), Color(0.1f, 0.07f, 0.04f, 0.5f), Color(0, 0, 0, 0)}), 64,
      64, GradientTexture2D::Fill::RADIAL);
  stain->texture_albedo = stain_tex;

  // A row of cell bars in one instanced draw.
  auto bar = cylinder_mesh(0.035f, 0.035f, 3.2f, 10);
  auto bars = MultiMesh::create();
  bars->mesh = bar;
  bars->use_colors = true;
  bars->set_instance_count(17);
  for (int i = 0; i < 17; ++i) {
    Transform3D t;
    t.origin = Vec3(-4.0f + 0.5f * float(i), 1.6f, -4.2f);
    bars->set_instance_transform(i, t);
    bars->set_instance_color(i, Color(0.55f, 0.56f, 0.6f).lerp(Color(0.7f, 0.4f, 0.3f), float(i) / 16.0f));
  }
  auto* bar_row = root->make_child<MultiMeshInstance3D>("bars");
  bar_row->multimesh = bars;
  auto bar_mat = StandardMaterial3D::create();
  bar_mat->vertex_color_use_as_albedo = true;
  bar_mat->metallic = 0.6f;
  bar_mat->roughness = 0.45f;
  bar_row->material_override = bar_mat;

  // The cell's number over the bars.
  auto* label = root->make_child<Label3D>("label");
  label->text = "HÜCRE 7";
  label->font_size = 96;
  label->outline_size = 10;
  label->pixel_size = 0.006f;
  label->modulate = Color(1.0f, 0.85f, 0.3f);
  label->set_position({0, 3.55f, -5.8f});

  // A burst of sparks, already a moment old.
  auto* sparks = root->make_child<CPUParticles3D>("sparks");
  sparks->set_position({-2.4f, 1.4f, 2.0f});
  sparks->set_amount(70);
  sparks->lifetime = 1.4f;
  sparks->one_shot = true;
  sparks->explosiveness = 0.9f;
  sparks->direction = Vec3(0, 1, 0);
  sparks->spread = 70.0f;
  sparks->initial_velocity_min = 1.2f;
  sparks->initial_velocity_max = 2.8f;
  sparks->gravity = Vec3(0, -5, 0);
  sparks->scale_amount_min = 0.6f;
  sparks->scale_amount_max = 1.4f;
  sparks->color_ramp = Gradient::create({0.0f, 0.5f, 1.0f}, {Color(1, 0.95f, 0.7f), Color(1, 0.6f, 0.2f), Color(0.8f, 0.2f, 0.05f, 0)});
  auto spark_mat = StandardMaterial3D::create();
  spark_mat->unshaded = true;
  spark_mat->transparency = Transparency::ALPHA;
  spark_mat->blend_mode = BlendMode::ADD;
  spark_mat->billboard_mode = BillboardMode::PARTICLES;
  spark_mat->vertex_color_use_as_albedo = true;
  spark_mat->albedo_texture = GradientTexture2D::create(
      Gradient::create({0.0f, 1.0f}, {Color(1, 1, 1, 1), Color(1, 1, 1, 0)}), 32, 32, GradientTexture2D::Fill::RADIAL);
  spark_mat->disable_fog = true;
  auto spark_quad = std::make_shared<QuadMesh>();
  spark_quad->set_size(Vec2(0.09f));
  spark_quad->set_material(spark_mat);
  sparks->mesh = spark_quad;

  // A panel drawn by a custom shader.
  auto panel = ShaderMaterial::create(Shader::create(kPanelShader));
  quad(root, "panel", {3.4f, 1.7f, -5.84f}, {2.2f, 1.4f}, panel);

  // A mirror-like screen: a second camera in the same world renders into an off-screen viewport.
  auto* mirror_vp = root->make_child<SubViewport>("mirror_view");
  mirror_vp->set_size(320, 240);
  mirror_vp->render_target_update_mode = SubViewport::UpdateMode::ALWAYS;
  auto* mirror_cam = mirror_vp->make_child<Camera3D>("mirror_camera");
  mirror_cam->look_at_from_position(Vec3(-5.7f, 1.8f, 1.5f), Vec3(2.0f, 1.0f, -0.5f));
  mirror_cam->fov = 55;
  mirror_cam->make_current();
  // The mirror's camera has an environment of its own: its picture is tone mapped once more when
  // the main view shows it, so it is exposed a little brighter and without fog.
  auto mirror_env = std::make_shared<Environment>(*env);
  mirror_env->fog_enabled = false;
  mirror_env->tonemap_exposure = 1.6f;
  mirror_cam->environment = mirror_env;
  auto screen = StandardMaterial3D::create();
  screen->unshaded = true;
  screen->albedo_texture = mirror_vp->get_texture();
  // Mirrored left to right, as a mirror shows it.
  screen->uv1_scale = Vec3(-1, 1, 1);
  screen->uv1_offset = Vec3(1, 0, 0);
  auto* mirror = quad(root, "mirror", {-5.84f, 1.8f, 1.5f}, {2.4f, 1.8f}, screen);
  mirror->rotate_y(eng::PI<float> / 2);
  auto* frame = box(root, "mirror_frame", {-5.85f, 1.8f, 1.5f}, {0.02f, 2.0f, 2.6f}, metal);
  (void)frame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: render_demo OUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  std::string out = argv[1];
  int w = 960, h = 540;
  if (argc == 4) {
    char* end1 = nullptr;
    char* end2 = nullptr;
    long lw = std::strtol(argv[2], &end1, 10), lh = std::strtol(argv[3], &end2, 10);
    if (*end1 || *end2 || lw < 16 || lh < 16 || lw > 8192 || lh > 8192) {
      std::fprintf(stderr, "render_demo: WIDTH and HEIGHT must be whole numbers from 16 to 8192\n");
      return 2;
    }
    w = int(lw);
    h = int(lh);
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);

  Window window;
  Renderer renderer;
  if (!picture_tool::open_renderer(window, renderer, "render_demo", "render demo", w, h)) return 1;
  Label3D::set_text_rasterizer(rasterize_label);

  SceneTree tree;
  build(tree.get_root());
  // A quarter of a second of simulation, so the sparks are in flight; the mirror's texture is one
  // frame behind the scene it shows, so a few frames are drawn.
  for (int i = 0; i < 15; ++i) {
    tree.iteration(1.0 / 60.0);
    renderer.render_frame(tree.get_root(), 1.0 / 60.0);
  }
  const FrameStats& s = renderer.stats();
  std::printf("render_demo: %dx%d, %d draw calls, %lld primitives, %d objects, %d lights, %d shadow maps, "
              "%d viewports, %.1f MB video memory, %.2f ms CPU\n",
              w, h, s.draw_calls, s.primitives, s.objects, s.lights_visible, s.shadow_casters, s.viewports,
              double(s.video_memory) / (1024.0 * 1024.0), s.cpu_ms);
  if (!renderer.save_screenshot(out)) {
    std::fprintf(stderr, "render_demo: could not save %s\n", out.c_str());
    return 1;
  }
  std::printf("render_demo: saved %s\n", out.c_str());
  return 0;
}
