// Body mesh work: the glove mark, the head cut, detail-level lists, merges, shared caches and what
// the memory release empties.
#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "scripts/core/telemetri.h"
#include "tests/scripts/model_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

// A strip of triangles, one per three vertices, each vertex weighted fully to one bind.
std::shared_ptr<eng::ArrayMesh> mesh_of(const std::vector<Vec3>& pts, const std::vector<int>& bind,
                                        bool lods = false) {
  eng::SurfaceArrays a;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    a.positions.push_back(pts[i]);
    a.normals.push_back({0, 0, 1});
    a.tangents.push_back({1, 0, 0, 1});
    a.colors.push_back(eng::Color(1, 1, 1, 1));
    a.uv.push_back({0, 0});
    for (int k = 0; k < 4; ++k) {
      a.bones.push_back(static_cast<std::uint16_t>(k == 0 ? bind[i] : 0));
      a.weights.push_back(k == 0 ? 1.0f : 0.0f);
    }
    a.indices.push_back(static_cast<std::uint32_t>(i));
  }
  auto m = eng::ArrayMesh::create();
  m->add_surface(std::move(a), nullptr, lods);
  return m;
}

TEST_F(ModelFixture, GloveMarkIsBlackBeyondTheGlovePlaneAndTheBindPoseIsKept) {
  auto src = mesh_of({{0.6f, 1.4f, 0}, {0.5f, 1.4f, 0}, {-0.6f, 1.3f, 0.1f}}, {0, 0, 0});
  auto p = ModelBody::_prepared(src, "test|glove");
  ASSERT_TRUE(p);
  const auto& a = p->surface_get_arrays(0);
  EXPECT_EQ(a.colors[0], eng::Color(0, 0, 0, 1));
  EXPECT_EQ(a.colors[1], eng::Color(1, 1, 1, 1));
  EXPECT_EQ(a.colors[2], eng::Color(0, 0, 0, 1));
  EXPECT_EQ(a.custom0[2], Vec3(-0.6f, 1.3f, 0.1f));
  EXPECT_EQ(a.custom1[2], Vec3(0, 0, 1));
  EXPECT_EQ(a.positions, src->surface_get_arrays(0).positions);
  EXPECT_EQ(ModelBody::_prepared(src, "test|glove"), p);
  EXPECT_NE(ModelBody::_prepared(src, "test|other"), p);
}

TEST_F(ModelFixture, HeadCutKeepsTheFrontOfTheNeckAndDropsTheUnweightedBack) {
  auto skin = eng::Skin::create();
  skin->add_bind("mixamorig_Spine2", {});
  skin->add_bind("mixamorig_Neck", {});
  skin->add_bind("mixamorig_Head", {});
  const Vec3 neck(0, 1.5f, 0);
  // Triangle 0: a vertex 0.10 m in front of the axis at neck height (not weighted to the head),
  // with two close to the axis. Triangle 1: one 0.08 m behind the axis, also unweighted.
  // Triangle 2: the crown, weighted to the head.
  auto src = mesh_of({{0, 1.5f, 0.10f}, {0.01f, 1.5f, 0}, {-0.01f, 1.5f, 0},
                      {0, 1.5f, -0.08f}, {0.01f, 1.5f, 0}, {-0.01f, 1.5f, 0},
                      {0, 1.7f, 0}, {0.05f, 1.75f, 0}, {-0.05f, 1.72f, 0}},
                     {0, 0, 0, 0, 0, 0, 2, 2, 1});
  auto [cut, top] = ModelBody::_cut_head(*src, *skin, neck);
  ASSERT_TRUE(cut);
  const auto& a = cut->surface_get_arrays(0);
  EXPECT_EQ(a.vertex_count(), 9u);  // vertices are all kept
  EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 6, 7, 8}));
  EXPECT_NEAR(top, 1.75f, 1e-6f);
  EXPECT_TRUE(a.custom0.empty() && a.custom1.empty());
  // Tucked in: below neck + 0.05 every vertex moved 0.014 * (0.05 / 0.08) inward along its normal;
  // the one 0.10 m out in front (q = 0.06) is not pulled in further.
  EXPECT_NEAR(a.positions[0].z, 0.10f - 0.014f * 0.625f, 1e-5f);
  EXPECT_NEAR(a.positions[0].y, 1.5f, 1e-6f);
  // 0.08 m behind: q = 0.08 > 0.07, pulled to the neck's radius and bent down.
  EXPECT_NEAR(std::hypot(a.positions[3].x, a.positions[3].z), (0.08f + 0.014f * 0.625f) * 0.07f / 0.08f, 1e-4f);
  EXPECT_NEAR(a.positions[3].y, 1.5f - 1.6f * 0.01f, 1e-5f);
}

TEST_F(ModelFixture, LodListsDecodeTwoAndFourByteIndicesAndKeepOnlyMarkedTriangles) {
  ModelBody::StoredSurface s;
  auto put = [](std::vector<std::uint8_t>& b, std::uint32_t v, int w) {
    for (int k = 0; k < w; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  for (int w : {2, 4}) {
    s = {};
    s.index_count = 6;
    for (std::uint32_t v : {0u, 1u, 2u, 2u, 3u, 0u}) put(s.index_bytes, v, w);
    std::vector<std::uint8_t> l0, l1;
    for (std::uint32_t v : {0u, 1u, 2u, 70000u, 3u, 0u}) put(l0, w == 4 ? v : v & 0xffff, w);
    for (std::uint32_t v : {3u, 2u}) put(l1, v, w);
    s.lods = {{0.1f, l0}, {0.5f, l1}};
    auto out = ModelBody::_lods_from(s);
    ASSERT_EQ(out.size(), 1u) << w;  // a level under three indices is dropped
    const std::uint32_t big = w == 4 ? 70000u : (70000u & 0xffff);
    EXPECT_EQ(out[0.1f], (std::vector<std::uint32_t>{0, 1, 2, big, 3, 0})) << w;
  }
  // Marks: only whole triangles of marked vertices stay.
  std::vector<char> keep = {1, 1, 1, 0};
  s = {};
  s.index_count = 3;
  for (std::uint32_t v : {0u, 1u, 2u}) put(s.index_bytes, v, 2);
  std::vector<std::uint8_t> l;
  for (std::uint32_t v : {0u, 1u, 2u, 1u, 2u, 3u, 0u}) put(l, v, 2);
  std::vector<std::uint8_t> gone;
  for (std::uint32_t v : {1u, 2u, 3u}) put(gone, v, 2);
  s.lods = {{0.2f, l}, {0.4f, gone}};
  auto kept = ModelBody::_lods_from(s, &keep);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0.2f], (std::vector<std::uint32_t>{0, 1, 2}));
  // Nothing to read: no levels, or no indices.
  s.lods.clear();
  EXPECT_TRUE(ModelBody::_lods_from(s).empty());
}

TEST_F(ModelFixture, LodListsOfARealMeshUseTheWidthItsIndicesNeed) {
  // A grid big enough for detail levels, first with 16-bit, then with 32-bit indices.
  for (int n : {40, 260}) {
    eng::SurfaceArrays a;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) {
        a.positions.push_back({x * 0.01f, y * 0.01f, 0.002f * std::sin(x * 0.7f) * std::cos(y * 0.5f)});
        a.normals.push_back({0, 0, 1});
      }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        std::uint32_t i = y * (n + 1) + x;
        a.indices.insert(a.indices.end(), {i, i + 1, i + n + 2, i, i + n + 2, i + n + 1});
      }
    auto m = eng::ArrayMesh::create();
    m->add_surface(a, nullptr, true);
    const auto& lods = m->surface_get_lods(0);
    ASSERT_FALSE(lods.empty()) << n;
    auto stored = ModelBody::_stored_of(*m, 0);
    EXPECT_EQ(stored.index_bytes.size() / stored.index_count, n > 200 ? 4u : 2u);
    auto out = ModelBody::_lods_of(*m, 0);
    ASSERT_EQ(out.size(), lods.size());
    EXPECT_EQ(out.begin()->second, lods.front().indices);
  }
}

TEST_F(ModelFixture, AFailedMergeIsCachedAndNotTriedAgain) {
  auto skin_a = eng::Skin::create();
  skin_a->add_bind("mixamorig_Hips", {});
  auto skin_b = eng::Skin::create();
  skin_b->add_bind("mixamorig_Spine", {});
  eng::ImportedMeshInstance3D body("body"), belt("belt");
  body.set_mesh(ModelBody::_prepared(mesh_of({{0, 1, 0}, {0.1f, 1, 0}, {0, 1.1f, 0}}, {0, 0, 0}), "merge|a"));
  body.set_skin(skin_a);
  belt.set_mesh(ModelBody::_prepared(mesh_of({{0, 0.9f, 0}, {0.1f, 0.9f, 0}, {0, 1.0f, 0}}, {0, 0, 0}), "merge|b"));
  belt.set_skin(skin_b);  // other bind names: no merge
  EXPECT_EQ(ModelBody::_merged_skinned(&body, {&belt}, "k"), nullptr);
  ASSERT_TRUE(ModelBody::_merge_cache.count("k"));
  belt.set_skin(skin_a);  // would merge now, but the failure is remembered
  EXPECT_EQ(ModelBody::_merged_skinned(&body, {&belt}, "k"), nullptr);
  auto merged = ModelBody::_merged_skinned(&body, {&belt}, "k2");
  ASSERT_TRUE(merged);
  const auto& a = merged->surface_get_arrays(0);
  EXPECT_EQ(a.vertex_count(), 6u);
  EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(merged->surface_get_lods(0).empty());
  EXPECT_EQ(ModelBody::_merged_skinned(&body, {}, "k3"), nullptr);
  EXPECT_FALSE(ModelBody::_merge_cache.count("k3"));
}

std::shared_ptr<eng::Mesh> mesh_at(ModelBody* m, const std::string& name) {
  auto* mi = dynamic_cast<eng::MeshInstance3D*>(m->_skel->find_child(name, false));
  return mi ? mi->get_mesh() : nullptr;
}

// The skin of a skinned part: the collar band's own, which stays the cached band's when its skin
// ring joins the head.
std::shared_ptr<eng::Skin> skin_at(ModelBody* m, const std::string& name) {
  auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(m->_skel->find_child(name, false));
  return mi ? mi->get_skin() : nullptr;
}

std::string body_name(ModelBody* m) {
  for (eng::Node* c : m->_skel->get_children())
    if (c->get_name().size() > 5 && c->get_name().substr(c->get_name().size() - 5) == "_Body") return c->get_name();
  return "";
}

TEST_F(ModelFixture, ModelsShareTheirMeshesAndTheMemoryReleaseEmptiesOnlyPreparedAndMerged) {
  const nlohmann::json ranger = {{"kiyafet", "gardiyan"}};
  const nlohmann::json hooded = {{"sapka", "kapuson"}};
  ModelBody* a = add(ranger);
  ModelBody* b = add(ranger);
  ModelBody* h = add(hooded);
  ModelBody* k = add({{"govde", "kadin"}, {"kiyafet", "gardiyan"}});
  frame();
  const std::string bn = body_name(a);
  ASSERT_FALSE(bn.empty());
  EXPECT_EQ(mesh_at(a, bn), mesh_at(b, bn));  // the merged ranger body
  EXPECT_EQ(mesh_at(a, "Male_Ranger_Legs"), nullptr);  // drawn with the body
  EXPECT_EQ(mesh_at(a, "Yaka"), mesh_at(b, "Yaka"));
  EXPECT_NE(mesh_at(a, bn), nullptr);
  EXPECT_NE(mesh_at(k, body_name(k)), mesh_at(a, bn));
  EXPECT_EQ(mesh_at(a, "Bas"), mesh_at(b, "Bas"));  // the face rig's re-skinned head, one per base body
  ASSERT_TRUE(mesh_at(h, "Kapuson"));
  EXPECT_TRUE(ModelBody::_mask_cache.count(ModelBody::mesh_anahtari(*ModelBody::_ranger_part("erkek", "Hood").mesh) +
                                           "|kapuson|erkek"));

  const auto band_skin = skin_at(a, "Yaka");
  const auto body = mesh_at(a, bn), band = mesh_at(a, "Yaka"),
             hood = mesh_at(h, "Kapuson");
  const auto hood_src = ModelBody::_ranger_part("erkek", "Hood").mesh;
  const auto* info = &ModelBody::_head_info("erkek");
  const auto head = info->mesh;
  const int imports = ModelBody::import_count();
  Telemetri::bellek_bosalt();
  EXPECT_TRUE(ModelBody::_mask_cache.empty());
  EXPECT_TRUE(ModelBody::_merge_cache.empty());
  EXPECT_TRUE(ModelBody::_head_collar_cache.empty());
  ModelBody* c = add(ranger);
  ModelBody* h2 = add(hooded);
  frame();
  EXPECT_NE(mesh_at(c, bn), body);
  EXPECT_NE(mesh_at(h2, "Kapuson"), hood);
  EXPECT_EQ(skin_at(c, "Yaka"), band_skin);  // the collar band was not made again
  EXPECT_NE(mesh_at(c, "Yaka"), band);       // its join with the head was
  EXPECT_EQ(ModelBody::_ranger_part("erkek", "Hood").mesh, hood_src);
  EXPECT_EQ(&ModelBody::_head_info("erkek"), info);
  EXPECT_EQ(ModelBody::_head_info("erkek").mesh, head);
  EXPECT_EQ(ModelBody::import_count(), imports);  // no file was read again
  // The models built before keep theirs.
  EXPECT_EQ(mesh_at(a, bn), body);
}

TEST_F(ModelFixture, HeadInfoOfTheGeneratedHeadsAndTheCollarBand) {
  for (const char* base : {"erkek", "kadin"}) {
    const auto& info = ModelBody::_head_info(base);
    ASSERT_TRUE(info.found) << base;
    EXPECT_TRUE(info.goz && info.kas && info.bas) << base;
    ASSERT_TRUE(info.neck_bind && info.neck_pos && info.chest_bind && info.neck) << base;
    EXPECT_GT(info.top, info.head.y + 0.1f) << base;
    EXPECT_LT(info.top, info.head.y + 0.35f) << base;
    // The cut keeps the head and drops the body below the neck.
    const auto& a = info.mesh->surface_get_arrays(0);
    for (std::uint32_t i : a.indices) EXPECT_GT(a.positions[i].y, info.neck_pos->y - 0.2f);
    EXPECT_FALSE(a.indices.empty());
    // The head frame: half the head-to-crown height is 0.115 units, the face toward -z.
    const eng::Transform3D f = ModelBody::_frame_model(info);
    EXPECT_NEAR(glm::length(f.xform_dir({0, 0.115f, 0})), 0.5f * (info.top - info.head.y), 1e-4f);
    EXPECT_GT(f.xform_dir({0, 0, -1}).z, 0.0f);  // the model's face is at +z
  }
  ModelBody* m = add();
  frame();
  auto* yaka = dynamic_cast<eng::ImportedMeshInstance3D*>(m->_skel->find_child("Yaka", false));
  ASSERT_TRUE(yaka);
  const auto& skin = *yaka->get_skin();
  ASSERT_EQ(skin.get_bind_count(), 3);
  EXPECT_EQ(skin.get_bind_name(0), "mixamorig_Neck");
  EXPECT_EQ(skin.get_bind_name(1), "mixamorig_Spine2");
  EXPECT_EQ(skin.get_bind_name(2), "mixamorig_Head");
  // The band as made (the node keeps only its second surface once the ring joins the head).
  std::shared_ptr<eng::Mesh> made;
  for (const auto& [key, part] : ModelBody::_band_cache)
    if (part.skin == yaka->get_skin()) made = part.mesh;
  ASSERT_TRUE(made);
  const auto& mesh = *made;
  ASSERT_EQ(mesh.get_surface_count(), 2);
  EXPECT_EQ(mesh.surface_get_arrays(0).vertex_count(), 3u * 33);
  EXPECT_EQ(mesh.surface_get_arrays(1).vertex_count(), 2u * 33);
  EXPECT_EQ(mesh.surface_get_arrays(0).indices.size(), 2u * 32 * 6);
  EXPECT_EQ(mesh.surface_get_arrays(1).indices.size(), 32u * 6);
  EXPECT_FALSE(mesh.surface_get_arrays(1).colors.empty());
  const auto& s1 = mesh.surface_get_arrays(1);
  for (std::size_t v = 0; v < 33; ++v) EXPECT_EQ(s1.weights[v * 4 + 1], 0.65f);  // the outer ring
}

// The collar's skin ring drawn with the head: one draw less, the same posed vertices. The ring's
// vertices follow the head's, bound to the collar's own binds appended to the head's skin, and the
// streams the ring lacked hold the renderer's values for a missing stream.
TEST_F(ModelFixture, TheCollarRingJoinsTheHeadAndPosesAsApart) {
  for (const char* govde : {"erkek", "kadin"}) {
    SCOPED_TRACE(govde);
    ModelBody::_merge_on = false;
    ModelBody* apart = add({{"govde", govde}});
    frame();
    ModelBody::_merge_on = true;
    ModelBody* joined = add({{"govde", govde}});
    frame();
    auto part = [](ModelBody* b, const char* name) {
      return dynamic_cast<eng::ImportedMeshInstance3D*>(b->_skel->find_child(name, false));
    };
    auto *head_a = part(apart, "Bas"), *collar_a = part(apart, "Yaka");
    auto *head_j = part(joined, "Bas"), *collar_j = part(joined, "Yaka");
    ASSERT_TRUE(head_a && collar_a && head_j && collar_j);
    ASSERT_EQ(collar_a->get_mesh()->get_surface_count(), 2);
    ASSERT_EQ(collar_j->get_mesh()->get_surface_count(), 1);
    ASSERT_EQ(head_j->get_mesh()->get_surface_count(), 1);
    // The band keeps its arrays and its material; the ring wears the face.
    EXPECT_EQ(collar_j->get_mesh()->surface_get_arrays(0).positions, collar_a->get_mesh()->surface_get_arrays(1).positions);
    auto* band_a = dynamic_cast<eng::StandardMaterial3D*>(collar_a->get_surface_override_material(1).get());
    auto* band_j = dynamic_cast<eng::StandardMaterial3D*>(collar_j->get_surface_override_material(0).get());
    ASSERT_TRUE(band_a && band_j);
    EXPECT_EQ(band_j->albedo_color, band_a->albedo_color);
    EXPECT_EQ(band_j->cull_mode, eng::CullMode::DISABLED);
    EXPECT_EQ(head_j->material_override->next_pass, nullptr);

    const eng::SurfaceArrays& h = head_a->get_mesh()->surface_get_arrays(0);
    const eng::SurfaceArrays& r = collar_a->get_mesh()->surface_get_arrays(0);
    const eng::SurfaceArrays& j = head_j->get_mesh()->surface_get_arrays(0);
    const std::size_t hn = h.vertex_count(), rn = r.vertex_count();
    ASSERT_EQ(j.vertex_count(), hn + rn);
    EXPECT_EQ(j.indices.size(), h.indices.size() + r.indices.size());
    EXPECT_EQ(head_j->get_skin()->get_bind_count(),
              head_a->get_skin()->get_bind_count() + collar_a->get_skin()->get_bind_count());
    ASSERT_EQ(j.tangents.size(), hn + rn);
    ASSERT_TRUE(r.tangents.empty());
    for (std::size_t v = hn; v < hn + rn; ++v) {
      EXPECT_EQ(j.tangents[v], eng::Vec4(1, 0, 0, 1));
      if (!j.colors.empty()) {
        EXPECT_EQ(j.colors[v], eng::Color(1, 1, 1, 1));
      }
      if (!j.uv2.empty()) {
        EXPECT_EQ(j.uv2[v], eng::Vec2(0.0f));  // not inside the mouth
      }
    }
    // Every detail level keeps the whole ring.
    const auto& lods = head_j->get_mesh()->surface(0).lods;
    ASSERT_EQ(lods.size(), head_a->get_mesh()->surface(0).lods.size());
    for (std::size_t l = 0; l < lods.size(); ++l)
      EXPECT_EQ(lods[l].indices.size(), head_a->get_mesh()->surface(0).lods[l].indices.size() + r.indices.size());

    // Posed alike: the same clip at the same time, then the ring's vertices where they were.
    for (ModelBody* b : {apart, joined}) b->play_emote("selam");
    for (int i = 0; i < 20; ++i) frame();
    const eng::SurfaceArrays pa = collar_a->skinned_arrays(0), pj = head_j->skinned_arrays(0);
    const eng::Transform3D ta = collar_a->get_global_transform(), tj = head_j->get_global_transform();
    const eng::Vec3 shift = joined->get_global_transform().origin - apart->get_global_transform().origin;
    float worst = 0.0f;
    for (std::size_t v = 0; v < rn; ++v)
      worst = std::max(worst, glm::length(tj.xform(pj.positions[hn + v]) - shift - ta.xform(pa.positions[v])));
    EXPECT_LT(worst, 1e-4f);
    // Characters of one base body share the joined head.
    ModelBody* again = add({{"govde", govde}, {"ten", 4}});
    frame();
    EXPECT_EQ(part(again, "Bas")->get_mesh(), head_j->get_mesh());
    for (ModelBody* b : {apart, joined, again}) b->queue_free();
    frame();
  }
}

// The body's cloth, the legs, the feet and a ranger's hood of one dressed character: the vertex
// count of each part, read from the separate meshes, or from the merged mesh by each vertex's part
// mark.
struct OutfitCounts {
  std::size_t parts[4] = {0, 0, 0, 0};  // body, legs, feet, hood
  int part_nodes = 0;                    // legs, feet and hoods drawn apart
  int outfit_surfaces = 0;
};

OutfitCounts outfit_counts(ModelBody* m) {
  OutfitCounts out;
  for (eng::Node* c : m->_skel->get_children()) {
    auto* mi = dynamic_cast<eng::MeshInstance3D*>(c);
    if (!mi || !mi->get_mesh()) continue;
    const std::string& n = mi->get_name();
    const bool legs = n.ends_with("_Legs"), feet = n.ends_with("_Feet"), hood = n.ends_with("_Hood");
    if (!legs && !feet && !hood && !n.ends_with("_Body")) continue;
    out.part_nodes += legs || feet || hood;
    for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
      const eng::Surface& surf = mi->get_mesh()->surface(s);
      if (surf.name.find("Regular") != std::string::npos) continue;
      if (surf.name == ModelBody::OUTFIT_SURFACE) {
        ++out.outfit_surfaces;
        for (const eng::Color& col : surf.arrays.colors)
          ++out.parts[col.a > 0.75f ? 0 : col.a > 0.375f ? 1 : col.a > 0.125f ? 3 : 2];
      } else {
        out.parts[legs ? 1 : feet ? 2 : hood ? 3 : 0] += surf.arrays.vertex_count();
      }
    }
  }
  return out;
}

TEST_F(ModelFixture, BodyLegsAndFeetAreOneSkinnedMeshMarkedByPartAndTheSameVerticesAsApart) {
  struct Row {
    nlohmann::json look;
    bool hood;  // a ranger's own hood, which joins the outfit
  };
  const std::vector<Row> rows = {
      {{{"kiyafet", "turuncu"}}, false},
      {{{"kiyafet", "gardiyan"}}, false},
      {{{"govde", "kadin"}, {"kiyafet", "yirtik"}}, false},
      {{{"govde", "kadin"}, {"kiyafet", "gardiyan"}, {"sapka", "kapuson"}}, true},
      {{{"kiyafet", "firari"}, {"sapka", "kapuson"}}, true},
      {{{"kiyafet", "turuncu"}, {"sapka", "kapuson"}}, false},  // the work outfit's hood stays apart
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.look.dump());
    ModelBody::_merge_on = false;
    ModelBody* apart = add(r.look);
    frame();
    ModelBody::_merge_on = true;
    ModelBody* merged = add(r.look);
    frame();
    const OutfitCounts a = outfit_counts(apart), m = outfit_counts(merged);
    EXPECT_EQ(a.outfit_surfaces, 0);
    EXPECT_GT(a.part_nodes, 0);
    EXPECT_EQ(m.outfit_surfaces, 1);
    EXPECT_EQ(m.part_nodes, 0);
    EXPECT_EQ(a.parts[3] > 0, r.hood);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(m.parts[p], a.parts[p]) << "part " << p;
    // One material for the three, reading the part from the vertices.
    int marked = 0;
    for (const auto& [mat, part] : merged->_cloth_mats) {
      auto* sm = dynamic_cast<eng::ShaderMaterial*>(mat.get());
      const eng::ShaderValue* v = sm ? sm->get_shader_parameter("part_from_vertex") : nullptr;
      if (part == -1 && v && std::holds_alternative<int>(*v) && std::get<int>(*v) == 1) ++marked;
    }
    EXPECT_EQ(marked, 1);
    apart->queue_free();
    merged->queue_free();
    frame();
  }
}

TEST_F(ModelFixture, TheFirstPersonBodyTrimsTheMergedOutfitAndKeepsItsHandsApart) {
  ModelBody* fp = add({{"kiyafet", "turuncu"}}, true);
  ModelBody* full = add({{"kiyafet", "turuncu"}});
  frame();
  const OutfitCounts f = outfit_counts(fp), w = outfit_counts(full);
  EXPECT_EQ(f.outfit_surfaces, 1);
  EXPECT_EQ(w.outfit_surfaces, 1);
  EXPECT_GT(f.parts[0], 0u);
  EXPECT_GT(f.parts[1] + f.parts[2], 0u);
  const std::string bn = body_name(fp);
  auto* mi = dynamic_cast<eng::MeshInstance3D*>(fp->_skel->find_child(bn, false));
  ASSERT_NE(mi, nullptr);
  bool hands = false;
  for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s)
    hands |= mi->get_mesh()->surface(s).name.find("Regular") != std::string::npos;
  EXPECT_TRUE(hands);
}

}  // namespace
}  // namespace volkaro::test

