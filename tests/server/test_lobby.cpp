// Joining, refusals, lobby rules and relays of the room socket.
#include <cctype>
#include <set>

#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

// Checks what clients of a running room server get back when they create, join, configure and
// leave a lobby. Tests join clients, send JSON messages whose t field names the kind, and wait for
// answers with expect. Absence is checked the other way: pump lets time pass, then take must find
// nothing of that kind. Joins leave messages queued, so several tests call clear before checks
// that an older message could satisfy.
class Lobby : public RoomServerTest {};

TEST_F(Lobby, CreateAndJoinSendWelcomeAndPlayerLists) {
  std::string code = fresh_code();
  auto host = join(code, "Ali", true);
  ASSERT_TRUE(host.c && !host.welcome.is_null());
  EXPECT_TRUE(host.welcome["host"].get<bool>());
  EXPECT_EQ(host.welcome["cell"], 0);
  EXPECT_FALSE(host.welcome["started"].get<bool>());
  // Only the token's length is checked; a player who drops during a match sends it back to reclaim
  // the seat.
  EXPECT_GE(host.welcome["tekrar"].get<std::string>().size(), 16u);
  ASSERT_EQ(host.welcome["players"].size(), 1u);
  auto ayar = host->expect("oda_ayar");
  ASSERT_TRUE(ayar);
  EXPECT_EQ((*ayar)["gor"], "arkadas");
  EXPECT_EQ((*ayar)["max"], 8);
  EXPECT_TRUE(host->expect("hatlar"));

  // The code's first letter goes out in lower case and must still find the room. The name holds
  // padding, a control character and a tab; the final 4 must come back as sv in the player list.
  auto guest = join(std::string(1, char(std::tolower(code[0]))) + code.substr(1), "  Ve\x01li\tKaya  ", false, "", 4);
  ASSERT_TRUE(guest.c && !guest.welcome.is_null());
  EXPECT_FALSE(guest.welcome["host"].get<bool>());
  EXPECT_EQ(guest.welcome["cell"], 1);
  EXPECT_NE(guest.welcome["id"], host.welcome["id"]);

  auto list = host->expect("oyuncular");
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)["players"].size(), 2u);
  const json& e = (*list)["players"][1];
  EXPECT_EQ(e["name"], "Veli Kaya");  // trimmed, control characters gone, whitespace folded
  EXPECT_EQ(e["sv"], 4);
  for (const char* k : {"id", "name", "handle", "g", "cell", "host", "r", "bot", "ms", "mk", "kopuk"})
    EXPECT_TRUE(e.contains(k)) << k;
  auto info = host->expect("bilgi");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["bag"], "katildi");
  // m_k is a list of pieces, each a key with its arguments: first piece, its arguments, then the
  // first argument, here the cleaned name.
  EXPECT_EQ((*info)["m_k"][0][1][0], "Veli Kaya");
}

struct Refusal {
  const char* what;
  const char* code;
  bool create;
  int sv;
  const char* text;  // nullptr: a silent 4000
  const char* extra;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class Refusals : public RoomServerTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, SendHataAndClose4000) {
  const Refusal& r = GetParam();
  // A live room for the cases that need one: ZZZZ, full at four.
  std::string live = fresh_code();
  auto a = join(live, "A", true, "gor=arkadas&max=4&botla=0");
  ASSERT_TRUE(a.c);
  a->send({{"t", "bot_ekle"}});
  a->send({{"t", "bot_ekle"}});
  a->send({{"t", "bot_ekle"}});
  a->pump(0.2);
  RoomClient c;
  // An asterisk means the live room, whose code is not known when the parameter table is built.
  // The std::string wrapper makes == compare text; two char pointers would compare addresses.
  ASSERT_TRUE(c.connect(port(), std::string(r.code) == "*" ? live : r.code, query("X", r.create, token32(), r.extra, r.sv)));
  if (r.text) {
    auto h = c.expect("hata");
    ASSERT_TRUE(h) << r.what;
    EXPECT_EQ((*h)["m"], r.text) << r.what;
  }
  EXPECT_EQ(c.wait_closed(), 4000) << r.what;
  // The socket is closed by now, so no welcome can still be on its way and take needs no wait.
  EXPECT_FALSE(c.take("hosgeldin")) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Join, Refusals,
    ::testing::Values(Refusal{"missing room", "BCDE", false, 5, "Oda bulunamadı.", ""},
                      Refusal{"letters outside the alphabet", "IOQ0", false, 5, "Oda bulunamadı.", ""},
                      Refusal{"five characters", "ABCDE", true, 5, "Oda bulunamadı.", ""},
                      Refusal{"old client", "*", false, 3, "Oyunun sürümü eski.", ""},
                      Refusal{"code in use", "*", true, 5, "Bu oda kodu kullanımda.", ""},
                      Refusal{"rejoin of a gone room", "YYYY", false, 5, nullptr,
                              "tekrar=00112233445566778899aabbccddeeff"}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores in these names, so "old client"
      // becomes old_client. The cast matters because isalnum is undefined for negative char
      // values.
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        else if (*p == ' ') name += '_';
      return name;
    });

TEST_F(Lobby, FullRoomWithBotsGivesABotsPlaceToAHuman) {
  std::string code = fresh_code();
  auto a = join(code, "A", true, "gor=arkadas&max=4&botla=0");
  ASSERT_TRUE(a.c);
  for (int i = 0; i < 3; ++i) a->send({{"t", "bot_ekle"}});
  a->pump(0.2);
  auto b = join(code, "B", false);
  ASSERT_TRUE(b.c && !b.welcome.is_null());
  int bots = 0;
  // Each true adds one. The host and three bots filled the room, so one bot gives way to B: two
  // humans and two bots, still four players.
  for (auto& e : b.welcome["players"]) bots += e["bot"].get<bool>();
  EXPECT_EQ(bots, 2);
  EXPECT_EQ(b.welcome["players"].size(), 4u);
}

TEST_F(Lobby, HostOnlyActionsAreRefusedForOthers) {
  std::string code = fresh_code();
  auto host = join(code, "Host", true);
  auto guest = join(code, "Guest", false);
  ASSERT_TRUE(host.c && guest.c);
  host->pump(0.2);
  // Drops what the joins queued, so a list or settings message found below would come from the
  // guest's requests. The join's bilgi goes too; it could otherwise be taken for the answer to the
  // start.
  host->clear();
  guest->send({{"t", "bot_ekle"}});
  guest->send({{"t", "oda_ayar"}, {"gor", "herkes"}, {"max", 4}, {"ad", "Benim"}, {"botla", true}});
  guest->send({{"t", "basla"}, {"oyunlar", {"tahta"}}});
  guest->pump(0.3);
  EXPECT_FALSE(host->take("oyuncular"));
  EXPECT_FALSE(host->take("oda_ayar"));
  EXPECT_FALSE(guest->take("basladi"));

  // The host's own actions work, and the settings echo reaches the sender too.
  host->send({{"t", "oda_ayar"}, {"gor", "herkes"}, {"max", 2}, {"ad", "Koğuş 4"}, {"botla", false}});
  auto ayar = host->expect("oda_ayar");
  ASSERT_TRUE(ayar);
  EXPECT_EQ((*ayar)["max"], 4);  // clamped to 4..8
  EXPECT_EQ((*ayar)["ad"], "Koğuş 4");
  EXPECT_TRUE(guest->expect("oda_ayar"));
  // max is within range this time, so only the name is refused; the settings still go out,
  // carrying the previous name.
  host->send({{"t", "oda_ayar"}, {"gor", "herkes"}, {"max", 4}, {"ad", "<script>"}, {"botla", false}});
  ayar = host->expect("oda_ayar");
  ASSERT_TRUE(ayar);
  EXPECT_EQ((*ayar)["ad"], "Koğuş 4");  // a refused name keeps the old one

  // Start is refused softly while the guest is not ready.
  host->send({{"t", "basla"}});
  auto info = host->expect("bilgi");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["m"], "Herkes hazır değil.");
}

TEST_F(Lobby, HostLeavingHandsTheRoomToTheNextHuman) {
  std::string code = fresh_code();
  auto host = join(code, "Host", true);
  auto guest = join(code, "Guest", false);
  ASSERT_TRUE(host.c && guest.c);
  guest->pump(0.1);
  guest->clear();
  host->send({{"t", "cik"}});
  auto left = guest->expect("ayrildi");
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["id"], host.welcome["id"]);
  bool sahip = false;
  // Other bilgi messages may come before the handover, so the predicate drains those queued and
  // remembers a match in the flag outside, giving up after two seconds.
  guest->run_until([&] {
    while (auto b = guest->take("bilgi"))
      if ((*b)["bag"] == "sahip") sahip = true;
    return sahip;
  }, 2.0);
  EXPECT_TRUE(sahip);
  auto list = guest->expect("oyuncular");
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)["players"].size(), 1u);
  EXPECT_TRUE((*list)["players"][0]["host"].get<bool>());
}

TEST_F(Lobby, PositionsEmotesAndMicrophoneAreRelayedForTheSenderOnly) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  auto b = join(code, "B", false);
  ASSERT_TRUE(a.c && b.c);
  a->pump(0.1);
  a->clear();
  b->clear();
  // The id 77 and kp must not get through: the relay carries a's real id, rounds 1.234 to 1.23 and
  // leaves kp out, while k passes.
  a->send({{"t", "konum"}, {"id", 77}, {"p", {1.234, -2.0}}, {"y", 0.5}, {"o", false}, {"c", false},
           {"k", true}, {"kp", {1, 2}}});
  auto k = b->expect("konum");
  ASSERT_TRUE(k);
  EXPECT_EQ((*k)["id"], a.welcome["id"]);  // never the id the client claimed
  EXPECT_DOUBLE_EQ((*k)["p"][0].get<double>(), 1.23);
  EXPECT_FALSE(k->contains("kp"));
  EXPECT_TRUE((*k)["k"].get<bool>());
  a->send({{"t", "konum"}, {"p", "nope"}});
  // Follows the malformed position on the same socket, so b receiving this emote shows the server
  // is past that position, which makes the later check for its absence meaningful.
  a->send({{"t", "emote"}, {"e", "dur"}});
  auto e = b->expect("emote");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["id"], a.welcome["id"]);
  a->send({{"t", "mik"}, {"kapali", true}});
  auto m = b->expect("mik");
  ASSERT_TRUE(m);
  EXPECT_TRUE((*m)["kapali"].get<bool>());
  EXPECT_TRUE(a->expect("mik"));  // to everybody
  a->pump(0.1);
  EXPECT_FALSE(b->take("konum"));  // the malformed one was dropped
  EXPECT_FALSE(a->take("konum"));  // never echoed to the sender
  // Doors do not move in the lobby.
  a->send({{"t", "kapi"}, {"cell", 2}, {"open", true}});
  b->pump(0.2);
  EXPECT_FALSE(b->take("kapi"));
}

TEST_F(Lobby, PingIsAnsweredWithPong) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  ASSERT_TRUE(a.c);
  a->send_text("ping");
  EXPECT_TRUE(a->expect_text("pong"));
}

}  // namespace
}  // namespace volkaro::test
