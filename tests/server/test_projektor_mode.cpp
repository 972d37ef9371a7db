// The searchlight yard's rules on a scripted room clock: judging in the lights and covers, the
// searches, the bots' runs, the end, the result and the points; and the shared light arithmetic
// the rules judge with.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/projektor_isik.h"
#include "protocol/mode_projektor.h"
#include "server/modes/mode.h"

namespace volkaro::server {
namespace {

namespace pj = volkaro::projektor;

// A room whose clock, seats and positions the test sets; what the game sends is kept.
class YardHost : public ModeHost {
 public:
  // Room time in seconds. It moves only when a test moves it, so two minutes of hunt pass at once
  // and without jitter.
  double t = 0;
  double hiz = 1.0;
  // A fixed seed makes every run draw the same covers and lights; two games on one host still
  // differ, as the second goes on from where the first left the generator.
  std::mt19937_64 gen{11};
  struct Sent {
    int to;  // 0: everyone
    json m;
  };
  // Never emptied during a game: events() returns everything since the host was made, so tests
  // compare totals, not what is new.
  std::vector<Sent> sent;
  std::set<int> bots;
  // A player without an entry has no known position, which position_of() reports as nothing
  // instead of as the origin.
  std::map<int, Position> at;
  int states = 0;
  double now() const override { return t; }
  double scale() const override { return hiz; }
  std::mt19937_64& rng() override { return gen; }
  void send(int id, const json& m) override { sent.push_back({id, m}); }
  void broadcast(const json& m) override { sent.push_back({0, m}); }
  void state_changed() override { ++states; }
  void resend_secret(int) override {}
  std::string name_of(int id) const override { return "Oyuncu" + std::to_string(id); }
  bool is_bot(int id) const override { return bots.count(id) > 0; }
  bool is_seated(int) const override { return true; }
  int score_of(int) const override { return 0; }
  std::optional<std::pair<int, double>> call_of(int) const override { return std::nullopt; }
  std::optional<Position> position_of(int id) const override {
    auto it = at.find(id);
    if (it == at.end()) return std::nullopt;
    return it->second;
  }
  void stand(int id, pj::Nokta p) { at[id] = Position{p.x, p.z, 0.0}; }

  // The events sent so far of one kind, "coklu" opened entry by entry.
  std::vector<Sent> events(const std::string& tur) const {
    std::vector<Sent> out;
    for (const Sent& s : sent) {
      if (s.m.value("t", "") != "olay") continue;
      if (s.m["tur"] == "coklu") {
        // The entries of a bundle carry no recipient of their own, so each takes over the one the
        // bundle was sent to.
        for (const json& e : s.m["liste"])
          if (e["tur"] == tur) out.push_back({s.to, e});
      } else if (s.m["tur"] == tur) {
        out.push_back(s);
      }
    }
    return out;
  }
};

// start() makes the game, then run_to() or to_hunt() moves the clock; light0() is of use only
// after to_hunt(), which sets the time it counts from.
class ProjektorRules : public ::testing::Test {
 protected:
  void start(std::vector<int> ps) {
    // Only the game is replaced: the host keeps its clock, sent messages and positions, so a
    // second start in one test goes on at the current time.
    mode_ = make_mode("projektor");
    ASSERT_TRUE(mode_);
    mode_->begin(h_, ps);
    ASSERT_EQ(mode_->phase(), "anons");
  }
  // Runs the room's 50 ms ticks until `until` seconds on its clock.
  void run_to(double until) {
    // Adding 0.05 over and over leaves rounding errors; the margin prevents one more tick for a
    // tiny remainder, and min() lands the last step on until exactly.
    while (h_.t < until - 1e-9) {
      h_.t = std::min(until, h_.t + 0.05);
      mode_->tick(h_);
      // A game that ends stops the run, so the clock may then stand before until.
      if (mode_->finished()) return;
    }
  }
  void to_hunt() {
    // 28 s of announcement and then 12 s of counting, both scaled, each with one more tick so that
    // the change of phase has been made. At normal speed the hunt is seen at 28.05 + 12.05 = 40.1.
    run_to(h_.t + 28.0 * h_.hiz + 0.05);
    ASSERT_EQ(mode_->phase(), "sayim");
    run_to(h_.t + 12.0 * h_.hiz + 0.05);
    ASSERT_EQ(mode_->phase(), "av");
    hunt_at_ = h_.t;
  }
  // Light 0's centre at the hunt time the server sees at `t`.
  pj::Nokta light0(double t) const {
    // Seed and pace are read from the game's own state, so the light computed here follows the
    // path the game judges by.
    const json st = mode_->state_fields();
    const auto params = pj::isiklar(st["tohum"].get<std::int64_t>());
    // A time before the hunt counts as its first moment, never as negative milliseconds.
    const double ms = std::max(0.0, (t - hunt_at_) * 1000.0);
    return pj::isik_merkez(params[0], ms, st["zor"].get<bool>());
  }

  YardHost h_;
  std::unique_ptr<Mode> mode_;
  double hunt_at_ = 0;
};

TEST(ProjektorShared, TheServerJudgesWithTheGamesFigures) {
  // The same table the game's tests hold: if either side drifts, the lights part ways.
  const auto p = pj::isiklar(1)[0];
  const double want[4] = {0.1465519, 0.1995417, 3.1681527, 4.4287815};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], want[i], 1e-7) << i;
  struct Case {
    double ms;
    bool zor;
    double x, z;
  };
  for (const Case& c : {Case{0, false, 39.5884, -11.0406}, Case{10000, false, 24.5011, 2.6409}}) {
    EXPECT_NEAR(pj::isik_merkez(p, c.ms, c.zor).x, c.x, 1e-4);
    EXPECT_NEAR(pj::isik_merkez(p, c.ms, c.zor).z, c.z, 1e-4);
  }
  EXPECT_NEAR(pj::tau(10000, true), 12.0882, 1e-4);
  // 4294967297 is 2^32 + 1, whose low 32 bits are 1; it must draw the same lights as seed 0.
  EXPECT_EQ(pj::isiklar(0), pj::isiklar(4294967297));
  // The edge belongs to the cover: 1.1 from the centre of cover 0 is still inside, 1.11 is out and
  // gives -1.
  EXPECT_EQ(pj::siperde({29.5 + 1.1, -9.5}), 0);
  EXPECT_EQ(pj::siperde({29.5 + 1.11, -9.5}), -1);
}

// Most bad fields fall back or drop their bad entries: a gecen of -3 reads as 0, and players 1,
// "2", 3 read as 1 and 3. Only an event without a usable id is refused whole, since nobody could
// be meant by it.
TEST(ProjektorBook, WrongTypesReadAsAbsent) {
  struct Case {
    const char* what;
    json in;
    json want;  // the fields checked; null: refused
  };
  const Case cases[] = {
      {"an empty state reads as seed 1 and no time", {{"t", "oyun"}},
       {{"zor", false}, {"tohum", 1}, {"gecen", 0}, {"players", json::array()}, {"yakalanan", json::array()}}},
      {"fields of the wrong type read as their defaults",
       {{"t", "oyun"}, {"zor", "evet"}, {"tohum", "5"}, {"gecen", -3}, {"players", {1, "2", 3}}, {"botlar", {1}},
        {"arama", "x"}},
       {{"zor", false}, {"tohum", 1}, {"gecen", 0}, {"players", {1, 3}}}},
      {"a large seed passes whole", {{"t", "oyun"}, {"tohum", 4294967297LL}}, {{"tohum", 4294967297LL}}},
      {"a run without its end runs to the origin in 1 s", {{"t", "olay"}, {"tur", "bot_kos"}, {"id", 4}},
       {{"b", {0.0, 0.0}}, {"gecikme", 0}, {"d", 1000}}},
      {"a run without its bot is refused", {{"t", "olay"}, {"tur", "bot_kos"}, {"b", {30, 2}}}, nullptr},
      {"a capture by an id that is no number is refused", {{"t", "olay"}, {"tur", "yakalandi"}, {"id", "7"}}, nullptr},
      {"a warning with bad covers keeps the good ones", {{"t", "olay"}, {"tur", "arama_uyari"}, {"siper", {3, "x", 40}}},
       {{"siper", {3, 40}}, {"ms", 5000}}},
      {"an empty result", {{"t", "sonuc"}},
       {{"kazanan", 0}, {"kazanan_ad", "?"}, {"hayatta", json::array()}, {"yakalanan", json::array()}}},
  };
  for (const Case& c : cases) {
    auto r = protocol::read_mode_message("projektor", c.in);
    if (c.want.is_null()) {
      EXPECT_FALSE(r) << c.what;
      continue;
    }
    ASSERT_TRUE(r) << c.what;
    // Only the fields named in want are compared; the others a reading fills in are left open.
    for (const auto& [k, v] : c.want.items()) EXPECT_EQ((*r)[k], v) << c.what << ": " << k;
  }
  // botlar has no default: a list in place of an object makes the field vanish, so a reader has to
  // ask whether it is there.
  EXPECT_FALSE(protocol::read_mode_message("projektor", {{"t", "oyun"}, {"botlar", {1}}})->contains("botlar"));
  auto bot = protocol::read(protocol::projektor_bot_kaydi(), {{"a", "x"}, {"kalan", 1500}});
  ASSERT_TRUE(bot);
  // The bad starting point falls back to the origin while the good kalan beside it is kept: one
  // bad field does not spoil the record.
  EXPECT_EQ((*bot)["a"], json({0.0, 0.0}));
  EXPECT_EQ((*bot)["kalan"], 1500);
}

TEST_F(ProjektorRules, PhasesStateFieldsAndDoors) {
  start({1, 2, 3, 4, 5, 6});
  json st = mode_->state_fields();
  EXPECT_TRUE(protocol::read(protocol::projektor_book().oyun, st));
  EXPECT_EQ(st["zor"], true) << "six participants play at the hard pace";
  EXPECT_NE(st["tohum"], 0);
  EXPECT_EQ(st["players"], json({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(st["hayatta"], json({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(st["yakalanan"], json::array());
  // The hunt's clock is sent only once the hunt runs; before that a client finds no field rather
  // than 0.
  EXPECT_FALSE(st.contains("gecen"));
  EXPECT_TRUE(mode_->doors_open());
  EXPECT_EQ(mode_->secret(1), json::object());
  // Just short of the 28 s mark and then one tick past it, which pins the length of the phase from
  // both sides.
  run_to(27.9);
  EXPECT_EQ(mode_->phase(), "anons");
  run_to(28.05);
  EXPECT_EQ(mode_->phase(), "sayim");
  EXPECT_FALSE(mode_->doors_open());
  run_to(28.05 + 12.0);
  EXPECT_EQ(mode_->phase(), "av");
  const double hunt = h_.t;
  run_to(hunt + 3.0);
  st = mode_->state_fields();
  EXPECT_NEAR(st["gecen"].get<int>(), 3000, 1);
  EXPECT_TRUE(st["botlar"].is_object());

  // Another game draws another seed; five play at the normal pace.
  const auto first = mode_->state_fields()["tohum"];
  // Five is the largest number of players tried here at the normal pace, six the smallest at the
  // hard one. The seed differs because the host's generator has moved on.
  start({1, 2, 3, 4, 5});
  EXPECT_NE(mode_->state_fields()["tohum"], first);
  EXPECT_EQ(mode_->state_fields()["zor"], false);
}

TEST_F(ProjektorRules, PhaseLengthsAndSearchesScaleButTheHuntClockDoesNot) {
  h_.hiz = 0.5;
  start({1, 2, 3});
  run_to(14.05);
  EXPECT_EQ(mode_->phase(), "sayim");
  run_to(20.1);
  ASSERT_EQ(mode_->phase(), "av");
  // 28 x 0.5 = 14, seen at the tick of 14.05, plus 12 x 0.5 = 6. The run above went one tick
  // beyond this.
  const double hunt = 20.05;
  run_to(hunt + 2.0);
  // A scaled hunt clock would be far from 2000 here; the 60 ms leave room for one 50 ms tick.
  EXPECT_NEAR(mode_->state_fields()["gecen"].get<int>(), 2000, 60) << "real milliseconds";
  // The first search warning 10 s (20 s x 0.5) into the hunt, for 2.5 s.
  EXPECT_TRUE(h_.events("arama_uyari").empty());
  run_to(hunt + 10.1);
  auto w = h_.events("arama_uyari");
  ASSERT_EQ(w.size(), 1u);
  // A warning lasts 5 s at normal speed, so half of that here. No player has a position, yet two
  // different covers are still named.
  EXPECT_EQ(w[0].m["ms"], 2500);
  EXPECT_EQ(w[0].m["siper"].size(), 2u);
  EXPECT_NE(w[0].m["siper"][0], w[0].m["siper"][1]);
  const json st = mode_->state_fields();
  ASSERT_TRUE(st.contains("arama"));
  // The state repeats the running warning, so a client that has only the state knows the covers
  // and the time left; after the search the field is gone.
  EXPECT_EQ(st["arama"]["siper"], w[0].m["siper"]);
  EXPECT_LE(st["arama"]["kalan"].get<int>(), 2500);
  run_to(hunt + 12.7);
  EXPECT_EQ(h_.events("arama").size(), 1u);
  EXPECT_FALSE(mode_->state_fields().contains("arama"));
  // The next 7.5 s after the first.
  run_to(hunt + 17.4);
  // 10 + 7.5 = 17.5: at 17.4 there is still one warning, at 17.7 there are two.
  EXPECT_EQ(h_.events("arama_uyari").size(), 1u);
  run_to(hunt + 17.7);
  EXPECT_EQ(h_.events("arama_uyari").size(), 2u);
}

TEST_F(ProjektorRules, AHumanInALightIsWarnedThenCaughtAfterTheGraceOneInCoverNever) {
  start({1, 2, 3});
  to_hunt();
  // Player 1 follows light 0; player 2 stays in a cover the light may cross; 3 stays back in
  // the corridor, out of every light's reach.
  h_.stand(2, pj::SIPERLER[8]);
  h_.stand(3, {10, 0});
  // Negative means not yet; the loop ends at the capture, or after 10 s of hunt if none comes.
  double lit_at = -1, caught_at = -1;
  while (h_.t < hunt_at_ + 10 && caught_at < 0) {
    // run_to() moves the clock before the game judges, so the player has to stand where the light
    // will be one tick later, not where it is now.
    h_.stand(1, light0(h_.t + 0.05));
    run_to(h_.t + 0.05);
    // events() returns old warnings on every pass, so only the first sight of one may set the
    // time.
    for (const auto& s : h_.events("isikta"))
      if (s.to == 1 && lit_at < 0) lit_at = h_.t;
    for (const auto& s : h_.events("yakalandi")) {
      EXPECT_EQ(s.to, 0) << "a capture goes to everyone";
      EXPECT_EQ(s.m["id"], 1);
      EXPECT_EQ(s.m["neden"], "isik");
      caught_at = h_.t;
    }
  }
  ASSERT_GE(lit_at, 0);
  ASSERT_GE(caught_at, 0);
  // Both times are read at 50 ms ticks, so the measured grace may be off by up to about two of
  // them.
  EXPECT_NEAR(caught_at - lit_at, 1.2, 0.11);
  for (const auto& s : h_.events("isikta")) EXPECT_EQ(s.to, 1) << "only the lit player hears it";
  EXPECT_EQ(mode_->state_fields()["yakalanan"], json({1}));
  EXPECT_EQ(mode_->state_fields()["hayatta"], json({2, 3}));
}

TEST_F(ProjektorRules, LeavingTheLightBeforeTheGraceIsDarkAndResetsIt) {
  start({1, 2, 3});
  to_hunt();
  h_.stand(2, {10, 0});
  h_.stand(3, {10, 3});
  // In the light 0.8 s, out 0.5 s, in again 0.8 s: never 1.2 s at a stretch.
  for (int round = 0; round < 2; ++round) {
    // 0.8 + 0.8 = 1.6 s in the light altogether, more than the 1.2 s grace: if the time carried
    // over from the first stay, the second would end in a capture.
    const double until = h_.t + 0.8;
    while (h_.t < until) {
      h_.stand(1, light0(h_.t + 0.05));
      run_to(h_.t + 0.05);
    }
    h_.stand(1, {10, -3});  // back in the corridor
    run_to(h_.t + 0.5);
  }
  // Each stay has its own warning and its own all-clear, so two stays make two of each.
  EXPECT_EQ(h_.events("isikta").size(), 2u);
  EXPECT_EQ(h_.events("karanlik").size(), 2u);
  EXPECT_TRUE(h_.events("yakalandi").empty());
}

TEST_F(ProjektorRules, BotsRunFromTheirEntrySpotsToFreeCoversAndLightsNeverCatchThem) {
  // Has to be set before the start: the game asks the host who is a bot.
  h_.bots = {2, 3, 4};
  start({1, 2, 3, 4});
  run_to(28.05);
  ASSERT_EQ(mode_->phase(), "sayim");
  auto runs = h_.events("bot_kos");
  ASSERT_EQ(runs.size(), 3u);
  std::set<int> covers;
  for (const auto& r : runs) {
    EXPECT_EQ(r.to, 0);
    EXPECT_TRUE(protocol::read(*protocol::projektor_book().olay("bot_kos"), r.m));
    const int id = r.m["id"];
    // Entry spots go by seat order from 0; the ids here are 1 to 4 in that order, so id - 1 is the
    // seat.
    const pj::Nokta a = pj::giris_yeri(id - 1), b{r.m["b"][0].get<double>(), r.m["b"][1].get<double>()};
    EXPECT_NEAR(r.m["a"][0].get<double>(), a.x, 1e-9);
    EXPECT_NEAR(r.m["a"][1].get<double>(), a.z, 1e-9);
    // The end of a run must lie inside a cover, and the check below wants its middle, not just
    // some point within reach.
    const int c = pj::siperde(b);
    ASSERT_GE(c, 0);
    EXPECT_NEAR(b.x, pj::SIPERLER[c].x, 1e-9);
    covers.insert(c);
    EXPECT_GE(r.m["gecikme"].get<int>(), 300);
    EXPECT_LE(r.m["gecikme"].get<int>(), 2400);
    // Three units of way take one second: a run of 6 units lasts 2000 ms. The half millisecond
    // allows for rounding to whole ones.
    EXPECT_NEAR(r.m["d"].get<int>(), 1000.0 * std::hypot(b.x - a.x, b.z - a.z) / 3.0, 0.5);
  }
  EXPECT_EQ(covers.size(), 3u) << "each bot its own cover";
  // Entering the hunt carries where each bot runs and how long it still has.
  run_to(40.1);
  const json st = mode_->state_fields();
  ASSERT_EQ(st["botlar"].size(), 3u);
  for (const auto& [key, rec] : st["botlar"].items()) {
    EXPECT_TRUE(protocol::read(protocol::projektor_bot_kaydi(), rec)) << key;
    EXPECT_EQ(rec["kalan"], 0) << "twelve seconds are enough for any run";
  }
  // Lights never catch a bot (they never even hear of one): only searches do.
  run_to(40.1 + 19.0);
  EXPECT_TRUE(h_.events("yakalandi").empty());
  EXPECT_TRUE(h_.events("isikta").empty());
}

TEST_F(ProjektorRules, ASearchCatchesThoseInItsCoversOccupiedOnesFirst) {
  start({1, 2, 3});
  to_hunt();
  h_.stand(1, pj::SIPERLER[4]);
  h_.stand(2, pj::SIPERLER[13]);
  h_.stand(3, {10, 0});
  run_to(hunt_at_ + 20.05);
  auto w = h_.events("arama_uyari");
  ASSERT_EQ(w.size(), 1u);
  // Two covers are searched and exactly two are occupied, so both must be picked; as sets, because
  // their order is free.
  EXPECT_EQ(std::set<int>(w[0].m["siper"].begin(), w[0].m["siper"].end()), (std::set<int>{4, 13}));
  // Player 2 changes cover in time; player 1 stays.
  h_.stand(2, pj::SIPERLER[17]);
  run_to(hunt_at_ + 25.1);
  auto a = h_.events("arama");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(protocol::read(*protocol::projektor_book().olay("arama"), a[0].m));
  // The covers stay those of the warning, although one of them is empty by now and another is
  // occupied.
  EXPECT_EQ(a[0].m["siper"], w[0].m["siper"]);
  EXPECT_EQ(a[0].m["yakalanan"], json({1}));
  EXPECT_TRUE(h_.events("yakalandi").empty()) << "a search's captures come in the search only";
  EXPECT_EQ(mode_->state_fields()["yakalanan"], json({1}));
}

TEST_F(ProjektorRules, TheEndTheResultAndThePoints) {
  // A sole survivor of several wins 4 points; when the timer ends the game, each one left gets 2
  // and there is no winner, which also holds for a player who was alone from the start. The caught
  // get 0.
  struct Case {
    const char* what;
    std::vector<int> ps;
    std::vector<int> in_cover;  // caught by the first search
    int kazanan;
    std::map<int, int> points;
    bool early;  // over before the timer
  };
  const Case cases[] = {
      {"one left of three", {1, 2, 3}, {1, 2}, 3, {{1, 0}, {2, 0}, {3, 4}}, true},
      {"two left at the timer", {1, 2, 3}, {1}, 0, {{1, 0}, {2, 2}, {3, 2}}, false},
      {"nobody left", {1, 2}, {1, 2}, 0, {{1, 0}, {2, 0}}, true},
      {"alone all the time", {1}, {}, 0, {{1, 2}}, false},
  };
  for (const Case& c : cases) {
    // Clock, events and positions start afresh; otherwise the last case's players would still
    // stand in their covers.
    h_ = YardHost{};
    start(c.ps);
    to_hunt();
    // Advances only for players in the corridor, since the conditional evaluates just the branch
    // it takes: they stand at z = 0, 2 and so on.
    int far = 0;
    for (int id : c.ps) {
      const bool cover = std::find(c.in_cover.begin(), c.in_cover.end(), id) != c.in_cover.end();
      // Out of the covers the players wait in the corridor, where no light reaches.
      h_.stand(id, cover ? pj::SIPERLER[id == 1 ? 0 : 17] : pj::Nokta{10, 2.0 * far++});
    }
    // The first search strikes at 20 + 5 = 25 s, so an early end must have come by now and the
    // others must still be running.
    run_to(hunt_at_ + 25.2);
    EXPECT_EQ(mode_->finished(), c.early) << c.what;
    // Past the 120 s the hunt lasts. A game already over gets one more tick here before run_to()
    // returns, and its result must stand.
    run_to(hunt_at_ + 121.0);
    ASSERT_TRUE(mode_->finished()) << c.what;
    const json r = mode_->result_fields();
    EXPECT_TRUE(protocol::read(protocol::projektor_book().sonuc, r)) << c.what;
    EXPECT_EQ(r["kazanan"], c.kazanan) << c.what;
    EXPECT_EQ(r["kazanan_ad"], c.kazanan ? "Oyuncu" + std::to_string(c.kazanan) : "?") << c.what;
    // Together the two lists account for every player, whether left or caught.
    EXPECT_EQ(r["hayatta"].size() + r["yakalanan"].size(), c.ps.size()) << c.what;
    EXPECT_EQ(mode_->points(), c.points) << c.what;
    for (int id : c.ps) EXPECT_TRUE(mode_->result_for(id).contains("msg_k")) << c.what;
  }
}

}  // namespace
}  // namespace volkaro::server
