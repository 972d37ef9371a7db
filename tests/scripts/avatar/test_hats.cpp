// Hats: the fit on the head box and the hair box, what grows with the hat's height, the halo's
// float, and the ids that build nothing.
#include <gtest/gtest.h>

#include "engine/core/node3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"
#include "scripts/avatar/hats.h"

namespace {

using eng::Vec3;

// The default head box (no profile current) for every test, put back afterwards.
struct HatsTest : ::testing::Test {
  Vec3 saved_min, saved_max;
  // The head box is static state of Hair that the hat code reads. Setting it here makes the
  // expected numbers independent of which body an earlier test selected, and TearDown runs even
  // after a fatal failure in the test body.
  void SetUp() override {
    saved_min = Hair::_head_min, saved_max = Hair::_head_max;
    Hair::_head_min = Hair::DEFAULT_MIN, Hair::_head_max = Hair::DEFAULT_MAX;
  }
  void TearDown() override { Hair::_head_min = saved_min, Hair::_head_max = saved_max; }
  // Transforms are relative to the hat's root and in child order, so two builds of one style can
  // be compared index by index. A move of the root itself does not show here.
  static std::vector<eng::Transform3D> part_transforms(eng::Node* root) {
    std::vector<eng::Transform3D> out;
    for (eng::Node* c : root->get_children())
      if (auto* n = dynamic_cast<eng::Node3D*>(c)) out.push_back(n->get_transform());
    return out;
  }
  // Null when nothing was built, as for "yok". Callers that use the result directly rely on a
  // style that makes a root.
  static eng::Node3D* hat_root(eng::Node3D& parent) {
    return parent.get_child_count() ? dynamic_cast<eng::Node3D*>(parent.get_children()[0]) : nullptr;
  }
};

TEST_F(HatsTest, FitOnTheDefaultHeadAndOnHairBoxes) {
  struct Row {
    const char* what;
    eng::AABB hair;
    // Expected half-width, half-depth and top of the hat. In the big row they are 0.12 x 1.04 =
    // 0.1248, 0.13 x 1.02 = 0.1326 and 0.2 + 0.008 = 0.208. The small row would give 0.052 and
    // 0.108, below the head's own values, so those stay.
    float rx, rz, top;
  };
  const std::vector<Row> rows = {
      {"no hair", eng::AABB(), 0.107f, 0.1177f, 0.142f},
      // Narrower and lower than the head: nothing changes.
      {"small hair", eng::AABB(Vec3(-0.05f, 0, -0.05f), Vec3(0.1f, 0.1f, 0.1f)), 0.107f, 0.1177f, 0.142f},
      // Wider, deeper and higher: half-sizes x 1.04 / x 1.02, top 0.008 above the hair.
      {"big hair", eng::AABB(Vec3(-0.12f, 0, -0.13f), Vec3(0.24f, 0.2f, 0.26f)), 0.1248f, 0.1326f, 0.208f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Hats::Fit f = Hats::_fit(r.hair);
    EXPECT_NEAR(f.cx, 0.0f, 1e-6f);
    // The centre comes from the head: the hair boxes are centred on z = 0, yet the hat stays at
    // -0.004.
    EXPECT_NEAR(f.cz, -0.004f, 1e-6f);
    EXPECT_NEAR(f.rx, r.rx, 1e-5f);
    EXPECT_NEAR(f.rz, r.rz, 1e-5f);
    EXPECT_NEAR(f.top, r.top, 1e-5f);
    // The rim does not depend on the hair, so taller hair stretches the hat upward: h goes from
    // 0.142 - 0.0372 = 0.1048 to 0.208 - 0.0372 = 0.1708.
    EXPECT_NEAR(f.rim, 0.0372f, 1e-5f);
    EXPECT_NEAR(f.h, r.top - 0.0372f, 1e-5f);
  }
  EXPECT_NEAR(Hats::_fit(eng::AABB()).h, 0.1048f, 1e-5f);
}

TEST_F(HatsTest, HigherHairGrowsHatsSizedByHeightButNotTheChefsHat) {
  // The box is too narrow to change the radii, so a difference between the two builds can come
  // from the height alone.
  const eng::AABB high(Vec3(-0.05f, 0, -0.05f), Vec3(0.1f, 0.2f, 0.1f));  // top 0.2: h grows
  struct Row {
    const char* style;
    bool grows;
  };
  for (const Row& r : {Row{"bere", true}, Row{"kask", true}, Row{"fotr", true}, Row{"asci", false}}) {
    SCOPED_TRACE(r.style);
    eng::Node3D a, b;
    Hats::build(&a, r.style, eng::AABB());
    Hats::build(&b, r.style, high);
    const auto pa = part_transforms(hat_root(a)), pb = part_transforms(hat_root(b));
    ASSERT_EQ(pa.size(), pb.size());
    bool changed = false;
    // One moved or rescaled part is enough to count as growth, whereas for "asci" each part must
    // keep its transform.
    for (std::size_t i = 0; i < pa.size(); ++i) changed |= !pa[i].is_equal_approx(pb[i]);
    EXPECT_EQ(changed, r.grows);
  }
}

TEST_F(HatsTest, HaloFloatsAboveTheHeadWithinItsClamp) {
  struct Row {
    eng::AABB hair;
    // Height of the ring over the top of the head box, which is at 0.13. Hair up to 0.182 gives a
    // fit top of 0.19 and hair up to 0.4 gives 0.408, but both put the ring at 0.235.
    float above_max;
  };
  const std::vector<Row> rows = {
      {eng::AABB(), 0.075f},                                                   // top = max + 0.012
      {eng::AABB(Vec3(-0.05f, 0, -0.05f), Vec3(0.1f, 0.13f + 0.052f, 0.1f)), 0.105f},  // top = max + 0.06
      {eng::AABB(Vec3(-0.05f, 0, -0.05f), Vec3(0.1f, 0.4f, 0.1f)), 0.105f},    // far higher: clamped
  };
  for (const Row& r : rows) {
    eng::Node3D parent;
    Hats::build(&parent, "hale", r.hair);
    eng::Node3D* root = hat_root(parent);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->get_child_count(), 1);
    auto* ring = dynamic_cast<eng::MeshInstance3D*>(root->get_children()[0]);
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->get_position().y, Hair::_head_max.y + r.above_max, 1e-5f);
    // The ring keeps its own size whatever the head.
    EXPECT_NEAR(ring->get_transform().basis[0].x, 1.0f, 1e-5f);
  }
}

TEST_F(HatsTest, IdsThatBuildNothingOrAnEmptyRoot) {
  struct Row {
    const char* style;
    // Two kinds of nothing: "yok" and the empty id add no node at all, while "kapuson" and an
    // unknown id still add a root without parts.
    int roots;
    bool empty;
  };
  for (const Row& r : {Row{"yok", 0, true}, Row{"", 0, true}, Row{"kapuson", 1, true}, Row{"boyle_yok", 1, true},
                       Row{"kep", 1, false}}) {
    SCOPED_TRACE(r.style);
    eng::Node3D parent;
    Hats::build(&parent, r.style, eng::AABB());
    ASSERT_EQ(parent.get_child_count(), r.roots);
    if (r.roots) {
      EXPECT_EQ(hat_root(parent)->get_child_count() == 0, r.empty);
      // The tilt belongs to the root, so it is there even when no part hangs under it.
      EXPECT_NEAR(hat_root(parent)->get_rotation().x, 0.2f, 1e-5f);
    }
  }
}

TEST_F(HatsTest, NoTwoPartsOfTwoHatsShareAMaterialAndHatsCastShadows) {
  eng::Node3D a, b;
  Hats::build(&a, "kep", eng::AABB());
  Hats::build(&b, "kep", eng::AABB());
  auto* ma = dynamic_cast<eng::MeshInstance3D*>(hat_root(a)->get_children()[0]);
  auto* mb = dynamic_cast<eng::MeshInstance3D*>(hat_root(b)->get_children()[0]);
  ASSERT_TRUE(ma && mb);
  // Compares the material objects, not their values: two hats of the same style look alike but
  // must not share one.
  EXPECT_NE(ma->material_override, mb->material_override);
  EXPECT_EQ(ma->cast_shadow, eng::ShadowCasting::ON);
}

TEST_F(HatsTest, CapVisorsSitOnOppositeSidesTiltedOutward) {
  for (const char* style : {"kep", "ters_kep"}) {
    SCOPED_TRACE(style);
    eng::Node3D p;
    Hats::build(&p, style, eng::AABB());
    // The visor is found by its place as the second child, so a change in the build order of the
    // cap breaks this lookup.
    auto* visor = dynamic_cast<eng::MeshInstance3D*>(hat_root(p)->get_children()[1]);
    ASSERT_NE(visor, nullptr);
    const float side = std::string(style) == "kep" ? -1.0f : 1.0f;  // -z is the face's side
    // Multiplying by the side folds both cases into one check: z below -0.05 for "kep" and above
    // 0.05 for "ters_kep".
    EXPECT_GT(visor->get_position().z * side, 0.05f);
    // The visor's outer edge, on its own side, is the raised one.
    EXPECT_GT((visor->get_transform().basis * Vec3(0, 0, side)).y, 0.0f);
  }
}

TEST_F(HatsTest, PirateBrimIsLowStraightAheadAndTheSideCurlDipsFrontAndBack) {
  const float pi = 3.14159265f;
  // A zero for one of the last two arguments isolates the other's effect. With 0.075 alone the
  // brim is at a tenth of it, 0.0075, at -90 and 30 degrees, and at the full height at 90.
  EXPECT_NEAR(Hats::_brim_y(-pi / 2, 1.0f, 0.075f, 0.0f), 0.075f * 0.1f, 1e-5f);
  EXPECT_NEAR(Hats::_brim_y(pi / 6, 1.0f, 0.075f, 0.0f), 0.075f * 0.1f, 1e-5f);
  EXPECT_NEAR(Hats::_brim_y(pi / 2, 1.0f, 0.075f, 0.0f), 0.075f, 1e-5f);  // a lobe straight back
  EXPECT_NEAR(Hats::_brim_y(0.0f, 1.0f, 0.0f, 0.06f), 0.06f, 1e-5f);
  // With 0.06 alone the brim is at full height at the side, angle 0, and goes below zero straight
  // ahead: -0.2 x 0.06 = -0.012.
  EXPECT_NEAR(Hats::_brim_y(-pi / 2, 1.0f, 0.0f, 0.06f), -0.012f, 1e-5f);
}

}  // namespace
