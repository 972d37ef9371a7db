#pragma once
// One headless game instance run by the end-to-end test driver (build/tests/volkaro_test_driver),
// with its own user folder: commands go in as JSON lines, events come back as JSON lines.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/time_limits.h"

namespace volkaro::test {

std::string driver_binary();

class DriverProcess {
 public:
  using Json = nlohmann::json;

  DriverProcess() = default;
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Every time-out below is in seconds before the suite's factor (tests/support/time_limits.h)
  // stretches it.
  //
  // Starts the driver against `server_url`; `user_dir` empty makes a fresh folder. Waits for its
  // "ready" line. Extra user arguments go after "--".
  bool start(const std::string& server_url, std::string user_dir = {},
             const std::vector<std::string>& user_args = {}, double timeout_s = limit::start);
  // Sends a command, giving it a request id ("req") unless it has one; returns that id. The
  // driver echoes it on the command's answer (and on its error answer).
  int send(const Json& command);
  // Reads events until one satisfies `pred` (returned) or the time-out passes. Every event read
  // is kept in history(), matched or not. A late answer to a command whose wait already gave up
  // never satisfies a later wait.
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& pred, double timeout_s = limit::answer);
  std::optional<Json> wait_event(const std::string& ev, double timeout_s = limit::answer);
  // The first event named `ev` already read, or read within the time-out.
  std::optional<Json> seen_or_wait(const std::string& ev, double timeout_s = limit::answer);
  // As seen_or_wait, but only among the events read from `mark` (a size() of history() taken
  // before the action that causes the event): an action's own answer may come after what it caused.
  std::optional<Json> seen_since_or_wait(std::size_t mark, const std::string& ev, double timeout_s = limit::answer);
  // Sends `command` (then `then`, when given, in the same breath) and waits for the event named
  // `ev` that answers them: one carrying their request id, or, for the room commands that answer
  // through the events they cause, the next one of that name. An error answer to either command
  // ends the wait at once (empty) unless `ev` is "error".
  std::optional<Json> send_and_wait(const Json& command, const std::string& ev, const Json& then = Json(),
                                    double timeout_s = limit::answer);
  // Asks for the client's state and returns it; a request left unanswered is sent again.
  std::optional<Json> state(double timeout_s = limit::answer);
  // Asks for the state until `pred` holds for it (returned) or the time-out passes.
  std::optional<Json> until(const std::function<bool(const Json&)>& pred, double timeout_s = limit::flow);
  // Closes its input (the driver quits), then waits for the exit status; -1 if it had to be killed.
  int stop(double timeout_s = limit::stop);
  // Ends the instance at once with SIGKILL, as a crash would (nothing of it runs to the end).
  void kill_now();

  const std::vector<Json>& history() const { return history_; }
  // The lines read that were not JSON objects (what the game itself printed), in order.
  const std::vector<std::string>& stray_lines() const { return stray_; }
  // Its output has closed: the program has ended or is ending.
  bool output_closed() const { return eof_; }
  std::string history_text() const;
  const std::string& user_dir() const { return user_dir_; }
  std::string log() const;  // what it wrote to standard error

 private:
  using Clock = std::chrono::steady_clock;
  std::optional<Json> next_event(Clock::time_point end);
  std::optional<Json> wait_until(const std::function<bool(const Json&)>& pred, Clock::time_point end);
  bool stale(const Json& ev) const;
  static Clock::time_point deadline(double timeout_s);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  bool eof_ = false;  // its output has closed
  int next_req_ = 1;
  std::set<int> abandoned_;  // request ids whose wait gave up
  std::string buffer_;
  std::string user_dir_;
  std::string err_path_;
  std::vector<Json> history_;
  std::vector<std::string> stray_;
};

}  // namespace volkaro::test
