// Pass-the-bomb played by scripted clients: who may pass to whom and from how far, the doors, the
// bots' passes, the explosion, the result and the points.
#include <map>
#include <string>

#include "protocol/modes.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

class C4Game : public RoomServerTest {
 protected:
  int id(Joined& j) { return j.welcome["id"].get<int>(); }

  // Host and guest in a fresh room, a game of "c4" started; returns the "anons" state.
  json start_two(double hiz) {
    code_ = fresh_code();
    a_ = join(code_, "Ayse", true);
    b_ = join(code_, "Burak", false);
    EXPECT_TRUE(a_.c && b_.c);
    b_->send({{"t", "hazir"}, {"on", true}});
    EXPECT_TRUE(wait_entry(*a_.c, id(b_), "r", true));
    a_->send({{"t", "basla"}, {"oyunlar", {"c4"}}, {"hiz", hiz}});
    for (Joined* j : {&a_, &b_}) {
      auto g = (*j)->expect("gizli", 8.0);
      EXPECT_TRUE(g);
      if (g) {
        EXPECT_EQ((*g)["task"], "c4");
        EXPECT_EQ((*g)["round"], 1);
        EXPECT_TRUE(g->contains("puan"));
      }
    }
    auto st = wait_phase(*a_.c, "anons", 3.0);
    EXPECT_TRUE(st);
    return st ? *st : json::object();
  }
  Joined& by_id(int who) { return id(a_) == who ? a_ : b_; }
  Joined& other_than(int who) { return id(a_) == who ? b_ : a_; }
  // Puts a player at a ground point and waits until the other has the relayed position, so the
  // server holds it before anything that follows.
  void stand(Joined& who, Joined& seen_by, double x, double z) {
    who->send({{"t", "konum"}, {"p", {x, z}}, {"y", 0.0}});
    bool seen = false;
    seen_by->run_until([&] {
      while (auto k = seen_by->take("konum"))
        if ((*k)["id"] == id(who) && (*k)["p"][1] == z) seen = true;
      return seen;
    }, 3.0);
    ASSERT_TRUE(seen);
  }

  std::string code_;
  Joined a_, b_;
};

TEST_F(C4Game, PassesWithinReachFromTheHolderOnlyAndTheResultNamesTheLastHolder) {
  const json anons = start_two(0.1);
  ASSERT_TRUE(anons.contains("bomba"));
  const int first = anons["bomba"];
  ASSERT_TRUE(first == id(a_) || first == id(b_));
  EXPECT_EQ(anons["players"].size(), 2u);
  Joined& holder = by_id(first);
  Joined& other = other_than(first);
  EXPECT_TRUE(protocol::read(protocol::c4_book().oyun, anons));

  // The doors stay shut during the announcement and move while the bomb is out.
  other->send({{"t", "kapi"}, {"cell", 2}, {"open", true}});
  holder->pump(0.15);
  EXPECT_FALSE(holder->take("kapi"));
  ASSERT_TRUE(wait_phase(*holder.c, "bomba", 3.0));
  other->send({{"t", "kapi"}, {"cell", 2}, {"open", true}});
  auto kapi = holder->expect("kapi");
  ASSERT_TRUE(kapi);
  EXPECT_EQ((*kapi)["cell"], 2);

  // Refused, silently: from 5 m, by a player who does not hold it, to oneself, an id of the
  // wrong type.
  stand(holder, other, 3.9, 0.0);
  stand(other, holder, 3.9, 5.0);
  holder->send({{"t", "karar"}, {"v", {{"ver", id(other)}}}});
  other->send({{"t", "karar"}, {"v", {{"ver", first}}}});
  holder->send({{"t", "karar"}, {"v", {{"ver", first}}}});
  holder->send({{"t", "karar"}, {"v", {{"ver", std::to_string(id(other))}}}});
  holder->send({{"t", "karar"}, {"v", "ver"}});
  holder->pump(0.3);
  EXPECT_FALSE(holder->take("olay"));
  EXPECT_FALSE(other->take("olay"));

  // Within 3 m it goes through.
  stand(other, holder, 3.9, 2.2);
  holder->send({{"t", "karar"}, {"v", {{"ver", id(other)}}}});
  auto verdin = holder->expect("olay");
  ASSERT_TRUE(verdin);
  EXPECT_EQ((*verdin)["tur"], "verdin");
  for (Joined* j : {&holder, &other}) {
    std::optional<json> verdi;
    (*j)->run_until([&] {
      while (auto e = (*j)->take("olay"))
        if ((*e)["tur"] == "verdi") verdi = e;
      return verdi.has_value();
    }, 3.0);
    ASSERT_TRUE(verdi);
    EXPECT_EQ((*verdi)["kime"], id(other));
    EXPECT_EQ((*verdi)["kimden"], first);
    EXPECT_EQ((*verdi)["task"], "c4");
    EXPECT_TRUE(protocol::read(*protocol::c4_book().olay("verdi"), *verdi));
  }
  std::optional<json> fresh;
  holder->run_until([&] {
    while (auto s = holder->take("oyun"))
      if ((*s)["phase"] == "bomba" && (*s)["bomba"] == id(other)) fresh = s;
    return fresh.has_value();
  }, 3.0);
  EXPECT_TRUE(fresh) << "a fresh state names the new holder";

  // The explosion in the new holder's hands, the result, the points.
  std::optional<json> boom;
  other->run_until([&] {
    while (auto e = other->take("olay"))
      if ((*e)["tur"] == "patlama") boom = e;
    return boom.has_value();
  }, 10.0);
  ASSERT_TRUE(boom);
  EXPECT_EQ((*boom)["kim"], id(other));
  auto sonuc = holder->expect("sonuc", 5.0);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ((*sonuc)["task"], "c4");
  EXPECT_EQ((*sonuc)["patlayan"], id(other));
  EXPECT_EQ((*sonuc)["patlayan_ad"], &other == &a_ ? "Ayse" : "Burak");
  EXPECT_EQ((*sonuc)["verilen"], 1);
  EXPECT_TRUE(protocol::read(protocol::c4_book().sonuc, *sonuc));
  auto bitti = holder->expect("bitti", 5.0);
  ASSERT_TRUE(bitti);
  for (auto& row : (*bitti)["table"]) EXPECT_EQ(row["score"], row["id"] == id(other) ? 0 : 2) << row.dump();
}

TEST_F(C4Game, ABotHolderPassesToTheHumanAndAHumanReachesABotAtItsCellSpot) {
  std::string code = fresh_code();
  auto a = join(code, "Solo", true);
  ASSERT_TRUE(a.c);
  const int me = a.welcome["id"];
  a->send({{"t", "bot_ekle"}});
  a->send({{"t", "bot_ekle"}});
  std::map<int, int> bot_cells;
  a->run_until([&] {
    while (auto l = a->take("oyuncular")) {
      bot_cells.clear();
      for (auto& e : (*l)["players"])
        if (e["bot"].get<bool>()) bot_cells[e["id"].get<int>()] = e["cell"].get<int>();
    }
    return bot_cells.size() == 2;
  }, 3.0);
  ASSERT_EQ(bot_cells.size(), 2u);
  a->send({{"t", "basla"}, {"oyunlar", {"c4"}}, {"hiz", 0.2}});
  auto bomba = wait_phase(*a.c, "bomba", 8.0);
  ASSERT_TRUE(bomba);
  int holder = (*bomba)["bomba"];
  if (holder == me) {
    // Stand on a bot's spot in its cell and pass to it.
    const auto [bot, cell] = *bot_cells.begin();
    a->send({{"t", "konum"}, {"p", {0.3, (cell - 3.5) * 6.6 + 1.3 + 0.5}}, {"y", 0.0}});
    a->pump(0.05);
    a->send({{"t", "karar"}, {"v", {{"ver", bot}}}});
    auto verdin = a->expect("olay", 2.0);
    ASSERT_TRUE(verdin);
    EXPECT_EQ((*verdin)["tur"], "verdin");
    holder = bot;
  }
  // The bot passes within 2 to 6 s (times the speed), to the human first.
  std::optional<json> verdi;
  a->run_until([&] {
    while (auto e = a->take("olay"))
      if ((*e)["tur"] == "verdi" && (*e)["kimden"] == holder) verdi = e;
    return verdi.has_value();
  }, 4.0);
  ASSERT_TRUE(verdi);
  EXPECT_EQ((*verdi)["kime"], me);
}

}  // namespace
}  // namespace volkaro::test
