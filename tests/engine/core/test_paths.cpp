/*
 * Checks where the user, cache and asset folders are found, how virtual paths map into them, and
 * how files are written and read there. The folders follow environment variables, so each test
 * sets these through ScopedEnv and points them into a temporary folder, away from the real home.
 * The folder functions must therefore read the environment on each call: a result kept from an
 * earlier test would fail the next one.
 */
#include "engine/core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/test_env.h"

namespace {

namespace paths = eng::paths;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope, which is not the same as setting it to an
  // empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, since the pointer from getenv may not outlive a later setenv. had_
    // tells a variable that was unset from one that was empty.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(UserDir, OverrideThenXdgThenHome) {
  const std::string tmp = volkaro::test::make_temp_dir("paths");
  {
    // The trailing slash is dropped from the result, so callers can add "/name" without doubling
    // it.
    ScopedEnv user("VOLKARO_USER_DIR", (tmp + "/override/").c_str());
    EXPECT_EQ(paths::user_dir(), tmp + "/override");
    EXPECT_TRUE(paths::dir_exists(tmp + "/override"));  // made on demand
  }
  {
    ScopedEnv user("VOLKARO_USER_DIR", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", (tmp + "/xdg").c_str());
    EXPECT_EQ(paths::user_dir(), tmp + "/xdg/volkaro");
    struct stat st {};
    ASSERT_EQ(stat((tmp + "/xdg/volkaro").c_str(), &st), 0);
    // The folder made on demand is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    ScopedEnv user("VOLKARO_USER_DIR", nullptr);
    // A relative XDG path counts as not set, and the search moves on to HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", (tmp + "/home").c_str());
    EXPECT_EQ(paths::user_dir(), tmp + "/home/.local/share/volkaro");
  }
}

TEST(CacheDir, OwnThenUserFolderThenXdgThenHome) {
  const std::string tmp = volkaro::test::make_temp_dir("cachedir");
  ScopedEnv home("HOME", (tmp + "/home").c_str());
  const std::string own = tmp + "/own", user = tmp + "/user", xdg = tmp + "/xdg";
  struct Case {
    const char* cache;
    const char* user;
    const char* xdg;
    std::string want;
  };
  // Each row clears one more variable from the top, so the next source in line has to answer. An
  // overridden user folder holds the cache in its own "cache" subfolder.
  const Case cases[] = {
      {own.c_str(), user.c_str(), xdg.c_str(), own},
      {nullptr, user.c_str(), xdg.c_str(), user + "/cache"},
      {nullptr, nullptr, xdg.c_str(), xdg + "/volkaro"},
      {nullptr, nullptr, "relative/ignored", tmp + "/home/.cache/volkaro"},
  };
  for (const Case& c : cases) {
    ScopedEnv e1("VOLKARO_CACHE_DIR", c.cache);
    ScopedEnv e2("VOLKARO_USER_DIR", c.user);
    ScopedEnv e3("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(paths::cache_dir(), c.want);
    EXPECT_TRUE(paths::dir_exists(c.want)) << c.want;
  }
}

TEST(VirtualPaths, ResolveIntoTheirFolders) {
  const std::string tmp = volkaro::test::make_temp_dir("vpaths");
  ScopedEnv user("VOLKARO_USER_DIR", (tmp + "/u").c_str());
  ScopedEnv assets("VOLKARO_ASSETS", (tmp + "/a").c_str());
  EXPECT_EQ(paths::resolve("user://profil.cfg"), tmp + "/u/profil.cfg");
  EXPECT_EQ(paths::resolve("user://thumbs/./x.webp"), tmp + "/u/thumbs/x.webp");
  EXPECT_EQ(paths::resolve("res://fonts/a.ttf"), tmp + "/a/fonts/a.ttf");
  EXPECT_EQ(paths::resolve("assets/fonts/a.ttf"), tmp + "/a/fonts/a.ttf");
  EXPECT_EQ(paths::resolve("/etc/hostname"), "/etc/hostname");  // ordinary paths pass through
  EXPECT_EQ(paths::resolve("user://"), tmp + "/u");
}

TEST(VirtualPaths, EscapesAreRefused) {
  const std::string tmp = volkaro::test::make_temp_dir("escape");
  ScopedEnv user("VOLKARO_USER_DIR", (tmp + "/u").c_str());
  ScopedEnv assets("VOLKARO_ASSETS", (tmp + "/a").c_str());
  for (std::string p : {"user://../secret", "user://a/../../b", "user://..", "res://../x", "assets/../../etc/passwd",
                        "user:///etc/passwd", "res://a/.."}) {
    EXPECT_FALSE(paths::resolve(p).has_value()) << p;
    EXPECT_FALSE(paths::write_file_atomic(p, "x")) << p;
    EXPECT_FALSE(paths::read_file(p).has_value()) << p;
  }
  EXPECT_FALSE(paths::resolve(std::string("user://a\0b", 10)).has_value());
  EXPECT_TRUE(paths::resolve("user://a..b/c..").has_value());  // dots inside names are fine
  EXPECT_FALSE(paths::user_path("../x").has_value());
  EXPECT_FALSE(paths::asset_path("/x").has_value());
}

TEST(Files, WriteReadListRemove) {
  const std::string tmp = volkaro::test::make_temp_dir("files");
  ScopedEnv user("VOLKARO_USER_DIR", tmp.c_str());
  // 15 bytes with a NUL in the middle, to show that contents are handled by length and not as C
  // strings.
  const std::string data("bytes\0with nul\n", 15);
  ASSERT_TRUE(paths::make_dirs("user://thumbs/deep"));
  ASSERT_TRUE(paths::write_file_atomic("user://thumbs/a.bin", data));
  EXPECT_TRUE(paths::file_exists("user://thumbs/a.bin"));
  EXPECT_FALSE(paths::file_exists("user://thumbs"));
  EXPECT_TRUE(paths::dir_exists("user://thumbs"));
  EXPECT_EQ(paths::read_file("user://thumbs/a.bin"), data);
  EXPECT_EQ(paths::read_file(tmp + "/thumbs/a.bin"), data);
  ASSERT_TRUE(paths::write_file_atomic("user://thumbs/a.bin", "second", 0600));
  EXPECT_EQ(paths::read_file("user://thumbs/a.bin"), "second");
  struct stat st {};
  ASSERT_EQ(stat((tmp + "/thumbs/a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(paths::write_file_atomic("user://thumbs/a.bin", "third"));  // no mode: keeps 0600
  ASSERT_EQ(stat((tmp + "/thumbs/a.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(paths::write_file_atomic("user://new.txt", "n"));
  ASSERT_EQ(stat((tmp + "/new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The exact list shows that names come back sorted, that subfolders are included, and that the
  // atomic writes left no temporary file behind.
  EXPECT_EQ(paths::list_dir("user://thumbs"), (std::vector<std::string>{"a.bin", "deep"}));
  EXPECT_TRUE(paths::remove_file("user://thumbs/a.bin"));
  EXPECT_FALSE(paths::file_exists("user://thumbs/a.bin"));
  EXPECT_FALSE(paths::read_file("user://thumbs/a.bin").has_value());
  EXPECT_FALSE(paths::read_file("user://thumbs").has_value());
  EXPECT_TRUE(paths::list_dir("user://nothing-here").empty());
  EXPECT_TRUE(paths::write_file_atomic("user://empty.txt", ""));
  // Writing does not create missing folders; make_dirs has to come first.
  EXPECT_FALSE(paths::write_file_atomic("user://no-such-folder/x", "x"));
  // An empty file reads as an empty string, while a missing one gives no value, so callers can
  // tell the two apart.
  EXPECT_EQ(paths::read_file("user://empty.txt"), "");
}

TEST(Files, AssetsDirDefaultsBesideTheExecutable) {
  ScopedEnv assets("VOLKARO_ASSETS", nullptr);
  EXPECT_EQ(paths::assets_dir(), paths::executable_dir() + "/assets");
  EXPECT_TRUE(paths::dir_exists(paths::executable_dir()));
}

}  // namespace
