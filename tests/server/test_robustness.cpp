// Voice relay, duplicate sessions, flooding and hostile input.
#include <fstream>

#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

class Robust : public RoomServerTest {};

// The tests' build of the server, where "ariza" throws inside the room's rules.
class Faults : public RoomServerTest {
 protected:
  static void SetUpTestSuite() { start_server(ServerProcess::Program::test_hooks, {"--test-faults"}); }
};

std::string opus_frame(uint16_t tick) {
  std::string f = {char(199), char(2), char(tick & 0xFF), char(tick >> 8)};
  f += std::string(90, 'x');
  return f;
}

TEST_F(Robust, VoiceReachesOthersWithTheSendersIdAndTheFormatFilter) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);           // new client
  auto b = join(code, "B", false);          // new client
  auto c = join(code, "C", false, "", 4);   // old client: fallback frames only
  ASSERT_TRUE(a.c && b.c && c.c);
  const int aid = a.welcome["id"];
  const int cid = c.welcome["id"];

  a->send_binary(opus_frame(513));
  auto got = b->expect_binary();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 95u);
  EXPECT_EQ(static_cast<unsigned char>((*got)[0]), aid);
  EXPECT_EQ(got->substr(1), opus_frame(513));
  // A new sender's fallback copy goes to old listeners only.
  a->send_binary(std::string(640, 'u'));
  auto old = c->expect_binary();
  ASSERT_TRUE(old);
  EXPECT_EQ(old->size(), 641u);
  EXPECT_EQ(static_cast<unsigned char>((*old)[0]), aid);
  // An old sender's fallback frames reach everyone.
  c->send_binary(std::string(640, 'v'));
  auto from_old = b->expect_binary();
  ASSERT_TRUE(from_old);
  EXPECT_EQ(static_cast<unsigned char>((*from_old)[0]), cid);
  EXPECT_EQ(from_old->size(), 641u);
  a->pump(0.1);
  b->pump(0.1);
  c->pump(0.1);
  int a_frames = 0, b_frames = 0, c_frames = 0;
  for (auto& f : a->inbox()) a_frames += !f.text;
  for (auto& f : b->inbox()) b_frames += !f.text;
  for (auto& f : c->inbox()) c_frames += !f.text;
  EXPECT_EQ(a_frames, 1);  // only C's frame; never its own
  EXPECT_EQ(b_frames, 0);  // no doubled copy of A
  EXPECT_EQ(c_frames, 0);  // no Opus for the old client

  // A block cuts voice both ways.
  b->send({{"t", "engelle"}, {"id", aid}});
  b->pump(0.1);
  a->inbox().clear();
  a->send_binary(opus_frame(1));
  b->send_binary(opus_frame(2));
  a->pump(0.2);
  b->pump(0.1);
  for (auto& f : a->inbox()) EXPECT_TRUE(f.text);
  for (auto& f : b->inbox()) EXPECT_TRUE(f.text);
}

TEST_F(Robust, SecondSocketWithTheSameAccountClosesTheFirstWith4001) {
  std::string code = fresh_code();
  auto first = join(code, "A", true);
  auto other = join(code, "B", false);
  ASSERT_TRUE(first.c && other.c);
  auto second = join(code, "A", false, "", 5, first.hesap);
  ASSERT_TRUE(second.c && !second.welcome.is_null());
  EXPECT_EQ(first->wait_closed(), 4001);
  EXPECT_FALSE(second->closed());
  // The room still works for the new socket.
  second->send_text("ping");
  EXPECT_TRUE(second->expect_text("pong"));
}

TEST_F(Robust, FloodingClosesWith4008) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  auto b = join(code, "B", false);
  ASSERT_TRUE(a.c && b.c);
  for (int i = 0; i < 150 && !a->closed(); ++i) a->send({{"t", "emote"}, {"e", "dur"}});
  EXPECT_EQ(a->wait_closed(), 4008);
  auto left = b->expect("ayrildi");
  ASSERT_TRUE(left);
  // Pings and voice are not counted as flooding.
  for (int i = 0; i < 40; ++i) b->send_text("ping");
  b->pump(0.2);
  EXPECT_FALSE(b->closed());
}

TEST_F(Robust, MalformedAndOversizeInputIsSurvived) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  ASSERT_TRUE(a.c);
  const char* junk[] = {"", "{", "null", "[1,2]", "{\"t\":5}", "{\"t\":\"karar\",\"v\":{}}",
                        "{\"t\":\"hazir\",\"on\":\"yes\"}", "{\"t\":\"kapi\",\"cell\":99,\"open\":true}",
                        "{\"t\":\"oda_ayar\",\"max\":1e308}", "{\"t\":\"ara\",\"to\":\"x\"}",
                        "{\"t\":\"profil\",\"ad\":[],\"g\":7}", "{\"t\":\"bilinmeyen\"}"};
  for (const char* j : junk) a->send_text(j);
  a->send_text(std::string(200, '[') + std::string(200, ']'));  // deep nesting
  a->send_binary(std::string(3, '\0'));
  a->send_text("ping");
  ASSERT_TRUE(a->expect_text("pong"));
  // A frame over the size limit closes that socket only.
  auto b = join(code, "B", false);
  ASSERT_TRUE(b.c);
  b->send_text("{\"t\":\"profil\",\"ad\":\"" + std::string(200 * 1024, 'a') + "\"}");
  EXPECT_NE(b->wait_closed(), 0);
  a->send_text("ping");
  EXPECT_TRUE(a->expect_text("pong"));
  auto c = join(fresh_code(), "C", true);
  ASSERT_TRUE(c.c && !c.welcome.is_null());
}

TEST_F(Faults, AFaultInOneRoomEndsItsMatchAndSparesTheOtherRooms) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  auto b = join(code, "B", false);
  auto other = join(fresh_code(), "C", true);
  ASSERT_TRUE(a.c && b.c && other.c);
  b->send({{"t", "hazir"}, {"on", true}});
  ASSERT_TRUE(wait_entry(*a.c, b.welcome["id"].get<int>(), "r", true));
  a->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 2.0}});
  ASSERT_TRUE(a->expect("basladi"));
  ASSERT_TRUE(b->expect("basladi"));

  // This build of the server makes "ariza" throw inside the room's rules.
  b->send({{"t", "ariza"}});
  auto la = a->expect("lobi");
  auto lb = b->expect("lobi");
  ASSERT_TRUE(la && lb);
  EXPECT_EQ((*lb)["id"], b.welcome["id"]);
  EXPECT_NE(server_->log().find("fault"), std::string::npos);

  // Both rooms carry on: pings, relays, and a fresh match in the faulty room.
  other->send_text("ping");
  EXPECT_TRUE(other->expect_text("pong"));
  b->send({{"t", "konum"}, {"p", {1.5, -2.25}}, {"y", 0.5}, {"o", false}, {"c", false}, {"k", false}});
  auto pos = a->expect("konum");
  ASSERT_TRUE(pos);
  EXPECT_EQ((*pos)["id"], b.welcome["id"]);
  b->send({{"t", "hazir"}, {"on", true}});
  ASSERT_TRUE(wait_entry(*a.c, b.welcome["id"].get<int>(), "r", true));
  a->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 2.0}});
  EXPECT_TRUE(b->expect("basladi"));
}

TEST_F(Robust, TheShippedServerTakesArizaAsAnUnknownMessage) {
  std::string code = fresh_code();
  auto a = join(code, "A", true);
  auto b = join(code, "B", false);
  ASSERT_TRUE(a.c && b.c);
  b->send({{"t", "hazir"}, {"on", true}});
  ASSERT_TRUE(wait_entry(*a.c, b.welcome["id"].get<int>(), "r", true));
  a->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 2.0}});
  ASSERT_TRUE(a->expect("basladi"));
  ASSERT_TRUE(b->expect("basladi"));
  // A socket's messages are handled in order: the pong proves "ariza" was handled first.
  b->send({{"t", "ariza"}});
  b->send_text("ping");
  ASSERT_TRUE(b->expect_text("pong"));
  EXPECT_FALSE(b->take("lobi"));
  EXPECT_EQ(server_->log().find("fault"), std::string::npos);
}

TEST_F(Robust, HttpPathsAnswerAndTelemetryIsScrubbed) {
  std::string tok = token32();
  auto q = http_request(port(), "GET", "/hizli", "", tok);
  ASSERT_EQ(q.status, 200);
  auto kod = json::parse(q.body)["kod"].get<std::string>();
  ASSERT_EQ(kod.size(), 4u);
  // The quick-match join creates a public room with bot fill.
  RoomClient c;
  ASSERT_TRUE(c.connect(port(), kod, query("Hizli", false, tok, "acik=1")));
  ASSERT_TRUE(c.expect("hosgeldin"));
  auto ayar = c.expect("oda_ayar");
  ASSERT_TRUE(ayar);
  EXPECT_EQ((*ayar)["gor"], "herkes");
  EXPECT_TRUE((*ayar)["botla"].get<bool>());
  auto acik = c.expect("acik_oda");
  ASSERT_TRUE(acik);
  EXPECT_EQ((*acik)["baslama"], -1);
  // A second ask is sent to the same room.
  auto q2 = http_request(port(), "GET", "/hizli", "", token32());
  EXPECT_EQ(json::parse(q2.body)["kod"], kod);

  // A private room is not listed; the public one is.
  auto priv = join(fresh_code(), "Gizli", true, "gor=arkadas&max=8");
  ASSERT_TRUE(priv.c);
  auto list = http_request(port(), "POST", "/odalar", R"({"ark":[")" + priv.welcome.value("x", std::string("ABCD")) + R"("]})");
  ASSERT_EQ(list.status, 200);
  auto o = json::parse(list.body);
  ASSERT_TRUE(o["o"].is_array());
  bool listed = false;
  for (auto& row : o["o"]) {
    EXPECT_EQ(row["a"].is_string(), true);
    if (row["k"] == kod) {
      listed = true;
      EXPECT_EQ(row["n"], 1);
      EXPECT_EQ(row["x"], 8);
      EXPECT_EQ(row["b"], 1);
      EXPECT_EQ(row["m"], 0);
    }
    EXPECT_NE(row["h"], "Gizli");
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(http_request(port(), "POST", "/odalar", "not json").status, 200);

  // Rate limit on quick match.
  std::string busy = token32();
  int last = 0;
  for (int i = 0; i < 7; ++i) last = http_request(port(), "GET", "/hizli", "", busy).status;
  EXPECT_EQ(last, 429);

  std::string secret = "0123456789abcdef0123456789abcdef";
  auto t = http_request(port(), "POST", "/telemetri",
                        R"({"olaylar":[{"k":"oturum","d":{"id":")" + secret +
                            R"("},"s":"1.0","p":"linux"},{"k":"hata","m":"wss://x/oda/ABCD?hesap=)" + secret +
                            R"(&ad=A","tur":1}]})");
  EXPECT_EQ(t.status, 204);
  EXPECT_TRUE(t.body.empty());
  std::ifstream f(server_->data_dir() + "/telemetri.log");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("oturum"), std::string::npos);
  EXPECT_EQ(all.find(secret), std::string::npos);
  EXPECT_EQ(http_request(port(), "GET", "/yok").status, 404);
}

TEST_F(Robust, LogNeverHoldsTokensOrQueries) {
  std::string tok = token32();
  auto a = join(fresh_code(), "Logcu", true, "", 5, tok);
  ASSERT_TRUE(a.c);
  a->pump(0.2);
  std::string log = server_->log();
  EXPECT_NE(log.find("joined"), std::string::npos);
  EXPECT_EQ(log.find(tok), std::string::npos);
  EXPECT_EQ(log.find(a.welcome["tekrar"].get<std::string>()), std::string::npos);
  EXPECT_EQ(log.find("kur="), std::string::npos);
}

}  // namespace
}  // namespace volkaro::test
