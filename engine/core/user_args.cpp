/*
 * Holds the program's command line in one store shared by the whole process. init() splits the
 * arguments at the first "--" into engine switches before it and user arguments after it, and
 * parse() turns the latter into key and value pairs. Reads and writes of the store take its mutex,
 * and the getters return copies so that no caller refers to it once the lock is gone.
 */
#include "engine/core/user_args.h"

#include <algorithm>
#include <mutex>

#include "engine/core/log.h"

namespace eng {

namespace {
struct Store {
  std::mutex mutex;
  std::map<std::string, std::string> values;
  std::vector<std::string> raw;
  std::vector<std::string> switches;
};

Store& store() {
  static Store s;
  return s;
}
}  // namespace

std::map<std::string, std::string> UserArgs::parse(const std::vector<std::string>& user_args) {
  std::map<std::string, std::string> out;
  for (const auto& arg : user_args) {
    // Splits at the first '=', so a=b=c gives key a with value b=c. Arguments without one are
    // skipped, and a repeated key keeps its last value.
    auto eq = arg.find('=');
    if (eq == std::string::npos) continue;
    out[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  return out;
}

void UserArgs::init(int argc, const char* const* argv) {
  std::vector<std::string> switches, user;
  bool after = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    std::string a = argv[i];
    // A second "--" is kept as an ordinary user argument.
    if (!after && a == "--") {
      after = true;
      continue;
    }
    (after ? user : switches).push_back(std::move(a));
  }
  bool verbose = std::any_of(switches.begin(), switches.end(),
                             [](const std::string& s) { return s == "--verbose" || s == "-v"; });
  // Worked out, like verbose, before user and switches are moved from.
  auto values = parse(user);
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    s.values = std::move(values);
    s.raw = std::move(user);
    s.switches = std::move(switches);
  }
  if (verbose) set_dev_prints(true);
}

void UserArgs::set_user_args(const std::vector<std::string>& user_args) {
  auto values = parse(user_args);
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.values = std::move(values);
  s.raw = user_args;
  s.switches.clear();
}

std::string UserArgs::get(const std::string& key, const std::string& fallback) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  auto it = s.values.find(key);
  // The fallback covers only a missing key; an argument of the form key= yields an empty string.
  return it == s.values.end() ? fallback : it->second;
}

bool UserArgs::has(const std::string& key) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.values.count(key) != 0;
}

std::map<std::string, std::string> UserArgs::all() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.values;
}

bool UserArgs::empty() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.values.empty();
}

std::vector<std::string> UserArgs::raw_user_args() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.raw;
}

std::vector<std::string> UserArgs::engine_switches() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  return s.switches;
}

bool UserArgs::has_switch(const std::string& name) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  // Matches the whole string: a switch given as --a=1 is not found as --a.
  return std::find(s.switches.begin(), s.switches.end(), name) != s.switches.end();
}

}  // namespace eng
