// The searchlight yard against the stand-in server. One instance and seven bots play a game: the
// player is put at its entry spot for the count, the bots run to covers, the game's light
// centres follow the same arithmetic as the server's from the server's seed, a pose into a light
// gets the player caught and the spectator view follows. At the real pace two instances see the
// intro and the yard cut-scene end when the count begins. Pictures of the yard by night, a tower
// and its beam, the status line, a search, the line-up, the march and the spectator view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/projektor_isik.h"
#include "engine/core/math_constants.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;
namespace pj = volkaro::projektor;

namespace {

// The searchlight yard's part of a state's flow record; an empty object while it is not hosted.
json P(const json& s) {
  if (!s.is_object() || !s.contains("flow") || !s["flow"].is_object()) return json::object();
  const json& f = s["flow"];
  return f.contains("projektor") && f["projektor"].is_object() ? f["projektor"] : json::object();
}
std::string phase_of(const json& s) {
  return s.is_object() && s.contains("mode") && s["mode"].is_object() ? s["mode"].value("phase", "") : "";
}

struct ProjektorE2E : volkaro::test::WithServer {
  using Clock = std::chrono::steady_clock;
  static void pose(DriverProcess& p, double x, double z, double yaw, double pitch = 0.0) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, 0.0, z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose"));
  }
  // The latest server state of the game seen so far with that phase.
  static std::optional<json> server_state(DriverProcess& p, const std::string& phase) {
    std::optional<json> found;
    for (const auto& e : p.history())
      if (e.value("ev", "") == "game_state" && e["d"].value("task", "") == "projektor" && e["d"].value("phase", "") == phase)
        found = e["d"];
    return found;
  }
  // Joins a fresh room as its host, adds bots and starts one game of the searchlight yard.
  // Returns the player's id (0 when the room did not welcome it).
  static int host_game(DriverProcess& a, int bots, const std::string& code) {
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 8}, {"botla", false}}}});
    auto w = a.wait_event("welcomed", 20);
    EXPECT_TRUE(w) << a.history_text();
    if (!w) return 0;
    for (int i = 0; i < bots; ++i) a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    return (*w)["id"].get<int>();
  }
  // Starts once the host's room client holds all `players`, each a bot, the host or ready (its
  // state, not the events that changed it).
  static void start_game(DriverProcess& a, std::size_t players, double hiz) {
    auto all_in = [players](const json& s) {
      const json list = s.value("players", json::array());
      if (!list.is_array() || list.size() != players) return false;
      for (const auto& p : list)
        if (!p.value("host", false) && !p.value("bot", false) && !p.value("r", false)) return false;
      return true;
    };
    ASSERT_TRUE(all_in(until_state(a, all_in, 30))) << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"projektor"}}, {"hiz", hiz}}}});
  }
};

TEST_F(ProjektorE2E, ALightCatchesThePlayerWhoThenWatchesTheBots) {
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=tr"}));
  // Seven bots: the game lasts until its timer even on a busy machine, long after the player's
  // capture, so that the spectator view has players to watch.
  const int me = host_game(a, 7, Net::new_code());
  ASSERT_NE(me, 0);
  start_game(a, 8, 0.6);

  json s = until_state(a, [](const json& s) { return s["flow"].value("mode", "") == "projektor"; }, 60);
  ASSERT_EQ(s["flow"].value("mode", ""), "projektor") << a.history_text();

  // The count: the player stands at its entry spot facing the yard, the yard is built.
  s = until_state(a, [](const json& s) {
    return phase_of(s) == "sayim" && P(s).value("avlu", false) &&
           s["flow"]["player"].is_array() && s["flow"]["player"][0].get<double>() > 24.0;
  }, 60);
  ASSERT_EQ(phase_of(s), "sayim") << a.history_text();
  auto sayim = server_state(a, "sayim");
  ASSERT_TRUE(sayim);
  const json players = (*sayim)["players"];
  int index = 0;
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i] == me) index = static_cast<int>(i);
  const pj::Nokta spot = pj::giris_yeri(index);
  EXPECT_NEAR(s["flow"]["player"][0].get<double>(), spot.x, 0.05);
  EXPECT_NEAR(s["flow"]["player"][2].get<double>(), spot.z, 0.05);
  EXPECT_NEAR(s["flow"]["yaw"].get<double>(), -eng::PI<double> / 2, 0.05);
  // The yard by night from the gate.
  pose(a, 24.0, 0.0, -eng::PI<double> / 2, 0.05);
  wait(a, 0.3);
  take_shot(a, "projektor_avlu_kapidan_tr");

  // The hunt: out of reach of every light in the corridor while the bots find their covers. The
  // player goes there before the hunt begins: standing in the yard when the server's lights come
  // on, a test slowed by a busy machine would be caught before it moved.
  pose(a, 10.0, 0.0, 0.0);
  s = until_state(a, [](const json& s) { return phase_of(s) == "av"; }, 40);
  ASSERT_EQ(phase_of(s), "av") << a.history_text();
  pose(a, 10.0, 0.0, 0.0);
  s = until_state(a, [](const json& s) {
    const json b = P(s).value("botlar", json::object());
    if (!b.is_object() || b.size() != 7) return false;
    for (const auto& [id, p] : b.items())
      if (pj::siperde({p[0].get<double>(), p[1].get<double>()}) < 0) return false;
    return true;
  }, 40);
  ASSERT_EQ(P(s).value("botlar", json::object()).size(), 7u) << s["flow"].dump();
  for (const auto& [id, p] : P(s)["botlar"].items())
    EXPECT_GE(pj::siperde({p[0].get<double>(), p[1].get<double>()}), 0) << id << " " << p.dump();

  // The game's lights at its hunt time stand where the server's arithmetic puts them.
  auto av = server_state(a, "av");
  ASSERT_TRUE(av);
  const auto params = pj::isiklar((*av)["tohum"].get<std::int64_t>());
  const bool zor = (*av).value("zor", false);
  const json pr = P(s);
  ASSERT_EQ(pr["isiklar"].size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const pj::Nokta c = pj::isik_merkez(params[i], pr["gecen"].get<double>(), zor);
    EXPECT_NEAR(pr["isiklar"][i][0].get<double>(), c.x, 1e-3) << "light " << i;
    EXPECT_NEAR(pr["isiklar"][i][1].get<double>(), c.z, 1e-3) << "light " << i;
  }
  EXPECT_GE(pr["aktif"].get<int>(), 1);

  // A tower with its beam and pool, the status line in a cover.
  const pj::Nokta cover = pj::SIPERLER[11];
  pose(a, cover.x, cover.z, -eng::PI<double> / 2, 0.25);
  s = until_state(a, [](const json& s) { return P(s).value("durum", "") == "SAKLANDIN"; }, 10);
  EXPECT_EQ(P(s).value("durum", ""), "SAKLANDIN")
      << "phase " << phase_of(s) << ", at " << s["flow"]["player"].dump() << " (cover " << cover.x << ", " << cover.z
      << "): " << P(s).dump().substr(0, 2000);
  take_shot(a, "projektor_siperde_tr");

  // A tower with its beam and pool, from a cover in the middle of the yard (no light catches a
  // player in cover).
  {
    const pj::Nokta t0{24.4, -11.6}, from = pj::SIPERLER[8];
    pose(a, from.x, from.z, std::atan2(-(t0.x - from.x), -(t0.z - from.z)), 0.28);
    wait(a, 0.3);
    take_shot(a, "projektor_kule_tr");
  }
  // A search warning: the dog runs to the first cover it names; seen from a few metres away.
  s = until_state(a, [](const json& s) { return !P(s).value("arama", json::array()).empty(); }, 30);
  if (!P(s).value("arama", json::array()).empty()) {
    int warned = -1;
    for (const auto& e : a.history())
      if (e.value("ev", "") == "mode_event" && e["d"].value("tur", "") == "arama_uyari" && !e["d"]["siper"].empty())
        warned = e["d"]["siper"][0].get<int>();
    if (warned < 0) warned = P(s)["arama"][0].get<int>();
    const pj::Nokta c = pj::SIPERLER[warned];
    // Watched through the gate's bars from the corridor side, where neither a light nor a search
    // can reach the player.
    const double ex = 21.6, ez = std::clamp(c.z * 0.3, -1.5, 1.5);
    pose(a, ex, ez, std::atan2(-(c.x - ex), -(c.z - ez)), -0.04);
    // The dog runs on the game's clock and turns back on the server's, once the search is over:
    // on a busy machine it may be called off before it reaches the cover, so what counts is that
    // the search brought it into the yard, in any state read while waiting.
    const double dx = c.x + 0.6, dz = c.z + 0.6;
    bool dog_seen = false;
    until_state(a, [&](const json& s) {
      const json k = P(s).value("kopek", json());
      dog_seen = dog_seen || k.is_array();
      return k.is_array() && std::hypot(k[0].get<double>() - dx, k[1].get<double>() - dz) < 0.6;
    }, 8);
    EXPECT_TRUE(dog_seen) << "the dog is in the yard";
    take_shot(a, "projektor_arama_tr");
    pose(a, 10.0, 0.0, 0.0);
  }

  // Into light 0, following it by the server's clock, until the server catches the player. The
  // lights move in the server's real milliseconds: a fresh state ("durum") tells its hunt time,
  // and the real time since that answer came carries it on.
  double server_gecen = (*av).value("gecen", 0.0);
  Clock::time_point heard = Clock::now();
  auto ask_time = [&] {
    a.send({{"op", "send"}, {"msg", {{"t", "durum"}}}});
    auto fresh = a.wait_for([](const json& e) {
      return e.value("ev", "") == "game_state" && e["d"].value("phase", "") == "av";
    }, volkaro::test::limit::answer);
    if (fresh) {
      server_gecen = (*fresh)["d"].value("gecen", server_gecen);
      heard = Clock::now();
    }
  };
  auto server_ms = [&] { return server_gecen + std::chrono::duration<double, std::milli>(Clock::now() - heard).count(); };
  bool lit_shot = false;
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(static_cast<int>(60 * volkaro::test::timeout_scale()));
  json caught = json::object();
  int round = 0;
  while (Clock::now() < give_up) {
    if (round++ % 10 == 0) ask_time();
    const pj::Nokta c = pj::isik_merkez(params[0], server_ms() + 150.0, zor);
    pose(a, c.x, c.z, 0.0, 0.1);
    auto st = a.state(volkaro::test::limit::answer);
    if (!st) continue;
    if (!lit_shot && P(*st).value("durum", "") == "IŞIKTASIN! KAÇ!") {
      lit_shot = true;
      take_shot(a, "projektor_isikta_tr");
    }
    if (P(*st).value("yakalandi", false)) {
      caught = *st;
      break;
    }
  }
  ASSERT_TRUE(P(caught).value("yakalandi", false)) << a.history_text();
  EXPECT_TRUE(lit_shot) << "the status line said so while the player stood in the light";
  bool told = false;
  for (const auto& e : a.history())
    if (e.value("ev", "") == "mode_event" && e["d"].value("tur", "") == "yakalandi" && e["d"]["id"] == me) told = true;
  EXPECT_TRUE(told);

  // The spectator view follows, through a bot's eyes.
  s = until_state(a, [](const json& s) { return P(s).value("izleyici", false); }, 15);
  ASSERT_TRUE(P(s).value("izleyici", false)) << s["flow"].dump();
  wait(a, 0.5);
  take_shot(a, "projektor_izleyici_tr");

}

TEST_F(ProjektorE2E, AtTheRealPaceTheIntroPlaysAndEndsWhenTheCountBegins) {
  DriverProcess a, b;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=en"}));
  ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=tr"}));
  const std::string code = Net::new_code();
  ASSERT_NE(host_game(a, 1, code), 0);
  b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
  ASSERT_TRUE(b.wait_event("welcomed", 20)) << b.history_text();
  b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
  start_game(a, 3, 1.0);

  for (DriverProcess* p : {&a, &b}) {
    json s = until_state(*p, [](const json& s) { return P(s).value("giris", false); }, 60);
    ASSERT_TRUE(P(s).value("giris", false)) << p->history_text();
    EXPECT_EQ(s["flow"].value("mode", ""), "projektor");
  }
  // The line-up in the corridor, seen by both.
  for (DriverProcess* p : {&a, &b}) {
    json h = until_state(*p, [](const json& s) { return P(s).value("giris_t", 0.0) > 15.5 || phase_of(s) != "anons"; }, 40);
    if (P(h).value("giris_t", 0.0) > 15.5 && P(h).value("giris_t", 0.0) < 20.0)
      take_shot(*p, std::string("projektor_hiza_") + (p == &a ? "en" : "tr"));
  }
  // The march through the gate (when the game's clock reaches the cut-scene before the count).
  json s = until_state(a, [](const json& s) { return P(s).value("sine", false) || phase_of(s) != "anons"; }, 40);
  if (P(s).value("sine", false)) {
    wait(a, 2.0);
    take_shot(a, "projektor_yuruyus_en");
  }
  // The count ends the intro everywhere and restores the player's own view.
  for (DriverProcess* p : {&a, &b}) {
    json c = until_state(*p, [](const json& s) {
      return phase_of(s) == "sayim" && !P(s).value("giris", true) &&
             !P(s).value("sine", true);
    }, 60);
    ASSERT_EQ(phase_of(c), "sayim") << p->history_text();
    EXPECT_FALSE(P(c).value("giris", true));
  }
  wait(a, 0.4);
  take_shot(a, "projektor_sayim_en");
}

}  // namespace
