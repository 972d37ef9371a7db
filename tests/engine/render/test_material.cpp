// Standard-material switches and custom-shader text that must compile and show.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/shader.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

namespace {

// Vertical stripes: red on the left half of the texture, blue on the right.
std::shared_ptr<ImageTexture> halves() {
  Image img(8, 8, Color(0, 0, 1, 1));
  img.fill_rect({0, 0, 4, 8}, Color(1, 0, 0, 1));
  auto t = ImageTexture::create(std::move(img));
  return t;
}

// Counts the log entries made during its own lifetime. The hook holds a pointer to this object, so
// it must stay where it was built, and the destructor has to unhook it before that pointer goes
// stale.
struct WarningCount {
  WarningCount() {
    hook = add_error_hook([this](const ErrorEntry&) { ++n; });
  }
  ~WarningCount() { remove_error_hook(hook); }
  int n = 0;
  int hook;
};

}  // namespace

TEST_F(RenderTest, TriplanarMaterialsProjectTheTextureInObjectAndWorldSpace) {
  for (bool world : {false, true}) {
    SCOPED_TRACE(world ? "world" : "object");
    // Each pass starts from an empty tree so that the box of the previous pass is not in the
    // picture. The old nodes die here, which is why scene_ is pointed at a new node straight away.
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto m = unshaded(Color(1, 1, 1));
    m->albedo_texture = halves();
    m->texture_filter_linear = false;
    m->uv1_triplanar = true;
    m->uv1_world_triplanar = world;
    // One repeat per 2 m: the 2 m box front shows both halves once.
    m->uv1_scale = Vec3(0.5f);
    // With the scale, x from -1 to 1 on the front face becomes 0 to 1 across the texture. The
    // probes at -0.5 and 0.5 land on 0.25 and 0.75, the middle of the red and blue halves. The box
    // sits unturned at the origin, so object and world space must give the same picture.
    m->uv1_offset = Vec3(0.5f);
    // Has to exist before the render, since a program that fails to build is reported while it
    // runs.
    WarningCount warnings;
    add_box({0, 0, 0}, {2, 2, 2}, m);
    Image img = render(64, 64);
    EXPECT_EQ(warnings.n, 0) << "the triplanar program failed to build";
    // The probe points lie at z = 1, on the front face of the 2 m box; row 32 is the middle of the
    // 64-pixel picture.
    Vec2 left = scene()->find_child_of_type<Camera3D>()->unproject_position({-0.5f, 0, 1});
    Vec2 right = scene()->find_child_of_type<Camera3D>()->unproject_position({0.5f, 0, 1});
    EXPECT_GT(R(img, int(left.x), 32), 200);
    EXPECT_LT(B(img, int(left.x), 32), 60);
    EXPECT_GT(B(img, int(right.x), 32), 200);
    EXPECT_LT(R(img, int(right.x), 32), 60);
  }
}

TEST_F(RenderTest, CustomShaderHelpersMayUseFragmentNames) {
  add_camera({0, 0, 3}, {0, 0, 0});
  WarningCount warnings;
  // The helper reads WORLD_POSITION outside fragment(), which is the point of the test.
  // Multiplying it by zero keeps the name in use while the colour stays pure green.
  auto sh = Shader::create(R"(
render_mode unshaded;
vec3 shade() { return vec3(0.0, 1.0, 0.0) + WORLD_POSITION * 0.0; }
void vertex() { VERTEX *= 1.0; }
void fragment() { ALBEDO = shade(); }
)");
  auto* mi = add_box({0, 0, 0}, {1, 1, 1}, ShaderMaterial::create(sh));
  (void)mi;
  Image img = render(64, 64);
  EXPECT_EQ(warnings.n, 0);
  EXPECT_GT(G(img, 32, 32), 240);
  EXPECT_LT(R(img, 32, 32), 20);
}

TEST_F(RenderTest, AutomaticInstancingKeepsThePictureAndCutsDrawCalls) {
  add_camera({0, 1.5f, 7}, {0, 0.5f, 0});
  auto mat = StandardMaterial3D::create();
  mat->albedo_color = Color(0.8f, 0.8f, 0.8f);
  auto tri = StandardMaterial3D::create();
  tri->albedo_texture = ImageTexture::create(Image(4, 4, Color(0.6f, 0.9f, 0.6f)));
  tri->uv1_triplanar = true;
  add_box({0, -0.5f, 0}, {12, 0.2f, 6}, mat);
  // A row of equal boxes, lit by lights that each reach only some of them; one box sits on a
  // layer the left light must not touch.
  auto cube = std::make_shared<BoxMesh>();
  cube->set_size({0.6f, 0.6f, 0.6f});
  for (int i = 0; i < 8; ++i) {
    auto* b = scene()->make_child<MeshInstance3D>("cube");
    b->set_mesh(cube);
    // Neighbours alternate between two materials, so boxes that could share a draw are not next to
    // each other in the tree.
    b->material_override = i % 2 ? mat : tri;
    b->set_position({-3.5f + float(i), 0.3f, 0});
    // A different turn for each box makes a mixed-up instance transform visible in the comparison.
    b->rotate_y(0.3f * float(i));
    // This box stands at x = -2.5, right below the left light and well within its range. Only the
    // mask keeps it unlit by that light, so a batch that shared its neighbours' lights would
    // change the picture.
    if (i == 1) b->set_layer_mask(2);
  }
  auto* left = scene()->make_child<OmniLight3D>("left");
  left->set_position({-2.5f, 1.5f, 1});
  left->omni_range = 3;
  left->light_energy = 3;
  left->light_color = Color(1, 0.3f, 0.3f);
  left->light_cull_mask = 1;
  auto* right = scene()->make_child<OmniLight3D>("right");
  right->set_position({2.5f, 1.5f, 1});
  right->omni_range = 3;
  right->light_energy = 3;
  right->light_color = Color(0.3f, 0.3f, 1);
  // Only this switch differs between the two renders; the scene is left untouched.
  renderer_->settings.auto_instancing = false;
  Image plain = render(96, 64);
  int plain_calls = renderer_->stats().draw_calls;
  renderer_->settings.auto_instancing = true;
  Image batched = render(96, 64);
  int batched_calls = renderer_->stats().draw_calls;
  EXPECT_LT(batched_calls, plain_calls);
  // The largest difference in any one channel of any pixel. Two steps are allowed, so small
  // rounding differences pass but a wrongly lit box does not.
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      worst = std::max({worst, std::abs(R(plain, x, y) - R(batched, x, y)), std::abs(G(plain, x, y) - G(batched, x, y)),
                        std::abs(B(plain, x, y) - B(batched, x, y))});
  EXPECT_LE(worst, 2);
}

TEST_F(RenderTest, TextureRepeatIsPerMaterialEvenOnASharedTexture) {
  auto* cam = add_camera({0, 0, 3}, {0, 0, 0});
  auto tex = halves();
  // Both quads use the same texture object and get a material each, so the repeat setting cannot
  // be kept on the texture without one quad spoiling the other.
  auto quad_with = [&](float y, bool repeat) {
    auto m = unshaded(Color(1, 1, 1));
    m->albedo_texture = tex;
    m->texture_filter_linear = false;
    m->texture_repeat = repeat;
    m->uv1_scale = Vec3(2, 1, 1);  // the texture twice across the quad
    auto q = std::make_shared<QuadMesh>();
    q->set_size({2, 1});
    auto* mi = scene()->make_child<MeshInstance3D>("q");
    mi->set_mesh(q);
    mi->material_override = m;
    mi->set_position({0, y, 0});
  };
  quad_with(0.6f, true);
  quad_with(-0.6f, false);
  Image img = render(64, 64);
  // The third quarter of each quad: the second copy's red half, or the clamped edge's blue.
  Vec2 top = cam->unproject_position({0.25f, 0.6f, 0});
  Vec2 bottom = cam->unproject_position({0.25f, -0.6f, 0});
  // x = 0.25 is 0.625 of the way across the 2 m quad, so u is 1.25 after the scale. Repeating
  // brings that back to 0.25, which is red; clamping holds it at 1, the blue edge.
  EXPECT_GT(R(img, int(top.x), int(top.y)), 200);
  EXPECT_LT(B(img, int(top.x), int(top.y)), 60);
  EXPECT_GT(B(img, int(bottom.x), int(bottom.y)), 200);
  EXPECT_LT(R(img, int(bottom.x), int(bottom.y)), 60);
}

TEST_F(RenderTest, MipmapSwitchDecidesWhetherAFarCheckerAveragesOut) {
  // One-texel checks, squeezed eight texels to a pixel.
  Image img(128, 128, Color(0, 0, 0, 1));
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if ((x + y) % 2) img.set_pixel(x, y, Color(1, 1, 1, 1));
  auto tex = ImageTexture::create(std::move(img));
  // The texture is shared by both passes and only the material's switch changes, so the second
  // pass must not keep using the mipmaps of the first.
  for (bool mips : {true, false}) {
    SCOPED_TRACE(mips ? "mipmaps" : "no mipmaps");
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    auto* cam = add_camera({0, 0, 3}, {0, 0, 0});
    auto m = unshaded(Color(1, 1, 1));
    m->albedo_texture = tex;
    // Nearest filtering keeps the black and white texels from being blended, so any grey has to
    // come from the mipmaps.
    m->texture_filter_linear = false;
    m->texture_mipmaps = mips;
    auto q = std::make_shared<QuadMesh>();
    auto* mi = scene()->make_child<MeshInstance3D>("q");
    mi->set_mesh(q);
    mi->material_override = m;
    Image shot = render(64, 64);
    // World y points up and picture rows count down, so the lower left point has the larger row.
    // That is why the loop runs from b.y to a.y.
    Vec2 a = cam->unproject_position({-0.4f, -0.4f, 0}), b = cam->unproject_position({0.4f, 0.4f, 0});
    int extremes = 0, n = 0;
    for (int y = int(b.y); y <= int(a.y); ++y)
      for (int x = int(a.x); x <= int(b.x); ++x, ++n)
        if (lum(shot, x, y) < 30 || lum(shot, x, y) > 225) ++extremes;
    // Makes sure the tenths below mean something: at 60 pixels, fewer than 6 may be extreme with
    // mipmaps and more than 54 must be without.
    ASSERT_GT(n, 50);
    if (mips)
      EXPECT_LT(extremes, n / 10) << "a mipmapped checker far away is an even grey";
    else
      EXPECT_GT(extremes, n * 9 / 10) << "without mipmaps every pixel is one black or white texel";
  }
}

TEST_F(RenderTest, AlphaToCoverageTurnsScissoredAlphaIntoPartialCoverage) {
  // Coverage can only be partial with several samples per pixel. With four, an alpha of 0.5 keeps
  // about two.
  Viewport::main().msaa_3d = Viewport::Msaa::X4;
  for (bool a2c : {false, true}) {
    SCOPED_TRACE(a2c ? "alpha to coverage" : "plain scissor");
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto bg = std::make_shared<Environment>();
    bg->background_mode = Environment::Background::COLOR;
    // Over black, every sample the white box does not cover darkens the pixel.
    bg->background_color = Color(0, 0, 0, 1);
    scene()->make_child<WorldEnvironment>("env")->environment = bg;
    // Alpha exactly at the threshold: the scissor keeps the whole surface, coverage keeps half of
    // every pixel's samples.
    auto m = unshaded(Color(1, 1, 1, 0.5f));
    m->transparency = Transparency::ALPHA_SCISSOR;
    m->alpha_scissor_threshold = 0.5f;
    m->alpha_antialiasing = a2c;
    add_box({0, 0, 0}, {2, 2, 0.1f}, m);
    Image img = render(64, 64);
    int v = lum(img, 32, 32);
    // The band for coverage is wide because the grey value depends on how the samples are
    // resolved; it only has to be clearly neither black nor white.
    if (a2c)
      EXPECT_TRUE(v > 60 && v < 230) << v;
    else
      EXPECT_GT(v, 245);
  }
}

TEST_F(RenderTest, ClearCoatAddsASharpHighlightOverARoughSurface) {
  // Indexed by the loop's flag: 0 holds the plain ball, 1 the coated one.
  int centre[2];
  for (bool coat : {false, true}) {
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto m = StandardMaterial3D::create();
    m->albedo_color = Color(0.1f, 0.1f, 0.1f);
    m->roughness = 1.0f;
    m->clearcoat_enabled = coat;
    // The coat's strength and roughness are set in both passes, so the enabling flag alone makes
    // the difference.
    m->clearcoat = 1.0f;
    m->clearcoat_roughness = 0.2f;
    auto sphere = std::make_shared<SphereMesh>();
    auto* mi = scene()->make_child<MeshInstance3D>("ball");
    mi->set_mesh(sphere);
    mi->material_override = m;
    // Light from behind the camera: the highlight sits in the middle of the ball.
    auto* sun = scene()->make_child<DirectionalLight3D>("sun");
    sun->look_at_from_position({0, 0, 3}, {0, 0, 0});
    Image img = render(64, 64);
    // Takes the brightest pixel of a 9 by 9 window, so the highlight need not fall on one exact
    // pixel.
    centre[coat] = 0;
    for (int y = 28; y <= 36; ++y)
      for (int x = 28; x <= 36; ++x) centre[coat] = std::max(centre[coat], lum(img, x, y));
  }
  EXPECT_GT(centre[1], centre[0] + 60) << centre[0] << " vs " << centre[1];
}

TEST(Shader, EveryTextGetsAVersionNoOtherShaderHad) {
  // The renderer caches programs by shader identity and version; a shader made where a freed one
  // lived must not find the old program.
  std::uint64_t first = Shader::create("void fragment() { ALBEDO = vec3(1.0); }")->version();
  // The first shader was a temporary and is gone by now, so this one may be given the same
  // address.
  auto second = Shader::create("void fragment() { ALBEDO = vec3(0.0); }");
  // A count kept by each shader for itself would fail here, as both would start from the same
  // number.
  EXPECT_NE(second->version(), first);
  std::uint64_t before = second->version();
  second->set_code("void fragment() { ALBEDO = vec3(0.5); }");
  EXPECT_NE(second->version(), before);
  EXPECT_NE(second->version(), first);
}

// In the frame a material's textures are first uploaded, each still lands on its own unit: the
// albedo shows its own colours, not those of the normal map uploaded after it.
TEST_F(RenderTest, TheFirstFrameOfNewTexturesSamplesEachOnItsOwnUnit) {
  add_camera({0, 0, 3}, {0, 0, 0});
  scene()->make_child<eng::DirectionalLight3D>("sun")->look_at_from_position({1, 2, 3}, {0, 0, 0});
  auto mat = eng::StandardMaterial3D::create();
  mat->albedo_texture = eng::ImageTexture::create(eng::Image(4, 4, eng::Color(1, 0, 0, 1)));
  // A flat normal map: it leaves the surface normal about as it was, and its full blue would show
  // up at once if it were sampled as the albedo.
  mat->normal_texture = eng::ImageTexture::create(eng::Image(4, 4, eng::Color(0.5f, 0.5f, 1, 1)));
  mat->normal_enabled = true;
  add_box({0, 0, 0}, {1.5f, 1.5f, 0.2f}, mat);
  // The two renders run in this order, so the first is the frame that uploads the textures and the
  // second finds them ready.
  const eng::Image first = render(), second = render();
  EXPECT_GT(R(first, 32, 32), 40);
  EXPECT_LT(B(first, 32, 32), 20) << "no blue of the normal map in the albedo";
  EXPECT_NEAR(R(first, 32, 32), R(second, 32, 32), 2);
  EXPECT_NEAR(B(first, 32, 32), B(second, 32, 32), 2);
}
