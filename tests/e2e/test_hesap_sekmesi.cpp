// The account board's stamp and the settings' account tab in headless game instances against the
// stand-in server: a sign-up slams its stamp onto the card, and the account tab of a signed-up
// player lists its rows, in Turkish and in English with every text of the tab in the English table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

struct HesapSekmesi : volkaro::test::WithServer {
  static void ok(DriverProcess& p, const json& cmd, const char* ev) {
    auto e = p.send_and_wait(cmd, ev, json(), 30.0);
    ASSERT_TRUE(e && e->value("ok", false)) << cmd.dump() << "\n" << p.history_text();
  }
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double s = 20.0) {
    json st = until_state(p, pred, s);
    if (st.empty() || !pred(st)) ADD_FAILURE() << "timed out; " << st.dump().substr(0, 2000);
    return st;
  }
  static void fill(DriverProcess& p, const std::string& placeholder, const std::string& text) {
    for (int i = 0; i < 4; ++i) {
      ok(p, {{"op", "press"}, {"text", placeholder}}, "pressed");
      auto st = p.state(30.0);
      if (st && st->contains("giris") && !(*st)["giris"]["odak"].get<std::string>().empty()) break;
      wait(p, 0.25);
    }
    ok(p, {{"op", "type"}, {"text", text}}, "input");
  }
  // Every text shown on `layer` is in the English table.
  static void all_translated(DriverProcess& p, int layer, const std::string& name) {
    auto un = p.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), 30.0);
    auto texts = p.send_and_wait({{"op", "texts"}}, "texts", json(), 30.0);
    ASSERT_TRUE(un && texts);
    std::set<std::string> missing;
    for (const auto& t : (*un)["texts"]) missing.insert(t.get<std::string>());
    int shown = 0;
    for (const auto& l : (*texts)["layers"]) {
      if (l.value("layer", 0) != layer) continue;
      for (const auto& t : l["texts"]) {
        ++shown;
        EXPECT_FALSE(missing.count(t.get<std::string>())) << name << ": " << t;
      }
    }
    EXPECT_GT(shown, 5) << name;
  }
  void run(const std::string& dil);
};

TEST_F(HesapSekmesi, Turkish) { run("tr"); }
TEST_F(HesapSekmesi, EnglishWithEveryTextTranslated) { run("en"); }

void HesapSekmesi::run(const std::string& dil) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url(), "", {"dil=" + dil})) << p.log();
  ok(p, {{"op", "open_login"}, {"ekran", "kayit"}}, "opened");
  until(p, [](const json& s) { return s.contains("giris") && s["account"]["ben_geldi"].get<bool>(); });
  const std::string handle = "pano_" + dil;
  fill(p, "ör. kedi_34", handle);
  fill(p, "ör. kedi@ornek.com", handle + "@ornek.com");
  fill(p, "••••••", "gizli123");
  ok(p, {{"op", "press"}, {"text", "KAYDI TAMAMLA"}}, "pressed");
  until(p, [](const json& s) {
    if (!s.contains("giris")) return false;
    for (const auto& d : s["giris"]["damgalar"])
      if (d == "KABUL EDİLDİ") return true;
    return false;
  });
  volkaro::test::take_shot(p, "hesap_damga_" + dil);
  // The stamp's follow-up goes on to the verification form; the screen is closed from there.
  until(p, [](const json& s) { return s.contains("giris") && s["giris"]["mod"] == "dogrula"; });
  ok(p, {{"op", "key"}, {"key", "Escape"}}, "input");
  until(p, [](const json& s) { return !s.contains("giris"); });

  ok(p, {{"op", "open_settings"}}, "opened");
  wait(p, 0.8);
  ok(p, {{"op", "press"}, {"text", "HESAP"}}, "pressed");
  wait(p, 1.0);
  volkaro::test::take_shot(p, "hesap_sekmesi_" + dil);
  if (dil == "en") all_translated(p, 15, "hesap_sekmesi_en");
  EXPECT_EQ(p.stop(), 0) << p.log();
}

}  // namespace
