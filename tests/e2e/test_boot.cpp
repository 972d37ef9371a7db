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
#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

extern char** environ;

namespace {

namespace limit = volkaro::test::limit;
using volkaro::test::scaled;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of build/volkaro with its own user folder; output goes to files in that folder.
struct GameRun {
  pid_t pid = -1;
  std::string out, err;

  bool start(const std::string& user_dir, const std::vector<std::string>& user_args, const std::string& tag) {
    out = user_dir + "/" + tag + ".out";
    err = user_dir + "/" + tag + ".err";
    std::string bin = volkaro::test::game_binary();
    std::vector<std::string> args = {bin, "-v", "--"};
    for (const auto& a : user_args) args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_s = {"VOLKARO_USER_DIR=" + user_dir, "SDL_VIDEODRIVER=offscreen",
                                      "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("VOLKARO_USER_DIR=", 0) && v.rfind("SDL_VIDEODRIVER=", 0) && v.rfind("SDL_AUDIODRIVER=", 0))
        env_s.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0;
  }
  // Waits until standard output holds `text`; false after `seconds` (stretched by the suite's
  // factor) or when the game ended.
  bool wait_for_output(const std::string& text, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(seconds));
    while (std::chrono::steady_clock::now() < until) {
      if (slurp(out).find(text) != std::string::npos) return true;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return slurp(out).find(text) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // SIGTERM, then the exit status (-1 when it had to be killed).
  int stop(double seconds = limit::stop) {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaled(seconds));
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
  }
  ~GameRun() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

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
    if (run == 1) ASSERT_EQ(unlink((user + "/profil.cfg").c_str()), 0);
    const int status = g.stop();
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
  const int status = g.stop();
  ASSERT_TRUE(status != -1 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string out = slurp(g.out);
  EXPECT_EQ(out.find("[acilis] ana sahne"), std::string::npos) << out;
  EXPECT_EQ(out.find("[main] hazir"), std::string::npos) << out;
}
