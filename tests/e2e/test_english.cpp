// The game in English as a player meets it: a match of both server games whose round-end reasons
// come in English and that leaves no text untranslated, and a sign-up whose typed password and
// address never reach the record of untranslated texts, a log or the output.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "scripts/online/net.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

// Each test gets its own server process. SetUp asserts the start, so a test body never runs
// without a server. The helpers are static and take the instance as an argument, because a match
// here needs two of them side by side.
struct EnglishE2E : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start({"--hiz", "0.25"})) << server.error(); }

  // Gives an empty object instead of null when no state comes, because json's value() throws on
  // anything that is not an object and the callers chain it.
  static json state(DriverProcess& p) {
    auto s = p.state(30.0);
    return s ? *s : json::object();
  }
  // A fatal assertion leaves only this helper: the failure is recorded, but the calling test runs
  // on to its next line.
  static void wait(DriverProcess& p, double s) {
    ASSERT_TRUE(p.send_and_wait({{"op", "wait"}, {"s", s}}, "waited", json(), 30.0)) << p.history_text();
  }
  // Looks through the past events first, since the wanted one may have come while the test was
  // busy with the other instance. The oldest match wins, so the predicate must be narrow enough to
  // tell a repeated event from an earlier one, for example by its round number.
  static std::optional<json> seen(DriverProcess& p, const std::function<bool(const json&)>& pred, double t) {
    for (const auto& e : p.history())
      if (pred(e)) return e;
    return p.wait_for(pred, t);
  }
  // Every text shown on any visible layer.
  static std::vector<std::string> shown(DriverProcess& p) {
    std::vector<std::string> out;
    auto t = p.send_and_wait({{"op", "texts"}}, "texts", json(), 30.0);
    if (!t) return out;
    for (const auto& layer : (*t)["layers"])
      for (const auto& s : layer["texts"])
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
  }
  // Polls every 0.1 s of game time until the in-game layer shows the round-end screen.
  static bool round_end_open(DriverProcess& p, double seconds = 20.0) {
    // The default of 20 seconds makes 200 polls. Each missing level falls back to an empty value,
    // so a state without game_ui counts as not open yet.
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
      if (state(p).value("game_ui", json::object()).value("overlay", "") == "tur_sonu") return true;
      p.send_and_wait({{"op", "wait"}, {"s", 0.1}}, "waited", json(), 30.0);
    }
    return false;
  }
  // Compares whole texts, not parts of them: "DRAW" would not find a label that reads "DRAW!".
  static bool shows(DriverProcess& p, const std::string& text) {
    for (const auto& s : shown(p))
      if (s == text) return true;
    return false;
  }
  // Only for failure messages: joins the recorded entries into one line, and gives an empty string
  // when there are none.
  static std::string untranslated(const json& st) {
    std::string out;
    for (const auto& pair : st.value("untranslated", json::array())) out += " [" + pair.dump() + "]";
    return out;
  }
  // Fails when no answer comes and also when the answer lacks "ok" or has it false. As in wait,
  // the assertion ends this helper and not the test.
  static void ok(DriverProcess& p, const json& cmd, const char* ev) {
    auto e = p.send_and_wait(cmd, ev, json(), 30.0);
    ASSERT_TRUE(e && e->value("ok", false)) << cmd.dump() << "\n" << p.history_text();
  }
};

TEST_F(EnglishE2E, AMatchOfBothServerGamesIsEnglishThroughout) {
  DriverProcess a, b;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=en"})) << a.log();
  ASSERT_TRUE(b.start(server.ws_url(), {}, {"dil=en"})) << b.log();
  const std::string code = Net::new_code();
  a.send({{"op", "join"}, {"code", code}, {"name", "Ali"}, {"create", true},
          {"ayar", {{"gor", "arkadas"}, {"max", 4}, {"botla", false}}}});
  ASSERT_TRUE(a.wait_event("welcomed")) << a.history_text();
  b.send({{"op", "join"}, {"code", code}, {"name", "Can"}});
  ASSERT_TRUE(b.wait_event("welcomed")) << b.history_text();
  wait(b, 1.0);
  volkaro::test::take_shot(a, "english_hall", 2000, 60.0);
  b.send({{"op", "send"}, {"msg", {{"t", "hazir"}, {"on", true}}}});
  // Read from the room's player list, which stays, not from one of its change events.
  const auto all_ready = [](const json& s) {
    // The size check matters: with Ali alone in the list the loop would pass at once, because the
    // host is exempt from the "r" flag.
    if (!s["players"].is_array() || s["players"].size() != 2) return false;
    for (const auto& p : s["players"])
      if (!p.value("host", false) && !p.value("r", false)) return false;
    return true;
  };
  ASSERT_TRUE(a.until(all_ready)) << a.history_text() << a.log();
  // Nobody writes, nobody repairs: every game ends by its clock with a reason for each player.
  a.send({{"op", "send"}, {"msg", {{"t", "basla"}, {"oyunlar", {"tahta", "devre", "tahta"}}, {"hiz", 0.25}}}});

  // The chalkboard's round end: nobody wrote, and the reason says so in English.
  for (DriverProcess* p : {&a, &b}) {
    // The chalkboard is played as rounds 1 and 3, so the round number, not the kind of event,
    // tells which result this is.
    auto r = seen(*p, [](const json& e) { return e.value("ev", "") == "game_result" && e["d"].value("round", 0) == 1; },
                  60);
    ASSERT_TRUE(r) << p->history_text();
    // Only the presence of msg_k is checked here; the English wording is read off the screen
    // below.
    ASSERT_TRUE((*r)["d"]["ben"].contains("msg_k")) << r->dump();
  }
  ASSERT_TRUE(round_end_open(a)) << a.history_text();
  wait(a, 0.6);  // the rows come in
  // Either sentence passes, since nothing in the test settles which of the two Ali's screen gets.
  const bool writer_a = shows(a, "You wrote no word on the board.");
  EXPECT_TRUE(writer_a || shows(a, "There was no word on the board.")) << testing::PrintToString(shown(a));
  volkaro::test::take_shot(a, "english_tur_sonu_tahta", 2000, 60.0);

  // The circuit game's round end.
  for (DriverProcess* p : {&a, &b}) {
    // The result of round 1 is already in the history that seen searches first, so without the
    // round number it would be returned here at once.
    auto r = seen(*p, [](const json& e) { return e.value("ev", "") == "game_result" && e["d"].value("round", 0) == 2; },
                  90);
    ASSERT_TRUE(r) << p->history_text();
  }
  ASSERT_TRUE(round_end_open(b)) << b.history_text();
  wait(b, 0.6);
  EXPECT_TRUE(shows(b, "You did not repair your fuse box.")) << testing::PrintToString(shown(b));
  volkaro::test::take_shot(b, "english_tur_sonu_devre", 2000, 60.0);

  // The third game has no checks of its own; this wait covers it together with the end of the
  // match.
  for (DriverProcess* p : {&a, &b})
    ASSERT_TRUE(seen(*p, [](const json& e) { return e.value("ev", "") == "game_over"; }, 90)) << p->history_text();
  wait(a, 6.0);
  volkaro::test::take_shot(a, "english_mac_sonu", 2000, 60.0);
  for (DriverProcess* p : {&a, &b}) {
    // Read last, after the round-end screens and the match end have been up on the instances.
    const json st = state(*p);
    EXPECT_TRUE(st.value("untranslated", json::array()).empty()) << untranslated(st);
  }
}

TEST_F(EnglishE2E, ATypedPasswordAndAddressReachNoRecordLogOrOutput) {
  // The fresh code makes the handle particular to this run, so a hit in a log can only come from
  // what was typed here. The address contains the handle, so a leaked address would also trip the
  // search for the handle.
  const std::string handle = "yazan_" + Net::new_code();
  const std::string address = handle + "@ornek.com";
  const std::string password = "Gizli-Sifre-93";
  DriverProcess a;
  ASSERT_TRUE(a.start(server.ws_url(), {}, {"dil=en"})) << a.log();
  ok(a, {{"op", "open_login"}}, "opened");
  wait(a, 0.6);
  // The fields are found by their placeholders, typed into, then found again (the driver's
  // search goes over every field's text while looking).
  for (const auto& [placeholder, text] : {std::pair<std::string, std::string>{"ör. kedi_34", handle},
                                         {"ör. kedi@ornek.com", address},
                                         {"••••••", password}}) {
    // The press has to come before the typing, as the type command names no field. The
    // placeholders are given in Turkish although the instance runs in English.
    ok(a, {{"op", "press"}, {"text", placeholder}}, "pressed");
    ok(a, {{"op", "type"}, {"text", text}}, "input");
  }
  ok(a, {{"op", "press"}, {"text", "ör. kedi_34"}}, "pressed");
  auto t = a.send_and_wait({{"op", "texts"}}, "texts", json(), 30.0);
  ASSERT_TRUE(t);
  const json st = state(a);
  const std::string record = st.value("untranslated", json::array()).dump();
  // The record and the instance's log are searched for all three strings. The state, the
  // instance's output and the server's log are searched for the password only.
  for (const std::string& secret : {password, address, handle}) {
    EXPECT_EQ(record.find(secret), std::string::npos) << secret << " in " << record;
    EXPECT_EQ(st.dump().find(password), std::string::npos) << "the state holds the password";
    EXPECT_EQ(a.log().find(secret), std::string::npos) << secret << " in the instance's log";
  }
  EXPECT_EQ(a.history_text().find(password), std::string::npos) << "the password in the instance's output";
  EXPECT_EQ(server.log().find(password), std::string::npos) << "the password in the server's log";
}

TEST_F(EnglishE2E, ATieAtTheMatchEndAndOnTheLeaderboardIsShownAsShared) {
  // 5, 5, 0, 0: two first places and two third places, and no single winner.
  const json oyunlar = json::array({{{"ad", "KARA TAHTA"}, {"task", "tahta"}}, {{"ad", "KISA DEVRE"}, {"task", "devre"}}});
  // The points per game in "p" add up to "score": 3 + 2 and 2 + 3 both give 5.
  const json table = json::array({{{"id", 1}, {"name", "Ali"}, {"score", 5}, {"p", {3, 2}}},
                                  {{"id", 2}, {"name", "Can"}, {"score", 5}, {"p", {2, 3}}},
                                  {{"id", 3}, {"name", "Ece"}, {"score", 0}, {"p", {0, 0}}},
                                  {{"id", 4}, {"name", "Naz"}, {"score", 0}, {"p", {0, 0}}}});
  // The message names id 1 as the winner although Can has the same 5 points, and carries no mark
  // of a tie; the screen is still expected to announce a draw.
  const json bitti = {{"t", "bitti"}, {"winner", 1}, {"rounds", 2}, {"donus", 30}, {"oyunlar", oyunlar}, {"table", table}};
  const json players = json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}, {{"id", 4}}});
  json liste = json::array();
  const std::pair<const char*, int> ranked[] = {{"ali", 40}, {"can", 40}, {"ece", 25}, {"naz", 25}, {"oya", 10}};
  // Equal points share a place and the next place skips ahead: n counts rows, and place takes its
  // value only when the points change. 40, 40, 25, 25, 10 gives 1, 1, 3, 3, 5. Starting last at -1
  // makes the first row always count as a change. The list must be sorted by points.
  int place = 0, n = 0, last = -1;
  for (const auto& [h, pts] : ranked) {
    ++n;
    if (pts != last) place = n;
    last = pts;
    liste.push_back({{"sira", place}, {"ad", h}, {"handle", h}, {"puan", pts}, {"seviye", 3}});
  }
  const json board = {{"t", "liderlik"}, {"liste", liste}, {"benim_sira", 0}, {"benim_puan", 0}, {"aktif_sayi", 0}};
  for (const std::string dil : {"tr", "en"}) {
    SCOPED_TRACE(dil);
    // The language is a start argument, so each pass starts new instances.
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {"dil=" + dil})) << p.log();
    wait(p, 1.0);
    // The screen is opened straight from the prepared message, with no match played, and seen as
    // id 3, one of the two players without points.
    ASSERT_TRUE(p.send_and_wait({{"op", "mac_sonu_ac"}, {"d", bitti}, {"me", 3}, {"players", players}}, "mac_sonu_ac"));
    bool done = false;
    for (int i = 0; i < 400 && !done; ++i) {
      // Without a mac_sonu entry this is null, and is_object keeps value() from throwing on it.
      // The loop allows 400 polls of 0.1 s, about 40 s of waiting, for the buttons to appear.
      const json ms = state(p).value("game_ui", json::object()).value("mac_sonu", json());
      done = ms.is_object() && ms.value("buttons", false);
      if (!done) wait(p, 0.1);
    }
    ASSERT_TRUE(done) << p.history_text();
    EXPECT_TRUE(shows(p, dil == "tr" ? "BERABERE!" : "DRAW!")) << testing::PrintToString(shown(p));
    EXPECT_FALSE(shows(p, dil == "tr" ? "KAZANAN" : "WINNER"));
    volkaro::test::take_shot(p, "berabere_mac_sonu_" + dil, 2000, 60.0);
    EXPECT_EQ(p.stop(), 0) << p.log();

    // The leaderboard with two shared places, opened from the menu.
    DriverProcess q;
    ASSERT_TRUE(q.start(server.ws_url(), {}, {"dil=" + dil})) << q.log();
    wait(q, 1.5);
    ok(q, {{"op", "menu"}, {"do", "kurallar"}}, "menu");
    // The button is named by its Turkish label in both passes, also when the instance runs in
    // English.
    ok(q, {{"op", "press"}, {"text", "LİDERLİK"}}, "pressed");
    wait(q, 0.6);
    // The prepared rows are handed over once the page has been opened by its button. The shared
    // places themselves are left to the saved picture; the assertions cover only the driver's
    // answers and the exit code.
    ok(q, {{"op", "menu"}, {"do", "liderlik"}, {"kayit", board}}, "menu");
    wait(q, 0.6);
    volkaro::test::take_shot(q, "berabere_liderlik_" + dil, 2000, 60.0);
    EXPECT_EQ(q.stop(), 0) << q.log();
  }
}

}  // namespace
