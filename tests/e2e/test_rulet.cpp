// One headless instance and three bots play a game of roulette against the stand-in server:
// everyone sits at the table, every spin hands the gun to the server's next holder, the player
// turns to a bot until the target locks and pulls (or chooses the own temple), the shots play, a
// shot bot slumps with its blood, and a player who is shot watches as a spectator. Pictures of the
// table with the chip, the locked aim, the temple view, a spin mid-turn, a corpse and the
// spectator view are saved.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;

namespace {

struct RuletE2E : volkaro::test::WithServer {
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double seconds) {
    return until_state(p, pred, seconds);
  }
  // The record `k` of `s`, or an empty one while it is absent or null.
  static const json& object_at(const json& s, const char* k) {
    static const json none = json::object();
    return s.is_object() && s.contains(k) && s[k].is_object() ? s[k] : none;
  }
  static const json& rulet(const json& s) { return object_at(s, "rulet"); }
  // The roulette's part of the flow record; empty while no roulette is hosted (the game over, or
  // not begun), so that a read between games finds no field instead of a field of nothing.
  static const json& flow_rulet(const json& s) { return object_at(object_at(s, "flow"), "rulet"); }
  // The mode events of a kind seen so far, in order.
  static std::vector<json> events(DriverProcess& p, const std::string& tur) {
    std::vector<json> out;
    for (const auto& e : p.history())
      if (e.value("ev", "") == "mode_event" && e["d"].value("tur", "") == tur) out.push_back(e["d"]);
    return out;
  }
  // The holder the server named for the turn after `shots` shots: the "sira" of the newest spin
  // announced before the next shot. A bot may shoot and the next spin be announced before the
  // test looks, so the newest announcement alone can already be a turn ahead.
  static int server_sira(DriverProcess& p, size_t shots) {
    int sira = 0;
    size_t seen = 0;
    for (const auto& e : p.history()) {
      if (e.value("ev", "") != "mode_event") continue;
      const json& d = e["d"];
      if (d.value("tur", "") == "atis" && seen++ == shots) break;
      if (d.value("cevir", false) && d.contains("sira") && d["sira"].is_number_integer()) sira = d["sira"];
    }
    return sira;
  }
  static bool over(DriverProcess& p) {
    for (const auto& e : p.history())
      if (e.value("ev", "") == "game_result" || e.value("ev", "") == "game_over") return true;
    return false;
  }

  void play(const std::string& lang, bool temple) {
    DriverProcess a;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang}));
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 20);
    ASSERT_TRUE(wa) << a.history_text();
    const int me = (*wa)["id"];
    for (int i = 0; i < 3; ++i) a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    ASSERT_TRUE(a.wait_for([](const json& e) { return e.value("ev", "") == "players_changed" && e["players"].size() == 4; },
                           20))
        << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"rulet"}}, {"hiz", 0.6}}}});

    // Everyone seated round the table; the chip shows.
    json s = until(a, [](const json& s) {
      return s["flow"].value("mode", "") == "rulet" && s["flow"].value("seated", false) && rulet(s).value("table", false) &&
             rulet(s).value("chip", false);
    }, 60);
    ASSERT_EQ(s["flow"].value("mode", ""), "rulet") << a.history_text();
    ASSERT_TRUE(s["flow"].value("seated", false)) << s["flow"].dump();
    ASSERT_TRUE(s["flow"]["rulet"].is_object()) << s["flow"].dump();
    EXPECT_EQ(rulet(s)["seats"].size(), 4u) << rulet(s).dump();
    wait(a, 1.0);
    take_shot(a, "rulet_masa_" + lang);

    bool spin_shot = false, lock_shot = false, corpse_shot = false;
    int spins_checked = 0, shots_seen = 0;
    for (int round = 0; round < 14 && !over(a); ++round) {
      // A spin runs: once, a picture of it mid-turn.
      s = until(a, [&](const json& s) { return flow_rulet(s).value("donuyor", false) || over(a); }, 40);
      if (over(a)) break;
      size_t before = events(a, "atis").size();
      ASSERT_TRUE(flow_rulet(s).value("donuyor", false)) << a.history_text();
      if (!spin_shot) {
        wait(a, 1.4);
        take_shot(a, "rulet_donus_" + lang);
        spin_shot = true;
      }
      // It ends with the gun in the hand of the server's holder: the spin's turning may stop a
      // little before the gun is handed over, so this waits for the holder the server named for
      // the shots seen so far.
      s = until(a, [&](const json& s) {
        const int sira = flow_rulet(s).value("sira", 0);
        return (!flow_rulet(s).value("donuyor", true) && sira != 0 && sira == server_sira(a, events(a, "atis").size())) ||
               over(a);
      }, 30);
      if (over(a)) break;
      // On a slow machine a bot may already have shot and the next spin been announced (its
      // landing seat shows as soon as it is announced): the state read is matched with the shots
      // seen up to that read.
      for (;;) {
        before = events(a, "atis").size();
        s = until(a, [](const json&) { return true; }, 5);
        if (events(a, "atis").size() == before) break;
      }
      if (flow_rulet(s).empty()) {
        // No roulette hosted any more: the game ended between the reads.
        until(a, [&](const json&) { return over(a); }, 10);
        if (over(a)) break;
      }
      const int holder = flow_rulet(s).value("sira", 0);
      EXPECT_EQ(holder, server_sira(a, before)) << "the spin lands on the server's holder";
      ++spins_checked;
      if (holder == me) {
        s = until(a, [](const json& s) { return rulet(s).value("gun", false) && rulet(s).value("controls", false); }, 10);
        EXPECT_TRUE(rulet(s).value("gun", false)) << "the gun is in the player's hand";
        if (rulet(s).value("controls", false)) {
          const int stage = rulet(s).value("stage", 0);
          if (temple && stage < 3) {
            auto r = a.send_and_wait({{"op", "rulet"}, {"do", "sakak"}, {"on", true}}, "rulet");
            ASSERT_TRUE(r && (*r)["ok"].get<bool>());
            wait(a, 0.5);
            take_shot(a, "rulet_sakak_" + lang);
          } else {
            // Turn toward a living bot until the ring locks on it.
            int target = 0;
            for (const auto& id : rulet(s)["alive"])
              if (id != me) target = id;
            ASSERT_NE(target, 0);
            const json seat = rulet(s)["seats"][std::to_string(target)];
            const json at = s["flow"]["player"];
            const double dx = seat[0].get<double>() - at[0].get<double>(), dz = seat[2].get<double>() - at[2].get<double>();
            ASSERT_TRUE(a.send_and_wait({{"op", "pose"}, {"at", at}, {"yaw", std::atan2(-dx, -dz)}, {"pitch", -0.08}}, "pose"));
            s = until(a, [&](const json& s) { return flow_rulet(s).value("kilit", 0) == target; }, 10);
            ASSERT_EQ(flow_rulet(s).value("kilit", 0), target) << rulet(s).dump();
            if (!lock_shot) {
              wait(a, 2.6);  // the swipe hint of the first turn has gone
              take_shot(a, "rulet_kilit_" + lang);
              lock_shot = true;
            }
          }
          auto r = a.send_and_wait({{"op", "rulet"}, {"do", "tetik"}}, "rulet");
          ASSERT_TRUE(r && (*r)["ok"].get<bool>());
        }
      } else {
        s = until(a, [](const json& s) { return rulet(s).value("remote_gun", false); }, 10);
        EXPECT_TRUE(rulet(s).value("remote_gun", false)) << "the holder's avatar holds the gun";
      }
      // The shot comes (from the player's pull, a bot or the time-out) and plays.
      ASSERT_TRUE(a.wait_for([&](const json&) { return events(a, "atis").size() > before || over(a); }, 60))
          << a.history_text();
      if (events(a, "atis").size() <= before) break;
      const json atis = events(a, "atis")[before];
      ++shots_seen;
      EXPECT_EQ(atis["atan"], holder);
      s = until(a, [](const json& s) { return rulet(s).value("busy", false); }, 5);
      if (!atis.value("patladi", false)) continue;
      const int olen = atis["olen"];
      if (olen == me) {
        s = until(a, [](const json& s) { return flow_rulet(s).value("izleyici", false) && rulet(s).value("spectator", false); }, 15);
        EXPECT_TRUE(flow_rulet(s).value("izleyici", false)) << "a shot player watches";
        wait(a, 4.5);  // sunk, then risen over the table
        take_shot(a, "rulet_izleyici_" + lang);
        break;
      }
      s = until(a, [&](const json& s) {
        for (const auto& c : rulet(s)["corpses"])
          if (c == olen) return true;
        return false;
      }, 10);
      bool has = false;
      for (const auto& c : rulet(s)["corpses"])
        if (c == olen) has = true;
      EXPECT_TRUE(has) << "the shot bot slumps with its blood: " << rulet(s).dump();
      if (has && !corpse_shot) {
        const json seat = rulet(s)["seats"][std::to_string(olen)];
        const json at = s["flow"]["player"];
        const double dx = seat[0].get<double>() - at[0].get<double>(), dz = seat[2].get<double>() - at[2].get<double>();
        ASSERT_TRUE(a.send_and_wait({{"op", "pose"}, {"at", at}, {"yaw", std::atan2(-dx, -dz)}, {"pitch", -0.35}}, "pose"));
        wait(a, 2.0);
        take_shot(a, "rulet_ceset_" + lang);
        corpse_shot = true;
      }
    }
    EXPECT_GE(spins_checked, 1);
    EXPECT_GE(shots_seen, 1);
    ASSERT_TRUE(a.wait_for([](const json& e) { return e.value("ev", "") == "game_result" || e.value("ev", "") == "game_over"; },
                           200))
        << a.history_text();
    a.stop();
  }
};

TEST_F(RuletE2E, APlayerAndThreeBotsPlayRouletteAimingInTurkish) { play("tr", false); }
TEST_F(RuletE2E, APlayerAndThreeBotsPlayRouletteAtTheTempleInEnglish) { play("en", true); }

}  // namespace
