// The inventory, the quests and achievements screen and the level road against the real stand-in
// account server: wearing an item saves the profile at once, the store button closes the inventory
// before the store opens, quests and achievements are claimed with their index and key, a claim
// on a list the server no longer holds is refused and its button comes back, the level road waits
// for its prize and its chest button opens the store's chests, and an English instance leaves none
// of these screens' texts untranslated. Progress, levels and owned items are written into the
// server's database; the clients learn them from an "ekonomi" they ask for.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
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

struct ProgressionE2E : volkaro::test::WithServer {
  static bool ev_is(const json& e, const char* ev) { return e.value("ev", "") == ev; }

  std::string signed_up(DriverProcess& p, const std::string& dil) {
    const std::string handle = sign_up_new(p, dil, "ilr", T);
    EXPECT_TRUE(p.wait_event("acc_economy_changed", T)) << p.history_text();
    return handle;
  }
  // Asks for a fresh economy record and waits until the client holds one that satisfies `pred`.
  template <class P>
  json economy(DriverProcess& p, P pred) {
    p.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "ekonomi"}}}});
    for (int i = 0; i < 200; ++i) {
      auto r = p.send_and_wait({{"op", "acc_eco"}}, "acc_eco", json(), T);
      if (r && pred((*r)["eco"])) return (*r)["eco"];
      wait(p, 0.1);
    }
    ADD_FAILURE() << "no economy record matched";
    return json::object();
  }
  static json part(DriverProcess& p, const char* key) {
    auto st = p.state(T);
    return st ? (*st)[key] : json::object();
  }
  template <class P>
  static json part_until(DriverProcess& p, const char* key, P pred) {
    json s = until_state(p, [&](const json& st) { return pred(st[key]); }, 20.0);
    EXPECT_TRUE(s.contains(key) && pred(s[key])) << key << ": " << (s.contains(key) ? s[key].dump() : "none");
    return s.contains(key) ? s[key] : json::object();
  }
  static bool act(DriverProcess& p, const char* op, json c) {
    c["op"] = op;
    auto r = p.send_and_wait(c, "input", json(), T);
    return r && (*r)["ok"].get<bool>();
  }
  // Opens a screen and lets its entrance (a fade and a rise of 0.32 s) run before anything is tapped.
  static void open(DriverProcess& p, json c) {
    auto r = p.send_and_wait(c, "opened", json(), T);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << p.history_text();
    wait(p, 0.5);
  }
  static void shot(DriverProcess& p, const std::string& name) {
    WithServer::wait(p, 1.0);
    volkaro::test::take_shot(p, name);
  }
  static std::vector<json> sent(DriverProcess& p, const std::string& t) {
    std::vector<json> v;
    auto r = p.send_and_wait({{"op", "acc_sent"}}, "acc_sent", json(), T);
    if (r)
      for (const json& m : (*r)["msgs"])
        if (m["t"] == t) v.push_back(m);
    return v;
  }
  static bool shows(DriverProcess& p, const std::string& text) {
    auto r = p.send_and_wait({{"op", "texts"}}, "texts", json(), T);
    if (!r) return false;
    for (const json& l : (*r)["layers"])
      for (const json& t : l["texts"])
        if (t == text) return true;
    return false;
  }
  // The first event `ev` from history index `from` on, read already or waited for.
  static std::optional<json> seen(DriverProcess& p, const std::string& ev, std::size_t from) {
    std::size_t i = 0;
    for (const json& e : p.history())
      if (i++ >= from && e.value("ev", "") == ev) return e;
    return p.wait_for([&](const json& e) { return e.value("ev", "") == ev; }, T);
  }
  static bool owns(const json& eco, const std::string& key) {
    if (!eco.contains("sahip")) return false;
    for (const json& s : eco["sahip"])
      if (s == key) return true;
    return false;
  }
  static json saved_look(const DriverProcess& p) {
    eng::ConfigFile cfg;
    if (!cfg.load(p.user_dir() + "/profil.cfg")) return json();
    return cfg.get_value("oyuncu", "gorunum", json());
  }
};

TEST_F(ProgressionE2E, InventoryWearsAtOnceAndTheStoreButtonClosesItFirst) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  ASSERT_TRUE(volkaro::test::give_item(server, me, "sapka", "bere"));
  ASSERT_TRUE(volkaro::test::give_item(server, me, "sac", "kut"));
  economy(a, [](const json& e) { return owns(e, "sapka:bere") && owns(e, "sac:kut"); });
  part_until(a, "inventory", [](const json& s) { return s.value("owned", 0) >= 2; });

  open(a, {{"op", "open_inventory"}});
  json inv = part_until(a, "inventory", [](const json& s) { return s.value("open", false); });
  EXPECT_EQ(inv["cat"], "tumu");
  EXPECT_EQ(inv["counts"]["tumu"], 2);
  EXPECT_EQ(inv["collection"][0], 2);
  EXPECT_EQ(inv["collection"][1], 140);

  ASSERT_TRUE(act(a, "inv", {{"do", "tab"}, {"cat", "sapka"}}));
  part_until(a, "inventory", [](const json& s) { return s["cat"] == "sapka"; });
  ASSERT_TRUE(act(a, "inv", {{"do", "pick"}, {"id", "bere"}}));
  // Saved at once: the profile file holds the hat before anything closes.
  for (int i = 0; i < 100 && saved_look(a).value("sapka", "") != "bere"; ++i) wait(a, 0.1);
  EXPECT_EQ(saved_look(a).value("sapka", ""), "bere");
  part_until(a, "inventory", [](const json& s) { return s.value("changed", false); });
  wait(a, 2.0);  // the preview's model and the cards' pictures
  shot(a, "envanter_sapka");
  const std::size_t mark = a.history().size();
  ASSERT_TRUE(act(a, "inv", {{"do", "back"}}));
  auto closed = seen(a, "inventory_closed", mark);
  ASSERT_TRUE(closed) << a.history_text();
  EXPECT_TRUE((*closed)["changed"].get<bool>());
  part_until(a, "inventory", [](const json& s) { return !s.value("open", true); });

  // Again: a hair, then the store button: the close with the change comes before the store.
  open(a, {{"op", "open_inventory"}});
  part_until(a, "inventory", [](const json& s) { return s.value("open", false); });
  ASSERT_TRUE(act(a, "inv", {{"do", "tab"}, {"cat", "sac"}}));
  part_until(a, "inventory", [](const json& s) { return s["cat"] == "sac"; });
  ASSERT_TRUE(act(a, "inv", {{"do", "pick"}, {"id", "kut"}}));
  for (int i = 0; i < 100 && saved_look(a).value("sac", "") != "kut"; ++i) wait(a, 0.1);
  EXPECT_EQ(saved_look(a).value("sac", ""), "kut");
  const int before = static_cast<int>(a.history().size());
  ASSERT_TRUE(act(a, "inv", {{"do", "store"}}));
  ASSERT_TRUE(seen(a, "open_store", static_cast<std::size_t>(before))) << a.history_text();
  int closed_at = -1, store_at = -1, i = 0;
  for (const json& e : a.history()) {
    if (i >= before && ev_is(e, "inventory_closed") && closed_at < 0) {
      closed_at = i;
      EXPECT_TRUE(e["changed"].get<bool>());
    }
    if (i >= before && ev_is(e, "open_store") && store_at < 0) store_at = i;
    ++i;
  }
  EXPECT_GE(closed_at, 0);
  EXPECT_LT(closed_at, store_at);
  part_until(a, "store", [](const json& s) { return s.value("open", false); });
}

TEST_F(ProgressionE2E, QuestsAndAchievementsClaimWithTheirKeys) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  json eco = economy(a, [](const json& e) { return e["gorevler"].size() == 3; });
  const json quests = eco["gorevler"];
  for (int q = 0; q < 2; ++q)
    ASSERT_TRUE(volkaro::test::set_quest_progress(server, me, quests[q]["k"], quests[q]["hedef"].get<int>()));
  ASSERT_TRUE(volkaro::test::set_level(server, me, 10));
  eco = economy(a, [](const json& e) { return e["gorevler"][0]["ilerleme"] == e["gorevler"][0]["hedef"]; });

  open(a, {{"op", "open_quests"}, {"tab", 0}});
  json q = part_until(a, "quests", [](const json& s) { return s.value("open", false) && s["rows"].size() == 3; });
  EXPECT_EQ(q["tab"], 0);
  EXPECT_EQ(q["rows"][0]["button"], "enabled");
  EXPECT_EQ(q["rows"][2]["button"], "none");
  shot(a, "gorevler_seri");

  // Claimed with its index and its key; the reward comes and the next record shows it claimed.
  const std::size_t mark = a.history().size();
  ASSERT_TRUE(act(a, "quests", {{"do", "claim"}, {"i", 0}}));
  auto claims = sent(a, "gorev_al");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0]["i"], 0);
  EXPECT_EQ(claims[0]["k"], quests[0]["k"]);
  EXPECT_TRUE(seen(a, "acc_reward", mark)) << a.history_text();
  part_until(a, "quests", [](const json& s) { return s["rows"][0].value("alindi", false); });

  // The client holds a list ordered otherwise than the server's (as after the day turned): the
  // claim names the key it shows, the server refuses it and the fresh record gives the button back.
  json held = part(a, "quests");
  auto r = a.send_and_wait({{"op", "acc_eco"}}, "acc_eco", json(), T);
  ASSERT_TRUE(r);
  json stale = (*r)["eco"];
  std::swap(stale["gorevler"][1], stale["gorevler"][2]);
  stale["t"] = "ekonomi";
  // Quest 1 (complete) now shows at place 2, where the server keeps another quest. A record the
  // server was still sending may put the list back before the tap: then the older one goes again.
  bool tapped = false;
  for (int tries = 0; tries < 5 && !tapped; ++tries) {
    ASSERT_TRUE(a.send_and_wait({{"op", "acc_inject"}, {"msg", stale}}, "acc_inject", json(), T));
    part_until(a, "quests", [&](const json& s) { return s["rows"][2]["k"] == quests[1]["k"]; });
    tapped = act(a, "quests", {{"do", "claim"}, {"i", 2}});
  }
  ASSERT_TRUE(tapped);
  claims = sent(a, "gorev_al");
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_EQ(claims[1]["i"], 2);
  EXPECT_EQ(claims[1]["k"], quests[1]["k"]);
  // The server's record restores its order, with the button of quest 1 enabled again.
  json back = part_until(a, "quests", [&](const json& s) {
    return s["rows"][1]["k"] == quests[1]["k"] && s["rows"][1]["button"] == "enabled";
  });
  EXPECT_FALSE(back["rows"][1]["alindi"].get<bool>());
  EXPECT_EQ(held["rows"][1]["k"], quests[1]["k"]);

  // Achievements: the level one is complete, and its claim names it.
  ASSERT_TRUE(act(a, "quests", {{"do", "tab"}, {"i", 1}}));
  json ach = part_until(a, "quests", [](const json& s) { return s["tab"] == 1 && !s["rows"].empty(); });
  EXPECT_EQ(ach["rows"][0]["k"], "sv10");  // the claimable one ranks first
  EXPECT_EQ(ach["rows"][0]["button"], "enabled");
  shot(a, "basarimlar");
  ASSERT_TRUE(act(a, "quests", {{"do", "claim"}, {"k", "sv10"}}));
  auto got = sent(a, "basarim_al");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["k"], "sv10");
  part_until(a, "quests", [](const json& s) {
    for (const json& row : s["rows"])
      if (row["k"] == "sv10") return row.value("alindi", false);
    return false;
  });
}

TEST_F(ProgressionE2E, LevelRoadWaitsForItsPrizeAndItsChestButtonOpensTheChests) {
  DriverProcess a;
  const std::string me = signed_up(a, "tr");
  ASSERT_TRUE(volkaro::test::set_level(server, me, 12));
  ASSERT_TRUE(volkaro::test::sql(server,
                                 "UPDATE economy SET free_tahta=2, free_altin=1 WHERE identity_id=(SELECT id FROM "
                                 "identity WHERE handle=?1)",
                                 me));
  economy(a, [](const json& e) { return e.value("seviye", 0) == 12 && !e["yol"].empty(); });
  open(a, {{"op", "open_road"}});
  json road = part_until(a, "road", [](const json& s) { return s.value("open", false) && s["centre"] != -1; });
  EXPECT_EQ(road["level"], 12);
  EXPECT_EQ(road["centre"], 1);  // nothing collected yet: the first node
  EXPECT_TRUE(shows(a, "KASA ×3"));
  shot(a, "seviye_yolu_12");

  const std::size_t mark = a.history().size();
  ASSERT_TRUE(act(a, "road", {{"do", "claim"}, {"s", 1}}));
  auto answer = seen(a, "acc_islem_sonuc", mark);
  ASSERT_TRUE(answer) << a.history_text();
  ASSERT_TRUE((*answer)["ok"].get<bool>()) << answer->dump();
  const json odul = (*answer)["d"]["odul"];
  part_until(a, "road", [](const json& s) { return !s.value("waiting", true); });
  if (odul["tur"] == "elmas") {
    EXPECT_TRUE(shows(a, "+" + std::to_string(odul["n"].get<int>()) + " elmas"));
  }
  EXPECT_EQ(sent(a, "yol_al").size(), 1u);

  ASSERT_TRUE(act(a, "road", {{"do", "kasa"}}));
  part_until(a, "store", [](const json& s) { return s.value("open", false) && s["cat"] == "sandik"; });
  part_until(a, "road", [](const json& s) { return !s.value("open", true); });
}

TEST_F(ProgressionE2E, EnglishLeavesNoTextOfTheseScreensUntranslated) {
  DriverProcess c;
  const std::string me = signed_up(c, "en");
  ASSERT_TRUE(volkaro::test::set_level(server, me, 12));
  json eco = economy(c, [](const json& e) { return e.value("seviye", 0) == 12 && e["gorevler"].size() == 3; });
  ASSERT_TRUE(volkaro::test::set_quest_progress(server, me, eco["gorevler"][0]["k"], eco["gorevler"][0]["hedef"]));
  economy(c, [](const json& e) { return e["gorevler"][0]["ilerleme"] == e["gorevler"][0]["hedef"]; });

  open(c, {{"op", "open_inventory"}});
  json inv = part_until(c, "inventory", [](const json& s) { return s.value("open", false); });
  EXPECT_EQ(inv["counts"]["tumu"], 0);  // a new player owns no priced item
  EXPECT_EQ(inv["collection"], json({0, 140}));
  EXPECT_TRUE(shows(c, "NOTHING HERE"));
  shot(c, "envanter_bos_en");
  ASSERT_TRUE(act(c, "inv", {{"do", "tab"}, {"cat", "sapka"}}));
  part_until(c, "inventory", [](const json& s) { return s["cat"] == "sapka"; });
  ASSERT_TRUE(act(c, "inv", {{"do", "back"}}));
  part_until(c, "inventory", [](const json& s) { return !s.value("open", true); });

  open(c, {{"op", "open_quests"}, {"tab", 0}});
  part_until(c, "quests", [](const json& s) { return s.value("open", false) && s["rows"].size() == 3; });
  shot(c, "gorevler_en");
  ASSERT_TRUE(act(c, "quests", {{"do", "tab"}, {"i", 1}}));
  part_until(c, "quests", [](const json& s) { return s["tab"] == 1 && !s["rows"].empty(); });
  open(c, {{"op", "open_road"}});
  part_until(c, "road", [](const json& s) { return s.value("open", false); });
  shot(c, "seviye_yolu_en");

  auto u = c.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), T);
  ASSERT_TRUE(u);
  static const std::set<std::string> ours = {
      "ENVANTER", "TÜMÜ", "KARAKTER", "SAÇ", "SAKAL", "ŞAPKA", "DÖVME", "KIYAFET", "AKSESUAR", "HAREKET",
      "MAĞAZA", "BURASI BOŞ", "KASA AÇ", "OYNAT", "GİYİLİ", "%d parça", "  ·  çıkarıldı", "GÖREVLER",
      "BAŞARIMLAR", "GÜNLÜK ÖDÜL", "Seri: %d gün", "Her gün gir, ödül büyüsün", "%d. GÜN", "AL",
      "GÜNLÜK GÖREVLER", "Yenilenmesine", "AL  +%d", "ALINDI", "%d / %d ALINDI", "Görevler yükleniyor…",
      "Başarımlar yükleniyor…", "SEVİYE YOLU", "SEVİYE %d", "Oyna, seviye atla, ödül al", "KASA ×%d",
      "ALTIN KASA", "TAHTA KASA", "Seviye yolu yükleniyor…", "+%d elmas", "Zaten sendeydi: +%d elmas",
      "Ücretsiz kasa! Mağaza > Kasa'dan aç", "YENİ EŞYA!", "Hareket"};
  for (const json& x : (*u)["texts"]) EXPECT_EQ(ours.count(x.get<std::string>()), 0u) << x.get<std::string>();
}

}  // namespace
