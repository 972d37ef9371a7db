/*
 * Checks how the interface language is picked at start-up, changed and saved later, and used for
 * upper-casing and for texts sent by the server. The tests act through the one shared
 * TranslationServer, so the fixture gives each of them the same small English catalogue and
 * Turkish as the locale, and clears it afterwards. Dil then reads or sets that locale, and the
 * results are compared by code, by displayed text or by font size.
 */
#include "engine/core/i18n.h"
#include "engine/core/paths.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "scripts/ui/dil.h"
#include "scripts/core/profile.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;

namespace {

// The Turkish source texts are the message keys. No Turkish catalogue is added, so under tr a
// label shows its key unchanged.
struct DilFixture : UiFixture {
  void SetUp() override {
    UiFixture::SetUp();
    auto& ts = eng::TranslationServer::get();
    ts.clear_translations();
    auto en = std::make_shared<eng::Translation>();
    en->set_locale("en");
    en->add_message("Uzun bir başlık yazısı burada duruyor", "Short");
    en->add_message("{0} elmas kazandın", "You won {0} gems");
    en->add_message("Oda {0}, {1} kişi, {2}", "Room {0}, {1} people, {2}");
    en->add_message("Hoş geldin", "Welcome");
    ts.add_translation(en);
    ts.set_locale("tr");
  }
  void TearDown() override {
    eng::TranslationServer::get().clear_translations();
    eng::TranslationServer::get().set_locale("tr");
    UiFixture::TearDown();
  }
};

}  // namespace

// Anything that is not Turkish counts as English, including German and an empty locale.
TEST_F(DilFixture, CodeIsTurkishOnlyForTurkishLocales) {
  for (auto [loc, code] : {std::pair{"tr_TR", "tr"}, std::pair{"tr", "tr"}, std::pair{"en_GB", "en"},
                           std::pair{"de_DE", "en"}, std::pair{"", "en"}}) {
    eng::TranslationServer::get().set_locale(loc);
    EXPECT_EQ(Dil::kod(), code) << loc;
    EXPECT_EQ(Dil::tr_mi(), std::string(code) == "tr");
    EXPECT_EQ(Dil::yasal_ek(), std::string(code) == "tr" ? "" : "#en");
  }
}

// In the dil=fr row the saved tr is passed over too: an unsupported argument goes straight to the
// device's en_US.
TEST_F(DilFixture, StartUpTakesTheLastArgumentThenTheSettingThenTheDevice) {
  struct Case {
    const char* setting;
    std::vector<std::string> args;
    const char* device;
    const char* want;
  } cases[] = {
      {"en", {"dil=tr"}, "en_US", "tr"},
      {"tr", {"dil=fr"}, "en_US", "en"},  // another language falls back to the device
      {"tr", {"dil=en", "dil=tr"}, "en_US", "tr"},
      {"en", {}, "tr_TR", "en"},
      {"", {}, "tr_TR", "tr"},
      {"", {}, "de_DE", "en"},
  };
  for (const Case& c : cases) {
    eng::OS::Overrides o;
    o.locale = c.device;
    eng::OS::singleton().set_overrides(o);
    eng::UserArgs::set_user_args(c.args);
    // A fresh profile per case, so no setting is carried over from the previous one.
    Profile p;
    p.settings["dil"] = c.setting;
    Dil::baslat(p);
    EXPECT_EQ(Dil::kod(), c.want) << c.setting << " " << c.device;
  }
}

// An unsupported code is refused whole: no file is written and the locale stays. The label asks
// for size 24 and shrinks to 15 to fit 80 px; after the switch the much shorter text must grow
// again, so the refit cannot start from the shrunken size.
TEST_F(DilFixture, ChangingTheLanguageSavesItAndRefitsEveryFittedLabel) {
  Profile p;
  p.path = user + "/profil.cfg";
  Dil::ayarla(p, "de");
  EXPECT_FALSE(eng::paths::file_exists(p.path));
  EXPECT_EQ(Dil::kod(), "tr");
  EXPECT_FALSE(p.settings.contains("dil") && p.settings["dil"] == "de");

  auto* l = tree.get_root()->add_child(UI::label("Uzun bir başlık yazısı burada duruyor", 24));
  UI::sigdir(l, 80);
  EXPECT_EQ(l->get_font_size(), 15);
  Dil::ayarla(p, "en");
  EXPECT_EQ(Dil::kod(), "en");
  EXPECT_EQ(p.settings["dil"], "en");
  EXPECT_TRUE(eng::paths::file_exists(p.path));
  EXPECT_EQ(l->get_displayed_text(), "Short");
  EXPECT_GT(l->get_font_size(), 15);
}

TEST_F(DilFixture, UpperCaseDottedIOnlyInTurkish) {
  eng::TranslationServer::get().set_locale("tr");
  EXPECT_EQ(Dil::buyuk("istanbul ışık"), "İSTANBUL IŞIK");
  eng::TranslationServer::get().set_locale("en");
  EXPECT_EQ(Dil::buyuk("istanbul ışık"), "ISTANBUL IŞIK");
}

// The pieces under the field's name plus _k win over the plain text, even when malformed, which
// gives an empty string. An empty list falls back to the plain text. A piece is a key or a key
// with arguments: 3.0 prints as 3, surplus arguments are dropped, a missing one leaves its
// placeholder, and an inserted "{1}" is not filled in again. Pieces are joined by a space.
TEST_F(DilFixture, ServerTextsAreAssembledFromTheirPieces) {
  eng::TranslationServer::get().set_locale("en");
  struct Case {
    const char* msg;
    const char* alan;
    const char* want;
  } cases[] = {
      {R"({"m": "Hoş geldin", "m_k": []})", "m", "Welcome"},
      {R"({})", "m", ""},
      {R"({"m": "Hoş geldin", "m_k": [[], 4]})", "m", ""},
      {R"({"m_k": [["Oda {0}, {1} kişi, {2}", [3.0, 2.5, "x"]]]})", "m", "Room 3, 2.5 people, x"},
      {R"({"m_k": [["Hoş geldin", [1, 2]]]})", "m", "Welcome"},
      {R"({"m_k": [["Oda {0}, {1} kişi, {2}", [7]]]})", "m", "Room 7, {1} people, {2}"},
      {R"({"m_k": [["{0} elmas kazandın", ["{1}"]]]})", "m", "You won {1} gems"},
      {R"({"m_k": ["Hoş geldin", ["{0} elmas kazandın", [50]]]})", "m", "Welcome You won 50 gems"},
      {R"({"neden_k": ["Hoş geldin"], "m": "x"})", "neden", "Welcome"},
      {R"({"msg": "Bilinmeyen metin"})", "msg", "Bilinmeyen metin"},
  };
  for (const Case& c : cases) EXPECT_EQ(Dil::sunucu(json::parse(c.msg), c.alan), c.want) << c.msg;
}
