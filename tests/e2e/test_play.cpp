// Play between headless game instances against the real stand-in server: three players and a bot
// in one room see each other's avatars move, open doors after the match, dial, ring, answer, hear
// busy lines and hang up; and the scripted caller of solo play.
// The instances run in Turkish, the language the texts below are written in.
// With VOLKARO_KEEP_SHOTS set, the pictures are also copied into that folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/frame_steps.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;

namespace {

constexpr double PI = 3.14159265358979;

double cell_z(int k) { return (k - 3.5) * 6.6; }

struct Play : ::testing::Test {
  volkaro::test::ServerProcess server;
  DriverProcess a, b, c;
  int id_a = 0, id_b = 0, id_c = 0, id_bot = 0;
  int cell_a = 0, cell_b = 0, cell_c = 0;

  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

  static json flow(DriverProcess& p) {
    auto st = p.state();
    return st ? (*st)["flow"] : json();
  }
  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", json(), s + limit::answer));
  }
  // Polls the flow record every tenth of a second of game time until `pred` holds, for at most
  // `game_s` of it (a busy machine makes the frames slower, not fewer); the last record read.
  static bool until(DriverProcess& p, const std::function<bool(const json&)>& pred, double game_s = limit::flow,
                    json* last = nullptr) {
    for (int i = 0; i <= static_cast<int>(game_s * 10); ++i) {
      json f = flow(p);
      if (last) *last = f;
      if (!f.is_null() && pred(f)) return true;
      wait(p, 0.1);
    }
    return false;
  }
  static void pose(DriverProcess& p, double x, double z, double yaw, double pitch = 0.0) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose",
                                json(), limit::answer))
        << p.history_text();
  }
  static json remote(const json& f, int id) { return f["remotes"].value(std::to_string(id), json()); }
  static double dist2d(const json& v, double x, double z) {
    return std::hypot(v[0].get<double>() - x, v[2].get<double>() - z);
  }
  // The room's player list as the instance holds it (it stays, unlike its change events).
  static bool players_count(const json& s, std::size_t n) { return s["players"].is_array() && s["players"].size() == n; }
  void shot(DriverProcess& p, const std::string& name) {
    wait(p, 0.4);
    volkaro::test::take_shot(p, name);
  }

  // A hosts, B and C join, a bot is added, and a one-game "tahta" match starts at `hiz`.
  void match(double hiz) {
    const std::string code = Net::new_code();
    for (DriverProcess* p : {&a, &b, &c}) ASSERT_TRUE(p->start(server.ws_url(), {}, {"dil=tr"})) << p->log();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 8}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", limit::flow);
    ASSERT_TRUE(wa) << a.history_text() << a.log();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    auto wb = b.wait_event("welcomed", limit::flow);
    ASSERT_TRUE(wb) << b.history_text();
    c.send({{"op", "join"}, {"code", code}, {"name", "Ece"}});
    auto wc = c.wait_event("welcomed", limit::flow);
    ASSERT_TRUE(wc) << c.history_text();
    id_a = (*wa)["id"], id_b = (*wb)["id"], id_c = (*wc)["id"];
    cell_a = (*wa)["cell"], cell_b = (*wb)["cell"], cell_c = (*wc)["cell"];
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    auto four = a.until([](const json& s) { return players_count(s, 4); });
    ASSERT_TRUE(four) << a.history_text();
    for (const auto& p : (*four)["players"])
      if (p.value("bot", false)) id_bot = p["id"];
    for (DriverProcess* p : {&b, &c}) p->send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
    // Read from the room's player list, which stays, not from one of its change events.
    ASSERT_TRUE(a.until([](const json& s) {
      if (!players_count(s, 4)) return false;
      for (const auto& p : s["players"])
        if (!p.value("host", false) && !p.value("bot", false) && !p.value("r", false)) return false;
      return true;
    })) << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", hiz}}}});
    for (DriverProcess* p : {&a, &b, &c}) ASSERT_TRUE(p->wait_event("started", limit::flow)) << p->history_text();
  }
  // Waits until the match state says `phase` on every instance.
  void phase(const std::string& ph, double seconds) {
    for (DriverProcess* p : {&a, &b, &c})
      ASSERT_TRUE(p->wait_for([&](const json& e) {
        return e.value("ev", "") == "game_state" && e["d"].value("phase", "") == ph;
      }, seconds)) << p->history_text();
  }
  // Stands p in its cell k facing its telephone until the action button offers it.
  void face_phone(DriverProcess& p, int k) {
    pose(p, 1.2, cell_z(k) - 2.25, -PI / 2, -0.1);
    ASSERT_TRUE(until(p, [](const json& f) { return f["target"] == "phone"; })) << flow(p).dump();
  }
};

TEST_F(Play, AvatarsFollowThePositionStreamAndDoorsOpenAfterTheMatch) {
  match(0.05);
  if (HasFatalFailure()) return;
  // During the game the doors stay shut: facing its own door, A is offered no door.
  ASSERT_TRUE(a.seen_or_wait("game_state", limit::flow)) << a.history_text();
  pose(a, 1.2, cell_z(cell_a) + 0.5, -PI / 2, -0.2);
  json fa = flow(a);
  ASSERT_TRUE(fa["game_on"].get<bool>()) << fa.dump();
  EXPECT_NE(fa["target"], "door");

  // One metre further in its cell: B's avatar of A heads there within half a second.
  const double z0 = cell_z(cell_a) + 1.5;
  pose(a, 0.0, z0, 0.0);
  wait(a, 0.5);
  pose(a, 0.0, z0 - 1.0, 0.0);
  json fb;
  ASSERT_TRUE(until(b, [&](const json& f) {
    json r = remote(f, id_a);
    return !r.is_null() && dist2d(r["target"], 0.0, z0 - 1.0) < 0.02;
  }, limit::flow, &fb)) << fb.dump();

  // Five metres away, out in the corridor: the avatar jumps there at once.
  const double x5 = 4.0, z5 = z0 - 1.0 + 3.0;
  pose(a, x5, z5, 0.0);
  ASSERT_TRUE(until(b, [&](const json& f) { return dist2d(remote(f, id_a)["target"], x5, z5) < 0.02; }, limit::flow, &fb))
      << fb.dump();
  EXPECT_LT(dist2d(remote(fb, id_a)["pos"], x5, z5), 0.05) << fb.dump();

  // Standing still, only heartbeats go: the avatar keeps its place.
  wait(b, 1.5);
  fb = flow(b);
  EXPECT_LT(dist2d(remote(fb, id_a)["pos"], x5, z5), 0.05) << fb.dump();

  // After the match A's door action opens its door for B too.
  ASSERT_TRUE(a.wait_event("game_over", limit::game)) << a.history_text();
  pose(a, 1.2, cell_z(cell_a) + 0.5, -PI / 2, -0.2);
  ASSERT_TRUE(until(a, [](const json& f) { return f["target"] == "door"; })) << flow(a).dump();
  auto act = a.send_and_wait({{"op", "action"}}, "action");
  ASSERT_TRUE(act);
  EXPECT_EQ((*act)["target"], "door");
  ASSERT_TRUE(until(b, [&](const json& f) { return f["cells"][cell_a]["door_open"].get<bool>(); }))
      << flow(b)["cells"].dump();

  // Pictures: B in the corridor 3 m from A, before and after A switches the microphone off.
  const double zc = cell_z(cell_a) + 0.5;
  pose(a, 3.9, zc, PI / 2);
  pose(b, 3.9, zc + 3.0, 0.0, -0.05);
  ASSERT_TRUE(until(b, [&](const json& f) { return dist2d(remote(f, id_a)["pos"], 3.9, zc) < 0.05; }));
  fb = flow(b);
  EXPECT_EQ(remote(fb, id_a)["label"], "Ali");
  EXPECT_EQ(remote(fb, id_a)["badge"], "");
  shot(b, "oyuncu_koridor");
  a.send({{"op", "send"}, {"msg", {{"t", "mik"}, {"kapali", true}}}});
  ASSERT_TRUE(until(b, [&](const json& f) { return remote(f, id_a)["badge"] == "mik"; })) << flow(b).dump();
  shot(b, "oyuncu_mik_kapali");
}

TEST_F(Play, CallsRingAnswerBusyHangUpAndTheBotAnswers) {
  match(1.0);
  if (HasFatalFailure()) return;
  phase("telefon", 40);
  if (HasFatalFailure()) return;

  // A dials B: B's telephone rings with A's name.
  ASSERT_TRUE(a.send_and_wait({{"op", "dial"}, {"id", id_b}}, "dial"));
  json fa = flow(a);
  EXPECT_EQ(fa["phone"]["state"], 2);
  EXPECT_EQ(fa["phone"]["bar"], "● Can aranıyor…");
  json fb;
  ASSERT_TRUE(until(b, [](const json& f) { return f["phone"]["state"] == 1; }, limit::flow, &fb)) << fb.dump();
  EXPECT_EQ(fb["phone"]["ring"], "Telefon çalıyor: Ali");

  // B answers at its telephone: both in the call, each hearing the other on the line.
  face_phone(b, cell_b);
  if (HasFatalFailure()) return;
  auto act = b.send_and_wait({{"op", "action"}}, "action");
  ASSERT_TRUE(act);
  EXPECT_EQ((*act)["target"], "phone");
  ASSERT_TRUE(until(a, [](const json& f) { return f["phone"]["state"] == 3; }, limit::flow, &fa)) << fa.dump();
  ASSERT_TRUE(until(b, [](const json& f) { return f["phone"]["state"] == 3; }, limit::flow, &fb)) << fb.dump();
  ASSERT_TRUE(until(a, [&](const json& f) { return remote(f, id_b)["mix"][3] == true; }, limit::flow, &fa)) << fa.dump();
  EXPECT_EQ(remote(fa, id_b)["mix"], json::array({1.0, 0.0, 0.0, true, 0.0}));
  ASSERT_TRUE(until(b, [&](const json& f) { return remote(f, id_a)["mix"][3] == true; }, limit::flow, &fb)) << fb.dump();
  EXPECT_EQ(remote(fb, id_a)["mix"], json::array({1.0, 0.0, 0.0, true, 0.0}));
  // The call bar counts the call's game time: five seconds more of it, and the bar shows what the
  // call's clock says.
  const auto later = volkaro::test::flows_at_frames(a, json::array(), {300});
  ASSERT_EQ(later.size(), 1u);
  const double t = later[0]["phone"]["t"].get<double>();
  EXPECT_GE(t, 5.0);
  char bar[64];
  std::snprintf(bar, sizeof bar, "● Hatta: Can   %d:%02d", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
  EXPECT_EQ(later[0]["phone"]["bar"], bar) << later[0]["phone"].dump();

  // C dials A meanwhile: busy for 2.2 s of game time, counted down frame by frame, then idle.
  ASSERT_TRUE(c.send_and_wait({{"op", "dial"}, {"id", id_a}}, "dial"));
  json fc;
  ASSERT_TRUE(until(c, [](const json& f) { return f["phone"]["busy_strip"] == true; }, limit::flow, &fc)) << fc.dump();
  std::vector<int> every_tenth;  // 0.1 s apart, for 2.5 s
  for (int n = 6; n <= 150; n += 6) every_tenth.push_back(n);
  const auto busy = volkaro::test::flows_at_frames(c, json::array(), every_tenth);
  ASSERT_EQ(busy.size(), every_tenth.size());
  ASSERT_TRUE(busy[0]["phone"]["busy_strip"].get<bool>()) << busy[0].dump();
  const double left0 = busy[0]["phone"]["busy_left"].get<double>();
  EXPECT_GT(left0, 0.0);
  EXPECT_LE(left0, Main::MESGUL_SURE);
  for (std::size_t i = 1; i < busy.size(); ++i) {
    const double left = left0 - 0.1 * static_cast<double>(i);
    if (left > 1e-6) {
      EXPECT_TRUE(busy[i]["phone"]["busy_strip"].get<bool>()) << i;
      EXPECT_NEAR(busy[i]["phone"]["busy_left"].get<double>(), left, 1e-6) << i;
    } else if (left < -1e-6) {
      EXPECT_EQ(busy[i]["phone"]["state"], 0) << i;
      EXPECT_FALSE(busy[i]["phone"]["busy_strip"].get<bool>()) << i;
    }
  }

  // A hangs up: both idle, strips and bars cleared.
  ASSERT_TRUE(a.send_and_wait({{"op", "hangup"}}, "hangup"));
  for (DriverProcess* p : {&a, &b}) {
    json f;
    ASSERT_TRUE(until(*p, [](const json& x) { return x["phone"]["state"] == 0; }, limit::flow, &f)) << f.dump();
    EXPECT_EQ(f["phone"]["strip"], json::array());
    EXPECT_EQ(f["phone"]["bar"], "");
  }

  // A dials B again and gives up before B answers: B's cell stops ringing.
  ASSERT_TRUE(a.send_and_wait({{"op", "dial"}, {"id", id_b}}, "dial"));
  ASSERT_TRUE(until(b, [&](const json& f) { return f["cells"][cell_b]["ringing"] == true; }, limit::flow, &fb)) << fb.dump();
  ASSERT_TRUE(a.send_and_wait({{"op", "hangup"}}, "hangup"));
  ASSERT_TRUE(until(b, [&](const json& f) {
    return f["cells"][cell_b]["ringing"] == false && f["phone"]["state"] == 0;
  }, limit::flow, &fb)) << fb.dump();
  EXPECT_EQ(flow(a)["phone"]["tone"], "");

  // The bot answers after a ring (the server's timer, on its own clock) and later hangs up.
  const auto dialled = volkaro::test::flows_at_frames(a, json::array({{{"op", "dial"}, {"id", id_bot}}}), {1});
  ASSERT_EQ(dialled.size(), 1u);
  EXPECT_EQ(dialled[0]["phone"]["state"], 2) << "it rings first";
  ASSERT_TRUE(until(a, [](const json& f) { return f["phone"]["state"] == 3; }, limit::flow, &fa)) << fa.dump();
  ASSERT_TRUE(until(a, [](const json& f) { return f["phone"]["state"] == 0; }, limit::flow, &fa)) << fa.dump();

  // B's view of A on the telephone with C: B stands in A's cell 3 m to A's right, where the
  // handset is held.
  pose(a, 0.5, cell_z(cell_a) - 1.5, 0.0);
  face_phone(a, cell_a);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a.send_and_wait({{"op", "dial"}, {"id", id_c}}, "dial"));
  ASSERT_TRUE(until(c, [](const json& f) { return f["phone"]["state"] == 1; }, limit::flow, &fc)) << fc.dump();
  face_phone(c, cell_c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(c.send_and_wait({{"op", "action"}}, "action"));
  ASSERT_TRUE(until(a, [](const json& f) { return f["phone"]["state"] == 3; }, limit::flow, &fa)) << fa.dump();
  pose(b, 1.2, cell_z(cell_a) + 0.75, 0.0, -0.1);
  ASSERT_TRUE(until(b, [&](const json& f) { return remote(f, id_a)["label"] == "Ali  (telefonda)"; }, limit::flow, &fb))
      << fb.dump();
  wait(b, 1.0);
  fb = flow(b);
  shot(b, "oyuncu_telefonda");
  EXPECT_TRUE(remote(fb, id_a)["handset"].get<bool>()) << fb.dump();
}

TEST_F(Play, SoloPartnerRingsAndSpeaksItsFirstLine) {
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"})) << a.log();
  ASSERT_TRUE(a.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << a.history_text();
  json f;
  ASSERT_TRUE(until(a, [](const json& x) { return x["phone"]["state"] == 1; }, limit::flow, &f)) << f.dump();
  EXPECT_EQ(f["phone"]["ring"], "Telefon çalıyor: Murat");
  EXPECT_EQ(f["phone"]["peer"], 2);
  EXPECT_TRUE(f["cells"][0]["ringing"].get<bool>());
  face_phone(a, 0);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a.send_and_wait({{"op", "action"}}, "action"));
  ASSERT_TRUE(until(a, [](const json& x) { return x["phone"]["state"] == 3; }, limit::flow, &f)) << f.dump();
  ASSERT_TRUE(until(a, [](const json& x) {
    return x["phone"]["strip"] == json::array({"Murat", "Alo? Duyuyor musun beni?"});
  }, limit::flow, &f)) << f.dump();
  EXPECT_GE(f["phone"]["t"].get<double>(), 0.6);
}

}  // namespace
