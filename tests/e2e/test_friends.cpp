// Two headless game instances with accounts on the stand-in server use the friends screen: a
// request by handle and its acceptance, presence, an invitation from a room's lobby, joining the
// friend's room after the rules consent, a handle change seen by the friend, a block from the row's
// menu lifted again in the account tab, and the account's deletion with the device wiped only once
// the server confirmed it. One instance plays in Turkish, the other in English with every text of
// these screens in the English table.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

#include "engine/core/config_file.h"
#include "engine/core/hash.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_db.h"
#include "tests/support/server_fixture.h"
#include "tests/support/time_limits.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double BEKLE = 30.0;  // game seconds any one step may take

struct FriendsE2E : volkaro::test::WithServer {
  static void ok(DriverProcess& p, const json& cmd, const char* ev) {
    auto e = p.send_and_wait(cmd, ev, json(), BEKLE);
    ASSERT_TRUE(e && e->value("ok", false)) << cmd.dump() << "\n" << p.history_text();
  }
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, const std::string& what) {
    json st = until_state(p, pred, BEKLE);
    if (st.empty() || !pred(st)) ADD_FAILURE() << "timed out: " << what << "; " << st.dump().substr(0, 3000);
    return st;
  }
  // The friends screen's row of that kind and handle in a state (null when absent).
  // A field of one of the state's records; `dflt` when the state or the record is missing (an
  // unanswered read under load gives an empty state).
  template <class T>
  static T field(const json& s, const char* rec, const char* key, T dflt) {
    if (!s.is_object() || !s.contains(rec) || !s[rec].is_object()) return dflt;
    return s[rec].value(key, dflt);
  }
  static json row(const json& s, const std::string& kind, const std::string& handle) {
    if (!s.contains("friends")) return json();
    for (const auto& r : s["friends"]["rows"])
      if (r["kind"] == kind && r["handle"] == handle) return r;
    return json();
  }
  // A field of that row, `dflt` while the row is absent.
  static std::string row_field(const json& s, const std::string& kind, const std::string& handle, const char* key,
                               const std::string& dflt = "") {
    const json r = row(s, kind, handle);
    return r.is_object() ? r.value(key, dflt) : dflt;
  }
  static bool has_button(const json& r, const std::string& b) {
    if (!r.is_object()) return false;
    for (const auto& x : r["buttons"])
      if (x == b) return true;
    return false;
  }
  static std::set<std::string> texts_of(DriverProcess& p, int layer = -1) {
    auto t = p.send_and_wait({{"op", "texts"}}, "texts", json(), BEKLE);
    std::set<std::string> out;
    if (!t) return out;
    for (const auto& l : (*t)["layers"])
      if (layer < 0 || l.value("layer", 0) == layer)
        for (const auto& x : l["texts"]) out.insert(x.get<std::string>());
    return out;
  }
  // Every text shown on `layer` is in the English table.
  static void all_translated(DriverProcess& p, int layer, const std::string& name, std::size_t at_least = 5) {
    auto un = p.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), BEKLE);
    ASSERT_TRUE(un);
    std::set<std::string> missing;
    for (const auto& t : (*un)["texts"]) missing.insert(t.get<std::string>());
    const auto shown = texts_of(p, layer);
    EXPECT_GE(shown.size(), at_least) << name;
    for (const auto& t : shown) EXPECT_FALSE(missing.count(t)) << name << ": " << t;
  }
  static void sign_up(DriverProcess& p, const std::string& handle) {
    until(p, [](const json& s) { return field(s, "account", "ben_geldi", false) && field(s, "account", "connected", false); },
          "first identity");
    p.send({{"op", "account"}, {"do", "sign_up"}, {"handle", handle}, {"eposta", handle + "@ornek.com"},
            {"sifre", "Tekir.2026"}});
    until(p, [&](const json& s) { return field(s, "account", "handle", std::string()) == handle; }, "sign-up of " + handle);
  }
  static void open_friends(DriverProcess& p) {
    ok(p, {{"op", "open_friends"}}, "opened");
    until(p, [](const json& s) { return field(s, "friends", "open", false); }, "friends screen");
  }
  static void close_friends(DriverProcess& p) {
    ok(p, {{"op", "key"}, {"key", "Escape"}}, "input");
    until(p, [](const json& s) { return !field(s, "friends", "open", true); }, "friends screen closed");
  }
  static void press_row(DriverProcess& p, const std::string& kind, const std::string& handle, const std::string& b) {
    ok(p, {{"op", "friends"}, {"do", "press"}, {"kind", kind}, {"handle", handle}, {"button", b}}, "input");
  }
  // Focuses the field with that placeholder and types into it.
  static void fill(DriverProcess& p, const std::string& placeholder, const std::string& text) {
    ok(p, {{"op", "press"}, {"text", placeholder}}, "pressed");
    auto e = p.send_and_wait({{"op", "type"}, {"text", text}}, "input", json(), BEKLE);
    for (int i = 0; i < 4 && !(e && e->value("ok", false)); ++i) {
      wait(p, 0.25);
      ok(p, {{"op", "press"}, {"text", placeholder}}, "pressed");
      e = p.send_and_wait({{"op", "type"}, {"text", text}}, "input", json(), BEKLE);
    }
    ASSERT_TRUE(e && e->value("ok", false)) << p.history_text();
  }
  static void open_account_tab(DriverProcess& p) {
    ok(p, {{"op", "open_settings"}}, "opened");
    wait(p, 0.6);
    ok(p, {{"op", "press"}, {"text", "HESAP"}}, "pressed");
    wait(p, 0.6);
  }
  // The account tab's last rows lie below the fold: a drag scrolls the tab's list.
  static void scroll_down(DriverProcess& p) {
    for (int i = 0; i < 2; ++i) {
      ok(p, {{"op", "drag"}, {"from", {800, 620}}, {"to", {800, 120}}, {"steps", 12}}, "input");
      wait(p, 0.3);
    }
  }
  static void close_settings(DriverProcess& p) {
    ok(p, {{"op", "key"}, {"key", "Escape"}}, "input");
    wait(p, 0.6);
  }
  void pictures(const std::string& dil);
  static json profile_value(const std::string& user_dir, const char* key) {
    eng::ConfigFile cfg;
    if (!cfg.load(user_dir + "/profil.cfg")) return json();
    return cfg.get_value("oyuncu", key, json());
  }
};

TEST_F(FriendsE2E, RequestPresenceInviteJoinRenameBlockAndDeletion) {
  DriverProcess a, b;
  ASSERT_TRUE(a.start(server.ws_url(), "", {"dil=tr"})) << a.log();
  ASSERT_TRUE(b.start(server.ws_url(), "", {"dil=en"})) << b.log();
  const std::string ek = eng::secure_random_hex(3);
  const std::string ha = "ark_a" + ek, hb = "ark_b" + ek;
  sign_up(a, ha);
  sign_up(b, hb);

  // A asks for B by handle; B sees the request and accepts it.
  open_friends(a);
  fill(a, "Kullanıcı adı (ör. kedi_34)", hb);
  ok(a, {{"op", "press"}, {"text", "İSTEK GÖNDER"}}, "pressed");
  until(a, [&](const json& s) { return row(s, "giden", hb).is_object(); }, "A's outgoing request");
  open_friends(b);
  until(b, [&](const json& s) { return has_button(row(s, "gelen", ha), "onay"); }, "B's incoming request");
  press_row(b, "gelen", ha, "onay");
  until(b, [&](const json& s) { return row_field(s, "arkadas", ha, "state") == "ÇEVRİMİÇİ"; }, "B sees A");
  until(a, [&](const json& s) { return row_field(s, "arkadas", hb, "state") == "ÇEVRİMİÇİ"; }, "A sees B");
  // Out of a room an online friend without one gets only the menu.
  EXPECT_EQ(row(b.state().value_or(json()), "arkadas", ha)["buttons"], json::array({"•••"}));
  wait(b, 0.5);  // past the screen's fade-in
  volkaro::test::take_shot(b, "friends_ab_en");
  all_translated(b, 16, "friends_ab_en");

  // A opens a room and invites B from its lobby; the button stays locked.
  close_friends(a);
  const std::string code = Net::new_code();
  a.send({{"op", "join"}, {"code", code}, {"name", ha}, {"create", true}});
  ASSERT_TRUE(a.wait_event("welcomed", volkaro::test::limit::flow)) << a.history_text();
  open_friends(a);
  until(a, [&](const json& s) { return has_button(row(s, "arkadas", hb), "DAVET"); }, "A's DAVET");
  press_row(a, "arkadas", hb, "DAVET");
  until(a, [&](const json& s) { return has_button(row(s, "arkadas", hb), "-DAVET"); }, "DAVET locked");
  auto inv = b.wait_for([](const json& e) { return e.value("ev", "") == "acc_invited"; }, BEKLE);
  ASSERT_TRUE(inv) << b.history_text();
  EXPECT_EQ((*inv)["code"], code);
  EXPECT_EQ((*inv)["handle"], ha);
  wait(a, 0.5);
  volkaro::test::take_shot(a, "friends_lobby_tr");

  // B, in the menu, joins A's room from A's row after accepting the rules.
  close_friends(b);
  open_friends(b);
  until(b, [&](const json& s) { return has_button(row(s, "arkadas", ha), "KATIL"); }, "B's KATIL");
  EXPECT_EQ(row(b.state().value_or(json()), "arkadas", ha)["state"], "ODADA");
  press_row(b, "arkadas", ha, "KATIL");
  wait(b, 0.5);
  // The welcome can come before the press's own answer.
  const std::size_t before_join = b.history().size();
  ok(b, {{"op", "press"}, {"text", "KABUL EDİYORUM"}}, "pressed");
  auto joined = b.seen_since_or_wait(before_join, "welcomed", volkaro::test::limit::flow);
  ASSERT_TRUE(joined) << b.history_text();
  until(b, [&](const json& s) { return !field(s, "friends", "open", true) && s.value("code", "") == code; },
        "B in A's room, the screen closed");
  // Both leave from the lobby panel, which reloads the root scene into the menu.
  for (DriverProcess* p : {&b, &a}) {
    p->send({{"op", "lobby_leave"}});
    auto back = p->wait_event("reloaded", volkaro::test::limit::flow);
    ASSERT_TRUE(back) << p->history_text();
    EXPECT_TRUE((*back)["flow"]["menu"].get<bool>());
  }

  // A changes the handle in the account tab; B's list shows the new one.
  const std::string ha2 = "ark_y" + ek;
  open_account_tab(a);
  ok(a, {{"op", "press"}, {"text", "DEĞİŞTİR"}}, "pressed");
  wait(a, 0.5);
  ok(a, {{"op", "press"}, {"text", ha}}, "pressed");
  ok(a, {{"op", "key"}, {"key", "End"}}, "input");
  for (std::size_t i = 0; i < ha.size(); ++i) ok(a, {{"op", "key"}, {"key", "Backspace"}}, "input");
  ok(a, {{"op", "type"}, {"text", ha2}}, "input");
  ok(a, {{"op", "press"}, {"text", "KAYDET"}}, "pressed");
  until(a, [&](const json& s) { return field(s, "account", "handle", std::string()) == ha2; }, "A's new handle");
  close_settings(a);
  close_friends(b);
  open_friends(b);
  until(b, [&](const json& s) { return row(s, "arkadas", ha2).is_object() && !row(s, "arkadas", ha).is_object(); },
        "B sees the new handle");

  // B blocks A from the row's menu: A leaves the friends and shows among the blocked.
  press_row(b, "arkadas", ha2, "•••");
  wait(b, 0.3);
  volkaro::test::take_shot(b, "friends_menu_en");
  ok(b, {{"op", "press"}, {"text", "ENGELLE"}}, "pressed");
  wait(b, 0.5);
  ok(b, {{"op", "press"}, {"text", "ENGELLE"}}, "pressed");
  until(b, [&](const json& s) { return row(s, "engelli", ha2).is_object() && !row(s, "arkadas", ha2).is_object(); },
        "A blocked");
  close_friends(b);
  open_account_tab(b);
  {
    auto shown = texts_of(b, 15);
    EXPECT_TRUE(shown.count("@" + ha2)) << "the blocked handle in B's account tab";
  }
  all_translated(b, 15, "hesap_en");
  ok(b, {{"op", "press"}, {"text", "KALDIR"}}, "pressed");
  for (int i = 0; i < 60 && texts_of(b, 15).count("@" + ha2); ++i) wait(b, 0.25);
  EXPECT_FALSE(texts_of(b, 15).count("@" + ha2)) << "the block was not lifted";
  close_settings(b);

  // A deletes the account: the server confirms, the device wipes and the scene reloads.
  const std::string old_token = profile_value(a.user_dir(), "anahtar").get<std::string>();
  open_account_tab(a);
  scroll_down(a);
  ok(a, {{"op", "press"}, {"text", "HESABI SİL"}}, "pressed");
  wait(a, 0.5);
  volkaro::test::take_shot(a, "hesap_sil_ab_tr");
  const std::size_t before_delete = a.history().size();
  ok(a, {{"op", "press"}, {"text", "SİL"}}, "pressed");
  auto reloaded = a.seen_since_or_wait(before_delete, "reloaded", volkaro::test::limit::flow);
  ASSERT_TRUE(reloaded) << a.history_text() << a.log();
  EXPECT_TRUE(texts_of(a).count("Hesabın silindi"));
  const json tok = profile_value(a.user_dir(), "anahtar");
  ASSERT_TRUE(tok.is_string());
  EXPECT_TRUE(std::regex_match(tok.get<std::string>(), std::regex("[0-9a-f]{32}"))) << tok;
  EXPECT_NE(tok.get<std::string>(), old_token);
  until(a, [](const json& s) { return field(s, "account", "ben_geldi", false) && !field(s, "account", "has_account", true); },
        "no account after the deletion");
  EXPECT_EQ(volkaro::test::query_int(server, "SELECT COUNT(*) FROM identity WHERE handle = ?1", ha2), 0);
  EXPECT_EQ(volkaro::test::query_int(server, "SELECT COUNT(*) FROM identity WHERE handle = ?1", hb), 1);

  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

// Pictures of every section over recorded lists: the screen for a player without a handle, the
// full friends screen with a row's menu open, the account tab with two account blocks and a guest
// block, the handle dialog with an error, and the deletion dialog.
void FriendsE2E::pictures(const std::string& dil) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url(), "", {"dil=" + dil})) << p.log();
  until(p, [](const json& s) { return field(s, "account", "ben_geldi", false) && field(s, "account", "connected", false); },
        "first identity");
  open_friends(p);
  wait(p, 0.6);
  EXPECT_TRUE(texts_of(p, 16).count(dil == "tr" ? "KULLANICI ADINI SEÇ" : "CHOOSE YOUR USERNAME"));
  volkaro::test::take_shot(p, "friends_adsiz_" + dil);
  if (dil == "en") all_translated(p, 16, "friends_adsiz_en", 4);
  close_friends(p);

  const std::string me = "foto_" + dil + eng::secure_random_hex(2);
  sign_up(p, me);
  open_friends(p);
  // The server's own (empty) lists first, then the recorded ones.
  until(p, [](const json& s) { return field(s, "friends", "open", false); }, "friends screen");
  wait(p, 1.0);
  auto hear = [&](const json& msg) { ok(p, {{"op", "friends"}, {"do", "hear"}, {"msg", msg}}, "friends"); };
  hear({{"t", "aktifler"},
        {"liste", json::array({{{"handle", "zeyno"}, {"name", "Zeynep"}, {"oyunda", true}},
                               {{"handle", "baran"}, {"name", "Baran"}, {"oyunda", false}}})}});
  hear({{"t", "liste"},
        {"friends", json::array({{{"handle", "kedi_34"}, {"name", "Kedi"}, {"online", true}, {"room", "KPRS"}, {"oyun", false}},
                                 {{"handle", "tekir"}, {"name", "Tekir"}, {"online", true}, {"room", "MNTV"}, {"oyun", true}},
                                 {{"handle", "pamuk"}, {"online", true}, {"room", ""}, {"oyun", false}},
                                 {{"handle", "duman.x"}, {"name", "Duman"}, {"online", false}, {"room", "KPRS"}, {"oyun", false}}})},
        {"incoming", json::array({{{"handle", "mert_k"}, {"name", "Mert"}}})},
        {"outgoing", json::array({{{"handle", "elif.s"}, {"name", "Elif"}}})}});
  const json engeller = {{"t", "engeller"},
                         {"liste", json::array({"troll_1", "spam.x"})},
                         {"misafir", json::array({{{"ad", "Misafir 482"}, {"k", 482}}})}};
  hear(engeller);
  until(p, [](const json& s) { return s["friends"]["rows"].size() == 10; }, "every section drawn");
  press_row(p, "arkadas", "kedi_34", "•••");
  wait(p, 0.4);
  volkaro::test::take_shot(p, "friends_" + dil);
  if (dil == "en") all_translated(p, 16, "friends_full_en");
  for (int i = 0; i < 3 && field(p.state().value_or(json()), "friends", "open", false); ++i) {
    ok(p, {{"op", "key"}, {"key", "Escape"}}, "input");
    wait(p, 0.4);
  }
  until(p, [](const json& s) { return !field(s, "friends", "open", true); }, "friends screen closed");

  open_account_tab(p);
  wait(p, 0.6);
  hear(engeller);
  wait(p, 0.4);
  for (const char* t : {"@troll_1", "@spam.x", "Misafir 482"}) EXPECT_TRUE(texts_of(p, 15).count(t)) << t;
  volkaro::test::take_shot(p, "hesap_engeller_" + dil);
  ok(p, {{"op", "press"}, {"text", "DEĞİŞTİR"}}, "pressed");
  wait(p, 0.5);
  ok(p, {{"op", "press"}, {"text", me}}, "pressed");
  ok(p, {{"op", "key"}, {"key", "End"}}, "input");
  for (std::size_t i = 0; i < me.size(); ++i) ok(p, {{"op", "key"}, {"key", "Backspace"}}, "input");
  ok(p, {{"op", "type"}, {"text", "ab"}}, "input");
  ok(p, {{"op", "press"}, {"text", "KAYDET"}}, "pressed");
  wait(p, 0.3);
  volkaro::test::take_shot(p, "hesap_ad_hata_" + dil);
  if (dil == "en") all_translated(p, 15, "hesap_ad_hata_en");
  ok(p, {{"op", "press"}, {"text", "VAZGEÇ"}}, "pressed");
  wait(p, 0.5);
  scroll_down(p);
  ok(p, {{"op", "press"}, {"text", "HESABI SİL"}}, "pressed");
  wait(p, 0.5);
  volkaro::test::take_shot(p, "hesap_sil_" + dil);
  if (dil == "en") all_translated(p, 15, "hesap_sil_en");
  EXPECT_EQ(p.stop(), 0) << p.log();
}

TEST_F(FriendsE2E, PicturesInTurkish) { pictures("tr"); }
TEST_F(FriendsE2E, PicturesInEnglishWithEveryTextTranslated) { pictures("en"); }

}  // namespace
