// The face rig: which models get one, its place among the skeleton's modifiers, one measurement
// per head (also across a memory release), the refusals, the lip profile, what the jaw moves, the
// beard flag and the face material.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/user_args.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "scripts/avatar/canlilik.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/core/telemetri.h"
#include "tests/scripts/model_fixture.h"

namespace volkaro::test {
namespace {

using nlohmann::json;
using eng::Vec3;

// Gives null for a missing model, a model without a skeleton and a skeleton without the modifier,
// so tests can use it for the refusals too.
Canlilik* mod_of(ModelBody* m) {
  return m && m->_skel ? m->_skel->find_child_of_type<Canlilik>(false) : nullptr;
}

// The arguments must be in place before Canlilik reads its settings from them, so the two calls
// keep this order.
void set_args(const std::vector<std::string>& args) {
  eng::UserArgs::set_user_args(args);
  Canlilik::_ayarlari_oku();
}

// Clears the arguments before and after each test, because they and the settings read from them
// are static and a "canli=0" would otherwise reach the next test.
struct RigFixture : ModelFixture {
  void SetUp() override {
    ModelFixture::SetUp();
    set_args({});
  }
  void TearDown() override {
    ModelFixture::TearDown();
    set_args({});
  }
  // A bare skeleton holding a "Bas" and a "Goz" part, for meshes made in the test.
  struct Bare {
    // The Bare owns the skeleton and the body, while bas and goz merely point at children of the
    // skeleton. Tests must keep the Bare alive as long as they use what Canlilik::kur made on it.
    std::unique_ptr<eng::Skeleton3D> skel = std::make_unique<eng::Skeleton3D>();
    ModelBody body;
    eng::ImportedMeshInstance3D *bas = nullptr, *goz = nullptr;
  };
  // A null head or eye mesh means the base's own one. The skins come from the base in either case,
  // so a replaced mesh must keep the bone indices of the original, as edited() does by copying its
  // arrays.
  static std::unique_ptr<Bare> bare(std::shared_ptr<eng::Mesh> head, std::shared_ptr<eng::Mesh> eyes,
                                    const std::string& base = "erkek") {
    const ModelBody::HeadInfo& info = ModelBody::_head_info(base);
    auto b = std::make_unique<Bare>();
    auto part = [&](const char* name, std::shared_ptr<eng::Mesh> mesh, std::shared_ptr<eng::Skin> skin) {
      auto* mi = b->skel->make_child<eng::ImportedMeshInstance3D>(name);
      mi->set_name(name);
      mi->set_mesh(std::move(mesh));
      mi->set_skin(std::move(skin));
      return mi;
    };
    b->bas = part("Bas", head ? head : info.bas.mesh, info.bas.skin);
    b->goz = part("Goz", eyes ? eyes : info.goz.mesh, info.goz.skin);
    return b;
  }
  // A copy of a mesh's first surface under another name, edited by `edit`.
  static std::shared_ptr<eng::ArrayMesh> edited(const eng::Mesh& src, const std::string& name,
                                                const std::function<void(eng::SurfaceArrays&)>& edit) {
    // Works on a copy of the arrays. The source mesh belongs to the shared head info, and an edit
    // in place would change the head for the tests that follow.
    eng::SurfaceArrays a = src.surface_get_arrays(0);
    edit(a);
    auto m = eng::ArrayMesh::create();
    m->add_surface(std::move(a), src.surface_get_material(0), false);
    m->surface_set_name(0, name);
    return m;
  }
};

struct WhoRow {
  const char* name;
  bool first_person;
  std::vector<std::string> args;
  bool has;
};
// GoogleTest prints a failing parameter through this operator, so the report shows the row's name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const WhoRow& r) { return o << r.name; }
struct WhoTable : RigFixture, ::testing::WithParamInterface<WhoRow> {};

TEST_P(WhoTable, ThirdPersonModelsGetOneUnlessSwitchedOff) {
  const WhoRow& r = GetParam();
  set_args(r.args);
  ModelBody* m = add(json::object(), r.first_person);
  ASSERT_TRUE(m->_skel);
  EXPECT_EQ(mod_of(m) != nullptr, r.has);
  // A model without the modifier must also lack its traces: no lid mesh and no added jaw bone.
  if (!r.has) {
    EXPECT_EQ(m->_skel->find_child("Kapak", false), nullptr);
    EXPECT_EQ(m->_skel->find_bone("canli_Cene"), -1);
  }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Models, WhoTable,
                         ::testing::Values(WhoRow{"third_person", false, {}, true},
                                           WhoRow{"first_person", true, {}, false},
                                           WhoRow{"switched_off", false, {"canli=0"}, false},
                                           WhoRow{"switch_other_value", false, {"canli=1"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigFixture, ModifierRunsJustBeforeTheArmModifierWhicheverCameFirst) {
  for (bool aim_first : {true, false}) {
    SCOPED_TRACE(aim_first ? "arm modifier already there" : "arm modifier made later");
    ModelBody* m = add();
    eng::Skeleton3D* skel = m->_skel.get();
    Canlilik* mod = mod_of(m);
    ASSERT_TRUE(mod);
    AimMod* aim = nullptr;
    if (aim_first) {
      // Take the first one away and dress the skeleton as a fresh build leaves it.
      skel->remove_child(mod);
      // The first Canlilik::kur has replaced the head's parts, so the measured meshes and skins go
      // back on before the second call. The lids and the mouth interior it added are removed
      // below, or the skeleton would carry two of each.
      const ModelBody::HeadInfo& info = ModelBody::_head_info(m->_taban);
      for (auto [name, part] : {std::pair{"Bas", &info.bas}, std::pair{"Goz", &info.goz}}) {
        auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child(name, false));
        mi->set_mesh(part->mesh);
        mi->set_skin(part->skin);
      }
      for (const char* n : {"Kapak", "AgizIci"}) skel->remove_child(skel->find_child(n, false));
      aim = skel->make_child<AimMod>();
      // A node behind the arm modifier, so the new modifier has to be inserted among the children
      // and cannot pass by being put next to last.
      skel->make_child<eng::Node3D>("after");
      mod = Canlilik::kur(m, skel);
      ASSERT_TRUE(mod);
    } else {
      aim = AimMod::of_body(m);
    }
    ASSERT_TRUE(aim);
    // When the arm modifier is there first, the new one must sit directly before it. When it is
    // made later, other children may stand between them, so only the order is checked.
    if (aim_first) EXPECT_EQ(mod->get_index() + 1, aim->get_index());
    else EXPECT_LT(mod->get_index(), aim->get_index());
    tree->get_root()->remove_child(m);
  }
}

TEST_F(RigFixture, BodiesOfOneBaseMeasureOnceAlsoAcrossAMemoryRelease) {
  // Empties the cache so that both bases really have to be measured here, whatever ran before. The
  // counter is never reset, so the test compares it with its value at the start.
  Canlilik::_geo.clear();
  const int before = Canlilik::_olcum_sayisi;
  std::map<std::string, const Canlilik::Geo*> seen;
  auto build = [&](const char* govde) {
    ModelBody* m = add({{"govde", govde}});
    Canlilik* mod = mod_of(m);
    // A failed assertion returns from the lambda only; the remaining builds still run.
    ASSERT_TRUE(mod);
    if (seen.count(govde)) {
      // The same address means the same measurement object is reused, not an equal one made again.
      EXPECT_EQ(seen[govde], mod->_g.get()) << govde;
    }
    seen[govde] = mod->_g.get();
    frame();
  };
  build("erkek");
  build("kadin");
  build("erkek");
  // The release must leave the measurements in place. If it dropped them, the two builds after it
  // would measure again and the difference would be 4 instead of 2.
  Telemetri::bellek_bosalt();
  build("erkek");
  build("kadin");
  EXPECT_EQ(Canlilik::_olcum_sayisi - before, 2);
  EXPECT_EQ(Canlilik::_geo.size(), 2u);
}

TEST_F(RigFixture, AnEyeThreeMillimetresHighGivesNoneAndIsNotMeasuredAgain) {
  const ModelBody::HeadInfo& info = ModelBody::_head_info("erkek");
  // Shrinks just the eye on the -x side, about its own centre, so it stays in place and the other
  // eye keeps its size. One eye that is too low must be enough for a refusal. The factor brings
  // its height to 0.003: an eye 0.024 high would be scaled by 0.125.
  auto small = edited(*info.goz.mesh, "goz_3mm", [](eng::SurfaceArrays& a) {
    Vec3 lo(1e9f), hi(-1e9f);
    for (const Vec3& p : a.positions)
      if (p.x < 0) lo = glm::min(lo, p), hi = glm::max(hi, p);
    const Vec3 c = 0.5f * (lo + hi);
    const float k = 0.003f / (hi.y - lo.y);
    for (Vec3& p : a.positions)
      if (p.x < 0) p = c + (p - c) * k;
  });
  auto first = bare(nullptr, small);
  EXPECT_EQ(Canlilik::kur(&first->body, first->skel.get()), nullptr);
  // Read after the first refusal, so the second attempt with the same mesh must be answered from
  // the remembered result without raising the counter.
  const int measured = Canlilik::_olcum_sayisi;
  auto second = bare(nullptr, small);
  EXPECT_EQ(Canlilik::kur(&second->body, second->skel.get()), nullptr);
  EXPECT_EQ(Canlilik::_olcum_sayisi, measured);
  EXPECT_EQ(second->bas->get_mesh(), info.bas.mesh);  // the model stays as built
  // The two children are the head and eye parts from bare(): no lids, mouth interior or modifier
  // were left behind by the refusal.
  EXPECT_EQ(second->skel->get_child_count(), 2);
}

TEST_F(RigFixture, LipColumnsEmptyBeyondSomeXTakeTheLastMeasuredDepth) {
  const ModelBody::HeadInfo& info = ModelBody::_head_info("erkek");
  auto whole = bare(nullptr, nullptr);
  // Measures the untouched head first, since the cut below is placed by its mouth height and head
  // centre.
  auto g0 = Canlilik::_geo_of(*whole->bas, *whole->goz);
  ASSERT_FALSE(g0->bos);
  const float ay = g0->agiz_y, hz = g0->H.z;
  auto narrow = edited(*info.bas.mesh, "dudak_dar", [&](eng::SurfaceArrays& a) {
    // Near the mouth line, everything more than 0.0135 from the middle is pushed back to the depth
    // of the head centre, so the outer columns find no lip there.
    for (Vec3& p : a.positions)
      if (std::abs(p.y - ay) < 0.005f && std::abs(p.x) > 0.0135f) p.z = hz;  // behind every column's reach
  });
  auto cut = bare(narrow, nullptr);
  auto g = Canlilik::_geo_of(*cut->bas, *cut->goz);
  ASSERT_FALSE(g->bos);
  EXPECT_NEAR(g->agiz_y, ay, 1e-5f);
  // Column 5 must still hold a real lip depth, well in front of the head centre. Without this
  // check the loop below could pass with each column at the same useless value.
  EXPECT_GT(g->dudak_z[5], hz + 0.05f);
  for (int i = 6; i <= 12; ++i) EXPECT_FLOAT_EQ(g->dudak_z[i], g->dudak_z[5]) << i;
  // With the depth flat from column 5 outwards there is nothing to mark the corner of the mouth,
  // and the value falls back to 0.024.
  EXPECT_FLOAT_EQ(g->kose, 0.024f);  // no clear corner left
}

// Moves the jaw and reports how far each vertex of a part moved.
std::vector<float> moved_by_jaw(eng::Skeleton3D* skel, Canlilik* mod, eng::ImportedMeshInstance3D* part, float deg) {
  const eng::SurfaceArrays rest = part->skinned_arrays(0);
  // The turn is applied on top of the jaw's rest rotation, about the x axis. The rest is put back
  // after the second reading, so a later call on another part starts with the mouth closed.
  skel->set_bone_pose_rotation(mod->_cene, mod->_cene_rest * glm::angleAxis(glm::radians(deg), Vec3(1, 0, 0)));
  const eng::SurfaceArrays open = part->skinned_arrays(0);
  skel->set_bone_pose_rotation(mod->_cene, mod->_cene_rest);
  std::vector<float> d(rest.positions.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = glm::length(open.positions[i] - rest.positions[i]);
  return d;
}

TEST_F(RigFixture, OpeningTheJawMovesChinLowerLipAndLowerCavityOnly) {
  ModelBody* m = add();
  Canlilik* mod = mod_of(m);
  ASSERT_TRUE(mod);
  eng::Skeleton3D* skel = m->_skel.get();
  const Canlilik::Geo& g = *mod->_g;
  auto* bas = dynamic_cast<eng::ImportedMeshInstance3D*>(skel->find_child("Bas", false));
  const std::vector<float> d = moved_by_jaw(skel, mod, bas, 12.0f);
  const eng::SurfaceArrays& a = g.bas_mesh->surface_get_arrays(0);
  // The vertex count of the head as it was before the rig. The duplicates made for the lower lip
  // follow the original vertices, so an index from this value on belongs to the lower lip.
  const std::size_t shared = ModelBody::_head_info(m->_taban).bas.mesh->surface_get_arrays(0).vertex_count();
  ASSERT_GT(a.vertex_count(), shared);  // the lower lip got its own vertices
  // The front-most midline vertex of a height band of the original vertices, or of the duplicates.
  auto front = [&](float y0, float y1, bool dups) {
    int best = -1;
    for (std::size_t v = dups ? shared : 0; v < (dups ? a.vertex_count() : shared); ++v) {
      const Vec3& p = a.positions[v];
      if (std::abs(p.x) < 0.004f && p.y >= y0 && p.y < y1 && (best < 0 || p.z > a.positions[best].z)) best = int(v);
    }
    return best;
  };
  struct Row {
    const char* what;
    int vertex;
    bool moves;
  };
  // Both lip edges lie at the height of the mouth line, so position alone cannot tell them apart.
  // The lower one is looked for among the duplicates and the upper one among the original
  // vertices.
  const Row rows[] = {
      {"chin", front(g.agiz_y - 0.035f, g.agiz_y - 0.02f, false), true},
      {"lower lip edge", front(g.agiz_y - 0.002f, g.agiz_y + 0.002f, true), true},
      {"upper lip edge", front(g.agiz_y - 0.0004f, g.agiz_y + 0.004f, false), false},
      {"nose", front(g.agiz_y + 0.02f, g.agiz_y + 0.04f, false), false},
  };
  for (const Row& r : rows) {
    ASSERT_GE(r.vertex, 0) << r.what;
    // A turn of 12 degrees moves a point by about 0.21 of its distance from the axis, so 0.002 is
    // reached by points roughly 0.01 or more away from it.
    if (r.moves) EXPECT_GT(d[r.vertex], 0.002f) << r.what;
    else EXPECT_LT(d[r.vertex], 1e-4f) << r.what;
  }

  // The mouth interior: cavity rows of 17 (top, middle, bottom), then the two rows of teeth.
  const std::vector<float> m_d = moved_by_jaw(skel, mod, mod->AgizIci.get(), 12.0f);
  // The five rows start at 0, 17, 34, 51 and 68, which are the offsets used in the loop. Changing
  // the number of points in a row means changing them all.
  ASSERT_EQ(m_d.size(), 5u * 17u);
  for (int i = 0; i < 17; ++i) {
    EXPECT_LT(m_d[i], 1e-5f) << "top cavity row " << i;
    EXPECT_GT(m_d[34 + i], 0.002f) << "bottom cavity row " << i;
    // The middle row hangs half on the jaw: half the way a jaw-only point there would move.
    EXPECT_GT(m_d[17 + i], 0.3f * m_d[34 + i]) << i;
    // The bounds are wide because the middle row starts from another place than the bottom one. If
    // the bottom moves 0.006, the middle may move between 0.0018 and 0.0045.
    EXPECT_LT(m_d[17 + i], 0.75f * m_d[34 + i]) << i;
    // Both rows of teeth stay with the head while the jaw opens.
    EXPECT_LT(m_d[51 + i], 1e-5f) << "teeth " << i;
    EXPECT_LT(m_d[68 + i], 1e-5f) << "teeth " << i;
  }
}

TEST_F(RigFixture, VerticesFarAsideBelowOrBehindNeverFollowTheJaw) {
  ModelBody* m = add();
  Canlilik* mod = mod_of(m);
  ASSERT_TRUE(mod);
  const Canlilik::Geo& g = *mod->_g;
  const eng::SurfaceArrays& a = g.bas_mesh->surface_get_arrays(0);
  // Bones and weights are flat arrays with k entries per vertex, so with k = 4 vertex 10 owns
  // entries 40 to 43.
  const int k = a.bone_influences;
  // Adds up the vertex's weight on the jaw. The bone entries are compared with the jaw's bind
  // index in the skin, which is not its bone index in the skeleton.
  auto jaw = [&](std::size_t v) {
    float w = 0;
    for (int j = 0; j < k; ++j)
      if (a.bones[v * k + j] == g.cene_bind) w += a.weights[v * k + j];
    return w;
  };
  struct Row {
    const char* name;
    std::function<bool(const Vec3&)> outside;
  };
  // The limits are measured from the middle of the face, the mouth line and the head centre. A
  // vertex beyond one of them must have exactly zero jaw weight, or the ears, neck or back of the
  // head would be pulled along when the mouth opens.
  const Row rows[] = {
      {"aside", [](const Vec3& p) { return std::abs(p.x) > 0.068f; }},
      {"below", [&](const Vec3& p) { return p.y < g.agiz_y - 0.08f; }},
      {"behind", [&](const Vec3& p) { return p.z < g.H.z - 0.015f; }},
  };
  float followers = 0;
  for (std::size_t v = 0; v < a.vertex_count(); ++v) followers += jaw(v) > 0.5f ? 1.0f : 0.0f;
  // Proves that some vertices do follow the jaw. Without it, a head with no jaw weights would pass
  // the zero checks below.
  EXPECT_GT(followers, 3);
  for (const Row& r : rows) {
    int n = 0;
    for (std::size_t v = 0; v < a.vertex_count(); ++v) {
      if (!r.outside(a.positions[v])) continue;
      ++n;
      EXPECT_EQ(jaw(v), 0.0f) << r.name << " vertex " << v;
    }
    // Each region must contain vertices, otherwise its check would have tested nothing.
    EXPECT_GT(n, 0) << r.name;
  }
  // Every re-weighted vertex still sums to one.
  for (std::size_t v = 0; v < a.vertex_count(); ++v) {
    // Giving weight to the jaw has to take the same amount from the other bones; a sum other than
    // one would shift or scale the vertex even at rest.
    float s = 0;
    for (int j = 0; j < k; ++j) s += a.weights[v * k + j];
    EXPECT_NEAR(s, 1.0f, 1e-4f) << v;
  }
}

TEST_F(RigFixture, BeardFlagByLook) {
  // The moustache alone leaves the flag at 0; the three looks with hair on the chin or cheeks set
  // it to 1.
  const std::pair<const char*, float> rows[] = {{"yok", 0}, {"biyik", 0}, {"kirli", 1}, {"sakal", 1}, {"dolgun", 1}};
  for (const auto& [sakal, flag] : rows) {
    Canlilik* mod = mod_of(add({{"sakal", sakal}}));
    ASSERT_TRUE(mod) << sakal;
    EXPECT_EQ(mod->_sakal, flag) << sakal;
  }
}

TEST_F(RigFixture, FaceMaterialNeedsBothAnchorLinesAndIsTriedForEveryHead) {
  ModelBody* m = add();
  Canlilik* mod = mod_of(m);
  ASSERT_TRUE(mod);
  auto* bas = dynamic_cast<eng::ImportedMeshInstance3D*>(m->_skel->find_child("Bas", false));
  auto face = std::dynamic_pointer_cast<eng::ShaderMaterial>(bas->material_override);
  ASSERT_TRUE(face && face->shader);
  const std::string& code = face->shader->get_code();
  EXPECT_NE(code.find("varying float agiz_ic;"), std::string::npos);
  EXPECT_NE(code.find("mix(o, vec3(0.075, 0.022, 0.02), agiz_ic)"), std::string::npos);
  // The original output line must be gone, because the face replaces it with the mix that darkens
  // the inside of the mouth.
  EXPECT_EQ(code.find("\n\tALBEDO = o;\n"), std::string::npos);
  // The lids wear the face with a redder tint; the lashes are dark.
  auto lid = std::dynamic_pointer_cast<eng::ShaderMaterial>(mod->Kapak->get_surface_override_material(0));
  ASSERT_TRUE(lid);
  const Vec3 tf = std::get<Vec3>(*face->get_shader_parameter("tint")), tl = std::get<Vec3>(*lid->get_shader_parameter("tint"));
  // Green is lowered more than red, which gives the redder lid: a tint with both at 0.5 becomes
  // 0.45 and 0.42.
  EXPECT_NEAR(tl.x, tf.x * 0.9f, 1e-5f);
  EXPECT_NEAR(tl.y, tf.y * 0.84f, 1e-5f);

  // A second head shares the derived program but has its own parameter copy.
  ModelBody* m2 = add({{"ten", 4}});
  auto face2 = std::dynamic_pointer_cast<eng::ShaderMaterial>(
      dynamic_cast<eng::ImportedMeshInstance3D*>(m2->_skel->find_child("Bas", false))->material_override);
  ASSERT_TRUE(face2);
  // Sharing the program avoids deriving it for each head, while separate materials keep the skin
  // tone of one character from changing another's.
  EXPECT_EQ(face2->shader, face->shader);
  EXPECT_NE(face2, face);

  // Skin materials the face cannot be derived from: the head keeps its own, and the next head with a
  // proper skin material still gets the face.
  const std::string no_anchor = ModelBody::SKIN_SHADER.substr(0, ModelBody::SKIN_SHADER.find("\tALBEDO = o;")) +
                                "  ALBEDO = o;\n}\n";
  std::vector<std::shared_ptr<eng::Material>> refused = {eng::ShaderMaterial::create(eng::Shader::create(no_anchor)),
                                                         eng::StandardMaterial3D::create()};
  for (const auto& skin : refused) {
    auto rig = bare(nullptr, nullptr);
    rig->bas->material_override = skin;
    // A refused material does not refuse the rig: the modifier is still made, and the head keeps
    // the very material it had.
    ASSERT_TRUE(Canlilik::kur(&rig->body, rig->skel.get()));
    EXPECT_EQ(rig->bas->material_override, skin);
  }
  // Runs after the two refusals on purpose. If a failure were remembered, this head would keep the
  // plain skin material instead of getting the shared face program.
  auto rig = bare(nullptr, nullptr);
  rig->bas->material_override = eng::ShaderMaterial::create(ModelBody::_skin_shader);
  ASSERT_TRUE(Canlilik::kur(&rig->body, rig->skel.get()));
  auto again = std::dynamic_pointer_cast<eng::ShaderMaterial>(rig->bas->material_override);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->shader, face->shader);
}

TEST_F(RigFixture, ModifiersAreListedWhileInTheTree) {
  ModelBody* m = add();
  Canlilik* mod = mod_of(m);
  ASSERT_TRUE(mod);
  EXPECT_NE(std::find(Canlilik::_hepsi.begin(), Canlilik::_hepsi.end(), mod), Canlilik::_hepsi.end());
  EXPECT_FALSE(mod->is_active());  // until it is near a camera
  // Leaving the tree must take the modifier off the static list, or a later pass over the list
  // would reach a node that is gone. After this line mod may no longer point at a live node, so
  // the check compares its address and does not use it.
  tree->get_root()->remove_child(m);
  EXPECT_EQ(std::find(Canlilik::_hepsi.begin(), Canlilik::_hepsi.end(), mod), Canlilik::_hepsi.end());
}

}  // namespace
}  // namespace volkaro::test
