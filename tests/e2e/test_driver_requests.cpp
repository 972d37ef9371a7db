// Request ids between the tests and the test driver: a command's answer and its error answer carry
// the command's "req", answers that come frames later find their own command, and an answer that
// comes after its wait gave up never satisfies the next wait.
// Each instance runs in Turkish (dil=tr); nothing here depends on the language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

struct DriverRequests : ::testing::Test {
  volkaro::test::ServerProcess server;
  DriverProcess p;
  void SetUp() override {
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_TRUE(p.start(server.ws_url(), {}, {"dil=tr"})) << p.log();
  }
  // The next event named `ev` that carries `req`.
  std::optional<json> answer(const std::string& ev, int req) {
    return p.wait_for([&](const json& e) { return e.value("ev", "") == ev && e.value("req", -1) == req; });
  }
  std::vector<json> named(const std::string& ev) const {
    std::vector<json> out;
    for (const auto& e : p.history())
      if (e.value("ev", "") == ev) out.push_back(e);
    return out;
  }
};

TEST_F(DriverRequests, AnswersAndErrorAnswersEchoTheirCommandsId) {
  struct Case {
    json command;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {{{"op", "state"}}, "state"},                          // answered in the frame it runs
      {{{"op", "wait"}, {"s", 0.2}}, "waited"},              // answered frames later
      {{{"op", "key"}, {"key", "F9"}}, "input"},             // answered under another name
      {{{"op", "no_such_op"}}, "error"},                     // unknown
      {{{"op", "wait"}, {"s", "soon"}}, "error"},            // refused by the command itself
      {{{"op", "pose"}, {"at", {1, 2}}}, "error"},           // refused before it changes anything
  };
  int req = 500;
  for (const auto& c : cases) {
    json cmd = c.command;
    cmd["req"] = ++req;
    EXPECT_EQ(p.send(cmd), req);
    auto got = answer(c.answer, req);
    ASSERT_TRUE(got) << cmd.dump() << "\n" << p.history_text();
    if (std::string(c.answer) == "error") {
      EXPECT_EQ((*got)["op"], cmd["op"]) << got->dump();
    }
  }
  // Events the game sends of its own accord carry no id.
  for (const auto& e : p.history())
    if (e.value("ev", "") == "ready" || e.value("ev", "").rfind("acc_", 0) == 0) {
      EXPECT_FALSE(e.contains("req")) << e.dump();
    }
}

TEST_F(DriverRequests, AnAnswerGivenAtOnceGoesToItsCommandWhileAnEarlierOneOfItsNameIsUnderWay) {
  // The drag answers "input" after its steps, the key answers "input" in the frame it runs.
  const int drag = p.send({{"op", "drag"}, {"from", {4, 4}}, {"to", {6, 6}}, {"steps", 8}});
  const int key = p.send({{"op", "key"}, {"key", "F9"}});
  ASSERT_TRUE(answer("input", drag)) << p.history_text();
  const auto inputs = named("input");
  ASSERT_EQ(inputs.size(), 2u) << p.history_text();
  EXPECT_EQ(inputs[0]["req"], key);
  EXPECT_EQ(inputs[1]["req"], drag);
}

TEST_F(DriverRequests, AnAnswerThatComesAfterItsWaitGaveUpDoesNotSatisfyTheNextWait) {
  // No time at all to answer: this wait gives up, and its answer comes later.
  EXPECT_FALSE(p.send_and_wait({{"op", "wait"}, {"s", 0.3}}, "waited", json(), 0.0));
  auto got = p.send_and_wait({{"op", "wait"}, {"s", 0.6}}, "waited");
  ASSERT_TRUE(got) << p.history_text();
  const auto waited = named("waited");
  ASSERT_EQ(waited.size(), 2u) << p.history_text();
  EXPECT_NE(waited[0]["req"], (*got)["req"]) << "the late answer was taken for the new command's";
  EXPECT_EQ(waited[1]["req"], (*got)["req"]);
  // Neither does it satisfy a plain wait for the event by name.
  EXPECT_EQ(p.seen_or_wait("waited")->value("req", -1), (*got)["req"].get<int>());
}

}  // namespace
