// The driven game's fixed-step clock through the driver's clock commands: sixty frames are one
// second of the game's own time whatever the machine's load, "first" and "then" run in the frames
// the count starts and ends, and malformed clock commands are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;

namespace {

struct FixedStepDriver : volkaro::test::SoloGame {};

// The telephone's clock (the flow record's phone "t") runs on every frame of solo play; it starts
// again when the solo partner's call rings, and then runs on through the ringing.
double phone_clock(const json& flow) { return flow["phone"]["t"].get<double>(); }

}  // namespace

TEST_F(FixedStepDriver, SixtyFramesAreOneSecondOfTheGamesTime) {
  bool ringing = false;
  for (int i = 0; i < 60 && !ringing; ++i) {
    auto st = p.state(30.0);
    ringing = st && (*st)["flow"]["phone"]["state"] == 1;
    if (!ringing) wait(0.5);
  }
  ASSERT_TRUE(ringing) << p.history_text();
  // A state before the count (in its first frame, before that frame's step), one after 60 frames
  // and one 30 frames later.
  p.send({{"op", "frames"},
          {"n", 60},
          {"first", {{{"op", "state"}}}},
          {"then", {{{"op", "state"}}, {{"op", "frames"}, {"n", 30}, {"then", {{{"op", "state"}}}}}}}});
  std::vector<double> clock;
  for (int i = 0; i < 3; ++i) {
    auto st = p.wait_event("state", 30.0);
    ASSERT_TRUE(st) << p.history_text();
    clock.push_back(phone_clock((*st)["flow"]));
  }
  EXPECT_NEAR(clock[1] - clock[0], 1.0, 1e-6) << "60 frames, counted from the command's own frame";
  EXPECT_NEAR(clock[2] - clock[1], 0.5, 1e-6);
}

TEST_F(FixedStepDriver, AWaitOfHalfASecondEndsWithThirtyFrames) {
  // The wait and a count of 30 frames start in the same frame and answer in the same last frame,
  // the wait first (it was polled first).
  p.send({{"op", "frames"}, {"n", 30}, {"first", {{{"op", "wait"}, {"s", 0.5}}}}, {"then", {{{"op", "state"}}}}});
  ASSERT_TRUE(p.wait_event("state", 30.0)) << p.history_text();
  std::vector<std::string> order;
  for (const json& e : p.history()) {
    const std::string ev = e.value("ev", "");
    if (ev == "waited" || ev == "frames" || ev == "state") order.push_back(ev);
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()), (std::vector<std::string>{"waited", "frames", "state"}));
}

TEST_F(FixedStepDriver, MalformedClockCommandsAreRefused) {
  const json cases[] = {
      {{"op", "frames"}},
      {{"op", "frames"}, {"n", -1}},
      {{"op", "frames"}, {"n", 1.5}},
      {{"op", "frames"}, {"n", 2}, {"then", {{"op", "state"}}}},  // an object, not a list
      {{"op", "hold"}, {"frames", 3}},
      {{"op", "hold"}, {"keys", {"W", "Kazma"}}, {"frames", 3}},
      {{"op", "hold"}, {"key", "W"}, {"frames", 0}},
  };
  for (const json& c : cases) {
    auto e = p.send_and_wait(c, "error", json(), 30.0);
    ASSERT_TRUE(e) << c.dump() << "\n" << p.history_text();
    EXPECT_EQ((*e)["op"], c["op"]) << c.dump();
  }
  // A well-formed hold answers once its frames ran.
  auto h = p.send_and_wait({{"op", "hold"}, {"key", "W"}, {"frames", 2}}, "hold", json(), 30.0);
  ASSERT_TRUE(h);
  EXPECT_EQ((*h)["frames"], 2);
}
