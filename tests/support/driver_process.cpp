/*
 * Runs the test driver as a child process and talks to it in JSON lines: commands go down a pipe
 * to its standard input, events come back from its standard output. All reading goes through
 * next_event(), which records each event in a history; the waits filter that stream, and some look
 * through the history first. Request numbers tie replies to commands, and numbers given up on are
 * remembered so that a late reply is not taken for a newer one. start() comes first, and stop() or
 * kill_now() reaps the child.
 */
#include "tests/support/driver_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

namespace volkaro::test {

std::string driver_binary() { return build_dir() + "/tests/volkaro_test_driver"; }

DriverProcess::~DriverProcess() {
  if (pid_ > 0) stop();
}

bool DriverProcess::start(const std::string& server_url, std::string user_dir,
                          const std::vector<std::string>& user_args, double timeout_s) {
  user_dir_ = user_dir.empty() ? make_temp_dir("driver") : std::move(user_dir);
  err_path_ = user_dir_ + "/driver-stderr.log";
  // No shader warm-up: an instance draws only the pictures it is asked for.
  std::vector<std::string> args = {driver_binary(), "--", "server=" + server_url, "isitma=0"};
  // The caller's arguments come after the defaults.
  args.insert(args.end(), user_args.begin(), user_args.end());
  int to_child[2], from_child[2];
  // Close-on-exec, so a later instance does not inherit this one's input and keep it open.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // dup2 leaves close-on-exec off on the copy, so the standard streams survive execv while the
    // pipe ends themselves do not.
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    close(to_child[0]);
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    setenv("VOLKARO_USER_DIR", user_dir_.c_str(), 1);
    // The last argument 0 keeps a value already in the environment, so a run can choose another
    // video or audio driver; the user directory above is forced.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<char*> argv;
    // These pointers go into the strings of args, which must stay unchanged until execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stream buffers copied from
    // the test process, which exit() would run and flush a second time.
    _exit(127);
  }
  close(to_child[0]);
  // The parent must drop its copy of the write end, or reading would never report end of file once
  // the child is gone.
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  pid_ = pid;
  // On a time-out the child is still running and pid_ is set, so stop() or the destructor still
  // ends it.
  return wait_event("ready", timeout_s).has_value();
}

// Returns the request number that replies are matched by. A command without "req" gets the next
// free one, an integer "req" is kept, and anything else is sent unchanged and gives 0.
int DriverProcess::send(const Json& command) {
  Json c = command;
  int req = 0;
  if (c.is_object()) {
    if (c.contains("req") && c["req"].is_number_integer()) {
      req = c["req"].get<int>();
    } else if (!c.contains("req")) {
      req = next_req_++;
      c["req"] = req;
    }
  }
  if (in_ < 0) return req;
  std::string line = c.dump() + "\n";
  const char* p = line.data();
  std::size_t left = line.size();
  // A pipe may accept only part of a long line, so the rest is offered again.
  while (left > 0) {
    ssize_t n = write(in_, p, left);
    if (n <= 0) return req;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return req;
}

// Turns a time-out into one fixed instant, scaled once, so that nested waits share it instead of
// each starting afresh.
DriverProcess::Clock::time_point DriverProcess::deadline(double timeout_s) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(scaled(timeout_s)));
}

std::optional<DriverProcess::Json> DriverProcess::next_event(Clock::time_point end) {
  for (;;) {
    // Complete lines already buffered are served before the clock is checked, so one read holding
    // three lines feeds three calls, even past the deadline.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      Json ev = Json::parse(line, nullptr, false);
      if (ev.is_object()) {
        // Recorded before any filter sees it, so an event that one wait skips can still be found
        // by seen_or_wait().
        history_.push_back(ev);
        return ev;
      }
      stray_.push_back(std::move(line));  // a stray line
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      eof_ = true;
      return std::nullopt;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

bool DriverProcess::stale(const Json& ev) const {
  return ev.contains("req") && ev["req"].is_number_integer() && abandoned_.count(ev["req"].get<int>()) > 0;
}

std::optional<DriverProcess::Json> DriverProcess::wait_until(const std::function<bool(const Json&)>& pred,
                                                             Clock::time_point end) {
  for (;;) {
    auto ev = next_event(end);
    // Events that do not match are used up here and remain only in the history.
    if (!ev) return std::nullopt;
    if (!stale(*ev) && pred(*ev)) return ev;
  }
}

std::optional<DriverProcess::Json> DriverProcess::wait_for(const std::function<bool(const Json&)>& pred,
                                                           double timeout_s) {
  return wait_until(pred, deadline(timeout_s));
}

std::optional<DriverProcess::Json> DriverProcess::wait_event(const std::string& ev, double timeout_s) {
  return wait_for([&](const Json& e) { return e.value("ev", "") == ev; }, timeout_s);
}

std::optional<DriverProcess::Json> DriverProcess::seen_or_wait(const std::string& ev, double timeout_s) {
  // The oldest match wins, even one from long before the call; seen_since_or_wait() leaves out
  // what came before its mark.
  for (const auto& e : history_)
    if (e.value("ev", "") == ev && !stale(e)) return e;
  return wait_event(ev, timeout_s);
}

std::optional<DriverProcess::Json> DriverProcess::seen_since_or_wait(std::size_t mark, const std::string& ev,
                                                                     double timeout_s) {
  for (std::size_t i = mark; i < history_.size(); ++i)
    if (history_[i].value("ev", "") == ev && !stale(history_[i])) return history_[i];
  return wait_event(ev, timeout_s);
}

std::optional<DriverProcess::Json> DriverProcess::send_and_wait(const Json& command, const std::string& ev,
                                                                const Json& then, double timeout_s) {
  const auto end = deadline(timeout_s);
  // If the two commands get numbers 7 and 8, an event with 7, 8 or no number counts, but one with
  // 5 does not.
  std::set<int> mine = {send(command)};
  if (!then.is_null()) mine.insert(send(then));
  auto ours = [&](const Json& e) { return e.contains("req") && e["req"].is_number_integer() && mine.count(e["req"].get<int>()); };
  bool failed = false;
  auto got = wait_until(
      [&](const Json& e) {
        const std::string name = e.value("ev", "");
        // An error reply to either command ends the wait at once rather than at the time-out;
        // `failed` then turns the match into an empty result.
        if (name == "error" && ev != "error" && ours(e)) return failed = true;
        return name == ev && (!e.contains("req") || ours(e));
      },
      end);
  // Nothing came in time, so replies to these numbers that arrive later are skipped by the
  // following waits.
  if (!got) abandoned_.insert(mine.begin(), mine.end());
  if (failed) return std::nullopt;
  return got;
}

std::optional<DriverProcess::Json> DriverProcess::state(double timeout_s) {
  const auto end = deadline(timeout_s);
  while (Clock::now() < end) {
    const int req = send({{"op", "state"}});
    // Each try has its own short limit within the whole time-out, and its own number, so only the
    // answer to the newest question is accepted.
    const auto try_end = std::min(end, deadline(limit::state_try));
    auto got = wait_until(
        [&](const Json& e) {
          return e.value("ev", "") == "state" && e.contains("req") && e["req"].is_number_integer() &&
                 e["req"].get<int>() == req;
        },
        try_end);
    if (got) return got;
    abandoned_.insert(req);
    // An instance that has closed its output will not answer a second try.
    if (out_ < 0 || eof_) break;
  }
  return std::nullopt;
}

std::optional<DriverProcess::Json> DriverProcess::until(const std::function<bool(const Json&)>& pred,
                                                        double timeout_s) {
  const auto end = deadline(timeout_s);
  while (Clock::now() < end) {
    // state() scales its time-out again, so the real time left is divided by the scale first: at a
    // scale of 3, 6 s left is passed as 2.
    const double left = std::chrono::duration<double>(end - Clock::now()).count() / timeout_scale();
    auto st = state(std::max(left, 0.0));
    if (!st) return std::nullopt;
    if (pred(*st)) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void DriverProcess::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the child as reaped, which turns later calls of stop(), kill_now() and the destructor
  // into no-ops.
  pid_ = -1;
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
}

// Closing the input asks the driver to end. Gives its exit status, or -1 if it was not running,
// died by a signal or had to be killed at the deadline.
int DriverProcess::stop(double timeout_s) {
  if (pid_ <= 0) return -1;
  if (in_ >= 0) close(in_);
  in_ = -1;
  int status = 0;
  const auto end = deadline(timeout_s);
  int result = -1;
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (Clock::now() > end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    // Keep reading: a driver blocked on a full output pipe would never see its input close.
    while (next_event(Clock::now() + std::chrono::milliseconds(20))) {
    }
    // After end of file next_event() returns at once, so without this sleep the loop would spin
    // until the child can be reaped.
    if (eof_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  return result;
}

std::string DriverProcess::history_text() const {
  std::string s;
  for (const auto& e : history_) {
    std::string line = e.dump();
    // Long events such as full states are cut to 300 bytes to keep a failure message readable.
    if (line.size() > 300) line = line.substr(0, 300) + "...";
    s += line + "\n";
  }
  return s;
}

std::string DriverProcess::log() const {
  std::ifstream f(err_path_);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace volkaro::test
