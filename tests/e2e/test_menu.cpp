// The main menu against the real stand-in server, each instance signed in with an account the test
// made: quick match behind the rules consent with the presence report, creating a room with its
// settings, finding it in the rooms list from a second instance, the name check, the host's edit
// from the lobby button, a join by a code of no live room, and the weekly leaderboard; and the
// pictures of these screens in Turkish and English.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

bool ev_is(const json& e, const char* name) { return e.is_object() && e.value("ev", "") == name; }

struct MenuE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  // An instance with an account of its own, signed in.
  std::string signed_in(DriverProcess& p, const std::vector<std::string>& args = {"dil=tr"}) {
    EXPECT_TRUE(p.start(server.ws_url(), "", args)) << p.log();
    // The first identity can come before the driver reports ready, so its event may be gone:
    // wait for it in the state.
    const bool ben = p.until([](const json& s) { return s["account"].value("ben_geldi", false); }).has_value();
    EXPECT_TRUE(ben) << p.history_text();
    const std::string handle = "mn" + eng::secure_random_hex(4);
    p.send({{"op", "account"}, {"do", "sign_up"}, {"handle", handle}, {"eposta", handle + "@ornek.com"},
            {"sifre", "Tekir.2026"}});
    auto me = p.wait_for(
        [](const json& e) { return ev_is(e, "acc_me_changed") && e.value("has_account", false); }, limit::flow);
    EXPECT_TRUE(me) << p.history_text() << p.log();
    return handle;
  }
  // An event already read that satisfies `pred`, or the next one within the time-out: a press's
  // answer may come after the events it caused.
  static std::optional<json> seen_or_wait_for(DriverProcess& p, const std::function<bool(const json&)>& pred,
                                              double timeout_s) {
    for (const json& e : p.history())
      if (pred(e)) return e;
    return p.wait_for(pred, timeout_s);
  }
  static bool press(DriverProcess& p, const std::string& text) {
    auto r = p.send_and_wait({{"op", "press"}, {"text", text}}, "pressed", json(), limit::answer);
    return r && (*r)["ok"].get<bool>();
  }
  static void must_press(DriverProcess& p, const std::string& text) {
    ASSERT_TRUE(press(p, text)) << text << "\n" << p.history_text();
  }
  static void click(DriverProcess& p, const std::string& node) {
    auto r = p.send_and_wait({{"op", "click"}, {"node", node}}, "input", json(), limit::answer);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << node << "\n" << p.history_text();
  }
  static void type(DriverProcess& p, const std::string& text) {
    ASSERT_TRUE(p.send_and_wait({{"op", "type"}, {"text", text}}, "input", json(), limit::answer));
  }
  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", json(), limit::answer)) << p.history_text();
  }
  static json menu(DriverProcess& p) {
    auto st = p.state();
    return st ? (*st)["menu"] : json::object();
  }
  static std::vector<std::string> texts(DriverProcess& p) {
    std::vector<std::string> out;
    auto t = p.send_and_wait({{"op", "texts"}}, "texts", json(), limit::answer);
    if (!t) return out;
    for (const json& l : (*t)["layers"])
      for (const json& s : l["texts"]) out.push_back(s.get<std::string>());
    return out;
  }
  static bool shows(DriverProcess& p, const std::string& text) {
    const auto t = texts(p);
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // The rules accepted on this device, as the consent dialog's acceptance leaves them.
  static void accept_rules(DriverProcess& p) {
    ASSERT_TRUE(p.send_and_wait({{"op", "menu"}, {"do", "kurallar"}}, "menu", json(), limit::answer)) << p.history_text();
  }
  // None of the texts these screens show, nor a name they show, was looked up in English and missed.
  static void expect_translated(DriverProcess& p) {
    static const std::vector<std::string> ours = {
        "ODA AYARI", "ODA KUR", "ARKADAŞLARIM", "HERKES", "Herkes görür, katılır", "Sadece davet ve kodla", "KİŞİ",
        "ODA ADI", "Bu oda adı kullanılamaz.", "KAYDET", "Oda", "%s · %d/%d", "Herkes", "Arkadaşlarım", "ODALAR",
        "YENİLE", "%d oda", "Odalar yükleniyor…", "Açık oda yok", "Kendi odanı kur.", "Sunucuya ulaşılamadı",
        "İnternetini kontrol et.", "TEKRAR DENE", "%s burada", "ARKADAŞIN", "Arkadaşlarına özel oda", "MAÇTA",
        "LOBİDE", "KATIL", "DOLU", "LİDERLİK", "HAFTALIK", "Sıfırlanmasına", "İLK ÜÇ", "Sıralama yükleniyor…",
        "İLK SIRA BOŞ!", "SIRALAMA YENİ BAŞLIYOR", "SEN", "Sıralama için maç oyna", "Haftanın %d. oyuncususun",
        "%dg %02ds", "%02d:%02d", "SIRALAMA", "AKTİF", "OYNA", "SEVİYE %d", "%d / %d XP",
        "Hızlı oyun · hemen eşleş", "KODLA KATIL", "MAĞAZA", "GÖREVLER", "BAŞARIMLAR", "Oyundaki adın",
        "Giriş yapılmadı", "ENVANTER", "NADİR", "EPİK", "EFSANE", "4 harfli oda kodu",
        // names and counts the screens show as they stand
        "Kaptan", "Usta", "Reis", "Koç", "Kuzu", "Gökyüzü", "Bekçi", "Tekir", "Mahzen", "Bülbül", "Gece vardiyası",
        "Avlu turnuvası", "Tünel kazıcılar", "Yemekhane kaçkınları", "Kaptan's room", "Gökyüzü's room", "6 rooms",
        "LEVEL 1", "0/100", "0 of 100 XP", "AB"};
    auto st = p.state();
    ASSERT_TRUE(st);
    for (const json& e : (*st)["untranslated"]) {
      const std::string key = e.is_array() && e.size() == 2 ? e[1].get<std::string>() : "";
      EXPECT_EQ(std::find(ours.begin(), ours.end(), key), ours.end()) << key;
    }
  }
  static void shot(DriverProcess& p, const std::string& name) { volkaro::test::take_shot(p, name); }
};

TEST_F(MenuE2E, QuickMatchWaitsForTheRulesThenReportsThePresence) {
  DriverProcess a;
  const std::string handle = signed_in(a);
  must_press(a, "OYNA");
  auto st = a.state();
  ASSERT_TRUE(st);
  EXPECT_TRUE((*st)["flow"]["rules_open"].get<bool>()) << st->dump();
  EXPECT_EQ((*st)["menu"]["durum"], "");
  must_press(a, "KABUL EDİYORUM");
  EXPECT_EQ(menu(a)["durum"], "Oyuncu aranıyor…");
  ASSERT_TRUE(a.seen_or_wait("welcomed", limit::flow)) << a.history_text() << a.log();
  // The account server knows the player is in a room: its active list says so.
  auto seen = a.wait_for(
      [](const json& e) {
        if (!ev_is(e, "acc_leaderboard")) return false;
        for (const json& x : e["d"]["aktif"])
          if (x.value("ben", false) && x.value("oyunda", false)) return true;
        return false;
      },
      0.1);
  for (int i = 0; i < 10 && !seen; ++i) {
    a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "liderlik"}}}});
    seen = a.wait_for(
        [](const json& e) {
          if (!ev_is(e, "acc_leaderboard")) return false;
          for (const json& x : e["d"]["aktif"])
            if (x.value("ben", false) && x.value("oyunda", false)) return true;
          return false;
        },
        2.0);
  }
  EXPECT_TRUE(seen) << a.history_text();
  (void)handle;
}

TEST_F(MenuE2E, CreateListJoinRefuseAndEditFromTheLobby) {
  DriverProcess a, b;
  signed_in(a);
  accept_rules(a);
  // A refused name keeps the dialog open with its error.
  must_press(a, "ODA KUR");
  must_press(a, "HERKES");
  must_press(a, "6");
  click(a, "oda_adi");
  type(a, "www.site.com");
  must_press(a, "ODA KUR");
  wait(a, 1.0);
  EXPECT_TRUE(shows(a, "Bu oda adı kullanılamaz.")) << a.history_text();
  // A good name creates the room with those settings.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(a.send_and_wait({{"op", "key"}, {"key", "Backspace"}}, "input"));
  type(a, "Avlu Çetesi");
  must_press(a, "ODA KUR");
  auto echo = a.seen_or_wait("room_settings_changed", limit::flow);
  ASSERT_TRUE(echo) << a.history_text() << a.log();
  EXPECT_EQ((*echo)["oda_ayar"]["gor"], "herkes");
  EXPECT_EQ((*echo)["oda_ayar"]["max"], 6);
  EXPECT_EQ((*echo)["oda_ayar"]["ad"], "Avlu Çetesi");
  EXPECT_EQ(menu(a)["oda_ayar"], (json{{"gor", "herkes"}, {"max", 6}, {"botla", false}}));

  // A second player finds it by its name in the rooms list and joins from its row.
  signed_in(b);
  accept_rules(b);
  must_press(b, "ODALAR");
  bool listed = false;
  for (int i = 0; i < 20 && !listed; ++i) {
    wait(b, 0.5);
    listed = shows(b, "Avlu Çetesi");
  }
  ASSERT_TRUE(listed) << b.history_text();
  must_press(b, "KATIL");
  ASSERT_TRUE(b.seen_or_wait("welcomed", limit::flow)) << b.history_text() << b.log();
  wait(b, 0.5);
  auto bst = b.state();
  ASSERT_TRUE(bst);
  EXPECT_EQ((*bst)["menu"]["odalar"], "");  // the welcome closed the list

  // The host edits the room from the lobby button; both see the server's echo.
  wait(a, 1.0);
  click(a, "LobiOda");
  must_press(a, "ARKADAŞLARIM");
  must_press(a, "5");
  must_press(a, "KAYDET");
  auto edited = [](const json& e) { return ev_is(e, "room_settings_changed") && e["oda_ayar"]["max"] == 5; };
  auto ea = seen_or_wait_for(a, edited, limit::flow);
  auto eb = seen_or_wait_for(b, edited, limit::flow);
  ASSERT_TRUE(ea) << a.history_text();
  ASSERT_TRUE(eb) << b.history_text();
  EXPECT_EQ((*eb)["oda_ayar"]["gor"], "arkadas");
  EXPECT_EQ((*eb)["oda_ayar"]["ad"], "Avlu Çetesi");
}

TEST_F(MenuE2E, ACodeOfNoLiveRoomReopensTheCodeDialogWithTheServersText) {
  DriverProcess a;
  signed_in(a);
  accept_rules(a);
  must_press(a, "KODLA KATIL");
  type(a, "zzzz");
  must_press(a, "KATIL");
  auto f = a.seen_or_wait("failed", limit::flow);
  ASSERT_TRUE(f) << a.history_text();
  wait(a, 0.5);
  const json m = menu(a);
  EXPECT_EQ(m["durum"], (*f)["m"]);
  EXPECT_TRUE(m["kod_modal"].get<bool>());
  EXPECT_TRUE(shows(a, "ZZZZ"));
  EXPECT_TRUE(shows(a, (*f)["m"].get<std::string>()));
}

TEST_F(MenuE2E, TheLeaderboardShowsTheServersWeeklyRecord) {
  DriverProcess a;
  const std::string handle = signed_in(a);
  must_press(a, "LİDERLİK");
  auto lb = a.seen_or_wait("acc_leaderboard", limit::flow);
  ASSERT_TRUE(lb) << a.history_text();
  wait(a, 0.5);
  EXPECT_EQ(menu(a)["liderlik"], "siralama");
  if ((*lb)["d"]["liste"].empty()) EXPECT_TRUE(shows(a, "İLK SIRA BOŞ!"));
  else EXPECT_TRUE(shows(a, (*lb)["d"]["liste"][0]["ad"].get<std::string>()));
  EXPECT_TRUE(shows(a, (*lb)["d"]["benim_sira"].get<int>() > 0 ? std::to_string((*lb)["d"]["benim_sira"].get<int>())
                                                               : std::string("—")));
  (void)handle;
}

json board(int n) {
  json liste = json::array();
  const char* adlar[] = {"Kaptan", "Usta", "Reis", "Koç", "Kuzu", "Bülbül", "Gökyüzü", "Tekir", "Bekçi", "Mahzen"};
  for (int i = 0; i < n; ++i)
    liste.push_back({{"sira", i + 1}, {"ad", adlar[i]}, {"handle", adlar[i]}, {"puan", 4200 - 350 * i},
                     {"seviye", 12 - i}, {"cevrimici", i % 3 == 0}});
  return {{"liste", liste}, {"benim_sira", n >= 10 ? 12 : 0}, {"benim_puan", n >= 10 ? 260 : 0}, {"aktif_sayi", 3},
          {"aktif", json::array()}};
}

// Pictures of every screen of the menu, in Turkish and in English, with no text of theirs left
// untranslated in English.
TEST_F(MenuE2E, Pictures) {
  for (const std::string dil : {"tr", "en"}) {
    SCOPED_TRACE(dil);
    DriverProcess a;
    signed_in(a, {"dil=" + dil, "odalar_demo=x"});
    wait(a, 1.5);
    shot(a, "menu_" + dil);
    must_press(a, "KODLA KATIL");
    type(a, "ab");
    wait(a, 0.4);
    shot(a, "kod_" + dil);
    ASSERT_TRUE(a.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input"));
    wait(a, 0.4);
    must_press(a, "ODA KUR");
    wait(a, 0.4);
    shot(a, "oda_kur_" + dil);
    ASSERT_TRUE(a.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input"));
    wait(a, 0.4);
    must_press(a, "ODALAR");
    wait(a, 0.8);
    shot(a, "odalar_demo_" + dil);
    ASSERT_TRUE(a.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input"));
    wait(a, 0.4);
    must_press(a, "LİDERLİK");
    wait(a, 0.6);
    ASSERT_TRUE(a.send_and_wait({{"op", "menu"}, {"do", "liderlik"}, {"kayit", board(2)}}, "menu"));
    wait(a, 0.6);
    shot(a, "liderlik_2_" + dil);
    ASSERT_TRUE(a.send_and_wait({{"op", "menu"}, {"do", "liderlik"}, {"kayit", board(10)}}, "menu"));
    wait(a, 0.3);
    shot(a, "liderlik_10_" + dil);
    ASSERT_TRUE(a.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input"));
    wait(a, 0.4);
    if (dil == "en") expect_translated(a);
    EXPECT_EQ(a.stop(), 0) << a.log();
  }
}

// The empty rooms list, and the room settings dialog in edit mode from the lobby button for the
// host and the button for a guest.
TEST_F(MenuE2E, PicturesOfTheLobbyButton) {
  for (const std::string dil : {"tr", "en"}) {
    SCOPED_TRACE(dil);
    DriverProcess a, b;
    signed_in(a, {"dil=" + dil, "odalar_demo=bos"});
    accept_rules(a);
    must_press(a, "ODALAR");
    wait(a, 0.8);
    shot(a, "odalar_bos_" + dil);
    must_press(a, "ODA KUR");
    wait(a, 0.3);
    must_press(a, "HERKES");
    must_press(a, "7");
    must_press(a, "ODA KUR");
    auto echo = a.seen_or_wait("room_settings_changed", limit::flow);
    ASSERT_TRUE(echo) << a.history_text();
    auto st = a.state();
    ASSERT_TRUE(st);
    const std::string code = (*st)["code"].get<std::string>();
    signed_in(b, {"dil=" + dil});
    accept_rules(b);
    must_press(b, "KODLA KATIL");
    type(b, code);
    must_press(b, "KATIL");
    ASSERT_TRUE(b.seen_or_wait("welcomed", limit::flow)) << b.history_text();
    wait(a, 1.5);
    wait(b, 1.5);
    shot(a, "lobi_host_" + dil);
    shot(b, "lobi_misafir_" + dil);
    click(a, "LobiOda");
    wait(a, 0.5);
    shot(a, "oda_ayari_" + dil);
    if (dil == "en") {
      expect_translated(a);
      expect_translated(b);
    }
  }
}

}  // namespace
