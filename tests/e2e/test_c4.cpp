// Two headless instances and a bot play one game of pass-the-bomb against the stand-in server:
// the holder is put beside the other player and passes with the action key, the charge moves
// from one hand to the other and its beep starts slow again, it goes off, and both go home with
// the doors shut. Pictures of the kit's props, the charge in the first-person hand, the remote
// holder, the explosion and the round-end screen are saved.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "engine/core/math_constants.h"
#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;
using volkaro::test::take_shot;

namespace {

struct C4E2E : volkaro::test::WithServer {
  static json state(DriverProcess& p) {
    auto s = p.state(30.0);
    return s ? *s : json::object();
  }
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double seconds) {
    return until_state(p, pred, seconds);
  }
  // A mode event of that kind (with `key` == `value` when a key is given), already read or to come.
  static std::optional<json> event(DriverProcess& p, const std::string& tur, double t, const char* key = nullptr,
                                   const json& value = json()) {
    auto is = [&](const json& e) {
      return e.value("ev", "") == "mode_event" && e["d"].value("tur", "") == tur && (!key || e["d"][key] == value);
    };
    for (const auto& e : p.history())
      if (is(e)) return e;
    return p.wait_for(is, t);
  }
  // Every cell in use has its door open.
  static bool doors_open(const json& flow) {
    if (!flow["cells"].is_array() || flow["cells"].empty()) return false;
    for (std::size_t k = 0; k < flow["cells"].size(); ++k) {
      bool locked = false;
      for (const auto& l : flow["locked"])
        if (l == k) locked = true;
      if (!locked && !flow["cells"][k].value("door_open", false)) return false;
    }
    return true;
  }
  static json pos(const json& flow) { return flow.value("player", json::array({0, 0, 0})); }
  static void pose(DriverProcess& p, double x, double y, double z, double yaw, double pitch = 0.0) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {x, y, z}}, {"yaw", yaw}, {"pitch", pitch}}, "pose"));
  }

  void play(const std::string& lang) {
    DriverProcess a, b;
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang}));
    ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=" + lang}));
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 20);
    ASSERT_TRUE(wa) << a.history_text();
    b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
    auto wb = b.wait_event("welcomed", 20);
    ASSERT_TRUE(wb) << b.history_text();
    const int ida = (*wa)["id"], idb = (*wb)["id"];

    // The kit's props in the hands, in the waiting hall: the revolver from its model and from
    // primitives, the charge in the left hand.
    wait(a, 3.0);
    for (const auto& [item, side, pose_name] :
         {std::tuple{"silah", 1, "silah"}, std::tuple{"silah_kutu", 1, "silah"}, std::tuple{"c4", 0, "c4"}}) {
      auto r = a.send_and_wait({{"op", "player"}, {"do", "hand_pose"}, {"side", side}, {"pose", pose_name}, {"item", item}},
                               "player");
      ASSERT_TRUE(r && (*r)["ok"].get<bool>()) << a.history_text();
      wait(a, 0.5);
      take_shot(a, std::string("c4_kit_") + item + "_" + lang);
      a.send_and_wait({{"op", "player"}, {"do", "hand_pose"}, {"side", side}, {"pose", ""}, {"item", ""}}, "player");
    }

    // B's first picture (its first draw compiles the shaders) is taken in the hall: during the
    // game the pictures come before the pass, which must beat the fuse's wall-clock timer.
    take_shot(b, "c4_salon_" + lang);

    b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
    a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
    // Read from the room's player list, which stays, not from one of its change events.
    const auto all_ready = [](const json& s) {
      if (!s["players"].is_array() || s["players"].size() != 3) return false;
      for (const auto& p : s["players"])
        if (!p.value("host", false) && !p.value("r", false)) return false;
      return true;
    };
    ASSERT_TRUE(all_ready(until(a, all_ready, 20))) << a.history_text() << a.log();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"c4", "tahta"}}, {"hiz", 2.0}}}});

    // The game is on: the flow names the mode; the doors open in "bomba".
    for (DriverProcess* p : {&a, &b}) {
      json s = until(*p, [](const json& s) { return s["flow"].value("mode", "") == "c4"; }, 40);
      ASSERT_EQ(s["flow"].value("mode", ""), "c4") << p->history_text();
    }
    // A human holds it (a bot holder passes to a human within seconds).
    json sa = until(a, [&](const json& s) {
      return s["c4"].is_object() && s["game_ui"].is_object() && doors_open(s["flow"]) &&
             (s["c4"]["holder"] == ida || s["c4"]["holder"] == idb);
    }, 45);
    ASSERT_TRUE(sa["c4"].is_object()) << a.history_text();
    const int first = sa["c4"]["holder"];
    ASSERT_TRUE(first == ida || first == idb) << sa["c4"].dump();
    DriverProcess& h = first == ida ? a : b;
    DriverProcess& t = first == ida ? b : a;
    const int taker = first == ida ? idb : ida;

    // The holder's charge is in its left hand; the other sees it on the holder's avatar.
    json sh = until(h, [](const json& s) { return s["c4"].value("fp", false) && s["flow"].value("hands_full", false); }, 10);
    ASSERT_TRUE(sh["c4"].value("fp", false)) << sh["c4"].dump();
    EXPECT_TRUE(sh["c4"].value("vignette", false));
    wait(h, 1.6);  // the hand-over's flash fades first
    take_shot(h, "c4_elde_" + lang);
    const json hp = pos(sh["flow"]);
    // In front of the holder, inside its cell (the spawn point lies toward the cell's +z wall).
    pose(t, hp[0].get<double>(), hp[1].get<double>(), hp[2].get<double>() - 1.8, eng::PI<double>, -0.15);
    // Once the toast of the hand-over has gone, so that it covers nothing.
    json st = until(t, [](const json& s) {
      return s["c4"].value("remote_held", false) && s["flow"]["toasts"].empty();
    }, 15);
    ASSERT_TRUE(st["c4"].value("remote_held", false))
        << st["c4"].dump() << st["flow"]["toasts"].dump() << t.history_text() << t.log() << h.log();
    wait(t, 0.3);
    take_shot(t, "c4_uzak_tutan_" + lang);

    // The holder stands beside the other, facing it, and passes with the action key.
    st = state(t);
    const json tp = pos(st["flow"]);
    pose(h, tp[0].get<double>(), tp[1].get<double>(), tp[2].get<double>() - 1.0, eng::PI<double>, -0.2);
    const std::string want = "m:ver:" + std::to_string(taker);
    json target = until(h, [&](const json& s) { return s["flow"].value("target", "") == want; }, 10);
    ASSERT_EQ(target["flow"].value("target", ""), want) << target["flow"].dump();
    auto act = h.send_and_wait({{"op", "action"}}, "action");
    ASSERT_TRUE(act);
    EXPECT_EQ((*act)["target"], want);
    for (DriverProcess* p : {&h, &t}) {
      auto verdi = event(*p, "verdi", 15, "kimden", first);
      ASSERT_TRUE(verdi) << p->history_text();
      EXPECT_EQ((*verdi)["d"]["kime"], taker);
      EXPECT_EQ((*verdi)["d"]["kimden"], first);
    }
    json gave = until(h, [](const json& s) { return !s["c4"].value("fp", true) && !s["flow"].value("hands_full", true); }, 10);
    EXPECT_FALSE(gave["flow"].value("hands_full", true)) << "the charge left the giver's hand";
    json got = until(t, [](const json& s) { return s["c4"].value("fp", false) && s["flow"].value("hands_full", false); }, 10);
    EXPECT_TRUE(got["flow"].value("hands_full", false)) << "the charge reached the taker's hand";
    // The beep starts slow again for the new holder (its period is worked out frame by frame).
    got = until(t, [](const json& s) { return s["c4"].value("period", 0.0) > 0.9; }, 10);
    EXPECT_GT(got["c4"].value("period", 0.0), 0.9) << got["c4"].dump();
    EXPECT_LT(got["c4"].value("period", 0.0), 1.01);

    // It goes off in the taker's hands; both see it.
    for (DriverProcess* p : {&t, &h}) {
      auto boom = event(*p, "patlama", 150);
      ASSERT_TRUE(boom) << p->history_text();
      EXPECT_EQ((*boom)["d"]["kim"], taker);
    }
    for (DriverProcess* p : {&t, &h}) {
      json s = until(*p, [](const json& s) { return s["c4"].value("boomed", false); }, 10);
      EXPECT_TRUE(s["c4"].value("explosion", false));
      EXPECT_FALSE(s["c4"].value("fp", true));
      EXPECT_FALSE(s["c4"].value("remote", true));
    }
    // The explosion with its scorch, from beside it.
    ASSERT_TRUE(h.send_and_wait({{"op", "view"}, {"at", {tp[0].get<double>() + 0.6, 2.7, tp[2].get<double>() + 1.6}},
                                 {"look", {tp[0].get<double>(), 0.0, tp[2].get<double>() - 0.3}}},
                                "view"));
    wait(h, 0.3);
    take_shot(h, "c4_patlama_" + lang);

    // The round-end screen, then home: the doors shut, everyone in their own cell.
    for (DriverProcess* p : {&h, &t}) ASSERT_TRUE(p->wait_event("game_result", 20)) << p->history_text();
    wait(t, 1.0);
    take_shot(t, "c4_sonuc_" + lang);
    for (DriverProcess* p : {&h, &t}) {
      json s = until(*p, [](const json& s) {
        const json& f = s["flow"];
        if (!f["cells"].is_array() || f.value("in_cell", -1) != f.value("my_cell", -2)) return false;
        for (const auto& c : f["cells"])
          if (c.is_object() && c.value("door_open", false)) return false;
        return true;
      }, 20);
      EXPECT_EQ(s["flow"].value("in_cell", -1), s["flow"].value("my_cell", -2)) << s["flow"].dump();
      for (const auto& c : s["flow"]["cells"]) EXPECT_FALSE(c.value("door_open", true)) << s["flow"]["cells"].dump();
    }
    a.stop();
    b.stop();
  }
};

TEST_F(C4E2E, TwoPlayersAndABotPlayPassTheBombInTurkish) { play("tr"); }
TEST_F(C4E2E, TwoPlayersAndABotPlayPassTheBombInEnglish) { play("en"); }

}  // namespace
