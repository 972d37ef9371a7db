#pragma once
// Paths of what the build made, for tests. Each honours an environment override.
#include <string>

namespace volkaro::test {

std::string build_dir();
std::string source_dir();
std::string assets_dir();          // VOLKARO_ASSETS, else build/assets
std::string server_binary();       // build/volkaro-server
std::string game_binary();         // build/volkaro
std::string tool_binary(const std::string& name);  // build/tools/<name>
// A fresh, empty folder under the system's temporary folder, removed at process exit.
std::string make_temp_dir(const std::string& tag);

}  // namespace volkaro::test
