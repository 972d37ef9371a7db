// How the environment finishes the picture: tone mapping, adjustments with the colour ramp,
// glow, transparent backgrounds.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

namespace {

// Black adds no light of its own, so what the tests read comes from the surface, its glow or its
// reflection. Each call makes a new object, which lets a case change it without touching the next.
std::shared_ptr<Environment> black_env() {
  auto e = Environment::create();
  e->background_mode = Environment::Background::COLOR;
  e->background_color = Color(0, 0, 0, 1);
  return e;
}

}  // namespace

TEST_F(RenderTest, EnvironmentFinishesTheColourOfAnUnshadedSurface) {
  struct Case {
    const char* name;
    Color surface;
    std::function<void(Environment&)> setup;
    std::function<void(int r, int g, int b)> check;
  };
  // 0.46 * 255 is about 117, the level expected when nothing alters it. Exposure works on the
  // linear value: 0.18 * 2 = 0.36, which encodes to about 0.634 or level 162, inside 160 +/- 5.
  // Doubling the encoded value would give 234 instead.
  const Color grey(0.46f, 0.46f, 0.46f);  // linear 0.18
  std::vector<Case> cases = {
      {"linear keeps the colour", grey, [](Environment&) {},
       [](int r, int, int) { EXPECT_NEAR(r, 117, 4); }},
      {"exposure doubles the light", grey, [](Environment& e) { e.tonemap_exposure = 2.0f; },
       [](int r, int, int) { EXPECT_NEAR(r, 160, 5); }},
      {"ACES lifts mid grey", grey, [](Environment& e) { e.tonemap_mode = Environment::ToneMapper::ACES; },
       [](int r, int, int) { EXPECT_GT(r, 150); }},
      {"a larger white point darkens under ACES", grey,
       [](Environment& e) {
         e.tonemap_mode = Environment::ToneMapper::ACES;
         // The previous case, with the default white point, must exceed 150; staying below 148
         // here shows that the white point made the difference.
         e.tonemap_white = 6.0f;
       },
       [](int r, int, int) { EXPECT_LT(r, 148); }},
      {"no saturation leaves grey", Color(1, 0, 0),
       [](Environment& e) {
         e.adjustment_enabled = true;
         // Only equality of the channels is checked, as the grey level itself depends on how the
         // channels are weighted.
         e.adjustment_saturation = 0.0f;
       },
       [](int r, int g, int b) {
         EXPECT_NEAR(r, g, 2);
         EXPECT_NEAR(g, b, 2);
       }},
      {"an inverting ramp turns red to cyan", Color(1, 0, 0),
       [](Environment& e) {
         e.adjustment_enabled = true;
         Image ramp(256, 1);
         // One texel per 8-bit level, and texel i holds 1 - i / 255. Looked up channel by channel,
         // red 255 becomes 0 while green and blue 0 become 255, which is cyan.
         for (int i = 0; i < 256; ++i) ramp.set_pixel(i, 0, Color(1 - i / 255.0f, 1 - i / 255.0f, 1 - i / 255.0f, 1));
         e.adjustment_color_correction = ImageTexture::create(std::move(ramp));
       },
       [](int r, int g, int b) {
         EXPECT_LT(r, 3);
         EXPECT_GT(g, 252);
         EXPECT_GT(b, 252);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree drops the last case's environment, camera and box, so the settings under test
    // cannot add up.
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto env = black_env();
    c.setup(*env);
    scene()->make_child<WorldEnvironment>("env")->environment = env;
    add_box({0, 0, 0}, {2, 2, 0.1f}, unshaded(c.surface));
    Image img = render(32, 32);
    c.check(R(img, 16, 16), G(img, 16, 16), B(img, 16, 16));
  }
}

TEST_F(RenderTest, GlowSpillsABrightSurfaceOntoItsSurroundings) {
  // Indexed by `glow`: 0 without, 1 with.
  int beside[2];
  for (bool glow : {false, true}) {
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 0, 3}, {0, 0, 0});
    auto env = black_env();
    env->glow_enabled = glow;
    env->glow_blend_mode = Environment::GlowBlend::ADDITIVE;
    env->glow_hdr_threshold = 1.0f;
    scene()->make_child<WorldEnvironment>("env")->environment = env;
    auto hot = StandardMaterial3D::create();
    hot->unshaded = true;
    // Black albedo leaves emission as the only source of colour. At 8 it is far above the glow
    // threshold of 1, while the black background stays below it.
    hot->albedo_color = Color(0, 0, 0);
    hot->emission_enabled = true;
    hot->emission = Color(1, 1, 1);
    hot->emission_energy_multiplier = 8.0f;
    add_box({0, 0, 0}, {0.3f, 0.3f, 0.1f}, hot);
    Image img = render(64, 64);
    EXPECT_GT(lum(img, 32, 32), 250);
    // The box is only about two pixels wide on either side of the centre, so nine pixels out there
    // is nothing but background and spilled light.
    beside[glow] = lum(img, 32 + 9, 32);
  }
  EXPECT_LT(beside[0], 5) << "without glow the black background stays black";
  EXPECT_GT(beside[1], beside[0] + 20);
}

TEST_F(RenderTest, AnInfiniteHighlightDoesNotBlackenTheGlowAroundIt) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto env = Environment::create();
  env->background_mode = Environment::Background::COLOR;
  // About level 128. Additive glow can only raise that, so a reading under 60 means that the
  // pixels were spoilt.
  env->background_color = Color(0.5f, 0.5f, 0.5f, 1);
  env->glow_enabled = true;
  env->glow_blend_mode = Environment::GlowBlend::ADDITIVE;
  env->glow_hdr_threshold = 1.0f;
  scene()->make_child<WorldEnvironment>("env")->environment = env;
  auto bad = StandardMaterial3D::create();
  bad->unshaded = true;
  bad->albedo_color = Color(0, 0, 0);
  bad->emission_enabled = true;
  bad->emission = Color(1, 1, 1);
  bad->emission_energy_multiplier = std::numeric_limits<float>::infinity();
  add_box({0, 0, 0}, {0.3f, 0.3f, 0.1f}, bad);
  Image img = render(64, 64);
  // Blurred, such a pixel would turn its whole neighbourhood into NaN, drawn as black.
  for (int dx : {6, 12, 20}) EXPECT_GT(lum(img, 32 + dx, 32), 60) << dx;
}

TEST_F(RenderTest, TransparentBackgroundLeavesAlphaWhereNothingWasDrawn) {
  auto* vp = scene()->make_child<SubViewport>("vp");
  vp->set_size(32, 32);
  // Its own world keeps the viewport's camera and box apart from the main scene.
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  // Nothing in the scene displays this viewport's picture, so it is told to update on every frame.
  vp->render_target_update_mode = SubViewport::UpdateMode::ALWAYS;
  auto* cam = vp->make_child<Camera3D>("cam");
  cam->look_at_from_position({0, 0, 3}, {0, 0, 0});
  cam->make_current();
  add_box({0, 0, 0}, {1, 1, 0.1f}, unshaded(Color(0, 1, 0)), vp);
  // Called for its side effect of drawing the sub-viewport; the main picture is dropped, and its
  // 16 x 16 size has no bearing on the 32 x 32 target read below.
  render(16, 16);
  auto img = vp->get_image();
  ASSERT_TRUE(img.has_value());
  // The box covers roughly pixels 13 to 19, so the corner is untouched and the centre is solid.
  EXPECT_EQ(A(*img, 1, 1), 0);
  EXPECT_EQ(A(*img, 16, 16), 255);
  EXPECT_GT(G(*img, 16, 16), 240);
}


TEST_F(RenderTest, ShinySurfacesReflectTheProceduralSky) {
  // A mirror facing the camera reflects the horizon; one facing up reflects the top.
  int facing[2], up[2];
  for (bool sky : {false, true}) {
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    add_camera({0, 1.2f, 3}, {0, 0.6f, 0});
    auto env = black_env();
    auto s = std::make_shared<ProceduralSky>();
    s->sky_top_color = Color(0, 0, 1);
    s->sky_horizon_color = Color(1, 0, 0);
    s->ground_horizon_color = Color(1, 0, 0);
    s->ground_bottom_color = Color(0, 0, 0);
    env->sky = s;
    // The background stays black in both passes and only the reflection source changes, so any
    // colour gained comes from the sky's reflection.
    env->reflected_light_source = sky ? Environment::ReflectionSource::SKY : Environment::ReflectionSource::BACKGROUND;
    scene()->make_child<WorldEnvironment>("env")->environment = env;
    auto chrome = StandardMaterial3D::create();
    // Full metal has no diffuse part and there is no light, so the surfaces show only what they
    // reflect.
    chrome->metallic = 1.0f;
    chrome->roughness = 0.0f;
    auto* wall = add_box({0, 1.2f, -0.5f}, {3, 1.2f, 0.1f}, chrome);
    auto* floor = add_box({0, 0, 0.5f}, {3, 0.1f, 1.5f}, chrome);
    (void)wall, (void)floor;
    Image img = render(64, 64);
    Camera3D* cam = scene()->find_child_of_type<Camera3D>();
    // Both points lie on the visible faces: the wall's front is at z -0.5 + 0.05 = -0.45 and the
    // floor's top at y 0.05.
    Vec2 w = cam->unproject_position({0, 1.2f, -0.45f});
    Vec2 f = cam->unproject_position({0, 0.05f, 0.8f});
    facing[sky] = R(img, int(w.x), int(w.y));
    up[sky] = B(img, int(f.x), int(f.y));
  }
  EXPECT_LT(facing[0], 10);
  EXPECT_LT(up[0], 10);
  EXPECT_GT(facing[1], 120) << "the wall shows the red horizon";
  // The view ray hits the wall level and returns level, to the pure horizon. On the floor it drops
  // 1.15 over 2.2 and leaves at about 28 degrees, part way from red to blue, so the limit is lower
  // than the wall's.
  EXPECT_GT(up[1], 60) << "the floor shows the blue top";
}

}  // namespace volkaro::test
