/*
 * Tests how the command line is divided into engine switches and key=value user arguments. The
 * first "--" is the border: words before it are for the engine, words after it are parsed into a
 * map. The parsed result and the developer-print flag are shared by the whole process, so the
 * tests reset the flag around init calls.
 */
#include "engine/core/user_args.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace {

using eng::UserArgs;
using Map = std::map<std::string, std::string>;

// One row of the table: input words and the map they should give. GoogleTest finds PrintTo by
// argument-dependent lookup, so that function has to stay in the same namespace as this type.
struct ParseCase {
  std::vector<std::string> args;
  Map expected;
};
// Test names show the arguments, not the case's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << "[";
  for (const auto& a : c.args) *os << " " << a;
  *os << " ]";
}

class UserArgsParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UserArgsParse, KeyValueRules) { EXPECT_EQ(UserArgs::parse(GetParam().args), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, UserArgsParse,
    ::testing::Values(ParseCase{{}, {}},
                      ParseCase{{"auto=host"}, {{"auto", "host"}}},
                      ParseCase{{"url=ws://h:1/x?a=b"}, {{"url", "ws://h:1/x?a=b"}}},  // first "=" only
                      ParseCase{{"k=1", "k=2"}, {{"k", "2"}}},                          // later wins
                      ParseCase{{"flag", "k=v", "--x"}, {{"k", "v"}}},                  // no "=": dropped
                      ParseCase{{"empty="}, {{"empty", ""}}},
                      ParseCase{{"lang=tr", "shot=", "lang=en"}, {{"lang", "en"}, {"shot", ""}}}));

TEST(UserArgs, InitSplitsAtTheFirstDoubleDash) {
  // Like the argv of main, the array ends in a null pointer that the count of 8 leaves out.
  const char* argv[] = {"volkaro", "--headless", "-v", "--", "profil=test.cfg", "noeq", "--", "a=b=c", nullptr};
  // Cleared first, so that the check further down proves init turned it on.
  eng::set_dev_prints(false);
  UserArgs::init(8, argv);
  EXPECT_EQ(UserArgs::all(), (Map{{"profil", "test.cfg"}, {"a", "b=c"}}));
  EXPECT_EQ(UserArgs::get("profil"), "test.cfg");
  EXPECT_EQ(UserArgs::get("missing", "def"), "def");
  EXPECT_TRUE(UserArgs::has("a"));
  EXPECT_FALSE(UserArgs::has("noeq"));
  // The program name is not reported as a switch.
  EXPECT_EQ(UserArgs::engine_switches(), (std::vector<std::string>{"--headless", "-v"}));
  EXPECT_TRUE(UserArgs::has_switch("--headless"));
  // The second "--" is an ordinary user word: it stays in the raw list, but having no "=" it never
  // reaches the map.
  EXPECT_EQ(UserArgs::raw_user_args(), (std::vector<std::string>{"profil=test.cfg", "noeq", "--", "a=b=c"}));
  EXPECT_TRUE(eng::dev_prints_enabled());  // -v before "--"
  eng::set_dev_prints(false);
}

TEST(UserArgs, SwitchesAfterDoubleDashAreUserWordsAndNoDashMeansNoUserArgs) {
  eng::set_dev_prints(false);
  const char* a1[] = {"volkaro", "--", "-v", "x=1"};
  UserArgs::init(4, a1);
  EXPECT_FALSE(eng::dev_prints_enabled());
  // Each init replaces the earlier result; nothing from the previous test remains.
  EXPECT_EQ(UserArgs::all(), (Map{{"x", "1"}}));

  const char* a2[] = {"volkaro", "x=1", "--verbose"};
  UserArgs::init(3, a2);
  EXPECT_TRUE(UserArgs::empty());  // key=value before "--" is an engine word, not a user argument
  EXPECT_TRUE(eng::dev_prints_enabled());
  eng::set_dev_prints(false);

  // Takes the user words directly, with no "--" in front, and replaces what init stored.
  UserArgs::set_user_args({"oda=1234"});
  EXPECT_EQ(UserArgs::get("oda"), "1234");
  // Also leaves the shared map empty for tests that run later.
  UserArgs::set_user_args({});
  EXPECT_TRUE(UserArgs::empty());
}

}  // namespace
