// The local player and the HUD in a headless game through the test driver: walking and running
// on the keys from the spawn point, the left-button drag look, the eye height and the HUD's layer;
// pictures of the HUD on a desktop with its developer switches and as a phone build in the
// sprint gesture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scripts/player/player.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double DEG = 3.14159265358979 / 180.0;

struct PlayerHud : volkaro::test::WithServer {
  // Holds the keys for `frames` frames, lets the player brake to a stop over the next `brake`
  // frames, and answers the distance walked along z. On the fixed-step clock the keys are down for
  // exactly that many physics steps, however slowly frames come.
  static double walk(DriverProcess& p, const std::vector<std::string>& keys, int frames, int brake = 36) {
    const double z0 = flow(p)["player"][2].get<double>();
    auto held = p.send_and_wait({{"op", "hold"}, {"keys", keys}, {"frames", frames}}, "hold", json(), 30.0);
    EXPECT_TRUE(held) << p.history_text();
    auto stopped = p.send_and_wait({{"op", "frames"}, {"n", brake}}, "frames", json(), 30.0);
    EXPECT_TRUE(stopped) << p.history_text();
    return flow(p)["player"][2].get<double>() - z0;
  }
  static void expect_picture(const DriverProcess& p, const json& shot) {
    ASSERT_TRUE(shot["ok"].get<bool>()) << shot.dump() << p.log();
    EXPECT_GT(std::filesystem::file_size(shot["path"].get<std::string>()), 20000u);
  }
};

TEST_F(PlayerHud, SoloPlayWalksRunsAndLooksFromTheSpawnPoint) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url())) << p.log();
  ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << p.history_text();
  wait(p, 1.0);
  json f = flow(p);
  ASSERT_TRUE(f["physics"].get<bool>()) << f.dump();
  EXPECT_NEAR(f["eye"].get<double>(), 1.6, 0.01);
  EXPECT_NEAR(f["yaw"].get<double>(), 0.0, 1e-6);
  EXPECT_EQ(f["hud_layer"], 1);
  EXPECT_TRUE(f["hud"].get<bool>());
  EXPECT_FALSE(f["crouched"].get<bool>());
  EXPECT_FALSE(f["seated"].get<bool>());
  EXPECT_FALSE(f["busy"].get<bool>());

  // Yaw 0 faces -z: W walks toward -z, S back; eighteen frames are 0.3 s of game time.
  const double fwd = walk(p, {"W"}, 18);
  const double back = walk(p, {"S"}, 18);
  EXPECT_NEAR(fwd, -0.6, 0.15);
  EXPECT_NEAR(back, -fwd, 1e-3) << "the same steps either way";
  const double run_fwd = walk(p, {"Shift", "W"}, 18);
  const double run_back = walk(p, {"Shift", "S"}, 18);
  EXPECT_NEAR(run_fwd / fwd, 1.9, 0.3);
  EXPECT_NEAR(run_back, -run_fwd, 1e-3);
  // Eighteen frames more add 0.3 s at the walking speed (the start and the braking are the same).
  const double fwd_long = walk(p, {"W"}, 36);
  EXPECT_NEAR(fwd_long - fwd, -Player::SPEED * 0.3, 0.03);

  // The left-button drag looks (the mouse arrives as touch 0).
  const double yaw0 = flow(p)["yaw"].get<double>();
  auto d = p.send_and_wait({{"op", "drag"}, {"from", {640, 360}}, {"to", {740, 360}}, {"steps", 5}}, "input");
  ASSERT_TRUE(d && (*d)["ok"].get<bool>());
  wait(p, 0.3);
  EXPECT_NEAR(yaw0 - flow(p)["yaw"].get<double>(), 0.5, 0.01);
  ASSERT_TRUE(p.send_and_wait({{"op", "drag"}, {"from", {640, 100}}, {"to", {640, 700}}, {"steps", 6}}, "input"));
  wait(p, 0.3);
  EXPECT_NEAR(flow(p)["pitch"].get<double>(), -76.0 * DEG, 1e-3);
  EXPECT_NEAR(flow(p)["eye"].get<double>(), 1.6, 0.01);

  // The HUD's operations through the driver.
  auto h = p.send_and_wait({{"op", "hud"}, {"call", "set_action"}, {"args", {"Kapıyı aç"}}}, "hud");
  ASSERT_TRUE(h && (*h)["ok"].get<bool>());
  EXPECT_EQ(flow(p)["hud_action"], "OPEN THE DOOR") << "the instance speaks English";
  auto bad = p.send_and_wait({{"op", "hud"}, {"call", "refresh_gems"}}, "error");
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)["op"], "hud");
  EXPECT_EQ(p.stop(), 0);
}

TEST_F(PlayerHud, PicturesOfTheDesktopHudAndThePhoneStick) {
  {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {"mik=konusuyor", "ping=2", "ptt=1", "centik=44,0,44,0"})) << p.log();
    if (!p.history().front().value("drawing", false)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}}));
    wait(p, 1.0);
    EXPECT_EQ(flow(p)["mik_state"], "konusuyor");
    auto shot = p.send_and_wait({{"op", "shot"}, {"name", "hud_solo"}}, "shot");
    ASSERT_TRUE(shot);
    expect_picture(p, *shot);
    EXPECT_EQ(p.stop(), 0);
  }
  {
    setenv("VOLKARO_TEST_OS", "Android", 1);
    DriverProcess p;
    const bool started = p.start(server.ws_url());
    unsetenv("VOLKARO_TEST_OS");
    ASSERT_TRUE(started) << p.log();
    ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}}));
    wait(p, 1.0);
    const double z0 = flow(p)["player"][2].get<double>();
    // The thumb goes down in the floating zone and pushes up past the rim onto the sprint target.
    ASSERT_TRUE(p.send_and_wait({{"op", "touch"}, {"index", 0}, {"at", {220, 520}}, {"down", true}}, "input"));
    ASSERT_TRUE(p.send_and_wait({{"op", "touch"}, {"index", 0}, {"at", {225, 430}}}, "input"));
    ASSERT_TRUE(p.send_and_wait({{"op", "touch"}, {"index", 0}, {"at", {230, 340}}}, "input"));
    wait(p, 0.5);
    auto shot = p.send_and_wait({{"op", "shot"}, {"name", "hud_phone_sprint"}}, "shot");
    ASSERT_TRUE(shot);
    expect_picture(p, *shot);
    const double z1 = flow(p)["player"][2].get<double>();
    EXPECT_LT(z1 - z0, -1.0) << "sprinting forward";
    ASSERT_TRUE(p.send_and_wait({{"op", "touch"}, {"index", 0}, {"at", {230, 340}}, {"down", false}}, "input"));
    EXPECT_EQ(p.stop(), 0);
  }
}

}  // namespace
