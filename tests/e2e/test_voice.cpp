// Voice between two headless instances in one room through the stand-in server: the test tone
// is heard, an old client gets and sends only the 8-bit form, and a telephone line keeps both ways.
// Voice runs on the audio clock (real time, not frames): the tests wait until enough packets have
// come, never for a stretch of time, and how fast they come is left to the voice unit's own tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scripts/online/net.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

struct VoiceE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  int id_a = -1, id_b = -1;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  // A creates the room, B joins it; each hears the other at full gain, centred.
  void two_in_a_room(DriverProcess& a, DriverProcess& b, const std::vector<std::string>& args_a,
                     const std::vector<std::string>& args_b) {
    ASSERT_TRUE(a.start(server.ws_url(), {}, args_a));
    ASSERT_TRUE(b.start(server.ws_url(), {}, args_b));
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true}});
    auto wa = a.wait_event("welcomed");
    ASSERT_TRUE(wa) << a.history_text() << a.log();
    id_a = (*wa)["id"];
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    auto wb = b.wait_event("welcomed");
    ASSERT_TRUE(wb) << b.history_text() << b.log();
    id_b = (*wb)["id"];
    ASSERT_TRUE(a.wait_for([](const json& e) { return e.value("ev", "") == "players_changed" && e["players"].size() == 2; }))
        << a.history_text();
    auto sa = a.send_and_wait({{"op", "voice_spatial"}, {"id", id_b}, {"gain", 1.0}, {"pan", 0.0}, {"muffle", 0.0}}, "voice");
    ASSERT_TRUE(sa && (*sa)["ok"].get<bool>());
    auto sb = b.send_and_wait({{"op", "voice_spatial"}, {"id", id_a}, {"gain", 1.0}, {"pan", 0.0}, {"muffle", 0.0}}, "voice");
    ASSERT_TRUE(sb && (*sb)["ok"].get<bool>());
  }
  static json voice_of(DriverProcess& p) {
    auto s = p.state();
    if (!s || !s->contains("voice")) return json();
    return (*s)["voice"];
  }
  // The voice record once `pred` holds for it (an empty value when it never does).
  static json voice_until(DriverProcess& p, const std::function<bool(const json&)>& pred) {
    auto s = p.until([&](const json& st) { return st.contains("voice") && pred(st["voice"]); });
    return s ? (*s)["voice"] : json();
  }
  static int count(const json& v, const char* key) { return v.is_object() ? v.value(key, 0) : 0; }
  static int form(const json& v, const char* key, const char* f) {
    return v.is_object() && v.contains(key) ? v[key].value(f, 0) : 0;
  }
};

TEST_F(VoiceE2E, TheTestToneIsHeardAsOpusPackets) {
  DriverProcess a, b;
  two_in_a_room(a, b, {"tone=1"}, {});
  const json v0 = voice_of(b);
  ASSERT_TRUE(v0.is_object()) << b.history_text();
  // The tone keeps coming (its gate's hangover bridges the half-second rests): two seconds' worth.
  const json v1 = voice_until(b, [&](const json& v) { return count(v, "received_packets") >= count(v0, "received_packets") + 50; });
  ASSERT_TRUE(v1.is_object()) << b.history_text();
  EXPECT_GT(v1["received_forms"]["opus"].get<int>(), 0);
  EXPECT_EQ(v1["received_forms"]["eski"].get<int>(), 0);
  EXPECT_FALSE(v1["eski_var"].get<bool>());
  EXPECT_TRUE(v1["opus"].get<bool>());
  const std::string ka = std::to_string(id_a);
  ASSERT_TRUE(v1["talk"].contains(ka)) << v1.dump();
  EXPECT_GT(v1["talk"][ka].get<double>(), 0.0) << v1.dump();
  ASSERT_TRUE(v1["speakers"].contains(ka));
  EXPECT_GE(v1["speakers"][ka]["hedef"].get<int>(), 3);
  // Read after B's: A sent at least every packet B got.
  const json va = voice_of(a);
  EXPECT_TRUE(va["active"].get<bool>());
  EXPECT_GE(va["sent_packets"].get<int>(), v1["received_packets"].get<int>());
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(VoiceE2E, AnOldClientSendsAndGetsOnlyTheEightBitForm) {
  DriverProcess a, b;
  two_in_a_room(a, b, {"tone=1", "eski_istemci=1"}, {"tone=1"});
  ASSERT_TRUE(voice_until(b, [](const json& v) { return form(v, "received_forms", "eski") > 40; }).is_object())
      << b.history_text();
  ASSERT_TRUE(voice_until(a, [](const json& v) { return form(v, "received_forms", "eski") > 40; }).is_object())
      << a.history_text();
  const json va = voice_of(a);
  const json vb = voice_of(b);
  ASSERT_TRUE(va.is_object() && vb.is_object());
  EXPECT_FALSE(va["opus"].get<bool>());
  EXPECT_EQ(va["sent_forms"]["opus"].get<int>(), 0);
  EXPECT_EQ(va["sent_forms"]["eski"].get<int>(), va["sent_packets"].get<int>());
  // B hears A through the fallback form.
  EXPECT_GT(vb["received_forms"]["eski"].get<int>(), 40);
  EXPECT_EQ(vb["received_forms"]["opus"].get<int>(), 0);
  EXPECT_GT(vb["talk"].value(std::to_string(id_a), 0.0), 0.0) << vb.dump();
  // B knows an old client is in the room and sends both forms, one chunk counted once.
  EXPECT_TRUE(vb["eski_var"].get<bool>());
  EXPECT_EQ(vb["sent_forms"]["opus"].get<int>(), vb["sent_packets"].get<int>());
  EXPECT_EQ(vb["sent_forms"]["eski"].get<int>(), vb["sent_packets"].get<int>());
  // A gets only the fallback frames, one per chunk B sent.
  EXPECT_EQ(va["received_forms"]["opus"].get<int>(), 0);
  const int got = va["received_forms"]["eski"].get<int>();
  EXPECT_GT(got, 40);
  EXPECT_LE(got, vb["sent_packets"].get<int>());
  // What B had sent by then reaches A (those on their way when A was read arrive after).
  const int sent_b = vb["sent_packets"].get<int>();
  EXPECT_TRUE(voice_until(a, [&](const json& v) { return form(v, "received_forms", "eski") >= sent_b - 10; }).is_object())
      << "B sent " << sent_b << "; " << voice_of(a).dump();
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

TEST_F(VoiceE2E, VoiceKeepsFlowingBothWaysOnATelephoneLine) {
  DriverProcess a, b;
  two_in_a_room(a, b, {"tone=1"}, {"tone=1"});
  for (DriverProcess* p : {&a, &b}) {
    auto r = p->send_and_wait({{"op", "voice_set"}, {"phone_line", true}, {"with", p == &a ? id_b : id_a}}, "voice");
    ASSERT_TRUE(r && (*r)["ok"].get<bool>());
    auto s = p->send_and_wait({{"op", "voice_spatial"}, {"id", p == &a ? id_b : id_a}, {"phone", true}}, "voice");
    ASSERT_TRUE(s && (*s)["ok"].get<bool>());
  }
  const json a0 = voice_of(a), b0 = voice_of(b);
  const json a1 = voice_until(a, [&](const json& v) { return count(v, "received_packets") > count(a0, "received_packets") + 30; });
  const json b1 = voice_until(b, [&](const json& v) { return count(v, "received_packets") > count(b0, "received_packets") + 30; });
  ASSERT_TRUE(a1.is_object()) << a.history_text();
  ASSERT_TRUE(b1.is_object()) << b.history_text();
  EXPECT_TRUE(a1["phone_line"].get<bool>());
  EXPECT_TRUE(a1["speakers"][std::to_string(id_b)]["phone"].get<bool>());
  EXPECT_GT(a1["talk"].value(std::to_string(id_b), 0.0), 0.0);
  EXPECT_GT(b1["talk"].value(std::to_string(id_a), 0.0), 0.0);
  // A bad command changes nothing and says why.
  auto bad = a.send_and_wait({{"op", "voice_set"}, {"phone_line", "evet"}}, "error");
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)["op"], "voice_set");
  EXPECT_EQ(a.stop(), 0) << a.log();
  EXPECT_EQ(b.stop(), 0) << b.log();
}

}  // namespace
