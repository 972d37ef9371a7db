#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/i18n.h"
#include "tests/support/test_env.h"

using eng::parse_po;
using eng::Translation;
using eng::TranslationServer;

namespace {

const char* kPo = R"PO(# A comment
msgid ""
msgstr ""
"Language: en\n"
"Content-Type: text/plain; charset=UTF-8\n"

#: scripts/menu.cpp:12
msgid "Bağlantı yok."
msgstr "No connection."

msgid ""
"İki satırlık "
"metin"
msgstr "A text "
"on two lines"

msgid "Kaçışlar: \"tırnak\"\t\\ \n"
msgstr "Escapes: \"quote\"\t\\ \n\x41\101"

msgctxt "kapi"
msgid "Aç"
msgstr "Open"

msgctxt "kilit"
msgid "Aç"
msgstr "Unlock"

msgid "Aç"
msgstr "Open it"

#, fuzzy
msgid "Belki"
msgstr "Maybe"

msgid "Çevrilmemiş"
msgstr ""

msgid "%d elmas"
msgid_plural "%d elmas"
msgstr[0] "%d gem"
msgstr[1] "%d gems"
)PO";

class TranslationServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& ts = TranslationServer::get();
    ts.clear_translations();
    ts.set_locale("tr");
    ts.clear_missing_keys();
  }
  void TearDown() override { SetUp(); }
};

}  // namespace

TEST(PoParsing, ReadsEscapesMultiLineStringsAndContexts) {
  std::string err;
  auto t = parse_po(kPo, &err);
  ASSERT_TRUE(t) << err;
  EXPECT_EQ(t->get_locale(), "en");
  auto msg = [&](const char* key, const char* ctx = "") {
    const std::string* s = t->get_message(key, ctx);
    return s ? *s : std::string("<none>");
  };
  EXPECT_EQ(msg("Bağlantı yok."), "No connection.");
  EXPECT_EQ(msg("İki satırlık metin"), "A text on two lines");
  EXPECT_EQ(msg("Kaçışlar: \"tırnak\"\t\\ \n"), "Escapes: \"quote\"\t\\ \nAA");
  EXPECT_EQ(msg("Aç", "kapi"), "Open");
  EXPECT_EQ(msg("Aç", "kilit"), "Unlock");
  EXPECT_EQ(msg("Aç"), "Open it");
  EXPECT_EQ(msg("Aç", "pencere"), "<none>");
  // Fuzzy and empty translations are not translations; plurals keep the singular.
  EXPECT_EQ(msg("Belki"), "<none>");
  EXPECT_EQ(msg("Çevrilmemiş"), "<none>");
  EXPECT_EQ(msg("%d elmas"), "%d gem");
  EXPECT_EQ(t->size(), 7u);
}

TEST(PoParsing, ReportsTheLineOfMalformedText) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"msgid \"a\"\nmsgstr \"b", "line 2"},                    // unterminated
      {"msgid \"a\"\nmsgstr \"\\q\"", "line 2"},                // unknown escape
      {"msgid \"a\"\nmsgstr \"b\" x", "line 2"},                // text after a string
      {"msgid \"a\"\nmsgtext \"b\"", "line 2"},                 // unknown keyword
      {"msgstr \"b\"", "line 1"},                               // msgstr without msgid
      {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"", "line 2"},     // second msgid
      {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"", "line 3"},    // second msgstr
      {"msgid \"a\"\n", "line"},                                // entry without msgstr
      {"\"dangling\"", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    EXPECT_FALSE(parse_po(c.text, &err));
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
  }
  // Windows line ends and a byte-order mark are fine.
  auto t = parse_po("\xEF\xBB\xBFmsgid \"a\"\r\nmsgstr \"b\"\r\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t->get_message("a"), "b");
}

TEST(PoParsing, MissingFileIsAnError) {
  std::string err;
  EXPECT_FALSE(eng::load_po(volkaro::test::make_temp_dir("po") + "/yok.po", &err));
  EXPECT_NE(err.find("yok.po"), std::string::npos);
}

TEST_F(TranslationServerTest, TranslatesInTheCurrentLocaleAndFallsBackToTheKey) {
  auto& ts = TranslationServer::get();
  auto table = parse_po(kPo);
  ASSERT_TRUE(table);
  ts.add_translation(std::make_shared<Translation>(std::move(*table)));

  EXPECT_EQ(ts.translate("Bağlantı yok."), "Bağlantı yok.");  // Turkish is the source
  int changes = 0;
  auto id = ts.locale_changed.connect([&] { ++changes; });
  ts.set_locale("en");
  EXPECT_EQ(changes, 1);
  ts.set_locale("en");
  EXPECT_EQ(changes, 1);  // no change, no refit
  EXPECT_EQ(ts.translate("Bağlantı yok."), "No connection.");
  EXPECT_EQ(eng::tr("Aç", "kilit"), "Unlock");
  EXPECT_EQ(ts.translate("Tabloda yok"), "Tabloda yok");
  EXPECT_TRUE(ts.has_translation("Aç"));
  EXPECT_FALSE(ts.has_translation("Belki"));

  // A regional locale uses the language's table.
  ts.set_locale("en-GB");
  EXPECT_EQ(ts.get_locale(), "en_GB");
  EXPECT_EQ(ts.translate("Bağlantı yok."), "No connection.");
  ts.set_locale("tr_TR");
  EXPECT_EQ(ts.translate("Bağlantı yok."), "Bağlantı yok.");
  EXPECT_EQ(changes, 3);
  ts.locale_changed.disconnect(id);
}

TEST_F(TranslationServerTest, UntranslatedTextsShownInEnglishAreRecorded) {
  auto& ts = TranslationServer::get();
  auto table = parse_po(kPo);
  ASSERT_TRUE(table);
  ts.add_translation(std::make_shared<Translation>(std::move(*table)));

  ts.translate("Tabloda yok");  // Turkish on a Turkish screen is no defect
  EXPECT_TRUE(ts.missing_keys().empty());

  ts.set_locale("en");
  ts.translate("Bağlantı yok.");  // translated
  ts.translate("Tabloda yok");
  ts.translate("Tabloda yok");
  ts.translate("Aç", "pencere");  // the key exists, but not in this context
  ts.translate("3/8");
  ts.translate("");
  ts.translate("No connection.");  // an English text looked up again is English already
  using Missing = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ts.missing_keys(), (Missing{{"", "Tabloda yok"}, {"pencere", "Aç"}}));

  ts.clear_missing_keys();
  EXPECT_TRUE(ts.missing_keys().empty());
  // A language without any table shows every text untranslated.
  ts.set_locale("de");
  ts.translate("Bağlantı yok.");
  EXPECT_EQ(ts.missing_keys(), (Missing{{"", "Bağlantı yok."}}));
}

TEST_F(TranslationServerTest, ShippedEnglishTableLoads) {
  auto& ts = TranslationServer::get();
  std::string dir = volkaro::test::source_dir() + "/assets/ceviri";
  ASSERT_GE(ts.load_folder(dir), 1);
  std::string err;
  auto en = eng::load_po(dir + "/en.po", &err);
  ASSERT_TRUE(en) << err;
  EXPECT_EQ(en->get_locale(), "en");
  ts.set_locale("en");
  // Every entry is served as written; a few names (items like "Bandana") are the same in both
  // languages and are listed so that they count as translated, but no entry may be left empty.
  for (auto& [ctx, key] : en->keys()) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(ts.has_translation(key, ctx));
    const std::string* msg = en->get_message(key, ctx);
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->empty());
    EXPECT_EQ(ts.translate(key, ctx), *msg);
  }
  EXPECT_EQ(ts.translate("Bağlantı yok. İnternetini kontrol et."), "No connection. Check your internet.");
}
