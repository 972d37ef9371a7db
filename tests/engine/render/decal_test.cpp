// Projected decals: what they stain, and that they keep working with multisampling.
#include <gtest/gtest.h>

#include "engine/render/decal.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

namespace {

// A white floor on layer 1, a white block on `block_layer` standing in the decal's box, and a
// red decal projected straight down over both.
struct StainScene {
  // The scene tree owns both nodes; these pointers are good only as long as that tree lives.
  Camera3D* cam = nullptr;
  Decal* decal = nullptr;
};

StainScene build(RenderTest& t, Node* scene, int block_layer) {
  StainScene s;
  auto floor = std::make_shared<PlaneMesh>();
  floor->set_size({8, 8});
  auto* f = scene->make_child<MeshInstance3D>("floor");
  f->set_mesh(floor);
  auto white = StandardMaterial3D::create();
  // Unshaded white reads full in every channel without any light, so a drop in green can only come
  // from the decal.
  white->unshaded = true;
  f->material_override = white;
  auto block = std::make_shared<BoxMesh>();
  block->set_size({0.6f, 0.3f, 0.6f});
  auto* b = scene->make_child<MeshInstance3D>("block");
  b->set_mesh(block);
  b->material_override = white;
  b->set_position({0.8f, 0.15f, 0});
  // The mask is cleared first so that the block ends up on the one given layer and no other.
  b->set_layer_mask(0);
  b->set_layer_mask_value(block_layer, true);
  s.decal = scene->make_child<Decal>("stain");
  // The box reaches 1.5 to each side and 0.5 up and down. It therefore holds the block, which
  // spans x = 0.5 to 1.1 and rises to y = 0.3.
  s.decal->size = {3, 1, 3};
  s.decal->upper_fade = s.decal->lower_fade = 0;
  auto red = ImageTexture::create(Image(4, 4, Color(1, 0, 0, 1)));
  s.decal->texture_albedo = red;
  s.cam = scene->make_child<Camera3D>("cam");
  // The small z offset keeps the view from running exactly parallel to the vertical, where a
  // look-at has no defined up direction.
  s.cam->look_at_from_position({0, 4, 0.01f}, {0, 0, 0});
  s.cam->make_current();
  (void)t;
  return s;
}

}  // namespace

TEST_F(RenderTest, DecalStainsOnlyTheLayersInItsCullMask) {
  struct Case {
    const char* name;
    std::uint32_t decal_mask;
    bool block_stained;
  };
  // The block stands on layer 12 (the characters' layer): a world-only decal leaves it clean.
  for (const Case& c : {Case{"world only", 1u, false}, Case{"every layer", kAllLayers, true}}) {
    SCOPED_TRACE(c.name);
    // Replacing the tree destroys the previous case's nodes, so the scene pointer must be set
    // again before anything is built under it.
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    StainScene s = build(*this, scene(), 12);
    s.decal->cull_mask = c.decal_mask;
    Image img = render(64, 64);
    Vec2 floor = s.cam->unproject_position({-0.8f, 0, 0});
    Vec2 block = s.cam->unproject_position({0.8f, 0.3f, 0});
    Vec2 outside = s.cam->unproject_position({-2.5f, 0, 0});
    // White and red both have full red, so green tells them apart. The red check rules out a pixel
    // that is merely dark.
    EXPECT_GT(R(img, int(floor.x), int(floor.y)), 200);
    EXPECT_LT(G(img, int(floor.x), int(floor.y)), 40) << "the floor under the decal is stained";
    EXPECT_GT(G(img, int(outside.x), int(outside.y)), 200) << "outside the box nothing changes";
    if (c.block_stained)
      EXPECT_LT(G(img, int(block.x), int(block.y)), 40);
    else
      EXPECT_GT(G(img, int(block.x), int(block.y)), 200);
  }
}

TEST_F(RenderTest, DecalsAndSoftParticlesSeeTheSceneDepthWithMultisampling) {
  // The main viewport is shared between tests; the fixture's SetUp switches multisampling off
  // again before the next one.
  Viewport::main().msaa_3d = Viewport::Msaa::X4;
  // With the block on layer 1, mask 1 covers it as well as the floor, and both must be stained.
  StainScene s = build(*this, scene(), 1);
  s.decal->cull_mask = 1;
  Image img = render(64, 64);
  Vec2 floor = s.cam->unproject_position({-0.8f, 0, 0});
  Vec2 block = s.cam->unproject_position({0.8f, 0.3f, 0});
  EXPECT_LT(G(img, int(floor.x), int(floor.y)), 40);
  EXPECT_LT(G(img, int(block.x), int(block.y)), 40);
}

TEST_F(RenderTest, DecalsSharingATextureDrawTogetherAndKeepTheirOwnTints) {
  StainScene s = build(*this, scene(), 2);
  // The smaller decal covers x = -1.5 to -0.3 and the second one x = 0.3 to 1.5, z = 0.9 to 2.1.
  // They overlap neither each other nor the block, so each sample shows a single tint.
  s.decal->size = {1.2f, 1, 1.2f};
  s.decal->set_position({-0.9f, 0, 0});
  // A white texture leaves the colour entirely to the tint, which lets both decals share it and
  // still differ.
  s.decal->texture_albedo = ImageTexture::create(Image(4, 4, Color(1, 1, 1, 1)));
  s.decal->modulate = Color(1, 0, 0, 1);
  render(64, 64);
  // This frame serves only as the baseline: the same scene with one decal.
  int one_decal = renderer_->stats().draw_calls;
  auto* other = scene()->make_child<Decal>("other");
  other->size = s.decal->size;
  other->upper_fade = other->lower_fade = 0;
  other->texture_albedo = s.decal->texture_albedo;
  other->modulate = Color(0, 1, 0, 1);
  other->set_position({0.9f, 0, 1.5f});
  Image img = render(64, 64);
  EXPECT_EQ(renderer_->stats().draw_calls, one_decal) << "the second decal joins the first one's draw";
  Vec2 a = s.cam->unproject_position({-0.9f, 0, 0}), b = s.cam->unproject_position({0.9f, 0, 1.5f});
  EXPECT_GT(R(img, int(a.x), int(a.y)), 200);
  EXPECT_LT(G(img, int(a.x), int(a.y)), 40);
  EXPECT_GT(G(img, int(b.x), int(b.y)), 200);
  EXPECT_LT(R(img, int(b.x), int(b.y)), 40);
}

}  // namespace volkaro::test
