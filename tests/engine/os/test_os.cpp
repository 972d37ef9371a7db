/*
 * Checks the operating system layer: which links may be opened, how they reach an external
 * program, and what it reports about locale, platform, memory, arguments, vibration and
 * permissions. Most tests go through the shared OS object, which the fixture resets around each
 * one, and replace real answers with overrides or environment variables. Environment changes
 * outlive a reset, so they are undone separately. The link test runs a real script and polls the
 * file it writes, while the permission test needs a scene tree iteration to receive its answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "tests/support/test_env.h"

using namespace eng;

namespace {

// Overrides, the link opener and the recorded vibrations sit in one process-wide object, so each
// test starts and ends with a reset.
class OsTest : public ::testing::Test {
 protected:
  OsTest() { OS::singleton().reset(); }
  ~OsTest() override { OS::singleton().reset(); }
  OS& os() { return OS::singleton(); }
};

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // A null value removes the variable instead of setting it.
  void set(const char* name, const char* value) {
    // The old value is saved on the first change of a name only. Saving again on a second change
    // would record the test's own value as the original.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // An empty optional marks a variable that did not exist, so the destructor unsets it rather
      // than leaving it defined but empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved_) {
      if (v)
        setenv(k.c_str(), v->c_str(), 1);
      else
        unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A file that doesn't exist yet gives an empty string, which wait_for_line takes as "not ready".
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits up to five seconds for a file to hold a complete line.
std::string wait_for_line(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    std::string s = read_file(path);
    // The final newline shows that the script's whole line has been written, so a half-written
    // file isn't returned early.
    if (!s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After 500 tries of 10 ms the current content is returned as it is, so the caller's comparison
  // fails and prints what was there.
  return read_file(path);
}

}  // namespace

TEST(UrlCheck, OnlyPlainWebAndMailLinksAreHandedOver) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://volkaro.example/gizlilik", true},
      {"http://127.0.0.1:8520/odalar", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:destek@example.org", true},
      {"https://example.org/?q=a;b&c=$(id)", true},  // harmless: never seen by a shell
      {"market://details?id=com.quorvex.volkaro", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"-https://x", false},
      {"https://a b", false},
      {"https://a\nb", false},
      {"https://", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_is_openable(c.url), c.ok) << c.url;
  // Phones also open their store's app links.
  EXPECT_TRUE(url_is_openable("market://details?id=com.quorvex.volkaro", true));
  EXPECT_TRUE(url_is_openable("itms-apps://apps.apple.com/app/id1", true));
  // The second argument adds the store schemes but doesn't open the door to others: file links
  // stay refused.
  EXPECT_FALSE(url_is_openable("file:///etc/passwd", true));
}

TEST_F(OsTest, OpeningALinkStartsTheHandlerWithTheLinkAsOneArgument) {
  const std::string dir = volkaro::test::make_temp_dir("os_open");
  const std::string out = dir + "/args.txt";
  const std::string script = dir + "/opener.sh";
  {
    std::ofstream s(script);
    // The script writes its argument count and first argument, so a link passed whole gives "1|"
    // followed by the link.
    s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << out << "'\n";
  }
  chmod(script.c_str(), 0755);
  os().set_url_opener(script);
  // The link holds a semicolon, a command substitution and backticks. A shell reading it would
  // split or expand it, or create the pwned file, and each of these would fail a check below.
  const std::string url = "https://example.org/a?x=1;touch%20" + dir + "/pwned&y=$(id)`id`";
  ASSERT_TRUE(os().shell_open(url));
  EXPECT_EQ(wait_for_line(out), "1|" + url + "\n");
  EXPECT_FALSE(std::ifstream(dir + "/pwned").good());
  // Refused links and a missing handler report false.
  std::remove(out.c_str());
  EXPECT_FALSE(os().shell_open("market://details?id=com.quorvex.volkaro"));
  os().set_url_opener(dir + "/no-such-program");
  // A handler that can't be started is reported by the call itself.
  EXPECT_FALSE(os().shell_open("https://example.org"));
}

// LC_ALL wins over LANG, and anything from the dot or @ on is cut: "de_DE@euro" gives "de_DE" and
// then "de". The "C" locale gives "en" even when LANG is Turkish.
TEST_F(OsTest, LocaleComesFromTheEnvironmentInItsShortForm) {
  struct Case {
    const char* lc_all;
    const char* lang;
    const char* locale;
    const char* language;
  };
  const Case cases[] = {
      {nullptr, "tr_TR.UTF-8", "tr_TR", "tr"},
      {"en_GB.UTF-8", "tr_TR.UTF-8", "en_GB", "en"},
      {nullptr, "de_DE@euro", "de_DE", "de"},
      {"C", "tr_TR.UTF-8", "en", "en"},
      {nullptr, nullptr, "en", "en"},
  };
  for (const Case& c : cases) {
    // The guard lives inside the loop, so the real environment is back before the next case
    // starts.
    EnvGuard env;
    env.set("LC_ALL", c.lc_all);
    // Cleared so that a value from the machine running the tests can't decide the result.
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", c.lang);
    EXPECT_EQ(os().get_locale(), c.locale) << (c.lang ? c.lang : "-");
    EXPECT_EQ(os().get_locale_language(), c.language);
  }
}

TEST_F(OsTest, DesktopAnswersAndPhoneOverrides) {
  EXPECT_EQ(os().get_name(), "Linux");
  EXPECT_TRUE(os().has_feature("pc"));
  EXPECT_FALSE(os().is_mobile());
  EXPECT_FALSE(os().get_model_name().empty());
  EXPECT_GT(os().get_physical_memory(), 0);
  EXPECT_FALSE(os().has_feature("no-such-feature"));
  // The LL suffix makes the shift 64-bit: 4 << 30 is 4294967296, which doesn't fit in a 32-bit
  // int.
  os().set_overrides({.name = "Android", .model = "Pixel 7", .physical_memory = 4LL << 30, .locale = "tr_TR"});
  EXPECT_TRUE(os().is_mobile());
  EXPECT_TRUE(os().has_feature("android"));
  EXPECT_FALSE(os().has_feature("pc"));
  EXPECT_EQ(os().get_model_name(), "Pixel 7");
  EXPECT_EQ(os().get_physical_memory(), 4LL << 30);
  EXPECT_EQ(os().get_locale_language(), "tr");
}

TEST_F(OsTest, TheTestSystemComesFromTheEnvironmentOnlyWhenGiven) {
  struct Case {
    const char* value;  // nullptr: unset
    bool mobile;
  } cases[] = {{nullptr, false}, {"", false}, {"Android", true}, {"Linux", false}};
  for (const Case& c : cases) {
    // Drops the system applied by the previous case. Without it, "Android" could carry over into
    // the "Linux" case.
    os().reset();
    if (c.value)
      ::setenv(eng::OS::TEST_OS_ENV, c.value, 1);
    else
      ::unsetenv(eng::OS::TEST_OS_ENV);
    os().apply_test_os_env();
    EXPECT_EQ(os().is_mobile(), c.mobile) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv(eng::OS::TEST_OS_ENV);
  os().reset();
}

TEST_F(OsTest, MemoryFiguresFollowAllocations) {
  const std::int64_t before = os().get_static_memory_usage();
  // Filling the block with 1 writes to all 64 << 20 = 67108864 bytes, so the memory is really in
  // use and not just reserved.
  std::vector<char> block(64 << 20, 1);
  EXPECT_GE(os().get_static_memory_usage() - before, 64 << 20);
  // The figure is 0 until a source is set, and afterwards it is what the source returns.
  EXPECT_EQ(os().get_video_memory_usage(), 0);
  os().set_video_memory_source([] { return std::int64_t(3) << 20; });
  EXPECT_EQ(os().get_video_memory_usage(), 3 << 20);
}

TEST_F(OsTest, VersionTimeZoneAndUserArguments) {
  EXPECT_EQ(os().get_version(), VOLKARO_VERSION);
  // The bias is in minutes, so the accepted range is -840 to 840.
  EXPECT_GE(os().get_time_zone_bias(), -14 * 60);
  EXPECT_LE(os().get_time_zone_bias(), 14 * 60);
  UserArgs::set_user_args({"sunucu=ws://h:1", "lang=en"});
  EXPECT_EQ(os().get_cmdline_user_args(), (std::vector<std::string>{"sunucu=ws://h:1", "lang=en"}));
  // User arguments are static state outside the OS object, so the fixture's reset isn't relied on
  // to clear them.
  UserArgs::set_user_args({});
}

TEST_F(OsTest, VibrationIsRememberedButNeverFelt) {
  os().vibrate_handheld(30, 0.5f);
  os().vibrate_handheld(0, 1.0f);   // nothing
  os().vibrate_handheld(420, 3.0f);  // strength capped
  // Three calls leave two entries because a duration of 0 isn't recorded. Entry 1 is therefore the
  // 420 ms call, with its strength cut from 3.0 to 1.0.
  ASSERT_EQ(os().get_vibrations().size(), 2u);
  EXPECT_EQ(os().get_vibrations()[0].duration_ms, 30);
  EXPECT_FLOAT_EQ(os().get_vibrations()[1].amplitude, 1.0f);
  for (int i = 0; i < 100; ++i) os().vibrate_handheld(10);
  // Two entries plus 100 more would be 102, but the record is held at 64.
  EXPECT_EQ(os().get_vibrations().size(), 64u);
}

TEST_F(OsTest, MicrophonePermissionIsGrantedOnTheNextFrame) {
  SceneTree tree;
  std::vector<std::pair<std::string, bool>> answers;
  os().permission_request_completed.connect([&](const std::string& n, bool g) { answers.emplace_back(n, g); });
  // The return value says the request was accepted. The answer itself comes through the signal
  // during the tree's next iteration.
  EXPECT_TRUE(os().request_permission("android.permission.RECORD_AUDIO"));
  EXPECT_TRUE(answers.empty());  // the caller finishes connecting first
  tree.iteration(1.0 / 60.0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (std::pair<std::string, bool>{"android.permission.RECORD_AUDIO", true}));
  EXPECT_EQ(os().get_granted_permissions(), (std::vector<std::string>{"android.permission.RECORD_AUDIO"}));
}
