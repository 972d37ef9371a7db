// The room client: its join address, what each server message does to its state and signals
// (from recorded messages), and its connection life against the real stand-in server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/audio/class_registry.h"
#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/online/net.h"
#include "tests/scripts/net_signal_log.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::SignalLog;

namespace {

// This seeds several tests with a room of two, where this client is player 2 in cell 1 and player
// 1 is the host. Player 2 has no "host" key, and its id and cell are written 2.0 and 1.0, so the
// reader must take whole numbers in decimal form.
const char* kWelcome =
    R"({"t":"hosgeldin","id":2,"cell":1,"host":false,"tekrar":"r1",
        "players":[{"id":1,"name":"Ali","cell":0,"host":true},{"id":2.0,"name":"Can","cell":1.0}]})";

// Feeds text straight into handle_text, so no socket, frame or server takes part. The log is built
// from the client, so net must stay declared before log.
struct NetMessages : ::testing::Test {
  Net net;
  SignalLog log{net};
  void SetUp() override {
    // User arguments and the locale are process-wide. Both are set again here so that a value left
    // by an earlier test cannot change the texts or addresses of this one.
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
  }
  void feed(const std::string& text) { net.handle_text(text); }
};

TEST_F(NetMessages, WelcomeIntoARunningMatchWelcomesThenStarts) {
  feed(R"({"t":"hosgeldin","id":4,"cell":3,"host":true,"players":[],"started":true,"tekrar":"abc"})");
  // joined() gives the recorded signals in order, so this checks the sequence as well as the set:
  // the welcome comes first, then the start that "started":true adds.
  EXPECT_EQ(log.joined(), "welcomed started");
  EXPECT_TRUE(net.connected);
  EXPECT_TRUE(net.in_game);
  EXPECT_EQ(net.my_id, 4);
  EXPECT_EQ(net.my_cell, 3);
  EXPECT_TRUE(net.is_host);
  EXPECT_EQ(net.rejoin_token, "abc");
}

TEST_F(NetMessages, RejoinWelcomeRaisesOnlyRejoinedButReplacesTheRoom) {
  // The flag is set by hand because the rejoin message below has no "started" field. If a rejoin
  // reset the flag like a fresh room, the last check would fail.
  net.in_game = true;
  feed(R"({"t":"hosgeldin","id":7,"cell":5,"host":false,"geri":true,"players":[{"id":7,"cell":5,"name":"Z"}]})");
  EXPECT_EQ(log.joined(), "rejoined");
  EXPECT_EQ(net.my_id, 7);
  EXPECT_EQ(net.my_cell, 5);
  ASSERT_EQ(net.players.size(), 1u);
  EXPECT_TRUE(net.in_game);
}

TEST_F(NetMessages, RoomStateMessages) {
  feed(kWelcome);
  // Drops the "welcomed" of the setup message, so the later comparisons see just the signals of
  // the messages under test.
  log.seen.clear();
  EXPECT_EQ(net.player_name(1), "Ali");
  EXPECT_EQ(net.player_name(42), "?");
  // Player ids arrive as JSON numbers of either kind; readers get integers.
  EXPECT_EQ(net.players[1]["id"], 2);
  // The comparison above would also pass for a stored 2.0, because the JSON library compares
  // numbers by value across kinds. This line is the one that proves the stored kind.
  EXPECT_TRUE(net.players[1]["id"].is_number_integer());

  // An empty "lobi" keeps the room and goes back to the lobby first.
  net.in_game = true;
  feed(R"({"t":"lobi"})");
  EXPECT_EQ(log.joined(), "lobby_back players_changed");
  EXPECT_FALSE(net.in_game);
  EXPECT_EQ(net.my_id, 2);
  EXPECT_EQ(net.players.size(), 2u);

  log.seen.clear();
  feed(R"({"t":"oyuncular","players":[{"id":1,"cell":0},{"id":2,"cell":1,"host":true}]})");
  // The host flag is taken from this client's own entry in the list: player 2 was not host in the
  // welcome and is now marked as host.
  EXPECT_TRUE(net.is_host);
  // No seat has id 99, yet the signal is still raised. That is why three players_changed are
  // expected below: one for the list and one for each "mik".
  feed(R"({"t":"mik","id":99,"kapali":true})");
  feed(R"({"t":"mik","id":1,"kapali":true})");
  // The message field "kapali" is stored on the player's entry under the key "mk".
  EXPECT_EQ(net.players[0]["mk"], true);
  EXPECT_EQ(log.joined(), "players_changed players_changed players_changed");

  feed(R"({"t":"hatlar","ids":[1.0,2]})");
  EXPECT_EQ(net.busy_ids, (std::vector<int>{1, 2}));
  // Each "hatlar" replaces the whole list instead of adding to it, and a missing "ids" reads as an
  // empty list, so this message clears 1 and 2.
  feed(R"({"t":"hatlar"})");
  EXPECT_TRUE(net.busy_ids.empty());

  // With every field left out, the settings still come back complete. Readers can rely on all four
  // keys being there.
  feed(R"({"t":"oda_ayar"})");
  EXPECT_EQ(net.oda_ayar, json({{"gor", "arkadas"}, {"max", 8}, {"ad", ""}, {"botla", false}}));
}

TEST_F(NetMessages, EachRelayRaisesItsSignal) {
  struct Case {
    const char* msg;
    const char* expect;
  } cases[] = {
      {R"({"t":"basladi"})", "started"},
      {R"({"t":"oyun","players":[3.0,5.0],"writer":3.0})", "game_state:[3,5]"},
      {R"({"t":"sonuc","winner":5.0})", "game_result:5"},
      {R"({"t":"bitti","rounds":[]})", "game_over"},
      {R"({"t":"gizli","kelime":"x"})", "game_secret"},
      {R"({"t":"olay","tur":"x"})", "mode_event"},
      {R"({"t":"devre"})", "devre_event"},
      {R"({"t":"devre_durum"})", "devre_status"},
      {R"({"t":"karar_alindi"})", "written:"},
      {R"({"t":"acik_oda","baslama":12})", "public_countdown:12"},
      {R"({"t":"bilgi","m":"Merhaba"})", "info:Merhaba"},
      {R"({"t":"bilgi","m":"Koptu","bag":"koptu","id":3})", "notice:koptu,3,Koptu"},
      {R"({"t":"hata","m":"Oda dolu."})", "failed:Oda dolu."},
      {R"({"t":"konum","id":3,"p":[1,2,3]})", "remote_state:3"},
      {R"({"t":"ayrildi","id":3})", "player_left:3"},
      {R"({"t":"kapi","cell":2,"open":true})", "door:2,1"},
      {R"({"t":"caliyor","from":3})", "ringing:3"},
      {R"({"t":"zil","cell":4,"on":false})", "ring_cell:4,0"},
      {R"({"t":"baglandi","with":3})", "call_connected:3"},
      {R"({"t":"kapandi"})", "call_ended"},
      {R"({"t":"mesgul"})", "busy"},
      {R"({"t":"emote","id":3,"e":"dur"})", "emote:3,dur"},
  };
  // The rows share one client that was not welcomed first, so relays do not depend on a joined
  // room. State left by a row stays for the next ones, and "bitti" comes after "basladi" for the
  // check below the loop.
  for (const auto& c : cases) {
    log.seen.clear();
    feed(c.msg);
    EXPECT_EQ(log.joined(), c.expect) << c.msg;
  }
  EXPECT_FALSE(net.in_game) << "the match end clears in_game";
}

TEST_F(NetMessages, MalformedMessagesAreDroppedWithoutEffect) {
  // Gives the client a room to lose: the checks after the loop compare against id 2, cell 1 and
  // two players.
  feed(kWelcome);
  log.seen.clear();
  const char* bad[] = {
      R"({"t":"hosgeldin","id":"2","cell":1,"players":[]})",
      R"({"t":"hosgeldin","id":2,"cell":9,"players":[]})",
      R"({"t":"lobi","players":"none"})",
      R"({"t":"oyuncular"})",
      R"({"t":"oda_ayar","max":50})",
      R"({"t":"oyun","players":["a"]})",
      R"({"t":"sonuc","winner":"x"})",
      R"({"t":"konum","p":[0,0,0]})",
      R"({"t":"kapi","cell":"a","open":true})",
      R"({"t":"kapi","open":true})",
      R"({"t":"zil","cell":12,"on":true})",
      R"({"t":"caliyor","from":null})",
      R"({"t":"hatlar","ids":[1,"x"]})",
      R"({"t":"emote","id":1,"e":5})",
      R"({"t":"mik","id":1,"kapali":"yes"})",
      R"({"t":"bilinmeyen"})",
      R"({"no_type":1})",
      R"([1,2,3])",
      "not json",
      "pong",
  };
  for (const char* m : bad) feed(m);
  // The log is not cleared between messages, so one check covers the whole list. A stray signal
  // would appear here by name, but without the message that raised it.
  EXPECT_EQ(log.joined(), "");
  EXPECT_EQ(net.my_id, 2);
  EXPECT_EQ(net.my_cell, 1);
  EXPECT_EQ(net.players.size(), 2u);
  // A "pong" with no ping waiting measures nothing, so the value stays at -1, which means no
  // measurement yet.
  EXPECT_EQ(net.ping_ms, -1);

  // A bad entry in a list costs only that entry.
  feed(R"({"t":"oyuncular","players":[{"id":1,"cell":0},{"id":"x","cell":1},{"id":3,"cell":11},{"id":4,"cell":2,"g":"hat"}]})");
  // Of four entries one remains: "x" is no id and cell 11 is out of range. The last has a good id
  // and cell but is still dropped for the text under "g".
  ASSERT_EQ(net.players.size(), 1u);
  EXPECT_EQ(net.players[0]["id"], 1);
}

TEST_F(NetMessages, ServerTextsPreferTranslationPieces) {
  // When "m_k" is present its pieces win over the plain "m". A piece is either bare text or a
  // template with its arguments, and pieces are joined with a space. The argument 3.0 prints as
  // "3" while 2.5 keeps its fraction.
  feed(R"({"t":"bilgi","m":"düz","m_k":[["{0} katıldı, {1} kişi {2}",[3.0,2.5,"x"]],"ve"]})");
  EXPECT_EQ(log.joined(), "info:3 katıldı, 2.5 kişi x ve");
}

// One row of the address table. The rows fill these fields by position, so a field added or moved
// here must be added or moved in every row. The settings are JSON text that the test parses, and
// args become the program's user arguments.
struct JoinUrlCase {
  const char* what;
  const char* code;
  bool create;
  const char* rejoin;
  bool is_public;
  bool liste;
  const char* ayar;
  const char* token;
  std::vector<std::string> args;
  const char* expect;
};

// GoogleTest finds this by its name and argument type and prints the row's title in a failure,
// instead of a dump of the struct's bytes.
void PrintTo(const JoinUrlCase& c, std::ostream* os) { *os << c.what; }

class JoinUrl : public ::testing::TestWithParam<JoinUrlCase> {};

TEST_P(JoinUrl, BuildsTheAddressInItsOrder) {
  const auto& c = GetParam();
  // Set before the client exists and cleared at the end of the test, because the arguments outlive
  // it: "eski_istemci=1" would otherwise turn sv=5 into sv=4 in later tests.
  eng::UserArgs::set_user_args(c.args);
  eng::TranslationServer::get().set_locale("tr");
  Net net;
  net.server_url = "ws://h:1";
  net.account_token = c.token;
  // The whole string is compared, so parameter order counts too. The name shows the escaping: ş
  // becomes its two UTF-8 bytes %C5%9F, and the space becomes %20, not a plus sign.
  EXPECT_EQ(net.join_url(c.code, "Ayşe K", c.create, c.rejoin, c.is_public, json::parse(c.ayar), c.liste), c.expect);
  eng::UserArgs::set_user_args({});
}

// In these rows davet is 1 for a plain join by code and for a rejoin, and 0 when creating,
// matching or listing. Room settings appear just with kur=1, where "Herkes" with a capital falls
// back to arkadas and a missing max to 8. The rejoin token r&1 is sent as r%261, since a bare &
// would begin a new parameter.
INSTANTIATE_TEST_SUITE_P(
    Net, JoinUrl,
    ::testing::Values(
        JoinUrlCase{"by code, lower case", "abcd", false, "", false, false, "{}", "", {},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=0&davet=1&sv=5&dil=tr"},
        JoinUrlCase{"created with settings", "ABCD", true, "", false, false,
                    R"({"gor":"herkes","max":6,"botla":true,"oda_ad":"Koğuş"})", "t0k", {},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=1&davet=0&sv=5&gor=herkes&max=6&botla=1"
                    "&oda_ad=Ko%C4%9Fu%C5%9F&hesap=t0k&dil=tr"},
        JoinUrlCase{"created, no name, odd gor", "ABCD", true, "", false, false, R"({"gor":"Herkes"})", "", {},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=1&davet=0&sv=5&gor=arkadas&max=8&botla=0&dil=tr"},
        JoinUrlCase{"quick match", "ABCD", false, "", true, false, "{}", "", {},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=0&davet=0&sv=5&acik=1&dil=tr"},
        JoinUrlCase{"rooms list", "ABCD", false, "", false, true, "{}", "", {},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=0&davet=0&sv=5&liste=1&dil=tr"},
        JoinUrlCase{"rejoin, old client", "ABCD", false, "r&1", false, false, "{}", "", {"eski_istemci=1"},
                    "ws://h:1/oda/ABCD?ad=Ay%C5%9Fe%20K&kur=0&davet=1&sv=4&tekrar=r%261&dil=tr"}),
    [](const ::testing::TestParamInfo<JoinUrlCase>& info) {
      std::string n;
      // GoogleTest accepts only letters, digits and underscores in a test name, and names must
      // differ within the suite. "by code, lower case" becomes by_code_lower_case: the comma goes
      // and spaces turn into underscores. The cast is needed because isalnum is undefined for
      // negative characters.
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
        else if (*p == ' ') n += '_';
      return n;
    });

TEST(NetCodes, NewCodesUseTheAlphabetAndBadCodesNeverReachTheAddress) {
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(Net::valid_code(Net::new_code()));
  // Covers the wrong lengths 0, 3 and 5, characters with a meaning in an address, and a digit and
  // capitals outside the alphabet.
  for (const char* bad : {"", "ABC", "ABCDE", "ABC0", "AB/D", "A?B=", "IOQW"}) EXPECT_FALSE(Net::valid_code(bad)) << bad;
  // Lower case passes because join_url turns the code into capitals itself.
  EXPECT_TRUE(Net::valid_code("ab2z"));
  EXPECT_EQ(Net::http_base("wss://x.y/z"), "https://x.y/z");
  EXPECT_EQ(Net::http_base("ws://x:1"), "http://x:1");

  Net net;
  SignalLog log{net};
  // The code is refused inside join itself: no frame has run, yet the failure is already raised
  // and the connection counts as ended.
  net.join("../x", "A", false);
  EXPECT_EQ(log.joined(), "failed:Oda bulunamadı.");
  EXPECT_TRUE(net.baglanti_bitti());
}

TEST(NetQuality, SilentServerMakesTheLinkBad) {
  Net net;
  net.handle_text(kWelcome);
  // No ping has been measured yet (-1), and that reads as a good link, 0. The values set below
  // then give 1 at 400 ms and 2 at 900 ms.
  EXPECT_EQ(net.baglanti_kalitesi(), 0);
  net.ping_ms = 400;
  EXPECT_EQ(net.baglanti_kalitesi(), 1);
  net.ping_ms = 900;
  EXPECT_EQ(net.baglanti_kalitesi(), 2);
  net.leave();
  EXPECT_EQ(net.baglanti_kalitesi(), 0);
  EXPECT_TRUE(net.players.empty());
  EXPECT_EQ(net.my_id, 0);
  EXPECT_EQ(net.my_cell, 1) << "the cell survives leave";
}

// Against the real stand-in server, stepping a scene tree frame by frame.
struct NetLive : ::testing::Test {
  // Declared before the tree, so it is destroyed after it: the clients in the tree go away while
  // the server object still exists.
  volkaro::test::ServerProcess server;
  eng::SceneTree tree;
  void SetUp() override {
    eng::UserArgs::set_user_args({});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may take a
    // running server for granted.
    ASSERT_TRUE(server.start()) << server.error();
  }
  // The tree's root holds the node, so callers get a borrowed pointer and do not delete it.
  Net* make(const char* name = "Net") {
    auto* n = tree.get_root()->make_child<Net>();
    n->set_name(name);
    n->server_url = server.ws_url();
    return n;
  }
  // Runs frames until `done` or `seconds` of wall time pass.
  template <class F>
  bool run_until(F done, double seconds = 5.0) {
    // Each round steps one 10 ms frame and then sleeps 10 ms, so 5 seconds is 500 rounds. The time
    // spent in the frames comes on top, which makes the limit a minimum. The frame runs before the
    // check, so even a condition that already holds costs one frame.
    for (int i = 0; i < int(seconds * 100); ++i) {
      tree.iteration(0.01);
      if (done()) return true;
      usleep(10000);
    }
    return false;
  }
};

TEST_F(NetLive, CreateJoinSeeEachOtherAndLeave) {
  Net* a = make("A");
  Net* b = make("B");
  SignalLog la{*a}, lb{*b};
  const std::string code = Net::new_code();
  a->send({{"t", "hazir"}, {"on", true}});  // before the welcome: dropped
  a->join(code, "Ali", true, "", false, {{"gor", "arkadas"}, {"max", 4}, {"botla", false}});
  ASSERT_TRUE(run_until([&] { return a->connected; })) << la.joined();
  EXPECT_TRUE(a->is_host);
  EXPECT_EQ(a->room_code, code);
  b->join(code, "Can", false);
  // Waits for both ends, because the welcome to b and the new player list to a are separate
  // messages and may arrive in different frames.
  ASSERT_TRUE(run_until([&] { return b->connected && a->players.size() == 2; })) << lb.joined();
  EXPECT_EQ(b->players.size(), 2u);
  EXPECT_FALSE(b->is_host);

  b->leave();
  EXPECT_TRUE(b->baglanti_bitti());
  // b is finished at once, but a learns of it through the server, so this side has to run frames.
  ASSERT_TRUE(run_until([&] { return a->players.size() == 1; }));
  EXPECT_EQ(lb.joined().find("failed"), std::string::npos) << "leaving raises no failure: " << lb.joined();
}

TEST_F(NetLive, MissingRoomGivesTheServersTextOnce) {
  Net* n = make();
  SignalLog log{*n};
  n->join("BCDE", "Ali", false);
  ASSERT_TRUE(run_until([&] { return n->baglanti_bitti() && !log.seen.empty(); }));
  // A condition that is never met makes this a plain wait of 0.3 seconds, or 30 frames, in which a
  // second failure signal would have time to show up.
  run_until([] { return false; }, 0.3);
  EXPECT_EQ(log.joined(), "failed:Oda bulunamadı.");
}

TEST_F(NetLive, NothingListeningIsNoConnection) {
  Net* n = make();
  // Replaces the address that make() filled in, and must come before join. No server answers here,
  // so the text expected below is the client's own.
  n->server_url = "ws://127.0.0.1:1";
  SignalLog log{*n};
  n->join("BCDE", "Ali", false);
  ASSERT_TRUE(run_until([&] { return !log.seen.empty(); }));
  EXPECT_EQ(log.joined(), "failed:Bağlantı yok. İnternetini kontrol et.");
}

// The keep-alive runs on real time, whatever the frames say: long frames with a still clock send
// nothing, still frames with the clock past the interval ping, and the ping is measured on it.
TEST_F(NetLive, PingsOnRealTimeNotOnFrameTime) {
  std::uint64_t now = 5000;
  Net* n = make();
  // From here the client's real time is this variable, in milliseconds. It moves only where the
  // test adds to it, however long the frames or sleeps take.
  n->real_clock = [&now] { return now; };
  n->join(Net::new_code(), "Ali", true);
  ASSERT_TRUE(run_until([&] { return n->connected; }));
  ASSERT_EQ(n->pings_sent(), 0);

  for (int i = 0; i < 4; ++i) tree.iteration(5.0);  // twenty seconds of frames, no real time
  EXPECT_EQ(n->pings_sent(), 0);
  EXPECT_TRUE(n->connected);

  // One millisecond short of the 4000 ms interval. The next step lands exactly on it and must
  // ping, so the limit itself counts as due. Frames of length 0.0 show that the clock alone
  // decides.
  now += 3999;
  tree.iteration(0.0);
  EXPECT_EQ(n->pings_sent(), 0);
  now += 1;
  tree.iteration(0.0);
  EXPECT_EQ(n->pings_sent(), 1);
  now += 40;
  // The frames run here leave the clock alone, so the result is exact: sent at 9000, answered at
  // 9040, 40 ms.
  ASSERT_TRUE(run_until([&] { return n->ping_ms >= 0; }));
  EXPECT_EQ(n->ping_ms, 40);

  // Around a long frame the client pings whether or not one is due; a round trip across the pause
  // measures nothing (the ping waiting then, and the keep-alive's own).
  now += 4000;
  tree.iteration(0.0);
  EXPECT_EQ(n->pings_sent(), 2);
  // Pings at 13040, in the same millisecond as the regular one above, so two pings are now waiting
  // for their answers.
  n->keep_alive();
  EXPECT_EQ(n->pings_sent(), 3);
  now += 2000;
  run_until([] { return false; }, 0.5);  // both pongs come back meanwhile
  // Had either answer been measured, it would read 2000 ms and the link would look bad. The
  // earlier 40 stays.
  EXPECT_EQ(n->ping_ms, 40);
  EXPECT_EQ(n->baglanti_kalitesi(), 0);
  // The keep-alive also counts as the last ping: the next is due 4 s after it.
  now += 1999;
  tree.iteration(0.0);
  // The clock is at 17039, which is 3999 ms after the keep-alive at 13040. One more millisecond
  // makes the next ping due.
  EXPECT_EQ(n->pings_sent(), 3);
  now += 1;
  tree.iteration(0.0);
  EXPECT_EQ(n->pings_sent(), 4);
  now += 25;
  ASSERT_TRUE(run_until([&] { return n->ping_ms == 25; }));
  EXPECT_TRUE(n->connected);
}

TEST_F(NetLive, QuickMatchJoinsAPublicRoomAndIgnoresASecondAsk) {
  Net* n = make();
  SignalLog log{*n};
  n->quick_match("Ali");
  EXPECT_TRUE(n->quick_match_pending());
  n->quick_match("Ali");
  // Stops at the first signal as well as at a connection, so a refusal ends the wait early and its
  // text appears in the message of the next check.
  ASSERT_TRUE(run_until([&] { return n->connected || !log.seen.empty(); }, 10.0));
  EXPECT_TRUE(n->connected) << log.joined();
  // The caller gave no code, so the client has to fill in the room it ended up in.
  EXPECT_EQ(n->room_code.size(), 4u);
}

}  // namespace
