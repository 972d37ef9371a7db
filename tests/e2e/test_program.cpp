// The game program ends cleanly (exit code 0) on a termination signal, sent once it says its
// handlers are installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/support/game_run.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

TEST(Program, GameQuitsCleanlyOnTermination) {
  namespace limit = volkaro::test::limit;
  const std::string user = volkaro::test::make_temp_dir("user");
  for (int sig : {SIGTERM, SIGINT}) {
    volkaro::test::GameRun g;
    // Nothing listens on port 1: the game talks to no server but its own test's.
    ASSERT_TRUE(g.start(user, {"server=ws://127.0.0.1:1"}, "out-" + std::to_string(sig)));
    ASSERT_TRUE(g.wait_for_output("[main] sinyaller kuruldu", limit::start))
        << "the game never said its signal handlers are installed:\n" << g.output();
    ASSERT_EQ(kill(g.pid, sig), 0);
    EXPECT_EQ(g.wait_exit(limit::stop), 0) << "signal " << sig << ", wait status " << g.status;
  }
}
