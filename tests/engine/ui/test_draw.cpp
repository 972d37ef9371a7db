// Canvas drawing on the CPU: draw order of layers and z, batching, rounded borders and text in
// pixels, texture stretch modes, gradients and 2D particles.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/cpu_particles_2d.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/gradient.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/raster.h"
#include "tests/engine/ui/ui_test_env.h"

using namespace eng;

namespace {

// Picks one 8-bit channel, with k = 0 to 3 for red, green, blue and alpha, red being the top byte.
// For 0x11223344 and k = 1 the shift is 16, which leaves 0x1122, and the mask gives 0x22.
int channel(const Image& img, int x, int y, int k) { return int((img.get_rgba32(x, y) >> (24 - 8 * k)) & 0xff); }

// Gives each test a fresh 200 x 120 root control that is in no SceneTree, so tests lay out and
// render it by direct calls.
class DrawTest : public ::testing::Test {
 protected:
  // The font map is set before any control is made, so labels in the tests find their fonts
  // through it.
  void SetUp() override {
    volkaro::test::use_source_font_map();
    root = std::make_unique<Control>();
    root->set_size({200, 120});
  }
  // Owns the controls the tests add; the raw pointers they keep are borrowed from it.
  std::unique_ptr<Control> root;
};

}  // namespace

// Layer number decides first, then creation order between equal layers, then z within a layer. So
// c_front with z 5 still comes before d with z 0, because d belongs to the second layer numbered
// 60.
TEST_F(DrawTest, LayersDrawByNumberThenCreationAndItemsByZ) {
  Node top;
  auto* hud = top.make_child<CanvasLayer>(10);
  auto* curtain = top.make_child<CanvasLayer>(128);
  auto* dialogs = top.make_child<CanvasLayer>(60);
  auto* dialogs2 = top.make_child<CanvasLayer>(60);
  auto* loose = top.make_child<ColorRect>();  // no layer: layer 0
  auto* a = hud->make_child<ColorRect>();
  auto* b = curtain->make_child<ColorRect>();
  auto* c = dialogs->make_child<ColorRect>();
  auto* d = dialogs2->make_child<ColorRect>();
  // Made after d on purpose: items must be grouped by layer, not by the order in which they were
  // created.
  auto* c_front = dialogs->make_child<ColorRect>();
  auto* c_back = dialogs->make_child<ColorRect>();
  c_front->set_z_index(5);
  c_back->set_z_index(-1);
  std::vector<CanvasItem*> order;
  // The collected order is the drawing order, so later entries lie on top.
  for (auto& it : collect_canvas_items(&top)) order.push_back(it.item);
  std::vector<CanvasItem*> want = {loose, a, c_back, c, c_front, d, b};
  EXPECT_EQ(order, want);

  // Hiding a layer drops its three rectangles, whatever their z, and leaves the rest in order.
  dialogs->hide();
  order.clear();
  for (auto& it : collect_canvas_items(&top)) order.push_back(it.item);
  EXPECT_EQ(order, (std::vector<CanvasItem*>{loose, a, d, b}));
}

TEST_F(DrawTest, RoundedBorderLeavesCornersClearAndDrawsBorderAndFill) {
  auto* panel = root->make_child<Panel>();
  panel->set_rect({10, 10, 120, 80});
  auto style = std::make_shared<StyleBoxFlat>();
  style->bg_color = Color(0, 0, 1);
  style->border_color = Color(1, 0, 0);
  style->set_border_width_all(4);
  style->set_corner_radius_all(20);
  panel->add_theme_stylebox_override("panel", style);
  // Rendering yields colour multiplied by alpha. Dividing it out again lets half-covered edge
  // pixels be tested for their true colour.
  Image img = unpremultiply(render_to_image(root.get(), 200, 120));

  auto alpha = [&](int x, int y) { return channel(img, x, y, 3); };
  // The corner's arc is centred at (30, 30) with radius 20. The middle of pixel (11, 11) is 18.5
  // away on both axes, about 26 in all, so it lies outside.
  EXPECT_EQ(alpha(11, 11), 0) << "the corner outside the radius is empty";
  EXPECT_EQ(alpha(128, 88), 0);
  // Straight edges: border colour; inside: fill.
  EXPECT_GT(channel(img, 70, 11, 0), 200);
  // Row 11 is the second row of the panel and so within the 4 px border; red without blue means
  // the fill does not show through.
  EXPECT_LT(channel(img, 70, 11, 2), 60);
  EXPECT_GT(channel(img, 11, 50, 0), 200);
  EXPECT_GT(channel(img, 70, 50, 2), 240);
  EXPECT_LT(channel(img, 70, 50, 0), 10);
  // Along the diagonal of a corner the border sits about radius * (1 - 1/sqrt 2) in.
  int first_red = -1;
  // Walks inwards from the panel's corner to the first pixel that is more than half covered.
  for (int k = 0; k < 20; ++k)
    if (alpha(10 + k, 10 + k) > 128) {
      first_red = k;
      break;
    }
  // 20 * (1 - 0.707) is about 5.9, hence 6 with a pixel of tolerance.
  EXPECT_NEAR(first_red, 6, 1);
  EXPECT_GT(channel(img, 10 + first_red, 10 + first_red, 0), 150);
  // Anti-aliased: partly covered pixels along the curve of the corner.
  int partial = 0;
  // Looks only at the 20 x 20 square that holds the top left arc. A hard-edged corner would have
  // hardly any values between 10 and 245.
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) partial += alpha(x, y) > 10 && alpha(x, y) < 245;
  EXPECT_GT(partial, 10);
}

TEST_F(DrawTest, ShadowIsDrawnOutsideTheBoxAndBehindIt) {
  auto* panel = root->make_child<Panel>();
  panel->set_rect({40, 30, 80, 40});
  auto style = std::make_shared<StyleBoxFlat>();
  style->bg_color = Color(1, 1, 1);
  style->shadow_color = Color(0, 0, 0, 1);
  style->shadow_size = 8;
  style->shadow_offset = {6, 6};
  panel->add_theme_stylebox_override("panel", style);
  Image img = render_to_image(root.get(), 200, 120);
  // The box ends at x = 120, y = 70. Moved by 6 the shadow's own box ends at 126 and 76, so pixel
  // (125, 75) can be darkened by the shadow alone.
  EXPECT_GT(channel(img, 125, 75, 3), 40) << "shadow below right";
  EXPECT_EQ(channel(img, 20, 10, 3), 0);
  // The shadow is black and the box white, so any shadow drawn over the box would lower this
  // value.
  EXPECT_EQ(channel(img, 80, 50, 0), 255) << "the box covers its own shadow";
}

TEST_F(DrawTest, TextRendersInItsColourAndGrowsWithSize) {
  // Renders the text in a root of its own and returns the number of pixels more than half opaque;
  // red and blue receive how many of those are strong in that channel.
  auto count_lit = [&](int size, Color color, int& red, int& blue) {
    Control r;
    r.set_size({400, 120});
    auto* l = r.make_child<Label>("Işık şğüİ");
    l->set_font_size(size);
    l->set_font_color(color);
    l->set_position({5, 5});
    Image img = unpremultiply(render_to_image(&r, 400, 120));
    int lit = 0;
    // Cleared on each call, since the second measurement reuses the variables of the first.
    red = blue = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 400; ++x)
        if (channel(img, x, y, 3) > 128) {
          lit++;
          red += channel(img, x, y, 0) > 200;
          blue += channel(img, x, y, 2) > 200;
        }
    return lit;
  };
  int red = 0, blue = 0;
  int small = count_lit(16, Color(1, 0, 0), red, blue);
  EXPECT_GT(small, 100);
  // A tenth of the pixels may miss the threshold, but no blue may appear in red text.
  EXPECT_GT(red, small * 9 / 10);
  EXPECT_EQ(blue, 0);
  int big = count_lit(40, Color(0, 0, 1), red, blue);
  // Area grows with the square of the size: 40 / 16 = 2.5, squared 6.25. A factor of 4 leaves room
  // for hinting and thin strokes.
  EXPECT_GT(big, small * 4);
  EXPECT_GT(blue, big * 9 / 10);
}

TEST_F(DrawTest, EmojiDrawsInItsOwnColours) {
  auto* l = root->make_child<Label>("\xf0\x9f\x94\xa5");  // fire
  l->set_font_size(64);
  l->set_font_color(Color(1, 1, 1));
  Image img = unpremultiply(render_to_image(root.get(), 200, 120));
  // White text has full blue and fails the blue < 100 test, so only pixels with the glyph's own
  // colours are counted.
  int coloured = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x)
      if (channel(img, x, y, 3) > 200 && channel(img, x, y, 0) > 180 && channel(img, x, y, 2) < 100) coloured++;
  EXPECT_GT(coloured, 100) << "the flame is orange, not the white text colour";
}

TEST_F(DrawTest, ClipContentsCutsChildrenAtTheEdge) {
  auto* clip = root->make_child<Control>();
  clip->set_rect({20, 20, 50, 50});
  clip->set_clip_contents(true);
  auto* big = clip->make_child<ColorRect>(Color(0, 1, 0));
  // Placed at -20 inside a parent at 20, the child starts at the canvas origin and would fill the
  // whole picture if it were not cut.
  big->set_rect({-20, -20, 200, 200});
  Image img = render_to_image(root.get(), 200, 120);
  EXPECT_EQ(channel(img, 45, 45, 1), 255);
  // The clip covers pixels 20 to 69 on both axes: 20 is the first one kept, 19 and 70 are the
  // first ones lost.
  EXPECT_EQ(channel(img, 20, 20, 1), 255);
  EXPECT_EQ(channel(img, 19, 45, 3), 0);
  EXPECT_EQ(channel(img, 70, 45, 3), 0);
  EXPECT_EQ(channel(img, 45, 70, 3), 0);
}

TEST_F(DrawTest, ModulateReachesChildrenAndSelfModulateDoesNot) {
  auto* parent = root->make_child<ColorRect>(Color(1, 1, 1));
  parent->set_rect({0, 0, 50, 50});
  auto* child = parent->make_child<ColorRect>(Color(1, 1, 1));
  // Sits beside the parent rather than on it, so x = 10 samples the parent alone and x = 70 the
  // child alone.
  child->set_rect({60, 0, 50, 50});
  parent->set_self_modulate(Color(1, 0, 0));
  Image img = render_to_image(root.get(), 200, 120);
  // Red tint on white removes green from the parent; the child keeps its full green because
  // self-modulate stops at the parent.
  EXPECT_EQ(channel(img, 10, 10, 1), 0);
  EXPECT_EQ(channel(img, 70, 10, 1), 255);
  // Back to white, so the next picture shows the effect of modulate only.
  parent->set_self_modulate(Color(1, 1, 1));
  parent->set_modulate(Color(0, 0, 1));
  img = render_to_image(root.get(), 200, 120);
  EXPECT_EQ(channel(img, 70, 10, 0), 0);
  EXPECT_EQ(channel(img, 70, 10, 2), 255);
}

TEST_F(DrawTest, AdditiveBlendBrightensWhatIsBelow) {
  auto* base = root->make_child<ColorRect>(Color(0.4f, 0.2f, 0, 1));
  base->set_rect({0, 0, 100, 100});
  auto* glow = root->make_child<ColorRect>(Color(0.4f, 0.4f, 0.4f, 1));
  // Covers just the left half of the base, leaving x = 75 as the untouched reference.
  glow->set_rect({0, 0, 50, 100});
  glow->set_blend_mode(CanvasBlend::ADD);
  Image img = render_to_image(root.get(), 200, 120);
  // Red adds up to 0.4 + 0.4 = 0.8, or 204 of 255, and green to 0.2 + 0.4 = 0.6, or 153. Ordinary
  // blending of an opaque glow would give 102 for both.
  EXPECT_NEAR(channel(img, 25, 50, 0), 204, 2);
  EXPECT_NEAR(channel(img, 25, 50, 1), 153, 2);
  EXPECT_NEAR(channel(img, 75, 50, 0), 102, 2);
}

TEST_F(DrawTest, ManyLabelsAndPanelsBatchIntoFewDrawCalls) {
  auto style = std::make_shared<StyleBoxFlat>();
  style->set_corner_radius_all(6);
  for (int i = 0; i < 60; ++i) {
    auto* p = root->make_child<Panel>();
    p->add_theme_stylebox_override("panel", style);
    p->set_rect({float(i % 10) * 20, float(i / 10) * 20, 18, 18});
    auto* l = p->make_child<Label>("Oyuncu " + std::to_string(i));
    // Three font sizes are mixed, so glyphs of different sizes have to share batches too.
    l->set_font_size(10 + i % 3);
  }
  // No frame runs here, so pending layout is settled by hand before the items are collected.
  flush_layout();
  DrawList list;
  build_draw_list(collect_canvas_items(root.get()), Transform2D(), list);
  // More than 360 indices shows there is real geometry, so the low number of draw calls below
  // cannot come from an empty list.
  EXPECT_GT(list.indices.size(), 60u * 6u);
  EXPECT_LE(list.draw_calls(), 3u) << "plain shapes and glyphs from one atlas page share batches";
}

TEST_F(DrawTest, TextureRectStretchModesPlaceTheImage) {
  auto tex = ImageTexture::create(Image(40, 20, Color(1, 1, 1)));
  TextureRect tr;
  tr.set_texture(tex);
  using SM = TextureRect::StretchMode;
  struct Case {
    SM mode;
    Rect2 dst;
    Rect2 src;
  } cases[] = {
      {SM::SCALE, {0, 0, 100, 100}, {0, 0, 40, 20}},
      {SM::KEEP, {0, 0, 40, 20}, {0, 0, 40, 20}},
      {SM::KEEP_CENTERED, {30, 40, 40, 20}, {0, 0, 40, 20}},
      {SM::KEEP_ASPECT, {0, 0, 100, 50}, {0, 0, 40, 20}},
      {SM::KEEP_ASPECT_CENTERED, {0, 25, 100, 50}, {0, 0, 40, 20}},
      {SM::KEEP_ASPECT_COVERED, {0, 0, 100, 100}, {10, 0, 20, 20}},
  };
  // A 40 x 20 image goes into a 100 x 100 box. Fitting scales by the smaller ratio, 100 / 40 =
  // 2.5, giving 100 x 50, and centring adds (100 - 50) / 2 = 25. Covering scales by the larger,
  // 100 / 20 = 5, so only 20 source pixels fit across, taken from (40 - 20) / 2 = 10.
  for (const Case& c : cases) {
    tr.set_stretch_mode(c.mode);
    Rect2 dst, src;
    bool tile;
    tr.compute_draw({100, 100}, dst, src, tile);
    EXPECT_EQ(dst, c.dst) << int(c.mode);
    EXPECT_EQ(src, c.src) << int(c.mode);
  }
}

TEST(GradientTest, RampsAndImages) {
  Gradient g{{0.0f, Color(1, 0, 0, 1)}, {1.0f, Color(0, 0, 1, 0)}};
  // A position before the first point takes that point's colour instead of extrapolating.
  EXPECT_EQ(g.sample(-1).r, 1);
  EXPECT_NEAR(g.sample(0.5f).r, 0.5f, 1e-5f);
  EXPECT_NEAR(g.sample(0.5f).a, 0.5f, 1e-5f);
  // Inserted between the two existing points, so 0.75 now lies halfway from green to transparent
  // blue and its green is 0.5.
  g.add_point(0.5f, Color(0, 1, 0, 1));
  EXPECT_EQ(g.sample(0.5f).g, 1);
  EXPECT_NEAR(g.sample(0.75f).g, 0.5f, 1e-5f);

  Gradient bw;  // black to white
  // The end points are fractions of the image, so this ramp runs from left to right and every row
  // is alike.
  Image lin = make_gradient_image(bw, 64, 4, GradientFill::LINEAR, {0, 0}, {1, 0});
  EXPECT_LT(lin.get_pixel(0, 2).r, 0.05f);
  EXPECT_GT(lin.get_pixel(63, 2).r, 0.95f);
  EXPECT_NEAR(lin.get_pixel(0, 0).r, lin.get_pixel(0, 3).r, 1e-6f) << "constant across the run";
  // The first point is the centre and the second lies on the rim, half the image width away, so
  // column 0 of the middle row reaches the last colour.
  Image rad = make_gradient_image(bw, 64, 64, GradientFill::RADIAL, {0.5f, 0.5f}, {1.0f, 0.5f});
  EXPECT_LT(rad.get_pixel(32, 32).r, 0.05f);
  EXPECT_GT(rad.get_pixel(0, 32).r, 0.95f);
  // Both pixels are 16 away from the centre, one straight up and one to the left.
  EXPECT_NEAR(rad.get_pixel(32, 16).r, rad.get_pixel(16, 32).r, 0.02f) << "round";
}

TEST(Particles2DTest, OneShotBurstLivesItsLifetimeThenFinishesAndFrees) {
  SceneTree tree;
  auto* p = tree.get_root()->make_child<CPUParticles2D>();
  p->amount = 160;
  p->lifetime = 0.5;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->direction = {0, -1};
  p->spread = 30;
  p->initial_velocity_min = 200;
  p->initial_velocity_max = 300;
  p->gravity = {0, 500};
  p->free_on_finish = true;
  p->color_ramp = std::make_shared<Gradient>(Gradient{{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}});
  // Turns invalid when the node is freed, which p cannot tell; after the burst it must be asked
  // before p is used.
  Ref<CPUParticles2D> ref(p);
  int finished = 0;
  p->finished.connect([&] { finished++; });
  p->set_emitting(true);
  tree.iteration(1.0 / 60.0);
  EXPECT_EQ(p->get_alive_count(), 160) << "explosiveness 1 emits the whole amount at once";
  for (auto& q : p->particles()) {
    EXPECT_LT(q.velocity.y, 0) << "upwards, within the spread";
    // The tangent of 30 degrees is about 0.577, so 0.6 is just wide enough for the edge of the
    // cone. Negative y points up.
    EXPECT_LE(std::fabs(q.velocity.x), std::fabs(q.velocity.y) * 0.6f);
  }
  // With the first one this makes 21 steps of 1/60, or 0.35 s, still short of the 0.5 s lifetime,
  // so all 160 must be alive.
  for (int i = 0; i < 20; ++i) tree.iteration(1.0 / 60.0);
  EXPECT_EQ(p->get_alive_count(), 160);
  EXPECT_FALSE(p->get_geometry().empty());
  // Up to 30 more steps reach 0.85 s, well past the lifetime. The loop ends as soon as the emitter
  // has freed itself.
  for (int i = 0; i < 30 && ref.valid(); ++i) tree.iteration(1.0 / 60.0);
  // Exactly one signal: finishing must not be reported again on later steps.
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(ref.valid()) << "freed itself when done";
}

TEST(Particles2DTest, SpreadBirthsOverTheLifetimeAndKeepCycling) {
  CPUParticles2D p;
  p.amount = 10;
  p.lifetime = 1.0;
  p.explosiveness = 0;
  p.gravity = {0, 0};
  p.initial_velocity_min = p.initial_velocity_max = 100;
  p.set_emitting(true);
  p.advance(0.05);
  // Ten births spread over 1 s come every 0.1 s, the first at 0. At 0.05 s only that one has
  // happened; at 0.55 s those at 0, 0.1, 0.2, 0.3, 0.4 and 0.5 have, which makes 6.
  EXPECT_EQ(p.get_alive_count(), 1);
  p.advance(0.5);
  EXPECT_EQ(p.get_alive_count(), 6);
  // Two more seconds, so every particle has ended its life and been born again at least once.
  for (int i = 0; i < 40; ++i) p.advance(0.05);
  EXPECT_EQ(p.get_alive_count(), 10) << "a looping emitter keeps the whole amount alive";
  EXPECT_TRUE(p.is_emitting());
  // At 100 units per second without gravity, a particle living 1 s gets no further than 100. One
  // that kept its old position on rebirth would exceed that.
  for (auto& q : p.particles()) EXPECT_LE(glm::length(q.position), 100.0f + 1e-3f);
}

TEST_F(DrawTest, TextIsRasterisedAtTheScaleItIsShownAt) {
  auto* l = root->make_child<Label>("Ş");
  l->set_font_size(20);
  // The glyph quad's extent in atlas pixels against its extent on the canvas.
  auto texels_per_unit = [&] {
    flush_layout();
    // Asks for new geometry, so the measurement reflects the oversampling in force now and not
    // that of an earlier call.
    l->queue_redraw();
    const CanvasGeometry& g = l->get_geometry();
    EXPECT_GE(g.vertices.size(), 4u);
    // EXPECT does not stop the function, so this guards the indexing below; 0 then fails the
    // comparison in the caller.
    if (g.vertices.size() < 4) return 0.0f;
    // Texture coordinates are fractions of an atlas page; times the page size they become atlas
    // pixels.
    float du = (g.vertices[1].uv.x - g.vertices[0].uv.x) * float(GlyphAtlas::PAGE_SIZE);
    float dx = g.vertices[1].pos.x - g.vertices[0].pos.x;
    return du / dx;
  };
  EXPECT_NEAR(texels_per_unit(), 1.0f, 1e-3f);
  {
    // The block limits the Gui's life: its window size raises the shared oversampling to 2, and
    // the check after the block expects 1 again once it is gone.
    Gui gui;
    gui.set_window_size(2560, 1440);
    EXPECT_EQ(get_text_oversampling(), 2.0f);
    EXPECT_NEAR(texels_per_unit(), 2.0f, 0.05f);
    // The layout is that of the canvas size: the label is as wide as before.
  }
  EXPECT_EQ(get_text_oversampling(), 1.0f);
  // Oversampling may change how sharply glyphs are drawn but not how wide the text is laid out,
  // hence the exact comparison.
  float w1 = l->get_combined_minimum_size().x;
  set_text_oversampling(3.0f);
  EXPECT_EQ(l->get_combined_minimum_size().x, w1);
  // The setting is global, so it is put back before the pictures below are rendered.
  set_text_oversampling(1.0f);

  // Scaled pictures of a tree get sharp text too: a 3x picture has about 9x the lit pixels
  // and few of them half-covered.
  Image one = render_to_image(root.get(), 60, 40, 1.0f);
  // Three times the pixels for three times the scale, so both pictures show the same 60 x 40 part
  // of the canvas.
  Image three = render_to_image(root.get(), 180, 120, 3.0f);
  auto lit = [](const Image& img, int& partial) {
    int n = 0;
    partial = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        int a = channel(img, x, y, 3);
        n += a > 128;
        partial += a > 20 && a < 235;
      }
    return n;
  };
  int p1 = 0, p3 = 0;
  // Counts fully lit and half-covered pixels separately, as sharpness is judged by their ratio.
  int n1 = lit(one, p1), n3 = lit(three, p3);
  // Three times the width and three times the height make 9 times the area.
  EXPECT_NEAR(double(n3) / n1, 9.0, 2.0);
  // The outline grows about 3 times while the area grows 9 times, so the share of edge pixels must
  // fall. Merely enlarging the small picture would keep blurred edges.
  EXPECT_LT(double(p3) / n3, double(p1) / n1) << "edges are no blurrier than at 1x";
  // Rendering at scale 3 must not leave its oversampling behind for later drawing.
  EXPECT_EQ(get_text_oversampling(), 1.0f);
}

TEST_F(DrawTest, PictureOfATreeIsPremultipliedAndDrawsBackTheSame) {
  auto* half = root->make_child<ColorRect>(Color(1, 0, 0, 0.5f));
  half->set_rect({0, 0, 100, 120});
  auto* solid = root->make_child<ColorRect>(Color(0, 0, 1, 1));
  solid->set_rect({100, 0, 100, 120});
  Image cached = render_to_image(root.get(), 200, 120);
  // Red 1.0 times alpha 0.5 is 127.5, stored as about 128.
  EXPECT_NEAR(channel(cached, 50, 50, 0), 128, 1) << "colour times alpha";
  EXPECT_NEAR(channel(cached, 50, 50, 3), 128, 1);
  EXPECT_EQ(channel(cached, 150, 50, 2), 255);
  Image straight = unpremultiply(cached);
  // Dividing by alpha brings back the full 255.
  EXPECT_EQ(channel(straight, 50, 50, 0), 255);

  // Drawn as a cached background with premultiplied blending it matches the live tree over grey.
  Control direct;
  // One tree draws the half-transparent red live over grey; the other draws a picture of it over
  // the same grey.
  direct.set_size({200, 120});
  direct.make_child<ColorRect>(Color(0.5f, 0.5f, 0.5f))->set_rect({0, 0, 200, 120});
  auto* live = direct.make_child<Control>();
  live->set_size({200, 120});
  live->make_child<ColorRect>(Color(1, 0, 0, 0.5f))->set_rect({0, 0, 100, 120});
  Control via_cache;
  via_cache.set_size({200, 120});
  via_cache.make_child<ColorRect>(Color(0.5f, 0.5f, 0.5f))->set_rect({0, 0, 200, 120});
  auto* tr = via_cache.make_child<TextureRect>();
  // A tree without the grey, so the cached picture contains only the red and its alpha.
  Control only_half;
  only_half.set_size({200, 120});
  only_half.make_child<ColorRect>(Color(1, 0, 0, 0.5f))->set_rect({0, 0, 100, 120});
  tr->set_texture(ImageTexture::create(render_to_image(&only_half, 200, 120)));
  // The picture's colour is already multiplied by alpha. Normal blending would do it again and add
  // 0.25 red instead of 0.5, where the live tree gives 0.5 + 0.5 * 0.5 = 0.75.
  tr->set_blend_mode(CanvasBlend::PREMULT_ALPHA);
  tr->set_rect({0, 0, 200, 120});
  Image a = render_to_image(&direct, 200, 120), b = render_to_image(&via_cache, 200, 120);
  // Columns 99 and 100 lie on either side of the red's right edge, where an image shifted by a
  // pixel would show.
  for (int x : {10, 50, 99, 100, 150})
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(channel(a, x, 60, k), channel(b, x, 60, k), 2) << x << " " << k;
}

TEST_F(DrawTest, ScrollBarsLieOverTheContentWhileItOverflowsAndTakeNoInput) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 100, 100});
  auto* list = scroll->make_child<ColorRect>(Color(0, 0, 1));
  // 400 high in a view of 100 and no minimum width, so it overflows downwards only.
  list->set_custom_minimum_size({0, 400});
  flush_layout();
  // Renders anew on each call. The content is pure blue, so any red in the picture comes from the
  // bar.
  auto red_at = [&](int x, int y) { return channel(render_to_image(root.get(), 200, 120), x, y, 0); };

  EXPECT_TRUE(scroll->is_bar_shown(true));
  EXPECT_FALSE(scroll->is_bar_shown(false));  // the content fits across
  // A track of 96 (2 px margins) showing a quarter of the content.
  EXPECT_FLOAT_EQ(scroll->get_grabber_rect(true).size.y, 24);
  EXPECT_GT(red_at(95, 5), 40);  // the grabber over the blue content, at the top
  EXPECT_EQ(red_at(50, 5), 0);
  // 300 is the furthest scroll, 400 of content less 100 of view, so the grabber must end at the
  // bottom of the track, 2 + 96 = 98.
  scroll->set_v_scroll(300);
  EXPECT_FLOAT_EQ(scroll->get_grabber_rect(true).end().y, 98);
  EXPECT_EQ(red_at(95, 5), 0);
  EXPECT_GT(red_at(95, 95), 40);
  // The bar is no target: the content under it is.
  Gui gui;
  gui.set_root(root.get());
  // This point is on the grabber as it now stands, yet the pick must go through to the list.
  EXPECT_EQ(gui.pick({95, 95}), list);

  scroll->vertical_scroll_mode = ScrollMode::SHOW_NEVER;
  scroll->set_v_scroll(100);
  EXPECT_EQ(scroll->get_v_scroll(), 100);  // still scrolls
  EXPECT_EQ(red_at(95, 20), 0);
  scroll->vertical_scroll_mode = ScrollMode::AUTO;
  // 50 fits into 100, so AUTO has no reason left to show the bar.
  list->set_custom_minimum_size({0, 50});
  flush_layout();
  EXPECT_FALSE(scroll->is_bar_shown(true));
  EXPECT_EQ(red_at(95, 5), 0);
  scroll->vertical_scroll_mode = ScrollMode::SHOW_ALWAYS;
  scroll->queue_redraw();
  // With this mode the bar is drawn even though the content fits.
  EXPECT_GT(red_at(95, 5), 40);
}

// The window's draw list skips the parts of the tree that hold no canvas node, and finds what
// comes and goes there: an item added deep under a plain branch, a layer added beside it, an item
// shown after being hidden under a branch known to hold canvas nodes, and items removed again.
TEST(GuiDrawList, FollowsCanvasItemsAddedAndRemovedAnywhereInTheTree) {
  volkaro::test::use_source_font_map();
  SceneTree tree;
  Gui gui(&tree);
  gui.set_window_size(200, 120);
  Node* world = tree.get_root()->make_child<Node>("Dunya");
  Node* deep = world;
  // A chain of six plain nodes, so an item at its end is found only if every link above it is
  // searched again.
  for (int i = 0; i < 6; ++i) deep = deep->make_child<Node>("Dal" + std::to_string(i));
  for (int i = 0; i < 40; ++i) world->make_child<Node>("Yaprak" + std::to_string(i));
  auto quads = [&] {
    DrawList list;
    gui.build_draw_list(list);
    // A plain rectangle takes two triangles, or 6 indices, so this is the number of squares drawn.
    return list.indices.size() / 6;
  };
  auto square = [](Node* parent, Vec2 at) {
    auto* c = parent->make_child<ColorRect>();
    c->set_color(Color(1, 0, 0, 1));
    c->set_rect({at.x, at.y, 10, 10});
    return c;
  };
  EXPECT_EQ(quads(), 0u);
  EXPECT_EQ(quads(), 0u);  // learnt: the whole world holds nothing
  ColorRect* a = square(deep, {5, 5});
  EXPECT_EQ(quads(), 1u);
  auto* layer = world->make_child<CanvasLayer>();
  ColorRect* b = square(layer, {30, 5});
  EXPECT_EQ(quads(), 2u);
  b->hide();
  // Hiding removes the square from the list while its node and layer stay in the tree.
  EXPECT_EQ(quads(), 1u);
  b->show();
  EXPECT_EQ(quads(), 2u);
  deep->remove_child(a);
  EXPECT_EQ(quads(), 1u);
  world->remove_child(layer);
  EXPECT_EQ(quads(), 0u);
  // Child 0 is the start of the deep chain, so index 3 is the third of the 40 leaves. Earlier
  // calls found nothing there, and the new square must still be noticed.
  square(world->get_child(3), {50, 5});  // under a leaf learnt empty
  EXPECT_EQ(quads(), 1u);
}
