/*
 * Forks the server with its standard output on a pipe, and learns from the first line there which
 * port it took. `pid_` is positive from the fork until stop() or kill_hard() has reaped the child,
 * and running() rests on that alone. The data folder and port are kept after the end, so log()
 * still works and a test can pass data_dir() to a new start.
 */
#include "tests/support/server_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

namespace volkaro::test {

ServerProcess::~ServerProcess() {
  if (running()) stop();
}

bool ServerProcess::start(const std::vector<std::string>& extra, double timeout_s, const std::string& data_dir) {
  // A second start leaves the running server as it is and ignores the new arguments.
  if (running()) return true;
  data_dir_ = data_dir.empty() ? make_temp_dir("server") : data_dir;
  if (data_dir_.empty()) {
    error_ = "no temporary folder";
    return false;
  }
  // An explicit path wins over the `Program` choice.
  std::string program = !path_.empty()                    ? path_
                        : program_ == Program::test_hooks ? build_dir() + "/tests/volkaro-server-testhooks"
                                                          : server_binary();
  std::vector<std::string> args = {program, "--port", "0", "--data", data_dir_};
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2];
  if (pipe(out) != 0) {
    error_ = "pipe failed";
    return false;
  }
  std::string err_path = data_dir_ + "/stderr.log";
  pid_t pid = fork();
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // execv returns only on failure. _exit leaves without running the test process's own exit
    // handlers in this copy; the parent then finds the pipe closed with no line read.
    _exit(127);
  }
  // While the parent held this end open, a server that died early would never show as end of file,
  // and the loop below would wait out its whole limit.
  close(out[1]);
  pid_ = pid;
  // Read the first line within the time-out.
  std::string line;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(timeout_s));
  // A read may bring only part of the line, so pieces are joined until the newline, the deadline
  // or end of file.
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[128];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (line.rfind("listening ", 0) != 0) {
    error_ = "server did not start: '" + line + "' " + log();
    stop(1.0);
    return false;
  }
  // "listening " is 10 characters long: from "listening 40123" atoi reads 40123.
  port_ = std::atoi(line.c_str() + 10);
  return port_ > 0;
}

int ServerProcess::stop(double timeout_s) {
  if (!running()) return -1;
  kill(pid_, SIGTERM);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(timeout_s));
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    // Checked after waitpid, so a server that has already ended is reaped normally even when the
    // time is up.
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::kill_hard() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ServerProcess::log() const {
  std::ifstream f(data_dir_ + "/stderr.log");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace volkaro::test
