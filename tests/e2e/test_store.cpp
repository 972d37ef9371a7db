// The store screen against the real stand-in account server: buying an item from its wardrobe tab
// with the shown price, the buy button without enough gems, the wish heart, a set purchase, the
// back button after a try-on, a gift between two friends in two steps, pictures of each tab and
// dialog, and an English instance that leaves no store text untranslated. Gems and levels are
// written into the server's database; the clients learn them from an "ekonomi" they ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/config_file.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_db.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double T = 20.0;  // every wait on the instance's events or state

struct StoreE2E : volkaro::test::WithServer {
  static bool ev_is(const json& e, const char* ev) { return e.value("ev", "") == ev; }

  // A fresh instance that signs up as a new account: the handle.
  std::string signed_up(DriverProcess& p, const std::string& dil) {
    const std::string handle = sign_up_new(p, dil, "mg", T);
    EXPECT_TRUE(p.wait_event("acc_economy_changed", T)) << p.history_text();
    return handle;
  }
  // Writes the gems (and the level when given) and waits for the "ekonomi" that carries them.
  void economy(DriverProcess& p, const std::string& handle, int gems, int level = 0) {
    ASSERT_TRUE(volkaro::test::give_gems(server, handle, gems));
    if (level > 0) {
      ASSERT_TRUE(volkaro::test::set_level(server, handle, level));
    }
    p.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "ekonomi"}}}});
    ASSERT_TRUE(p.wait_for([gems](const json& e) { return ev_is(e, "acc_economy_changed") && e["elmas"] == gems; }, T))
        << p.history_text();
  }
  // The n-th event of that name this instance has sent (1 for the first), read already or waited for.
  static std::optional<json> nth(DriverProcess& p, const std::string& ev, int n) {
    int seen = 0;
    for (const json& e : p.history())
      if (e.value("ev", "") == ev && ++seen == n) return e;
    return p.wait_for([&](const json& e) { return e.value("ev", "") == ev && ++seen == n; }, T);
  }
  static json store(DriverProcess& p) {
    auto st = p.state(T);
    return st ? (*st)["store"] : json::object();
  }
  // Waits until the store record satisfies `pred`.
  template <class P>
  static json store_until(DriverProcess& p, P pred) {
    for (int i = 0; i < 200; ++i) {
      json s = store(p);
      if (pred(s)) return s;
      p.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited", json(), T);
    }
    ADD_FAILURE() << "store record never matched: " << store(p).dump();
    return store(p);
  }
  static bool act(DriverProcess& p, json c) {
    c["op"] = "store";
    auto r = p.send_and_wait(c, "store", json(), T);
    return r && (*r)["ok"].get<bool>();
  }
  static void open(DriverProcess& p, const std::string& cat) {
    auto r = p.send_and_wait({{"op", "open_store"}, {"cat", cat}}, "opened", json(), T);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << p.history_text();
    store_until(p, [&](const json& s) { return s.value("open", false) && s["cat"] == cat; });
  }
  // Taps the reward pop-up away and waits until it is gone.
  static void dismiss_reward(DriverProcess& p, const std::string& title) {
    auto r = p.send_and_wait({{"op", "click"}, {"node", "odul"}}, "input", json(), T);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << p.history_text();
    for (int i = 0; i < 100 && shows(p, title); ++i) p.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited", json(), T);
    EXPECT_FALSE(shows(p, title));
  }
  // A picture once the screen's and dialogs' entrance animations have run.
  static void shot(DriverProcess& p, const std::string& name) {
    WithServer::wait(p, 1.0);
    volkaro::test::take_shot(p, name);
  }
  static bool pressed(DriverProcess& p, const std::string& text) {
    auto r = p.send_and_wait({{"op", "press"}, {"text", text}}, "pressed", json(), T);
    return r && (*r)["ok"].get<bool>();
  }
  // The economy requests of that type the instance has handed to its account client.
  static std::vector<json> sent(DriverProcess& p, const std::string& t) {
    std::vector<json> v;
    auto r = p.send_and_wait({{"op", "acc_sent"}}, "acc_sent", json(), T);
    if (r)
      for (const json& m : (*r)["msgs"])
        if (m["t"] == t) v.push_back(m);
    return v;
  }
  // Whether any layer shows the text (the Turkish key or the shown English).
  static bool shows(DriverProcess& p, const std::string& text) {
    auto r = p.send_and_wait({{"op", "texts"}}, "texts", json(), T);
    if (!r) return false;
    for (const json& l : (*r)["layers"])
      for (const json& t : l["texts"])
        if (t == text) return true;
    return false;
  }
  int64_t owns(const std::string& handle, const std::string& kat, const std::string& id) {
    return volkaro::test::query_int(
        server,
        "SELECT COUNT(*) FROM owned_item WHERE kat='" + kat + "' AND item='" + id +
            "' AND identity_id=(SELECT id FROM identity WHERE handle=?1)",
        handle);
  }
  static int price_of(const std::string& shown) {
    std::string digits;
    for (char c : shown)
      if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? -1 : std::stoi(digits);
  }
  static json saved_look(const DriverProcess& p) {
    eng::ConfigFile cfg;
    if (!cfg.load(p.user_dir() + "/profil.cfg")) return json();
    return cfg.get_value("oyuncu", "gorunum", json());
  }
};

TEST_F(StoreE2E, BuyWishSetBackAndTooFewGems) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  economy(a, me, 3000);

  // The showcase opens first, with the weekly set and four deals.
  open(a, "vitrin");
  shot(a, "magaza_vitrin_tr");
  ASSERT_TRUE(act(a, {{"do", "back"}}));
  ASSERT_TRUE(nth(a, "store_closed", 1));

  // An item from its wardrobe tab: one "satin_al" with the shown price and "firsat" true.
  open(a, "sapka");
  ASSERT_TRUE(act(a, {{"do", "pick"}, {"cat", "sapka"}, {"id", "bere"}})) << a.history_text();
  json s = store_until(a, [](const json& s) { return s["pending"] == json({"sapka", "bere"}) && !s["buy"].get<std::string>().empty(); });
  const int shown = price_of(s["buy"]);
  ASSERT_GT(shown, 0) << s.dump();
  ASSERT_TRUE(act(a, {{"do", "buy"}}));
  shot(a, "magaza_buy_dialog_tr");
  ASSERT_TRUE(pressed(a, "SATIN AL")) << a.history_text();
  auto bought = nth(a, "acc_purchase_result", 1);
  ASSERT_TRUE(bought && (*bought)["ok"].get<bool>()) << a.history_text();
  const auto buys = sent(a, "satin_al");
  ASSERT_EQ(buys.size(), 1u);
  EXPECT_EQ(buys[0]["fiyat"], shown);
  EXPECT_EQ(buys[0]["firsat"], true);
  EXPECT_TRUE(shows(a, "SATIN ALINDI!"));
  dismiss_reward(a, "SATIN ALINDI!");
  // Saved at once: the bought hat stays on, and the next record lists it.
  ASSERT_TRUE(act(a, {{"do", "save"}}));
  auto closed = nth(a, "store_closed", 2);
  if (!closed) {
    shot(a, "debug_save");
    ADD_FAILURE() << store(a).dump();
  }
  ASSERT_TRUE(closed) << a.history_text();
  EXPECT_TRUE((*closed)["saved"].get<bool>());
  EXPECT_EQ(owns(me, "sapka", "bere"), 1);
  for (int i = 0; i < 100 && saved_look(a).value("sapka", "") != "bere"; ++i) WithServer::wait(a, 0.1);
  EXPECT_EQ(saved_look(a).value("sapka", ""), "bere");

  // The heart twice: two "istek_listesi", the second taking it off; then back without a question.
  open(a, "sapka");
  ASSERT_TRUE(act(a, {{"do", "pick"}, {"cat", "sapka"}, {"id", "kovboy"}}));
  store_until(a, [](const json& s) { return s["pending"] == json({"sapka", "kovboy"}); });
  shot(a, "magaza_sapka_tr");
  ASSERT_TRUE(act(a, {{"do", "wish"}}));
  store_until(a, [](const json& s) { return s["wish"] == true; });
  ASSERT_TRUE(act(a, {{"do", "wish"}}));
  store_until(a, [](const json& s) { return s["wish"] == false; });
  const auto wishes = sent(a, "istek_listesi");
  ASSERT_EQ(wishes.size(), 2u);
  EXPECT_EQ(wishes[0]["ekle"], true);
  EXPECT_EQ(wishes[1]["ekle"], false);
  EXPECT_FALSE(store(a)["dirty"].get<bool>());
  ASSERT_TRUE(act(a, {{"do", "back"}}));
  closed = nth(a, "store_closed", 3);
  if (!closed) {
    shot(a, "debug_back");
    ADD_FAILURE() << store(a).dump();
  }
  ASSERT_TRUE(closed) << a.history_text();
  EXPECT_FALSE((*closed)["saved"].get<bool>());
  EXPECT_FALSE(store(a)["open"].get<bool>());

  // Pictures of the hair grid and the skin swatches.
  open(a, "sac");
  shot(a, "magaza_sac_tr");
  ASSERT_TRUE(act(a, {{"do", "tab"}, {"cat", "ten"}}));
  store_until(a, [](const json& s) { return s["cat"] == "ten"; });
  shot(a, "magaza_ten_tr");

  // A set from the sets tab; the hat it holds is owned already.
  ASSERT_TRUE(act(a, {{"do", "tab"}, {"cat", "setler"}}));
  store_until(a, [](const json& s) { return s["cat"] == "setler"; });
  shot(a, "magaza_setler_tr");
  ASSERT_TRUE(act(a, {{"do", "pick"}, {"set", "firari"}})) << a.history_text();
  store_until(a, [](const json& s) { return s["pending"] == json({"set", "firari"}); });
  ASSERT_TRUE(act(a, {{"do", "buy"}}));
  EXPECT_TRUE(shows(a, "Sendekiler düşüldü"));
  shot(a, "magaza_set_dialog_tr");
  ASSERT_TRUE(pressed(a, "SATIN AL"));
  auto set_done = nth(a, "acc_islem_sonuc", 1);
  ASSERT_TRUE(set_done && (*set_done)["ok"].get<bool>()) << a.history_text();
  EXPECT_EQ(sent(a, "set_al").size(), 1u);
  EXPECT_TRUE(shows(a, "SET ALINDI!"));
  dismiss_reward(a, "SET ALINDI!");
  EXPECT_EQ(owns(me, "kiyafet", "firari"), 1);
  ASSERT_TRUE(act(a, {{"do", "save"}}));
  ASSERT_TRUE(nth(a, "store_closed", 4));

  // Too few gems: the buy button says so and its press sends nothing.
  economy(a, me, 0);
  open(a, "sapka");
  ASSERT_TRUE(act(a, {{"do", "pick"}, {"cat", "sapka"}, {"id", "kep"}}));
  store_until(a, [](const json& s) { return s["buy"] == "ELMAS YETMİYOR"; });
  ASSERT_TRUE(act(a, {{"do", "buy"}}));
  EXPECT_EQ(sent(a, "satin_al").size(), 1u);
  EXPECT_FALSE(shows(a, "SATIN AL"));
  EXPECT_EQ(a.stop(), 0) << a.log();
}

TEST_F(StoreE2E, GiftToAFriendInTwoSteps) {
  DriverProcess a, b;
  const std::string ha = signed_up(a, "tr");
  const std::string hb = signed_up(b, "tr");
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "istek"}, {"handle", hb}}}});
  ASSERT_TRUE(b.wait_event("acc_request_received", T)) << b.history_text();
  b.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "kabul"}, {"handle", ha}}}});
  ASSERT_TRUE(a.wait_for([&](const json& e) {
    if (!ev_is(e, "acc_list_changed")) return false;
    for (const json& f : e["friends"])
      if (f.value("handle", "") == hb) return true;
    return false;
  }, T)) << a.history_text();
  economy(a, ha, 1000, 5);

  open(a, "sapka");
  ASSERT_TRUE(act(a, {{"do", "pick"}, {"cat", "sapka"}, {"id", "kovboy"}}));
  store_until(a, [](const json& s) { return s["pending"] == json({"sapka", "kovboy"}); });
  ASSERT_TRUE(act(a, {{"do", "gift"}}));
  EXPECT_TRUE(shows(a, "HEDİYE GÖNDER"));
  shot(a, "magaza_hediye_tr");
  ASSERT_TRUE(pressed(a, "GÖNDER"));
  EXPECT_TRUE(sent(a, "hediye").empty());
  ASSERT_TRUE(pressed(a, "ONAYLA"));
  auto done = nth(a, "acc_islem_sonuc", 1);
  ASSERT_TRUE(done && (*done)["ok"].get<bool>()) << a.history_text();
  const auto gifts = sent(a, "hediye");
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts[0]["handle"], hb);
  EXPECT_EQ(gifts[0]["id"], "kovboy");
  EXPECT_EQ(owns(hb, "sapka", "kovboy"), 1);
  // The friend is told with the gift pop-up over every screen; a tap closes it.
  const std::string title = ha + " SANA HEDİYE GÖNDERDİ!";
  for (int i = 0; i < 200 && !shows(b, title); ++i) b.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited", json(), T);
  ASSERT_TRUE(shows(b, title)) << b.history_text();
  dismiss_reward(b, title);
  // The friend's next record says so: its store shows the hat as owned (no buy button).
  b.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "ekonomi"}}}});
  ASSERT_TRUE(b.wait_event("acc_economy_changed", T));
  open(b, "sapka");
  ASSERT_TRUE(act(b, {{"do", "pick"}, {"cat", "sapka"}, {"id", "kovboy"}}));
  store_until(b, [](const json& s) { return s["pending"] == json({"sapka", "kovboy"}) && s["buy"] == ""; });
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(StoreE2E, EnglishStoreLeavesNothingUntranslated) {
  DriverProcess c;
  const std::string me = signed_up(c, "en");
  economy(c, me, 500);
  open(c, "vitrin");
  shot(c, "magaza_vitrin_en");
  ASSERT_TRUE(act(c, {{"do", "back"}}));
  ASSERT_TRUE(nth(c, "store_closed", 1));
  open(c, "setler");
  for (const char* cat : {"govde", "ten", "sac", "sac_renk", "sakal", "sapka", "dovme", "kiyafet",
                          "aksesuar", "hareket"}) {
    ASSERT_TRUE(act(c, {{"do", "tab"}, {"cat", cat}})) << cat;
    store_until(c, [cat](const json& s) { return s["cat"] == cat; });
  }
  ASSERT_TRUE(act(c, {{"do", "tab"}, {"cat", "sapka"}}));
  store_until(c, [](const json& s) { return s["cat"] == "sapka"; });
  ASSERT_TRUE(act(c, {{"do", "pick"}, {"cat", "sapka"}, {"id", "bere"}}));
  store_until(c, [](const json& s) { return s["pending"] == json({"sapka", "bere"}); });
  shot(c, "magaza_sapka_en");
  ASSERT_TRUE(act(c, {{"do", "buy"}}));
  EXPECT_TRUE(shows(c, "Buy for 40 gems?") || shows(c, "BUY"));
  shot(c, "magaza_buy_dialog_en");
  // Nothing the store's layer shows (its dialog included) was asked for without a translation.
  auto t = c.send_and_wait({{"op", "texts"}}, "texts", json(), T);
  ASSERT_TRUE(t);
  std::set<std::string> on_store;
  for (const json& l : (*t)["layers"])
    if (l["name"] == "Character")
      for (const json& x : l["texts"]) on_store.insert(x.get<std::string>());
  ASSERT_FALSE(on_store.empty()) << t->dump();
  auto u = c.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), T);
  ASSERT_TRUE(u);
  // A shown English text that some other screen asked for again is that screen's matter.
  std::set<std::string> english;
  {
    std::ifstream po(std::string(VOLKARO_SOURCE_DIR) + "/assets/ceviri/en.po");
    std::string line;
    while (std::getline(po, line))
      if (line.rfind("msgstr \"", 0) == 0 && line.size() > 9) english.insert(line.substr(8, line.size() - 9));
  }
  for (const json& x : (*u)["texts"]) {
    const std::string k = x.get<std::string>();
    if (!english.count(k)) {
      EXPECT_EQ(on_store.count(k), 0u) << k;
    }
    // Set names come from the server and are shown translated.
    EXPECT_EQ(k.find(" seti"), std::string::npos) << k;
  }
  EXPECT_EQ(c.stop(), 0) << c.log();
}

}  // namespace
