#pragma once
// Command-line arguments. Everything after the first "--" is a user argument of the form key=value,
// read by the game: split at the first "=", a later key replaces an earlier one, an argument without
// "=" is dropped. Arguments before "--" (after the program name) are engine switches, kept raw.
//     volkaro -v -- sunucu=ws://host:8520 lang=en
#include <map>
#include <string>
#include <vector>

namespace eng {

class UserArgs {
 public:
  // Replaces the global store. Also turns developer prints on when the engine switches hold
  // "--verbose" or "-v".
  static void init(int argc, const char* const* argv);
  static void init(int argc, char** argv) { init(argc, const_cast<const char* const*>(argv)); }
  // Replaces the global store from user arguments alone (the words after "--").
  static void set_user_args(const std::vector<std::string>& user_args);

  // The key=value reading of a list of user arguments, as described above.
  static std::map<std::string, std::string> parse(const std::vector<std::string>& user_args);

  static std::string get(const std::string& key, const std::string& fallback = "");
  static bool has(const std::string& key);
  static std::map<std::string, std::string> all();
  static bool empty();
  // The words after "--", as given.
  static std::vector<std::string> raw_user_args();
  // The words between the program name and "--".
  static std::vector<std::string> engine_switches();
  static bool has_switch(const std::string& name);
};

}  // namespace eng
