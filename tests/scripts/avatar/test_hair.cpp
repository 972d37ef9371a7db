// The head profile: answers without a profile, the measuring and its hole filling, the box
// mapping and the tube sweep.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/mesh.h"
#include "engine/render/surface_tool.h"
#include "scripts/avatar/hair.h"

namespace {

using eng::Vec3;
constexpr float kPi = 3.14159265358979f;

// Hair keeps its profiles, current radius map, head box and face triangles in static members,
// which outlive a single test. Resetting them before each test makes the result independent of the
// order in which the tests run. A new static member of Hair that fit_head writes needs its own
// reset here.
struct HairState : ::testing::Test {
  void SetUp() override {
    Hair::_profiles.clear();
    Hair::_rmap.clear();
    Hair::_head_min = Hair::DEFAULT_MIN;
    Hair::_head_max = Hair::DEFAULT_MAX;
    Hair::_face_tris.clear();
  }
  // Builds a one-surface mesh in which each normal points to -z, the way the face looks. With
  // `indexed` set, each run of three points becomes one triangle, and one or two points left over
  // stay out of the index list. The bound is written i + 2 < size because size - 2 would wrap
  // around for fewer than two points.
  static std::shared_ptr<eng::ArrayMesh> points(const std::vector<Vec3>& pts, bool indexed = false) {
    eng::SurfaceArrays a;
    a.primitive = indexed ? eng::PrimitiveType::TRIANGLES : eng::PrimitiveType::POINTS;
    for (const Vec3& p : pts) {
      a.positions.push_back(p);
      a.normals.push_back({0, 0, -1});
    }
    if (indexed)
      for (std::uint32_t i = 0; i + 2 < pts.size(); i += 3) a.indices.insert(a.indices.end(), {i, i + 1, i + 2});
    auto m = eng::ArrayMesh::create();
    m->add_surface(std::move(a), nullptr, false);
    return m;
  }
  // A cell number is row * YB + column, so dividing gives the pitch row and the remainder the yaw
  // column.
  static int row_of(int cell) { return cell / Hair::YB; }
};

TEST_F(HairState, WithoutAProfileTheHeadIsTheDefaultSphereAndBox) {
  // The directions need not have unit length: (1, 2, 3) gets the same radius as a unit vector.
  for (Vec3 d : {Vec3(0, 0, -1), Vec3(1, 2, 3), Vec3(0, -1, 0)}) EXPECT_FLOAT_EQ(Hair::radius_at(d), 0.118f);
  const Vec3 s = Hair::scalp(0, 0);
  EXPECT_NEAR(s.x, 0, 1e-6f);
  EXPECT_NEAR(s.y, 0, 1e-6f);
  // The scalp point lies 0.004 outside the 0.118 radius.
  EXPECT_NEAR(s.z, -0.122f, 1e-6f);
  EXPECT_EQ(Hair::_head_min, Vec3(-0.1f, -0.03f, -0.12f));
  EXPECT_EQ(Hair::_head_max, Vec3(0.1f, 0.13f, 0.1f));
  EXPECT_FALSE(Hair::use("erkek"));
  EXPECT_FALSE(Hair::has_profile("erkek"));
}

TEST_F(HairState, BinsWrapTheBackIntoTheLastColumn) {
  // Yaw pi is the upper edge of the range: (pi + pi) / (2 pi) * 48 = 48, one past the last column,
  // so it has to land in 47.
  EXPECT_EQ(Hair::_bin(Vec3(0, 0, 1)) % Hair::YB, 47);      // yaw pi
  EXPECT_EQ(Hair::_bin(Vec3(0, 0, -1)) % Hair::YB, 24);     // straight ahead
  // The same edge exists in pitch: straight up gives 24 of 24 rows and is held at row 23.
  EXPECT_EQ(row_of(Hair::_bin(Vec3(0, 1, 0))), 23);          // straight up
  EXPECT_EQ(row_of(Hair::_bin(Vec3(0, -1, 0))), 0);
}

TEST_F(HairState, OneMeasuredCellFillsUpwardWithoutLimitButOneRowPerPassDownward) {
  // One vertex in row 10, away from yaw column 0.
  const float pitch = (10.5f / 24.0f) * kPi - kPi / 2;
  const float yaw = (20.5f / 48.0f) * 2 * kPi - kPi;
  // The .5 in both angles aims at the middle of the cell, so rounding cannot push the point into a
  // neighbour.
  const Vec3 p = Hair::dir(yaw, pitch) * 0.1f;
  ASSERT_EQ(Hair::_bin(p), 10 * 48 + 20);
  Hair::fit_head({{points({p}), eng::Transform3D()}}, "erkek");
  const auto& m = Hair::_profiles["erkek"].rmap;
  for (int row = 7; row < 24; ++row)
    for (int col = 0; col < 48; ++col) EXPECT_NEAR(m[row * 48 + col], 0.1f, 1e-5f) << row << " " << col;
  // Row 6 is reached but not completed, and the rows below it keep 0, the value of a cell without
  // a measurement.
  int filled6 = 0;
  for (int col = 0; col < 48; ++col) filled6 += m[6 * 48 + col] > 0;
  EXPECT_GT(filled6, 0);
  EXPECT_LT(filled6, 48);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 48; ++col) EXPECT_EQ(m[row * 48 + col], 0.0f);
  // The empty rows answer R; the measured ones the measured radius.
  EXPECT_FLOAT_EQ(Hair::radius_at(Hair::dir(0.3f, -1.4f)), 0.118f);
  // Pitch 0.5 falls in row 15, since (0.5 + pi/2) / pi * 24 = 15.8, which is filled; pitch -1.4
  // above gives 1.3, an empty row.
  EXPECT_NEAR(Hair::radius_at(Hair::dir(0.3f, 0.5f)), 0.1f, 1e-5f);
}

TEST_F(HairState, MeasuringSkipsFarAndLowVerticesAndBoxesOnlyTheCranium) {
  const std::vector<Vec3> pts = {{0.05f, 0.08f, -0.02f}, {-0.06f, 0.01f, 0.04f},  // box and map
                                 {0.0f, -0.1f, -0.09f},                          // map only
                                 {0.0f, -0.17f, 0.0f}, {0.3f, 0.0f, 0.0f}};      // neither
  Hair::fit_head({{points(pts), eng::Transform3D()}}, "kadin");
  const HeadProfile& p = Hair::_profiles["kadin"];
  // Each corner mixes both cranium vertices: x and y of the minimum come from the second, z from
  // the first. The map-only vertex must not pull y down to -0.1.
  EXPECT_EQ(p.min, Vec3(-0.06f, 0.01f, -0.02f));
  EXPECT_EQ(p.max, Vec3(0.05f, 0.08f, 0.04f));
  EXPECT_NEAR(p.rmap[Hair::_bin(pts[2])], glm::length(pts[2]), 1e-6f);
  // Hole filling may have put some radius in this cell, so the check is only that it is not the
  // vertex's own 0.3.
  EXPECT_EQ(p.rmap[Hair::_bin(pts[4])] == glm::length(pts[4]), false);
  // Nothing qualifies: the default box.
  Hair::fit_head({{points({{0, -0.1f, 0}}), eng::Transform3D()}}, "bos", eng::Transform3D(), false);
  EXPECT_EQ(Hair::_profiles["bos"].min, Hair::DEFAULT_MIN);
  EXPECT_EQ(Hair::_profiles["bos"].max, Hair::DEFAULT_MAX);
}

TEST_F(HairState, FaceTrianglesComeFromTheLowerFrontOnly) {
  const std::vector<Vec3> tris = {{0, -0.05f, -0.1f}, {0.02f, -0.05f, -0.1f}, {0, -0.07f, -0.1f},  // chin: kept
                                  {0, 0.05f, -0.1f},  {0.02f, 0.05f, -0.1f},  {0, 0.07f, -0.1f}};  // brow: not
  Hair::fit_head({{points(tris, true), eng::Transform3D()}}, "erkek");
  // Six entries are one triangle: position and normal in turn for three corners. Entry 1 has
  // length 1, which no corner position here has.
  ASSERT_EQ(Hair::_face_tris.size(), 6u);
  EXPECT_EQ(Hair::_face_tris[0], tris[0]);
  EXPECT_NEAR(glm::length(Hair::_face_tris[1]), 1.0f, 1e-5f);
}

TEST_F(HairState, AKnownKeyIsNeverMeasuredAgainAndSelectFalseChangesNothing) {
  Hair::fit_head({{points({{0, 0.05f, -0.1f}}), eng::Transform3D()}}, "erkek");
  // Selecting a second key makes "erkek" stored but not current, so the use() call further down is
  // a real switch.
  Hair::fit_head({{points({{0, 0.05f, 0.1f}}), eng::Transform3D()}}, "kadin", eng::Transform3D(), true);
  // Both maps are copied by value, so a later change inside Hair cannot alter what they are
  // compared with.
  const auto stored = Hair::_profiles["erkek"].rmap;
  const auto current = Hair::_rmap;
  const Vec3 cmax = Hair::_head_max;
  Hair::fit_head({{points({{0.1f, 0.1f, 0.1f}, {-0.1f, 0, 0}}), eng::Transform3D()}}, "erkek", eng::Transform3D(), false);
  EXPECT_EQ(Hair::_profiles["erkek"].rmap, stored);
  EXPECT_EQ(Hair::_rmap, current);
  EXPECT_EQ(Hair::_head_max, cmax);
  EXPECT_TRUE(Hair::use("erkek"));
  EXPECT_EQ(Hair::_rmap, stored);
  EXPECT_FALSE(Hair::use("yok"));
  EXPECT_EQ(Hair::_rmap, stored);
}

TEST_F(HairState, BoxMapOfTheCurrentBoxIsTheIdentityAndOfADoubleBoxHalves) {
  const eng::Transform3D id = Hair::_box_map(Hair::_head_min, Hair::_head_max);
  EXPECT_TRUE(id.is_equal_approx(eng::Transform3D()));
  const Vec3 mn = Hair::_head_min, mx = Hair::_head_max;
  const Vec3 c((mn.x + mx.x) / 2, 0, (mn.z + mx.z) / 2);
  // The box doubles in x and z about its own centre and keeps its height: z from -0.12..0.1
  // becomes -0.23..0.21 around -0.01.
  const Vec3 amin(c.x + (mn.x - c.x) * 2, mn.y, c.z + (mn.z - c.z) * 2), amax(c.x + (mx.x - c.x) * 2, mx.y, c.z + (mx.z - c.z) * 2);
  const eng::Transform3D half = Hair::_box_map(amin, amax);
  EXPECT_NEAR(half.basis[0][0], 0.5f, 1e-6f);
  const Vec3 a_anchor((amin.x + amax.x) / 2, amax.y, (amin.z + amax.z) / 2);
  const Vec3 anchor((mn.x + mx.x) / 2, mx.y, (mn.z + mx.z) / 2);
  // Top centre must land on top centre. Halving about the origin alone would move z from -0.01 to
  // -0.005 and fail here.
  EXPECT_LT(glm::length(half.xform(a_anchor) - anchor), 1e-6f);
}

TEST_F(HairState, TubeOfTwoPointsAndEightSidesIsAnOpenCylinderFacingOut) {
  eng::SurfaceTool st;
  st.begin();
  Hair::_tube(st, {{0, 0, 0}, {0, 1, 0}}, {0.1f, 0.1f}, 8);
  const auto& a = st.arrays();
  // One segment * 8 sides * 2 triangles * 3 corners = 48, which leaves no room for end caps.
  ASSERT_EQ(a.positions.size(), 48u);
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    EXPECT_NEAR(std::hypot(a.positions[i].x, a.positions[i].z), 0.1f, 1e-5f);
    EXPECT_NEAR(glm::length(a.normals[i]), 1.0f, 1e-5f);
  }
  // Every triangle's front (counter-clockwise) faces away from the axis.
  for (std::size_t i = 0; i + 2 < a.positions.size(); i += 3) {
    const Vec3 n = glm::cross(a.positions[i + 1] - a.positions[i], a.positions[i + 2] - a.positions[i]);
    const Vec3 c = (a.positions[i] + a.positions[i + 1] + a.positions[i + 2]) / 3.0f;
    // Zeroing y in the triangle's centre leaves the direction straight out from the axis.
    EXPECT_GT(glm::dot(n, Vec3(c.x, 0, c.z)), 0.0f);
  }
  eng::SurfaceTool one;
  one.begin();
  // A single point has no segment to sweep, so nothing is emitted.
  Hair::_tube(one, {{0, 0, 0}}, {0.1f});
  EXPECT_TRUE(one.arrays().positions.empty());
  eng::SurfaceTool three;
  three.begin();
  Hair::_tube(three, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0.1f, 0.1f, 0.1f}, 5);
  // Two segments * 5 sides * 6 corners = 60; the bend adds no extra geometry.
  EXPECT_EQ(three.arrays().positions.size(), 60u);
}

}  // namespace
