// The main menu's social side against the real stand-in server, with three signed-up instances:
// a friend's invitation card in the waiting menu whose "KATIL" takes the player through the play
// gate into the friend's room; a second friend's invitation while the player waits in that lobby,
// which gives only the toast; a gift bought through the account protocol, which opens the pop-up;
// the friend rows' presence; and an English instance with none of these texts left untranslated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/catalog.h"
#include "engine/core/config_file.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_db.h"
#include "tests/support/test_env.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double T = 20.0;  // every wait on the instance's events or state, in game seconds

struct MenuSocialE2E : volkaro::test::WithServer {
  static bool ev_is(const json& e, const char* ev) { return e.value("ev", "") == ev; }

  std::string signed_up(DriverProcess& p, const std::string& dil) {
    const std::string handle = sign_up_new(p, dil, "ms", T);
    EXPECT_TRUE(p.send_and_wait({{"op", "menu"}, {"do", "kurallar"}}, "menu", json(), T));
    return handle;
  }
  // `from` asks, `to` accepts; returns once `to` lists `from` among its friends.
  static void befriend(DriverProcess& from, const std::string& hf, DriverProcess& to, const std::string& ht) {
    from.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "istek"}, {"handle", ht}}}});
    ASSERT_TRUE(to.wait_event("acc_request_received", T)) << to.history_text();
    to.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "kabul"}, {"handle", hf}}}});
    ASSERT_TRUE(to.until([&](const json& s) {
      for (const json& r : s["menu_social"]["rows"])
        if (r.value("handle", "") == hf) return true;
      return false;
    }, T)) << to.history_text();
  }
  // A random room code of the codes' own alphabet, so two runs never share a room.
  static std::string new_code() {
    static constexpr std::string_view ABC = "ABCDEFGHJKLMNPRSTUVYZ23456789";
    std::string c;
    for (std::uint8_t byte : eng::secure_random_bytes(4)) c += ABC[byte % ABC.size()];
    return c;
  }
  static void create_room(DriverProcess& p, const std::string& code, const std::string& name) {
    p.send({{"op", "join"}, {"code", code}, {"name", name}, {"create", true}});
    ASSERT_TRUE(p.until([&](const json& s) {
      return s.value("connected", false) && s.value("code", "") == code && s["flow"].value("in_lobby", false);
    }, T)) << p.history_text();
  }
  static json row_of(const json& s, const std::string& handle) {
    for (const json& r : s["menu_social"]["rows"])
      if (r.value("handle", "") == handle) return r;
    return json::object();
  }
  static bool any_text_has(DriverProcess& p, const std::string& piece) {
    auto r = p.send_and_wait({{"op", "texts"}}, "texts", json(), T);
    if (!r) return false;
    for (const json& l : (*r)["layers"])
      for (const json& t : l["texts"])
        if (t.is_string() && t.get<std::string>().find(piece) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MenuSocialE2E, InvitationCardJoinsLobbyInvitationToastsAndAGiftPopsUp) {
  DriverProcess a, b, c;
  const std::string ha = signed_up(a, "tr");
  const std::string hb = signed_up(b, "en");
  const std::string hc = signed_up(c, "tr");
  befriend(a, ha, b, hb);
  befriend(c, hc, b, hb);

  // B waits in the menu; A opens a room and its row on B's card says so, with a join button.
  const std::string room_a = new_code();
  create_room(a, room_a, "Ali");
  auto seen = until_state(b, [&](const json& s) { return row_of(s, ha).value("sub", "") == "Odada"; }, T);
  EXPECT_EQ(row_of(seen, ha).value("button", ""), "KATIL") << seen["menu_social"].dump();
  EXPECT_TRUE(seen.value("world_3d", true) == false) << "the shown menu keeps the world from drawing";

  // A invites B: the card holds A's code, and its button takes B through the gate into the room.
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "davet"}, {"handle", hb}, {"oda", room_a}}}});
  auto card = until_state(b, [&](const json& s) { return s["menu_social"].value("invite", "") == room_a; }, T);
  ASSERT_EQ(card["menu_social"].value("invite", ""), room_a) << b.history_text();
  wait(b, 0.5);  // the card's entrance
  auto click = b.send_and_wait({{"op", "click"}, {"node", "davet_katil"}}, "input", json(), T);
  ASSERT_TRUE(click && (*click)["ok"].get<bool>()) << b.history_text();
  auto in_a = until_state(b, [&](const json& s) {
    return s.value("connected", false) && s.value("code", "") == room_a && s["flow"].value("in_lobby", false);
  }, T);
  ASSERT_EQ(in_a.value("code", ""), room_a) << b.history_text();
  EXPECT_EQ(in_a["menu_social"].value("invite", "x"), "");
  EXPECT_TRUE(in_a.value("world_3d", false)) << "the hidden menu lets the world draw";

  // C invites B from another room while B waits in A's lobby: only the toast, no card.
  const std::string room_c = new_code();
  create_room(c, room_c, "Cem");
  c.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "davet"}, {"handle", hb}, {"oda", room_c}}}});
  ASSERT_TRUE(b.wait_for([&](const json& e) { return ev_is(e, "acc_invited") && e.value("code", "") == room_c; }, T))
      << b.history_text();
  bool toast = false;
  for (int i = 0; i < 30 && !toast; ++i) {
    toast = any_text_has(b, "(" + room_c + ")");
    if (!toast) wait(b, 0.1);
  }
  EXPECT_TRUE(toast) << "the lobby invitation's toast";
  auto after = b.state(T);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["menu_social"].value("invite", "x"), "");

  // A gift bought by A through the account protocol opens B's pop-up.
  ASSERT_TRUE(volkaro::test::give_gems(server, ha, 1000));
  ASSERT_TRUE(volkaro::test::set_level(server, ha, 5));
  a.send({{"op", "account"}, {"do", "send"}, {"msg", {{"t", "ekonomi"}}}});
  ASSERT_TRUE(a.wait_for([](const json& e) { return ev_is(e, "acc_economy_changed") && e["elmas"] == 1000; }, T))
      << a.history_text();
  a.send({{"op", "account"},
          {"do", "send"},
          {"msg", {{"t", "hediye"}, {"handle", hb}, {"kat", "sapka"}, {"id", "kovboy"},
                   {"fiyat", Catalog::price("sapka", "kovboy")}}}});
  auto gift = until_state(b, [](const json& s) { return s["menu_social"].value("gifts", 0) == 1; }, T);
  EXPECT_EQ(gift["menu_social"].value("gifts", 0), 1) << b.history_text();

  // Nothing B was shown of the menu's social side was left untranslated.
  auto un = b.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), T);
  ASSERT_TRUE(un);
  for (const char* key : {"ARKADAŞLAR", "ARKADAŞ EKLE", "Odada", "Çevrimiçi", "Çevrimdışı", "KATIL", "ODA DAVETİ",
                          "%s seni odasına çağırıyor", "%s seni odasına çağırıyor (%s)", "%s SANA HEDİYE GÖNDERDİ!",
                          "YENİ İSTEK", "BİRLİKTE OYNA", "Maçta", "İZLE"})
    for (const json& t : (*un)["texts"]) EXPECT_NE(t, key) << "untranslated: " << key;

  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
  EXPECT_EQ(c.stop(), 0) << c.log();
}

}  // namespace

namespace {

// Pictures of the menu with a generated character, a friends list holding every presence and
// the request row, at three window sizes, with a notch on the left, at the lowest and the highest
// quality; the invitation card; a gift pop-up with its thumbnail; the code dialog lifted above a
// 300-px keyboard. The friends' records are played to the account client as the server sends them.
struct MenuPictures : volkaro::test::WithServer, ::testing::WithParamInterface<const char*> {
  static void menu_op(DriverProcess& p, json c) {
    c["op"] = "menu";
    auto r = p.send_and_wait(c, "menu", json(), T);
    ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << c.dump() << p.history_text();
  }
  static void window(DriverProcess& p, int w, int h) {
    ASSERT_TRUE(p.send_and_wait({{"op", "window"}, {"w", w}, {"h", h}}, "window", json(), T)) << p.history_text();
  }
  static void shot(DriverProcess& p, const std::string& name) {
    wait(p, 1.0);
    volkaro::test::take_shot(p, name);
  }
  // An instance whose saved profile has that quality and a dressed character.
  void start(DriverProcess& p, int kalite, std::vector<std::string> args) {
    const std::string dir = volkaro::test::make_temp_dir("menu_resim");
    eng::ConfigFile cfg;
    cfg.set_value("oyuncu", "ad", "Kerem");
    cfg.set_value("oyuncu", "gorunum",
                  json{{"govde", "erkek"}, {"sac", "asker"}, {"sakal", "keci"}, {"kiyafet", "mavi"},
                       {"sapka", "kep"}, {"aksesuar", "gunes"}, {"ten", 1}});
    cfg.set_value("oyuncu", "ayarlar", json{{"kalite", kalite}, {"kalite_oto", false}, {"kurallar", true}});
    ASSERT_TRUE(cfg.save(dir + "/profil.cfg"));
    args.push_back(std::string("dil=") + GetParam());
    ASSERT_TRUE(p.start(server.ws_url(), dir, args)) << p.log();
    ASSERT_TRUE(p.until([](const json& s) { return s["account"].value("ben_geldi", false); })) << p.history_text();
    menu_op(p, {{"do", "hesap"},
                {"kayit",
                 {{"t", "liste"},
                  {"friends",
                   json::array({{{"handle", "ayse_k"}, {"name", "Ayşe"}, {"online", true}, {"room", "KLMN"}, {"oyun", true}},
                                {{"handle", "bora"}, {"name", ""}, {"online", true}, {"room", "PRST"}, {"oyun", false}},
                                {{"handle", "cem34"}, {"name", "Cem"}, {"online", true}, {"room", ""}, {"oyun", false}},
                                {{"handle", "deniz"}, {"name", "Deniz"}, {"online", false}, {"room", ""}, {"oyun", false}}})},
                  {"incoming", json::array({{{"handle", "efe"}, {"name", "Efe"}}, {{"handle", "fatma"}, {"name", ""}}})},
                  {"outgoing", json::array()}}}});
    auto st = until_state(p, [](const json& s) { return s["menu_social"]["rows"].size() == 4; }, T);
    ASSERT_EQ(st["menu_social"]["rows"].size(), 4u) << st["menu_social"].dump();
    EXPECT_EQ(st["menu_social"].value("requests", 0), 2);
  }
};

TEST_P(MenuPictures, SizesQualitiesCardGiftAndLift) {
  const std::string dil = GetParam();
  {
    DriverProcess p;
    start(p, 2, {"klavye=300"});
    window(p, 1280, 720);
    shot(p, "menu_1280_q2_" + dil);
    auto st = p.state(T);
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)["menu_layout"].value("kenar", 0.0), 32.0);
    EXPECT_FALSE((*st).value("world_3d", true));
    window(p, 1920, 1080);
    shot(p, "menu_1920_q2_" + dil);
    window(p, 1000, 720);
    shot(p, "menu_1000_q2_" + dil);
    window(p, 1280, 720);
    menu_op(p, {{"do", "hesap"}, {"kayit", {{"t", "davet_geldi"}, {"handle", "bora"}, {"name", ""}, {"oda", "PRST"}}}});
    shot(p, "menu_davet_" + dil);
    menu_op(p, {{"do", "hesap"},
                {"kayit", {{"t", "hediye_geldi"}, {"kat", "sapka"}, {"id", "kovboy"}, {"ad", "Ayşe"}, {"handle", "ayse_k"}}}});
    // The thumbnail is photographed off screen in a frame the driver draws (it draws only for
    // pictures): one picture for that, then the one with the thumbnail.
    shot(p, "menu_hediye_once_" + dil);
    auto pic = until_state(p, [](const json& s) { return s["menu_social"].value("gift_pictures", 0) == 1; }, T);
    EXPECT_EQ(pic["menu_social"].value("gift_pictures", 0), 1) << pic["menu_social"].dump();
    shot(p, "menu_hediye_" + dil);
    auto tap = p.send_and_wait({{"op", "click"}, {"node", "odul"}}, "input", json(), T);
    ASSERT_TRUE(tap && (*tap)["ok"].get<bool>()) << p.history_text();
    until_state(p, [](const json& s) { return s["menu_social"].value("gifts", 1) == 0; }, T);
    menu_op(p, {{"do", "kod"}});
    auto lifted = until_state(p, [](const json& s) { return s["menu_layout"].value("lift", 0.0) > 50; }, T);
    EXPECT_GT(lifted["menu_layout"].value("lift", 0.0), 50) << lifted["menu_layout"].dump();
    shot(p, "menu_kod_klavye_" + dil);
    auto un = p.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), T);
    ASSERT_TRUE(un);
    if (dil == "en")
      for (const json& t : (*un)["texts"]) ADD_FAILURE() << "untranslated: " << t;
    EXPECT_EQ(p.stop(), 0) << p.log();
  }
  {
    DriverProcess p;
    start(p, 0, {"centik=60,0,0,0"});
    window(p, 1280, 720);
    shot(p, "menu_centik_q0_" + dil);
    auto st = p.state(T);
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)["menu_layout"].value("kenar", 0.0), 68.0);
    EXPECT_EQ(p.stop(), 0) << p.log();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuPictures, ::testing::Values("tr", "en"));

}  // namespace
