// Sprites and 3D labels: quad sizes and anchors on the CPU, and what they look like on screen.
#include <gtest/gtest.h>

#include "engine/render/label3d.h"
#include "engine/render/render_gather.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;
using namespace volkaro::test;

namespace {

// Top half red, bottom half blue, 20 x 10 texels.
std::shared_ptr<ImageTexture> two_tone() {
  Image img(20, 10, Color(0, 0, 1, 1));
  img.fill_rect({0, 0, 20, 5}, Color(1, 0, 0, 1));
  return ImageTexture::create(std::move(img));
}

// A stand-in rasteriser: a block of font_size/2 px per character, font_size tall, in the
// request's text colour with an outline-coloured border.
Image block_text(const LabelRasterRequest& r) {
  int w = int(r.text.size()) * r.font_size / 2 + 2 * r.outline_size, h = r.font_size + 2 * r.outline_size;
  Image img(w, h, r.outline_modulate);
  img.fill_rect({r.outline_size, r.outline_size, w - 2 * r.outline_size, h - 2 * r.outline_size}, r.modulate);
  return img;
}

struct RasterizerScope {
  explicit RasterizerScope(LabelRasterizer fn) { Label3D::set_text_rasterizer(std::move(fn)); }
  ~RasterizerScope() { Label3D::set_text_rasterizer(nullptr); }
};

}  // namespace

TEST(Sprite3D, QuadIsPixelSizePerTexelAndFollowsTheAnchor) {
  Sprite3D s;
  s.texture = two_tone();
  s.pixel_size = 0.1f;
  AABB box = s.quad_mesh()->get_aabb();
  EXPECT_NEAR(box.size.x, 2.0f, 1e-5f);
  EXPECT_NEAR(box.size.y, 1.0f, 1e-5f);
  EXPECT_NEAR(box.get_center().x, 0.0f, 1e-5f);
  s.centered = false;
  s.offset = Vec2(10, 0);
  box = s.quad_mesh()->get_aabb();
  EXPECT_NEAR(box.position.x, 1.0f, 1e-5f);  // left edge at the origin plus the offset
  EXPECT_NEAR(box.position.y, 0.0f, 1e-5f);
  // Nothing to draw without a texture.
  Sprite3D empty;
  RenderGather g;
  empty._gather(g);
  EXPECT_TRUE(g.items.empty());
}

TEST(Label3D, AlignmentMovesTheTextAroundItsOrigin) {
  RasterizerScope scope(block_text);
  struct Case {
    HorizontalAlignment h;
    VerticalAlignment v;
    float centre_x, centre_y;  // in units of the text box's half size
  };
  const Case cases[] = {
      {HorizontalAlignment::CENTER, VerticalAlignment::CENTER, 0, 0},
      {HorizontalAlignment::LEFT, VerticalAlignment::TOP, 1, -1},
      {HorizontalAlignment::RIGHT, VerticalAlignment::BOTTOM, -1, 1},
  };
  for (const Case& c : cases) {
    Label3D l;
    l.text = "HUCRE";
    l.font_size = 20;
    l.outline_size = 0;
    l.pixel_size = 0.01f;
    l.horizontal_alignment = c.h;
    l.vertical_alignment = c.v;
    AABB box = l.quad_mesh()->get_aabb();
    EXPECT_NEAR(box.size.x, 0.5f, 1e-5f);  // 5 characters x 10 px
    EXPECT_NEAR(box.size.y, 0.2f, 1e-5f);
    EXPECT_NEAR(box.get_center().x, c.centre_x * 0.25f, 1e-5f);
    EXPECT_NEAR(box.get_center().y, c.centre_y * 0.1f, 1e-5f);
  }
}

TEST(Label3D, PictureIsRedrawnOnlyWhenTheTextChanges) {
  int calls = 0;
  RasterizerScope scope([&](const LabelRasterRequest& r) {
    ++calls;
    return block_text(r);
  });
  Label3D l;
  l.text = "A";
  l.texture();
  l.modulate = Color(1, 0, 0, 0.5f);  // a tint is the sprite's, not the picture's
  l.texture();
  EXPECT_EQ(calls, 1);
  l.text = "AB";
  EXPECT_EQ(l.texture()->get_width(), 2 * 16 + 24);
  EXPECT_EQ(calls, 2);
  l.text.clear();
  EXPECT_EQ(l.texture(), nullptr);
}

TEST_F(RenderTest, SpriteShowsItsTextureUprightAndBillboardsFaceTheCamera) {
  add_camera({0, 0, 3}, {0, 0, 0});
  auto* s = scene()->make_child<Sprite3D>("sprite");
  s->texture = two_tone();
  s->pixel_size = 0.1f;
  s->texture_filter_linear = false;
  Image img = render(64, 64);
  // Red texels on top, blue below.
  EXPECT_GT(R(img, 32, 28), 200);
  EXPECT_LT(B(img, 32, 28), 60);
  EXPECT_GT(B(img, 32, 36), 200);
  EXPECT_LT(R(img, 32, 36), 60);
  // Turned away and billboarded, it still shows its front, upright.
  s->rotate_y(3.14159f);
  s->billboard = BillboardMode::ENABLED;
  s->double_sided = false;
  img = render(64, 64);
  EXPECT_GT(R(img, 32, 28), 200);
  EXPECT_GT(B(img, 32, 36), 200);
  // flip_v swaps them.
  s->flip_v = true;
  img = render(64, 64);
  EXPECT_GT(B(img, 32, 28), 200);
  EXPECT_GT(R(img, 32, 36), 200);
}

TEST_F(RenderTest, LabelWithoutDepthTestShowsThroughAWall) {
  RasterizerScope scope(block_text);
  add_camera({0, 0, 4}, {0, 0, 0});
  add_box({0, 0, 1}, {3, 3, 0.1f}, unshaded(Color(0.2f, 0.2f, 0.2f)));
  auto* l = scene()->make_child<Label3D>("label");
  l->text = "7";
  l->font_size = 40;
  l->outline_size = 0;
  l->pixel_size = 0.02f;
  l->modulate = Color(0, 1, 0, 1);
  Image hidden = render(64, 64);
  EXPECT_LT(G(hidden, 32, 32), 80);
  l->no_depth_test = true;
  l->render_priority = 10;
  Image shown = render(64, 64);
  EXPECT_GT(G(shown, 32, 32), 200);
  EXPECT_LT(R(shown, 32, 32), 60);
}
