#pragma once
// Named input actions bound to physical keys. The engine has no input map yet; this small table
// stands in for it and keeps the same questions (does the action exist, which key).
#include <map>
#include <string>

class Eylemler {
 public:
  Eylemler() = delete;
  static bool has_action(const std::string& name) { return table().count(name) > 0; }
  static void add_action(const std::string& name, const std::string& key) { table()[name] = key; }
  static std::string key_of(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? "" : it->second;
  }
  static void clear() { table().clear(); }

 private:
  static std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string> t;
    return t;
  }
};
