/*
 * Checks the config store from both ends: values set in memory, saved and loaded again, and
 * hand-written text parsed into sections. Values are JSON, kept by section and key in the order
 * they were set, and a section lasts only while it holds a key. Names that the text form could not
 * give back are refused when they are set. A load that fails leaves the object empty, with neither
 * its old content nor the readable part of the file.
 */
#include "engine/core/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "engine/core/paths.h"
#include "tests/support/test_env.h"

namespace {

using eng::ConfigFile;
using nlohmann::json;

// The string values include quotes, a line break and text that looks like a key or a header, none
// of which may be taken for file structure on reading.
TEST(ConfigFile, EveryTypeRoundTripsThroughAFile) {
  const std::string dir = volkaro::test::make_temp_dir("cfg");
  const std::string path = dir + "/profil.cfg";
  ConfigFile cfg;
  const std::vector<std::pair<std::string, json>> values = {
      {"flag", true},
      {"off", false},
      {"count", 42},
      {"negative", -7},
      {"large", 9007199254740993ll},  // beyond a double's exact range
      {"ratio", 0.1},
      {"whole_float", 2.0},  // stays a float, not an integer
      {"name", "Ali \"Kaptan\" \xc3\x87" "a\xc4\x9f" "r\xc4\xb1\n=[x]"},
      {"empty", ""},
      {"list", json::array({1, "iki", 3.5, false, json::array({}), json::object()})},
      {"dict", {{"a", 1}, {"b", {{"c", json::array({1, 2})}}}}},
  };
  for (auto& [k, v] : values) ASSERT_TRUE(cfg.set_value("oyuncu", k, v));
  cfg.set_value("oyuncu", "nested_types", json::array({1, json{{"n", 2}}}));
  cfg.set_value("gorulen", "ipucu_1", true);
  ASSERT_TRUE(cfg.save(path));

  ConfigFile back;
  ASSERT_TRUE(back.load(path)) << back.last_error();
  EXPECT_EQ(back.get_sections(), (std::vector<std::string>{"oyuncu", "gorulen"}));
  std::vector<std::string> keys;
  for (auto& [k, v] : values) {
    keys.push_back(k);
    EXPECT_EQ(back.get_value("oyuncu", k), v) << k;
    // The type is checked separately because JSON numbers compare equal across types: 2.0 read
    // back as the integer 2 would pass the line above.
    EXPECT_EQ(back.get_value("oyuncu", k).type(), v.type()) << k;
  }
  keys.push_back("nested_types");
  EXPECT_EQ(back.get_section_keys("oyuncu"), keys);
  const json nested = back.get_value("oyuncu", "nested_types");
  // The JSON parser makes non-negative integers unsigned, while an int set from C++ is signed.
  // Loading must even this out at every depth, inside arrays and objects too.
  EXPECT_TRUE(nested[0].is_number_integer() && !nested[0].is_number_unsigned());
  EXPECT_FALSE(nested[1]["n"].is_number_unsigned());
  EXPECT_TRUE(back.get_bool("gorulen", "ipucu_1"));
  // The loaded copy writes the same text, so saving again does not change the file.
  EXPECT_EQ(back.to_text(), cfg.to_text());
}

// A typed read converts only between numbers: 2.75 reads as the integer 2, and 3 as 3.0. Any other
// mismatch gives the default, so the number 3 is neither the string "3" nor true.
TEST(ConfigFile, GetWithDefaultsAndTypedReads) {
  ConfigFile cfg;
  cfg.set_value("s", "n", 3);
  cfg.set_value("s", "f", 2.75);
  cfg.set_value("s", "t", "metin");
  EXPECT_EQ(cfg.get_value("s", "missing", "yok"), "yok");
  EXPECT_EQ(cfg.get_value("nosection", "n", 5), 5);
  EXPECT_TRUE(cfg.get_value("s", "missing").is_null());
  EXPECT_EQ(cfg.get_int("s", "n"), 3);
  EXPECT_EQ(cfg.get_int("s", "f"), 2);  // truncated
  EXPECT_EQ(cfg.get_int("s", "t", -1), -1);
  EXPECT_DOUBLE_EQ(cfg.get_float("s", "n"), 3.0);
  EXPECT_EQ(cfg.get_string("s", "n", "def"), "def");
  EXPECT_EQ(cfg.get_string("s", "t"), "metin");
  EXPECT_FALSE(cfg.get_bool("s", "n", false));
}

TEST(ConfigFile, EraseAndHas) {
  ConfigFile cfg;
  cfg.set_value("a", "x", 1);
  cfg.set_value("a", "y", 2);
  cfg.set_value("b", "z", 3);
  EXPECT_TRUE(cfg.has_section("a"));
  EXPECT_TRUE(cfg.has_section_key("a", "x"));
  EXPECT_FALSE(cfg.has_section_key("a", "z"));
  cfg.erase_section_key("a", "x");
  EXPECT_FALSE(cfg.has_section_key("a", "x"));
  cfg.set_value("a", "y", nullptr);  // null erases; the empty section goes with it
  EXPECT_FALSE(cfg.has_section("a"));
  cfg.erase_section("b");
  EXPECT_TRUE(cfg.empty());
  cfg.set_value("c", "k", 1);
  // Setting a key again replaces its value, even with another type, and adds no second entry.
  cfg.set_value("c", "k", "replaced");
  EXPECT_EQ(cfg.get_section_keys("c").size(), 1u);
  EXPECT_EQ(cfg.get_value("c", "k"), "replaced");
  cfg.clear();
  EXPECT_TRUE(cfg.get_sections().empty());
}

TEST(ConfigFile, RefusesNamesThatWouldNotReadBack) {
  ConfigFile cfg;
  // Written out, each of these would read back as something else: "=" ends the key early, outer
  // spaces are trimmed, "[" opens a header, and ";" or "#" starts a comment.
  for (const char* key : {"", "a=b", "a\nb", " lead", "trail ", "[x", ";c", "#c"})
    EXPECT_FALSE(cfg.set_value("s", key, 1)) << key;
  for (const char* section : {"a]b", "a\nb", " a"}) EXPECT_FALSE(cfg.set_value(section, "k", 1)) << section;
  // A refused key must not leave its section behind either.
  EXPECT_TRUE(cfg.empty());
}

TEST(ConfigFile, ReadsTheTextForm) {
  ConfigFile cfg;
  // Covers a byte order mark, both line endings, both comment signs, spaces around "=", and values
  // that run over several lines until their bracket closes.
  ASSERT_TRUE(cfg.parse("\xef\xbb\xbf; a comment\r\n"
                        "top=1\n"
                        "\n"
                        "[oyuncu]\r\n"
                        "  player_name = \"Ay\\u015fe\"  \n"
                        "# another comment\n"
                        "tags=[\"a\",\n"
                        "  \"b\"]\n"
                        "obj={\n"
                        "\"k\": 1\n"
                        "}\n"
                        "[oyuncu]\n"
                        "player_name=\"later wins\"\n"
                        "[empty]\n"))
      << cfg.last_error();
  EXPECT_EQ(cfg.get_value("", "top"), 1);
  // A repeated header continues the same section: the later player_name wins, while tags and obj
  // from the first part stay.
  EXPECT_EQ(cfg.get_value("oyuncu", "player_name"), "later wins");
  EXPECT_EQ(cfg.get_value("oyuncu", "tags"), json::array({"a", "b"}));
  EXPECT_EQ(cfg.get_value("oyuncu", "obj"), json({{"k", 1}}));
  EXPECT_FALSE(cfg.has_section("empty"));
  // Keys outside any section are written before the first header so they read back there.
  ConfigFile again;
  ASSERT_TRUE(again.parse(cfg.to_text()));
  EXPECT_EQ(again.get_value("", "top"), 1);
}

// The parameter is a piece of text that cannot be read. It is put after valid lines, so the parser
// has already taken in good keys when it fails.
class UnreadableConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableConfig, IsReportedAndLeavesTheObjectEmpty) {
  const std::string path = volkaro::test::make_temp_dir("cfgbad") + "/broken.cfg";
  std::string text = std::string("[oyuncu]\ntoken=\"abc\"\nplayer_name=\"Ali\"\n") + GetParam();
  ASSERT_TRUE(eng::paths::write_file_atomic(path, text));
  ConfigFile cfg;
  cfg.set_value("old", "value", 1);  // what was there before must go too
  EXPECT_FALSE(cfg.load(path));
  EXPECT_TRUE(cfg.empty());
  EXPECT_FALSE(cfg.has_section_key("oyuncu", "token"));
  EXPECT_FALSE(cfg.last_error().empty());
  // The value "abc" belongs to a valid line before the broken one. Config files can hold tokens,
  // and the error text may end up in a log.
  EXPECT_EQ(cfg.last_error().find("abc"), std::string::npos) << "errors never quote values";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableConfig,
                         ::testing::Values("level=\n",                 // no value
                                           "level=3 4\n",              // two values
                                           "name=unquoted\n",          // not JSON
                                           "name=\"open\n",            // unterminated string
                                           "list=[1, 2\n",             // unfinished at the end
                                           "just words\n",             // neither key nor header
                                           "[broken\n",                // unclosed header
                                           "=5\n",                     // empty key
                                           "v=Vector2(1, 2)\n"));      // a foreign value form

// A missing file is treated like a broken one: load() fails and the earlier content is gone.
TEST(ConfigFile, MissingFileIsUnreadable) {
  ConfigFile cfg;
  cfg.set_value("a", "b", 1);
  EXPECT_FALSE(cfg.load(volkaro::test::make_temp_dir("cfgmiss") + "/none.cfg"));
  EXPECT_TRUE(cfg.empty());
}

TEST(ConfigFile, SaveSetsTheFileModeAndReplacesAtomically) {
  const std::string dir = volkaro::test::make_temp_dir("cfgmode");
  setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
  ConfigFile cfg;
  cfg.set_value("oyuncu", "token", "secret");
  ASSERT_TRUE(cfg.save("user://profil.cfg", 0600));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/profil.cfg").c_str(), &st), 0);
  // The mask drops the file type bits, leaving only the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  cfg.set_value("oyuncu", "token", "newer");
  // This save goes over an existing file. The folder must then hold that one name, so a temporary
  // file used on the way has to be gone.
  ASSERT_TRUE(cfg.save("user://profil.cfg", 0600));
  EXPECT_EQ(eng::paths::list_dir(dir), (std::vector<std::string>{"profil.cfg"}));  // no temp left
  ConfigFile back;
  ASSERT_TRUE(back.load("user://profil.cfg"));
  EXPECT_EQ(back.get_string("oyuncu", "token"), "newer");

  // save() does not create missing folders; it reports failure.
  EXPECT_FALSE(cfg.save(dir + "/no/such/folder/x.cfg"));
  // The variable belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("VOLKARO_USER_DIR");
}

}  // namespace
