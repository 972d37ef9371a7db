// Headless game instances against the real stand-in server: joining by code, a one-game match
// with a bot, play again, leaving, the quick match, a drop and rejoin, and a second device with
// the same account.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "scripts/online/net.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

struct RoomFlow : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }

  // A saved picture is a PNG file of some substance (a blank frame compresses to almost nothing).
  static void expect_picture(const DriverProcess& p, const json& shot) {
    if (!p.history().front().value("drawing", false)) return;  // no display: nothing is drawn
    ASSERT_TRUE(shot["ok"].get<bool>()) << shot.dump() << p.log();
    const std::string path = shot["path"];
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 2000u) << path;
  }
  // The room's player list as the instance holds it (it stays, unlike its change events).
  static bool players_count(const json& s, std::size_t n) { return s["players"].is_array() && s["players"].size() == n; }
  // A creates a room, B joins it by code; both see each other.
  void two_in_a_room(DriverProcess& a, DriverProcess& b, const std::string& code) {
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"}));
    ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=en"}));
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed");
    ASSERT_TRUE(wa) << a.history_text() << a.log();
    EXPECT_TRUE((*wa)["host"].get<bool>());
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    ASSERT_TRUE(b.wait_event("welcomed")) << b.history_text() << b.log();
    ASSERT_TRUE(a.until([](const json& s) { return players_count(s, 2); })) << a.history_text();
    // The host starts once everyone else is ready.
    b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
    ASSERT_TRUE(a.until([](const json& s) {
      if (!players_count(s, 2)) return false;
      for (const auto& p : s["players"])
        if (!p.value("host", false) && !p.value("r", false)) return false;
      return true;
    })) << a.history_text();
  }
};

TEST_F(RoomFlow, JoinByCodePlayAOneGameMatchWithABotPlayAgainAndLeave) {
  DriverProcess a, b;
  const std::string code = Net::new_code();
  two_in_a_room(a, b, code);
  auto sb = b.state();
  ASSERT_TRUE(sb);
  EXPECT_EQ((*sb)["players"].size(), 2u);
  EXPECT_EQ((*sb)["code"], code);
  // Before the match both stand in the hall, each at the slot of its cell.
  for (DriverProcess* p : {&a, &b}) {
    auto st = p->state();
    ASSERT_TRUE(st);
    const json& f = (*st)["flow"];
    EXPECT_TRUE(f["in_hall"].get<bool>()) << f.dump();
    const int slot = (*p->seen_or_wait("welcomed"))["cell"];
    const float x = -40.0f - 2.0f + 1.3f * static_cast<float>(slot % 4), z = 3.0f + static_cast<float>(slot / 4);
    EXPECT_NEAR(f["player"][0].get<float>(), x, 0.1f) << f.dump();
    EXPECT_NEAR(f["player"][2].get<float>(), z, 0.1f) << f.dump();
  }

  a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
  ASSERT_TRUE(b.until([](const json& s) { return players_count(s, 3); })) << b.history_text();

  // The waiting hall as the host sees it.
  auto lobby_shot = a.send_and_wait({{"op", "shot"}, {"name", "lobi"}}, "shot");
  ASSERT_TRUE(lobby_shot);
  expect_picture(a, *lobby_shot);

  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
  // At the start both move from the hall into their own cells; the unused cells go dark.
  for (DriverProcess* p : {&a, &b}) {
    auto started = p->wait_event("started", limit::flow);
    ASSERT_TRUE(started) << p->history_text();
    const json& f = (*started)["flow"];
    const int own = (*p->seen_or_wait("welcomed"))["cell"];
    EXPECT_EQ(f["my_cell"], own);
    EXPECT_EQ(f["in_cell"], own) << f.dump();
    EXPECT_FALSE(f["in_hall"].get<bool>());
    EXPECT_FALSE(f["in_lobby"].get<bool>());
    EXPECT_FALSE(f["lobby_panel"].get<bool>());
    EXPECT_TRUE(f["playing"].get<bool>() && f["online"].get<bool>());
    EXPECT_EQ(f["detailed"], json::array({own}));
    // Three players in cells 0..2: cells 3 to 7 are locked.
    EXPECT_EQ(f["locked"], json::array({3, 4, 5, 6, 7}));
  }
  auto cell_shot = b.send_and_wait({{"op", "shot"}, {"name", "hucre"}}, "shot");
  ASSERT_TRUE(cell_shot);
  expect_picture(b, *cell_shot);
  for (DriverProcess* p : {&a, &b}) {
    auto secret = p->wait_event("game_secret", limit::flow);
    ASSERT_TRUE(secret) << p->history_text();
    EXPECT_EQ((*secret)["d"]["task"], "tahta");
    if ((*secret)["d"].value("yazan", false)) p->send({{"op", "send"}, {"msg", {{"t", "karar"}, {"v", "Kilit"}}}});
  }
  for (DriverProcess* p : {&a, &b}) {
    auto st = p->seen_or_wait("game_state", limit::flow);
    ASSERT_TRUE(st) << p->history_text();
    EXPECT_EQ((*st)["d"]["title"], "KARA TAHTA");
    for (const auto& id : (*st)["d"]["players"]) EXPECT_TRUE(id.is_number_integer());
    EXPECT_TRUE((*st)["flow"]["game_on"].get<bool>());
    EXPECT_EQ((*st)["flow"]["game_alive"], (*st)["d"]["players"]);
    ASSERT_TRUE(p->wait_event("game_result", limit::flow)) << p->history_text();
    auto over = p->wait_event("game_over", limit::game);
    ASSERT_TRUE(over) << p->history_text();
    EXPECT_EQ((*over)["d"]["oyunlar"].size(), 1u);
    EXPECT_FALSE((*over)["flow"]["game_on"].get<bool>());
  }
  auto after = b.state();
  ASSERT_TRUE(after);
  EXPECT_FALSE((*after)["in_game"].get<bool>());

  // Play again (the match-end screen's button): B is back in the hall at once, and the server takes
  // B off the match-end screen.
  auto again = b.send_and_wait({{"op", "tekrar"}}, "state", {{"op", "state"}});
  ASSERT_TRUE(again);
  EXPECT_TRUE((*again)["flow"]["in_lobby"].get<bool>());
  EXPECT_TRUE((*again)["flow"]["in_hall"].get<bool>());
  EXPECT_EQ((*again)["flow"]["locked"], json::array());
  // After the match every cell is at rest.
  ASSERT_EQ((*again)["flow"]["cells"].size(), 8u);
  for (const auto& c : (*again)["flow"]["cells"]) {
    EXPECT_FALSE(c["door_open"].get<bool>() || c["door_busy"].get<bool>() || c["ringing"].get<bool>()) << c.dump();
    EXPECT_TRUE(c["power"].get<bool>() && c["handset_home"].get<bool>()) << c.dump();
    EXPECT_FALSE(c["locker_open"].get<bool>() || c["locked"].get<bool>()) << c.dump();
    EXPECT_EQ(c["fuse_state"], "normal");
    EXPECT_EQ(c["board"], "");
  }
  const int b_id = (*after)["id"];
  ASSERT_TRUE(a.until([&](const json& s) {
    for (const auto& p : s["players"])
      if (p["id"] == b_id) return !p.value("ms", false);
    return false;
  })) << a.history_text();

  // Leaving from the lobby panel reloads the root scene into the menu.
  b.send({{"op", "lobby_leave"}});
  ASSERT_TRUE(a.until([](const json& s) { return players_count(s, 2); })) << a.history_text();
  auto reloaded = b.wait_event("reloaded", limit::flow);
  ASSERT_TRUE(reloaded) << b.history_text() << b.log();
  EXPECT_TRUE((*reloaded)["flow"]["menu"].get<bool>());
  EXPECT_FALSE((*reloaded)["flow"]["playing"].get<bool>());
  EXPECT_TRUE((*reloaded)["flow"]["menu_cam"].get<bool>());
  auto gone = b.state();
  ASSERT_TRUE(gone);
  EXPECT_TRUE((*gone)["bitti"].get<bool>());
  EXPECT_EQ((*gone)["code"], "");
  for (const auto& e : b.history()) EXPECT_NE(e.value("ev", ""), "failed") << e.dump();
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(RoomFlow, QuickMatchJoinsAPublicRoom) {
  DriverProcess c;
  ASSERT_TRUE(c.start(server.ws_url(), {}, {"dil=tr"}));
  c.send({{"op", "quick_match"}, {"name", "Hızlı"}});
  auto w = c.wait_event("welcomed", limit::flow);
  ASSERT_TRUE(w) << c.history_text() << c.log();
  EXPECT_TRUE((*w)["flow"]["in_lobby"].get<bool>());
  EXPECT_TRUE((*w)["flow"]["in_hall"].get<bool>());
  auto st = c.state();
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["code"].get<std::string>().size(), 4u);
  EXPECT_EQ((*st)["flow"]["hall_code"], (*st)["code"]);
}

TEST_F(RoomFlow, TheHallBoardShowsTheRoomCodeAndFollowsASecondPlayerJoining) {
  DriverProcess a, b;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"}));
  ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=en"}));
  const std::string code = Net::new_code();
  a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true}, {"ayar", {{"max", 6}}}});
  ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text() << a.log();
  // The room's settings follow the welcome; the board takes the limit from them.
  std::optional<json> one;
  for (int i = 0; i < 50; ++i) {
    one = a.state();
    ASSERT_TRUE(one);
    if ((*one)["flow"]["hall_count"] == "1/6 oyuncu") break;
    a.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited");
  }
  EXPECT_EQ((*one)["flow"]["hall_code"], code);
  EXPECT_EQ((*one)["flow"]["hall_count"], "1/6 oyuncu");
  b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
  ASSERT_TRUE(b.wait_event("welcomed")) << b.history_text() << b.log();
  ASSERT_TRUE(a.until([](const json& s) { return players_count(s, 2); })) << a.history_text();
  auto two = a.state();
  ASSERT_TRUE(two);
  EXPECT_EQ((*two)["flow"]["hall_code"], code);
  EXPECT_EQ((*two)["flow"]["hall_count"], "2/6 oyuncu");
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(RoomFlow, ServerGoneInTheHallShowsTheTextThenReturnsToTheMenu) {
  DriverProcess c;
  ASSERT_TRUE(c.start(server.ws_url(), {}, {"dil=tr"}));
  c.send({{"op", "join"}, {"code", Net::new_code()}, {"name", "Yalnız"}, {"create", true}});
  ASSERT_TRUE(c.wait_event("welcomed", limit::flow)) << c.history_text() << c.log();
  server.kill_hard();
  auto f = c.wait_event("failed", limit::flow);
  ASSERT_TRUE(f) << c.history_text();
  EXPECT_EQ((*f)["m"], "Sunucuyla bağlantı koptu.");
  EXPECT_TRUE((*f)["flow"]["pending_menu"].get<bool>());
  const json& toasts = (*f)["flow"]["toasts"];
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back(), "Sunucuyla bağlantı koptu.");
  auto menu = c.wait_event("reloaded", limit::flow);
  ASSERT_TRUE(menu) << c.history_text() << c.log();
  EXPECT_TRUE((*menu)["flow"]["menu"].get<bool>());
  EXPECT_FALSE((*menu)["flow"]["online"].get<bool>());
}

TEST_F(RoomFlow, SoloPlayTakesTheFirstCellAndLocksTheUnusedOnes) {
  DriverProcess c;
  ASSERT_TRUE(c.start(server.ws_url(), {}, {"dil=tr"}));
  auto st = c.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}});
  ASSERT_TRUE(st) << c.history_text();
  const json& f = (*st)["flow"];
  EXPECT_TRUE(f["playing"].get<bool>());
  EXPECT_FALSE(f["online"].get<bool>());
  EXPECT_EQ(f["in_cell"], 0);
  EXPECT_EQ(f["locked"], json::array({2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(f["menu"].get<bool>());
  EXPECT_FALSE(f["menu_cam"].get<bool>());
  auto shot = c.send_and_wait({{"op", "shot"}, {"name", "solo"}}, "shot");
  ASSERT_TRUE(shot);
  expect_picture(c, *shot);
}

TEST_F(RoomFlow, DropDuringAMatchRejoinsIntoTheSameSeat) {
  DriverProcess a, b;
  two_in_a_room(a, b, Net::new_code());
  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
  ASSERT_TRUE(b.wait_event("started", limit::flow));
  auto before = b.state();
  ASSERT_TRUE(before);
  b.send({{"op", "drop"}});
  auto rc = b.wait_event("reconnecting", limit::flow);
  ASSERT_TRUE(rc) << b.history_text();
  EXPECT_NEAR((*rc)["left"].get<double>(), 45.0, 0.5);
  // The overlay counts down over the own cell.
  EXPECT_TRUE((*rc)["flow"]["reconnect"].get<bool>());
  EXPECT_EQ((*rc)["flow"]["in_cell"], (*before)["cell"]);
  auto back = b.wait_event("rejoined", limit::flow);
  ASSERT_TRUE(back) << b.history_text() << b.log();
  EXPECT_EQ((*back)["id"], (*before)["id"]);
  EXPECT_EQ((*back)["cell"], (*before)["cell"]);
  EXPECT_FALSE((*back)["flow"]["reconnect"].get<bool>());
  EXPECT_FALSE((*back)["flow"]["in_lobby"].get<bool>());
  EXPECT_EQ((*back)["flow"]["in_cell"], (*before)["cell"]);
  for (const auto& e : b.history()) EXPECT_NE(e.value("ev", ""), "failed") << e.dump();
}

TEST_F(RoomFlow, SameAccountOnASecondDeviceEndsTheFirstForGood) {
  DriverProcess a, b, a2;
  const std::string code = Net::new_code();
  two_in_a_room(a, b, code);
  // A second instance on A's folder shares A's token.
  ASSERT_TRUE(a2.start(server.ws_url(), a.user_dir(), {"dil=tr"}));
  a2.send({{"op", "join"}, {"code", code}, {"name", "Ali"}});
  auto f = a.wait_event("failed", limit::flow);
  ASSERT_TRUE(f) << a.history_text();
  EXPECT_EQ((*f)["m"], "Hesabın başka cihazda açıldı.");
  auto st = a.state();
  ASSERT_TRUE(st);
  EXPECT_TRUE((*st)["bitti"].get<bool>());
  // In the lobby the text shows as a toast, then the root scene goes back to the menu for good.
  EXPECT_TRUE((*f)["flow"]["pending_menu"].get<bool>());
  auto menu = a.wait_event("reloaded", limit::flow);
  ASSERT_TRUE(menu) << a.history_text() << a.log();
  EXPECT_TRUE((*menu)["flow"]["menu"].get<bool>());
  EXPECT_FALSE((*menu)["flow"]["playing"].get<bool>());
}

}  // namespace
