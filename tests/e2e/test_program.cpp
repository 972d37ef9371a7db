// The game program ends cleanly (exit code 0) on a termination signal, sent once it says its
// handlers are installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits up to `seconds` (stretched by the suite's factor) for the child; its wait status or -1.
int wait_for(pid_t pid, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(volkaro::test::scaled(seconds));
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// Waits until the file holds `text`; false once the child ended without it or the time is up.
bool wait_for_text(pid_t pid, const std::string& path, const std::string& text, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(volkaro::test::scaled(seconds));
  while (std::chrono::steady_clock::now() < until) {
    if (slurp(path).find(text) != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG | WNOWAIT) == pid) return slurp(path).find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(Program, GameQuitsCleanlyOnTermination) {
  namespace limit = volkaro::test::limit;
  const std::string bin = volkaro::test::game_binary();
  const std::string user = volkaro::test::make_temp_dir("user");
  setenv("VOLKARO_USER_DIR", user.c_str(), 1);
  for (int sig : {SIGTERM, SIGINT}) {
    const std::string out = user + "/out-" + std::to_string(sig) + ".txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Nothing listens on port 1: the game talks to no server but its own test's.
    std::string verbose = "-v", sep = "--", server = "server=ws://127.0.0.1:1";
    char* argv[] = {const_cast<char*>(bin.c_str()), verbose.data(), sep.data(), server.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_EQ(rc, 0);
    if (!wait_for_text(pid, out, "[main] sinyaller kuruldu", limit::start)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the game never said its signal handlers are installed:\n" << slurp(out);
    }
    ASSERT_EQ(kill(pid, sig), 0);
    int status = wait_for(pid, limit::stop);
    if (status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the game did not stop after signal " << sig;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}
