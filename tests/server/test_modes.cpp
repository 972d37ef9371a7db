// Whole games of the average number, the liar and who's who, played by scripted clients; every
// message of a game is read back through the game's own book.
#include <map>
#include <set>

#include "protocol/modes.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

using protocol::mode_book;

// Reads a game's message through its book and expects every described field to read as it was
// written: nothing refused, nothing replaced by a fallback.
void expect_book_reads(const std::string& task, const json& msg) {
  // An ASSERT in this helper leaves only the helper: the calling test goes on with a recorded
  // failure, so callers still check what they use afterwards.
  const protocol::ModeBook* book = mode_book(task);
  ASSERT_NE(book, nullptr) << task;
  const std::string t = msg.value("t", "");
  // Stays null for any other t, and for an event whose tur the book does not describe; the assert
  // below then prints the whole message.
  const protocol::Message* m = nullptr;
  if (t == "oyun") m = &book->oyun;
  else if (t == "gizli") m = &book->gizli;
  else if (t == "sonuc") m = &book->sonuc;
  else if (t == "olay") m = book->olay(msg.value("tur", ""));
  ASSERT_NE(m, nullptr) << msg.dump();
  std::string why;
  auto got = protocol::read(*m, msg, &why);
  ASSERT_TRUE(got) << why << " in " << msg.dump();
  // Presence is checked before equality because a fallback could stand in for an absent field, and
  // because indexing a const json with a missing key is undefined. Fields the message carries
  // beyond the described ones are not looked at.
  for (const auto& f : m->fields) {
    ASSERT_TRUE(msg.contains(f.key)) << f.key << " missing in " << msg.dump();
    EXPECT_EQ((*got)[f.key], msg[f.key]) << f.key << " in " << msg.dump();
  }
}

// Order matters: players() seats the clients and makes the first one host, then start() lets the
// host begin and collects each client's secret. Tests keep references into ps_, so nothing may be
// added to it once those are taken.
class Modes : public RoomServerTest {
 protected:
  // n humans in a fresh room, all but the host ready.
  void players(int n) {
    // A new code each time, so two games in one test never share a room. n may be at most 4, the
    // number of names below.
    code_ = fresh_code();
    static const char* names[] = {"Ayse", "Burak", "Cem", "Deniz"};
    for (int i = 0; i < n; ++i) {
      ps_.push_back(join(code_, names[i], i == 0));
      ASSERT_TRUE(ps_.back().c);
    }
    // The wait is on the host's socket: once the host has seen each player ready, the start it
    // sends next cannot overtake a ready message still under way.
    for (int i = 1; i < n; ++i) {
      ps_[i]->send({{"t", "hazir"}, {"on", true}});
      ASSERT_TRUE(wait_entry(*ps_[0].c, id(ps_[i]), "r", true));
    }
  }
  // Sends the start from the host with a one-game list; hiz scales the match's phases, so 0.1
  // makes a game short. The secrets are filed by player id, since each client gets its own.
  void start(const std::string& task, double hiz) {
    ps_[0]->send({{"t", "basla"}, {"oyunlar", {task}}, {"hiz", hiz}});
    for (auto& p : ps_) {
      auto g = p->expect("gizli", 6.0);
      ASSERT_TRUE(g);
      ASSERT_EQ((*g)["task"], task);
      expect_book_reads(task, *g);
      secrets_[id(p)] = *g;
    }
  }
  // Every game message a client has queued, read back through the book; the queue keeps them.
  void check_inbox(Joined& j, const std::string& task) {
    // Covers only what is still queued: messages the tests have already taken out, such as those
    // olay() returns, have to be checked where they are taken.
    for (auto& f : j->inbox()) {
      if (!f.text) continue;
      // With exceptions off, bad text gives a discarded value. It must be tested first, because
      // value() throws on anything that is not an object.
      auto m = json::parse(f.data, nullptr, false);
      if (m.is_discarded() || m.value("task", "") != task) continue;
      const std::string t = m.value("t", "");
      if (t == "oyun" && m.value("phase", "") == "sonuc") continue;  // the room's own between-games state
      if (t == "oyun" || t == "olay" || t == "sonuc" || t == "gizli") expect_book_reads(task, m);
    }
  }
  // Takes the oldest queued event of this kind and leaves everything else in place, so events may
  // be asked for in another order than they came. Returns nothing at the timeout; with a short one
  // such as 0.2 s it serves to show that no event was sent.
  std::optional<json> olay(Joined& j, const std::string& tur, double timeout_s = 4.0) {
    std::optional<json> found;
    j->run_until([&] {
      for (auto it = j->inbox().begin(); it != j->inbox().end(); ++it) {
        // Binary frames are parsed too, but come out discarded or fail the text test, so voice
        // data in the queue does no harm.
        auto m = json::parse(it->data, nullptr, false);
        if (it->text && !m.is_discarded() && m.value("t", "") == "olay" && m.value("tur", "") == tur) {
          found = m;
          // Erasing invalidates the iterator, so the search has to end here.
          j->inbox().erase(it);
          return true;
        }
      }
      return false;
    }, timeout_s);
    return found;
  }
  static int id(Joined& j) { return j.welcome["id"].get<int>(); }
  void karar(Joined& j, json v) { j->send({{"t", "karar"}, {"v", std::move(v)}}); }

  std::string code_;
  std::vector<Joined> ps_;
  std::map<int, json> secrets_;
};

// ---- the average number ---------------------------------------------------------------------------

TEST_F(Modes, AverageGamePlaysThreeHandsToItsResult) {
  // The wanted number is half the average of the numbers written. Each hand tries another case:
  // one writer, a tie, nobody.
  players(2);
  Joined& a = ps_[0];
  Joined& b = ps_[1];
  start("ortalama", 0.1);
  auto anons = wait_phase(*a.c, "anons");
  ASSERT_TRUE(anons);
  expect_book_reads("ortalama", *anons);
  EXPECT_EQ((*anons)["title"], "ORTALAMA SAYI");
  EXPECT_EQ((*anons)["yazan"], 0);
  karar(a, {{"sayi", 50}});  // too early: not counted

  // Hand 1: only Burak writes; the phase runs out. Out-of-range and wrong-typed numbers are ignored.
  ASSERT_TRUE(wait_phase(*b.c, "yaz1"));
  // Text, a number out of range and a fraction, followed by two proper numbers. Had a refused one
  // replaced the 12 the reveal would show it, and the proper 30 must give way as well.
  karar(b, {{"sayi", "12"}});
  karar(b, {{"sayi", 1000000}});
  karar(b, {{"sayi", 12.5}});
  karar(b, {{"sayi", 30}});
  karar(b, {{"sayi", 12}});  // the last one counts
  auto yazdi = olay(a, "yazdi");
  ASSERT_TRUE(yazdi);
  EXPECT_EQ((*yazdi)["yazan"], 1);
  EXPECT_FALSE(olay(a, "yazdi", 0.2)) << "a changed number is no new writer";
  ASSERT_TRUE(wait_phase(*a.c, "goster1"));
  auto g1 = olay(a, "goster");
  ASSERT_TRUE(g1);
  EXPECT_EQ((*g1)["el"], 1);
  // Everyone is listed in seat order, also the player who wrote nothing, whose number is null and
  // not 0.
  ASSERT_EQ((*g1)["sayilar"].size(), 2u);
  EXPECT_EQ((*g1)["sayilar"][0]["id"], id(a));
  EXPECT_EQ((*g1)["sayilar"][0]["ad"], "Ayse");
  EXPECT_TRUE((*g1)["sayilar"][0]["sayi"].is_null());
  EXPECT_EQ((*g1)["sayilar"][1]["sayi"], 12);
  // Only writers count: 12 / 1 = 12, and half of it is 6. Taking Ayse's silence as 0 would give 6
  // and 3 instead.
  EXPECT_DOUBLE_EQ((*g1)["ortalama"].get<double>(), 12.0);
  EXPECT_DOUBLE_EQ((*g1)["hedef"].get<double>(), 6.0);
  EXPECT_EQ((*g1)["kazananlar"], json::array({id(b)}));

  // Hand 2: both write the same number, so the phase ends early and both win.
  ASSERT_TRUE(wait_phase(*a.c, "yaz2", 8.0));
  karar(a, {{"sayi", 8}});
  karar(b, {{"sayi", 8}});
  // The timeout is what proves the early end: waiting out the write phase would take longer than
  // 1.5 s.
  auto early = wait_phase(*a.c, "goster2", 1.5);  // well before the 2 s write phase is over
  ASSERT_TRUE(early);
  auto g2 = olay(a, "goster");
  ASSERT_TRUE(g2);
  // (8 + 8) / 2 = 8, halved to 4; both are 4 away, so the tie has two winners, again in seat
  // order.
  EXPECT_DOUBLE_EQ((*g2)["hedef"].get<double>(), 4.0);
  EXPECT_EQ((*g2)["kazananlar"], json::array({id(a), id(b)}));
  // The show phase leaves the clients' reveal its time whatever the match's speed.
  EXPECT_GE((*early)["kalan"].get<double>(), 0.28 * 2 + 1.35 + 2.0 - 0.2);

  // Hand 3: nobody writes.
  ASSERT_TRUE(wait_phase(*a.c, "yaz3", 8.0));
  ASSERT_TRUE(wait_phase(*a.c, "goster3", 4.0));
  auto g3 = olay(a, "goster");
  ASSERT_TRUE(g3);
  // With no writers there is nothing to divide by: the average is a plain 0 and the list of
  // winners is empty, not everyone.
  EXPECT_EQ((*g3)["kazananlar"], json::array());
  EXPECT_EQ((*g3)["ortalama"], 0);

  auto s = a->expect("sonuc", 8.0);
  ASSERT_TRUE(s);
  expect_book_reads("ortalama", *s);
  ASSERT_EQ((*s)["sonuclar"].size(), 3u);
  EXPECT_EQ((*s)["sonuclar"][0]["el"], 1);
  // Compared whole, so an entry in the result holds id and number only, without the name the
  // reveal carries. The extra parentheses keep the macro from splitting the braces at their
  // commas.
  EXPECT_EQ((*s)["sonuclar"][1]["sayilar"][0], (json{{"id", id(a)}, {"sayi", 8}}));
  EXPECT_EQ((*s)["sonuclar"][2]["kazananlar"], json::array());
  EXPECT_TRUE((*s)["ben"].contains("msg"));
  auto bitti = a->expect("bitti", 4.0);
  ASSERT_TRUE(bitti);
  std::map<int, int> score;
  // Each hand won brings 2 points: Ayse has one (2), Burak two (4), and the empty third hand adds
  // nothing.
  for (auto& r : (*bitti)["table"]) score[r["id"].get<int>()] = r["score"].get<int>();
  EXPECT_EQ(score[id(a)], 2);  // hand 2
  EXPECT_EQ(score[id(b)], 4);  // hands 1 and 2
  check_inbox(a, "ortalama");
  check_inbox(b, "ortalama");
}

TEST_F(Modes, AverageGameWithBotsWritesForThem) {
  code_ = fresh_code();
  // One human in a room for four, with bots filling the other three seats. The human never writes,
  // so every number in the reveal must be a bot's.
  ps_.push_back(join(code_, "Solo", true, "gor=arkadas&max=4&botla=1"));
  ASSERT_TRUE(ps_[0].c);
  start("ortalama", 0.1);
  ASSERT_TRUE(wait_phase(*ps_[0].c, "goster1", 8.0));
  auto g = olay(ps_[0], "goster");
  ASSERT_TRUE(g);
  // Counted because the checks in the loop would pass without a word if no bot were listed.
  int wrote = 0;
  for (auto& e : (*g)["sayilar"])
    if (e["id"] != id(ps_[0])) {
      ASSERT_TRUE(e["sayi"].is_number_integer());
      EXPECT_GE(e["sayi"].get<int>(), 5);
      EXPECT_LE(e["sayi"].get<int>(), 40);
      ++wrote;
    }
  EXPECT_EQ(wrote, 3);
}

// ---- the liar --------------------------------------------------------------------------------------

TEST_F(Modes, LiarIsCaughtOnlyWithTheUniqueHighestCount) {
  // Plays the whole game twice, with votes that differ only in whether the liar stands alone at
  // the top.
  struct Case {
    const char* what;
    bool caught;
  };
  for (const Case c : {Case{"two votes for the liar", true}, Case{"a tie with the liar", false}}) {
    SCOPED_TRACE(c.what);
    // players() appends and takes ps_[0] for the host, so the clients of the first round must go;
    // their old secrets would bring in a second liar and more hats.
    ps_.clear();
    secrets_.clear();
    players(3);
    start("yalanci", 0.08);
    // 0 means none found yet; the assert after the loop relies on no player having that id.
    int liar = 0;
    std::set<std::string> hats;
    for (auto& [pid, g] : secrets_) {
      if (g["yalanci"].get<bool>()) liar = pid;
      hats.insert(g["esya"].get<std::string>());
      EXPECT_NE(g["esya"], "yok");
      EXPECT_FALSE(g["esya_ad"].get<std::string>().empty());
    }
    ASSERT_NE(liar, 0);
    EXPECT_EQ(hats.size(), 2u);  // one hat for the liar, another for everyone else
    std::vector<Joined*> honest;
    // Points into ps_, which does not grow again before the next round clears it.
    Joined* liar_j = nullptr;
    std::string liar_name;
    for (auto& p : ps_) {
      if (id(p) == liar) {
        liar_j = &p;
        // A player's own entry is the last in the list it is welcomed with, having just joined.
        liar_name = p.welcome["players"].back()["name"];
      } else {
        honest.push_back(&p);
      }
    }
    Joined& x = *honest[0];
    Joined& y = *honest[1];

    // A hat worn during the game reaches the others through the player list.
    ASSERT_TRUE(wait_phase(*x.c, "telefon"));
    json look = {{"sapka", secrets_[id(x)]["esya"]}};
    x->send({{"t", "profil"}, {"g", look}});
    bool seen = false;
    y->run_until([&] {
      // Drains every queued player list, since the first may predate the hat; seen stays true once
      // set.
      while (auto l = y->take("oyuncular"))
        for (auto& e : (*l)["players"])
          if (e["id"] == id(x) && e["g"].value("sapka", "") == secrets_[id(x)]["esya"]) seen = true;
      return seen;
    }, 3.0);
    EXPECT_TRUE(seen);
    karar(x, {{"oy", liar}});  // not yet: the vote comes after the phone phase
    // Watched from another client: a vote that counts is announced to the others, so silence shows
    // that it was dropped.
    EXPECT_FALSE(olay(y, "oy", 0.2));

    ASSERT_TRUE(wait_phase(*x.c, "oylama", 10.0));
    karar(x, {{"oy", id(x)}});    // not for oneself
    karar(x, {{"oy", "1"}});      // not a text
    karar(x, {{"oy", 9999}});     // not a stranger
    EXPECT_FALSE(olay(y, "oy", 0.2));
    // Caught: the liar has 2 votes and x has 1. Tie: all three have 1, so the liar shares the top
    // and goes free.
    if (c.caught) {
      karar(x, {{"oy", liar}});
      karar(y, {{"oy", liar}});
      karar(*liar_j, {{"oy", id(x)}});
    } else {
      karar(x, {{"oy", liar}});
      karar(y, {{"oy", id(x)}});
      karar(*liar_j, {{"oy", id(y)}});
    }
    // The votes come over separate sockets and may arrive in any order, so only the running count
    // of voters is checked, not who voted.
    for (int n = 1; n <= 3; ++n) {
      auto oy = olay(y, "oy");
      ASSERT_TRUE(oy);
      EXPECT_EQ((*oy)["oy_veren"], n);
    }
    auto s = y->expect("sonuc", 6.0);
    ASSERT_TRUE(s);
    expect_book_reads("yalanci", *s);
    EXPECT_EQ((*s)["yakalandi"].get<bool>(), c.caught);
    EXPECT_EQ((*s)["yalanci"], liar);
    EXPECT_EQ((*s)["yalanci_ad"], liar_name);
    if (c.caught) {
      // Keys are player ids as text, and a player without votes is absent, as y is here.
      EXPECT_EQ((*s)["oylar"], (json{{std::to_string(liar), 2}, {std::to_string(id(x)), 1}}));
    } else {
      EXPECT_EQ((*s)["oylar"],
                (json{{std::to_string(liar), 1}, {std::to_string(id(x)), 1}, {std::to_string(id(y)), 1}}));
    }
    EXPECT_NE((*s)["cogunluk"], (*s)["farkli"]);
    auto bitti = y->expect("bitti", 4.0);
    ASSERT_TRUE(bitti);
    std::map<int, int> score;
    // A catch gives each honest player 2 and the liar 0; an escape gives the liar 4 and the others
    // 0.
    for (auto& r : (*bitti)["table"]) score[r["id"].get<int>()] = r["score"].get<int>();
    if (c.caught) {
      EXPECT_EQ(score[id(x)], 2);
      EXPECT_EQ(score[id(y)], 2);
      EXPECT_EQ(score[liar], 0);
    } else {
      EXPECT_EQ(score[id(x)], 0);
      EXPECT_EQ(score[id(y)], 0);
      EXPECT_EQ(score[liar], 4);
    }
    check_inbox(x, "yalanci");
  }
}

// ---- who's who -------------------------------------------------------------------------------------

std::string opus_frame(char marker) { return std::string("\xC7\x01", 2) + std::string(20, marker); }

// The first binary frame whose payload (after the id byte) carries `marker`; returns its id byte.
std::optional<int> frame_tag(Joined& j, char marker, double timeout_s = 3.0) {
  // Searches the queue as olay() does, but among binary frames, and removes the match so that the
  // same frame is not found twice. The size test makes sure there is payload after the id byte and
  // the two leading bytes that opus_frame() writes.
  std::optional<int> tag;
  j->run_until([&] {
    for (auto it = j->inbox().begin(); it != j->inbox().end(); ++it)
      if (!it->text && it->data.size() > 3 && it->data.back() == marker) {
        // Through unsigned char because plain char may be signed, and an id above 127 would come
        // out negative.
        tag = static_cast<unsigned char>(it->data[0]);
        j->inbox().erase(it);
        return true;
      }
    return false;
  }, timeout_s);
  return tag;
}

// A line is reached as 100 + its number and a caller shows as 99, so neither party learns the
// other's real id from the call.
TEST_F(Modes, WhosWhoCallsGoByLineAndHideTheRealIds) {
  players(3);
  start("kimkim", 0.1);
  Joined& a = ps_[0];
  Joined& b = ps_[1];
  Joined& c = ps_[2];
  std::set<int> lines;
  for (auto& [pid, g] : secrets_) {
    EXPECT_EQ(g["toplam"], 3);
    // The candidates are the other players, so with three players each is offered two and never
    // itself.
    ASSERT_EQ(g["adaylar"].size(), 2u);
    for (auto& e : g["adaylar"]) EXPECT_NE(e["id"], pid);
    lines.insert(g["hat"].get<int>());
  }
  // Three players with three different lines, numbered from 1 without gaps.
  EXPECT_EQ(lines, (std::set<int>{1, 2, 3}));
  auto line = [&](Joined& j) { return secrets_[id(j)]["hat"].get<int>(); };
  auto st = wait_phase(*a.c, "telefon", 4.0);
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["toplam"], 3);
  // Old messages go now, so that each answer awaited below belongs to the request just before it.
  a->clear();
  b->clear();
  c->clear();

  // Real ids and the own line are not in the phone book.
  a->send({{"t", "ara"}, {"to", id(b)}});
  EXPECT_TRUE(a->expect("kapandi"));
  a->send({{"t", "ara"}, {"to", 100 + line(a)}});
  EXPECT_TRUE(a->expect("kapandi"));

  a->send({{"t", "ara"}, {"to", 100 + line(b)}});
  auto ring = b->expect("caliyor");
  ASSERT_TRUE(ring);
  EXPECT_EQ((*ring)["from"], 99);
  EXPECT_TRUE(b->expect("zil"));
  EXPECT_FALSE(c->expect("zil", 0.2)) << "only the one called hears the bell";
  b->send({{"t", "cevap"}});
  auto ca = a->expect("baglandi");
  auto cb = b->expect("baglandi");
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ((*ca)["with"], 100 + line(b));
  EXPECT_EQ((*cb)["with"], 99);
  c->clear();
  c->send({{"t", "hatlar"}});
  auto busy = c->expect("hatlar");
  ASSERT_TRUE(busy);
  std::set<int> ids((*busy)["ids"].begin(), (*busy)["ids"].end());
  // Each party in a call is busy under both of its ids, the real one and the line's, so two people
  // make four entries.
  EXPECT_EQ(ids, (std::set<int>{id(a), id(b), 100 + line(a), 100 + line(b)}));

  // Each party hears the other under the id it knows; a third player hears the real id.
  a->send_binary(opus_frame('a'));
  EXPECT_EQ(frame_tag(b, 'a'), 99);
  EXPECT_EQ(frame_tag(c, 'a'), id(a));
  b->send_binary(opus_frame('b'));
  EXPECT_EQ(frame_tag(a, 'b'), 100 + line(b));
  EXPECT_EQ(frame_tag(c, 'b'), id(b));
  a->send({{"t", "kapat"}});
  // Waiting until b hears of the end makes sure the server has closed the call before the next
  // frame is sent.
  ASSERT_TRUE(b->expect("kapandi"));
  a->send_binary(opus_frame('x'));
  EXPECT_EQ(frame_tag(b, 'x'), id(a)) << "untagged once the call is over";

  // Matches: the last saving counts; bad entries are left out.
  const int lb = line(b), lc = line(c);
  // A wrong guess first: b's line is given to c. The correct saving below must replace it for the
  // score to come out at 2.
  karar(a, {{"eslesme", {{std::to_string(lb), id(c)}}}});
  auto k1 = olay(c, "kaydetti");
  ASSERT_TRUE(k1);
  EXPECT_EQ((*k1)["kaydeden"], 1);
  karar(a, {{"eslesme", {{std::to_string(lb), id(b)}, {std::to_string(lc), id(c)}}}});
  // Every entry fails: an id sent as text, the player's own line, a key that is no number, and a
  // fractional id. What remains is an empty set, which still counts as a saving.
  karar(b, {{"eslesme", {{std::to_string(line(a)), std::to_string(id(a))},
                         {std::to_string(line(b)), id(a)},
                         {"x", id(a)},
                         {std::to_string(lc), 1.5}}}});
  karar(c, {{"eslesme", "hepsi"}});
  auto k2 = olay(c, "kaydetti");
  ASSERT_TRUE(k2);
  // Saving again is announced too, unlike a changed number in the average game. Savings from a and
  // b may arrive in either order, but after both the count of savers is 2, so only this second
  // event's count is checked.
  auto k3 = olay(c, "kaydetti");
  ASSERT_TRUE(k3);
  EXPECT_EQ((*k3)["kaydeden"], 2);
  EXPECT_FALSE(olay(c, "kaydetti", 0.2)) << "a decision that is no object is ignored";

  auto sa = a->expect("sonuc", 14.0);
  auto sb = b->expect("sonuc", 2.0);
  ASSERT_TRUE(sa && sb);
  expect_book_reads("kimkim", *sa);
  ASSERT_EQ((*sa)["hatlar"].size(), 3u);
  // The result gives away who had which line; each pair is held against the secret that player got
  // at the start.
  for (auto& e : (*sa)["hatlar"]) EXPECT_EQ(secrets_[e["id"].get<int>()]["hat"], e["hat"]);
  EXPECT_EQ((*sa)["ben"]["tahmin"], (json{{std::to_string(lb), id(b)}, {std::to_string(lc), id(c)}}));
  EXPECT_EQ((*sb)["ben"]["tahmin"], json::object());
  auto bitti = a->expect("bitti", 4.0);
  ASSERT_TRUE(bitti);
  std::map<int, int> score;
  for (auto& r : (*bitti)["table"]) score[r["id"].get<int>()] = r["score"].get<int>();
  // Two right matches make 2 points; an empty saving makes none.
  EXPECT_EQ(score[id(a)], 2);
  EXPECT_EQ(score[id(b)], 0);
  check_inbox(a, "kimkim");
}

TEST_F(Modes, WhosWhoForcedWithOneHumanGivesBotsLinesThatCall) {
  code_ = fresh_code();
  ps_.push_back(join(code_, "Solo", true, "gor=arkadas&max=4&botla=1"));
  ASSERT_TRUE(ps_[0].c);
  Joined& a = ps_[0];
  start("kimkim", 0.05);
  // Bots hold lines like anyone else: one human and three bots make four.
  EXPECT_EQ(secrets_[id(a)]["toplam"], 4);
  ASSERT_TRUE(wait_phase(*a.c, "telefon", 4.0));
  // The only human has called nobody, so this ring must come from a bot, which shows as 99 just as
  // a person would.
  auto ring = a->expect("caliyor", 5.0);
  ASSERT_TRUE(ring);
  EXPECT_EQ((*ring)["from"], 99);
  a->send({{"t", "cevap"}});
  auto with = a->expect("baglandi");
  ASSERT_TRUE(with);
  EXPECT_EQ((*with)["with"], 99);
  auto s = a->expect("sonuc", 8.0);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["hatlar"].size(), 4u);
  EXPECT_EQ((*s)["players"].size(), 4u);
}

}  // namespace
}  // namespace volkaro::test
