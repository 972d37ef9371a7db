// The rows of the wiring tables that send room messages, checked against the real stand-in
// server: a started root scene joins a room, a second player watches over a plain WebSocket.
#include <gtest/gtest.h>

#include "common/catalog.h"
#include "tests/scripts/main_fixture.h"
#include "tests/support/server_fixture.h"
#include "tests/support/ws_client.h"

using nlohmann::json;
using namespace volkaro::test;

namespace {

struct RoomMain : StartedMain {
  ServerProcess server;
  WsClient other;
  std::string code;

  std::vector<std::string> user_args() const override { return {"isitma=0", "oyunlar=tahta", "server=ws://127.0.0.1:1"}; }

  void SetUp() override {
    StartedMain::SetUp();
    if (HasFatalFailure()) return;
    // Games run at a tenth of their time, so a match reaches the phase where every player decides.
    ASSERT_TRUE(server.start({"--hiz", "0.1"})) << server.error();
    frame_sleep_ms = 5;
    Net* n = main->net.get();
    n->server_url = server.ws_url();
    code = Net::new_code();
    n->join(code, "Ev", true);
    ASSERT_TRUE(run_until([&] { return n->connected && n->my_id > 0; }, 1000));
    main->online = true;

    // The second player joins the same room with a device token of its own.
    Net addr;
    addr.server_url = server.ws_url();
    addr.account_token = std::string(32, 'b');
    ASSERT_TRUE(other.connect(addr.join_url(code, "Misafir", false, "", false, json::object(), false)))
        << other.last_error();
    ASSERT_TRUE(other.read_text_until([](const std::string& t) { return t.find("\"hosgeldin\"") != std::string::npos; }));
    ASSERT_TRUE(run_until([&] { return n->players.size() == 2; }, 1000));
  }
  void TearDown() override {
    other.close();
    StartedMain::TearDown();
    server.stop();
  }
  // Lets the game run while the other player waits for a message of type t.
  std::optional<json> other_reads(const std::string& t, double seconds = 5.0) {
    frames(5);
    auto got = other.read_text_until(
        [&](const std::string& text) {
          auto j = json::parse(text, nullptr, false);
          return j.is_object() && j.value("t", "") == t;
        },
        seconds);
    if (!got) return std::nullopt;
    return json::parse(*got);
  }
  const json* my_entry() const {
    for (const json& p : main->net->players)
      if (p.value("id", 0) == main->net->my_id) return &p;
    return nullptr;
  }
  int bots() const {
    int n = 0;
    for (const json& p : main->net->players) n += p.value("bot", false) ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(RoomMain, EmoteGoesOutWhenAcceptedAndDurWhenItStops) {
  main->real_emote = true;
  main->_do_emote("selam");
  auto e = other_reads("emote");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["e"], "selam");
  EXPECT_EQ((*e)["id"], main->net->my_id);

  main->player->emote_stopped.emit();
  e = other_reads("emote");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["e"], "dur");

  // A refused emote sends nothing: the next emote the other player sees is the accepted one after it.
  main->phone_state = Phone::DIALING;
  main->_do_emote("super");
  main->phone_state = Phone::IDLE;
  main->_do_emote("evet");
  e = other_reads("emote");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["e"], "evet");
}

TEST_F(RoomMain, LobbyControlsReachTheServer) {
  main->hud->lobby_ready.emit(true);
  EXPECT_TRUE(run_until([&] {
    const json* me = my_entry();
    return me && me->value("r", false);
  }));
  main->hud->lobby_bot.emit(true);
  EXPECT_TRUE(run_until([&] { return bots() == 1; }));
  main->hud->lobby_bot.emit(false);
  EXPECT_TRUE(run_until([&] { return bots() == 0; }));
}

TEST_F(RoomMain, StartCarriesTheGameListAndTheMatchMessagesComeBack) {
  ASSERT_TRUE(other.send_text(json({{"t", "hazir"}, {"on", true}}).dump()));
  main->hud->lobby_ready.emit(true);
  frames(10);
  main->hud->lobby_start.emit();
  ASSERT_TRUE(other_reads("basladi", 10.0)) << server.log();
  // The game list of the oyunlar= argument went with it: the first game is the chalkboard task.
  auto state = other_reads("oyun", 15.0);
  ASSERT_TRUE(state) << server.log();
  EXPECT_EQ((*state)["task"], "tahta");
  EXPECT_TRUE(run_until([&] { return main->traced("_on_started"); }, 600));
  // The chalkboard takes a word from its writer at once and from everybody once the calls begin:
  // wait for a state in which this player's word counts.
  const int me = main->net->my_id;
  auto may_decide = [&] {
    for (const auto& c : main->calls) {
      if (c.rfind("_on_game_state ", 0) != 0) continue;
      const json d = json::parse(c.substr(15), nullptr, false);
      if (d.is_object() && (d.value("phase", "") == "telefon" || d.value("writer", 0) == me)) return true;
    }
    return false;
  };
  ASSERT_TRUE(run_until(may_decide, 3000)) << server.log();
  // A decision of the game goes out as "karar"; the server acknowledges it to this player.
  bool acknowledged = false;
  main->net->written.connect([&](const std::string&) { acknowledged = true; });
  main->game_ui->decided.emit(json("kalem"));
  EXPECT_TRUE(run_until([&] { return acknowledged; }, 1000)) << server.log();
}

TEST_F(RoomMain, VoiceFramesAndRemoteEmotesFlowThroughTheWiring) {
  // An Opus frame between players of the current protocol, else an old-format frame of 640 bytes.
  const bool opus = main->net->join_url(code, "x", false, "", false, json::object(), false).find("&sv=5") !=
                    std::string::npos;
  Voice::Bytes frame = opus ? Voice::Bytes{199, 1, 5, 6, 7} : Voice::Bytes(640, 7);
  main->voice->packet_ready.emit(frame);
  frames(5);
  auto f = other.read(5.0);
  while (f && f->text) f = other.read(5.0);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->data.size(), frame.size() + 1);
  EXPECT_EQ(static_cast<unsigned char>(f->data[0]), main->net->my_id & 0xFF);
  EXPECT_EQ(f->data.substr(1), std::string(frame.begin(), frame.end()));

  ASSERT_TRUE(other.send_text(json({{"t", "emote"}, {"e", "selam"}}).dump()));
  EXPECT_TRUE(run_until([&] {
    for (const auto& c : main->calls)
      if (c.rfind("_on_remote_emote", 0) == 0 && c.find("selam") != std::string::npos) return true;
    return false;
  }));
}
