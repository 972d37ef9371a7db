// The account screens in headless game instances against the real stand-in server, driven as a
// player would: signing up, verifying the address with the mailed code, signing out through the
// confirmation, signing in by a capitalised handle, recovering the password with the mailed code,
// a wrong password, and a required screen that closes by itself once the identity comes. Then the
// pictures of every form and dialog in both languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/mail_spool.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

constexpr const char* HANDLE = "tekir_34";
constexpr const char* ESKI = "eskisifre1";
constexpr const char* YENI = "yenisifre2";

struct GirisE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }

  // The last code of this kind in the server's mail spool ("Doğrulama" or "Şifre sıfırlama").
  std::string mailed(const std::string& kind) const {
    return volkaro::test::last_mailed(server, std::regex(kind + " kodun: ([0-9]{6})"));
  }

  static void ok(DriverProcess& p, const json& cmd, const char* ev) {
    auto e = p.send_and_wait(cmd, ev, json(), limit::answer);
    ASSERT_TRUE(e && e->value("ok", false)) << cmd.dump() << "\n" << p.history_text();
  }
  static void press(DriverProcess& p, const std::string& text) { ok(p, {{"op", "press"}, {"text", text}}, "pressed"); }
  static void type(DriverProcess& p, const std::string& text) { ok(p, {{"op", "type"}, {"text", text}}, "input"); }
  static void key(DriverProcess& p, const std::string& k) { ok(p, {{"op", "key"}, {"key", k}}, "input"); }
  // Presses a field by its placeholder until it holds the focus (a press during the form's
  // entrance may land before the field is placed), then types into it.
  static void fill(DriverProcess& p, const std::string& placeholder, const std::string& text) {
    for (int i = 0; i < 4; ++i) {
      press(p, placeholder);
      auto st = p.state();
      if (st && st->contains("giris") && !(*st)["giris"]["odak"].get<std::string>().empty()) break;
      p.send_and_wait({{"op", "wait"}, {"s", 0.25}}, "waited", json(), limit::answer);
    }
    type(p, text);
  }
  static void open(DriverProcess& p, const json& extra = json::object()) {
    json cmd = {{"op", "open_login"}};
    cmd.update(extra);
    ok(p, cmd, "opened");
    p.send_and_wait({{"op", "wait"}, {"s", 0.4}}, "waited", json(), limit::answer);  // the entrance
  }
  // The account screen's record, polled every 0.1 s of game time until `pred` holds.
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double s = 20.0) {
    json st;
    for (int i = 0; i < static_cast<int>(s * 10); ++i) {
      auto got = p.state();
      if (got && pred(*got)) return *got;
      if (got) st = *got;
      p.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited", json(), limit::answer);
    }
    ADD_FAILURE() << "timed out; account " << st.value("account", json()).dump() << " screen "
                << st.value("giris", json()).dump();
    return st;
  }
  static bool stamped(const json& st, const std::string& text) {
    if (!st.contains("giris")) return false;
    const auto& d = st["giris"]["damgalar"];
    return std::find(d.begin(), d.end(), json(text)) != d.end();
  }
  static bool mode(const json& st, const std::string& m) { return st.contains("giris") && st["giris"]["mod"] == m; }
  static bool closed(const json& st) { return !st.contains("giris"); }
};

TEST_F(GirisE2E, SignUpVerifySignOutSignInRecoverAndARequiredScreenThatClosesByItself) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), "", {"dil=tr"})) << a.log();

  // Sign up: the stamp, then the verification form.
  open(a);
  until(a, [](const json& s) { return mode(s, "kayit") && s["account"]["ben_geldi"].get<bool>(); });
  fill(a, "ör. kedi_34", HANDLE);
  fill(a, "ör. kedi@ornek.com", std::string(HANDLE) + "@ornek.com");
  fill(a, "••••••", ESKI);
  press(a, "KAYDI TAMAMLA");
  until(a, [](const json& s) { return stamped(s, "KABUL EDİLDİ"); });
  until(a, [](const json& s) { return mode(s, "dogrula"); });

  // The mailed code typed in submits itself at the sixth digit; the screen then closes.
  const std::string code = mailed("Doğrulama");
  ASSERT_EQ(code.size(), 6u);
  fill(a, "000000", code);
  until(a, [](const json& s) { return stamped(s, "DOĞRULANDI"); });
  auto st = until(a, closed);
  EXPECT_TRUE(st["account"]["eposta_ok"].get<bool>());

  // Sign out through the confirmation: the sign-in form.
  open(a);
  until(a, [](const json& s) { return mode(s, "hesap"); });
  press(a, "ÇIKIŞ YAP");
  until(a, [](const json& s) { return s.contains("giris"); }, 0.5);
  press(a, "ÇIKIŞ YAP");  // the dialog's, on top
  until(a, [](const json& s) { return mode(s, "giris") && !s["account"]["has_account"].get<bool>(); });
  ASSERT_TRUE(a.send_and_wait({{"op", "wait"}, {"s", 0.4}}, "waited", json(), limit::answer));  // the dialog's fade

  // Sign in with the handle written as "@" and capitals.
  fill(a, "ör. kedi_34", "@TEKIR_34");
  fill(a, "••••••", ESKI);
  key(a, "Enter");
  until(a, [](const json& s) { return stamped(s, "GİRİŞ ONAYLANDI"); });
  st = until(a, closed);
  EXPECT_EQ(st["account"]["handle"], HANDLE);

  // Password recovery from the sign-in form with the mailed reset code.
  ok(a, {{"op", "account"}, {"do", "sign_out"}}, "account");
  until(a, [](const json& s) { return s["account"]["ben_geldi"].get<bool>() && !s["account"]["has_account"].get<bool>(); });
  open(a, {{"ekran", "giris"}});
  fill(a, "ör. kedi_34", HANDLE);
  press(a, "Şifremi unuttum");
  until(a, [](const json& s) { return mode(s, "unuttum"); });
  press(a, "KOD GÖNDER");
  until(a, [](const json& s) { return mode(s, "sifirla"); });
  const std::string reset = mailed("Şifre sıfırlama");
  ASSERT_EQ(reset.size(), 6u);
  fill(a, "••••••", YENI);
  fill(a, "000000", reset);
  until(a, [](const json& s) { return stamped(s, "ŞİFRE YENİLENDİ"); });
  until(a, closed);

  // The old password no longer opens the account: the server's error, with a shake.
  ok(a, {{"op", "account"}, {"do", "sign_out"}}, "account");
  until(a, [](const json& s) { return s["account"]["ben_geldi"].get<bool>() && !s["account"]["has_account"].get<bool>(); });
  open(a, {{"ekran", "giris"}});
  fill(a, "ör. kedi_34", HANDLE);
  fill(a, "••••••", ESKI);
  key(a, "Enter");
  st = until(a, [](const json& s) { return s.contains("giris") && s["giris"]["durum"] == "hata"; });
  EXPECT_FALSE(st["giris"]["durum_metni"].get<std::string>().empty());
  EXPECT_GT(st["giris"]["sallama"].get<int>(), 0);
  EXPECT_FALSE(st["account"]["has_account"].get<bool>());
  key(a, "Escape");
  until(a, closed);
  // The new one does.
  open(a, {{"ekran", "giris"}});
  fill(a, "ör. kedi_34", HANDLE);
  fill(a, "••••••", YENI);
  key(a, "Enter");
  until(a, [](const json& s) { return stamped(s, "GİRİŞ ONAYLANDI"); });
  until(a, closed);

  // Nothing the instance printed holds a password or a mailed code.
  for (const std::string& secret : {std::string(ESKI), std::string(YENI), code, reset}) {
    EXPECT_EQ(a.history_text().find(secret), std::string::npos) << secret;
    EXPECT_EQ(a.log().find(secret), std::string::npos) << secret;
  }
  const std::string user = a.user_dir();
  EXPECT_EQ(a.stop(), 0) << a.log();

  // The same device while the server is down: a required screen opened before any identity
  // shows the sign-up form, and closes by itself once the server is back and names the account.
  const int port = server.port();
  const std::string data = server.data_dir();
  server.stop();
  DriverProcess b;
  ASSERT_TRUE(b.start("ws://127.0.0.1:" + std::to_string(port), user, {"dil=tr"})) << b.log();
  open(b, {{"zorunlu", true}});
  st = until(b, [](const json& s) { return mode(s, "kayit"); }, 2.0);
  EXPECT_FALSE(st["account"]["ben_geldi"].get<bool>());
  ASSERT_TRUE(server.start({"--hiz", "0.05", "--port", std::to_string(port)}, 10.0, data)) << server.error();
  st = until(b, [](const json& s) { return closed(s) && s["account"]["has_account"].get<bool>(); }, 30.0);
  EXPECT_FALSE(st["flow"]["login"]["open"].get<bool>());
  EXPECT_EQ(b.stop(), 0) << b.log();
}

struct Resim {
  const char* ad;
  std::vector<std::string> args;
  bool kurallar = false;  // the consent dialog over the menu instead of the account screen
};

const std::vector<std::string> KURAL_METINLERI = {
    "TOPLULUK KURALLARI", "SONRA", "KABUL EDİYORUM", "Küfür, hakaret ve nefret söylemi yasak.",
    "Taciz ve tehdit yasak. Hesap kapatılabilir.",
    "Rahatsız eden oyuncuyu oyuncu menüsünden şikayet et ya da engelle."};

struct GirisResimleri : GirisE2E {
  void cek(const std::string& dil);
};

TEST_F(GirisResimleri, Turkish) { cek("tr"); }
TEST_F(GirisResimleri, EnglishWithEveryTextTranslated) { cek("en"); }

void GirisResimleri::cek(const std::string& dil) {
  const std::vector<Resim> resimler = {
      {"giris_kayit_bos", {"ekran=kayit"}},
      {"giris_kayit_iyi", {"ekran=kayit", "doldur=1"}},
      {"giris_kayit_kotu", {"ekran=kayit", "doldur=1", "hatali=1"}},
      {"giris_sifirla", {"ekran=sifirla", "demo=1"}},
      {"giris_dogrula", {"ekran=dogrula", "demo=1"}},
      {"giris_hesap", {"ekran=hesap", "demo=1"}},
      {"giris_cikis_onayi", {"ekran=hesap", "demo=1", "cikis_onay=1"}},
      {"giris_klavye", {"ekran=kayit", "klavye=300"}},
      {"giris_kabul", {"ekran=kabul"}},
      {"kurallar_onayi", {}, true},
  };
  {
    for (const Resim& r : resimler) {
      DriverProcess p;
      std::vector<std::string> args = r.args;
      args.push_back("dil=" + dil);
      ASSERT_TRUE(p.start(server.ws_url(), "", args)) << p.log();
      if (r.kurallar) ok(p, {{"op", "kurallar_onayi"}}, "opened");
      else open(p);
      ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", 1.2}}, "waited", json(), limit::answer));
      const std::string name = r.ad + ("_" + dil);
      auto shot = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", json(), limit::picture);
      ASSERT_TRUE(shot && shot->value("ok", false)) << p.log();
      EXPECT_GT(std::filesystem::file_size((*shot)["path"].get<std::string>()), 20000u) << name;
      volkaro::test::keep_copy((*shot)["path"].get<std::string>(), name);

      // No shown text of the screen (or of the dialog) is missing from the English table.
      auto un = p.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), limit::answer);
      auto texts = p.send_and_wait({{"op", "texts"}}, "texts", json(), limit::answer);
      ASSERT_TRUE(un && texts);
      std::set<std::string> missing;
      for (const auto& t : (*un)["texts"]) missing.insert(t.get<std::string>());
      int shown = 0;
      for (const auto& layer : (*texts)["layers"]) {
        if (layer.value("layer", 0) != 18) continue;
        for (const auto& t : layer["texts"]) {
          ++shown;
          if (dil == "en") {
            EXPECT_FALSE(missing.count(t.get<std::string>())) << name << ": " << t;
          }
        }
      }
      if (r.kurallar && dil == "en") {
        for (const auto& t : KURAL_METINLERI) EXPECT_FALSE(missing.count(t)) << t;
      }
      if (!r.kurallar) {
        EXPECT_GT(shown, 5) << name;
      }
      EXPECT_EQ(p.stop(), 0) << p.log();
    }
  }
}

}  // namespace
