#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/test_env.h"

extern char** environ;

namespace {
// Waits up to `seconds` for the child; returns its wait status or -1.
int wait_for(pid_t pid, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}
}  // namespace

TEST(Program, GameQuitsCleanlyOnTermination) {
  std::string bin = volkaro::test::game_binary();
  std::string user = volkaro::test::make_temp_dir("user");
  setenv("VOLKARO_USER_DIR", user.c_str(), 1);
  for (int sig : {SIGTERM, SIGINT}) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(bin.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv, environ), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(pid, sig), 0);
    int status = wait_for(pid, 20.0);
    if (status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the game did not stop after signal " << sig;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}
