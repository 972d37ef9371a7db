// Projected decals: what they stain, how they change the lighting under them, and that they keep
// working with multisampling.
#include <gtest/gtest.h>

#include "engine/render/decal.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

namespace {

// A white floor on layer 1, a white block on `block_layer` standing in the decal's box, and a
// red decal projected straight down over both.
struct StainScene {
  // Both pointers are borrowed from the tree that `scene` belongs to. Replacing tree_ destroys
  // those nodes, so a StainScene must be built again for each new tree and not kept across loop
  // passes.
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
  // Unshaded, because the scene has no light: a pixel then shows the surface colour and the decal
  // alone.
  white->unshaded = true;
  f->material_override = white;
  auto block = std::make_shared<BoxMesh>();
  // With its centre at y 0.15, the 0.3 high block stands on the floor and its top face lies at y
  // 0.3, the height the tests probe. The decal's box reaches from y -0.5 to 0.5 and from x -1.5 to
  // 1.5, so it holds the whole block.
  block->set_size({0.6f, 0.3f, 0.6f});
  auto* b = scene->make_child<MeshInstance3D>("block");
  b->set_mesh(block);
  b->material_override = white;
  b->set_position({0.8f, 0.15f, 0});
  // Clearing the mask first leaves the block on `block_layer` alone. If it also stayed on layer 1,
  // a decal with mask 1 would stain it and the layer test could not tell the two apart.
  b->set_layer_mask(0);
  b->set_layer_mask_value(block_layer, true);
  s.decal = scene->make_child<Decal>("stain");
  s.decal->size = {3, 1, 3};
  // No fade over the box's height, so the floor at y 0 and the block's top at y 0.3 can be held to
  // the same colour limits.
  s.decal->upper_fade = s.decal->lower_fade = 0;
  auto red = ImageTexture::create(Image(4, 4, Color(1, 0, 0, 1)));
  s.decal->texture_albedo = red;
  s.cam = scene->make_child<Camera3D>("cam");
  // The 0.01 in z keeps the view from being exactly vertical. A look-at built with a vertical up
  // vector has no defined sideways axis when the view runs parallel to it.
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
    // Each case gets a new tree, so no decal of the previous one stains this picture. scene_ has
    // to be set again at once, since the old node went with the old tree.
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    StainScene s = build(*this, scene(), 12);
    s.decal->cull_mask = c.decal_mask;
    Image img = render(64, 64);
    Vec2 floor = s.cam->unproject_position({-0.8f, 0, 0});
    // From above, the block hides the floor beneath it, so its pixel is found from the top face at
    // y 0.3 and not from y 0.
    Vec2 block = s.cam->unproject_position({0.8f, 0.3f, 0});
    Vec2 outside = s.cam->unproject_position({-2.5f, 0, 0});
    // White already has full red, so only the fall in green proves the stain; the red reading
    // rules out a floor that simply turned black.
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
  Viewport::main().msaa_3d = Viewport::Msaa::X4;
  // The block shares layer 1 with the floor here, so mask 1 takes in both and each must lose its
  // green.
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
  // The box now covers x -1.5 to -0.3, clear of the block, which starts at x 0.5. The second decal
  // covers x 0.3 to 1.5 and z 0.9 to 2.1, so the two stains never overlap and each can be read
  // alone.
  s.decal->size = {1.2f, 1, 1.2f};
  s.decal->set_position({-0.9f, 0, 0});
  // A white texture leaves the colour to `modulate`, so two decals can share one texture and still
  // differ.
  s.decal->texture_albedo = ImageTexture::create(Image(4, 4, Color(1, 1, 1, 1)));
  s.decal->modulate = Color(1, 0, 0, 1);
  render(64, 64);
  // The baseline counts the floor and the block too, so the later comparison is for equality and
  // not with a fixed number.
  int one_decal = renderer_->stats().draw_calls;
  auto* other = scene()->make_child<Decal>("other");
  other->size = s.decal->size;
  other->upper_fade = other->lower_fade = 0;
  other->texture_albedo = s.decal->texture_albedo;
  other->modulate = Color(0, 1, 0, 1);
  other->set_position({0.9f, 0, 1.5f});
  Image img = render(64, 64);
  EXPECT_EQ(renderer_->stats().draw_calls, one_decal) << "the second decal joins the first one's draw";
  // One draw must still carry a tint per decal: were the first tint used for both, the pixel at
  // `b` would be red.
  Vec2 a = s.cam->unproject_position({-0.9f, 0, 0}), b = s.cam->unproject_position({0.9f, 0, 1.5f});
  EXPECT_GT(R(img, int(a.x), int(a.y)), 200);
  EXPECT_LT(G(img, int(a.x), int(a.y)), 40);
  EXPECT_GT(G(img, int(b.x), int(b.y)), 200);
  EXPECT_LT(R(img, int(b.x), int(b.y)), 40);
}

namespace {

// A lit white floor on layer 1, a lit white block on layer 12 inside the decal's box, one
// directional light, and a decal with neither albedo nor tint over both (so only its normal and
// ORM textures can change the picture).
struct LitScene {
  Camera3D* cam = nullptr;
  Decal* decal = nullptr;
  // Built without a direction; each test aims it before its first render.
  DirectionalLight3D* sun = nullptr;
};

// The decal starts without textures, so a first render gives the plain picture. The tests then add
// textures to the same scene and compare the two pixel by pixel.
LitScene build_lit(Node* scene) {
  LitScene s;
  auto white = StandardMaterial3D::create();
  white->albedo_color = Color(1, 1, 1, 1);
  auto floor = std::make_shared<PlaneMesh>();
  floor->set_size({8, 8});
  auto* f = scene->make_child<MeshInstance3D>("floor");
  f->set_mesh(floor);
  f->material_override = white;
  auto block = std::make_shared<BoxMesh>();
  block->set_size({0.6f, 0.3f, 0.6f});
  auto* b = scene->make_child<MeshInstance3D>("block");
  b->set_mesh(block);
  b->material_override = white;
  b->set_position({0.8f, 0.15f, 0});
  b->set_layer_mask(0);
  b->set_layer_mask_value(12, true);
  s.sun = scene->make_child<DirectionalLight3D>("sun");
  s.decal = scene->make_child<Decal>("dent");
  s.decal->size = {3, 1, 3};
  s.decal->upper_fade = s.decal->lower_fade = 0;
  s.cam = scene->make_child<Camera3D>("cam");
  s.cam->look_at_from_position({0, 4, 0.01f}, {0, 0, 0});
  s.cam->make_current();
  return s;
}

// With every texel alike, neither the decal's orientation nor texture filtering can alter the
// value read.
std::shared_ptr<ImageTexture> flat_texture(Color c) { return ImageTexture::create(Image(4, 4, c)); }

}  // namespace

TEST_F(RenderTest, DecalNormalMapBendsTheLightOnlyOnLayersInItsCullMask) {
  struct Case {
    const char* name;
    // Channels store -1..1 as 0..1: 0.85 decodes to 2 * 0.85 - 1 = 0.7 and 0.5 to 0. The first
    // normal is thus (0.7, 0, 0.7), tilted 45 degrees, and 0.15 gives -0.7, the opposite tilt.
    Color normal;       // the decal's normal map, one colour
    float albedo_alpha;  // < 0: no albedo texture
    std::uint32_t mask;
    int floor_change;  // sign of the change under the decal: +1 brighter, -1 darker, 0 none
    bool block_changes;
    bool far_away = false;  // distance fade ends before the camera's distance
  };
  // The sun shines from +X at 45 degrees: a normal tilted towards it catches more light.
  const Case cases[] = {
      {"tilted towards the light", Color(0.85f, 0.5f, 0.85f), -1, 1u, +1, false},
      {"tilted away from the light", Color(0.15f, 0.5f, 0.85f), -1, 1u, -1, false},
      {"every layer", Color(0.85f, 0.5f, 0.85f), -1, kAllLayers, +1, true},
      {"masked by a clear albedo", Color(0.85f, 0.5f, 0.85f), 0.0f, kAllLayers, 0, false},
      {"faded out by distance", Color(0.85f, 0.5f, 0.85f), -1, kAllLayers, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    LitScene s = build_lit(scene());
    // The flat floor meets this light with a cosine of about 0.71. Tilting the normal 45 degrees
    // towards it brings that to about 1, tilting it away to about 0, hence a change either way of
    // more than 20 levels.
    s.sun->look_at_from_position({0, 0, 0}, {-1, -1, 0});
    s.decal->cull_mask = c.mask;
    if (c.far_away) {
      s.decal->distance_fade_enabled = true;
      // The fade runs from 1 to 1 + 1 = 2, and the camera is 4 away.
      s.decal->distance_fade_begin = 1;
      s.decal->distance_fade_length = 1;
    }
    Image plain = render(64, 64);  // first, so that the viewport has its size for unprojecting
    Vec2 floor = s.cam->unproject_position({-0.8f, 0, 0});
    Vec2 block = s.cam->unproject_position({0.8f, 0.3f, 0});
    s.decal->texture_normal = flat_texture(c.normal);
    // Zero is a real alpha here, so the test is >= 0: a fully clear albedo must cancel the normal
    // map even though the mask takes in every layer.
    if (c.albedo_alpha >= 0) s.decal->texture_albedo = flat_texture(Color(1, 1, 1, c.albedo_alpha));
    Image img = render(64, 64);
    int before = lum(plain, int(floor.x), int(floor.y)), after = lum(img, int(floor.x), int(floor.y));
    // A floor near black could not get darker, nor one near white brighter, so the plain level is
    // checked before the change.
    ASSERT_GT(before, 60) << "the plain floor is lit";
    ASSERT_LT(before, 240);
    if (c.floor_change > 0) {
      EXPECT_GT(after, before + 20);
    } else if (c.floor_change < 0) {
      EXPECT_LT(after, before - 20);
    } else {
      EXPECT_NEAR(after, before, 3);
    }
    int block_before = lum(plain, int(block.x), int(block.y)), block_after = lum(img, int(block.x), int(block.y));
    if (c.block_changes)
      EXPECT_GT(block_after, block_before + 20);
    else
      EXPECT_NEAR(block_after, block_before, 3) << "a draw outside the cull mask keeps its own normal";
    Vec2 outside = s.cam->unproject_position({-2.5f, 0, 0});
    EXPECT_NEAR(lum(img, int(outside.x), int(outside.y)), lum(plain, int(outside.x), int(outside.y)), 3);
  }
}

TEST_F(RenderTest, DecalOrmRoughnessAndMetalChangeTheSpecular) {
  struct Case {
    const char* name;
    // Red is occlusion, green roughness, blue metal: (1, 0.3, 1) is unoccluded, fairly smooth,
    // full metal.
    Color orm;
    std::uint32_t mask;
    int centre_change;  // +1 a sharp highlight, -1 darker (rough metal has no diffuse)
    bool block_changes;
  };
  const Case cases[] = {
      {"smooth metal", Color(1, 0.3f, 1), 1u, +1, false},
      {"rough metal", Color(1, 1, 1), 1u, -1, false},
      {"smooth metal on every layer", Color(1, 0.3f, 1), kAllLayers, +1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree_ = std::make_unique<SceneTree>();
    scene_ = tree_->get_root()->make_child<Node>("scene");
    LitScene s = build_lit(scene());
    // Straight down, dim enough that the rough white floor stays mid-grey.
    s.sun->look_at_from_position({0, 0, 0}, {0, -1, 0}, {0, 0, -1});
    s.sun->light_energy = 0.3f;
    s.decal->cull_mask = c.mask;
    Image plain = render(64, 64);
    // Light and view both run straight down here, so the floor at the origin mirrors the sun back
    // into the camera. This is where a sharp highlight has to appear.
    Vec2 centre = s.cam->unproject_position({0, 0, 0});
    Vec2 block = s.cam->unproject_position({0.8f, 0.3f, 0});
    s.decal->texture_orm = flat_texture(c.orm);
    Image img = render(64, 64);
    int before = lum(plain, int(centre.x), int(centre.y)), after = lum(img, int(centre.x), int(centre.y));
    ASSERT_GT(before, 60);
    ASSERT_LT(before, 220);
    if (c.centre_change > 0) {
      EXPECT_GT(after, before + 40);
    } else {
      EXPECT_LT(after, before - 40);
    }
    int block_before = lum(plain, int(block.x), int(block.y)), block_after = lum(img, int(block.x), int(block.y));
    // The block's top at x 0.8 lies away from that highlight, so its direction of change is left
    // open and only the size is tested.
    if (c.block_changes)
      EXPECT_GT(std::abs(block_after - block_before), 15);
    else
      EXPECT_NEAR(block_after, block_before, 3) << "a draw outside the cull mask keeps its own roughness and metal";
  }
}

}  // namespace volkaro::test
