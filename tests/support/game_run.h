#pragma once
// One run of the game program (build/volkaro) as a player would start it: headless, with its own
// per-user folder, "-v --" and the user arguments, standard output and error in files of that
// folder. A run is waited on by what it prints or by its exit; the limits only bound a hang.
#include <sys/types.h>

#include <string>
#include <vector>

namespace volkaro::test {

class ServerProcess;

struct GameRun {
  pid_t pid = -1;
  std::string out, err;
  int status = -1;  // the wait status once the run has ended

  // Starts the program; `tag` names the output files in `user_dir`.
  bool start(const std::string& user_dir, const std::vector<std::string>& user_args, const std::string& tag);
  // The same with "server=" the server's address added.
  bool start(const std::string& user_dir, const ServerProcess& server, std::vector<std::string> user_args,
             const std::string& tag);
  // Waits until standard output holds `text`; false after `seconds` (stretched by the suite's
  // factor) or when the program ended without it.
  bool wait_for_output(const std::string& text, double seconds);
  // Waits for a run that ends by itself; its exit code, or -1 when it outlived `seconds`
  // (stretched) and was killed, or ended by a signal.
  int wait_exit(double seconds);
  // SIGTERM, then the wait status (-1 when it had to be killed).
  int stop(double seconds);
  // What the run printed so far.
  std::string output() const;
  std::string errors() const;
  std::vector<std::string> output_lines() const;
  // The printed lines that start with `prefix`.
  std::vector<std::string> lines_starting(const std::string& prefix) const;
  ~GameRun();
};

// The whole text of a file ("" when it cannot be read).
std::string slurp(const std::string& path);

}  // namespace volkaro::test
