// The touch-control measurements' own rules: which steps a selection runs, which way a heading
// faces, and the door step's closing line.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/node3d.h"
#include "scripts/modlar/kontrol_test.h"

namespace volkaro::test {
namespace {

constexpr float DEG = eng::PI<float> / 180.0f;

TEST(KontrolTest, AStepRunsOnlyForAPieceThatIsItsWholeKey) {
  struct Case {
    const char* adim;
    std::vector<std::string> runs;
  } cases[] = {
      {"hepsi", KontrolTest::ADIMLAR},
      {"egim", {"egim"}},  // not "egil", which shares three letters
      {"egil", {"egil"}},
      {"ivme,duvar", {"ivme", "duvar"}},
      {"duvar,ivme", {"ivme", "duvar"}},  // the fixed order, whatever the list's
      {"iki", {"iki"}},
      {"iki_parmak", {}},  // the key is "iki"
      {"kap", {}},
      {"kapilar", {}},
      {"", {}},
      {"hic", {}},
      {"ivme,,egim,", {"ivme", "egim"}},
      {"Ivme", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const std::string& k : KontrolTest::ADIMLAR)
      if (KontrolTest::_secili(c.adim, k)) got.push_back(k);
    EXPECT_EQ(got, c.runs) << c.adim;
  }
}

TEST(KontrolTest, APositiveHeadingTurnsToTheRight) {
  struct Case {
    float cell_yaw_deg, heading;
    eng::Vec3 facing;  // in world axes
  } cases[] = {
      {0, 0, {0, 0, -1}},   {0, 90, {1, 0, 0}},     {0, -90, {-1, 0, 0}}, {0, 180, {0, 0, 1}},
      {0, 30, {0.5f, 0, -0.8660254f}},
      // A cell turned a quarter to the left faces −x; its right is −z.
      {90, 0, {-1, 0, 0}},  {90, 90, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    eng::Node3D n;
    n.set_rotation(eng::Vec3(0.0f, KontrolTest::_yon(c.cell_yaw_deg * DEG, c.heading), 0.0f));
    const eng::Vec3 f = n.get_transform().basis * eng::Vec3(0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(f.x, c.facing.x, 1e-4f) << c.cell_yaw_deg << " " << c.heading;
    EXPECT_NEAR(f.y, c.facing.y, 1e-4f) << c.cell_yaw_deg << " " << c.heading;
    EXPECT_NEAR(f.z, c.facing.z, 1e-4f) << c.cell_yaw_deg << " " << c.heading;
  }
}

TEST(KontrolTest, TheDoorSummaryAveragesOverAtLeastOnePass) {
  struct Case {
    int passes;
    double total;
    const char* line;
  } cases[] = {
      {0, 0.0, "[kontrol] kapi: 0/15 gecis, ort sure=0.00 sn"},
      {1, 0.75, "[kontrol] kapi: 1/15 gecis, ort sure=0.75 sn"},
      {15, 12.0, "[kontrol] kapi: 15/15 gecis, ort sure=0.80 sn"},
  };
  for (const auto& c : cases) EXPECT_EQ(KontrolTest::_kapi_ozet(c.passes, 15, c.total), c.line) << c.passes;
}

}  // namespace
}  // namespace volkaro::test
