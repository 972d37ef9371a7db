// The wall telephone: its set and handset, the coiled cord and the synthesised line sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_stream.h"
#include "engine/core/tree.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "scripts/audio/sfx.h"
#include "scripts/world/telefon.h"
#include "tests/scripts/node_walk.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

TEST(TelefonMaterials, FollowTheTableAndAreShared) {
  auto* body = dynamic_cast<eng::StandardMaterial3D*>(Telefon::mat("govde").get());
  ASSERT_TRUE(body);
  EXPECT_EQ(body->albedo_color.to_html(false), "a80f16");
  EXPECT_FLOAT_EQ(body->roughness, 0.22f);
  EXPECT_TRUE(body->clearcoat_enabled);
  EXPECT_FLOAT_EQ(body->clearcoat, 0.6f);
  EXPECT_FLOAT_EQ(static_cast<eng::StandardMaterial3D*>(Telefon::mat("krom").get())->metallic, 1.0f);
  // This compares pointers: one material per name is handed out again and again, so changing it at
  // one place changes every part that uses it.
  EXPECT_EQ(Telefon::mat("govde"), Telefon::mat("govde"));
  EXPECT_TRUE(Telefon::mat("baska"));
  EXPECT_EQ(Telefon::mat("baska"), Telefon::mat("baska"));
}

TEST(TelefonSet, IsScaledMergedAndKeepsTheHandsetApartOnItsHook) {
  eng::SceneTree tree;
  auto* wall = tree.get_root()->make_child<eng::Node3D>("Duvar");
  Telefon::Set set = Telefon::build(wall);
  ASSERT_TRUE(set.root && set.handset && set.jack);
  EXPECT_EQ(set.root->get_name(), "Telefon");
  EXPECT_EQ(set.root->get_scale(), Vec3(Telefon::SCALE));
  EXPECT_EQ(set.handset->get_name(), "Ahize");
  EXPECT_EQ(set.jack->get_name(), "kablo_girisi");
  EXPECT_NE(set.handset->find_child("kablo_ucu", false), nullptr);
  // The handset hangs under the hook and not directly under the root, so it moves with the hook
  // and takes the set's scale from its parents.
  eng::Node* hook = set.root->find_child("catal", false);
  ASSERT_TRUE(hook);
  EXPECT_EQ(set.handset->get_parent(), hook);
  // The static parts were merged into few meshes; the handset's own parts too.
  EXPECT_NE(set.root->find_child("Birlesik", false), nullptr);
  EXPECT_NE(set.handset->find_child("Birlesik", false), nullptr);
  // An upper bound on the meshes left after merging. A new part that is not merged counts against
  // it.
  EXPECT_LE(all_of<eng::MeshInstance3D>(set.root).size(), 14u);
  for (auto* g : all_of<eng::GeometryInstance3D>(set.root)) EXPECT_EQ(g->cast_shadow, eng::ShadowCasting::OFF);
  // Ten digits on the dial, drawn only within 4 m, and the name tag.
  int digits = 0;
  // A digit is recognised by its one-character text, which keeps the longer name tag out of the
  // count.
  for (auto* l : all_of<eng::Label3D>(set.root))
    if (l->text.size() == 1) {
      ++digits;
      EXPECT_FLOAT_EQ(l->visibility_range_end, 4.0f);
    }
  EXPECT_EQ(digits, 10);
  // The jack sits low on the set, in the set's scale.
  EXPECT_NEAR(set.jack->get_global_position().y, -0.138f * Telefon::SCALE, 1e-5);
}

// A handset made on its own keeps scale 1, while the one inside a set is scaled through the set's
// root. Offsets such as the cord point are therefore in unscaled units.
TEST(TelefonHandset, HoldsItsCordPointAndIsNotScaled) {
  eng::SceneTree tree;
  eng::Node3D* h = Telefon::handset(tree.get_root());
  EXPECT_EQ(h->get_scale(), Vec3(1));
  auto* tip = dynamic_cast<eng::Node3D*>(h->find_child("kablo_ucu", false));
  ASSERT_TRUE(tip);
  EXPECT_NEAR(tip->get_position().y, -0.118f, 1e-6);
  EXPECT_NEAR(tip->get_position().z, -0.006f, 1e-6);
}

// Each test gets a new tree and cord, so the rebuild count starts at zero. The tree owns the cord,
// and arrays() can be called only after the first update has made a surface.
struct CordTest : ::testing::Test {
  eng::SceneTree tree;
  Cord* cord = nullptr;
  void SetUp() override { cord = tree.get_root()->add_child(std::make_unique<Cord>()); }
  const eng::SurfaceArrays& arrays() const { return cord->get_mesh()->surface_get_arrays(0); }
};

// Both ends at the origin is the hard case: if the remembered ends simply started at zero, the
// first update would look like no movement and the cord would stay without a mesh. The index list
// exists before any update, and only the vertices depend on the ends.
TEST_F(CordTest, TheFirstUpdateBuildsEvenAtTheOriginWithItsFixedIndexList) {
  EXPECT_EQ(cord->indices().size(), 4096u * 3);
  EXPECT_EQ(cord->rebuilds(), 0);
  cord->update(Vec3(0), Vec3(0));
  EXPECT_EQ(cord->rebuilds(), 1);
  ASSERT_EQ(cord->get_mesh()->get_surface_count(), 1);
  EXPECT_EQ(arrays().positions.size(), 2052u);
  EXPECT_EQ(arrays().normals.size(), 2052u);
  EXPECT_EQ(arrays().indices.size(), 4096u * 3);
  EXPECT_EQ(cord->cast_shadow, eng::ShadowCasting::OFF);
  EXPECT_EQ(cord->material_override, Telefon::mat("kablo"));
}

// With no distance between the ends there is no direction from one to the other, and at the bottom
// the line turns back on itself. Normalising a zero vector there would give NaN, which the loop
// over all positions would catch.
TEST_F(CordTest, BothEndsAtOnePointSagAndFallBackToStraightDown) {
  const Vec3 p(0.5f, 1.2f, -0.3f);
  cord->update(p, p);
  EXPECT_NEAR(cord->sag, 0.182f, 1e-6);
  EXPECT_NEAR(cord->radius, 0.0115f, 1e-6);
  EXPECT_NEAR(cord->length, 0.0f, 1e-6);
  // The centre line runs straight down to 0.182 below the point and back up.
  const Vec3 bottom = cord->line[Cord::POINTS / 2];
  EXPECT_NEAR(bottom.y, p.y - 0.182f, 1e-5);
  EXPECT_NEAR(bottom.x, p.x, 1e-5);
  EXPECT_NEAR(bottom.z, p.z, 1e-5);
  for (const Vec3& v : arrays().positions) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  // Where the tangent vanishes it points straight down: the coil turns in the horizontal plane.
  const Vec3 q = cord->centres[Cord::POINTS / 2];
  // The coil centre lies one radius away from the line and at the same height, which holds only if
  // the tangent used there is vertical.
  EXPECT_NEAR(q.y, bottom.y, 1e-4);
  EXPECT_NEAR(glm::length(q - bottom), 0.0115f, 1e-4);
}

// Both distances give the same sag and radius, so the two values stop falling at 2.6 m or earlier.
// Halfway along, the line hangs at 1 - 0.012 = 0.988.
TEST_F(CordTest, FullyStretchedSagsLeastWithTheThinnestCoil) {
  for (float d : {2.6f, 3.5f}) {
    cord->update(Vec3(0, 1, 0), Vec3(d, 1, 0));
    EXPECT_NEAR(cord->sag, 0.012f, 1e-6) << d;
    EXPECT_NEAR(cord->radius, 0.0055f, 1e-6) << d;
    EXPECT_NEAR(cord->line[Cord::POINTS / 2].y, 1.0f - 0.012f, 1e-5) << d;
  }
}

// The ends are only 5 cm up and 40 cm apart, so the sag carries the line below the floor. The line
// keeps its shape, and only the coil centres are lifted to floor_y.
TEST_F(CordTest, NoCoilCentreGoesBelowTheFloor) {
  cord->update(Vec3(0, 0.05f, 0), Vec3(0.4f, 0.05f, 0));
  float lowest_line = 1e9f;
  for (const Vec3& p : cord->line) lowest_line = std::min(lowest_line, p.y);
  EXPECT_LT(lowest_line, cord->floor_y);  // the curve itself dips below the floor
  for (const Vec3& q : cord->centres) EXPECT_GE(q.y, cord->floor_y - 1e-6f);
}

TEST_F(CordTest, MovesUnderTwoMillimetresLeaveTheMeshAlone) {
  cord->update(Vec3(0, 1, 0), Vec3(1, 1, 0));
  const auto version = cord->get_mesh()->version();
  // Each end is judged on its own: both move 1.5 mm, 3 mm together, and the mesh stays.
  cord->update(Vec3(0.0015f, 1, 0), Vec3(1, 1.0015f, 0));
  EXPECT_EQ(cord->rebuilds(), 1);
  EXPECT_EQ(cord->get_mesh()->version(), version);
  // Measured from the previous call the ends move only 1 mm and 1.5 mm, yet the mesh is rebuilt.
  // The comparison is with the ends of the last rebuild, where the start was 2.5 mm away, so slow
  // drift adds up and is not lost.
  cord->update(Vec3(0.0025f, 1, 0), Vec3(1, 1, 0));
  EXPECT_EQ(cord->rebuilds(), 2);
  EXPECT_NE(cord->get_mesh()->version(), version);
  EXPECT_EQ(arrays().positions.size(), 2052u);
}

TEST(TelefonSounds, EveryIdIsSynthesisedWithoutRecordingsAndCached) {
  struct Case {
    const char* id;
    double seconds;
    bool loop;
  };
  for (const Case& c : {Case{"catal", 0.16, false}, Case{"klak", 0.5, false}, Case{"calma_sesi", 4.0, true},
                        Case{"mesgul", 3.0, false}, Case{"gerilme", 0.45, false}}) {
    auto s = Telefon::sound(c.id);
    auto* wav = dynamic_cast<eng::AudioStreamWAV*>(s.get());
    ASSERT_TRUE(wav) << c.id;
    EXPECT_EQ(wav->get_mix_rate(), Sfx::RATE);
    // The length may be off by one sample, since a duration has to be turned into a whole number
    // of samples.
    EXPECT_NEAR(wav->get_length(), c.seconds, 1.0 / Sfx::RATE + 1e-9) << c.id;
    EXPECT_EQ(wav->get_loop_mode() == eng::AudioStreamWAV::LOOP_FORWARD, c.loop) << c.id;
    // The same pointer comes back on the second call, so players share one stream per id.
    EXPECT_EQ(Telefon::sound(c.id), s) << c.id;
    bool heard = false;
    // Samples take two bytes each, and one with either byte non-zero is enough to show that the
    // sound is not pure silence.
    for (std::size_t i = 0; i + 1 < wav->get_data().size() && !heard; i += 2)
      heard = wav->get_data()[i] != 0 || wav->get_data()[i + 1] != 0;
    EXPECT_TRUE(heard) << c.id;
  }
  // An id with no sound gives null, so the result has to be checked before use.
  EXPECT_EQ(Telefon::sound("yok"), nullptr);
}

}  // namespace
}  // namespace volkaro::test
