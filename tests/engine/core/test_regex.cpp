/*
 * Checks the regex wrapper from search results through substitution to patterns that fail to
 * compile. Group 0 is the whole match, and a search that finds nothing gives a false result.
 * Positions count from the start of the subject, even when the search begins further in. A failed
 * pattern leaves an object that finds nothing and returns its input unchanged from substitution.
 */
#include "engine/core/regex.h"

#include <gtest/gtest.h>

namespace {

TEST(RegEx, SearchGroupsAndPositions) {
  eng::RegEx re(R"((\d+):(\d{2}))");
  ASSERT_TRUE(re.is_valid());
  EXPECT_EQ(re.group_count(), 2u);
  auto m = re.search("call 12:05 then 3:44");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->get_string(), "12:05");
  EXPECT_EQ(m->get_string(1), "12");
  EXPECT_EQ(m->get_string(2), "05");
  EXPECT_EQ(m->get_start(), 5);
  // The end is exclusive: the match covers offsets 5 to 9.
  EXPECT_EQ(m->get_end(), 10);
  EXPECT_EQ(m->get_string(9), "");

  auto later = re.search("call 12:05 then 3:44", 10);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->get_string(), "3:44");
  EXPECT_EQ(later->get_start(), 16);

  auto all = re.search_all("1:00 2:30 x 10:15");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].get_string(1), "10");
  EXPECT_EQ(all[2].get_start(), 12);
  EXPECT_FALSE(re.search("nothing here"));
  EXPECT_FALSE(re.search("1:00", 99));
}

TEST(RegEx, OptionalGroupThatDidNotTakePart) {
  eng::RegEx re("a(b)?c");
  auto m = re.search("xac");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->get_string(1), "");
  // A start of -1 tells a group that took no part from one that matched empty text.
  EXPECT_EQ(m->get_start(1), -1);
}

TEST(RegEx, SubstituteFirstOrAll) {
  eng::RegEx re(R"(\s+)");
  EXPECT_EQ(re.sub("a  b   c", " "), "a b   c");
  EXPECT_EQ(re.sub("a  b   c", " ", true), "a b c");
  eng::RegEx cell(R"(Hücre (\d+))");
  EXPECT_EQ(cell.sub("Hücre 14", "#$1", true), "#14");
  EXPECT_TRUE(eng::RegEx("^\\d+$").full_match("123"));
  EXPECT_FALSE(eng::RegEx("\\d+").full_match("123a"));
}

TEST(RegEx, InvalidPatternNeverThrows) {
  eng::RegEx re;
  EXPECT_FALSE(re.is_valid());
  EXPECT_FALSE(re.compile("(unclosed"));
  EXPECT_FALSE(re.is_valid());
  EXPECT_EQ(re.get_pattern(), "(unclosed");
  EXPECT_FALSE(re.search("(unclosed"));
  EXPECT_TRUE(re.search_all("x").empty());
  EXPECT_EQ(re.sub("keep", "y", true), "keep");
  EXPECT_FALSE(re.full_match(""));
  EXPECT_EQ(re.group_count(), 0u);
  EXPECT_FALSE(eng::RegEx::create_from_string("[z-a]").is_valid());
  // One failed compile does not spoil the object for the next.
  EXPECT_TRUE(re.compile("ok"));
}

}  // namespace
