#pragma once
// The one way tests start the stand-in server: build/volkaro-server with --port 0 and a fresh
// data folder, the port read from its first line ("listening <port>"), stopped with SIGTERM.
// A test that injects faults starts the tests' own build instead (build/tests/volkaro-server-testhooks,
// the same sources with --test-faults compiled in); the shipped program has no such option.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/support/time_limits.h"

namespace volkaro::test {

class ServerProcess {
 public:
  enum class Program { shipped, test_hooks };
  explicit ServerProcess(Program program = Program::shipped) : program_(program) {}
  // Another build of the server program (a sanitizer's build, say), by its path.
  explicit ServerProcess(std::string program_path) : path_(std::move(program_path)) {}
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the server; extra arguments (e.g. {"--hiz", "0.05"}) are appended. Returns false
  // (with error()) when it did not print its port within `timeout_s` (stretched by the suite's
  // factor, as every time-out here).
  // A non-empty `data_dir` restarts on an existing data folder (a restart test).
  bool start(const std::vector<std::string>& extra = {}, double timeout_s = limit::start, const std::string& data_dir = "");
  // SIGKILL at once: a crash, nothing flushed or closed by the server itself.
  void kill_hard();
  // SIGTERM, then waits up to `timeout_s` (SIGKILL after). Returns the exit status, or -1
  // when it had to be killed.
  int stop(double timeout_s = limit::stop);

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& data_dir() const { return data_dir_; }
  std::string ws_url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& error() const { return error_; }
  // What the server wrote to standard error so far (its log).
  std::string log() const;

 private:
  Program program_ = Program::shipped;
  std::string path_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string data_dir_;
  std::string error_;
};

}  // namespace volkaro::test
