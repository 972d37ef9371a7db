// The local player's seat, handset and hands in a headless solo game through the driver's player
// command: lifting the own cell's handset to the ear and hanging it up, sitting on the chair and
// standing up, an emote refused while seated; pictures of the handset at the ear on its cord, the
// push, the revolver held ahead, the charge in the left hand and the seated view.
// With VOLKARO_KEEP_SHOTS set, the pictures are also copied into that folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/frame_steps.h"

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
  // Runs the player command `cmd` and answers the flow record as it stands exactly at[i] frames
  // later, for each count: the game's fixed steps of 1/60 s, not seconds of wall time. `ok` is the
  // command's answer.
  std::vector<json> flows_after(json cmd, const std::vector<int>& at, bool* ok) {
    cmd["op"] = "player";
    auto flows = volkaro::test::flows_at_frames(p, json::array({cmd}), at);
    const json answer = volkaro::test::last_event(p, "player");
    *ok = answer.is_object() && answer.value("ok", false);
    EXPECT_EQ(flows.size(), at.size());
    return flows;
  }
  void pose(double x, double z, double yaw, double pitch) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z + CELL0_Z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose",
                                json(), 30.0));
  }
};

}  // namespace

TEST_F(PlayerSeat, HandsetSeatAndARefusedEmoteInSoloPlay) {
  // The handset: reached for at once, at the ear with full hands within 0.9 s (54 frames).
  bool ok = false;
  auto lift = flows_after({{"do", "lift_handset"}}, {1, 54}, &ok);
  ASSERT_TRUE(ok);
  json f = lift[0];
  EXPECT_EQ(f["phone_step"], "uzan");
  EXPECT_TRUE(f["on_call"].get<bool>());
  f = lift[1];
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

  auto hang_up = flows_after({{"do", "hang_up_handset"}}, {1, 30}, &ok);
  ASSERT_TRUE(ok);
  f = hang_up[0];
  EXPECT_EQ(f["phone_step"], "birak");
  EXPECT_FALSE(f["on_call"].get<bool>());
  f = hang_up[1];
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

  // The chair: busy for 0.86 s (the 52nd frame ends it), then seated with the eye at 1.05 m.
  const double seat_yaw = CHAIR_YAW + PI;
  auto sit = flows_after({{"do", "sit"}, {"at", {0.0, 0.0, CHAIR_Z + CELL0_Z}}, {"yaw", seat_yaw}}, {1, 51, 52}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(sit[0]["busy"].get<bool>());
  EXPECT_TRUE(sit[1]["busy"].get<bool>());
  EXPECT_FALSE(sit[2]["busy"].get<bool>());
  f = flow();
  EXPECT_FALSE(f["busy"].get<bool>());
  EXPECT_TRUE(f["seated"].get<bool>());
  EXPECT_NEAR(f["eye"].get<double>(), 1.05, 0.01);
  EXPECT_FALSE(player({{"do", "emote"}, {"id", "selam"}}));
  EXPECT_FALSE(flow()["emote_active"].get<bool>());
  shot("player_seated");

  // Standing up to 0.95 m in front of the chair, done within 0.7 s (42 frames).
  auto stand = flows_after(
      {{"do", "stand"}, {"at", {0.95 * std::sin(CHAIR_YAW), 0.0, CHAIR_Z + CELL0_Z + 0.95 * std::cos(CHAIR_YAW)}}},
      {42}, &ok);
  ASSERT_TRUE(ok);
  f = stand[0];
  EXPECT_FALSE(f["seated"].get<bool>());
  EXPECT_FALSE(f["busy"].get<bool>());
  EXPECT_NEAR(f["eye"].get<double>(), 1.6, 0.01);
  EXPECT_EQ(p.stop(), 0);
}
