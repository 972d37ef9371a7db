// Headless pixel tests: each checks a picture where a fault would show.
#include <gtest/gtest.h>
#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/shader.h"
#include "engine/render/surface_tool.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/test_env.h"

using namespace eng;
using namespace volkaro::test;

TEST_F(RenderTest, RedUnshadedQuadIsRed) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto quad = std::make_shared<QuadMesh>();
  quad->set_size({2, 2});
  auto* mi = scene()->make_child<MeshInstance3D>("quad");
  mi->set_mesh(quad);
  mi->material_override = unshaded(Color(1, 0, 0));
  Image img = render(64, 48);
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 48);
  EXPECT_GT(R(img, 32, 24), 240);
  EXPECT_LT(G(img, 32, 24), 10);
  EXPECT_LT(B(img, 32, 24), 10);
  // The corners show the grey background.
  EXPECT_NEAR(R(img, 0, 0), G(img, 0, 0), 2);
}

namespace {
std::shared_ptr<StandardMaterial3D> lit(Color c) {
  auto m = StandardMaterial3D::create();
  m->albedo_color = c;
  m->roughness = 1.0f;
  return m;
}
}  // namespace

TEST_F(RenderTest, LightCullMaskExcludesLayer) {
  add_camera({0, 0, 4}, {0, 0, 0});
  auto* left = add_box({-0.8f, 0, 0}, {1, 1, 1}, lit(Color(1, 1, 1)));
  auto* right = add_box({0.8f, 0, 0}, {1, 1, 1}, lit(Color(1, 1, 1)));
  left->set_layer_mask(1);
  right->set_layer_mask(2);
  auto* light = scene()->make_child<OmniLight3D>("light");
  light->set_position({0, 0, 2.5f});
  light->omni_range = 10;
  light->light_energy = 2;
  light->light_cull_mask = 1;  // lights layer 1 only
  auto env = Environment::create();
  env->background_color = Color(0, 0, 0);
  env->background_mode = Environment::Background::COLOR;
  scene()->make_child<WorldEnvironment>("env")->environment = env;
  Image img = render(64, 32);
  auto* cam = scene()->find_child_of_type<Camera3D>();
  Vec2 a = cam->unproject_position({-0.8f, 0, 0.5f}), b = cam->unproject_position({0.8f, 0, 0.5f});
  int lit_side = lum(img, int(a.x), int(a.y)), dark_side = lum(img, int(b.x), int(b.y));
  EXPECT_GT(lit_side, 60);
  EXPECT_LT(dark_side, 10);
}

TEST_F(RenderTest, FogDarkensFarBox) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0, 0, 0);
  env->fog_enabled = true;
  env->fog_light_color = Color(0, 0, 0);
  env->fog_density = 0.15f;
  env->fog_sky_affect = 0;
  scene()->make_child<WorldEnvironment>("env")->environment = env;
  auto* cam = add_camera({0, 0, 0}, {0, 0, -1});
  // Same apparent size: the far box is scaled with its distance.
  add_box({-0.6f, 0, -3}, {1, 1, 1}, unshaded(Color(1, 1, 1)));
  add_box({3, 0, -15}, {5, 5, 5}, unshaded(Color(1, 1, 1)));
  Image img = render(64, 32);
  Vec2 a = cam->unproject_position({-0.6f, 0, -2.5f}), b = cam->unproject_position({3, 0, -12.5f});
  int near_l = lum(img, int(a.x), int(a.y)), far_l = lum(img, int(b.x), int(b.y));
  EXPECT_GT(near_l, 100);
  EXPECT_LT(far_l, near_l - 40);
  EXPECT_GT(far_l, 0);
}

TEST_F(RenderTest, ShadowedPointDarkerThanLitPoint) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0, 0, 0);
  scene()->make_child<WorldEnvironment>("env")->environment = env;
  add_camera({3, 1, 3}, {-1.5f, 0, 0});
  auto floor = std::make_shared<PlaneMesh>();
  floor->set_size({8, 8});
  auto* fl = scene()->make_child<MeshInstance3D>("floor");
  fl->set_mesh(floor);
  fl->material_override = lit(Color(1, 1, 1));
  // A blocker above the left half of the floor.
  add_box({-1.5f, 1.5f, 0}, {1.2f, 0.2f, 1.2f}, lit(Color(1, 1, 1)));
  auto* spot = scene()->make_child<SpotLight3D>("spot");
  spot->look_at_from_position({-1.5f, 4, 0}, {-1.5f, 0, 0}, {0, 0, -1});
  spot->spot_range = 10;
  spot->spot_angle = 50;
  spot->light_energy = 3;
  spot->shadow_enabled = true;
  // The ground under the blocker vs a lit ground point in the cone.
  Image img = render(64, 64);
  auto cam = scene()->find_child_of_type<Camera3D>();
  Vec2 under = cam->unproject_position({-1.5f, 0, 0});
  Vec2 open = cam->unproject_position({-1.5f, 0, 2.0f});
  int shadowed = lum(img, int(under.x), int(under.y)), lit_l = lum(img, int(open.x), int(open.y));
  EXPECT_GT(lit_l, 40);
  EXPECT_LT(shadowed, lit_l / 2);
}

TEST_F(RenderTest, ViewportTextureShowsItsCameraView) {
  add_camera({0, 0, 3}, {0, 0, 0});
  // A sub-viewport with its own world holding a green quad, shown on a quad in the main world.
  auto* sv = add_sub_viewport(32, 32);
  auto q = std::make_shared<QuadMesh>();
  q->set_size({4, 4});
  auto* green = sv->make_child<MeshInstance3D>("green");
  green->set_mesh(q);
  green->material_override = unshaded(Color(0, 1, 0));
  add_screen(sv, {2, 2});
  Image img = render(64, 64);
  EXPECT_GT(G(img, 32, 32), 200);
  EXPECT_LT(R(img, 32, 32), 30);
  // The sub-viewport's own picture can be read back too.
  auto sub_img = sv->get_image();
  ASSERT_TRUE(sub_img.has_value());
  EXPECT_EQ(sub_img->width(), 32);
  EXPECT_GT(G(*sub_img, 16, 16), 200);
  // The main camera stays the main viewport's camera.
  EXPECT_EQ(Viewport::main().get_camera_3d()->get_name(), "cam");
}

TEST_F(RenderTest, AlphaScissorCutsTransparentTexels) {
  add_camera({0, 0, 3}, {0, 0, 0});
  // Left half opaque red, right half alpha 0.2: the right half must be cut to the background.
  Image tex(8, 8, Color(1, 0, 0, 1));
  tex.fill_rect({4, 0, 4, 8}, Color(1, 0, 0, 0.2f));
  auto m = StandardMaterial3D::create();
  m->unshaded = true;
  m->transparency = Transparency::ALPHA_SCISSOR;
  m->alpha_scissor_threshold = 0.5f;
  m->albedo_texture = ImageTexture::create(tex);
  m->texture_filter_linear = false;
  auto q = std::make_shared<QuadMesh>();
  q->set_size({4, 4});
  auto* mi = scene()->make_child<MeshInstance3D>("q");
  mi->set_mesh(q);
  mi->material_override = m;
  Image img = render(64, 64);
  EXPECT_GT(R(img, 16, 32), 240);
  EXPECT_LT(std::abs(R(img, 48, 32) - G(img, 48, 32)), 3);  // grey background, no red
}

TEST_F(RenderTest, ScreenshotIsValidPngOfRequestedSize) {
  add_camera({0, 0, 3}, {0, 0, 0});
  add_box({0, 0, 0}, {1, 1, 1}, unshaded(Color(0, 0, 1)));
  render(80, 50);
  std::string dir = make_temp_dir("shot");
  std::string path = dir + "/shot.png";
  ASSERT_TRUE(renderer_->save_screenshot(path));
  auto back = Image::load(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width(), 80);
  EXPECT_EQ(back->height(), 50);
  EXPECT_GT(B(*back, 40, 25), 240);
}

TEST_F(RenderTest, BrokenCustomShaderFallsBackVisibly) {
  add_camera({0, 0, 3}, {0, 0, 0});
  std::vector<std::string> logged;
  auto hook = add_error_hook([&](const ErrorEntry& e) { logged.push_back(e.message); });
  auto sh = Shader::create("uniform vec4 tint;\nvoid fragment() {\n  ALBEDO = tint.rgb +;\n}\n");
  auto m = ShaderMaterial::create(sh);
  add_box({0, 0, 0}, {1.5f, 1.5f, 1.5f}, m);
  auto* l = scene()->make_child<DirectionalLight3D>("sun");
  l->look_at_from_position({0, 0, 0}, {0, 0, -1});
  Image img = render(64, 64);
  remove_error_hook(hook);
  bool mentions_line = false;
  for (auto& s : logged)
    if (s.find("3") != std::string::npos && s.find("shader") != std::string::npos) mentions_line = true;
  EXPECT_TRUE(mentions_line);
  // The default material shows the box (lit grey), not the background.
  EXPECT_GT(lum(img, 32, 32), lum(img, 2, 2) + 30);
}

TEST_F(RenderTest, CustomShaderBuiltinsAndUniforms) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto sh = Shader::create(R"(
render_mode unshaded;
uniform vec4 tint : source_color = vec4(1.0, 0.0, 1.0, 1.0);
instance uniform float boost = 0.0;
void vertex() { VERTEX *= 2.0; }
void fragment() { ALBEDO = tint.rgb + vec3(0.0, boost, 0.0); }
)");
  auto m = ShaderMaterial::create(sh);
  auto q = std::make_shared<QuadMesh>();
  auto* mi = scene()->make_child<MeshInstance3D>("q");
  mi->set_mesh(q);
  mi->material_override = m;
  mi->set_instance_shader_parameter("boost", 1.0f);
  Image img = render(64, 64);
  // The vertex function doubled the quad: a pixel outside the 1x1 quad is covered.
  Vec2 p = scene()->find_child_of_type<Camera3D>()->unproject_position({0.8f, 0, 0});
  EXPECT_GT(R(img, int(p.x), 32), 240);
  EXPECT_GT(G(img, int(p.x), 32), 240);
  EXPECT_GT(B(img, int(p.x), 32), 240);
}

TEST_F(RenderTest, CustomShaderVaryingCarriesVertexValueToPixels) {
  // The second UV set's first component, 1 on every vertex, reaches the pixels only through the
  // declared varying: the quad turns red instead of black.
  add_camera({0, 0, 3}, {0, 0, 0});
  auto sh = Shader::create(R"(
render_mode unshaded;
varying float k;
void vertex() { k = UV2.x + 1.0; }
void fragment() { ALBEDO = vec3(k, 0.0, 0.0); }
)");
  auto* mi = scene()->make_child<MeshInstance3D>("q");
  mi->set_mesh(std::make_shared<QuadMesh>());
  mi->material_override = ShaderMaterial::create(sh);
  Image img = render(64, 64);
  EXPECT_GT(R(img, 32, 32), 240);
  EXPECT_LT(G(img, 32, 32), 20);
}

TEST_F(RenderTest, CustomShaderSamplesAChosenMipmapLevel) {
  // One-texel black and white stripes: the full-size level shows either, level 5 their mean.
  Image stripes(64, 64, Color(0, 0, 0, 1));
  for (int y = 0; y < 64; ++y)
    for (int x = 1; x < 64; x += 2) stripes.set_pixel(x, y, Color(1, 1, 1, 1));
  auto tex = ImageTexture::create(stripes);
  add_camera({0, 0, 1.2f}, {0, 0, 0});
  for (const char* lod : {"5.0", "0.0"}) {
    SCOPED_TRACE(lod);
    auto sh = Shader::create(std::string("render_mode unshaded;\nuniform sampler2D tex : filter_nearest;\n"
                                         "void fragment() { ALBEDO = textureLod(tex, UV, ") +
                             lod + ").rgb; }\n");
    auto m = ShaderMaterial::create(sh);
    m->set_shader_parameter("tex", std::shared_ptr<Texture>(tex));
    auto q = std::make_shared<QuadMesh>();
    q->set_size({2, 2});
    auto* mi = scene()->make_child<MeshInstance3D>("q");
    mi->set_mesh(q);
    mi->material_override = m;
    Image img = render(64, 64);
    // The mean 0.5 is shown in display terms (about 188); level 0 shows black or white.
    const int v = R(img, 32, 32);
    if (std::string(lod) == "5.0") {
      EXPECT_GT(v, 160);
      EXPECT_LT(v, 215);
    } else {
      EXPECT_TRUE(v < 20 || v > 235) << v;
    }
    mi->queue_free();
    tree_->iteration(0.0);
  }
}

// A light on the eye or on the line behind it sees each point along the view ray: the half
// vector equals the view vector, where rounding can push their dot product just past one.
TEST_F(RenderTest, ALightOnTheViewRayLightsTheSurfaceInsteadOfBlackingItOut) {
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  env->background_color = Color(0, 0, 0);
  scene()->make_child<WorldEnvironment>("env")->environment = env;
  add_camera({0, 0, 3}, {0, 0, 0});
  auto quad = std::make_shared<QuadMesh>();
  quad->set_size({8, 8});
  auto* mi = scene()->make_child<MeshInstance3D>("wall");
  mi->set_mesh(quad);
  auto m = lit(Color(0.8f, 0.8f, 0.8f));
  m->roughness = 0.4f;
  mi->material_override = m;
  auto* light = scene()->make_child<OmniLight3D>("light");
  light->omni_range = 10;
  light->light_energy = 2;
  struct Case {
    const char* where;
    Vec3 light;
  } cases[] = {{"at the eye", {0, 0, 3}}, {"behind the eye", {0, 0, 4.5f}}, {"beside the eye", {0.6f, 0.4f, 3}}};
  for (const Case& c : cases) {
    light->set_position(c.light);
    Image img = render(48, 48);
    int dark = 0;
    for (int y = 4; y < 44; y += 2)
      for (int x = 4; x < 44; x += 2)
        if (lum(img, x, y) < 20) ++dark;
    EXPECT_EQ(dark, 0) << c.where;
    EXPECT_GT(lum(img, 24, 24), 60) << c.where;
  }
}

// A row of twelve boxes, each under a small light of its own colour: more lights in all than one
// point takes. Drawn as separate draws, as one instanced call and as one merged mesh, the row
// must look the same, since each point is lit by the nearest lights that reach it, whether or
// not the limit of lights a point takes is reached.
TEST_F(RenderTest, LightingDoesNotDependOnHowDrawsAreGrouped) {
  enum class Grouping { Separate, Instanced, Merged };
  auto env = Environment::create();
  env->background_color = Color(0, 0, 0);
  env->background_mode = Environment::Background::COLOR;
  const Color colours[3] = {Color(1, 0.2f, 0.2f), Color(0.2f, 1, 0.2f), Color(0.2f, 0.2f, 1)};
  auto box = std::make_shared<BoxMesh>();
  box->set_size({0.8f, 0.8f, 0.8f});
  int cap = 8;
  auto picture = [&](Grouping how, int* calls) {
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    scene()->make_child<WorldEnvironment>("env")->environment = env;
    add_camera({0, 1.0f, 3.0f}, {0, 0, 0});
    renderer_->settings.auto_instancing = how == Grouping::Instanced;
    renderer_->settings.max_lights_per_object = cap;
    auto mat = lit(Color(1, 1, 1));
    SurfaceTool merged;
    merged.begin();
    for (int i = 0; i < 12; ++i) {
      const float x = -5.5f + float(i);
      if (how == Grouping::Merged) {
        merged.append_from(box->surface_get_arrays(0), Transform3D(Basis(1.0f), Vec3(x, 0, 0)));
      } else {
        auto* mi = scene()->make_child<MeshInstance3D>("box");
        mi->set_mesh(box);
        mi->material_override = mat;
        mi->set_position({x, 0, 0});
      }
      auto* l = scene()->make_child<OmniLight3D>("light");
      l->set_position({x, 0.9f, 0.5f});
      l->omni_range = 1.1f;
      l->light_energy = 3;
      l->light_color = colours[i % 3];
    }
    if (how == Grouping::Merged) {
      auto* mi = scene()->make_child<MeshInstance3D>("row");
      mi->set_mesh(merged.commit());
      mi->material_override = mat;
    }
    Image img = render(192, 64);
    *calls = renderer_->stats().draw_calls;
    renderer_->settings = RenderSettings{};
    return img;
  };
  // Each box is reached by its own light and its neighbours': a cap of two leaves one out.
  for (int c : {8, 2}) {
    cap = c;
    int separate_calls = 0, instanced_calls = 0, merged_calls = 0;
    const Image separate = picture(Grouping::Separate, &separate_calls);
    int lit_pixels = 0;
    for (int y = 0; y < separate.height(); ++y)
      for (int x = 0; x < separate.width(); ++x) lit_pixels += lum(separate, x, y) > 20;
    ASSERT_GT(lit_pixels, 1000) << "the row is lit and seen";
    for (Grouping how : {Grouping::Instanced, Grouping::Merged}) {
      const Image img = picture(how, how == Grouping::Instanced ? &instanced_calls : &merged_calls);
      int worst = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          worst = std::max({worst, std::abs(R(img, x, y) - R(separate, x, y)), std::abs(G(img, x, y) - G(separate, x, y)),
                            std::abs(B(img, x, y) - B(separate, x, y))});
      EXPECT_LE(worst, 3) << "cap " << c << " grouping " << int(how);
    }
    // The twelve copies went in one call, as the merged row does.
    EXPECT_EQ(instanced_calls, merged_calls) << "cap " << c;
    EXPECT_EQ(separate_calls, merged_calls + 11) << "cap " << c;
  }
}
