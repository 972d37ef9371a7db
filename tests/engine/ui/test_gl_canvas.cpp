// The canvas drawn by the GL renderer (headless llvmpipe): the same picture as the software
// rasteriser, clipping, canvas materials, and the GUI attached as the renderer's overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/raster.h"
#include "tests/engine/gl_window.h"
#include "tests/engine/ui/ui_test_env.h"

using namespace eng;

namespace {

// Channel k is 0 for red, 1 for green, 2 for blue and 3 for alpha, with red in the top byte. For
// 0x336699ff and k = 1 the shift is 16, which gives 0x66 = 102.
int ch(const Image& img, int x, int y, int k) { return int((img.get_rgba32(x, y) >> (24 - 8 * k)) & 0xff); }

// The window and renderer are shared by the whole suite, while the tree and the canvas are new for
// each test, so counters such as material_errors start afresh.
class GlCanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { volkaro::test::open_gl_window(window_, renderer_, "ui test", 200, 120); }
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. TearDown still runs, and resetting the
    // empty tree pointer does nothing.
    if (!renderer_) GTEST_SKIP() << "no GL context (offscreen video driver unavailable)";
    volkaro::test::use_source_font_map();
    tree = std::make_unique<SceneTree>();
    Viewport::main().set_current_camera(nullptr);
  }
  void TearDown() override { tree.reset(); }

  // Draws `list` as an overlay of one frame at w x h and reads the picture back.
  Image draw_gl(const DrawList& list, int w, int h) {
    window_->set_size(w, h);
    int id = renderer_->add_overlay_pass([&](int fw, int fh) { canvas.draw(list, fw, fh); });
    renderer_->render_frame(tree->get_root(), 1.0 / 60.0);
    // The pass captures list by reference, so it has to be gone before this call returns, or a
    // later frame would draw from a dead list.
    renderer_->remove_overlay_pass(id);
    auto img = renderer_->read_viewport(Viewport::main());
    // A fatal ASSERT cannot be used in a function that returns a value, hence the EXPECT and the
    // empty image as fallback.
    EXPECT_TRUE(img.has_value());
    return img ? *img : Image();
  }
  static DrawList list_of(Control& root, int w, int h) {
    // Pending layout is settled first, because the items are collected from the rects the controls
    // have at that moment.
    flush_layout();
    DrawList list;
    list.target_size = Vec2(float(w), float(h));
    build_draw_list(collect_canvas_items(&root), Transform2D(), list);
    return list;
  }

  static std::unique_ptr<Window> window_;
  static std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SceneTree> tree;
  CanvasRenderer canvas;
};

std::unique_ptr<Window> GlCanvasTest::window_;
std::unique_ptr<Renderer> GlCanvasTest::renderer_;

}  // namespace

TEST_F(GlCanvasTest, GpuPictureMatchesTheSoftwareRasteriser) {
  Control root;
  root.set_size({200, 120});
  auto* bg = root.make_child<ColorRect>(Color(0.1f, 0.1f, 0.15f));
  bg->set_rect({0, 0, 200, 120});
  auto* panel = root.make_child<Panel>();
  panel->set_rect({20, 15, 160, 90});
  auto style = std::make_shared<StyleBoxFlat>();
  style->bg_color = Color(0.2f, 0.5f, 0.9f);
  style->border_color = Color(1, 0.8f, 0.2f);
  style->set_border_width_all(3);
  style->set_corner_radius_all(14);
  panel->add_theme_stylebox_override("panel", style);
  auto* label = root.make_child<Label>("Şğİ ok");
  label->set_font_size(28);
  label->set_position({40, 40});

  DrawList list = list_of(root, 200, 120);
  Image gpu = draw_gl(list, 200, 120);
  // The rasteriser's picture is premultiplied, so it is converted before the comparison. The
  // background rect covers the full 200 x 120, so the colour each side clears to does not show.
  Image cpu = unpremultiply(rasterize_draw_list(list, 200, 120, Color(0, 0, 0, 1)));
  ASSERT_EQ(gpu.width(), 200);
  ASSERT_EQ(gpu.height(), 120);
  long long diff = 0;
  int far = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x)
      for (int k = 0; k < 3; ++k) {
        int d = std::abs(ch(gpu, x, y, k) - ch(cpu, x, y, k));
        diff += d;
        far += d > 96;
      }
  EXPECT_LT(double(diff) / (200 * 120 * 3), 3.0) << "mean channel difference";
  // There are 72000 colour samples, so at most 719 of them may differ by more than 96.
  EXPECT_LT(far, 200 * 120 * 3 / 100) << "only edge pixels may differ much";
  // Spot checks: fill, border, text pixels present on both.
  EXPECT_NEAR(ch(gpu, 150, 90, 2), 230, 6);
  EXPECT_NEAR(ch(gpu, 100, 16, 0), 255, 6);
  // Pixel (21, 16) lies inside the panel's rect but about 17.7 px from the corner circle's centre
  // at (34, 29). That is beyond the radius of 14, so the panel leaves it uncovered.
  EXPECT_EQ(ch(gpu, 21, 16, 2), ch(cpu, 21, 16, 2)) << "the rounded corner shows the background on both";
}

TEST_F(GlCanvasTest, ClipRectsBecomeScissorsAndBlendModesApply) {
  Control root;
  root.set_size({200, 120});
  auto* clip = root.make_child<Control>();
  clip->set_rect({50, 30, 40, 40});
  clip->set_clip_contents(true);
  // The green rect reaches far beyond its parent on all sides, so what is visible of it is the
  // parent's area, x 50 to 90 and y 30 to 70. The samples at x 45 and y 75 lie just outside.
  clip->make_child<ColorRect>(Color(0, 1, 0))->set_rect({-50, -50, 300, 300});
  auto* base = root.make_child<ColorRect>(Color(0.4f, 0, 0));
  base->set_rect({120, 0, 80, 120});
  auto* glow = root.make_child<ColorRect>(Color(0.4f, 0.4f, 0));
  glow->set_rect({120, 0, 80, 60});
  glow->set_blend_mode(CanvasBlend::ADD);
  DrawList list = list_of(root, 200, 120);
  Image img = draw_gl(list, 200, 120);
  EXPECT_EQ(ch(img, 70, 50, 1), 255);
  EXPECT_LT(ch(img, 45, 50, 1), 200);
  EXPECT_LT(ch(img, 70, 75, 1), 200);
  // Both rects have red 0.4, which is 102. At y 30 they overlap and add up to 204; at y 90 the
  // glow has ended and the base's 102 remains.
  EXPECT_NEAR(ch(img, 160, 30, 0), 204, 3);
  EXPECT_NEAR(ch(img, 160, 90, 0), 102, 3);
  EXPECT_EQ(canvas.last_draw_calls(), int(list.draw_calls()));
}

TEST_F(GlCanvasTest, CanvasMaterialRunsItsFragmentBodyAndABrokenOneDrawsPlain) {
  Control root;
  root.set_size({200, 120});
  auto* a = root.make_child<ColorRect>(Color(1, 1, 1));
  a->set_rect({0, 0, 100, 120});
  // A float parameter is read in the shader as the x of a vector. The body writes premultiplied
  // colour, hence the factor COLOR.a. Green comes out as 0.5 x 255, about 128.
  auto noise = std::make_shared<CanvasMaterial>("COLOR.rgb = vec3(0.0, strength.x, 0.0) * COLOR.a;");
  noise->set_param("strength", 0.5f);
  a->set_material(noise);
  auto* b = root.make_child<ColorRect>(Color(1, 0, 0));
  b->set_rect({100, 0, 100, 120});
  // This body does not compile. The rect must still appear in its own red, with the failure
  // counted once.
  b->set_material(std::make_shared<CanvasMaterial>("COLOR = not_a_thing;"));
  DrawList list = list_of(root, 200, 120);
  Image img = draw_gl(list, 200, 120);
  EXPECT_LT(ch(img, 50, 60, 0), 3);
  EXPECT_NEAR(ch(img, 50, 60, 1), 128, 3);
  EXPECT_GT(ch(img, 150, 60, 0), 250);
  EXPECT_EQ(canvas.material_errors(), 1);
}

TEST_F(GlCanvasTest, AttachedGuiDrawsItsLayersOverTheFrameScaledToTheWindow) {
  Gui gui(tree.get());
  gui.set_window_size(320, 180);  // a quarter of the design canvas
  auto* hud = tree->get_root()->make_child<CanvasLayer>(10);
  auto* full = hud->make_child<ColorRect>(Color(1, 0, 0));
  full->set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  auto* curtain = tree->get_root()->make_child<CanvasLayer>(128);
  auto* box = curtain->make_child<ColorRect>(Color(0, 0, 1));
  box->set_rect({0, 0, 640, 360});  // the top-left quarter of the canvas
  // Created last but with the lowest number, so its green would show at (240, 140) if creation
  // order decided.
  auto* below = tree->get_root()->make_child<CanvasLayer>(1);
  below->make_child<ColorRect>(Color(0, 1, 0))->set_rect({0, 0, 1280, 720});
  canvas.attach(*renderer_, gui);
  window_->set_size(320, 180);
  renderer_->render_frame(tree->get_root(), 1.0 / 60.0);
  auto img = renderer_->read_viewport(Viewport::main());
  // The canvas outlives the local gui, so it is detached before gui goes out of scope. Doing it
  // ahead of the ASSERTs covers their early return as well.
  canvas.detach();
  ASSERT_TRUE(img.has_value());
  ASSERT_EQ(img->width(), 320);
  EXPECT_GT(ch(*img, 40, 40, 2), 250) << "the curtain layer is on top";
  EXPECT_GT(ch(*img, 240, 140, 0), 250) << "the HUD layer covers the lower layer";
  EXPECT_LT(ch(*img, 240, 140, 1), 5);
  EXPECT_LT(ch(*img, 170, 100, 2), 5) << "the quarter box ends at the middle of the window";
  EXPECT_GE(canvas.last_draw_calls(), 1);
}
