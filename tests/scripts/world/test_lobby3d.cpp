// The waiting hall: the table seeds and the seeded tray layout, the spawn slots, the board's count
// line against the room's settings, the lines before the build, and the TV and LED over time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/mesh.h"
#include "engine/render/surface_tool.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/lobby3d.h"
#include "scripts/online/net.h"
#include "tests/scripts/kit_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec3;
using nlohmann::json;

// The world kit as the tree's current scene, with a room client, so the hall can read the room's
// settings as it does in the game.
struct HallTest : ::testing::Test {
  // The tree owns every node made below. w and the halls are plain pointers into it and dangle
  // once it is reset.
  std::unique_ptr<eng::SceneTree> tree;
  KitWorld* w = nullptr;
  // The tier is a static shared by every test in the binary, so it is set before anything is built
  // and set again in TearDown. A tier changed by one test would otherwise reach the next.
  void SetUp() override {
    Dunya::seviye = 1;
    tree = std::make_unique<eng::SceneTree>();
    // The cast holds because the factory on this line makes a KitWorld and nothing else.
    w = static_cast<KitWorld*>(tree->set_current_scene([] { return std::make_unique<KitWorld>(); }));
    w->_make_materials();
    w->net = w->add_child(std::make_unique<Net>());
  }
  void TearDown() override {
    tree.reset();
    Dunya::seviye = 1;
  }
  // The world pointer and the position are set before the hall enters the tree, and build() runs
  // only after that. With build = false the hall is in the tree but has no pieces yet, which is
  // the state the tests of early calls need.
  Lobby3d* hall(bool build = true) {
    auto l = std::make_unique<Lobby3d>();
    l->w = w;
    l->set_position(Main::LOBBY_POS);
    Lobby3d* h = w->add_child(std::move(l));
    if (build) h->build();
    return h;
  }
};

// Folds every byte in with an xor and then a multiply, so the order counts as well as the values:
// the same trays written in another order give another sum. It works on the raw bits of the
// floats, so two meshes match only when their positions, normals and colours are exactly equal,
// not merely close.
std::uint64_t checksum(const eng::Mesh& m) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (int s = 0; s < m.get_surface_count(); ++s) {
    const eng::SurfaceArrays& a = m.surface_get_arrays(s);
    mix(a.positions.data(), a.positions.size() * sizeof(Vec3));
    mix(a.normals.data(), a.normals.size() * sizeof(Vec3));
    mix(a.colors.data(), a.colors.size() * sizeof(eng::Color));
  }
  return h;
}

// Sums over all surfaces. The tests use it to rule out empty meshes, whose checksums would agree
// without proving anything.
std::size_t vertices(const eng::Mesh& m) {
  std::size_t n = 0;
  for (int s = 0; s < m.get_surface_count(); ++s) n += m.surface_get_arrays(s).positions.size();
  return n;
}

// The seed is x * 10 + z * 100 cut to a whole number, plus 7: the first table gives -36 + 120 + 7
// = 91. For the last one 3.6f widened to double is slightly under 3.6, so the sum is 435.999999,
// which cuts to 435 and gives 442. Another seed means another tray layout on that table.
TEST(HallSeeds, TheFiveTablesTakeTheirSeedsFromTheirCentresInFloatWidenedToDouble) {
  struct Case {
    Vec3 centre;
    std::int64_t seed;
  };
  const Case cases[] = {{{-3.6f, 0, 1.2f}, 91}, {{0, 0, 1.2f}, 127}, {{3.6f, 0, 1.2f}, 163},
                        {{-3.6f, 0, 4.0f}, 371}, {{3.6f, 0, 4.0f}, 442}};
  for (const Case& c : cases) EXPECT_EQ(Lobby3d::masa_tohumu(c.centre), c.seed) << c.centre.x << "," << c.centre.z;
  // The same sum in 32-bit floats rounds up to 436 and would give the last table 443.
  volatile float x = 3.6f, z = 4.0f;
  // The product alone already rounds to 36, because floats just below 36 lie about 0.000004 apart
  // and 35.999999 is nearer to 36. The volatile operands keep the compiler from working with known
  // constants.
  const float f = x * 10.0f + z * 100.0f;
  EXPECT_EQ(static_cast<std::int64_t>(std::trunc(f)) + 7, 443);
}

// Both halls stand in the same world at the same position, so their tables have the same centres
// and therefore the same seeds. Any difference between the meshes would have to come from state
// carried from one build to the next.
TEST_F(HallTest, TwoBuildsLayTheSameTraysIntoTwoUnshadowedMeshesHiddenBeyondSixteenMetres) {
  Lobby3d* a = hall();
  Lobby3d* b = hall();
  ASSERT_TRUE(a->built && b->built);
  for (Lobby3d* h : {a, b}) {
    ASSERT_TRUE(h->_tepsi_metal && h->_tepsi_yemek);
    for (eng::MeshInstance3D* mi : {h->_tepsi_metal.get(), h->_tepsi_yemek.get()}) {
      EXPECT_EQ(mi->cast_shadow, eng::ShadowCasting::OFF);
      EXPECT_FLOAT_EQ(mi->visibility_range_end, 16.0f);
      auto* mat = dynamic_cast<eng::StandardMaterial3D*>(mi->material_override.get());
      ASSERT_TRUE(mat);
      EXPECT_TRUE(mat->vertex_color_use_as_albedo && mat->vertex_color_is_srgb);
      EXPECT_EQ(mat->cull_mode, eng::CullMode::DISABLED);
    }
  }
  // The sizes are compared before the checksums, so a failure tells a different number of pieces
  // apart from the same pieces placed or coloured differently.
  const eng::Mesh& tin_a = *a->_tepsi_metal->get_mesh();
  const eng::Mesh& food_a = *a->_tepsi_yemek->get_mesh();
  EXPECT_GT(vertices(tin_a), 0u);
  EXPECT_GT(vertices(food_a), 0u);
  EXPECT_EQ(vertices(tin_a), vertices(*b->_tepsi_metal->get_mesh()));
  EXPECT_EQ(vertices(food_a), vertices(*b->_tepsi_yemek->get_mesh()));
  EXPECT_EQ(checksum(tin_a), checksum(*b->_tepsi_metal->get_mesh()));
  EXPECT_EQ(checksum(food_a), checksum(*b->_tepsi_yemek->get_mesh()));
  // Every table carries two or three trays: each tray's base has one 0.44 m wide face looking
  // down at the tray's height (nothing else in the tin has a bottom there).
  int bases = 0;
  const auto& arr = tin_a.surface_get_arrays(0);
  // Reads the tin as quads of six vertices, two triangles each, and takes the edge from the first
  // vertex to the second as the width. A change in the order in which a quad's corners are written
  // would break this count even if the trays looked the same.
  for (std::size_t i = 0; i + 6 <= arr.positions.size(); i += 6)
    if (arr.normals[i].y < -0.99f && std::fabs(arr.positions[i].y - 0.79f) < 1e-4f &&
        std::fabs(glm::length(arr.positions[i + 1] - arr.positions[i]) - 0.44f) < 1e-4f)
      ++bases;
  // Five tables with at least two trays give 10, and with at most three give 15.
  EXPECT_GE(bases, 10);
  EXPECT_LE(bases, 15);
}

TEST(HallMesh, CylindersHaveSmoothSidesALightenedTopAndNoBottom) {
  eng::SurfaceTool st;
  st.begin();
  const eng::Color c(0.5f, 0.2f, 0.0f);
  // Eight segments give 8 * 6 = 48 side vertices and 8 * 3 = 24 cap vertices. A bottom cap would
  // add 24 more and fail the size check. The loops below rely on the sides being written first.
  Lobby3d::_silindir(st, eng::Transform3D(eng::Basis(1.0f), Vec3(1, 2, 3)), 0.1f, 0.2f, 8, c);
  const eng::SurfaceArrays& a = st.arrays();
  ASSERT_EQ(a.positions.size(), 8u * 6u + 8u * 3u);
  for (std::size_t i = 0; i < 48; ++i) {
    // Side normals point straight out from the axis at their vertex.
    Vec3 radial = a.positions[i] - Vec3(1, 2, 3);
    radial.y = 0;
    EXPECT_LT(glm::length(a.normals[i] - glm::normalize(radial)), 1e-4f);
  }
  // The cap lies 0.1 above the transform's origin, at 2.1. Its colour goes 6% of the way to white:
  // 0.5 + 0.06 * 0.5 = 0.53, 0.2 + 0.06 * 0.8 = 0.248 and 0 + 0.06 = 0.06.
  for (std::size_t i = 48; i < a.positions.size(); ++i) {
    EXPECT_NEAR(a.positions[i].y, 2.1f, 1e-5f);  // only the top cap
    EXPECT_EQ(a.normals[i], Vec3(0, 1, 0));
    EXPECT_NEAR(a.colors[i].r, 0.53f, 1e-5f);
    EXPECT_NEAR(a.colors[i].g, 0.248f, 1e-5f);
    EXPECT_NEAR(a.colors[i].b, 0.06f, 1e-5f);
  }
  // The cap's triangles face up.
  const Vec3 n = glm::cross(a.positions[49] - a.positions[48], a.positions[50] - a.positions[48]);
  EXPECT_GT(n.y, 0.0f);
}

// The slot modulo 4 picks the place in the row, 1.3 m apart, and the slot divided by 4 picks the
// row, 1 m apart. Slot 7 is place 3 of row 1: x = -42 + 3 * 1.3 = -38.1 and z = 3 + 1 = 4. The
// points are asked of an unbuilt hall, so they may not depend on build().
TEST_F(HallTest, SpawnSlotsStandInTwoRowsOfFourInFrontOfTheBoard) {
  Lobby3d* h = hall(false);
  const std::pair<int, Vec3> cases[] = {{0, {-42.0f, 0, 3.0f}}, {5, {-40.7f, 0, 4.0f}}, {7, {-38.1f, 0, 4.0f}}};
  for (const auto& [slot, at] : cases) EXPECT_LT(glm::length(h->spawn_point(slot) - at), 1e-4f) << slot;
}

TEST_F(HallTest, TheCountLineTakesTheRoomLimitAsAWholeNumberAndCountsAnythingElseAsMissing) {
  Lobby3d* h = hall();
  struct Case {
    const char* what;
    json ayar;
    int limit;
  };
  // Numbers lose their fraction, so 6.7 gives 6, while a text that merely reads as a number falls
  // back to 8. The library throws when a string, null or list is read as a number, so the type has
  // to be checked first.
  const Case cases[] = {
      {"max 6", {{"max", 6}}, 6},
      {"no settings", json::object(), 8},
      {"max missing", {{"gor", "herkes"}}, 8},
      {"max as text", {{"max", "6"}}, 8},
      {"max null", {{"max", nullptr}}, 8},
      {"max a list", {{"max", json::array({6})}}, 8},
      {"max 6.0", {{"max", 6.0}}, 6},
      {"max 6.7", {{"max", 6.7}}, 6},
  };
  // One hall serves all the cases, so set_count must read the settings anew on each call. The 8
  // that follows the first 6 shows that an earlier limit does not stick.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->net->oda_ayar = c.ayar;
    ASSERT_NO_THROW(h->set_count(3));
    EXPECT_EQ(h->limit, c.limit);
    EXPECT_EQ(h->count_text(), "3/" + std::to_string(c.limit) + " oyuncu");
    EXPECT_EQ(h->_count->text, h->count_text());
  }
}

// The hall has to keep the code and the count itself until build() makes the labels. Callers may
// therefore set them in either state.
TEST_F(HallTest, LinesWrittenBeforeTheBuildReachNoLabelAndTheBuildShowsThem) {
  Lobby3d* h = hall(false);
  w->net->oda_ayar = {{"max", 6}};
  EXPECT_NO_THROW(h->set_code("AB12"));
  EXPECT_NO_THROW(h->set_count(2));
  EXPECT_FALSE(h->_code || h->_count);
  EXPECT_EQ(h->find_child_of_type<eng::Label3D>(false), nullptr);
  h->build();
  ASSERT_TRUE(h->_code && h->_count);
  EXPECT_EQ(h->_code->text, "AB12");
  EXPECT_EQ(h->_count->text, "2/6 oyuncu");
}

TEST_F(HallTest, TheTvLightStaysNearItsBaseAndTheLedIsLitFor018OfEvery14Seconds) {
  Lobby3d* h = hall();
  // Only the direct _adim calls below may move the hall's clock, otherwise the step counts would
  // not match the times.
  h->set_process(false);
  ASSERT_TRUE(h->_tv_light && h->_led && h->_tv_mat);
  const double dt = 1.0 / 100.0;
  float lo = 1e9f, hi = -1e9f;
  int lit = 0, steps = 0, lit_window = 0;
  for (int i = 0; i < 3000; ++i) {
    h->_adim(dt);
    const float e = h->_tv_light->light_energy;
    lo = std::min(lo, e), hi = std::max(hi, e);
    EXPECT_EQ(h->_tv_light->light_color, h->_tv_mat->emission);
    ++steps;
    if (h->_led->is_visible()) ++lit;
    // The first 140 steps of 0.01 s are one full period, with 18 of them lit. One step of slack
    // covers rounding of the summed time at the edges.
    if (i >= 0 && i < 140 && h->_led->is_visible()) ++lit_window;
  }
  EXPECT_GE(lo, 0.7f - 0.14f);
  EXPECT_LE(hi, 0.7f + 0.14f);
  EXPECT_GT(hi - lo, 0.2f);  // it does flicker
  // The 30 s hold 21 whole periods and the lit start of another, so about 22 * 18 = 396 of 3000
  // steps are lit. That is 0.132 against the ideal 0.129, well inside the tolerance.
  EXPECT_NEAR(static_cast<double>(lit) / steps, 0.18 / 1.4, 0.01);
  EXPECT_NEAR(lit_window, 18, 1);  // one 1.4 s period: 0.18 s lit
  // One turn of the colour wheel every 20 s.
  const eng::Color at30 = h->_tv_mat->emission;
  // These 2000 steps make 20 s, a whole turn, so the colour must come back to the one kept just
  // above.
  for (int i = 0; i < 2000; ++i) h->_adim(dt);
  EXPECT_NEAR(h->_tv_mat->emission.r, at30.r, 1e-3f);
  EXPECT_NEAR(h->_tv_mat->emission.g, at30.g, 1e-3f);
  EXPECT_NEAR(h->_tv_mat->emission.b, at30.b, 1e-3f);
}

TEST_F(HallTest, OnlyTheCentreTableLampCastsShadowsAndTheProbeIsATierOnePiece) {
  Lobby3d* h = hall();
  int spots = 0;
  // The group spans the whole tree, so lamps outside this hall are skipped first. The expected
  // position is the centre of the middle table, the one with seed 127.
  for (auto* s : tree->get_nodes_in_group(Dunya::GOLGE)) {
    if (!h->is_ancestor_of(s)) continue;
    auto* l = dynamic_cast<eng::SpotLight3D*>(s);
    ASSERT_TRUE(l);
    EXPECT_NEAR(l->get_position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(l->get_position().z, 1.2f, 1e-4f);
    ++spots;
  }
  EXPECT_EQ(spots, 1);
  int probes = 0;
  for (auto* n : tree->get_nodes_in_group(Dunya::YUKSEK))
    if (h->is_ancestor_of(n) && n->get_name() == "SalonProbu") ++probes;
  EXPECT_EQ(probes, 1);
}

}  // namespace
}  // namespace volkaro::test
