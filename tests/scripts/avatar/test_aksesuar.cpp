// Accessories: the face landmarks carried onto the head, the glasses, the shared materials, and the
// body items' searches of the body surface (wrist thickness, the back) with their fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/anim/imported_mesh_node.h"
#include "engine/anim/skeleton.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/aksesuar.h"
#include "scripts/avatar/hair.h"
#include "tests/scripts/model_fixture.h"
#include "tests/support/kept_env.h"

namespace {

using eng::Vec3;
using volkaro::test::generated_assets;

// Points VOLKARO_ASSETS at the generated test models before the body profiles are made, then
// selects the "erkek" hair profile, whose frame the first test compares with _to_frame. Each test
// starts with an empty head node, and rows that need another one replace it.
struct Accessories : ::testing::Test {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::unique_ptr<eng::Node3D> head = std::make_unique<eng::Node3D>();
  ModelBody::HeadInfo info;
  void SetUp() override {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    for (const auto& b : ModelBody::BODIES) ModelBody::_ensure_profile(b.id);
    Hair::use("erkek");
  }
  // Expects Aksesuar::build to have put the face root in as the head's first child, which holds
  // even for items whose meshes go straight under the head. After the id "yok" the head has no
  // child, so that case checks the child count instead of calling this.
  eng::Node3D* face_root() const { return dynamic_cast<eng::Node3D*>(head->get_children().at(0)); }
  // Looks at direct children and skips other node types. That keeps the two levels apart:
  // meshes(head) does not count what hangs under the face root, because the root itself is a plain
  // Node3D.
  static std::vector<eng::MeshInstance3D*> meshes(eng::Node* n) {
    std::vector<eng::MeshInstance3D*> out;
    for (eng::Node* c : n->get_children())
      if (auto* m = dynamic_cast<eng::MeshInstance3D*>(c)) out.push_back(m);
    return out;
  }
};

// A skeleton of named bones at rest positions (rig space), with one skinned mesh binding them all.
struct Rig {
  eng::Skeleton3D skel;
  // One skin serves each mesh of the rig, so a bone added after a mesh still reaches it.
  std::shared_ptr<eng::Skin> skin = eng::Skin::create();
  void bone(const std::string& name, const Vec3& at) {
    // Parent -1 makes every bone a root, so its rest position is already in rig space. The bind
    // below is the inverse of that rest: a vertex at x = 0.712 on a bone at 0.7 goes to 0.012 and
    // back to 0.712, so skinning at rest moves nothing.
    skel.add_bone(name, -1, eng::Transform3D(eng::Basis(1.0f), at));
    skin->add_bind(name, eng::Transform3D(eng::Basis(1.0f), -at));
  }
  eng::ImportedMeshInstance3D* mesh(const std::string& name, std::vector<Vec3> verts) {
    eng::SurfaceArrays a;
    a.primitive = eng::PrimitiveType::POINTS;  // bare vertices, as many as a case needs
    a.positions = std::move(verts);
    auto m = eng::ArrayMesh::create();
    m->add_surface(std::move(a), nullptr, false);
    auto* mi = skel.make_child<eng::ImportedMeshInstance3D>(name);
    mi->set_mesh(m);
    mi->set_skin(skin);
    return mi;
  }
  // Vertices on a ring of radius r about the x-axis line through c, at x = c.x.
  static std::vector<Vec3> ring(const Vec3& c, float r, int n = 16) {
    std::vector<Vec3> out;
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * i / n;
      // The ring lies in the plane x = c.x + 0.002, and with 16 vertices they stand 22.5 degrees
      // apart.
      out.push_back(c + Vec3(0.002f, r * std::cos(a), r * std::sin(a)));
    }
    return out;
  }
};

TEST_F(Accessories, OnTheMaleHeadLandmarksMapByTheInverseHeadFrameAndLensesSitInFrontOfTheEyes) {
  const eng::Transform3D inv = Hair::_profiles.at("erkek").frame.affine_inverse();
  EXPECT_TRUE(Aksesuar::_to_frame().is_equal_approx(inv, 1e-4f));
  Aksesuar::build(head.get(), nullptr, "gozluk", info);
  ASSERT_EQ(head->get_child_count(), 1);
  EXPECT_TRUE(face_root()->get_transform().is_equal_approx(inv, 1e-4f));
  const auto ms = meshes(face_root());
  ASSERT_EQ(ms.size(), 7u);  // per side rim, lens and arm; one bridge
  // With rim, lens and arm made side by side, the lenses are meshes 1 and 4, the first on the -x
  // side. Vertex 0 of a lens is its centre.
  for (int i : {1, 4}) {
    const Vec3 centre = ms[i]->get_mesh()->surface_get_arrays(0).positions[0];
    const float c = (i == 1 ? -1.0f : 1.0f) * Aksesuar::EYE.x;
    EXPECT_NEAR(centre.x, c, 1e-6f);
    EXPECT_NEAR(centre.y, Aksesuar::EYE.y, 1e-6f);
    // The lens follows a curved front that falls back with the square of x, so both sides get the
    // same depth. An eye 0.03 from the middle would give 0.017 - 0.0018 + 0.001 = 0.0162 in front
    // of EYE.z.
    EXPECT_NEAR(centre.z, Aksesuar::EYE.z + 0.017f - 2 * c * c + 0.001f, 1e-6f);
  }
}

TEST_F(Accessories, WhatEachFaceItemAddsWhere) {
  struct Row {
    const char* id;
    int face_meshes;   // under the face root
    int head_meshes;   // straight under the head node
  };
  // The unknown id in the last row still gets a face root, an empty one, unlike "yok" below, which
  // leaves the head untouched.
  const std::vector<Row> rows = {
      {"monokl", 3, 0},     {"gunes", 7, 0},       {"kalp", 7, 0}, {"bant", 0, 2}, {"goz_bandi", 0, 2},
      {"maske", 0, 2},      {"yuz_bandana", 0, 3}, {"kupe", 2, 0}, {"burun", 1, 0}, {"lolipop", 4, 0},
      {"boyle_yok", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // A new head for each row, or the meshes of earlier rows would add to the counts.
    head = std::make_unique<eng::Node3D>();
    Aksesuar::build(head.get(), nullptr, r.id, info);
    EXPECT_EQ(static_cast<int>(meshes(face_root()).size()), r.face_meshes);
    EXPECT_EQ(static_cast<int>(meshes(head.get()).size()), r.head_meshes);
    for (auto* m : meshes(face_root())) EXPECT_EQ(m->cast_shadow, eng::ShadowCasting::OFF);
  }
  head = std::make_unique<eng::Node3D>();
  Aksesuar::build(head.get(), nullptr, "yok", info);
  EXPECT_EQ(head->get_child_count(), 0);
}

TEST_F(Accessories, MonocleIsOneRimOneLensAndAChainOnTheLeftEye) {
  Aksesuar::build(head.get(), nullptr, "monokl", info);
  const auto ms = meshes(face_root());
  ASSERT_EQ(ms.size(), 3u);
  for (auto* m : ms) EXPECT_GT(m->get_mesh()->get_aabb().get_center().x, 0.0f);  // +x: the wearer's left
  EXPECT_EQ(ms[0]->material_override, ms[2]->material_override);                // chain in the frame's gold
  auto* lens = dynamic_cast<eng::StandardMaterial3D*>(ms[1]->material_override.get());
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(lens->transparency, eng::Transparency::ALPHA);
  EXPECT_FLOAT_EQ(lens->metallic_specular, 0.9f);
}

TEST_F(Accessories, TwoCharactersShareMaterialsByNameColourAndNumbers) {
  eng::Node3D a, b;
  Aksesuar::build(&a, nullptr, "pilot", info);
  Aksesuar::build(&b, nullptr, "pilot", info);
  auto ma = meshes(a.get_children()[0]), mb = meshes(b.get_children()[0]);
  ASSERT_EQ(ma.size(), mb.size());
  for (std::size_t i = 0; i < ma.size(); ++i) EXPECT_EQ(ma[i]->material_override, mb[i]->material_override);
  const eng::Color gold = eng::Color::html("#d9b25a");
  // 0.25 and 0.251 must land on the same material, so the numbers are compared coarsely. The next
  // line shows that the fifth number is part of the key too. Since the result is shared, changing
  // one returned material changes it for each character that wears it.
  EXPECT_EQ(Aksesuar::_mat("altin", gold, 0.25f, 0.95f), Aksesuar::_mat("altin", gold, 0.251f, 0.95f));
  EXPECT_NE(Aksesuar::_mat("altin", gold, 0.25f, 0.95f), Aksesuar::_mat("altin", gold, 0.25f, 0.95f, 0.5f));
  EXPECT_EQ(Aksesuar::_mat("altin", gold)->cull_mode, eng::CullMode::DISABLED);
}

TEST_F(Accessories, WristRadiusFromTheArmMeshOrTheBodyMeshClampedWithAFallback) {
  const Vec3 c(0.5f, 1.4f, 0.0f);
  struct Row {
    const char* what;
    const char* mesh;
    float r;       // radius of the ring of vertices around the wrist
    float x_off;   // moves the ring along the arm
    float want;
  };
  // The expected radius is the ring's radius plus 0.003, held between 0.022 and 0.038: 0.025 gives
  // 0.028, 0.015 would give 0.018 and is raised, 0.04 would give 0.043 and is lowered. With no
  // usable vertex the result is 0.03, which differs from the 0.028 that the same ring gives when
  // it is found.
  const std::vector<Row> rows = {
      {"thin arm", "Arms", 0.015f, 0.0f, 0.022f},
      {"thick arm", "Arms", 0.04f, 0.0f, 0.038f},
      {"medium arm", "Arms", 0.025f, 0.0f, 0.028f},
      {"arms in the body mesh", "Male_Body", 0.025f, 0.0f, 0.028f},
      {"thin arm in the body mesh", "Male_Body", 0.01f, 0.0f, 0.022f},
      {"no vertex at the wrist", "Arms", 0.025f, 0.05f, 0.03f},
      {"no arm mesh at all", "Bas", 0.025f, 0.0f, 0.03f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Rig rig;
    rig.mesh(r.mesh, Rig::ring(c + Vec3(r.x_off, 0, 0), r.r));
    EXPECT_NEAR(Aksesuar::_wrist_radius(&rig.skel, c), r.want, 1e-5f);
  }
  // With an arm mesh present, the body mesh is not measured.
  Rig rig;
  rig.mesh("Arms", Rig::ring(c, 0.025f));
  // Had this wider ring been measured, the result would be the upper limit 0.038 rather than
  // 0.028.
  rig.mesh("Male_Body", Rig::ring(c, 0.05f));
  EXPECT_NEAR(Aksesuar::_wrist_radius(&rig.skel, c), 0.028f, 1e-5f);
}

TEST_F(Accessories, WatchOnTheLeftHandAndHandcuffOnTheRightFollowTheirBones) {
  Rig rig;
  rig.bone("mixamorig_LeftHand", Vec3(0.7f, 1.4f, 0.0f));
  rig.bone("mixamorig_RightHand", Vec3(-0.7f, 1.4f, 0.0f));
  // Only the left wrist has vertices around it. The centre is 0.012 beyond the hand bone, where
  // the strap is expected, with the right one mirrored at -0.712.
  rig.mesh("Male_Body", Rig::ring(Vec3(0.712f, 1.4f, 0.0f), 0.025f));
  Aksesuar::_wrist_item(&rig.skel, "saat");
  Aksesuar::_wrist_item(&rig.skel, "kelepce");
  int attachments = 0;
  for (eng::Node* c : rig.skel.get_children())
    if (auto* att = dynamic_cast<eng::BoneAttachment3D*>(c)) {
      ++attachments;
      auto* holder = dynamic_cast<eng::Node3D*>(att->get_children().at(0));
      const bool left = att->get_bone_name() == "mixamorig_LeftHand";
      // The holder undoes the bone's rest, so its items are placed in rig space.
      EXPECT_NEAR(holder->get_transform().origin.x, left ? -0.7f : 0.7f, 1e-6f);
      const auto strap = meshes(holder).at(0);
      EXPECT_NEAR(strap->get_position().x, left ? 0.712f : -0.712f, 1e-5f);
      EXPECT_EQ(meshes(holder).size(), left ? 5u : 6u);
    }
  EXPECT_EQ(attachments, 2);
}

TEST_F(Accessories, BackpackWithoutAnyBodyBehindTheChestUsesItsFallbacks) {
  Rig rig;
  const Vec3 K(0.0f, 1.3f, 0.02f);
  rig.bone("mixamorig_Spine2", K);
  // The first vertex is 0.4 below the chest bone and the second 0.3 to the side, so neither may
  // count as the back.
  rig.mesh("Male_Body", {Vec3(0, 0.9f, -0.1f), Vec3(0.3f, 1.3f, -0.1f)});  // none behind the chest
  // If this vertex counted, the pack would be pushed back behind z = -0.4.
  rig.mesh("Kapuson", {Vec3(0, 1.25f, -0.4f)});                          // the hood is no body surface
  Aksesuar::_back_item(&rig.skel, "canta");
  eng::Node3D* holder = nullptr;
  for (eng::Node* c : rig.skel.get_children())
    if (dynamic_cast<eng::BoneAttachment3D*>(c)) holder = dynamic_cast<eng::Node3D*>(c->get_children().at(0));
  ASSERT_NE(holder, nullptr);
  const auto ms = meshes(holder);
  ASSERT_GE(ms.size(), 5u);
  auto* body = dynamic_cast<eng::BoxMesh*>(ms[0]->get_mesh().get());
  ASSERT_NE(body, nullptr);
  // The back faces -z, so the side of the box that touches the wearer is its centre plus half its
  // depth. The fallback puts it at 0.02 - 0.135 = -0.115.
  const float front = ms[0]->get_position().z + body->get_size().z / 2;
  EXPECT_NEAR(front, K.z - 0.135f, 1e-5f);
  EXPECT_NEAR(ms[0]->get_position().y, K.y - 0.07f, 1e-5f);
}

TEST_F(Accessories, BodyVertexCacheHoldsNoMesh) {
  // A weak pointer sees whether the mesh dies with the rig. If the cache kept a shared pointer, it
  // would not be expired after the block.
  std::weak_ptr<eng::Mesh> gone;
  std::size_t count = 0;
  {
    Rig rig;
    auto* mi = rig.mesh("Male_Body", {Vec3(0, 1, 0), Vec3(0, 1.2f, 0.1f), Vec3(0.1f, 1.1f, 0.1f)});
    gone = mi->get_mesh();
    count = Aksesuar::_cloth_verts(&rig.skel).size();
  }
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(gone.expired());
  // A new mesh of another shape, perhaps at the freed address, gets its own vertices.
  Rig rig;
  // Two vertices instead of three, so a stale entry found by address alone would show as a wrong
  // count.
  rig.mesh("Male_Body", {Vec3(0, 1, 0), Vec3(0, 1.5f, 0)});
  EXPECT_EQ(Aksesuar::_cloth_verts(&rig.skel).size(), 2u);
}

TEST_F(Accessories, SplineAndLoopSampling) {
  const std::vector<Vec3> p = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
  // Three points with four steps per segment give 2 x 4 + 1 = 9 samples, with the given points at
  // 0, 4 and 8.
  const auto s = Aksesuar::_smooth(p, 4);
  ASSERT_EQ(s.size(), 9u);  // (n - 1) x sub + 1, through every point
  EXPECT_LT(glm::length(s[0] - p[0]), 1e-6f);
  EXPECT_LT(glm::length(s[4] - p[1]), 1e-6f);
  EXPECT_LT(glm::length(s[8] - p[2]), 1e-6f);
  const std::vector<Vec3> loop = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The parameter runs once around the closed loop for each whole unit. On four edges 0.125 is 0.5
  // of an edge, the middle of the first one; 1.875 wraps to 0.875, which is 3.5 edges, halfway
  // along the edge that closes the loop.
  EXPECT_LT(glm::length(Aksesuar::_curve_at(loop, 0.125f) - Vec3(0.5f, 0, 0)), 1e-6f);
  EXPECT_LT(glm::length(Aksesuar::_curve_at(loop, 1.875f) - Vec3(0, 0.5f, 0)), 1e-6f);  // wraps
  EXPECT_FLOAT_EQ(Aksesuar::_top_y({}, 0, 0), 1.45f);
  // Both vertices share x and y, and with the flag false the smaller z wins. The 9.0 does not come
  // back because there are vertices within reach.
  EXPECT_FLOAT_EQ(Aksesuar::_surface_z({{0, 1, 0.2f}, {0, 1, 0.1f}}, 0, 1, 0.05f, false, 9.0f), 0.1f);
}

}  // namespace
