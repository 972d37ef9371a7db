// Dressing the head: which hair goes under which hat, beards and accessories on the last skeleton,
// the tattoo decal and who receives it, the ink pictures, and the first-person trim and pose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/anim/skeleton.h"
#include "engine/render/decal.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/visual_instance.h"
#include "scripts/avatar/hair.h"
#include "scripts/core/telemetri.h"
#include "tests/scripts/model_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace {

using eng::Vec3;
using volkaro::test::generated_assets;
using volkaro::test::ModelFixture;

// Visits the node itself first and then its children, depth first, so a parent comes before what
// hangs under it.
void each(eng::Node* n, const std::function<void(eng::Node*)>& fn) {
  fn(n);
  for (eng::Node* k : n->get_children()) each(k, fn);
}
// Matches part of a name and includes the starting node. "Sakal" would therefore also count a node
// named "SakalUclari".
int count_named(eng::Node* n, const std::string& part) {
  int c = 0;
  each(n, [&](eng::Node* k) { c += k->get_name().find(part) != std::string::npos; });
  return c;
}
// Keeps the first decal in the order of the walk and returns null when there is none.
eng::Decal* find_decal(eng::Node* n) {
  eng::Decal* d = nullptr;
  each(n, [&](eng::Node* k) { d = d ? d : dynamic_cast<eng::Decal*>(k); });
  return d;
}

using HeadProps = ModelFixture;

TEST_F(HeadProps, AddedAndRelookedInOneFrameIsDressedOnceOnTheLastSkeleton) {
  ModelBody* m = add({{"sapka", "kep"}, {"aksesuar", "saat"}, {"sakal", "sakal"}});
  // The second look arrives before a frame has run, so two requests are pending for one body.
  // Dressing for both would leave two head attachments or two watches, which the counts below
  // would show.
  m->set_look({{"sapka", "bere"}, {"aksesuar", "saat"}, {"sakal", "sakal"}, {"sac", "uzun"}});
  frame();
  eng::Skeleton3D* skel = m->_skel.get();
  ASSERT_TRUE(skel && m->_head);
  EXPECT_EQ(count_named(m, "BasEki"), 1);
  // One node sits between the head and the skeleton. Comparing with the current skeleton catches
  // props left hanging on the one from the first look.
  EXPECT_EQ(m->_head->get_parent()->get_parent(), skel);
  EXPECT_EQ(count_named(m->_head.get(), "Sapka"), 1);
  EXPECT_EQ(count_named(skel, "Ek_LeftHand"), 1);  // one watch
}

// The see-through lenses of a pair of glasses go as one mesh (one draw), with the vertices of both;
// a monocle's one lens stays as it is, and so does everything with the merge off.
TEST_F(HeadProps, LensesOfAPairAreOneSeeThroughMesh) {
  // Selects lenses by plain ALPHA transparency. Hair from real_material uses ALPHA_DEPTH_PRE_PASS
  // and the cards use ALPHA_SCISSOR, so neither is taken for a lens.
  auto clear_meshes = [](eng::Node* head) {
    std::vector<eng::MeshInstance3D*> out;
    each(head, [&](eng::Node* n) {
      auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
      auto* sm = mi ? dynamic_cast<eng::StandardMaterial3D*>(mi->material_override.get()) : nullptr;
      if (sm && sm->transparency == eng::Transparency::ALPHA) out.push_back(mi);
    });
    return out;
  };
  struct Row {
    const char* aksesuar;
    std::size_t lenses;  // drawn apart
  };
  for (const Row& r : {Row{"gunes", 2}, Row{"gozluk", 2}, Row{"monokl", 1}}) {
    SCOPED_TRACE(r.aksesuar);
    // The switch is static and is read while the body is dressed, so the frame for the first body
    // has to run before the switch goes back on.
    ModelBody::_merge_on = false;
    ModelBody* apart = add({{"aksesuar", r.aksesuar}});
    frame();
    ModelBody::_merge_on = true;
    ModelBody* joined = add({{"aksesuar", r.aksesuar}});
    frame();
    ASSERT_TRUE(apart->_head && joined->_head);
    const auto a = clear_meshes(apart->_head.get()), j = clear_meshes(joined->_head.get());
    ASSERT_EQ(a.size(), r.lenses);
    ASSERT_EQ(j.size(), 1u);
    std::size_t verts = 0;
    for (auto* mi : a) verts += mi->get_mesh()->surface_get_arrays(0).vertex_count();
    EXPECT_EQ(j[0]->get_mesh()->surface_get_arrays(0).vertex_count(), verts);
    // The same material object is expected on two different bodies, so joining the lenses must not
    // copy it.
    EXPECT_EQ(j[0]->material_override, a[0]->material_override);
    EXPECT_EQ(j[0]->cast_shadow, a[0]->cast_shadow);
    EXPECT_EQ(j[0]->get_layer_mask(), a[0]->get_layer_mask());
    // In place: the joined lenses fill the same box, in the head node's space, as the two apart.
    auto in_head = [](eng::MeshInstance3D* mi, eng::Node* head) {
      eng::Transform3D xf = mi->get_transform();
      // Multiplies in the transforms of the parents and stops at the head, whose own transform is
      // left out. That makes boxes from two separate bodies comparable.
      for (eng::Node* p = mi->get_parent(); p && p != head; p = p->get_parent())
        if (auto* p3 = dynamic_cast<eng::Node3D*>(p)) xf = p3->get_transform() * xf;
      return mi->get_aabb().transformed(xf);
    };
    eng::AABB box = in_head(a[0], apart->_head.get());
    for (auto* mi : a) box = box.merge(in_head(mi, apart->_head.get()));
    const eng::AABB got = in_head(j[0], joined->_head.get());
    EXPECT_LT(glm::length(got.position - box.position), 1e-4f);
    EXPECT_LT(glm::length(got.size - box.size), 1e-4f);
    // queue_free takes effect in a later frame, so one is run to clear both bodies away before the
    // next row.
    apart->queue_free();
    joined->queue_free();
    frame();
  }
}

TEST_F(HeadProps, CoveringHatsHideShortHairOnly) {
  struct Row {
    const char* sapka;
    const char* sac;
    // Whether hair is left. A hood hides long hair as well, a party hat hides none, and "kel" has
    // no hair whatever the hat.
    bool hair;
  };
  const std::vector<Row> rows = {
      {"kep", "kisa", false}, {"kep", "uzun", true},       {"parti", "kisa", true}, {"hale", "kel", false},
      {"kapuson", "uzun", false}, {"kapuson", "kisa", false}, {"yok", "kisa", true},  {"yok", "kel", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.sapka) + "/" + r.sac);
    ModelBody* m = add({{"sapka", r.sapka}, {"sac", r.sac}});
    frame();
    ASSERT_TRUE(m->_head);
    // A box of zero size is how the body records that no hair was built.
    EXPECT_EQ(m->_hair_box.size != Vec3(0.0f), r.hair);
    if (r.hair) {
      EXPECT_GT(m->_hair_box.end().y, 0.05f);  // the hair's box sits on the head
    }
    m->queue_free();
    frame();
  }
}

TEST_F(HeadProps, StubbleIsOnlyPaintAndABeardIsAMesh) {
  struct Row {
    const char* sakal;
    int beard_nodes;
  };
  for (const Row& r : {Row{"kirli", 0}, Row{"yok", 0}, Row{"sakal", 1}}) {
    SCOPED_TRACE(r.sakal);
    // The bald style leaves the beard as the thing being counted under the head.
    ModelBody* m = add({{"sakal", r.sakal}, {"sac", "kel"}});
    frame();
    ASSERT_TRUE(m->_head);
    EXPECT_EQ(count_named(m->_head.get(), "Sakal"), r.beard_nodes);
    m->queue_free();
    frame();
  }
}

TEST_F(HeadProps, FaceTattooGrowsWithTheHeadWidth) {
  // The profiles must be loaded first, since at() throws when the entry is absent.
  for (const auto& b : ModelBody::BODIES) ModelBody::_ensure_profile(b.id);
  // A reference into the static table, so the widths written below reach the bodies built
  // afterwards. The copy in saved puts the entry back at the end.
  HeadProfile& erkek = Hair::_profiles.at("erkek");
  const HeadProfile saved = erkek;
  struct Row {
    float width;
  };
  for (const Row& r : {Row{0.155f}, Row{0.17f}}) {
    SCOPED_TRACE(r.width);
    const float mid = (saved.min.x + saved.max.x) / 2;
    // Widens around the old middle, so the face stays centred and the width is what changes.
    erkek.min.x = mid - r.width / 2, erkek.max.x = mid + r.width / 2;
    ModelBody* m = add({{"dovme", "gozyasi"}, {"sac", "kel"}});
    frame();
    eng::Decal* d = find_decal(m->_head.get());
    ASSERT_NE(d, nullptr);
    // At width 0.155 the size is the plain 0.026 by 0.05. At 0.17 both grow by 0.17 / 0.155 =
    // 1.097, to about 0.0285 by 0.0548.
    EXPECT_NEAR(d->size.z, 0.026f * r.width / 0.155f, 1e-5f);
    EXPECT_NEAR(d->size.y, 0.05f * r.width / 0.155f, 1e-5f);
    // The decal paints only meshes that have this layer bit, so the layer masks decide who
    // receives the tattoo.
    EXPECT_EQ(d->cull_mask, ModelBody::DECAL_LAYER);
    EXPECT_FLOAT_EQ(d->normal_fade, 0.35f);
    m->queue_free();
    frame();
  }
  erkek = saved;
}

TEST_F(HeadProps, OnlySkinAndClothesReceiveTheTattoo) {
  ModelBody* m = add({{"dovme", "gul"}, {"sapka", "kep"}, {"sac", "uzun"}, {"aksesuar", "saat"}});
  frame();
  ASSERT_TRUE(m->_head && m->_skel);
  ASSERT_NE(find_decal(m->_head.get()), nullptr);
  int receivers = 0, props = 0;
  each(m->_rig.get(), [&](eng::Node* n) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(n);
    if (!mi) return;
    const bool gets = mi->get_layer_mask() & ModelBody::DECAL_LAYER;
    bool prop = false;
    // A mesh with a bone attachment among its ancestors counts as a prop, however deep it hangs.
    // Eyes and brows are recognised by name instead.
    for (eng::Node* p = n->get_parent(); p; p = p->get_parent()) prop |= dynamic_cast<eng::BoneAttachment3D*>(p) != nullptr;
    if (prop || n->get_name() == "Goz" || n->get_name() == "Kas") {
      ++props;
      EXPECT_FALSE(gets) << n->get_name();
    } else {
      // Other meshes are counted, not required to receive, so this loop does not fail for a part
      // without the bit.
      receivers += gets;
    }
  });
  EXPECT_GT(props, 3);  // hair, hat, watch, eyes...
  EXPECT_GE(receivers, 2);  // the body and the head skin at least
  EXPECT_TRUE(dynamic_cast<eng::MeshInstance3D*>(m->_skel->find_child("Bas", false))->get_layer_mask() &
              ModelBody::DECAL_LAYER);
}

TEST_F(HeadProps, HandTattooHangsOnTheRightHand) {
  ModelBody* m = add({{"dovme", "kalp"}});
  frame();
  auto* att = dynamic_cast<eng::BoneAttachment3D*>(m->_skel->find_child("DovmeEki", false));
  ASSERT_NE(att, nullptr);
  EXPECT_EQ(att->get_bone_name(), "mixamorig_RightHand");
  eng::Decal* d = find_decal(att);
  ASSERT_NE(d, nullptr);
  EXPECT_NEAR(d->size.x, 0.07f, 1e-6f);
}

// A tree holding only the tattoo pictures a test writes.
struct InkTree {
  volkaro::test::KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::string dir = volkaro::test::make_temp_dir("ink");
  // The ink cache is static. Clearing it after the switch of folder keeps pictures loaded from the
  // generated tree from answering for this one.
  InkTree() {
    std::filesystem::create_directories(dir + "/dovme");
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
    ModelBody::_ink.clear();
  }
  // Clears again, so that textures made from the small test pictures do not reach later tests.
  ~InkTree() {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    ModelBody::_ink.clear();
    std::filesystem::remove_all(dir);
  }
  // Writes an 8 x 4 picture: white, with row 1 black and one mid-grey pixel at (0, 3). A failed
  // save marks the test as failed but returns only from this method, so the caller goes on.
  void picture(const std::string& name) const {
    eng::Image img(8, 4, eng::Color(1, 1, 1, 1));
    for (int x = 0; x < 8; ++x) img.set_pixel(x, 1, eng::Color(0, 0, 0, 1));  // a black line
    img.set_pixel(0, 3, eng::Color(0.5f, 0.5f, 0.5f, 1));
    ASSERT_TRUE(img.save_png(dir + "/dovme/dovme_" + name + ".png"));
  }
};

TEST(Ink, WhiteTurnsClearAndBlackLinesTurnToInk) {
  InkTree tree;
  tree.picture("kalp");
  auto img = ModelBody::ink_uret("kalp");
  ASSERT_TRUE(img);
  struct Row {
    int x, y;
    float alpha;
  };
  // Alpha is 0.92 x (0.82 - brightness) / 0.62, with the fraction held between 0 and 1. White
  // gives a negative fraction, so 0; black gives 1.32, cut to 1, so 0.92; grey gives 0.32 / 0.62 =
  // 0.516, so 0.475.
  for (const Row& r : {Row{3, 0, 0.0f}, Row{3, 1, 0.92f}, Row{0, 3, 0.92f * (0.82f - 0.5f) / 0.62f}}) {
    const eng::Color c = img->get_pixel(r.x, r.y);
    // The picture passes through 8-bit PNG, where 0.5 is not exact. That shifts alpha by about
    // 0.003, within the tolerance.
    EXPECT_NEAR(c.a, r.alpha, 0.005f) << r.x << "," << r.y;
    // The ink colour is the same in clear pixels too, so blending between neighbouring pixels
    // brings in no white fringe.
    EXPECT_NEAR(c.r, 0.07f, 0.003f);
    EXPECT_NEAR(c.b, 0.13f, 0.003f);
  }
  // The spider web reads its picture under its own file name.
  EXPECT_FALSE(ModelBody::ink_uret("orumcek"));
  tree.picture("orumcek_agi");
  EXPECT_TRUE(ModelBody::ink_uret("orumcek"));
}

TEST(Ink, OnlyCatalogTattoosOpenPicturesAndFailuresAreNotCached) {
  InkTree tree;
  tree.picture("yilan");  // a file is there, but the id is no tattoo
  // None of these ids is a tattoo. The two with path parts must be turned down as well, although
  // "yilan" has a picture on disk.
  for (const char* id : {"../x", "yilan", "", "kalp/../yilan"}) {
    EXPECT_EQ(ModelBody::ink_texture(id), nullptr) << id;
    EXPECT_FALSE(ModelBody::ink_uret(id)) << id;
  }
  EXPECT_EQ(ModelBody::ink_texture("kafatasi"), nullptr);  // no picture yet: nothing kept
  EXPECT_TRUE(ModelBody::_ink.empty());
  // The same id succeeds once its picture exists, which would fail if the earlier null had been
  // remembered.
  tree.picture("kafatasi");
  auto tex = ModelBody::ink_texture("kafatasi");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(ModelBody::ink_texture("kafatasi"), tex);
  // Emptying the memory caches drops the ink textures too; tex still holds its own reference.
  Telemetri::bellek_bosalt();
  EXPECT_TRUE(ModelBody::_ink.empty());
}

// A small skinned triangle mesh: vertex bones index the skin's binds (0 Hips, 1 Neck, 2 Head).
struct TrimMesh {
  std::shared_ptr<eng::Skin> skin = eng::Skin::create();
  std::shared_ptr<eng::ArrayMesh> mesh = eng::ArrayMesh::create();
  // The order of the binds gives the bone numbers used in the vertices. Each bind moves its bone's
  // rest position to the origin: hips at y = 1, neck at 1.5 and head 0.1 above the neck.
  TrimMesh(const std::vector<std::pair<Vec3, int>>& verts, Vec3 neck = Vec3(0, 1.5f, 0)) {
    skin->add_bind("mixamorig_Hips", eng::Transform3D(eng::Basis(1.0f), -Vec3(0, 1, 0)));
    skin->add_bind("mixamorig_Neck", eng::Transform3D(eng::Basis(1.0f), -neck));
    skin->add_bind("mixamorig_Head", eng::Transform3D(eng::Basis(1.0f), -(neck + Vec3(0, 0.1f, 0))));
    eng::SurfaceArrays a;
    for (const auto& [p, bone] : verts) {
      a.positions.push_back(p);
      // Four bone slots per vertex with the whole weight in the first, so a vertex belongs to
      // exactly one bone.
      a.bones.insert(a.bones.end(), {static_cast<std::uint16_t>(bone), 0, 0, 0});
      a.weights.insert(a.weights.end(), {1.0f, 0, 0, 0});
      a.custom0.push_back(Vec3(0.5f));
    }
    // One index per vertex in order: each three vertices in a row are a triangle, and six make
    // two.
    for (std::uint32_t i = 0; i < a.positions.size(); ++i) a.indices.push_back(i);
    mesh->add_surface(std::move(a), nullptr, false);
  }
};

TEST(FirstPersonTrim, DropsHeadAndNeckTrianglesKeepsTheRest) {
  struct Row {
    const char* what;
    std::vector<std::pair<Vec3, int>> verts;
    // Both triangles kept leave 6 indices, one dropped leaves 3. A single corner is enough to drop
    // a triangle, whether by its bone or by its position.
    std::size_t kept_indices;  // of the result; the same mesh when nothing is dropped
    bool same;
  };
  // These points are 0.3 or more to the side of the neck bone and at least 0.4 below it. The last
  // row's corner at (0.1, 1.47, 0) is about 0.104 from it and bound to the hips, so its position
  // alone decides.
  const Vec3 a(0.3f, 1.0f, 0), b(0.4f, 1.0f, 0), c(0.3f, 1.1f, 0);  // low and far from the neck
  const std::vector<Row> rows = {
      {"nothing near the head", {{a, 0}, {b, 0}, {c, 0}, {a + Vec3(0.01f), 0}, {b, 0}, {c, 0}}, 6, true},
      {"a head-bound corner", {{a, 0}, {b, 0}, {c, 2}, {a, 0}, {b, 0}, {c, 0}}, 3, false},
      {"a neck-bound corner", {{a, 1}, {b, 0}, {c, 0}, {a, 0}, {b + Vec3(0.02f), 0}, {c, 0}}, 3, false},
      {"a corner near and above the neck", {{Vec3(0.1f, 1.47f, 0), 0}, {b, 0}, {c, 0}, {a, 0}, {b, 0}, {c - Vec3(0.03f), 0}},
       3, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TrimMesh t(r.verts);
    auto out = ModelBody::_fp_trim(t.mesh, t.skin);
    ASSERT_TRUE(out);
    // When nothing is dropped the caller gets the very same mesh back, not a copy.
    EXPECT_EQ(out == t.mesh, r.same);
    const auto& arr = out->surface_get_arrays(0);
    EXPECT_EQ(arr.indices.size(), r.kept_indices);
    // Trimming shortens the index list alone. Vertex numbers stay valid, so bones, weights and
    // custom data need no renumbering.
    EXPECT_EQ(arr.positions.size(), r.verts.size());  // vertex data kept whole
    EXPECT_EQ(arr.custom0.size(), r.verts.size());
    EXPECT_EQ(ModelBody::_fp_trim(t.mesh, t.skin), out);  // cached by the mesh's key
  }
}

TEST_F(HeadProps, FirstPersonHeadCollapsesAfterEveryAnimationStep) {
  ModelBody* m = add({{"dovme", "kalp"}, {"aksesuar", "saat"}}, true);
  frame();
  frame();
  ASSERT_TRUE(m->_skel && m->_head_bone >= 0);
  // The head bone shrinks to a thousandth, not to zero, which keeps its transform invertible. The
  // pose is read after whole frames, so an animation step that wrote the scale back would show
  // here.
  EXPECT_LT(glm::length(m->_skel->get_bone_pose_scale(m->_head_bone) - Vec3(0.001f)), 1e-6f);
  // The watch and the hand tattoo stay with the body; the head's props go with the head.
  EXPECT_FALSE(m->_head->is_visible());
  EXPECT_NE(m->_skel->find_child("DovmeEki", false), nullptr);
  EXPECT_EQ(count_named(m->_skel.get(), "Ek_LeftHand"), 1);
}

}  // namespace
