// The text checks every client value goes through.
#include <gtest/gtest.h>

#include <cstring>

#include "server/options.h"
#include "server/text.h"

namespace volkaro::server {
namespace {

TEST(Text, RoomCodesAreFourCharactersOfTheAlphabet) {
  EXPECT_TRUE(valid_room_code("TEST"));
  EXPECT_TRUE(valid_room_code("AB29"));
  for (const char* bad : {"", "ABC", "ABCDE", "test", "ABC0", "ABCI", "ABCO", "ABCW", "AB'D"})
    EXPECT_FALSE(valid_room_code(bad)) << bad;
  // The explicit length 4 keeps the zero byte inside the view; from a plain literal the view would
  // end at "AB" and fail for its length alone.
  EXPECT_FALSE(valid_room_code(std::string_view("AB\0D", 4)));
  std::mt19937_64 rng(1);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(valid_room_code(random_room_code(rng)));
}

TEST(Text, NamesAreCleaned) {
  struct Case {
    std::string in, out;
    // The cap counts characters, not bytes: "çok uzun" is 8 characters but 9 bytes in UTF-8, and
    // comes through a cap of 8 whole.
    size_t cap;
  } cases[] = {
      {"  Ali  ", "Ali", 20},
      {"A\x01l\x7fi", "Ali", 20},
      {"Ayşe\t\n Nur", "Ayşe Nur", 20},
      {"\xff\xfe bozuk", "bozuk", 20},
      {"çok uzun bir isim burada", "çok uzun", 8},
      {"a\xe2\x80\xae" "b", "ab", 20},  // direction override removed
  };
  for (auto& c : cases) EXPECT_EQ(clean_text(c.in, c.cap), c.out) << c.in;
  // Each of these letters takes two bytes, so a byte count would give 6.
  EXPECT_EQ(utf8_length("ĞÜŞ"), 3u);
}

TEST(Text, TurkishUpperCase) {
  // Dotted i must become İ and dotless ı must become I; plain ASCII upper-casing would turn
  // "kilit" into "KILIT".
  EXPECT_EQ(turkish_upper("kilit"), "KİLİT");
  EXPECT_EQ(turkish_upper("ılık"), "ILIK");
  EXPECT_EQ(turkish_upper("çğöşü"), "ÇĞÖŞÜ");
}

TEST(Text, SecretsAreScrubbed) {
  std::string t = "0123456789abcdef0123456789ABCDEF";
  EXPECT_EQ(scrub_secrets("x " + t + " y"), "x *** y");
  // A named value is hidden up to its delimiter, whatever its length: here the "&", below the
  // closing quote.
  EXPECT_EQ(scrub_secrets("a?hesap=abc&ad=B"), "a?hesap=***&ad=B");
  EXPECT_EQ(scrub_secrets("{\"token=zz\"}"), "{\"token=***\"}");
  EXPECT_EQ(scrub_secrets(t + "0"), t + "0");  // 33 hex digits are not a token
}

TEST(Options, NonLoopbackBindNeedsTls) {
  std::string err;
  EXPECT_FALSE(parse_options({"--bind", "0.0.0.0"}, err));
  EXPECT_TRUE(parse_options({"--bind", "0.0.0.0", "--tls-cert", "c", "--tls-key", "k"}, err));
  auto o = parse_options({"--port", "0", "--hiz", "9", "--seed", "3"}, err);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->port, 0);
  // A speed out of range is pulled to the limit (9 becomes 2.0), while a port that is no number
  // refuses the whole command line.
  EXPECT_DOUBLE_EQ(o->hiz, 2.0);
  EXPECT_FALSE(parse_options({"--port", "x"}, err));
  EXPECT_FALSE(parse_options({"--wat"}, err));
}

}  // namespace
}  // namespace volkaro::server
