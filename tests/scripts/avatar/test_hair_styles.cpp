// Hair styles on the generated assets: what each way of building adds under the head node, the
// placement of the reference-head meshes, the grey preparation, the shared extras, the generated
// textures and the material table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/anim/model_import.h"
#include "engine/core/paths.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"
#include "tests/scripts/model_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace {

namespace fs = std::filesystem;
using eng::Vec3;
using volkaro::test::generated_assets;

// Hair keeps the current head box and the loaded profiles in static members, so what one test
// selects is still there in the next. SetUp therefore points the asset path at the generated tree,
// loads the profiles, selects "erkek" and starts with an empty head node; the placement test, for
// one, ends with "kadin" selected.
struct HairStyles : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  // Loops replace this node for a fresh child count. The pointers that meshes() returned belong to
  // the old tree, so call meshes() again after a replacement.
  std::unique_ptr<eng::Node3D> head;
  void SetUp() override {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    for (const auto& b : ModelBody::BODIES) ModelBody::_ensure_profile(b.id);
    Hair::use("erkek");
    head = std::make_unique<eng::Node3D>();
  }
  // Looks at direct children and keeps their order. Tests index the result by position: the base
  // model first, then the mesh of the extra, then the ties.
  std::vector<eng::MeshInstance3D*> meshes() const {
    std::vector<eng::MeshInstance3D*> out;
    for (eng::Node* c : head->get_children())
      if (auto* m = dynamic_cast<eng::MeshInstance3D*>(c)) out.push_back(m);
    return out;
  }
  // Loads the authored model a second time, without textures or levels of detail, and hands back
  // its first mesh, or null when the load fails or the model has none. The caller compares
  // pointers, so the check holds when the loader gives both users the same mesh object.
  static std::shared_ptr<eng::Mesh> ubc_mesh(const std::string& model) {
    eng::ModelImportOptions opt;
    opt.load_textures = false;
    opt.generate_lods = false;
    auto m = eng::load_model(generated_assets() + "/govde/sac/" + model + ".gltf", opt);
    return m && !m->meshes.empty() ? m->meshes[0].mesh : nullptr;
  }
  // Counts surface 0. An unindexed surface uses three positions per triangle, an indexed one three
  // indices, so 36 indices make 12 triangles however few vertices they share.
  static std::size_t triangles(const eng::Mesh& m) {
    const auto& a = m.surface_get_arrays(0);
    return (a.indices.empty() ? a.positions.size() : a.indices.size()) / 3;
  }
};

// An asset tree like the generated one but without some files.
struct WithoutFiles {
  std::string dir;
  // Mirrors the generated tree with symbolic links and leaves out the listed files. Names in the
  // list are relative to the asset root, such as "sac/short04.obj", and must match in full; a
  // misspelt name would leave its file in place.
  explicit WithoutFiles(const std::vector<std::string>& missing) {
    dir = volkaro::test::make_temp_dir("hair");
    const fs::path src = generated_assets();
    for (const auto& e : fs::recursive_directory_iterator(src)) {
      // Directories are skipped here and made on demand from the parent path of a linked file, so
      // a folder whose files are all left out does not exist in the copy.
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), src).string();
      if (std::find(missing.begin(), missing.end(), rel) != missing.end()) continue;
      fs::create_directories((fs::path(dir) / rel).parent_path());
      // The link stores the source path as it was walked. A relative one would be resolved from
      // the link's own folder, so generated_assets() has to be absolute.
      fs::create_symlink(e.path(), fs::path(dir) / rel);
    }
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
  }
  // The variable goes back to the full tree before the folder disappears. remove_all deletes the
  // links themselves and does not follow them, so the generated files stay.
  ~WithoutFiles() {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    fs::remove_all(dir);
  }
};

// The mesh count is base plus extra plus ties: "orgu" gives 1 + 1 + 1 = 3 and "ikiz_orgu" 1 + 1 +
// 2 = 4. A null base means that the identity of the first mesh is not checked.
TEST_F(HairStyles, WhatEachStyleAddsUnderTheHead) {
  struct Row {
    const char* style;
    bool built;
    int meshes;       // mesh children, the base model first
    int ties;
    const char* base;  // the authored model the first mesh shares, if any
  };
  const std::vector<Row> rows = {
      {"kel", false, 0, 0, nullptr},          {"kisa", true, 1, 0, nullptr},
      {"asker", true, 1, 0, nullptr},         {"kazi", true, 1, 0, "Hair_Buzzed"},
      {"uzun_duz", true, 1, 0, "Hair_Long"},  {"orgu", true, 3, 1, "Hair_BuzzedFemale"},
      {"mohawk", true, 2, 0, "Hair_Buzzed"},  {"ikiz_orgu", true, 4, 2, "Hair_BuzzedFemale"},
      {"cift_topuz", true, 4, 2, "Hair_BuzzedFemale"}, {"rasta", true, 2, 0, "Hair_Buzzed"},
      {"yok_boyle", false, 0, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.style);
    head = std::make_unique<eng::Node3D>();
    EXPECT_EQ(Hair::build_real(head.get(), r.style, eng::Color::html("#4a3020")), r.built);
    const auto ms = meshes();
    // Fatal, because the checks below index ms up to the expected count.
    ASSERT_EQ(static_cast<int>(ms.size()), r.meshes);
    int ties = 0;
    for (auto* m : ms)
      if (auto* t = dynamic_cast<eng::TorusMesh*>(m->get_mesh().get())) ++ties, (void)t;
    EXPECT_EQ(ties, r.ties);
    if (r.base) {
      EXPECT_EQ(ms[0]->get_mesh(), ubc_mesh(r.base));
    }
    // Ties come last, after the mesh of the extra.
    for (int i = 0; i < r.meshes - r.ties; ++i) EXPECT_EQ(dynamic_cast<eng::TorusMesh*>(ms[i]->get_mesh().get()), nullptr);
  }
}

TEST_F(HairStyles, TwinBraidsAreOneMeshOfTwoBraidsAndFourteenTasselsWithSmallTies) {
  ASSERT_TRUE(Hair::build_real(head.get(), "ikiz_orgu", eng::Color::html("#1c1a18")));
  const auto ms = meshes();
  ASSERT_EQ(ms.size(), 4u);
  // Each braid: three strands of 37 rings with 7 sides; each tassel: one segment of 5 sides.
  const std::size_t braid = 3 * 36 * 7 * 2, tassel = 5 * 2;
  // A strand of 37 rings has 36 gaps of 7 quads, so a braid is 3 x 36 x 7 x 2 = 1512 triangles and
  // a tassel 10. The total is 2 x 1512 + 14 x 10 = 3164, which leaves no room for end caps.
  EXPECT_EQ(triangles(*ms[1]->get_mesh()), 2 * braid + 14 * tassel);
  for (int i : {2, 3}) {
    auto* t = dynamic_cast<eng::TorusMesh*>(ms[i]->get_mesh().get());
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->get_outer_radius(), 0.012f);
    EXPECT_FLOAT_EQ(t->get_inner_radius(), 0.7f * 0.012f);
    // The ring's axis points down, along the braid's end.
    EXPECT_LT(glm::normalize(ms[i]->get_transform().basis[1]).y, -0.99f);
  }
  // Dense enough for levels of detail.
  auto* am = dynamic_cast<eng::ArrayMesh*>(ms[1]->get_mesh().get());
  ASSERT_NE(am, nullptr);
  EXPECT_FALSE(am->surface_get_lods(0).empty());
  // The single braid hangs from the back of the head (+z).
  head = std::make_unique<eng::Node3D>();
  Hair::build_real(head.get(), "orgu", eng::Color::html("#1c1a18"));
  // This is the box in the mesh's own space, without the node's transform. Its position is the
  // minimum corner, so adding half the size gives the centre, and position.y is the lowest point
  // of the braid.
  const eng::AABB box = meshes()[1]->get_mesh()->get_aabb();
  EXPECT_GT(box.position.z + box.size.z * 0.5f, 0.05f);
  EXPECT_LT(box.position.y, -0.2f);
}

TEST_F(HairStyles, ExtrasAreBuiltOncePerHeadBox) {
  Hair::use("erkek");
  // The counter runs on over the whole process, so the difference is what counts, not the value.
  const int before = Hair::extra_builds();
  for (int i = 0; i < 2; ++i) {
    head = std::make_unique<eng::Node3D>();
    ASSERT_TRUE(Hair::build_real(head.get(), "rasta", eng::Color::html("#1c1a18")));
  }
  const int male = Hair::extra_builds() - before;
  EXPECT_LE(male, 1);  // built here or by an earlier test on the same head
  // Holding this reference keeps the first mesh alive while heads are replaced. Without it a new
  // mesh could land at the freed address and make the pointer comparisons meaningless.
  auto shared = meshes()[1]->get_mesh();
  Hair::use("kadin");
  head = std::make_unique<eng::Node3D>();
  Hair::build_real(head.get(), "rasta", eng::Color::html("#1c1a18"));
  EXPECT_NE(meshes()[1]->get_mesh(), shared);
  // Back on a male head the first mesh is shared again.
  Hair::use("erkek");
  head = std::make_unique<eng::Node3D>();
  // The colour differs from the first build on purpose: the mesh must be the same one, so colour
  // may not be part of what selects it.
  Hair::build_real(head.get(), "rasta", eng::Color::html("#a3341f"));
  EXPECT_EQ(meshes()[1]->get_mesh(), shared);
}

TEST_F(HairStyles, MissingMeshesAnswerFalseAndAddNothing) {
  // SetUp has already loaded the profiles from the full tree, so what is missing here affects the
  // hair meshes and not the head box.
  WithoutFiles gone({"sac/short04.obj", "sac/short02.obj", "govde/sac/Hair_BuzzedFemale.gltf"});
  struct Row {
    const char* style;
    bool built;
    int meshes;
  };
  // "orgu" loses its base model but keeps the braid and its tie, hence 2 meshes instead of 3 and
  // still true. The first three rows have nothing left to show and answer false.
  for (const Row& r : {Row{"asker", false, 0}, Row{"kisa", false, 0}, Row{"kazi_k", false, 0},
                       Row{"orgu", true, 2}, Row{"kivircik", true, 1}}) {
    SCOPED_TRACE(r.style);
    head = std::make_unique<eng::Node3D>();
    EXPECT_EQ(Hair::build_real(head.get(), r.style, eng::Color::html("#1c1a18")), r.built);
    EXPECT_EQ(static_cast<int>(meshes().size()), r.meshes);
  }
  // The card styles fall back to strand cards.
  head = std::make_unique<eng::Node3D>();
  // build_real answered false for "kisa" above. build_hair must still produce one mesh for the
  // same style and the same tree.
  Hair::build_hair(head.get(), "kisa", eng::Color::html("#1c1a18"));
  ASSERT_EQ(meshes().size(), 1u);
  EXPECT_GT(triangles(*meshes()[0]->get_mesh()), 300u);
  // An author body without a profile builds nothing.
  auto saved = Hair::_profiles;
  // The map is static, so the erased entry has to come back at the end of the test. The checks in
  // between are non-fatal, because a fatal one would return before the restore.
  Hair::_profiles.erase("kadin");
  head = std::make_unique<eng::Node3D>();
  EXPECT_FALSE(Hair::build_ubc(head.get(), "Hair_Long", "kadin", eng::Color(0, 0, 0)));
  EXPECT_TRUE(meshes().empty());
  Hair::_profiles = saved;
}

TEST_F(HairStyles, ReferenceHeadMeshesSitOnTopOfTheCurrentHead) {
  for (const char* body : {"erkek", "kadin"}) {
    SCOPED_TRACE(body);
    Hair::use(body);
    head = std::make_unique<eng::Node3D>();
    ASSERT_TRUE(Hair::build_real(head.get(), "dalgali", eng::Color::html("#1c1a18")));
    const eng::Transform3D xf = meshes()[0]->get_transform();
    EXPECT_EQ(xf.origin, Hair::_mh_placement().origin);
    // Middle of the top face of the reference head's box. The placement must carry this point to
    // the matching point of the current head, raised by 0.004.
    const Vec3 mh_top((Hair::MH_HEAD_MIN.x + Hair::MH_HEAD_MAX.x) / 2, Hair::MH_HEAD_MAX.y,
                      (Hair::MH_HEAD_MIN.z + Hair::MH_HEAD_MAX.z) / 2);
    const Vec3 top((Hair::_head_min.x + Hair::_head_max.x) / 2, Hair::_head_max.y + 0.004f,
                   (Hair::_head_min.z + Hair::_head_max.z) / 2);
    EXPECT_LT(glm::length(xf.xform(mh_top) - top), 1e-5f);
    // Turned half a turn: the reference mesh's +z front becomes the head frame's -z face.
    EXPECT_LT(xf.basis[2].z, 0.0f);
    const Vec3 size = Hair::_head_max - Hair::_head_min;
    // The length of a basis column is the scale along that axis, whatever the rotation. A head
    // 0.156 high gets 1.12 in y, and one 0.168 wide gets 1.04 in x.
    EXPECT_NEAR(glm::length(xf.basis[1]), 1.12f * size.y / 0.156f, 1e-4f);
    EXPECT_NEAR(glm::length(xf.basis[0]), size.x / 0.168f * 1.04f, 1e-4f);
  }
}

TEST(HairGrey, GammaBringsTheCoveredMeanToTheTargetAndUncoveredTexturesKeepTheirLuminance) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> rgba;
    // True when at least one pixel has alpha above 76. The "all thin" row has 76 and 10, so it
    // also pins the limit itself as uncovered.
    bool covered;
  };
  const std::vector<Row> rows = {
      {"covered dark", {40, 30, 20, 255, 90, 80, 70, 200, 10, 10, 10, 0}, true},
      {"covered light", {190, 180, 170, 255, 200, 195, 185, 255}, true},
      {"all thin", {200, 100, 50, 76, 20, 40, 60, 10}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto out = Hair::gri_veri(r.rgba);
    ASSERT_EQ(out.size(), r.rgba.size());
    for (std::size_t i = 0; i < out.size(); i += 4) {
      EXPECT_EQ(out[i], out[i + 1]);
      EXPECT_EQ(out[i], out[i + 2]);
      EXPECT_EQ(out[i + 3], r.rgba[i + 3]);
      // The cast truncates: the first dark pixel gives 12 + 17.7 + 2.2 = 31.9, hence level 31.
      // Rounding to 32 would put it in another histogram bin.
      const int l = static_cast<int>(0.3 * r.rgba[i] + 0.59 * r.rgba[i + 1] + 0.11 * r.rgba[i + 2]);
      if (!r.covered) {
        EXPECT_EQ(out[i], l);  // gamma 1
      }
    }
    if (r.covered) {
      // Mean of (l/255)^g weighted by coverage: the target brightness.
      std::vector<double> hist(256, 0);
      // Weights by alpha, so the dark row puts 255 in bin 31 and 200 in bin 81; its clear pixel
      // adds nothing.
      for (std::size_t i = 0; i < r.rgba.size(); i += 4)
        if (r.rgba[i + 3] > 76)
          hist[static_cast<int>(0.3 * r.rgba[i] + 0.59 * r.rgba[i + 1] + 0.11 * r.rgba[i + 2])] += r.rgba[i + 3];
      // The mean is worked out from the histogram and not from the output bytes. One byte step is
      // about 0.004, far coarser than the 1e-4 tolerance.
      const double g = Hair::_gri_us(hist);
      double mean = 0, tot = 0;
      for (int l = 0; l < 256; ++l) mean += hist[l] * std::pow(l / 255.0, g), tot += hist[l];
      EXPECT_NEAR(mean / tot, Hair::GRI_HEDEF, 1e-4);
    }
  }
  // With no covered pixel there is no mean to bring to the target, and the exponent falls back to
  // 1.
  EXPECT_FLOAT_EQ(Hair::_gri_us(std::vector<double>(256, 0.0)), 1.0f);
}

TEST(HairTextures, GeneratedTexturesAreTheSameEveryRun) {
  const eng::Image a = Hair::_strand_image(), b = Hair::_strand_image();
  EXPECT_EQ(a.width(), 256);
  EXPECT_EQ(a.height(), 512);
  EXPECT_TRUE(a == b);
  // Strands cover part of it; the rest stays transparent.
  int covered = 0;
  // Takes one pixel in 16, which makes 64 x 128 = 8192 samples. The upper bound below is that same
  // number, so it demands at least one sample that is nearly clear, and the lower one asks for
  // about 6 percent coverage.
  for (int y = 0; y < 512; y += 4)
    for (int x = 0; x < 256; x += 4) covered += a.get_pixel(x, y).a > 0.3f;
  EXPECT_GT(covered, 500);
  EXPECT_LT(covered, 256 * 512 / 16);
  const eng::Image l = Hair::_lock_image();
  EXPECT_EQ(l.width(), 64);
  EXPECT_EQ(l.height(), 128);
  EXPECT_TRUE(l == Hair::_lock_image());
  const eng::Color p = l.get_pixel(5, 9);
  EXPECT_EQ(p.r, p.g);
  EXPECT_GE(p.r, 0.45f);
  EXPECT_EQ(Hair::strand_texture(), Hair::strand_texture());
}

TEST(HairMaterials, TableOfTintsFacesAndTransparency) {
  setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
  const eng::Color c = eng::Color::html("#d4a85a");
  const auto mh = Hair::real_material("short01", c);
  // The red of #d4a85a is 212 / 255 = 0.831, so the tint is 1.5 x 0.831 + 0.02 = 1.267.
  EXPECT_NEAR(mh->albedo_color.r, 1.5f * c.r + 0.02f, 1e-5f);
  EXPECT_GT(mh->albedo_color.r, 1.26f);  // unclamped
  EXPECT_EQ(mh->transparency, eng::Transparency::ALPHA_DEPTH_PRE_PASS);
  EXPECT_EQ(mh->cull_mode, eng::CullMode::BACK);
  EXPECT_EQ(Hair::real_material("afro01", c)->cull_mode, eng::CullMode::DISABLED);
  EXPECT_NE(mh->albedo_texture, nullptr);
  // Equal name and colour give the same object, so changing a returned material changes it for all
  // who hold it.
  EXPECT_EQ(Hair::real_material("short01", c), mh);  // shared
  const auto card = Hair::material(c);
  // Green moves 8 percent of the way to white: 0.659 becomes 0.686.
  EXPECT_NEAR(card->albedo_color.g, c.g + (1 - c.g) * 0.08f, 1e-5f);
  EXPECT_EQ(card->transparency, eng::Transparency::ALPHA_SCISSOR);
  EXPECT_FLOAT_EQ(card->alpha_scissor_threshold, 0.3f);
  EXPECT_TRUE(card->alpha_antialiasing);
  const auto ubc = Hair::ubc_material("Hair_Long", c);
  // The texture is shared between models while the tint sits on the material; "Hair_Buzzed" has a
  // texture of its own.
  EXPECT_EQ(ubc->albedo_texture.get(), Hair::ubc_material("Hair_Buns", c)->albedo_texture.get());
  EXPECT_NE(ubc->albedo_texture.get(), Hair::ubc_material("Hair_Buzzed", c)->albedo_texture.get());
  EXPECT_TRUE(ubc->normal_enabled);
  EXPECT_EQ(ubc->cull_mode, eng::CullMode::DISABLED);
  EXPECT_NEAR(Hair::lock_material(c)->albedo_color.b, 1.15f * c.b + 0.02f, 1e-5f);
  EXPECT_EQ(Hair::_tie_material()->albedo_color, eng::Color::html("#c2185b"));
  const auto brow = Hair::brow_material("govde/T_Hair_1_BaseColor.png", c);
  EXPECT_NEAR(brow->albedo_color.r, 1.4f * c.r + 0.03f, 1e-5f);
  EXPECT_FLOAT_EQ(brow->roughness, 0.7f);
}

}  // namespace
