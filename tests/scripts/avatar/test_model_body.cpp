// The character model built from a look: outfit model, scale and parts, the head top bone, when a
// build happens, the character layer, the first-person body, the off-screen switch and facing.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>

#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/visibility_notifier.h"
#include "scripts/avatar/hair.h"
#include "tests/scripts/model_fixture.h"

namespace volkaro::test {
namespace {

using nlohmann::json;

// One row holds a look and what must come out of it: the uniform scale, the name of the imported
// model, and for four part names whether a child of that name exists on the skeleton.
struct BuildRow {
  const char* name;
  json look;
  float scale;
  const char* model;  // the imported root's name
  bool kapuson, hood, belt, bracer;
};

std::ostream& operator<<(std::ostream& o, const BuildRow& r) { return o << r.name; }

struct BuildTable : ModelFixture, ::testing::WithParamInterface<BuildRow> {};

TEST_P(BuildTable, OutfitModelScalePartsAndHeadTop) {
  const BuildRow& r = GetParam();
  // The test calls no frame() of its own, so the body has to be complete once add() returns.
  ModelBody* m = add(r.look);
  ASSERT_TRUE(m->_rig && m->_skel && m->_player);
  // The outfit model has to stay the first child of the rig, because it is found here by position.
  eng::Node3D* model = dynamic_cast<eng::Node3D*>(m->_rig->get_child(0));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->get_name(), r.model);
  EXPECT_NEAR(eng::basis_get_scale(model->get_basis()).x, r.scale, 1e-4f);
  eng::Skeleton3D* skel = m->_skel.get();
  // Presence is compared with the flag, so a part that appears where it should not fails just like
  // one that is missing.
  EXPECT_EQ(child_named(skel, "Kapuson") != nullptr, r.kapuson);
  EXPECT_EQ(child_named(skel, "Hood") != nullptr, r.hood);
  EXPECT_EQ(child_named(skel, "Belt") != nullptr, r.belt);
  EXPECT_EQ(child_named(skel, "Bracer") != nullptr, r.bracer);
  EXPECT_EQ(child_named(skel, "Pauldron"), nullptr);
  for (const char* part : {"Bas", "Goz", "Kas", "Yaka"}) EXPECT_TRUE(skel->find_child(part, false)) << part;

  // The head's top bone sits above the head joint at the cut head's highest point.
  const ModelBody::HeadInfo& info = ModelBody::_head_info(m->_taban);
  const int top = skel->find_bone("mixamorig_HeadTop_End");
  ASSERT_GE(top, 0);
  EXPECT_EQ(skel->get_bone_parent(top), skel->find_bone("mixamorig_Head"));
  // The rest transform does not depend on the current pose, so a playing clip cannot shift this
  // result. The height comes from the measured head, x and z from the head joint.
  const eng::Vec3 at = skel->get_bone_global_rest(top).origin;
  EXPECT_NEAR(at.y, info.top, 2e-3f);
  EXPECT_NEAR(at.x, info.head.x, 2e-3f);
  EXPECT_NEAR(at.z, info.head.z, 2e-3f);
  float highest = -1e9f;
  const auto& a = info.mesh->surface_get_arrays(0);
  // The loop follows the indices and not the position array, so a vertex that no triangle uses
  // cannot raise the highest point.
  for (std::size_t i = 0; i < a.indices.size(); ++i) highest = std::max(highest, a.positions[a.indices[i]].y);
  EXPECT_NEAR(info.top, highest, 0.02f);
}

// An unknown body such as "x" must give the same result as the empty look. Both "gardiyan" and
// "firari" lead to the Ranger model, and the separate "Kapuson" part appears just with the Peasant
// outfits.
INSTANTIATE_TEST_SUITE_P(
    Looks, BuildTable,
    ::testing::Values(BuildRow{"default", json::object(), 0.955f, "Male_Peasant", false, false, false, false},
                      BuildRow{"kadin", {{"govde", "kadin"}}, 0.97f, "Female_Peasant", false, false, false, false},
                      BuildRow{"not_a_body", {{"govde", "x"}}, 0.955f, "Male_Peasant", false, false, false, false},
                      BuildRow{"gardiyan", {{"kiyafet", "gardiyan"}}, 0.955f, "Male_Ranger", false, false, false, false},
                      BuildRow{"firari_kadin", {{"govde", "kadin"}, {"kiyafet", "firari"}}, 0.97f, "Female_Ranger",
                               false, false, false, false},
                      BuildRow{"kapuson_work", {{"sapka", "kapuson"}}, 0.955f, "Male_Peasant", true, false, false, false},
                      BuildRow{"kapuson_work_kadin", {{"govde", "kadin"}, {"sapka", "kapuson"}}, 0.97f,
                               "Female_Peasant", true, false, false, false},
                      // The ranger's own hood is worn, drawn within the outfit's mesh.
                      BuildRow{"kapuson_ranger", {{"kiyafet", "gardiyan"}, {"sapka", "kapuson"}}, 0.955f, "Male_Ranger",
                               false, false, false, false},
                      BuildRow{"bere_ranger", {{"kiyafet", "firari"}, {"sapka", "bere"}}, 0.955f, "Male_Ranger", false,
                               false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelFixture, SetLookBeforeTheTreeBuildsNothingEnteringBuildsOnce) {
  auto owned = std::make_unique<ModelBody>();
  owned->set_look({{"govde", "kadin"}, {"kiyafet", "gardiyan"}});
  // Outside the tree, set_look() stores the look and builds nothing; the build waits until the
  // body enters.
  EXPECT_FALSE(owned->_rig);
  EXPECT_EQ(owned->look["govde"], "kadin");
  ModelBody* m = tree->get_root()->add_child(std::move(owned));
  frame();
  ASSERT_TRUE(m->_rig);
  // The rig is the body's single child, so a second build that left the first rig behind would
  // show as two.
  EXPECT_EQ(m->get_child_count(), 1);
  EXPECT_EQ(m->_govde, "kadin");
  EXPECT_TRUE(m->_ranger);
  // Leaving and coming back builds nothing.
  eng::Node3D* rig = m->_rig.get();
  // remove_child() hands the ownership back. It has to be kept in a variable and moved in again,
  // or the body would be destroyed and m would dangle.
  auto back = tree->get_root()->remove_child(m);
  tree->get_root()->add_child_node(std::move(back));
  frame();
  EXPECT_EQ(m->_rig.get(), rig);
  EXPECT_EQ(m->get_child_count(), 1);
}

// Counts the node itself and then its whole subtree, so heads left over at any depth are found.
int count_head_nodes(eng::Node* n) {
  int c = n->get_name() == "BasDugumu" ? 1 : 0;
  for (eng::Node* k : n->get_children()) c += count_head_nodes(k);
  return c;
}

// Visits a node before its children and then goes down through the whole subtree.
void each(eng::Node* n, const std::function<void(eng::Node*)>& fn) {
  fn(n);
  for (eng::Node* k : n->get_children()) each(k, fn);
}

TEST_F(ModelFixture, AddedAndRelookedInOneFrameHasOneSkeletonOneHeadAndTheCharacterLayer) {
  ModelBody* m = add();
  // The second look arrives before a frame has passed since the body was added. Anything left from
  // the first look would show below as a second skeleton or head.
  m->set_look({{"govde", "kadin"}});
  frame();
  EXPECT_EQ(count_of_type_skeleton(m), 1);
  EXPECT_EQ(count_head_nodes(m), 1);
  ASSERT_TRUE(m->_head);
  EXPECT_EQ(m->_taban, "kadin");
  // Both head profiles are measured by the first dressing; the own body's is current.
  EXPECT_TRUE(Hair::has_profile("erkek") && Hair::has_profile("kadin"));
  // There is one current head maximum shared by the Hair functions, beside one profile for each
  // body. Measuring both bodies must therefore end with the values of the body being dressed, here
  // "kadin".
  EXPECT_EQ(Hair::_head_max, Hair::_profiles["kadin"].max);
  int visuals = 0;
  each(m, [&](eng::Node* n) {
    auto* v = dynamic_cast<eng::VisualInstance3D*>(n);
    if (!v) return;
    ++visuals;
    // Both halves matter: the character bit has to be set and the default bit cleared, or the
    // model would still be drawn by whatever looks at layer 1.
    EXPECT_FALSE(v->get_layer_mask() & 1u) << n->get_name();
    EXPECT_TRUE(v->get_layer_mask() & ModelBody::CHAR_LAYER) << n->get_name();
  });
  // Without this, the checks in the walk would also pass on a model that has no visuals.
  EXPECT_GT(visuals, 6);
}

TEST_F(ModelFixture, LayerPassLeavesDecalsAndOtherLayersAlone) {
  eng::Node3D root("r");
  auto* mesh = root.make_child<eng::MeshInstance3D>("m");
  // Bit 1 is exchanged for the character layer and bit 4 survives. The mirror mesh has no bit 1
  // and so must stay as it is, while the decal does have it and has to be left out because of its
  // type.
  mesh->set_layer_mask(1u | 4u);
  auto* mirror = root.make_child<eng::MeshInstance3D>("mirror");
  mirror->set_layer_mask(1u << 15);
  auto* decal = root.make_child<eng::Decal>("d");
  decal->set_layer_mask(1u);
  ModelBody::_char_layers(&root);
  EXPECT_EQ(mesh->get_layer_mask(), 4u | ModelBody::CHAR_LAYER);
  EXPECT_EQ(mirror->get_layer_mask(), 1u << 15);
  EXPECT_EQ(decal->get_layer_mask(), 1u);
}

TEST_F(ModelFixture, FirstPersonBodyHidesTheHeadCastsNoShadowAndKeepsItsHiddenRig) {
  // The second argument asks for the first-person body, the kind that hides its head.
  ModelBody* m = add(nullptr, true);
  frame();
  eng::Skeleton3D* skel = m->_skel.get();
  ASSERT_TRUE(skel);
  for (const char* part : {"Bas", "Goz", "Kas", "Yaka"}) {
    auto* n = dynamic_cast<eng::Node3D*>(skel->find_child(part, false));
    ASSERT_TRUE(n) << part;
    // The head parts must exist and be invisible; leaving them out of the build would fail the
    // check above.
    EXPECT_FALSE(n->is_visible()) << part;
  }
  each(m, [](eng::Node* n) {
    if (auto* g = dynamic_cast<eng::GeometryInstance3D*>(n)) {
      EXPECT_EQ(g->cast_shadow, eng::ShadowCasting::OFF) << n->get_name();
    }
  });
  // The first-person body gets no on-screen notifier, unlike the third-person body, whose notifier
  // switches its player on and off.
  EXPECT_EQ(m->_rig->find_child_of_type<eng::VisibleOnScreenNotifier3D>(true), nullptr);
  ASSERT_TRUE(m->_head);
  EXPECT_FALSE(m->_head->is_visible());
  m->set_fp_hide(true);
  EXPECT_FALSE(m->_rig->is_visible());
  // The new look is applied while the rig is hidden. The hidden state has to carry over to the rig
  // that is there afterwards, or the body would pop into view.
  m->set_look({{"kiyafet", "gardiyan"}});
  frame();
  EXPECT_FALSE(m->_rig->is_visible());
  m->set_fp_hide(false);
  EXPECT_TRUE(m->_rig->is_visible());
}

TEST_F(ModelFixture, ThirdPersonFpHideOnlyRecordsTheFlag) {
  ModelBody* m = add();
  frame();
  m->set_fp_hide(true);
  // The flag is stored, but on a body that is not first-person it must not touch the rig.
  EXPECT_TRUE(m->fp_hide);
  EXPECT_TRUE(m->_rig->is_visible());
}

TEST_F(ModelFixture, OffScreenModelHoldsItsPoseAndKeepsItsEmote) {
  ModelBody* m = add();
  frame();
  auto* vis = m->_rig->find_child_of_type<eng::VisibleOnScreenNotifier3D>(true);
  ASSERT_TRUE(vis);
  // The box reaches from y = -0.5 to 2.7, so it covers more than the standing body.
  EXPECT_NEAR(vis->aabb.position.y, -0.5f, 1e-6f);
  EXPECT_NEAR(vis->aabb.size.y, 3.2f, 1e-6f);
  auto* cam = tree->get_root()->make_child<eng::Camera3D>();
  cam->look_at_from_position({0, 1.5f, -3}, {0, 1.5f, 0});
  // The test hands the camera to the notifier itself, so visibility changes exactly at these calls
  // and not during frame().
  vis->check_cameras({cam});
  EXPECT_TRUE(m->_player->is_active());

  m->play_emote("dans");
  ASSERT_EQ(m->emote, "dans");
  // Half a second brings the clip well past its start, so the position held later cannot be
  // mistaken for a restart at zero.
  frame(0.5);
  cam->look_at_from_position({0, 1.5f, -3}, {0, 1.5f, -10});  // turned away
  vis->check_cameras({cam});
  EXPECT_FALSE(m->_player->is_active());
  const double at = m->_player->get_current_animation_position();
  const eng::Quat pose = m->_skel->get_bone_pose_rotation(m->_skel->find_bone("mixamorig_LeftArm"));
  // Sixty steps of 0.1 s make 6 s. An emote clock or clip that still ran would end the emote here;
  // both have to stand still while the model is off screen.
  for (int i = 0; i < 60; ++i) frame(0.1);  // past the clip's length
  EXPECT_EQ(m->emote, "dans");
  // Playing and active are separate states: the clip stays selected and playing while the inactive
  // player does not advance it.
  EXPECT_TRUE(m->_player->is_playing());
  EXPECT_DOUBLE_EQ(m->_player->get_current_animation_position(), at);
  const eng::Quat held = m->_skel->get_bone_pose_rotation(m->_skel->find_bone("mixamorig_LeftArm"));
  EXPECT_NEAR(std::abs(glm::dot(pose, held)), 1.0f, 1e-5f);

  cam->look_at_from_position({0, 1.5f, -3}, {0, 1.5f, 0});
  vis->check_cameras({cam});
  EXPECT_TRUE(m->_player->is_active());
  // Back in view, the clip has to go on from the held position.
  frame(0.1);
  EXPECT_GT(m->_player->get_current_animation_position(), at);
}

TEST_F(ModelFixture, AtYawZeroTheFaceLooksAtACameraStandingAtNegativeZ) {
  ModelBody* m = add();
  frame();
  auto* eyes = dynamic_cast<eng::ImportedMeshInstance3D*>(m->_skel->find_child("Goz", false));
  ASSERT_TRUE(eyes);
  const eng::AABB box = eyes->get_global_aabb();
  // The head joint is brought into world space by the skeleton's transform times the bone's pose
  // within the skeleton, so it can be compared with the world box of the eyes.
  const eng::Vec3 head = (m->_skel->get_global_transform() * m->_skel->get_bone_global_pose(m->_head_bone)).origin;
  const eng::Vec3 cam(0, 1.5f, -3);
  // The eyes are on the camera's side of the head, and in the camera's view (it looks toward +z).
  EXPECT_LT(box.get_center().z, head.z - 0.03f);
  // Measured along the line from the head to the camera, the centre of the eyes must lie more than
  // 0.03 in front of the joint. A model turned by 180 degrees would give a negative value.
  EXPECT_GT(glm::dot(box.get_center() - head, glm::normalize(cam - head)), 0.03f);
  // The box covers both eyes, so its centre has to lie on the body's middle line.
  EXPECT_NEAR(box.get_center().x, 0.0f, 0.02f);
}

}  // namespace
}  // namespace volkaro::test
