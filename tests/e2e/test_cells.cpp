// The cells in a headless solo game: the world commands of the driver (pose, quality, wait, cell),
// the cells' live state in the flow record, and pictures of cell 0 at both detail tiers, a blown
// fuse box in the dark with a two-line board, cells 1 and 4 from the same place, and the mirror.
// With VOLKARO_KEEP_SHOTS set, the pictures are also copied into that folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

constexpr double PI = 3.14159265358979;

struct Cells : volkaro::test::SoloGame {
  static double cell_z(int k) { return (k - 3.5) * 6.6; }
  // Stands the player at a point of cell k's frame.
  void pose(int k, double x, double z, double yaw, double pitch = -0.08) {
    auto e = p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z + cell_z(k)}}, {"yaw", yaw}, {"pitch", pitch}}, "pose",
                             json(), limit::answer);
    ASSERT_TRUE(e) << p.history_text();
  }
  json cell(const json& cmd) {
    json c = cmd;
    c["op"] = "cell";
    auto e = p.send_and_wait(c, "cell", json(), limit::answer);
    EXPECT_TRUE(e) << p.history_text();
    return e ? *e : json();
  }
  json cells() {
    auto st = p.state();
    EXPECT_TRUE(st);
    return st ? (*st)["flow"]["cells"] : json();
  }
  void shot(const std::string& name) {
    wait(0.3);
    SoloGame::shot(name);
  }
};

}  // namespace

TEST_F(Cells, SoloCellsAnswerTheDriverAndArePictured) {
  json cs = cells();
  ASSERT_EQ(cs.size(), 8u);
  EXPECT_TRUE(cs[0]["detailed"].get<bool>());
  EXPECT_FALSE(cs[0]["locked"].get<bool>());
  EXPECT_TRUE(cs[5]["locked"].get<bool>());
  for (const auto& c : cs) {
    EXPECT_FALSE(c["door_open"].get<bool>());
    EXPECT_TRUE(c["handset_home"].get<bool>());
    EXPECT_EQ(c["fuse_state"], "normal");
    EXPECT_EQ(c["board"], "");
  }

  // Cell 0 from its spawn point toward the -z wall, then toward the back wall, at tier 1 and 0.
  for (int tier : {1, 0}) {
    auto q = p.send_and_wait({{"op", "quality"}, {"tier", tier}}, "quality", json(), limit::answer);
    ASSERT_TRUE(q) << p.history_text();
    EXPECT_EQ((*q)["seviye"], tier);
    pose(0, 0.0, 1.9, 0.0);
    shot("cell0_end_wall_t" + std::to_string(tier));
    pose(0, 1.6, 0.2, PI / 2);
    shot("cell0_back_wall_t" + std::to_string(tier));
  }
  ASSERT_TRUE(p.send_and_wait({{"op", "quality"}, {"tier", 1}}, "quality", json(), limit::answer));

  // A blown fuse box in the dark and a two-line board text.
  cell({{"index", 0}, {"power", false}, {"fuse", "bozuk"}, {"board", "DEVRE\nSigortayı onar!"}});
  wait(1.5);
  cs = cells();
  EXPECT_FALSE(cs[0]["power"].get<bool>());
  EXPECT_EQ(cs[0]["fuse_state"], "bozuk");
  EXPECT_NE(cs[0]["board"].get<std::string>().find("DEVRE\nSigortayı onar!"), std::string::npos);
  pose(0, -1.2, 2.4, -PI / 4);
  shot("cell0_blackout");
  pose(0, 0.35, -1.2, 0.0, 0.05);
  shot("cell0_board_two_lines");

  // Cells 1 and 4 from the same cell-frame place: their decoration differs. Cell 4 is unlocked
  // (a reset) so that its lamp is on.
  cell({{"index", 4}, {"reset", true}});
  for (int k : {1, 4}) {
    pose(k, 1.6, 2.5, PI / 4);
    shot("cell" + std::to_string(k) + "_decor");
  }

  // The mirror with the player in front of it: the twin shows in the glass.
  cell({{"index", 0}, {"reset", true}});
  pose(0, -1.0, 1.05, PI / 2, 0.0);
  wait(1.0);
  cs = cells();
  EXPECT_TRUE(cs[0]["mirror"].get<bool>());
  EXPECT_FALSE(cs[1]["mirror"].get<bool>());
  shot("cell0_mirror");
  // Turned away, it stops.
  pose(0, -1.0, 1.05, -PI / 2, 0.0);
  wait(0.2);
  EXPECT_FALSE(cells()[0]["mirror"].get<bool>());

  // The door and the telephone through the driver, then the reset brings the cell to rest.
  cell({{"index", 0}, {"door", true}, {"ring", true}, {"locker", true}});
  cs = cells();
  EXPECT_TRUE(cs[0]["door_open"].get<bool>() && cs[0]["door_busy"].get<bool>());
  EXPECT_TRUE(cs[0]["ringing"].get<bool>() && cs[0]["locker_open"].get<bool>());
  wait(1.0);
  EXPECT_FALSE(cells()[0]["door_busy"].get<bool>());
  cell({{"index", 0}, {"reset", true}});
  cs = cells();
  EXPECT_FALSE(cs[0]["door_open"].get<bool>() || cs[0]["ringing"].get<bool>() || cs[0]["locker_open"].get<bool>());

  auto bad = p.send_and_wait({{"op", "cell"}, {"index", 12}}, "error");
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)["op"], "cell");
  EXPECT_EQ(p.stop(), 0);
}
