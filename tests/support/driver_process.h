#pragma once
// One headless game instance run by the end-to-end test driver (build/tests/volkaro_test_driver),
// with its own user folder: commands go in as JSON lines, events come back as JSON lines.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace volkaro::test {

std::string driver_binary();

class DriverProcess {
 public:
  using Json = nlohmann::json;

  DriverProcess() = default;
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Starts the driver against `server_url`; `user_dir` empty makes a fresh folder. Waits for its
  // "ready" line. Extra user arguments go after "--".
  bool start(const std::string& server_url, std::string user_dir = {},
             const std::vector<std::string>& user_args = {}, double timeout_s = 20.0);
  void send(const Json& command);
  // Reads events until one satisfies `pred` (returned) or the time-out passes. Every event read
  // is kept in history(), matched or not.
  std::optional<Json> wait_for(const std::function<bool(const Json&)>& pred, double timeout_s = 10.0);
  std::optional<Json> wait_event(const std::string& ev, double timeout_s = 10.0);
  // The first event named `ev` already read, or read within the time-out.
  std::optional<Json> seen_or_wait(const std::string& ev, double timeout_s = 10.0);
  // Sends `command` (then `then`, when given, in the same breath) and waits for the next event
  // named `ev`.
  std::optional<Json> send_and_wait(const Json& command, const std::string& ev, const Json& then = Json(),
                                    double timeout_s = 10.0);
  // Asks for the client's state and returns it.
  std::optional<Json> state(double timeout_s = 5.0);
  // Closes its input (the driver quits), then waits for the exit status; -1 if it had to be killed.
  int stop(double timeout_s = 10.0);
  // Ends the instance at once with SIGKILL, as a crash would (nothing of it runs to the end).
  void kill_now();

  const std::vector<Json>& history() const { return history_; }
  std::string history_text() const;
  const std::string& user_dir() const { return user_dir_; }
  std::string log() const;  // what it wrote to standard error

 private:
  std::optional<Json> next_event(double timeout_s);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::string user_dir_;
  std::string err_path_;
  std::vector<Json> history_;
};

}  // namespace volkaro::test
