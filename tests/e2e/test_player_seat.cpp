// The local player's seat, handset and hands in a headless solo game through the driver's player
// command: lifting the own cell's handset to the ear and hanging it up, sitting on the chair and
// standing up, an emote refused while seated; pictures of the handset at the ear on its cord, the
// push, the revolver held ahead, the charge in the left hand and the seated view.
// With VOLKARO_KEEP_SHOTS set, the pictures are also copied into that folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double PI = 3.14159265358979;
// Cell 0's chair in the cell's frame, its yaw, and the cell's place along z.
constexpr double CHAIR_Z = -1.5, CHAIR_YAW = 0.8, CELL0_Z = -3.5 * 6.6;

struct PlayerSeat : volkaro::test::SoloGame {
  json flow() {
    auto st = p.state(30.0);
    EXPECT_TRUE(st) << p.history_text();
    return st ? (*st)["flow"] : json::object();
  }
  bool player(json cmd) {
    cmd["op"] = "player";
    auto e = p.send_and_wait(cmd, "player", json(), 30.0);
    EXPECT_TRUE(e) << p.history_text();
    return e && (*e)["ok"].get<bool>();
  }
  void pose(double x, double z, double yaw, double pitch) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z + CELL0_Z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose",
                                json(), 30.0));
  }
};

}  // namespace

TEST_F(PlayerSeat, HandsetSeatAndARefusedEmoteInSoloPlay) {
  // The handset: reached for at once, at the ear with full hands within 0.9 s.
  ASSERT_TRUE(player({{"do", "lift_handset"}}));
  json f = flow();
  EXPECT_EQ(f["phone_step"], "uzan");
  EXPECT_TRUE(f["on_call"].get<bool>());
  wait(0.9);
  f = flow();
  EXPECT_EQ(f["phone_step"], "kulak");
  EXPECT_TRUE(f["hands_full"].get<bool>());
  EXPECT_FALSE(f["cells"][0]["handset_home"].get<bool>());
  player({{"do", "lift_handset"}});
  EXPECT_EQ(flow()["phone_step"], "kulak") << "a second lift changes nothing";
  wait(0.6);
  // Looking a little to the right and down: the handset at the ear with the cord hanging from it.
  const double yaw = flow()["yaw"].get<double>();
  ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", flow()["player"]}, {"yaw", yaw - 0.9}, {"pitch", -0.6}},
                              "pose", json(), 30.0));
  wait(0.4);
  shot("player_handset_kulak");
  EXPECT_LT(flow()["cord_tension"].get<double>(), 0.01);

  ASSERT_TRUE(player({{"do", "hang_up_handset"}}));
  f = flow();
  EXPECT_EQ(f["phone_step"], "birak");
  EXPECT_FALSE(f["on_call"].get<bool>());
  wait(0.5);
  f = flow();
  EXPECT_EQ(f["phone_step"], "");
  EXPECT_FALSE(f["hands_full"].get<bool>());
  EXPECT_TRUE(f["cells"][0]["handset_home"].get<bool>());

  // The push, the revolver held ahead and the charge in the left hand.
  pose(0.0, 1.2, 0.0, -0.05);
  wait(0.3);
  ASSERT_TRUE(player({{"do", "push"}}));
  wait(0.12);
  shot("player_push_itme");
  wait(0.4);
  ASSERT_TRUE(player({{"do", "hand_pose"}, {"side", 1}, {"pose", "silah"}, {"item", "silah"}}));
  EXPECT_TRUE(flow()["hands_full"].get<bool>());
  EXPECT_FALSE(player({{"do", "push"}})) << "no push with the revolver in the right hand";
  wait(1.0);
  shot("player_hand_silah");
  ASSERT_TRUE(player({{"do", "hand_pose"}, {"side", 1}, {"pose", ""}, {"item", ""}}));
  ASSERT_TRUE(player({{"do", "hand_pose"}, {"side", 0}, {"pose", "c4"}, {"item", "c4"}}));
  wait(1.0);
  shot("player_hand_c4");
  ASSERT_TRUE(player({{"do", "hand_pose"}, {"side", 0}, {"pose", ""}, {"item", ""}}));
  wait(0.7);
  EXPECT_FALSE(flow()["hands_full"].get<bool>());

  // The chair: busy for about 0.86 s, then seated with the eye at 1.05 m.
  const double seat_yaw = CHAIR_YAW + PI;
  ASSERT_TRUE(player({{"do", "sit"}, {"at", {0.0, 0.0, CHAIR_Z + CELL0_Z}}, {"yaw", seat_yaw}}));
  EXPECT_TRUE(flow()["busy"].get<bool>());
  wait(0.75);
  EXPECT_TRUE(flow()["busy"].get<bool>());
  wait(0.2);
  f = flow();
  EXPECT_FALSE(f["busy"].get<bool>());
  EXPECT_TRUE(f["seated"].get<bool>());
  EXPECT_NEAR(f["eye"].get<double>(), 1.05, 0.01);
  EXPECT_FALSE(player({{"do", "emote"}, {"id", "selam"}}));
  EXPECT_FALSE(flow()["emote_active"].get<bool>());
  shot("player_seated");

  // Standing up to 0.95 m in front of the chair.
  ASSERT_TRUE(player({{"do", "stand"},
                      {"at", {0.95 * std::sin(CHAIR_YAW), 0.0, CHAIR_Z + CELL0_Z + 0.95 * std::cos(CHAIR_YAW)}}}));
  wait(0.7);
  f = flow();
  EXPECT_FALSE(f["seated"].get<bool>());
  EXPECT_FALSE(f["busy"].get<bool>());
  EXPECT_NEAR(f["eye"].get<double>(), 1.6, 0.01);
  EXPECT_EQ(p.stop(), 0);
}
