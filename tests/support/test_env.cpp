#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace volkaro::test {
namespace fs = std::filesystem;

namespace {
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::mutex g_temp_mutex;
std::vector<fs::path>& temp_dirs() {
  static std::vector<fs::path> dirs;
  return dirs;
}

// Headless by default: no display, no sound card. Also points the engine at the build's asset tree.
class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("VOLKARO_ASSETS", VOLKARO_TEST_ASSETS, 0);
    // Every connection of the tests, and of the game instances they start, stays on this machine.
    setenv("VOLKARO_LOOPBACK_ONLY", "1", 1);
    // Compiled programs are kept in a folder of this process's own, never the user's cache.
    if (!std::getenv("VOLKARO_CACHE_DIR")) setenv("VOLKARO_CACHE_DIR", make_temp_dir("cache").c_str(), 1);
  }
  void TearDown() override {
    std::lock_guard lock(g_temp_mutex);
    for (auto& d : temp_dirs()) {
      std::error_code ec;
      fs::remove_all(d, ec);
    }
    temp_dirs().clear();
  }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);
}  // namespace

std::string build_dir() { return VOLKARO_BUILD_DIR; }
std::string source_dir() { return VOLKARO_SOURCE_DIR; }
std::string assets_dir() { return env_or("VOLKARO_ASSETS", VOLKARO_TEST_ASSETS); }
std::string server_binary() { return build_dir() + "/volkaro-server"; }
std::string game_binary() { return build_dir() + "/volkaro"; }
std::string tool_binary(const std::string& name) { return build_dir() + "/tools/" + name; }

std::string make_temp_dir(const std::string& tag) {
  std::string templ = (fs::temp_directory_path() / ("volkaro-" + tag + "-XXXXXX")).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  if (!made) return {};
  std::lock_guard lock(g_temp_mutex);
  temp_dirs().emplace_back(made);
  return made;
}

}  // namespace volkaro::test
