// The corridor: wall segments around the door gaps, the fake doors, the gate, the lamp list, the
// booth's TV and the seeded decals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

#include "engine/physics/physics_world.h"
#include "engine/render/decal.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh.h"
#include "engine/render/light3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/efekt.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/scripts/node_walk.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

// Builds the whole corridor before each test and keeps the dressing node that the tests search. If
// that node is not found, root stays null, which is why tests that walk it straight away assert it
// first.
struct KoridorTest : KitTest {
  eng::Node3D* root = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    // The build prepares an effect pool for this world, so entries of an earlier test's world have
    // to go first.
    Efekt::_havuzlar.clear();
    w->start(w->_build_corridor(nullptr));
    root = dynamic_cast<eng::Node3D*>(w->find_child("KoridorSusleri", false));
  }
  // Boxes under the dressing root whose centre x is near `x` and whose height is `h`.
  std::vector<eng::AABB> boxes_at(float x, float h) {
    std::vector<eng::AABB> out;
    for (auto* mi : all_of<eng::MeshInstance3D>(root)) {
      if (mi->get_name().rfind("Kutu", 0) != 0) continue;
      const eng::AABB b = mi->get_aabb().transformed(mi->get_global_transform());
      if (std::fabs(b.get_center().x - x) < 0.006f && std::fabs(b.size.y - h) < 0.002f) out.push_back(b);
    }
    return out;
  }
};

// The corridor built without merging its static meshes, to read its boxes one by one.
struct SeparateKoridorTest : KoridorTest {
  void SetUp() override {
    // Has to come before the base SetUp, which already builds the corridor. The flag is static, so
    // TearDown puts it back for the tests that follow.
    Dunya::birlestirme = false;
    KoridorTest::SetUp();
  }
  void TearDown() override {
    Dunya::birlestirme = true;
    KoridorTest::TearDown();
  }
};

// Looks at z only, as boxes_at() has already chosen by x and height. A point exactly on an edge
// does not count as covered.
bool covers(const std::vector<eng::AABB>& spans, float z) {
  for (auto& b : spans)
    if (z > b.position.z && z < b.end().z) return true;
  return false;
}

TEST_F(SeparateKoridorTest, TheDoorGapOfTheCellAtThreePointThreeStopsTheWainscotAndTheUpWallShadeButNotTheFloorShade) {
  ASSERT_TRUE(root);
  const auto panel = boxes_at(2.21f, 1.25f), stripe = boxes_at(2.22f, 0.06f);
  ASSERT_EQ(panel.size(), 9u);
  ASSERT_EQ(stripe.size(), 9u);
  for (const auto* spans : {&panel, &stripe}) {
    EXPECT_TRUE(covers(*spans, 3.2f));
    EXPECT_FALSE(covers(*spans, 3.3f));
    EXPECT_FALSE(covers(*spans, 4.3f));
    EXPECT_TRUE(covers(*spans, 4.4f));
    // The segment ends exactly at the gap's edges.
    bool end_at = false, start_at = false;
    for (auto& b : *spans) {
      end_at |= std::fabs(b.end().z - 3.24f) < 1e-3f;
      start_at |= std::fabs(b.position.z - 4.36f) < 1e-3f;
    }
    EXPECT_TRUE(end_at && start_at);
  }
  // The AO mesh: strips up the x0 wall stop in the gap, the floor strip along x0 runs on.
  auto* ao = dynamic_cast<eng::MeshInstance3D*>(root->find_child("KoridorAO", false));
  ASSERT_TRUE(ao);
  // Vertices are used as stored, without the node's transform, so the limits below hold only while
  // the mesh lies in corridor coordinates.
  const eng::SurfaceArrays a = ao->get_mesh()->surface_get_arrays(0);
  bool up_in_gap = false, floor_in_gap = false;
  for (std::size_t i = 0; i + 2 < a.indices.size(); i += 3) {
    // Starts as an empty box at the first corner and grows over the other two, giving the
    // triangle's bounds.
    eng::AABB t(a.positions[a.indices[i]], Vec3(0));
    for (int k = 1; k < 3; ++k) t = t.expanded_to(a.positions[a.indices[i + k]]);
    if (t.position.x < 2.2f || t.position.x > 2.3f) continue;
    // Keeps triangles that cross z 3.8, the middle of the gap.
    if (!(t.position.z < 3.8f && t.end().z > 3.8f)) continue;
    // Wall shade is thin in x and upright; the 1 m limit leaves out anything higher on the wall.
    // Floor shade, tested next, is flat, at floor level and more than 0.3 m wide.
    if (t.end().x < 2.3f && t.size.y > 0.1f && t.end().y < 1.0f) up_in_gap = true;
    if (t.size.y < 0.01f && t.end().y < 0.01f && t.size.x > 0.3f) floor_in_gap = true;
  }
  EXPECT_FALSE(up_in_gap);
  EXPECT_TRUE(floor_in_gap);
}

TEST_F(KoridorTest, FakeDoorsLeakLightFromEveryThirdDoorAndAreDrawnInFourteenDraws) {
  ASSERT_TRUE(root);
  std::vector<eng::MultiMeshInstance3D*> doors;
  for (auto* mm : all_of<eng::MultiMeshInstance3D>(root))
    if (mm->get_name().rfind("Kapilar_", 0) == 0) doors.push_back(mm);
  EXPECT_EQ(doors.size(), 14u);
  // Gives the z of each instance in tenths of a metre as whole numbers, so that float positions
  // can be compared as sets: -25.5 becomes -255. A name that matches nothing gives an empty set.
  auto zs = [&](const std::string& name) {
    std::set<int> out;
    for (auto* mm : doors)
      if (mm->get_name() == name)
        for (int i = 0; i < mm->multimesh->get_instance_count(); ++i)
          out.insert(static_cast<int>(std::lround(mm->multimesh->get_instance_transform(i).origin.z * 10)));
    return out;
  };
  // Doors at z = -25.5 + 3k carry the numbers 40 + k.
  std::set<int> leaking, dim;
  // Door k = 1 stands at -22.5 and goes into leaking as -225. Of the 18 doors, six leak.
  for (int k = 0; k < 18; ++k) (k % 3 == 1 ? leaking : dim).insert(static_cast<int>(std::lround((-25.5 + 3 * k) * 10)));
  EXPECT_EQ(zs("Kapilar_w_lit"), leaking);
  EXPECT_EQ(zs("Kapilar_w_dim"), dim);
  std::set<int> crack_z;
  for (int z : zs("Kapilar_x_crack")) crack_z.insert(z);
  EXPECT_EQ(crack_z.size(), 6u);
  std::set<std::string> numbers;
  std::map<int, std::string> by_z;
  for (auto* l : all_of<eng::Label3D>(root))
    if (l->get_name().rfind("KapiNo", 0) == 0) {
      numbers.insert(l->text);
      by_z[static_cast<int>(std::lround(l->get_global_position().z * 10))] = l->text;
      // Readable from the corridor: the label faces -x, into it.
      EXPECT_NEAR((l->get_global_transform().basis * Vec3(0, 0, 1)).x, -1.0f, 1e-4f);
    }
  EXPECT_EQ(numbers.size(), 18u);
  // Ties the numbers to the leaking doors: 41 at z -22.5, 44 at -13.5, up to 56.
  for (int k : {1, 4, 7, 10, 13, 16}) EXPECT_EQ(by_z[static_cast<int>(std::lround((-25.5 + 3 * k) * 10))], std::to_string(40 + k));
}

TEST_F(KoridorTest, TheGateStopsARayDownTheCorridorAcrossTheWholeWidth) {
  // Lets the bodies built in SetUp reach the physics world before a ray is cast.
  frames(2);
  auto* pw = eng::PhysicsWorld::of(w);
  ASSERT_TRUE(pw);
  for (float x : {2.3f, 3.0f, 3.9f, 4.8f, 5.5f}) {
    eng::RayQuery q;
    q.from = Vec3(x, 1.0f, -20.0f);
    q.to = Vec3(x, 1.0f, -40.0f);
    auto hit = pw->intersect_ray(q);
    ASSERT_TRUE(hit) << x;
    // The ray comes from the +z side and meets the front face, 0.06 m before the gate's centre at
    // -27.1, so at -27.04.
    EXPECT_NEAR(hit->position.z, -27.1f + 0.06f, 0.02f) << x;
  }
}

// The order is part of the contract, since lamps are addressed by index: 0 to 8 run along z in
// steps of 6.6 m, 9 is the gate's and 10 the booth's.
TEST_F(KoridorTest, LampListHoldsTheLitLampsInOrderThenTheGateLampThenTheBoothLamp) {
  auto* life = dynamic_cast<Dunya::Canlilik*>(root->find_child("KoridorCanliligi", false));
  ASSERT_TRUE(life);
  ASSERT_EQ(life->lambalar.size(), 11u);
  const float lamp_z[] = {-26.4f, -19.8f, -13.2f, -6.6f, 0.0f, 6.6f, 13.2f, 19.8f, 26.4f};
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(life->lambalar[i]);
    EXPECT_NEAR(life->lambalar[i]->get_global_position().z, lamp_z[i], 0.3f) << i;
    EXPECT_LT(life->lambalar[i]->get_global_position().x, 3.0f) << i;
  }
  EXPECT_NEAR(life->lambalar[9]->get_global_position().z, -28.0f, 0.6f);
  EXPECT_NEAR(life->lambalar[9]->get_global_position().x, 3.9f, 0.05f);
  EXPECT_FLOAT_EQ(life->lambalar[10]->light_energy, 1.4f);
  // The stored base must be the double 1.4; a float widened to double would miss this comparison.
  EXPECT_DOUBLE_EQ(life->lambalar[10]->get_meta("taban").get<double>(), 1.4);
  // Glow-only lamps give no lights: the far wall has none.
  for (auto* l : all_of<eng::OmniLight3D>(root))
    if (l->get_name().rfind("Lamba", 0) == 0) {
      EXPECT_LT(l->get_global_position().x, 4.0f);
    }
  EXPECT_EQ(life->damlalar.size(), 6u);
  for (const Vec3& d : life->damlalar) EXPECT_FLOAT_EQ(d.y, Main::H - 0.02f);
  EXPECT_EQ(life->ledler.size(), 2u);
  EXPECT_TRUE(life->ekran_mat && life->ekran_isik && life->led_mat);
}

// The screen's front is its local +z, which must point to world -z. The stool has the smaller z,
// so it stands on the side the screen faces.
TEST_F(KoridorTest, TheBoothScreenFacesTheStool) {
  auto* screen = dynamic_cast<eng::MeshInstance3D*>(root->find_child("Ekran", false));
  ASSERT_TRUE(screen);
  const Vec3 facing = glm::normalize(screen->get_global_transform().basis * Vec3(0, 0, 1));
  EXPECT_NEAR(facing.z, -1.0f, 1e-4f);
  auto* stool = dynamic_cast<eng::Node3D*>(root->find_child("metal_stool_01", false));
  ASSERT_TRUE(stool);
  EXPECT_LT(stool->get_global_position().z, screen->get_global_position().z);
  // The probe is made once the corridor is complete, and the pool is prepared.
  ASSERT_TRUE(w->probe);
  // A probe captured a single time would not show anything placed after it.
  EXPECT_EQ(w->probe->update_mode, eng::ReflectionProbe::UpdateMode::ONCE);
  EXPECT_TRUE(w->probe->box_projection && w->probe->interior);
  ASSERT_TRUE(Efekt::_havuz(w));
  EXPECT_EQ(Efekt::_havuz(w)->set_sayisi(), 7);
}

// Reduces each decal to position, size in x and z, and one basis entry that changes as the decal
// turns. The list keeps the order of the walk, so comparing two lists also compares the order of
// placing.
std::vector<std::array<float, 6>> decal_layout(eng::Node* root) {
  std::vector<std::array<float, 6>> out;
  for (auto* d : all_of<eng::Decal>(root)) {
    const auto xf = d->get_global_transform();
    out.push_back({xf.origin.x, xf.origin.y, xf.origin.z, d->size.x, d->size.z, xf.basis[0].x});
  }
  return out;
}

// The floats are compared exactly, so the random sequence must start afresh with each build and be
// drawn in the same order. A generator running on from the first build would shift the second
// layout.
TEST_F(KoridorTest, TwoBuildsLayTheSameDecals) {
  const auto first = decal_layout(root);
  EXPECT_EQ(first.size(), 6u + 14u + 5u + 5u + 9u);
  auto* other = tree->get_root()->add_child(std::make_unique<KitWorld>());
  // The second world is set up by hand, and its materials must exist before the corridor is built
  // from them.
  other->_make_materials();
  other->start(other->_build_corridor(nullptr));
  const auto second = decal_layout(other->find_child("KoridorSusleri", false));
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace volkaro::test
