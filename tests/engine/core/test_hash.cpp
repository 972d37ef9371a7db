/*
 * Pins the exact results of the string hash, the digests and the hex encoder for fixed inputs, so
 * a change in any of them shows up as a wrong constant. The random helpers have no fixed result,
 * so they are checked by length, alphabet and lack of repeats.
 */
#include "engine/core/hash.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The values of this table are frozen: seeded layouts and the server derive numbers from them.
TEST(StringHash, Djb2OverUtf8BytesIsFrozen) {
  struct Case {
    const char* text;
    std::uint32_t hash;
  };
  // The hash starts at 5381 and takes h * 33 + byte for each byte: "a" gives 5381 * 33 + 97 =
  // 177670, and the empty string leaves the start value.
  const Case cases[] = {
      {"", 5381u},
      {"a", 177670u},
      {"abc", 193485963u},
      {"hello world", 894552257u},  // wraps past 2^32
      {"vitrin2026-01-01", 1496108583u},
      {"\xc3\x87" "a\xc4\x9f" "r\xc4\xb1", 4198945306u},  // "Çağrı": bytes >= 0x80 count unsigned
  };
  for (const auto& c : cases) EXPECT_EQ(eng::string_hash(c.text), c.hash) << c.text;
  static_assert(eng::string_hash("a") == 177670u, "usable at compile time");
}

TEST(Digest, Md5AndSha256OfKnownStrings) {
  EXPECT_EQ(eng::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(eng::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(eng::md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(eng::md5_hex("\xc3\x87" "a\xc4\x9f" "r\xc4\xb1"), "4887644242b7d4b29b40d0885c12a33d");
  EXPECT_EQ(eng::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(eng::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The explicit length 3 keeps the NUL inside the input. A digest that stopped at the NUL would
  // equal that of "a", which the next check rules out.
  EXPECT_EQ(eng::md5_hex(std::string("a\0b", 3)), eng::md5_hex(std::string_view("a\0b", 3)));
  EXPECT_NE(eng::md5_hex(std::string("a\0b", 3)), eng::md5_hex("a"));
}

TEST(SecureRandom, HexHasTwoLowerDigitsPerByteAndDiffers) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::string h = eng::secure_random_hex(16);
    ASSERT_EQ(h.size(), 32u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
    seen.insert(h);
  }
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(eng::secure_random_bytes(1000).size(), 1000u);  // more than one getrandom page is fine
  EXPECT_TRUE(eng::secure_random_hex(0).empty());
  EXPECT_EQ(eng::to_hex(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
}

}  // namespace
