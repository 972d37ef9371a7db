// The generated character models: rig, mesh names, binds and the face landmarks the game
// measures on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

using eng::ImportedMesh;
using eng::ImportedModel;
using eng::Vec3;

const ImportedMesh* mesh_named(const ImportedModel& m, const std::function<bool(const std::string&)>& pred) {
  for (const auto& n : m.nodes)
    if (n.kind == eng::ImportedNode::Kind::MESH && pred(n.name)) return &m.meshes[n.mesh];
  return nullptr;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void expect_rig(const ImportedModel& m) {
  EXPECT_EQ(m.skeleton_name, "GeneralSkeleton");
  for (const auto& b : rig_bones()) EXPECT_GE(m.find_bone(b), 0) << b;
  EXPECT_GE(m.bones.size(), 52u);
}

// Skinned meshes are direct children of the skeleton node.
std::vector<std::string> skeleton_children(const ImportedModel& m) {
  std::vector<std::string> out;
  for (const auto& n : m.nodes)
    if (n.parent == m.skeleton_node && n.kind == eng::ImportedNode::Kind::MESH) out.push_back(n.name);
  return out;
}

struct OutfitCase {
  const char* file;
  bool ranger;
};

class OutfitModel : public ::testing::TestWithParam<OutfitCase> {};

TEST_P(OutfitModel, CarriesTheRigTheNamedPartsAndTheirBinds) {
  auto m = import_generated(std::string("govde/kiyafet/") + GetParam().file);
  ASSERT_TRUE(m);
  expect_rig(*m);
  auto kids = skeleton_children(*m);
  auto has = [&](const std::string& part) {
    return std::any_of(kids.begin(), kids.end(), [&](auto& n) { return contains(n, part); });
  };
  EXPECT_TRUE(std::any_of(kids.begin(), kids.end(), [](auto& n) { return n.size() > 5 && n.substr(n.size() - 5) == "_Body"; }));
  for (const char* part : {"Legs", "Feet", "Pauldron"}) EXPECT_TRUE(has(part)) << part;
  for (const char* part : {"Belt", "Bracer", "Hood"}) EXPECT_EQ(has(part), GetParam().ranger) << part;

  const ImportedMesh* body = mesh_named(*m, [](const std::string& n) { return n.size() > 5 && n.substr(n.size() - 5) == "_Body"; });
  ASSERT_TRUE(body && body->skin);
  bool neck = false, chest = false;
  Vec3 n = bind_position(*body->skin, "mixamorig_Neck", &neck);
  Vec3 c = bind_position(*body->skin, "mixamorig_Spine2", &chest);
  EXPECT_TRUE(neck && chest);
  if (contains(GetParam().file, "Male")) {
    EXPECT_NEAR(c.y, 1.31f, 1e-3f);
  }

  // Every skinned part binds the same names in the same order, so the ranger's belts and
  // bracers merge into its body; those parts have one surface each.
  for (const auto& mesh : m->meshes) {
    ASSERT_TRUE(mesh.skin) << mesh.name;
    ASSERT_EQ(mesh.skin->get_bind_count(), body->skin->get_bind_count()) << mesh.name;
    for (int i = 0; i < mesh.skin->get_bind_count(); ++i)
      EXPECT_EQ(mesh.skin->get_bind(i).bone_name, body->skin->get_bind(i).bone_name);
    if (GetParam().ranger) {
      EXPECT_EQ(mesh.mesh->get_surface_count(), 1) << mesh.name;
    }
  }

  // Bare skin: the work outfit's hands are surfaces whose material is a "Regular" one, and they
  // lie beyond the glove plane of the arms-out bind pose.
  bool regular = false;
  float reach = 0;
  for (int s = 0; s < body->mesh->get_surface_count(); ++s) {
    const auto& a = body->mesh->surface_get_arrays(s);
    for (const auto& p : a.positions) reach = std::max(reach, std::abs(p.x));
    if (contains(body->mesh->surface(s).name, "Regular")) {
      regular = true;
      float out = 0;
      for (const auto& p : a.positions) out = std::max(out, std::abs(p.x));
      EXPECT_GT(out, 0.56f);
    }
  }
  EXPECT_EQ(regular, !GetParam().ranger);
  EXPECT_GT(reach, 0.56f);

  // The neckline: in every one of 32 sectors around the neck axis some body vertex lies within
  // 0.16 m of the axis and no lower than 0.12 m below the neck joint.
  std::vector<bool> sector(32, false);
  for (int s = 0; s < body->mesh->get_surface_count(); ++s)
    for (const auto& p : body->mesh->surface_get_arrays(s).positions) {
      float dx = p.x - n.x, dz = p.z - n.z;
      if (std::hypot(dx, dz) > 0.16f || p.y < n.y - 0.12f) continue;
      float f = std::atan2(dz, dx) / (2 * 3.14159265f);
      if (f < 0) f += 1;
      sector[std::min(31, static_cast<int>(f * 32))] = true;
    }
  for (int s = 0; s < 32; ++s) EXPECT_TRUE(sector[s]) << "sector " << s;
}

INSTANTIATE_TEST_SUITE_P(Files, OutfitModel,
                         ::testing::Values(OutfitCase{"Male_Peasant.gltf", false}, OutfitCase{"Male_Ranger.gltf", true},
                                           OutfitCase{"Female_Peasant.gltf", false},
                                           OutfitCase{"Female_Ranger.gltf", true}));

class HeadModel : public ::testing::TestWithParam<const char*> {};

TEST_P(HeadModel, HasABoundBodyTwoEyeballsAndBrows) {
  auto m = import_generated(std::string("govde/") + GetParam());
  ASSERT_TRUE(m);
  expect_rig(*m);
  const ImportedMesh* brows = mesh_named(*m, [](const std::string& n) { return contains(lower(n), "eyebrow"); });
  const ImportedMesh* eyes = mesh_named(*m, [](const std::string& n) {
    return contains(lower(n), "eye") && !contains(lower(n), "eyebrow");
  });
  const ImportedMesh* body = mesh_named(*m, [](const std::string& n) { return !contains(lower(n), "eye"); });
  ASSERT_TRUE(brows && eyes && body);
  ASSERT_TRUE(brows->skin && eyes->skin && body->skin);
  for (const char* b : {"mixamorig_Head", "mixamorig_Neck", "mixamorig_Spine2"}) {
    bool found = false;
    bind_position(*body->skin, b, &found);
    EXPECT_TRUE(found) << b;
  }
  // Two eyeballs split by the sign of x, each 4 to 40 mm in half height.
  for (int side = 0; side < 2; ++side) {
    float lo = 1e9f, hi = -1e9f;
    int count = 0;
    for (const auto& p : eyes->mesh->surface_get_arrays(0).positions)
      if ((p.x < 0) == (side == 0)) lo = std::min(lo, p.y), hi = std::max(hi, p.y), ++count;
    EXPECT_GT(count, 0);
    EXPECT_GT((hi - lo) / 2, 0.004f);
    EXPECT_LT((hi - lo) / 2, 0.04f);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HeadModel,
                         ::testing::Values("Superhero_Male_FullBody.gltf", "Superhero_Female_FullBody.gltf"));

// The male head's face sits at the landmarks the face items and the face rig rely on.
TEST(MaleHead, FaceLandmarks) {
  auto m = import_generated("govde/Superhero_Male_FullBody.gltf");
  ASSERT_TRUE(m);
  const ImportedMesh *body = nullptr, *eyes = nullptr;
  for (const auto& me : m->meshes) {
    std::string n = lower(me.name);
    if (!contains(n, "eye")) body = &me;
    else if (!contains(n, "eyebrow")) eyes = &me;
  }
  ASSERT_TRUE(body && eyes);
  const Vec3 H = bind_position(*body->skin, "mixamorig_Head");
  EXPECT_NEAR(bind_position(*body->skin, "mixamorig_Spine2").y, 1.31f, 1e-3f);

  // Eye centres (box centres of each eyeball).
  float ey = 0;
  for (int side = 0; side < 2; ++side) {
    Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& p : eyes->mesh->surface_get_arrays(0).positions)
      if ((p.x < 0) == (side == 0)) lo = glm::min(lo, p), hi = glm::max(hi, p);
    Vec3 c = (lo + hi) * 0.5f;
    EXPECT_NEAR(std::abs(c.x), 0.0338f, 0.001f);
    EXPECT_NEAR(c.y, 1.6985f, 0.001f);
    EXPECT_NEAR(c.z, 0.0806f, 0.001f);
    if (side == 0) ey = c.y;
  }

  const auto& a = body->mesh->surface_get_arrays(0);
  // The head's vertices: those weighted mostly to the head bone.
  int head_bind = -1;
  for (int i = 0; i < body->skin->get_bind_count(); ++i)
    if (body->skin->get_bind(i).bone_name == "mixamorig_Head") head_bind = i;
  ASSERT_GE(head_bind, 0);
  auto head_w = [&](std::size_t v) {
    float w = 0;
    for (int k = 0; k < a.bone_influences; ++k)
      if (a.bones[v * a.bone_influences + k] == head_bind) w += a.weights[v * a.bone_influences + k];
    return w;
  };

  // Nose tip: the foremost head vertex.
  Vec3 nose(0, 0, -1);
  float crown = -1;
  for (std::size_t v = 0; v < a.positions.size(); ++v) {
    if (head_w(v) < 0.5f) continue;
    if (a.positions[v].z > nose.z) nose = a.positions[v];
    crown = std::max(crown, a.positions[v].y);
  }
  EXPECT_NEAR(nose.x, 0.0f, 0.002f);
  EXPECT_NEAR(nose.y, 1.646f, 0.003f);
  EXPECT_NEAR(nose.z, 0.103f, 0.002f);
  EXPECT_NEAR(crown - H.y, 0.23f, 0.01f);

  // The mouth seam as the face rig finds it: midline vertices between 6 and 9.5 cm below the
  // eye, recessed at least 1.5 cm behind the lips' front and at least 5 cm before the head joint.
  float lip_front = -1;
  for (const auto& p : a.positions)
    if (std::abs(p.x) < 0.004f && p.y > ey - 0.095f && p.y < ey - 0.06f) lip_front = std::max(lip_front, p.z);
  float seam_top = -1;
  for (const auto& p : a.positions)
    if (std::abs(p.x) < 0.004f && p.y > ey - 0.095f && p.y < ey - 0.06f && p.z < lip_front - 0.015f && p.z > H.z + 0.05f)
      seam_top = std::max(seam_top, p.y);
  ASSERT_GT(seam_top, 0) << "no recessed mouth seam";
  EXPECT_NEAR(seam_top, 1.62f, 0.002f);
  EXPECT_NEAR(lip_front, 0.095f, 0.004f);

  // Ear lobes: the lowest point of each ear, far out at the side.
  for (float sx : {-1.0f, 1.0f}) {
    Vec3 lobe(0, 9, 0);
    for (const auto& p : a.positions)
      if (p.x * sx > 0.078f && p.y > 1.6f && p.y < 1.75f && p.z > -0.06f && p.z < 0.0f && p.y < lobe.y) lobe = p;
    EXPECT_NEAR(std::abs(lobe.x), 0.086f, 0.006f);
    EXPECT_NEAR(lobe.y, 1.664f, 0.004f);
    EXPECT_NEAR(lobe.z, -0.03f, 0.006f);
  }
}

}  // namespace
}  // namespace volkaro::test
