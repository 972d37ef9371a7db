// The average number, the liar and who's who, each played by headless instances and bots against
// the stand-in server through to the round-end screen, in Turkish and in English, with pictures of
// the keypad, the reveal, the item card, the vote board, the matching board and the round-end screens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

constexpr double PI = 3.14159265358979323846;
double cell_z(int k) { return (k - 3.5) * 6.6; }

struct ModesE2E : volkaro::test::WithServer {
  DriverProcess a, b;
  int id_a = 0, id_b = 0, cell_a = 0, cell_b = 0;

  static json state(DriverProcess& p) {
    auto st = p.state(30.0);
    return st ? *st : json::object();
  }
  static json until(DriverProcess& p, const std::function<bool(const json&)>& pred, double seconds) {
    return until_state(p, pred, seconds);
  }
  static bool mode_op(DriverProcess& p, json c) {
    c["op"] = "mode";
    auto r = p.send_and_wait(c, "mode", json(), 30.0);
    return r && (*r)["ok"].get<bool>();
  }
  // Whether every one of `wanted` shows in one look at the screen's texts.
  static bool shows(DriverProcess& p, const std::vector<std::string>& wanted) {
    auto t = p.send_and_wait({{"op", "texts"}}, "texts", json(), 30.0);
    if (!t) return false;
    for (const auto& w : wanted) {
      bool found = false;
      for (const auto& l : (*t)["layers"])
        for (const auto& x : l["texts"])
          if (x.get<std::string>().find(w) != std::string::npos) found = true;
      if (!found) return false;
    }
    return true;
  }
  static bool shows(DriverProcess& p, const std::string& s) { return shows(p, std::vector<std::string>{s}); }
  void shot(DriverProcess& p, const std::string& name) {
    wait(p, 0.4);
    volkaro::test::take_shot(p, name);
  }
  static std::string phase_of(const json& s) { return s["mode"].value("phase", ""); }
  // A flag of the mode's record, false when the record or the flag is missing (a wait that ran
  // out returns the last state it read, whatever phase that was in).
  static bool mode_flag(const json& s, const std::string& k) {
    const auto m = s.find("mode");
    return m != s.end() && m->is_object() && m->contains(k) && (*m)[k] == true;
  }
  // An event met already or within `t` seconds.
  static bool met(DriverProcess& p, const std::function<bool(const json&)>& pred, double t) {
    for (const auto& e : p.history())
      if (pred(e)) return true;
    return p.wait_for(pred, t).has_value();
  }

  // A hosts (and B joins when `two`), `bots` bots are added and a match of `games` starts.
  void match(const std::string& lang, bool two, int bots, const json& games, double hiz) {
    ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=" + lang})) << a.log();
    if (two) {
      ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=" + lang})) << b.log();
    }
    const std::string code = Net::new_code();
    a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
            {"ayar", {{"gor", "arkadas"}, {"max", 8}, {"botla", false}}}});
    auto wa = a.wait_event("welcomed", 20);
    ASSERT_TRUE(wa) << a.history_text() << a.log();
    id_a = (*wa)["id"];
    cell_a = (*wa)["cell"];
    size_t n = 1;
    if (two) {
      b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
      auto wb = b.wait_event("welcomed", 20);
      ASSERT_TRUE(wb) << b.history_text();
      id_b = (*wb)["id"];
      cell_b = (*wb)["cell"];
      b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
      ++n;
    }
    // Each one's first picture of the block compiles its shaders; taken in the hall, it costs none
    // of the games' phases, which run on the server's clock.
    const std::string game = games.empty() ? std::string("mod") : games[0].get<std::string>();
    shot(a, game + "_salon_a_" + lang);
    if (two) shot(b, game + "_salon_b_" + lang);
    if (HasFatalFailure()) return;
    // The room's player list as the host's room client holds it (the state, not the events that
    // changed it, which may come in any grouping).
    for (int i = 0; i < bots; ++i) {
      a.send({{"op", "send"}, {"msg", {{"t", "bot_ekle"}}}});
      ++n;
      const json room = until(a, [n](const json& s) { return s.value("players", json::array()).size() == n; }, 20);
      ASSERT_EQ(room.value("players", json::array()).size(), n) << a.history_text();
    }
    auto all_ready = [n](const json& s) {
      const json list = s.value("players", json::array());
      if (!list.is_array() || list.size() != n) return false;
      for (const auto& p : list)
        if (!p.value("host", false) && !p.value("r", false)) return false;
      return true;
    };
    ASSERT_TRUE(all_ready(until(a, all_ready, 20))) << a.history_text();
    a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", games}, {"hiz", hiz}}}});
    auto started = [](const json& e) { return e.value("ev", "") == "started"; };
    ASSERT_TRUE(met(a, started, 20)) << a.history_text();
    if (two) {
      ASSERT_TRUE(met(b, started, 20)) << b.history_text();
    }
  }
  // The round-end screen showing all of `texts` (read in one look: the screen lasts only until
  // the server's next game), then its picture, taken as soon as its reveal is through.
  void round_end(DriverProcess& p, const std::vector<std::string>& texts, const std::string& name) {
    bool seen = false;
    until(p, [&](const json&) { return seen = shows(p, texts); }, 60);
    ASSERT_TRUE(seen) << texts.front() << (texts.size() > 1 ? " / " + texts[1] : "");
    wait(p, 0.6);
    volkaro::test::take_shot(p, name);
  }
  // The microphone's first-run tip goes by itself after a few seconds; pictures wait for that.
  void no_tip(DriverProcess& p, const std::string& lang) {
    const std::string tip = lang == "tr" ? "Mikrofonu kapatmak" : "Tap to turn the microphone";
    until(p, [&](const json&) { return !shows(p, tip); }, 8);
  }
  void face_phone(DriverProcess& p, int k) {
    ASSERT_TRUE(p.send_and_wait({{"op", "pose"}, {"at", {1.2, 0.0, cell_z(k) - 2.25}}, {"yaw", -PI / 2}, {"pitch", -0.1}},
                                "pose", json(), 30.0));
    json s = until(p, [](const json& x) { return x["flow"]["target"] == "phone"; }, 10);
    ASSERT_EQ(s["flow"]["target"], "phone");
  }
  // In English, none of the game's own texts (the server's result lines among them) showed
  // untranslated.
  void untranslated(DriverProcess& p, const std::string& lang, const std::vector<std::string>& own) {
    if (lang != "en") return;
    auto u = p.send_and_wait({{"op", "untranslated"}}, "untranslated", json(), 30.0);
    ASSERT_TRUE(u);
    for (const auto& t : (*u)["texts"])
      for (const auto& o : own)
        EXPECT_EQ(t.get<std::string>().find(o), std::string::npos) << "shown untranslated: " << t;
  }

  void average(const std::string& lang) {
    const std::string sfx = "_" + lang;
    // At full speed the announcement outlasts the microphone's first-run tip. The server keeps a
    // write phase open until everyone has written (or 20 s have passed): the player's confirm is
    // what ends it once the bots are through, so everything done before the confirm stays inside
    // the phase. A show phase does not end early: its 7 s are where the reveal must run through,
    // so nothing slow (no picture) comes between the confirm and the wait for the reveal.
    match(lang, false, 2, {"ortalama", "tahta"}, 1.0);
    if (HasFatalFailure()) return;
    for (int hand = 1; hand <= 3; ++hand) {
      SCOPED_TRACE(hand);
      const std::string yaz = "yaz" + std::to_string(hand);
      json s = until(a, [&](const json& x) { return x["flow"]["mode"] == "ortalama" && phase_of(x) == yaz &&
                                                    x["mode"]["panel"] == true; }, 60);
      ASSERT_EQ(phase_of(s), yaz) << s["mode"].dump();
      ASSERT_TRUE(mode_flag(s, "panel")) << "the keypad opens in the write phase: " << s["mode"].dump();
      const std::string number = std::to_string(10 * hand + 2);
      for (char k : number) ASSERT_TRUE(mode_op(a, {{"do", "key"}, {"key", std::string(1, k)}}));
      if (hand == 1) shot(a, "ortalama_tuslar" + sfx);
      ASSERT_TRUE(mode_op(a, {{"do", "key"}, {"key", "onay"}}));
      // The bots may all have written already, in which case the confirm ends the phase at once
      // and the reveal takes the board over: the own board comes to show the number (written
      // stroke by stroke) for as long as the write phase lasts, and the average once the reveal
      // began (one state reads both at once).
      s = until(a, [&](const json& x) { return x["flow"]["cells"][cell_a]["board"] == number || phase_of(x) != yaz; }, 10);
      EXPECT_EQ(s["mode"]["saved"], 10 * hand + 2);
      if (phase_of(s) == yaz) {
        EXPECT_EQ(s["flow"]["cells"][cell_a]["board"], number) << "the number sent shows on the own board";
      }
      // The bots write too, so the hand ends early; the reveal runs through.
      const std::string show = "goster" + std::to_string(hand);
      s = until(a, [&](const json& x) { return phase_of(x) == show && x["mode"].value("reveal_done", false); }, 60);
      ASSERT_TRUE(s["mode"].value("reveal_done", false)) << s["mode"].dump();
      EXPECT_EQ(s["flow"]["cells"][cell_a]["board"].get<std::string>().rfind(lang == "tr" ? "ORT " : "AVG ", 0), 0u);
      if (hand == 1) shot(a, "ortalama_sonuc" + sfx);
    }
    // The round-end rows give each hand's own number as the server counted it.
    const std::string you = lang == "tr" ? "Sen: " : "You: ";
    round_end(a, {lang == "tr" ? "EL 3" : "HAND 3", you + "12", you + "22", you + "32"}, "ortalama_tur_sonu" + sfx);
    untranslated(a, lang, {"Hiç el kazanamadın", "elde en yakın", "ORTALAMA", "Sayı", "Hedef"});
  }

  void liar(const std::string& lang) {
    const std::string sfx = "_" + lang;
    // Neither the phone phase nor the vote ends early. The phone phase (30 s at this speed) holds
    // what must happen in it: the locker opened at once, so that the item card (which only opens
    // while the phones are on) comes early, its picture and the hat; the vote (10 s) opens its
    // board by itself 1.5 s of game time in. The head of the round-end screen names the liar
    // whatever the votes.
    match(lang, true, 1, {"yalanci", "ortalama"}, 0.4);
    if (HasFatalFailure()) return;
    for (DriverProcess* p : {&a, &b}) {
      json s = until(*p, [](const json& x) { return phase_of(x) == "telefon"; }, 60);
      ASSERT_EQ(phase_of(s), "telefon") << s["mode"].dump();
    }
    ASSERT_TRUE(mode_op(a, {{"do", "close_card"}}));
    ASSERT_TRUE(mode_op(a, {{"do", "locker"}}));
    json s = until(a, [](const json& x) { return x["mode"]["card"] == true && x["mode"]["seen"] == true; }, 10);
    ASSERT_TRUE(mode_flag(s, "card")) << "the item card opens after the locker: " << s["mode"].dump();
    no_tip(a, lang);
    wait(a, 1.5);  // the frame's flip and the hat's thumbnail
    shot(a, "yalanci_esya" + sfx);
    ASSERT_TRUE(mode_op(a, {{"do", "wear"}, {"on", true}}));
    ASSERT_TRUE(mode_op(a, {{"do", "close_card"}}));
    // B sees the hat on A's avatar. B's screen in the phone phase is pictured now, in its idle
    // part, not in the short vote and round-end windows that follow.
    s = until(b, [&](const json& x) { return x["mode"]["hats"].value(std::to_string(id_a), "") != ""; }, 20);
    EXPECT_NE(s["mode"]["hats"].value(std::to_string(id_a), ""), "") << s["mode"].dump();
    EXPECT_TRUE(mode_flag(state(a), "worn"));
    shot(b, "yalanci_telefon" + sfx);

    // The vote board opens by itself; A votes as soon as it shows, B once its board is pictured
    // (B's vote decides nothing the test reads: should the vote be over by then, the game
    // refuses it and nothing else changes).
    for (DriverProcess* p : {&a, &b}) {
      json v = until(*p, [](const json& x) { return phase_of(x) == "oylama" && x["mode"]["panel"] == true; }, 60);
      ASSERT_TRUE(mode_flag(v, "panel")) << v["mode"].dump();
    }
    ASSERT_TRUE(mode_op(a, {{"do", "vote"}, {"id", id_b}}));
    EXPECT_EQ(state(a)["mode"]["voted"], id_b);
    shot(b, "yalanci_oylama" + sfx);
    mode_op(b, {{"do", "vote"}, {"id", id_a}});
    // The head names the liar.
    round_end(b, {lang == "tr" ? "SIRADAKİ OYUN" : "NEXT GAME", lang == "tr" ? "YALANCI " : "LIAR "},
              "yalanci_tur_sonu" + sfx);
    // The game's end takes the hat off again.
    s = until(b, [&](const json& x) { return x["mode"]["hats"].value(std::to_string(id_a), "x") == "yok"; }, 30);
    EXPECT_EQ(s["mode"]["hats"].value(std::to_string(id_a), ""), "yok");
    untranslated(b, lang, {"Yalancı", "Yakalandın", "Kimse seni", "YALANCI", "1 OY", "Herkeste", "Dolab"});
  }

  void whos_who(const std::string& lang) {
    const std::string sfx = "_" + lang;
    // The phone phase does not end early, and everything the test does happens in it (40 s at
    // this speed): the matching is saved first, at once, since the round's outcome depends on it
    // reaching the server in time; the call comes after and only has to connect while it lasts.
    match(lang, true, 1, {"kimkim", "ortalama"}, 0.4);
    if (HasFatalFailure()) return;
    json sa, sb;
    sa = until(a, [](const json& x) { return phase_of(x) == "telefon" && x["mode"].value("my_line", 0) > 0; }, 60);
    sb = until(b, [](const json& x) { return phase_of(x) == "telefon" && x["mode"].value("my_line", 0) > 0; }, 60);
    ASSERT_EQ(phase_of(sa), "telefon");
    ASSERT_EQ(phase_of(sb), "telefon");
    const int line_b = sb["mode"]["my_line"];
    EXPECT_EQ(sa["mode"]["total"], 2) << "the bot holds no line beside two humans";
    EXPECT_TRUE(sa["voice"]["robot"].get<bool>());
    mode_op(a, {{"do", "close_card"}});
    mode_op(b, {{"do", "close_card"}});

    // The matching board: A ties B's line to B and saves.
    ASSERT_TRUE(mode_op(a, {{"do", "pick"}, {"line", line_b}, {"id", id_b}}));
    ASSERT_TRUE(mode_op(a, {{"do", "open_board"}}));
    wait(a, 0.4);
    auto click = a.send_and_wait({{"op", "click"}, {"node", "kaydet"}}, "input", json(), 30.0);
    ASSERT_TRUE(click && (*click)["ok"].get<bool>()) << a.history_text();
    json s = until(a, [](const json& x) { return x["mode"].value("saved", false); }, 10);
    EXPECT_TRUE(s["mode"].value("saved", false)) << s["mode"].dump();
    no_tip(a, lang);
    shot(a, "kimkim_tahta" + sfx);
    ASSERT_TRUE(mode_op(a, {{"do", "close_panel"}}));

    ASSERT_TRUE(a.send_and_wait({{"op", "dial"}, {"id", 100 + line_b}}, "dial"));
    json f = until(b, [](const json& x) { return x["flow"]["phone"]["state"] == 1; }, 10);
    ASSERT_EQ(f["flow"]["phone"]["state"], 1) << f["flow"].dump();
    EXPECT_NE(f["flow"]["phone"]["ring"].get<std::string>().find("****"), std::string::npos)
        << f["flow"]["phone"].dump();
    face_phone(b, cell_b);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(b.send_and_wait({{"op", "action"}}, "action"));
    sa = until(a, [](const json& x) { return x["flow"]["phone"]["state"] == 3; }, 10);
    sb = until(b, [](const json& x) { return x["flow"]["phone"]["state"] == 3; }, 10);
    ASSERT_EQ(sa["flow"]["phone"]["state"], 3);
    ASSERT_EQ(sb["flow"]["phone"]["state"], 3);
    EXPECT_TRUE(sa["voice"]["robot"].get<bool>());
    EXPECT_TRUE(sb["voice"]["robot"].get<bool>());
    const std::string line_name = (lang == "tr" ? "Hat " : "Line ") + std::to_string(line_b);
    sa = until(a, [&](const json& x) { return x["flow"]["call"]["who"] == line_name; }, 10);
    EXPECT_EQ(sa["flow"]["call"]["who"], line_name) << sa["flow"]["call"].dump();
    sb = until(b, [](const json& x) { return x["flow"]["call"]["who"] == "****"; }, 10);
    EXPECT_EQ(sb["flow"]["call"]["who"], "****") << sb["flow"]["call"].dump();
    EXPECT_EQ(sa["mode"]["called"], json::array({line_b}));
    shot(a, "kimkim_arama" + sfx);
    ASSERT_TRUE(a.send_and_wait({{"op", "hangup"}}, "hangup"));

    round_end(a, {lang == "tr" ? "DOĞRU" : "RIGHT"}, "kimkim_tur_sonu" + sfx);
    EXPECT_FALSE(state(a)["voice"]["robot"].get<bool>()) << "the result switches the robot voice off";
    untranslated(a, lang, {"hat bildin", "HAT", "Hat ", "DOĞRU", "YANLIŞ", "BOŞ", "Kaydet", "EŞLEŞTİR"});
  }
};

TEST_F(ModesE2E, AverageNumberTurkish) { average("tr"); }
TEST_F(ModesE2E, AverageNumberEnglish) { average("en"); }
TEST_F(ModesE2E, LiarTurkish) { liar("tr"); }
TEST_F(ModesE2E, LiarEnglish) { liar("en"); }
TEST_F(ModesE2E, WhosWhoTurkish) { whos_who("tr"); }
TEST_F(ModesE2E, WhosWhoEnglish) { whos_who("en"); }

}  // namespace
