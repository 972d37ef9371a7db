// Russian roulette played by scripted clients: the first spin after the turns open, the seeds,
// who may shoot and when, the stage rule, the self shot refused at a sure shot, the time-out shot,
// "durum" during a spin, the two ends (one alive, the cap) and the points.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "protocol/mode_rulet.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

constexpr int CHANCES[] = {15, 35, 50, 100};

bool has(const json& list, int id) {
  return std::any_of(list.begin(), list.end(), [&](const json& v) { return v == id; });
}

class RuletGame : public RoomServerTest {
 protected:
  static int id(Joined& j) { return j.welcome["id"].get<int>(); }

  // Two humans in a fresh room, a game of "rulet" started at speed `hiz`.
  void start_two(double hiz) {
    code_ = fresh_code();
    a_ = join(code_, "Ayse", true);
    b_ = join(code_, "Burak", false);
    ASSERT_TRUE(a_.c && b_.c);
    b_->send({{"t", "hazir"}, {"on", true}});
    ASSERT_TRUE(wait_entry(*a_.c, id(b_), "r", true));
    a_->send({{"t", "basla"}, {"oyunlar", {"rulet"}}, {"hiz", hiz}});
    for (Joined* j : {&a_, &b_}) {
      auto g = (*j)->expect("gizli", 8.0);
      ASSERT_TRUE(g);
      EXPECT_EQ((*g)["task"], "rulet");
      EXPECT_TRUE(g->contains("puan"));
    }
  }
  Joined& by_id(int who) { return id(a_) == who ? a_ : b_; }
  Joined& other_than(int who) { return id(a_) == who ? b_ : a_; }

  // The next of these messages in the order they came (others stay queued).
  static std::optional<json> next_of(RoomClient& c, const std::set<std::string>& types, double timeout_s) {
    std::optional<json> found;
    c.run_until([&] {
      auto& in = c.inbox();
      for (auto it = in.begin(); it != in.end(); ++it) {
        if (!it->text) continue;
        auto j = json::parse(it->data, nullptr, false);
        if (j.is_object() && types.count(j.value("t", ""))) {
          in.erase(it);
          found = j;
          return true;
        }
      }
      return false;
    }, timeout_s);
    return found;
  }
  // The next event of kind `tur`.
  static std::optional<json> next_event(RoomClient& c, const std::string& tur, double timeout_s) {
    std::optional<json> found;
    c.run_until([&] {
      while (auto e = c.take("olay"))
        if ((*e)["tur"] == tur) {
          found = e;
          return true;
        }
      return false;
    }, timeout_s);
    return found;
  }
  // The next state that carries a spin (only an answer to "durum" does).
  static std::optional<json> with_spin(RoomClient& c) {
    std::optional<json> found;
    c.run_until([&] {
      while (auto s = c.take("oyun"))
        if (s->contains("cevir")) found = s;
      return found.has_value();
    }, 3.0);
    return found;
  }
  // No "atis" arrives while the socket runs a short while.
  static bool no_shot(RoomClient& c) {
    c.pump(0.3);
    while (auto e = c.take("olay"))
      if ((*e)["tur"] == "atis") return false;
    return true;
  }
  // Sleeps past the end of a spin announced by `e` (its start delay and length).
  static void past_spin(RoomClient& c, const json& e) {
    c.pump((e["cevir_bas"].get<int>() + e["cevir_ms"].get<int>()) / 1000.0 + 0.15);
  }

  std::string code_;
  Joined a_, b_;
};

TEST_F(RuletGame, TheFirstSpinFollowsTheOpeningStateAndDurumCarriesIt) {
  start_two(0.1);
  // "anons", then "oyun", then the spin: in that order on the wire.
  auto anons = next_of(*a_.c, {"oyun", "olay"}, 8.0);
  ASSERT_TRUE(anons);
  EXPECT_EQ((*anons)["phase"], "anons");
  EXPECT_EQ((*anons)["players"].size(), 2u);
  EXPECT_EQ((*anons)["asama"], 0);
  auto oyun = next_of(*a_.c, {"oyun", "olay"}, 5.0);
  ASSERT_TRUE(oyun);
  EXPECT_EQ((*oyun)["t"], "oyun");
  EXPECT_EQ((*oyun)["phase"], "oyun");
  EXPECT_FALSE(oyun->contains("cevir")) << "no spin before the opening state";
  auto sira = next_of(*a_.c, {"oyun", "olay"}, 3.0);
  ASSERT_TRUE(sira);
  ASSERT_EQ((*sira)["t"], "olay");
  EXPECT_EQ((*sira)["tur"], "sira");
  EXPECT_EQ((*sira)["task"], "rulet");
  EXPECT_TRUE(protocol::read(*protocol::rulet_book().olay("sira"), *sira));
  EXPECT_EQ((*sira)["cevir"], true);
  EXPECT_GE((*sira)["cevir_bas"].get<int>(), 600);
  EXPECT_EQ((*sira)["cevir_ms"], 4500);
  EXPECT_NE((*sira)["tohum"], 0);
  const int holder = (*sira)["sira"];
  EXPECT_TRUE(holder == id(a_) || holder == id(b_));

  // A rejoining client asks: the state carries the spin, its seed and its landing seat.
  b_->send({{"t", "durum"}});
  auto st = with_spin(*b_.c);
  ASSERT_TRUE(st) << "the answer to \"durum\" carries the spin";
  auto rec = protocol::read(protocol::rulet_cevir(), (*st)["cevir"]);
  ASSERT_TRUE(rec);
  EXPECT_LE((*rec)["bas"].get<int>(), 600);
  EXPECT_GT((*rec)["kalan"].get<int>(), (*rec)["bas"].get<int>());
  EXPECT_LE((*rec)["kalan"].get<int>(), 600 + 4500);
  EXPECT_EQ((*rec)["tohum"], (*sira)["tohum"]);
  EXPECT_EQ((*st)["sira"], holder);

  // Once started, "bas" reads 0.
  b_->pump(0.8);
  b_->send({{"t", "durum"}});
  st = with_spin(*b_.c);
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["cevir"]["bas"], 0);
  EXPECT_LT((*st)["cevir"]["kalan"].get<int>(), 4500);
}

TEST_F(RuletGame, OnlyTheHolderShootsInItsTurnAndTheStagesRiseUntilSomeoneDies) {
  start_two(0.3);
  auto sira = next_event(*a_.c, "sira", 10.0);
  ASSERT_TRUE(sira);
  int holder = (*sira)["sira"];
  std::set<int> seeds = {(*sira)["tohum"].get<int>()};

  // During the spin nobody shoots; after it only the holder does.
  by_id(holder)->send({{"t", "karar"}, {"v", {{"atis", "kendi"}}}});
  EXPECT_TRUE(no_shot(*a_.c));
  past_spin(*a_.c, *sira);
  Joined& idle = other_than(holder);
  idle->send({{"t", "karar"}, {"v", {{"atis", "kendi"}}}});
  idle->send({{"t", "karar"}, {"v", {{"atis", holder}}}});
  // Refused as well: an unknown id, a wrong type, the own id at a later sure shot is checked below.
  by_id(holder)->send({{"t", "karar"}, {"v", {{"atis", 999999}}}});
  by_id(holder)->send({{"t", "karar"}, {"v", {{"atis", true}}}});
  by_id(holder)->send({{"t", "karar"}, {"v", "atis"}});
  EXPECT_TRUE(no_shot(*a_.c));

  // Each holder shoots itself until a sure shot, where its own temple is refused and it must aim
  // at the other, who dies.
  int stage = 0;
  std::optional<json> last;
  std::map<int, int> kills;
  for (int shot = 0; shot < 5; ++shot) {
    Joined& h = by_id(holder);
    if (stage == 3) {
      h->send({{"t", "karar"}, {"v", {{"atis", "kendi"}}}});
      EXPECT_TRUE(no_shot(*a_.c)) << "the own temple is refused at a sure shot";
      h->send({{"t", "karar"}, {"v", {{"atis", id(other_than(holder))}}}});
    } else {
      h->send({{"t", "karar"}, {"v", {{"atis", "kendi"}}}});
    }
    auto atis = next_event(*a_.c, "atis", 3.0);
    ASSERT_TRUE(atis);
    EXPECT_TRUE(protocol::read(*protocol::rulet_book().olay("atis"), *atis)) << atis->dump();
    EXPECT_EQ((*atis)["atan"], holder);
    const int target = (*atis)["hedef"];
    EXPECT_EQ(target, stage == 3 ? id(other_than(holder)) : holder);
    EXPECT_EQ((*atis)["sure"], 15.0 * 0.3);
    if ((*atis)["patladi"] == true) {
      EXPECT_EQ((*atis)["olen"], target);
      EXPECT_EQ((*atis)["asama"], 0);
      EXPECT_FALSE(has((*atis)["hayatta"], target));
      EXPECT_TRUE(has((*atis)["olenler"], target));
      EXPECT_FALSE((*atis).value("cevir", false)) << "no spin when one is left";
      if (target != holder) ++kills[holder];
      last = atis;
      break;
    }
    EXPECT_LT(stage, 3) << "a sure shot always fires";
    stage = std::min(3, stage + 1);
    EXPECT_EQ((*atis)["asama"], stage);
    EXPECT_FALSE(atis->contains("olen"));
    // The next spin is inside the shot: to the other, later than the playback, with a new seed.
    ASSERT_EQ((*atis)["cevir"], true);
    EXPECT_EQ((*atis)["sira"], id(other_than(holder)));
    EXPECT_EQ((*atis)["cevir_bas"], 2600);
    EXPECT_EQ((*atis)["cevir_ms"], 4500);
    EXPECT_TRUE(seeds.insert((*atis)["tohum"].get<int>()).second) << "a seed came twice";
    holder = (*atis)["sira"];
    past_spin(*a_.c, *atis);
  }
  ASSERT_TRUE(last) << "the game ends within four shots";
  const int dead = (*last)["olen"];
  const int winner = id(other_than(dead));
  auto sonuc = a_->expect("sonuc", 12.0);
  ASSERT_TRUE(sonuc);
  EXPECT_TRUE(protocol::read(protocol::rulet_book().sonuc, *sonuc));
  EXPECT_EQ((*sonuc)["kazanan"], winner);
  EXPECT_EQ((*sonuc)["kazanan_ad"], winner == id(a_) ? "Ayse" : "Burak");
  EXPECT_EQ((*sonuc)["olenler"], json::array({dead}));
  EXPECT_EQ((*sonuc)["hayatta"], json::array({winner}));
  auto bitti = a_->expect("bitti", 8.0);
  ASSERT_TRUE(bitti);
  for (auto& row : (*bitti)["table"]) {
    const int who = row["id"];
    EXPECT_EQ(row["score"], who == winner ? 4 + kills[winner] : 0) << row.dump();
  }
}

TEST_F(RuletGame, AnIdleHolderIsShotAtItsOwnTempleWhenItsTimeRunsOut) {
  start_two(0.1);
  auto sira = next_event(*a_.c, "sira", 10.0);
  ASSERT_TRUE(sira);
  const int holder = (*sira)["sira"];
  // Nobody acts: 1.5 s after the spin the server pulls at the holder's own temple (stage 0).
  auto atis = next_event(*a_.c, "atis", 10.0);
  ASSERT_TRUE(atis);
  EXPECT_EQ((*atis)["atan"], holder);
  EXPECT_EQ((*atis)["hedef"], holder);
  if ((*atis)["patladi"] == false) {
    EXPECT_EQ((*atis)["asama"], 1);
    EXPECT_NE((*atis)["tohum"], (*sira)["tohum"]);
  }
}

TEST_F(RuletGame, TheCapEndsWithNoWinnerAndEverySurvivorScores) {
  // At this speed the cap (3.6 s) comes before the first spin ends.
  start_two(0.02);
  auto sonuc = a_->expect("sonuc", 15.0);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ((*sonuc)["kazanan"], 0);
  EXPECT_EQ((*sonuc)["hayatta"].size(), 2u);
  EXPECT_TRUE((*sonuc)["olenler"].empty());
  auto bitti = a_->expect("bitti", 8.0);
  ASSERT_TRUE(bitti);
  for (auto& row : (*bitti)["table"]) EXPECT_EQ(row["score"], 2) << row.dump();
}

TEST_F(RuletGame, BotHoldersShootAndEverySpinHasANewSeed) {
  std::string code = fresh_code();
  auto a = join(code, "Solo", true);
  ASSERT_TRUE(a.c);
  const int me = a.welcome["id"];
  a->send({{"t", "bot_ekle"}});
  a->send({{"t", "bot_ekle"}});
  a->send({{"t", "bot_ekle"}});
  a->run_until([&] {
    while (auto l = a->take("oyuncular"))
      if ((*l)["players"].size() == 4) return true;
    return false;
  }, 3.0);
  a->send({{"t", "basla"}, {"oyunlar", {"rulet"}}, {"hiz", 0.2}});
  auto g = a->expect("gizli", 8.0);
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["task"], "rulet");
  auto sira = next_event(*a.c, "sira", 10.0);
  ASSERT_TRUE(sira);
  std::set<int> seeds = {(*sira)["tohum"].get<int>()};
  int holder = (*sira)["sira"], stage = 0;
  std::vector<int> alive = {me};
  for (int shot = 0; shot < 4; ++shot) {
    a->send({{"t", "hatlar"}});  // the socket stays in use while the bots play
    auto atis = next_event(*a.c, "atis", 12.0);
    ASSERT_TRUE(atis) << "shot " << shot << " by " << holder << " at stage " << stage;
    const int target = (*atis)["hedef"];
    EXPECT_EQ((*atis)["atan"], holder);
    if (holder == me) {
      // The human never acts: the time-out shoots its own temple at stage 2 or below.
      if (stage <= 2) {
        EXPECT_EQ(target, me);
      }
    } else if (stage >= 2) {
      EXPECT_NE(target, holder) << "a bot aims at another player from stage 2 on";
    }
    stage = (*atis)["asama"];
    if (!(*atis).value("cevir", false)) break;  // one left
    EXPECT_NE((*atis)["sira"], holder);
    EXPECT_TRUE(seeds.insert((*atis)["tohum"].get<int>()).second) << "a seed came twice";
    holder = (*atis)["sira"];
  }
}

}  // namespace
}  // namespace volkaro::test
