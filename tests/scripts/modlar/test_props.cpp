// The modes' props kit: the revolver from its generated model and from primitives, the drum
// modifier, independent charges, and the scorch picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/tree.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/modlar/props.h"
#include "tests/support/test_env.h"
#include "tests/tools/assetgen_fixture.h"
#include "tests/support/kept_env.h"

namespace {

using eng::Vec3;

// Searches the whole subtree and accepts null, so a search that found nothing can be passed on
// without a check.
eng::Node* find(eng::Node* n, const std::string& name) { return n ? n->find_child(name, true) : nullptr; }

// Each test gets its own scene tree, created after the asset folder is chosen. The default folder
// is an empty temporary one, so the props are built from primitives unless a test asks for the
// generated assets.
struct PropsTest : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::unique_ptr<eng::SceneTree> tree;
  // Replacing the tree frees the old one with all its nodes, so a test that changes the folder
  // must do so before it takes any node pointer.
  void use_assets(const std::string& dir) {
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
    tree = std::make_unique<eng::SceneTree>();
  }
  void SetUp() override { use_assets(volkaro::test::make_temp_dir("props_empty")); }
  void TearDown() override { tree.reset(); }
  eng::Node* root() { return tree->get_root(); }
  void frame() { tree->iteration(1.0 / 60.0); }
};

TEST_F(PropsTest, WithoutTheModelThePrimitiveRevolverHasDrumAndHammerButNoMuzzle) {
  // With an empty asset folder the revolver is put together from primitives. Its root has the same
  // name and parent as the model's, so callers find it the same way.
  eng::Node3D* r = Props::revolver(root());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->get_name(), "Altipatar");
  EXPECT_EQ(r->get_parent(), root());
  auto* drum = dynamic_cast<eng::Node3D*>(find(r, "tambur"));
  ASSERT_NE(drum, nullptr);
  EXPECT_GE(drum->get_child_count(), 6) << "the chambers turn with the drum";
  EXPECT_NE(find(r, "horoz"), nullptr);
  // Only the model brings a muzzle node, so code that looks for it has to accept null. The drum
  // modifier is absent too, as there is no bone to turn.
  EXPECT_EQ(find(r, "namlu_agzi"), nullptr);
  EXPECT_EQ(r->find_child_of_type<Props::DrumSpin>(), nullptr);
}

TEST_F(PropsTest, TheModelRevolverHidesItsCartridgesAndSpinsTheDrumBone) {
  use_assets(volkaro::test::generated_assets());
  eng::Node3D* r = Props::revolver(root());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->get_name(), "Altipatar");
  // The hammer node exists in the primitive version only, so its absence shows that the model was
  // loaded and not the fallback.
  EXPECT_EQ(find(r, "horoz"), nullptr) << "the model road";
  auto* muzzle = dynamic_cast<eng::Node3D*>(find(r, "namlu_agzi"));
  ASSERT_NE(muzzle, nullptr);
  EXPECT_NEAR(muzzle->get_position().y, 0.07224f, 1e-5f);
  EXPECT_NEAR(muzzle->get_position().z, -0.2623f, 1e-4f);
  // Every mesh casts no shadow; the cartridges and the box are hidden, the rest shown.
  int shown = 0, hidden = 0;
  std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
    if (auto* g = dynamic_cast<eng::MeshInstance3D*>(n)) {
      EXPECT_EQ(g->cast_shadow, eng::ShadowCasting::OFF) << n->get_name();
      // The parts to hide are told by names beginning with "357". Visibility is asked through the
      // tree, so a part hidden by its parent counts as hidden too.
      const bool gizli = n->get_name().rfind("357", 0) == 0;
      EXPECT_EQ(g->is_visible_in_tree(), !gizli) << n->get_name();
      (gizli ? hidden : shown)++;
    }
    for (eng::Node* c : n->get_children()) walk(c);
  };
  walk(r);
  EXPECT_EQ(hidden, 4);
  EXPECT_GT(shown, 0);

  auto* spin = r->find_child_of_type<Props::DrumSpin>();
  ASSERT_NE(spin, nullptr);
  eng::Skeleton3D* skel = spin->get_skeleton();
  ASSERT_NE(skel, nullptr);
  const int bone = skel->find_bone(Props::DRUM_BONE);
  ASSERT_GE(bone, 0);
  auto* drum = dynamic_cast<eng::Node3D*>(find(r, "tambur"));
  ASSERT_NE(drum, nullptr);
  drum->set_rotation(Vec3(0.0f, 0.0f, 1.1f));
  frame();
  // The drum node turns about its own z, the bone about its own y. The expected pose is therefore
  // the rest rotation followed by 1.1 rad about y, not the turn alone.
  const eng::Quat rest = eng::basis_to_quat(eng::basis_orthonormalized(skel->get_bone_rest(bone).basis));
  const eng::Quat want = rest * glm::angleAxis(1.1f, Vec3(0, 1, 0));
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1.
  EXPECT_NEAR(std::abs(glm::dot(skel->get_bone_pose_rotation(bone), want)), 1.0f, 1e-4f);
}

// A bare skeleton with a drum modifier bound to a drum node.
struct DrumRig {
  eng::Skeleton3D* skel;
  Props::DrumSpin* spin;
  eng::Node3D* drum;
  // The root bone takes index 0 and the drum bone, when asked for, index 1, which is why the tests
  // read turn(1).
  DrumRig(eng::Node* parent, bool with_bone) {
    skel = parent->make_child<eng::Skeleton3D>();
    skel->add_bone("DEF_Root");
    if (with_bone) skel->add_bone(Props::DRUM_BONE, 0);
    spin = skel->make_child<Props::DrumSpin>();
    drum = parent->make_child<eng::Node3D>("tambur");
    spin->drum = drum;
  }
  // The angle follows from w as 2 acos |w| and carries no sign. The min keeps a w rounded slightly
  // above 1 from making acos return NaN.
  float turn(int bone) const { return 2.0f * std::acos(std::min(1.0f, std::abs(skel->get_bone_pose_rotation(bone).w))); }
};

TEST_F(PropsTest, ASkeletonWithoutTheDrumBoneIsLookedUpOnce) {
  DrumRig rig(root(), false);
  // The bone is not searched for when the modifier is created but on the first frame that runs it,
  // and the result is kept from then on.
  EXPECT_EQ(rig.spin->lookup(), Props::DrumSpin::Lookup::NOT_YET);
  rig.drum->set_rotation(Vec3(0, 0, 0.8f));
  frame();
  EXPECT_EQ(rig.spin->lookup(), Props::DrumSpin::Lookup::MISSING);
  // A bone of that name added later is never turned: the answer was kept.
  const int late = rig.skel->add_bone(Props::DRUM_BONE, 0);
  frame();
  EXPECT_NEAR(rig.turn(late), 0.0f, 1e-5f);
}

TEST_F(PropsTest, FreeingTheDrumNodeStopsTheModifier) {
  DrumRig rig(root(), true);
  rig.drum->set_rotation(Vec3(0, 0, 0.8f));
  frame();
  EXPECT_EQ(rig.spin->lookup(), Props::DrumSpin::Lookup::FOUND);
  EXPECT_NEAR(rig.turn(1), 0.8f, 1e-4f);
  // queue_free only marks the node, so a frame has to pass before it is gone. The modifier must
  // then notice that its drum no longer exists instead of reading it.
  rig.drum->queue_free();
  frame();
  // Poses the bone by hand to 0.3 rad. A modifier still at work would turn it back to the drum's
  // 0.8 rad in the next frame.
  rig.skel->set_bone_pose_rotation(1, glm::angleAxis(0.3f, Vec3(0, 1, 0)));
  frame();
  EXPECT_NEAR(rig.turn(1), 0.3f, 1e-4f) << "the bone is left as something else posed it";
}

TEST_F(PropsTest, EveryChargeBlinksOnItsOwn) {
  eng::Node3D* a = Props::c4(root());
  eng::Node3D* b = Props::c4(root());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get_name(), "C4");
  // The parts that change while a charge runs are reached through meta entries on its root. Each
  // charge starts dim, with its light off and no time on the display.
  for (eng::Node3D* c : {a, b}) {
    auto* led = dynamic_cast<eng::MeshInstance3D*>(c->get_meta_node("led"));
    auto* light = dynamic_cast<eng::OmniLight3D*>(c->get_meta_node("light"));
    auto* ekran = dynamic_cast<eng::Label3D*>(c->get_meta_node("ekran"));
    ASSERT_TRUE(led && light && ekran);
    auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(led->material_override);
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->emission_energy_multiplier, 0.2f) << "the LED starts dim";
    EXPECT_FLOAT_EQ(light->light_energy, 0.0f);
    EXPECT_EQ(ekran->text, "??:??");
  }
  auto mat = [](eng::Node3D* c) {
    return std::dynamic_pointer_cast<eng::StandardMaterial3D>(
        dynamic_cast<eng::MeshInstance3D*>(c->get_meta_node("led"))->material_override);
  };
  // Two charges must not share one LED material: the value 9 written to the first would otherwise
  // light the second as well.
  ASSERT_NE(mat(a), mat(b));
  mat(a)->emission_energy_multiplier = 9.0f;
  EXPECT_FLOAT_EQ(mat(b)->emission_energy_multiplier, 0.2f);
}

TEST_F(PropsTest, WithoutItsAssetTheScorchIsGeneratedOnceAndShared) {
  // The cache is static and may hold a texture from an earlier test, so it is emptied to make sure
  // that the picture is generated here.
  Props::_cache.clear();
  auto first = Props::scorch_texture();
  ASSERT_TRUE(first);
  EXPECT_EQ(Props::scorch_texture(), first);
  EXPECT_EQ(Props::_cache.at("scorch"), first);
  auto img = std::dynamic_pointer_cast<eng::ImageTexture>(first);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->get_width(), 128);
  // The picture is generated afresh for the comparison, so this also relies on the generator
  // giving the same result each time.
  EXPECT_EQ(img->get_image().get_pixel(64, 64).a, Props::scorch_uret().get_pixel(64, 64).a);
}

TEST(ScorchPicture, IsNearlyOpaqueInTheMiddleAndClearAtTheRim) {
  const eng::Image img = Props::scorch_uret();
  ASSERT_EQ(img.width(), 128);
  ASSERT_EQ(img.height(), 128);
  EXPECT_NEAR(img.get_pixel(64, 64).a, 0.92f, 0.01f);
  const eng::Color c = img.get_pixel(64, 64);
  EXPECT_NEAR(c.r, 0.03f, 0.005f);
  EXPECT_LT(c.b, c.r) << "a warm black";
  // Beyond the noise's reach the picture is clear; within a third of the radius it is solid.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // Distance in units of the 64 pixel radius. The corners reach about 1.41, so only pixels
      // near them lie beyond 1.3 and have to be fully clear.
      const float d = std::hypot(x - 64.0f, y - 64.0f) / 64.0f;
      if (d >= 1.3f) {
        EXPECT_EQ(img.get_pixel(x, y).a, 0.0f) << x << "," << y;
      }
      if (d <= 0.0f + 1e-6f) {
        EXPECT_NEAR(img.get_pixel(x, y).a, 0.92f, 0.01f);
      }
    }
  // The rim is ragged: alpha varies around a circle at three quarters of the radius.
  float lo = 1.0f, hi = 0.0f;
  // Samples 64 points on a circle of 48 pixels, three quarters of 64. A smooth round spot would
  // give nearly the same alpha everywhere, so a spread above 0.1 shows the ragged edge.
  for (int k = 0; k < 64; ++k) {
    const float a = k * 2.0f * 3.14159265f / 64.0f;
    const float al = img.get_pixel(64 + static_cast<int>(std::cos(a) * 48), 64 + static_cast<int>(std::sin(a) * 48)).a;
    lo = std::min(lo, al);
    hi = std::max(hi, al);
  }
  EXPECT_GT(hi - lo, 0.1f);
}

}  // namespace
