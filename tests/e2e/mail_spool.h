#pragma once
// The stand-in server's mail spool as the account tests read it: one file per mail, in the order
// they were written.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/server_fixture.h"

namespace volkaro::test {

// The first group of `re` in the last mail it matches; empty when none does.
inline std::string last_mailed(const ServerProcess& server, const std::regex& re) {
  std::string found;
  const auto dir = std::filesystem::path(server.data_dir()) / "posta";
  if (!std::filesystem::exists(dir)) return found;
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::smatch m;
    if (std::regex_search(text, m, re)) found = m[1];
  }
  return found;
}

}  // namespace volkaro::test
