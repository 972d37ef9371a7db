// Beards: the cut from the full-beard model and its reshaping, the shells laid over the face when
// the model is missing, the moustache tips and the painted stubble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/anim/model_import.h"
#include "engine/render/material.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"
#include "tests/scripts/model_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace {

using eng::Vec3;
using volkaro::test::generated_assets;
const eng::Color kBrown = eng::Color::html("#4a3020");

struct Beards : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::unique_ptr<eng::Node3D> head = std::make_unique<eng::Node3D>();
  void SetUp() override {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    for (const auto& b : ModelBody::BODIES) ModelBody::_ensure_profile(b.id);
    Hair::use("erkek");
  }
  std::vector<eng::MeshInstance3D*> meshes() const {
    std::vector<eng::MeshInstance3D*> out;
    for (eng::Node* c : head->get_children())
      if (auto* m = dynamic_cast<eng::MeshInstance3D*>(c)) out.push_back(m);
    return out;
  }
};

// The asset tree swapped for an empty one, with the model's cached read forgotten.
struct NoBeardModel {
  std::string dir = volkaro::test::make_temp_dir("no_beard");
  NoBeardModel() {
    std::filesystem::create_directories(dir);
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
    Hair::_beard_model = {};
  }
  ~NoBeardModel() {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    Hair::_beard_model = {};
    std::filesystem::remove_all(dir);
  }
};

// The strand normal map needs a tangent frame: every style cut from the model keeps a unit
// tangent at every vertex, perpendicular to its normal.
TEST_F(Beards, CutBeardsKeepATangentFrameAtEveryVertex) {
  for (const char* style : {"sakal", "keci", "biyik", "zincir"}) {
    head = std::make_unique<eng::Node3D>();
    Hair::build_beard_any(head.get(), style, kBrown, true);
    const auto ms = meshes();
    ASSERT_FALSE(ms.empty()) << style;
    ASSERT_EQ(ms[0]->get_name(), "Sakal") << style;
    const eng::SurfaceArrays& a = ms[0]->get_mesh()->surface_get_arrays(0);
    ASSERT_EQ(a.tangents.size(), a.positions.size()) << style;
    ASSERT_EQ(a.normals.size(), a.positions.size()) << style;
    int bad = 0;
    for (std::size_t i = 0; i < a.positions.size(); ++i) {
      const eng::Vec3 t(a.tangents[i]);
      if (std::fabs(glm::length(t) - 1.0f) > 1e-3f || std::fabs(glm::dot(t, a.normals[i])) > 0.02f ||
          std::fabs(a.tangents[i].w) != 1.0f)
        ++bad;
    }
    EXPECT_EQ(bad, 0) << style;
  }
}

TEST_F(Beards, FullBeardKeepsEveryTriangleOfTheModelUnchanged) {
  Hair::build_beard_any(head.get(), "sakal", kBrown, true);
  const auto ms = meshes();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0]->get_name(), "Sakal");
  ASSERT_TRUE(Hair::_beard_model.found);
  const eng::SurfaceArrays& src = Hair::_beard_model.mesh->surface_get_arrays(0);
  const eng::SurfaceArrays& got = ms[0]->get_mesh()->surface_get_arrays(0);
  EXPECT_EQ(got.indices, src.indices);
  ASSERT_EQ(got.positions.size(), src.positions.size());
  for (std::size_t i = 0; i < src.positions.size(); i += 97)
    EXPECT_LT(glm::length(got.positions[i] - Hair::_beard_model.xf.xform(src.positions[i])), 1e-5f);
}

// Characters wearing one cut share its mesh (drawn together in one instanced call), whatever
// their hair colour; another cut is another mesh.
TEST_F(Beards, OneCutIsOneMeshForEveryWearer) {
  auto beard = [](const char* style, const eng::Color& c) {
    auto h = std::make_unique<eng::Node3D>();
    Hair::build_beard_any(h.get(), style, c, true);
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(h->find_child("Sakal", false));
    return std::make_pair(std::move(h), mi ? mi->get_mesh() : nullptr);
  };
  auto [a, ma] = beard("sakal", kBrown);
  auto [b, mb] = beard("sakal", eng::Color::html("#d0c0a0"));
  auto [c, mc] = beard("keci", kBrown);
  ASSERT_TRUE(ma && mb && mc);
  EXPECT_EQ(ma, mb);
  EXPECT_NE(ma, mc);
  // The colour stays each wearer's own, on the material.
  auto mat = [](eng::Node3D* h) { return dynamic_cast<eng::MeshInstance3D*>(h->find_child("Sakal", false))->material_override; };
  EXPECT_NE(mat(a.get()), mat(b.get()));
}

TEST_F(Beards, LongBeardReshapeLengthensMostAtTheMiddle) {
  struct Row {
    Vec3 in;
    float stretch, puff;
    Vec3 out;
  };
  const std::vector<Row> rows = {
      // 0.05 below the line y = 1.615: 0.08 down and 0.02 forward at the middle...
      {{0, 1.565f, 0.05f}, 1.6f, 1.0f, {0, 1.485f, 0.07f}},
      // ...a fifth as far down from |x| = 0.064 outward, as far forward.
      {{0.064f, 1.565f, 0.05f}, 1.6f, 1.0f, {0.064f, 1.549f, 0.07f}},
      {{-0.1f, 1.565f, 0.05f}, 1.6f, 1.0f, {-0.1f, 1.549f, 0.07f}},
      // Above the line nothing moves; the puff centre stays put under any puff.
      {{0.02f, 1.63f, 0.08f}, 1.6f, 1.0f, {0.02f, 1.63f, 0.08f}},
      {{0, 1.64f, -0.02f}, 0.0f, 1.04f, {0, 1.64f, -0.02f}},
      {{0.1f, 1.64f, -0.02f}, 0.0f, 1.04f, {0.104f, 1.64f, -0.02f}},
  };
  for (const Row& r : rows) {
    const Vec3 got = Hair::_beard_reshape(r.in, r.stretch, r.puff);
    EXPECT_LT(glm::length(got - r.out), 1e-5f) << r.in.x << "," << r.in.y;
  }
}

TEST_F(Beards, RegionsOfTheCut) {
  struct Row {
    const char* style;
    Vec3 centroid;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"biyik", {0.0f, 1.64f, 0.09f}, true},  {"biyik", {0.0f, 1.60f, 0.09f}, false},
      {"ince", {0.0f, 1.65f, 0.09f}, false},  {"keci", {0.0f, 1.60f, 0.05f}, true},
      {"zincir", {0.0f, 1.64f, 0.09f}, false}, {"zincir", {0.05f, 1.62f, 0.0f}, true},
      {"favori", {0.07f, 1.65f, 0.0f}, true}, {"sakal", {0.0f, 1.0f, 0.0f}, true},
      {"boyle_yok", {0.0f, 1.64f, 0.09f}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(Hair::_beard_keep(r.style, r.centroid), r.kept) << r.style;
}

TEST_F(Beards, WithoutTheModelShellsLayerOutwardAndHarden) {
  NoBeardModel gone;
  struct Row {
    const char* style;
    std::vector<float> offsets, thresholds;
  };
  const std::vector<Row> rows = {
      {"sakal", {0.0012f, 0.0027f, 0.0042f, 0.0057f, 0.0072f, 0.0087f}, {0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f}},
      {"dolgun", {0.0012f, 0.0024f, 0.0037f, 0.0049f}, {0.25f, 0.4167f, 0.5833f, 0.75f}},
  };
  ASSERT_FALSE(Hair::_face_tris.empty());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    head = std::make_unique<eng::Node3D>();
    Hair::build_beard_any(head.get(), r.style, kBrown, true);
    const auto ms = meshes();
    ASSERT_EQ(ms.size(), r.offsets.size());
    // The first face triangle inside the region gives every layer's first vertex.
    std::size_t t = 0;
    while (!Hair::_in_beard(r.style, (Hair::_face_tris[t] + Hair::_face_tris[t + 2] + Hair::_face_tris[t + 4]) / 3.0f)) t += 6;
    for (std::size_t L = 0; L < ms.size(); ++L) {
      auto* m = dynamic_cast<eng::StandardMaterial3D*>(ms[L]->material_override.get());
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->alpha_scissor_threshold, r.thresholds[L], 1e-4f);
      const Vec3 p = Hair::_face_tris[t], n = Hair::_face_tris[t + 1];
      const Vec3 v = ms[L]->get_mesh()->surface_get_arrays(0).positions[0];
      const float o = r.offsets[L];
      EXPECT_LT(glm::length(v - (p + n * o + Vec3(0, -0.6f * o, 0))), 1e-4f) << L;
    }
  }
}

TEST_F(Beards, StubbleBuildsNothingAndTheWideMoustacheGetsItsTips) {
  Hair::build_beard_any(head.get(), "kirli", kBrown, true);
  EXPECT_EQ(head->get_child_count(), 0);
  Hair::build_beard_any(head.get(), "pala", kBrown, true);
  const auto ms = meshes();
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[0]->get_name(), "Sakal");
  EXPECT_EQ(ms[1]->get_name(), "SakalUclari");
  ASSERT_EQ(Hair::_pala_tips.size(), 2u);
  EXPECT_LT(Hair::_pala_tips[0].x * Hair::_pala_tips[1].x, 0.0f);  // one on each side
  // Two tubes of 8 rings with 7 sides: 2 x 7 x 7 quads.
  const auto& a = ms[1]->get_mesh()->surface_get_arrays(0);
  EXPECT_EQ((a.indices.empty() ? a.positions.size() : a.indices.size()) / 3, 2u * 7 * 7 * 2);
}

}  // namespace
