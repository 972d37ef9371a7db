// The game program started headless, as a player would start it: it boots behind its curtain,
// reaches the end of its start-up, writes the profile on a first run, loads it on the second and
// quits with exit code 0 on the close request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config_file.h"
#include "tests/support/game_run.h"
#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

namespace {

namespace limit = volkaro::test::limit;

using volkaro::test::GameRun;
using volkaro::test::slurp;

bool is_hex32(const std::string& t) {
  if (t.size() != 32) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Lines of the error log that would point at a defect.
std::vector<std::string> warnings_in(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace

TEST(Boot, FirstRunCreatesTheProfileAndTheSecondLoadsItUnchanged) {
  // A server of its own: the game talks to it (telemetry, rooms, accounts) and must log no warning.
  volkaro::test::ServerProcess server;
  ASSERT_TRUE(server.start()) << server.error();
  const std::string user = volkaro::test::make_temp_dir("boot");
  std::string first_text;
  for (int run = 0; run < 2; ++run) {
    GameRun g;
    ASSERT_TRUE(g.start(user, {"acilis_olc=1", "server=" + server.ws_url()}, "run" + std::to_string(run)));
    ASSERT_TRUE(g.wait_for_output("[main] hazir", limit::start)) << slurp(g.out) << slurp(g.err);
    // The curtain lifts on its own after the start-up.
    EXPECT_TRUE(g.wait_for_output("[acilis] perde kalkiyor", limit::flow)) << slurp(g.out);
    // The close request writes the profile: on the second run it comes back after being removed.
    if (run == 1) {
      ASSERT_EQ(unlink((user + "/profil.cfg").c_str()), 0);
    }
    const int status = g.stop(limit::stop);
    ASSERT_NE(status, -1) << "the game did not stop on SIGTERM";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string out = slurp(g.out);
    for (const char* line : {"[acilis] yukleyici hazir", "[acilis] perde ilk kez", "[acilis] ana sahne arka planda yuklendi",
                             "[acilis] ana sahne kopyasi", "[acilis] isitma:", "[acilis] kareler:"})
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(warnings_in(slurp(g.err)), std::vector<std::string>{}) << slurp(g.err);

    const std::string file = user + "/profil.cfg";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    eng::ConfigFile cfg;
    ASSERT_TRUE(cfg.load(file));
    for (const char* key : {"ad", "hesap", "gorunum", "elmas", "sahip", "gunluk", "ayarlar", "anahtar"})
      EXPECT_TRUE(cfg.has_section_key("oyuncu", key)) << key;
    EXPECT_TRUE(is_hex32(cfg.get_value("oyuncu", "anahtar", "").get<std::string>()));
    const auto ayarlar = cfg.get_value("oyuncu", "ayarlar", nlohmann::json());
    ASSERT_TRUE(ayarlar.is_object());
    EXPECT_EQ(ayarlar.value("hassasiyet", 0.0), 1.0);
    EXPECT_EQ(ayarlar.value("kurallar", true), false);

    const std::string text = slurp(file);
    if (run == 0) first_text = text;
    else EXPECT_EQ(text, first_text) << "the second run changed the profile";
  }
}

TEST(Boot, MeasuringWithoutLoadingKeepsTheCurtainUpAndStillQuits) {
  const std::string user = volkaro::test::make_temp_dir("boot_yuklemesiz");
  GameRun g;
  // Nothing listens on port 1: the game talks to no server but its own test's.
  ASSERT_TRUE(g.start(user, {"acilis_olc=1", "yuklemesiz=1", "server=ws://127.0.0.1:1"}, "run"));
  ASSERT_TRUE(g.wait_for_output("[acilis] perde ilk kez", limit::start)) << slurp(g.err);
  // A little time for a wrong load to show itself; the test passes the same however little it
  // gets, so it does not depend on the machine's speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int status = g.stop(limit::stop);
  ASSERT_TRUE(status != -1 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string out = slurp(g.out);
  EXPECT_EQ(out.find("[acilis] ana sahne"), std::string::npos) << out;
  EXPECT_EQ(out.find("[main] hazir"), std::string::npos) << out;
}
