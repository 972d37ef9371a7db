// The match-end screen on headless instances: a one-game match with a bot ends on both screens,
// one player plays again (and the other sees the tag), the other leaves; a press during the
// reveal makes the show fast; English shows no untranslated text of the screen. Also the pictures
// of recorded matches of two and eight games.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "scripts/online/net.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

const std::set<std::string> SCREEN_TEXTS = {"MAÇ SONU", "TOPLAM",     "LOBİDE",      "ÇIKTI",     "KAZANDIN!",
                                            "KAZANAN",  "ÇIKIŞ",      "TEKRAR OYNA", "KARA TAHTA"};

// Asks for the state until `pred` holds on its match-end record (or the time runs out).
std::optional<json> screen_until(DriverProcess& p, const std::function<bool(const json&)>& pred, double limit = 30) {
  for (double t = 0; t < limit; t += 0.25) {
    auto st = p.state();
    if (!st) return std::nullopt;
    const json ms = (*st)["game_ui"]["mac_sonu"];
    if (!ms.is_null() && pred(ms)) return *st;
    p.send_and_wait({{"op", "wait"}, {"s", 0.25}}, "waited");
  }
  return std::nullopt;
}

bool players_count(const json& e, std::size_t n) {
  return e.value("ev", "") == "players_changed" && e["players"].size() == n;
}

void expect_picture(const DriverProcess& p, const std::optional<json>& shot) {
  ASSERT_TRUE(shot);
  if (!p.history().front().value("drawing", false)) return;  // no display: nothing is drawn
  ASSERT_TRUE((*shot)["ok"].get<bool>()) << shot->dump() << p.log();
  EXPECT_GT(std::filesystem::file_size((*shot)["path"].get<std::string>()), 20000u);
}

}  // namespace

struct MacSonuE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.05"})) << server.error(); }
};

TEST_F(MacSonuE2E, BothSeeTheTableOnePlaysAgainTheOtherLeaves) {
  DriverProcess a, b;
  ASSERT_TRUE(a.start(server.ws_url()));
  ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=en"}));
  const std::string code = Net::new_code();
  a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
          {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
  ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text() << a.log();
  b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
  auto wb = b.wait_event("welcomed");
  ASSERT_TRUE(wb) << b.history_text() << b.log();
  const int b_id = (*wb)["id"];
  ASSERT_TRUE(a.wait_for([](const json& e) { return players_count(e, 2); })) << a.history_text();
  b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
  a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
  // The start waits until the host has seen the bot and the other player ready: the two come over
  // two connections, in either order.
  ASSERT_TRUE(a.wait_for([](const json& e) {
    if (!players_count(e, 3)) return false;
    for (const auto& p : e["players"])
      if (!p.value("host", false) && !p.value("bot", false) && !p.value("r", false)) return false;
    return true;
  })) << a.history_text();
  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}}}});
  for (DriverProcess* p : {&a, &b}) {
    auto secret = p->wait_event("game_secret", limit::flow);
    ASSERT_TRUE(secret) << p->history_text();
    if ((*secret)["d"].value("yazan", false)) p->send({{"op", "send"}, {"msg", {{"t", "karar"}, {"v", "Kilit"}}}});
  }
  json over;
  for (DriverProcess* p : {&a, &b}) {
    auto o = p->wait_event("game_over", limit::game);
    ASSERT_TRUE(o) << p->history_text();
    over = (*o)["d"];
  }
  json ids = json::array();
  for (const auto& r : over["table"]) ids.push_back(r["id"]);
  ASSERT_EQ(ids.size(), 3u);

  // A presses during the row reveal: the rest of A's show runs fast.
  auto revealing = screen_until(a, [](const json& ms) { return ms["revealed"].get<int>() >= 1; });
  ASSERT_TRUE(revealing) << a.history_text();
  EXPECT_EQ((*revealing)["game_ui"]["mac_sonu"]["rows"], ids) << "the server's table, in its order";
  EXPECT_FALSE((*revealing)["game_ui"]["mac_sonu"]["winner_step"].get<bool>());
  a.send_and_wait({{"op", "click"}, {"at", {640, 360}}}, "input");

  // B's show runs at its own pace up to the buttons, with the countdown badge.
  auto b_done = screen_until(b, [](const json& ms) { return ms["buttons"].get<bool>(); });
  ASSERT_TRUE(b_done) << b.history_text();
  const json& bms = (*b_done)["game_ui"]["mac_sonu"];
  EXPECT_EQ(bms["rows"], ids);
  EXPECT_TRUE(bms["winner_step"].get<bool>());
  EXPECT_NEAR(bms["crown_landed"].get<double>(), 0.95, 0.25);
  EXPECT_GT(bms["badge"].get<int>(), 0);
  EXPECT_LE(bms["badge"].get<int>(), 30);

  auto a_done = screen_until(a, [](const json& ms) { return ms["buttons"].get<bool>(); });
  ASSERT_TRUE(a_done) << a.history_text();
  EXPECT_TRUE((*a_done)["game_ui"]["mac_sonu"]["fast"].get<bool>());
  EXPECT_LT((*a_done)["game_ui"]["mac_sonu"]["crown_landed"].get<double>(), 0.4);

  // B plays again; A's screen tags B as back in the lobby.
  auto pressed = b.send_and_wait({{"op", "press"}, {"text", "TEKRAR OYNA"}}, "pressed");
  ASSERT_TRUE(pressed);
  EXPECT_TRUE((*pressed)["ok"].get<bool>()) << b.history_text();
  auto lobby = b.state();
  for (int k = 0; k < 20 && lobby && !(*lobby)["flow"]["in_lobby"].get<bool>(); ++k) {
    b.send_and_wait({{"op", "wait"}, {"s", 0.25}}, "waited");
    lobby = b.state();
  }
  ASSERT_TRUE(lobby) << b.history_text() << b.log();
  EXPECT_TRUE((*lobby)["flow"]["in_lobby"].get<bool>());
  EXPECT_TRUE((*lobby)["game_ui"]["mac_sonu"].is_null());
  const std::string b_key = std::to_string(b_id);
  auto tagged = screen_until(a, [&](const json& ms) { return ms["tags"].value(b_key, "") == "lobi"; });
  ASSERT_TRUE(tagged) << a.history_text();
  EXPECT_EQ((*tagged)["game_ui"]["mac_sonu"]["tags"].size(), 1u) << "no tag on the own row or the bot";

  // The English instance asked for no text of the screen that the tables lack.
  for (const auto& pair : (*lobby)["untranslated"]) EXPECT_EQ(SCREEN_TEXTS.count(pair[1].get<std::string>()), 0u) << pair;

  // A leaves: the scene reloads into the menu.
  const std::size_t before_leave = a.history().size();
  auto left = a.send_and_wait({{"op", "press"}, {"text", "ÇIKIŞ"}}, "pressed");
  ASSERT_TRUE(left);
  EXPECT_TRUE((*left)["ok"].get<bool>());
  // The reload can come before the press's own answer.
  auto reloaded = a.seen_since_or_wait(before_leave, "reloaded", limit::flow);
  ASSERT_TRUE(reloaded) << a.history_text() << a.log();
  EXPECT_TRUE((*reloaded)["flow"]["menu"].get<bool>());
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(MacSonuE2E, RecordedMatchesArePictured) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url()));
  auto match = [](int games, int rows) {
    static const char* names[] = {"KARA TAHTA", "KISA DEVRE", "KİM KİM?", "YALANCI",
                                  "RUS RULETİ", "C4",         "ORTALAMA SAYI", "PROJEKTÖR AVI"};
    static const char* tasks[] = {"tahta", "devre", "kimkim", "yalanci", "rulet", "c4", "ortalama", "projektor"};
    static const char* people[] = {"Ali", "Zeynep", "Mehmet Can", "Ece", "Bot Yusuf", "Deniz"};
    json oyunlar = json::array(), table = json::array();
    for (int g = 0; g < games; ++g) oyunlar.push_back({{"ad", names[g % 8]}, {"task", tasks[g % 8]}});
    for (int r = 0; r < rows; ++r) {
      json pts = json::array();
      int total = 0;
      for (int g = 0; g < games; ++g) {
        const int v = ((r * 7 + g * 3) % 5) - 1 + (rows - r);
        pts.push_back(v);
        total += v;
      }
      table.push_back({{"id", r + 1}, {"name", people[r % 6]}, {"score", total}, {"p", pts}, {"left", r == 3}});
    }
    return json{{"t", "bitti"}, {"winner", 1}, {"rounds", games}, {"donus", 30}, {"oyunlar", oyunlar}, {"table", table}};
  };
  const json players = {{{"id", 1}}, {{"id", 2}}, {{"id", 3}, {"ms", true}}, {{"id", 5}, {"bot", true}}};

  // Two games: mid-reveal, then the winner with the crown on the head.
  p.send_and_wait({{"op", "mac_sonu_ac"}, {"d", match(2, 4)}, {"me", 1}, {"players", players}}, "mac_sonu_ac");
  ASSERT_TRUE(screen_until(p, [](const json& ms) { return ms["revealed"].get<int>() >= 2; }));
  expect_picture(p, p.send_and_wait({{"op", "shot"}, {"name", "mac_sonu_tablo"}}, "shot"));
  ASSERT_TRUE(screen_until(p, [](const json& ms) { return !ms["crown_landed"].is_null(); }));
  p.send_and_wait({{"op", "wait"}, {"s", 0.6}}, "waited");
  expect_picture(p, p.send_and_wait({{"op", "shot"}, {"name", "mac_sonu_kazandin"}}, "shot"));
  auto done = screen_until(p, [](const json& ms) { return ms["buttons"].get<bool>(); });
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["game_ui"]["mac_sonu"]["tags"], json({{"2", "lobi"}, {"4", "cikti"}}));
  expect_picture(p, p.send_and_wait({{"op", "shot"}, {"name", "mac_sonu_iki_oyun"}}, "shot"));

  // Eight games and six rows: the narrow columns.
  p.send_and_wait({{"op", "mac_sonu_ac"}, {"d", match(8, 6)}, {"me", 3}, {"players", players}}, "mac_sonu_ac");
  ASSERT_TRUE(screen_until(p, [](const json& ms) { return ms["buttons"].get<bool>(); }, 40));
  expect_picture(p, p.send_and_wait({{"op", "shot"}, {"name", "mac_sonu_sekiz_oyun"}}, "shot"));
  EXPECT_EQ(p.stop(), 0) << p.log();
}
