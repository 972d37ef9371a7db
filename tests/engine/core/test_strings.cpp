/*
 * Checks the string helpers on plain ASCII, on multi-byte UTF-8 and on malformed bytes. Splitting,
 * trimming and replacing are tested mainly at their edges: empty input, empty separators and
 * repeated matches. The UTF-8 helpers count in code points and stand in U+FFFD for what they
 * cannot decode or encode, so bad input changes the result but does not stop the call.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

namespace {

namespace str = eng::str;
using V = std::vector<std::string>;

TEST(Strings, SplitAndJoin) {
  EXPECT_EQ(str::split("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(str::split("a,,b", ",", false), (V{"a", "b"}));
  // Empty input is one empty part, which disappears when empty parts are not kept.
  EXPECT_EQ(str::split("", ","), (V{""}));
  EXPECT_EQ(str::split("", ",", false), V{});
  // The limit counts cuts, not parts: one cut leaves the second "=" in the last part.
  EXPECT_EQ(str::split("k=v=w", "=", true, 1), (V{"k", "v=w"}));
  EXPECT_EQ(str::split("a::b::", "::"), (V{"a", "b", ""}));
  EXPECT_EQ(str::split("abc", ""), (V{"abc"}));
  EXPECT_EQ(str::join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(str::join({}, ","), "");
}

TEST(Strings, TrimAsciiAndNoBreakSpace) {
  EXPECT_EQ(str::trim(" \t\r\n ad \n"), "ad");
  // The bytes c2 a0 are a no-break space. The literal is broken before "e" because e is a hex
  // digit and would otherwise join the \x9f escape.
  EXPECT_EQ(str::trim("\xc2\xa0 Ay\xc5\x9f" "e\xc2\xa0"), "Ay\xc5\x9f" "e");
  EXPECT_EQ(str::trim("a b"), "a b");
  EXPECT_EQ(str::trim("   "), "");
  EXPECT_EQ(str::trim_left("  x "), "x ");
  EXPECT_EQ(str::trim_right("  x "), "  x");
  EXPECT_EQ(str::trim("\xa0x"), "\xa0x");  // a lone continuation byte is not a space
}

TEST(Strings, Case) {
  EXPECT_EQ(str::to_lower_ascii("AbC-\xc3\x87"), "abc-\xc3\x87");
  EXPECT_EQ(str::to_upper_ascii("abc-1"), "ABC-1");
  // "çağrı ile şöyle ü" -> "ÇAĞRI ILE ŞÖYLE Ü"
  EXPECT_EQ(str::to_upper("\xc3\xa7" "a\xc4\x9f" "r\xc4\xb1 ile \xc5\x9f\xc3\xb6yle \xc3\xbc"),
            "\xc3\x87" "A\xc4\x9e" "RI ILE \xc5\x9e\xc3\x96YLE \xc3\x9c");
  // The dotted capital takes two bytes and its lower-case "i" one, so a case change can alter the
  // byte length.
  EXPECT_EQ(str::to_lower("\xc4\xb0" "STANBUL \xc3\x87" "AY"), "istanbul \xc3\xa7" "ay");
  EXPECT_EQ(str::to_upper("\xc3\x9f\xc3\xbf"), "\xc3\x9f\xc5\xb8");  // ß kept, ÿ -> Ÿ
  EXPECT_EQ(str::to_upper("\xff" "a"), "\xff" "A");                 // malformed byte kept
}

TEST(Strings, Affixes) {
  EXPECT_TRUE(str::starts_with("user://x", "user://"));
  EXPECT_FALSE(str::starts_with("us", "user"));
  EXPECT_TRUE(str::ends_with("a.webp", ".webp"));
  EXPECT_TRUE(str::contains("abc", "b"));
  // Replaced text is not scanned again; otherwise this call would never end.
  EXPECT_EQ(str::replace_all("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(str::replace_all("a.b.c", ".", ""), "abc");
  EXPECT_EQ(str::replace_all("abc", "", "x"), "abc");
}

TEST(Strings, Utf8CodePoints) {
  const std::string s = "a\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80z";  // a ç € 😀 z
  EXPECT_TRUE(str::is_valid_utf8(s));
  // Five code points in 1 + 2 + 3 + 4 + 1 = 11 bytes.
  EXPECT_EQ(str::utf8_length(s), 5u);
  // Start and count are code points: skipping one and taking two gives five bytes.
  EXPECT_EQ(str::utf8_substr(s, 1, 2), "\xc3\xa7\xe2\x82\xac");
  EXPECT_EQ(str::utf8_substr(s, 3), "\xf0\x9f\x98\x80z");
  EXPECT_EQ(str::utf8_substr(s, 9), "");
  EXPECT_EQ(str::utf8_substr(s, 0, 0), "");
  const std::u32string cps = str::utf8_decode(s);
  EXPECT_EQ(cps, (std::u32string{U'a', 0xe7, 0x20ac, 0x1f600, U'z'}));
  EXPECT_EQ(str::utf8_encode(cps), s);
  // Surrogates and values above 0x10ffff have no UTF-8 form, so they are written as U+FFFD.
  EXPECT_EQ(str::utf8_encode(char32_t(0xd800)), "\xef\xbf\xbd");
  EXPECT_EQ(str::utf8_encode(char32_t(0x110000)), "\xef\xbf\xbd");
  EXPECT_TRUE(str::is_valid_utf8("\xef\xbf\xbd"));  // a real U+FFFD is valid
}

TEST(Strings, MalformedUtf8) {
  struct Case {
    std::string bytes;
    // Expected count of code points, with each malformed byte counted as one.
    std::size_t length;
  };
  const Case cases[] = {
      {"\xff", 1},              // never valid
      {"\xc3", 1},              // truncated at the end
      {"\xe2\x82", 2},          // truncated three-byte form: each byte replaced
      {"\xc0\xaf", 2},          // overlong "/"
      {"\xed\xa0\x80", 3},      // surrogate
      {"\xf4\x90\x80\x80", 4},  // above U+10FFFF
      {"a\x80" "b", 3},         // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(str::is_valid_utf8(c.bytes)) << c.length;
    EXPECT_EQ(str::utf8_length(c.bytes), c.length);
    // Values below 0x80 are allowed for the ordinary letters around the stray byte in the last
    // case.
    for (char32_t cp : str::utf8_decode(c.bytes)) EXPECT_TRUE(cp == 0xfffd || cp < 0x80);
  }
}

}  // namespace
