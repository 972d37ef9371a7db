// The store's chests against the real stand-in account server: a wooden chest opened with gems
// plays the show of the server's prize and the next "ekonomi" lists it; a free open sends "hak"
// and ignores a second press; a friend request answered with a notice during the wait leaves the
// show intact; an accessory prize kept by "KAYDET"; and pictures of the tab, the odds dialog and
// the show's moments in Turkish and English. The show's moments are read from the state's
// store.show record, never from elapsed time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "engine/core/config_file.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_db.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double T = 30.0;  // every wait on the instance's events or state

struct ChestE2E : volkaro::test::WithServer {
  static bool ev_is(const json& e, const char* ev) { return e.value("ev", "") == ev; }

  std::string signed_up(DriverProcess& p, const std::string& dil) {
    const std::string handle = sign_up_new(p, dil, "kz", T);
    EXPECT_TRUE(p.wait_event("acc_economy_changed", T)) << p.history_text();
    return handle;
  }
  // Runs `statement` for the account, then asks for an "ekonomi" and waits for the one with `gems`.
  void economy(DriverProcess& p, const std::string& handle, int gems, const std::string& statement = "") {
    ASSERT_TRUE(volkaro::test::give_gems(server, handle, gems));
    if (!statement.empty()) {
      ASSERT_TRUE(volkaro::test::sql(server, statement, handle));
    }
    p.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "ekonomi"}}}});
    ASSERT_TRUE(p.wait_for([gems](const json& e) { return ev_is(e, "acc_economy_changed") && e["elmas"] == gems; }, T))
        << p.history_text();
  }
  static std::string of_account(const std::string& set) {
    return "UPDATE economy SET " + set + " WHERE identity_id=(SELECT id FROM identity WHERE handle=?1)";
  }
  // Every priced item owned except `keep_kat`/`keep_id` (none kept when empty).
  void own_all_but(const std::string& handle, const std::string& keep_kat, const std::string& keep_id) {
    for (const auto& it : Catalog::shop_items()) {
      if (it.kat == keep_kat && it.id == keep_id) continue;
      ASSERT_TRUE(volkaro::test::sql(server,
                                     "INSERT OR IGNORE INTO owned_item(identity_id, kat, item, source, acquired_at) "
                                     "SELECT id, '" + std::string(it.kat) + "', '" + std::string(it.id) +
                                         "', 'test', 0 FROM identity WHERE handle=?1",
                                     handle));
    }
  }
  static json show(DriverProcess& p) {
    auto st = p.state(T);
    return st ? (*st)["store"].value("show", json::object()) : json::object();
  }
  // The show record once `pred` holds, for at most `game_s` seconds of game time.
  static json show_until(DriverProcess& p, const std::function<bool(const json&)>& pred, double game_s = 40) {
    json st = until_state(p, [&](const json& s) { return s["store"].contains("show") && pred(s["store"]["show"]); },
                          game_s);
    json sh = st["store"].value("show", json::object());
    EXPECT_TRUE(pred(sh)) << "show never matched: " << sh.dump();
    return sh;
  }
  static bool act(DriverProcess& p, json c) {
    c["op"] = "store";
    auto r = p.send_and_wait(c, "store", json(), T);
    return r && (*r)["ok"].get<bool>();
  }
  static void open(DriverProcess& p, const std::string& cat) {
    auto r = p.send_and_wait({{"op", "open_store"}, {"cat", cat}}, "opened", json(), T);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << p.history_text();
    until_state(p, [&](const json& s) { return s["store"].value("open", false) && s["store"]["cat"] == cat; }, 10);
  }
  static std::vector<json> sent(DriverProcess& p, const std::string& t) {
    std::vector<json> v;
    auto r = p.send_and_wait({{"op", "acc_sent"}}, "acc_sent", json(), T);
    if (r)
      for (const json& m : (*r)["msgs"])
        if (m["t"] == t) v.push_back(m);
    return v;
  }
  static bool pressed(DriverProcess& p, const std::string& text) {
    auto r = p.send_and_wait({{"op", "press"}, {"text", text}}, "pressed", json(), T);
    return r && (*r)["ok"].get<bool>();
  }
  static void shot(DriverProcess& p, const std::string& name) { volkaro::test::take_shot(p, name); }
  static json saved_look(const DriverProcess& p) {
    eng::ConfigFile cfg;
    if (!cfg.load(p.user_dir() + "/profil.cfg")) return json();
    return cfg.get_value("oyuncu", "gorunum", json());
  }
  // Ends the running show with TAMAM once its footer is up.
  static void tamam(DriverProcess& p) {
    show_until(p, [](const json& s) { return s.value("footer", false); });
    ASSERT_TRUE(act(p, {{"do", "footer"}, {"which", "tamam"}})) << p.history_text();
    show_until(p, [](const json& s) { return s.value("stage", "x").empty(); });
  }
};

TEST_F(ChestE2E, AWoodenChestWithGemsPlaysTheServersPrizeAndTheRecordListsIt) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  economy(a, me, 1000);
  open(a, "sandik");
  WithServer::wait(a, 1.0);
  shot(a, "kasa_sekmesi_tr");
  ASSERT_TRUE(pressed(a, "OLASILIKLAR")) << a.history_text();
  WithServer::wait(a, 0.8);
  shot(a, "kasa_olasiliklar_tr");
  a.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input", json(), T);
  WithServer::wait(a, 0.6);

  ASSERT_TRUE(act(a, {{"do", "chest"}, {"kasa", "tahta"}})) << a.history_text();
  json sh = show_until(a, [](const json& s) { return s["stage"] == "drop"; });
  WithServer::wait(a, 0.5);  // landed, its dust in the air
  shot(a, "kasa_dusus_tr");
  ASSERT_EQ(sh["prize"].size(), 2u) << sh.dump();
  const std::string kat = sh["prize"][0], id = sh["prize"][1];
  const auto asked = sent(a, "kasa_ac");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["kasa"], "tahta");
  EXPECT_EQ(asked[0]["hak"], false);
  // The server granted exactly that item, and its next record says so.
  EXPECT_EQ(volkaro::test::query_int(server,
                                     "SELECT COUNT(*) FROM owned_item WHERE kat='" + kat + "' AND item='" + id +
                                         "' AND identity_id=(SELECT id FROM identity WHERE handle=?1)",
                                     me),
            1);
  const std::string key = Catalog::owned_key(kat, id);
  auto lists_it = [&](const json& e) {
    if (!ev_is(e, "acc_economy_changed")) return false;
    const json& s = e["sahip"];
    return std::find(s.begin(), s.end(), json(key)) != s.end();
  };
  bool listed = false;
  for (const json& e : a.history()) listed = listed || lists_it(e);
  EXPECT_TRUE(listed || a.wait_for(lists_it, T)) << key;
  show_until(a, [](const json& s) { return s["stage"] == "reel"; });
  WithServer::wait(a, 2.5);
  shot(a, "kasa_serit_tr");
  show_until(a, [](const json& s) { return s.value("footer", false); });
  EXPECT_EQ(show(a)["prize"], json({kat, id}));
  ASSERT_TRUE(act(a, {{"do", "footer"}, {"which", "tamam"}}));
  show_until(a, [](const json& s) { return s.value("stage", "x").empty(); });
  // One show for one request.
  EXPECT_EQ(sent(a, "kasa_ac").size(), 1u);
}

TEST_F(ChestE2E, AFreeOpenSendsHakASecondPressNothingAndAFriendsNoticeLeavesTheWait) {
  DriverProcess a, b;
  const std::string me = signed_up(a, "tr");
  const std::string friend_handle = signed_up(b, "en");
  economy(a, me, 0, of_account("free_tahta=2"));
  open(a, "sandik");
  WithServer::wait(a, 0.5);
  // A friend request in the same breath as the open: the server answers it with a notice.
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "istek"}, {"handle", friend_handle}}}});
  ASSERT_TRUE(act(a, {{"do", "chest"}, {"kasa", "tahta"}})) << a.history_text();
  // A second press: the button is busy while the request is out, and once the answer is in the
  // show has the screen; either way it asks for nothing.
  act(a, {{"do", "chest"}, {"kasa", "tahta"}});
  json sh = show_until(a, [](const json& s) { return s["stage"] == "drop"; });
  EXPECT_EQ(sh["prize"].size(), 2u) << sh.dump();
  const auto asked = sent(a, "kasa_ac");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["hak"], true);
  EXPECT_TRUE(b.wait_for([&](const json& e) { return ev_is(e, "acc_request_received"); }, T)) << b.history_text();
  tamam(a);
  // The notice did come (a show ran past it).
  bool notice = false;
  for (const json& e : a.history()) notice = notice || (ev_is(e, "acc_message") && !e.value("son_hata", true));
  EXPECT_TRUE(notice) << a.history_text();

  // The English instance: the gold chest's show ending on an EFSANE prize, through the harness's spin.
  open(b, "sandik");
  WithServer::wait(b, 1.0);
  shot(b, "kasa_sekmesi_en");
  ASSERT_TRUE(pressed(b, "OLASILIKLAR")) << b.history_text();
  WithServer::wait(b, 0.8);
  shot(b, "kasa_olasiliklar_en");
  b.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input", json(), T);
  WithServer::wait(b, 0.6);
  std::string efsane_kat, efsane_id;
  for (const auto& it : Catalog::shop_items())
    if (Catalog::rarity_index(it.price) == 3 && it.kat == std::string_view("sapka")) {
      efsane_kat = std::string(it.kat);
      efsane_id = std::string(it.id);
    }
  if (efsane_id.empty())
    for (const auto& it : Catalog::shop_items())
      if (Catalog::rarity_index(it.price) == 3) {
        efsane_kat = std::string(it.kat);
        efsane_id = std::string(it.id);
      }
  ASSERT_TRUE(act(b, {{"do", "spin"}, {"kasa", "altin"}, {"kat", efsane_kat}, {"id", efsane_id}}));
  show_until(b, [](const json& s) { return s["stage"] == "drop"; });
  WithServer::wait(b, 2.25);  // the burst
  shot(b, "kasa_patlama_en");
  show_until(b, [](const json& s) { return s["stage"] == "reveal"; });
  WithServer::wait(b, 0.3);  // the pillars at their widest
  shot(b, "kasa_efsane_en");
  tamam(b);
}

TEST_F(ChestE2E, AnAccessoryPrizeIsKeptBySavingAndADuplicateShowsItsRefund) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  std::string acc;
  for (const auto& it : Catalog::shop_items())
    if (it.kat == std::string_view("aksesuar")) acc = std::string(it.id);
  ASSERT_FALSE(acc.empty());
  // Everything else owned: the draw can only give that accessory.
  own_all_but(me, "aksesuar", acc);
  economy(a, me, 1000);
  open(a, "sandik");
  ASSERT_TRUE(act(a, {{"do", "chest"}, {"kasa", "tahta"}})) << a.history_text();
  json sh = show_until(a, [](const json& s) { return s["stage"] == "drop"; });
  EXPECT_EQ(sh["prize"], json({"aksesuar", acc}));
  tamam(a);
  // "KAYDET" keeps the prize on, whatever record came meanwhile.
  ASSERT_TRUE(act(a, {{"do", "save"}})) << a.history_text();
  ASSERT_TRUE(a.wait_event("store_closed", T)) << a.history_text();
  json look;
  for (int i = 0; i < 100 && (look = saved_look(a)).value("aksesuar", "") != acc; ++i) WithServer::wait(a, 0.1);
  EXPECT_EQ(look.value("aksesuar", ""), acc);

  // Now everything is owned: a duplicate, its refund as the server sent it.
  open(a, "sandik");
  ASSERT_TRUE(act(a, {{"do", "chest"}, {"kasa", "tahta"}})) << a.history_text();
  sh = show_until(a, [](const json& s) { return s.value("footer", false); });
  EXPECT_EQ(sh["prize"], json::array());
  EXPECT_EQ(sh["refund"], 50);
  WithServer::wait(a, 0.6);
  shot(a, "kasa_kopya_tr");
  ASSERT_TRUE(act(a, {{"do", "footer"}, {"which", "tamam"}}));
  show_until(a, [](const json& s) { return s.value("stage", "x").empty(); });
}

}  // namespace
