/*
 * Spawns the game with its output going to two files, then follows the run by rereading those
 * files and polling waitpid without blocking. A positive `pid` means a child not yet reaped. The
 * call that sees it end sets `pid` to -1 and keeps the wait status in `status`, so wait_for_output
 * may reap the run and wait_exit still report its exit code. Both start overloads end in the same
 * spawn.
 */
#include "tests/support/game_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

extern char** environ;

namespace volkaro::test {

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool GameRun::start(const std::string& user_dir, const std::vector<std::string>& user_args, const std::string& tag) {
  out = user_dir + "/" + tag + ".out";
  err = user_dir + "/" + tag + ".err";
  std::string bin = game_binary();
  std::vector<std::string> args = {bin, "-v", "--"};
  for (const auto& a : user_args) args.push_back(a);
  // These pointers lead into the strings of `args`, so `args` must be complete before this and
  // unchanged until the spawn. The list ends in a null pointer, as exec requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s = {"VOLKARO_USER_DIR=" + user_dir, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    // rfind(x, 0) gives 0 only when `v` begins with x, so a variable is copied when it begins with
    // none of the three: "PATH=/bin" is kept, "SDL_VIDEODRIVER=x11" is dropped. Otherwise the
    // child would get two entries of one name.
    if (v.rfind("VOLKARO_USER_DIR=", 0) && v.rfind("SDL_VIDEODRIVER=", 0) && v.rfind("SDL_AUDIODRIVER=", 0))
      env_s.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // After a failed spawn `pid` is unspecified; -1 keeps the other methods from signalling or
  // waiting on it.
  if (rc != 0) pid = -1;
  status = -1;
  return rc == 0;
}

bool GameRun::start(const std::string& user_dir, const ServerProcess& server, std::vector<std::string> user_args,
                    const std::string& tag) {
  user_args.push_back("server=" + server.ws_url());
  return start(user_dir, user_args, tag);
}

bool GameRun::wait_for_output(const std::string& text, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(seconds));
  while (std::chrono::steady_clock::now() < until) {
    if (output().find(text) != std::string::npos) return true;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, WNOHANG) == pid) {
      pid = -1;
      status = st;
      // The text may have been printed between the look above and the exit, so the file is read
      // once more.
      return output().find(text) != std::string::npos;
    }
    // An earlier call already reaped the run, or it never started: waiting longer would bring
    // nothing.
    if (pid <= 0) return output().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int GameRun::wait_exit(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(seconds));
  while (pid > 0 && std::chrono::steady_clock::now() < until) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = -1;
      status = st;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
  }
  // Also reached at once for a run reaped earlier, from the stored status. Exit code 3 gives 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int GameRun::stop(double seconds) {
  if (pid <= 0) return -1;
  kill(pid, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(seconds));
  while (std::chrono::steady_clock::now() < until) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = -1;
      status = st;
      // The raw wait status, not the exit code: a run that exits with 1 gives 256 on Linux.
      return st;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
  return -1;
}

std::string GameRun::output() const { return slurp(out); }
std::string GameRun::errors() const { return slurp(err); }

std::vector<std::string> GameRun::output_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(output());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> GameRun::lines_starting(const std::string& prefix) const {
  std::vector<std::string> found;
  for (auto& l : output_lines())
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

GameRun::~GameRun() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind in the test process.
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace volkaro::test
