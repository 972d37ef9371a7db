// The first-person emote sweep's picture-name pieces and sample looks.
#include <gtest/gtest.h>

#include "common/catalog.h"
#include "scripts/modlar/hareket1p_test.h"

namespace volkaro::test {
namespace {

TEST(Hareket1p, PictureNamePiecesKeepOnlySafeCharacters) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"alkis", "alkis"},      {"0.3", "0.3"},         {"ayna_2-b", "ayna_2-b"}, {"../x", ".x"},
      {"..", ""},              {"...", ""},            {"a/b\\c", "abc"},        {"a..b", "a.b"},
      {"kedi dansı", "kedidans"}, {"/etc/passwd", "etcpasswd"}, {"", ""},
  };
  for (const Case& c : cases) {
    const std::string got = Hareket1pTest::_parca(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    EXPECT_EQ(got.find('/'), std::string::npos) << c.in;
    EXPECT_EQ(got.find(".."), std::string::npos) << c.in;
  }
}

TEST(Hareket1p, SampleLooksByNameAndAnUnknownNameIsItsOwnBody) {
  EXPECT_EQ(Hareket1pTest::_gorunum("erkek").value("sapka", ""), "ters_kep");
  EXPECT_EQ(Hareket1pTest::_gorunum("kadin").value("sac", ""), "ikiz_orgu");
  // Every look goes through the catalog's sanitiser, so a name the catalog lacks still gives a body.
  EXPECT_EQ(Hareket1pTest::_gorunum("yok_boyle"), Catalog::sanitize({{"govde", "yok_boyle"}}));
  EXPECT_FALSE(Hareket1pTest::_gorunum("yok_boyle").value("govde", "").empty());
}

}  // namespace
}  // namespace volkaro::test
