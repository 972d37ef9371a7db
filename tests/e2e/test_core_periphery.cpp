// The game core's periphery against headless instances and the real stand-in server: telemetry
// and the crash flag reaching the server's log, and the frame-rate governor's cap and steps.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scripts/online/net.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
namespace limit = volkaro::test::limit;

namespace {

struct Periphery : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }

  std::vector<json> records() const {
    std::vector<json> out;
    std::ifstream in(server.data_dir() + "/telemetri.log");
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object()) out.push_back(j);
    }
    return out;
  }
  // Waits until the server's log holds a record of kind `k` (and `pred`), up to `timeout_s`
  // (stretched by the suite's factor).
  std::optional<json> wait_record(const std::string& k, double timeout_s,
                                  const std::function<bool(const json&)>& pred = nullptr) const {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(volkaro::test::scaled(timeout_s));
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& r : records())
        if (r.value("k", "") == k && (!pred || pred(r))) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
  }
  static double cap(const json& st) { return st["flow"]["isi"]["cap"].get<double>(); }
};

TEST_F(Periphery, SessionAndMatchEventsReachTheServerAndAKilledRunIsReportedOnce) {
  const std::string user = volkaro::test::make_temp_dir("tele_user");
  {
    DriverProcess a;
    ASSERT_TRUE(a.start(server.ws_url(), user)) << a.log();
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    ASSERT_TRUE(a.wait_for([](const json& e) {
      return e.value("ev", "") == "players_changed" && e["players"].size() == 2;
    })) << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
    auto secret = a.wait_event("game_secret", limit::flow);
    ASSERT_TRUE(secret) << a.history_text();
    if ((*secret)["d"].value("yazan", false)) a.send({{"op", "send"}, {"msg", {{"t", "karar"}, {"v", "Kilit"}}}});
    ASSERT_TRUE(a.wait_event("game_over", limit::game)) << a.history_text();
    EXPECT_TRUE(wait_record("oturum", limit::flow));
    EXPECT_TRUE(wait_record("mac_basla", limit::flow));
    auto bitti = wait_record("mac_bitti", limit::flow);
    ASSERT_TRUE(bitti);
    EXPECT_EQ((*bitti)["d"]["oyun"], 1);
    a.send({{"op", "state"}});
    a.wait_event("state");
    a.kill_now();
  }
  EXPECT_FALSE(wait_record("onceki_cokme", 0.5));
  {
    DriverProcess again;
    ASSERT_TRUE(again.start(server.ws_url(), user)) << again.log();
    auto crash = wait_record("onceki_cokme", limit::flow);
    ASSERT_TRUE(crash);
    EXPECT_FALSE((*crash)["d"]["son_olay"].get<std::string>().empty());
    EXPECT_TRUE((*crash)["d"].contains("son_ekran"));
    EXPECT_TRUE((*crash)["d"]["son_hatalar"].is_array());
    // The crash comes before the new run's own session record.
    const auto all = records();
    std::size_t at_crash = 0, at_session = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i]["k"] == "onceki_cokme") at_crash = i;
      if (all[i]["k"] == "oturum") at_session = i;
    }
    EXPECT_LT(at_crash, at_session);
    EXPECT_EQ(again.stop(), 0);
  }
  {
    // The clean stop above leaves nothing to report.
    DriverProcess third;
    ASSERT_TRUE(third.start(server.ws_url(), user)) << third.log();
    std::size_t crashes = 0;
    std::this_thread::sleep_for(std::chrono::seconds(12));
    for (const auto& r : records()) crashes += r["k"] == "onceki_cokme";
    EXPECT_EQ(crashes, 1u);
    EXPECT_EQ(third.stop(), 0);
  }
}

TEST_F(Periphery, TheCapFallsInIdleMenusAndLateFramesLowerTheStepDuringPlay) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url())) << a.log();
  // A menu left without input falls to the idle cap.
  auto st = a.until([](const json& s) { return cap(s) == 30; });
  ASSERT_TRUE(st) << a.history_text();

  ASSERT_TRUE(a.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}}));
  ASSERT_TRUE(a.send_and_wait({{"op", "frame_cost"}, {"ms", 40}}, "frame_cost"));
  // Late frames lower the step (after how many measuring windows is the governor's unit tests'
  // business: here the frames' wall time decides how fast they come).
  auto stepped = a.until([](const json& s) { return s["flow"]["isi"].value("kademe", 0) >= 1; });
  ASSERT_TRUE(stepped) << a.history_text();
  // The multiplier then walks down from 1.0 in steps of 0.05, a step every quarter second.
  auto lowered = a.until([](const json& s) { return s["flow"]["isi"]["oto_carpan"].get<double>() < 1.0; });
  ASSERT_TRUE(lowered) << a.history_text();
  const double k = (*lowered)["flow"]["isi"]["oto_carpan"].get<double>();
  EXPECT_LT(k, 1.0);
  EXPECT_NEAR(std::round(k * 20) / 20, k, 1e-6);
  EXPECT_EQ(a.stop(), 0);
}

TEST_F(Periphery, SwitchedOffTheGovernorLeavesTheDriversCap) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"isi=0"})) << a.log();
  a.wait_for([](const json&) { return false; }, 2.0);
  auto st = a.state();
  ASSERT_TRUE(st);
  EXPECT_EQ(cap(*st), 60);
  EXPECT_EQ(a.stop(), 0);
}

}  // namespace
