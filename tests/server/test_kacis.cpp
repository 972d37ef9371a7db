// The great escape played by scripted clients: searching the cell, the screws and the toilet,
// digging and its refusals, the counts with their captures, giving, the escape and the points.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "protocol/modes.h"
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

const std::vector<std::string> SPOTS = {"yatak", "yastik", "kitaplik", "poster", "havalandirma",
                                        "tugla", "lavabo", "koltuk", "dolap", "bilgisayar",
                                        "ayna", "cop", "zemin", "tuvalet", "carsaf"};

double cell_z(int k) { return (k - 3.5) * 6.6; }
int toilet_z(int k) { return static_cast<int>(std::floor(cell_z(k) - 2.54)); }
std::string key(int x, int z) { return std::to_string(x) + "," + std::to_string(z); }

// One player of the game with the events it has been sent, "coklu" unpacked.
struct Escaper {
  Joined j;
  int id = 0, cell = -1;
  std::deque<json> events;

  void collect() {
    while (auto e = j->take("olay")) add(*e);
  }
  void add(const json& e) {
    if (e.value("tur", "") == "coklu") {
      for (const auto& x : e["liste"]) add(x);
      return;
    }
    events.push_back(e);
  }
  // The first event of kind `tur` not yet taken.
  std::optional<json> next(const std::string& tur, double timeout_s = 3.0) {
    std::optional<json> found;
    j->run_until([&] {
      collect();
      for (auto it = events.begin(); it != events.end(); ++it)
        if ((*it)["tur"] == tur) {
          found = *it;
          events.erase(it);
          return true;
        }
      return false;
    }, timeout_s);
    return found;
  }
  // Sends a decision and returns the first answer of any of the kinds given.
  std::optional<json> ask(const json& v, std::initializer_list<std::string> turs, double timeout_s = 3.0) {
    // The server closes a socket that sends more than 60 messages a second; a position and a
    // decision go at most every 50 ms here.
    j->pump(0.05);
    // Earlier events of the answer's kinds are not the answer.
    collect();
    std::erase_if(events, [&](const json& e) {
      return std::any_of(turs.begin(), turs.end(), [&](const std::string& t) { return e["tur"] == t; });
    });
    j->send({{"t", "karar"}, {"v", v}});
    std::optional<json> found;
    j->run_until([&] {
      collect();
      for (auto it = events.begin(); it != events.end(); ++it)
        for (const auto& t : turs)
          if ((*it)["tur"] == t) {
            found = *it;
            events.erase(it);
            return true;
          }
      return false;
    }, timeout_s);
    return found;
  }
  std::string ask_tur(const json& v, std::initializer_list<std::string> turs) {
    auto e = ask(v, turs);
    return e ? (*e)["tur"].get<std::string>() : "none";
  }
  void in_cell() { at(0.0, cell_z(cell)); }
  void at(double x, double z) { j->send({{"t", "konum"}, {"p", {x, z}}, {"y", 0.0}}); }
  void under(int x, int z) { j->send({{"t", "konum"}, {"p", {x + 0.5, z + 0.5}}, {"y", 0.0}, {"h", -2.3}}); }
};

class KacisGame : public RoomServerTest {
 protected:
  // A room of the given humans (the first hosts) and bots; "kacis" started at `hiz`, its play
  // phase reached. Returns that phase's state.
  json start(std::vector<Escaper*> humans, int bots, double hiz) {
    const std::string code = fresh_code();
    for (size_t i = 0; i < humans.size(); ++i) {
      humans[i]->j = join(code, "Kacan" + std::to_string(i), i == 0);
      EXPECT_TRUE(humans[i]->j.c);
      humans[i]->id = humans[i]->j.welcome["id"];
      humans[i]->cell = humans[i]->j.welcome["cell"];
    }
    Escaper& host = *humans[0];
    for (int b = 0; b < bots; ++b) host.j->send({{"t", "bot_ekle"}});
    for (size_t i = 1; i < humans.size(); ++i) {
      humans[i]->j->send({{"t", "hazir"}, {"on", true}});
      EXPECT_TRUE(wait_entry(*host.j.c, humans[i]->id, "r", true));
    }
    if (bots > 0) {
      size_t seen = 0;
      host.j->run_until([&] {
        while (auto l = host.j->take("oyuncular")) seen = (*l)["players"].size();
        return seen == humans.size() + bots;
      }, 3.0);
    }
    host.j->send({{"t", "basla"}, {"oyunlar", {"kacis"}}, {"hiz", hiz}});
    for (Escaper* e : humans) {
      auto g = e->j->expect("gizli", 8.0);
      EXPECT_TRUE(g);
      if (g) {
        secrets[e->id] = *g;
        EXPECT_TRUE(protocol::read_mode_message("kacis", *g));
      }
    }
    auto st = wait_phase(*host.j.c, "kacis", 10.0 + 8.0 * hiz);
    EXPECT_TRUE(st);
    return st ? *st : json::object();
  }

  // Searches every spot of the cell the player stands in; returns what was found.
  std::multiset<std::string> search_all(Escaper& e) {
    std::multiset<std::string> found;
    for (const auto& spot : SPOTS) {
      auto r = e.ask({{"ara", spot}}, {"buldu", "bos", "red"});
      EXPECT_TRUE(r) << spot;
      if (!r) continue;
      EXPECT_NE((*r)["tur"], "red") << r->dump();
      if ((*r)["tur"] == "buldu") {
        EXPECT_EQ((*r)["yer"], spot);
        found.insert((*r)["esya"].get<std::string>());
      }
    }
    return found;
  }

  // Takes out the four screws and opens the own toilet.
  void open_toilet(Escaper& e) {
    for (int n = 1; n <= 4; ++n) {
      auto v = e.ask({{"vida", true}}, {"vida", "red"});
      ASSERT_TRUE(v);
      ASSERT_EQ((*v)["tur"], "vida") << v->dump();
      EXPECT_EQ((*v)["n"], n);
      EXPECT_EQ((*v)["id"], e.id);
    }
    EXPECT_EQ(e.ask_tur({{"vida", true}}, {"vida", "red"}), "red");
    auto k = e.ask({{"klozet", true}}, {"klozet", "red"});
    ASSERT_TRUE(k);
    ASSERT_EQ((*k)["tur"], "klozet") << k->dump();
    EXPECT_EQ((*k)["acik"], true);
    EXPECT_EQ((*k)["hucre"], e.cell);
    EXPECT_EQ((*k)["kare"], json::array({1, toilet_z(e.cell)}));
  }

  std::map<int, json> secrets;
};

TEST_F(KacisGame, ASearchFindsOnceThenNothingAndACellHoldsExactlyItsSet) {
  Escaper a;
  start({&a}, 1, 0.5);
  // Outside every cell nothing can be searched.
  a.at(4.0, cell_z(a.cell));
  EXPECT_EQ(a.ask_tur({{"ara", "yatak"}}, {"buldu", "bos", "red"}), "red");
  a.in_cell();
  const std::multiset<std::string> want = {"caki", "kasik", "tahta", "bant", "pil", "ampul",
                                           "tel", "tel", "catal", "kagit", "carsaf"};
  EXPECT_EQ(search_all(a), want);
  // Every spot is empty now; an unknown spot is refused.
  for (const auto& spot : SPOTS) EXPECT_EQ(a.ask_tur({{"ara", spot}}, {"buldu", "bos", "red"}), "bos") << spot;
  EXPECT_EQ(a.ask_tur({{"ara", "tavan"}}, {"buldu", "bos", "red"}), "red");
  // The toilet paper and the sheet lie where their spots say.
  a.j->send({{"t", "durum"}});
  auto g = a.j->expect("gizli");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["env"].size(), 11u);
  EXPECT_EQ((*g)["vida"], 0);
  EXPECT_EQ((*g)["klozet"], false);
  ASSERT_TRUE((*g)["ipucu"].is_object());
  EXPECT_TRUE((*g)["ipucu"]["tur"] == "izgara" || (*g)["ipucu"]["tur"] == "tugla");
}

TEST_F(KacisGame, FourScrewsThenTheToiletAndTheMapInTheState) {
  Escaper a;
  const json st = start({&a}, 1, 0.5);
  ASSERT_TRUE(protocol::read_mode_message("kacis", st));
  ASSERT_EQ(st["harita"]["izgara"].size(), 2u);
  const size_t bricks = st["harita"]["tugla"].size();
  EXPECT_TRUE(bricks == 1 || bricks == 2);
  std::set<int> lines;
  for (int k = 0; k < 8; ++k) lines.insert(static_cast<int>(std::floor(cell_z(k))));
  for (const auto& z : st["harita"]["izgara"]) EXPECT_TRUE(lines.count(z.get<int>())) << z;
  for (const auto& z : st["harita"]["tugla"]) EXPECT_TRUE(lines.count(z.get<int>())) << z;
  EXPECT_GE(st["harita"]["kaya"].size(), 8u);
  for (const auto& k : st["harita"]["kaya"]) {
    const std::string s = k;
    const int x = std::stoi(s.substr(0, s.find(','))), z = std::stoi(s.substr(s.find(',') + 1));
    EXPECT_TRUE(x >= -18 && x <= -2 && x != -9) << s;
    for (int c = 0; c < 8; ++c) EXPECT_GT(std::abs(x - 1) + std::abs(z - toilet_z(c)), 1) << s;
  }
  EXPECT_TRUE(st.contains("sayim"));
  EXPECT_EQ(st["klozet"][std::to_string(a.id)], false);

  a.in_cell();
  // No knife, no screw; no screws out, no toilet.
  EXPECT_EQ(a.ask_tur({{"vida", true}}, {"vida", "red"}), "red");
  EXPECT_EQ(a.ask_tur({{"klozet", true}}, {"klozet", "red"}), "red");
  search_all(a);
  open_toilet(a);
  a.j->send({{"t", "durum"}});
  auto now = wait_phase(*a.j.c, "kacis");
  ASSERT_TRUE(now);
  EXPECT_EQ((*now)["klozet"][std::to_string(a.id)], true);
  EXPECT_TRUE(std::count((*now)["kazilan"].begin(), (*now)["kazilan"].end(), key(1, toilet_z(a.cell))));
}

// Digs from the dug squares to `goal` (not dug), standing on each square in turn; only through
// squares of the kinds the digger's tools break. Returns false when the way is blocked.
bool dig_to(Escaper& e, std::set<std::string>& dug, const std::function<std::string(int, int)>& kind,
            std::pair<int, int> goal, const std::set<std::string>& passable) {
  std::map<std::pair<int, int>, std::pair<int, int>> from;
  std::queue<std::pair<int, int>> q;
  for (const auto& k : dug) {
    auto p = std::make_pair(std::stoi(k.substr(0, k.find(','))), std::stoi(k.substr(k.find(',') + 1)));
    from[p] = p;
    q.push(p);
  }
  while (!q.empty() && !from.count(goal)) {
    auto p = q.front();
    q.pop();
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      std::pair<int, int> n{p.first + dx, p.second + dz};
      if (n.first < -24 || n.first > 1 || n.second < -27 || n.second > 26 || from.count(n)) continue;
      if (n != goal && !passable.count(kind(n.first, n.second))) continue;
      from[n] = p;
      q.push(n);
    }
  }
  if (!from.count(goal)) return false;
  std::vector<std::pair<int, int>> path;
  for (auto p = goal; from[p] != p; p = from[p]) path.push_back(p);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto stand = from[*it];
    e.under(stand.first, stand.second);
    auto r = e.ask({{"kaz", {it->first, it->second}}}, {"kazildi", "sert", "red"});
    if (!r || (*r)["tur"] != "kazildi") {
      ADD_FAILURE() << "digging " << key(it->first, it->second) << " from " << key(stand.first, stand.second) << ": " << (r ? r->dump() : "nothing") << " closed " << e.j->closed();
      return false;
    }
    dug.insert(key(it->first, it->second));
  }
  return true;
}

TEST_F(KacisGame, DiggingRulesFromTheToiletToTheOpenAndThePoints) {
  Escaper a;
  const json st = start({&a}, 1, 0.5);
  std::set<int> grates, bricks;
  std::set<std::string> rocks, opened;
  for (const auto& z : st["harita"]["izgara"]) grates.insert(z.get<int>());
  for (const auto& z : st["harita"]["tugla"]) bricks.insert(z.get<int>());
  for (const auto& k : st["harita"]["kaya"]) rocks.insert(k.get<std::string>());
  auto kind = [&](int x, int z) -> std::string {
    if (x == -9) {
      if (grates.count(z)) return opened.count(key(x, z)) ? "" : "izgara";
      return bricks.count(z) ? "tugla" : "temel";
    }
    return rocks.count(key(x, z)) ? "kaya" : "";
  };
  a.in_cell();
  // Above ground nothing is dug.
  EXPECT_EQ(a.ask_tur({{"kaz", {0, toilet_z(a.cell)}}}, {"kazildi", "sert", "red"}), "red");
  search_all(a);
  open_toilet(a);
  const int tz = toilet_z(a.cell);
  std::set<std::string> dug = {key(1, tz)};
  a.under(1, tz);

  struct Case {
    const char* what;
    json kare;
    std::string tur, ne;
  };
  // Earth beside the dug toilet square with the spoon; then squares that are refused.
  for (const Case& c : std::vector<Case>{
           {"earth with a spoon", {0, tz}, "kazildi", ""},
           {"already dug", {0, tz}, "red", ""},
           {"not beside a dug square", {-1, tz + 1}, "red", ""},
           {"outside the yard", {2, tz}, "red", ""},
           {"one number", {0}, "red", ""},
           {"strings", {"0", "1"}, "red", ""},
       }) {
    auto r = a.ask({{"kaz", c.kare}}, {"kazildi", "sert", "red"});
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ((*r)["tur"], c.tur) << c.what << " " << r->dump();
    if (c.tur == "kazildi") {
      EXPECT_EQ((*r)["ne"], c.ne);
      EXPECT_EQ((*r)["id"], a.id);
      dug.insert(key(c.kare[0], c.kare[1]));
    }
  }
  // Far from the player: three squares away is out of reach, two (the stream may lag a step) is in.
  ASSERT_TRUE(dig_to(a, dug, kind, {-1, tz}, {""}));
  if (kind(-2, tz) == "") {
    a.under(1, tz);
    EXPECT_EQ(a.ask_tur({{"kaz", {-2, tz}}}, {"kazildi", "sert", "red"}), "red");
    a.under(0, tz);
    EXPECT_EQ(a.ask_tur({{"kaz", {-2, tz}}}, {"kazildi", "sert", "red"}), "kazildi");
    dug.insert(key(-2, tz));
  }

  // A rock east of the foundation, reached through earth: hard whatever the tools.
  std::optional<std::pair<int, int>> rock;
  for (const auto& k : rocks) {
    const int x = std::stoi(k.substr(0, k.find(','))), z = std::stoi(k.substr(k.find(',') + 1));
    if (x > -9 && !rock) rock = {x, z};
  }
  if (rock) {
    // Dig to an earth square beside the rock, then try the rock from there.
    bool reached = false;
    for (auto [dx, dz] : {std::pair{1, 0}, {0, 1}, {0, -1}, {-1, 0}}) {
      std::pair<int, int> n{rock->first + dx, rock->second + dz};
      if (n.first > 1 || n.first == -9 || kind(n.first, n.second) != "") continue;
      if (!dug.count(key(n.first, n.second)) && !dig_to(a, dug, kind, n, {""})) continue;
      a.under(n.first, n.second);
      auto r = a.ask({{"kaz", {rock->first, rock->second}}}, {"kazildi", "sert", "red"});
      ASSERT_TRUE(r);
      EXPECT_EQ((*r)["tur"], "sert");
      EXPECT_EQ((*r)["ne"], "kaya");
      reached = true;
      break;
    }
    EXPECT_TRUE(reached);
  }

  // The foundation: concrete without a shovel, a grate without a lock pick.
  const int gz = *grates.begin();
  ASSERT_TRUE(dig_to(a, dug, kind, {-8, gz}, {""}));
  a.under(-8, gz);
  auto r = a.ask({{"kaz", {-9, gz}}}, {"kazildi", "sert", "red"});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["tur"], "sert");
  EXPECT_EQ((*r)["ne"], "izgara");
  int cz = gz + 1;
  while (kind(-9, cz) != "temel") ++cz;
  ASSERT_TRUE(dig_to(a, dug, kind, {-8, cz}, {""}));
  a.under(-8, cz);
  r = a.ask({{"kaz", {-9, cz}}}, {"kazildi", "sert", "red"});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["tur"], "sert");
  EXPECT_EQ((*r)["ne"], "temel");

  // The lock pick opens the grate; the shovel breaks concrete.
  auto made = a.ask({{"yap", "maymuncuk"}}, {"durum", "red"});
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["yapildi"], "maymuncuk");
  a.under(-8, gz);
  r = a.ask({{"kaz", {-9, gz}}}, {"kazildi", "sert", "red"});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["tur"], "kazildi");
  EXPECT_EQ((*r)["ne"], "izgara");
  dug.insert(key(-9, gz));
  opened.insert(key(-9, gz));
  // Only what the player holds is made: the second wire went into the lock pick.
  EXPECT_EQ(a.ask_tur({{"yap", "fener"}}, {"durum", "red"}), "durum");
  EXPECT_EQ(a.ask_tur({{"yap", "fener"}}, {"durum", "red"}), "red");
  made = a.ask({{"yap", "kurek"}}, {"durum", "red"});
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["yapildi"], "kurek");
  a.under(-8, cz);
  r = a.ask({{"kaz", {-9, cz}}}, {"kazildi", "sert", "red"});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["tur"], "kazildi");
  EXPECT_EQ((*r)["ne"], "temel");
  dug.insert(key(-9, cz));

  // West of the fence, three dig-ups and out.
  std::optional<std::pair<int, int>> out;
  for (int z = gz; z <= 26 && !out; ++z)
    if (kind(-19, z) == "" && dig_to(a, dug, kind, {-19, z}, {""})) out = {-19, z};
  ASSERT_TRUE(out);
  a.under(out->first, out->second);
  // Not at the fence line: east of it nobody surfaces.
  EXPECT_EQ(a.ask_tur({{"yukari", {-9, cz}}}, {"yukari", "red"}), "red");
  for (int n = 1; n <= 3; ++n) {
    auto up = a.ask({{"yukari", {out->first, out->second}}}, {"yukari", "red"});
    ASSERT_TRUE(up);
    ASSERT_EQ((*up)["tur"], "yukari") << up->dump();
    EXPECT_EQ((*up)["n"], n);
  }
  auto kacti = a.next("kacti");
  ASSERT_TRUE(kacti);
  EXPECT_EQ((*kacti)["id"], a.id);
  EXPECT_EQ((*kacti)["sira"], 1);
  // Nothing more is taken from an escaped player; the game ends with every human out.
  a.j->send({{"t", "karar"}, {"v", {{"ara", "yatak"}}}});
  auto sonuc = a.j->expect("sonuc", 8.0);
  ASSERT_TRUE(sonuc);
  EXPECT_EQ((*sonuc)["kacan_ad"], json::array({"Kacan0"}));
  EXPECT_EQ((*sonuc)["ben"]["msg"], "Kaçtın! (+5 puan)") << sonuc->dump();
  auto bitti = a.j->expect("bitti", 5.0);
  ASSERT_TRUE(bitti);
  for (auto& row : (*bitti)["table"]) EXPECT_EQ(row["score"], row["id"] == a.id ? 5 : 0) << row.dump();
}

TEST_F(KacisGame, ACountLooksInGuardOrderFoolsWithADummyCatchesAnOpenToiletAndHoldsTheCaught) {
  Escaper a, b;
  start({&a, &b}, 0, 0.1);
  a.in_cell();
  b.in_cell();
  search_all(a);
  // A lays the dummy in its bed and stands in the corridor; B, who searched nothing, gets five of
  // A's items and leaves its toilet open.
  auto made = a.ask({{"yap", "kukla"}}, {"durum", "red"});
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["yapildi"], "kukla");
  auto laid = a.ask({{"kukla", true}}, {"kukla", "red"});
  ASSERT_TRUE(laid);
  EXPECT_EQ((*laid)["on"], true);
  EXPECT_EQ((*laid)["hucre"], a.cell);
  a.at(2.0, cell_z(b.cell));
  for (const char* item : {"caki", "kasik", "tahta", "bant", "pil"})
    ASSERT_EQ(a.ask_tur({{"ver", {{"kime", b.id}, {"esya", item}}}}, {"durum", "red"}), "durum") << item;
  a.at(4.0, cell_z(a.cell));
  open_toilet(b);

  auto warn = a.next("sayim_uyari", 15.0);
  ASSERT_TRUE(warn);
  EXPECT_EQ((*warn)["ms"], 3000);
  EXPECT_EQ((*warn)["ara"], 500);  // 4000 × 0.1 is below the floor
  EXPECT_EQ((*warn)["bakis"], 90);
  EXPECT_EQ((*warn)["sira"], json::array({7, 6, 5, 4, 3, 2, 1, 0}));
  // A client joining now picks up the running count from the state.
  a.j->send({{"t", "durum"}});
  auto st = wait_phase(*a.j.c, "kacis");
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->contains("gardiyan")) << st->dump();
  EXPECT_FALSE(st->contains("sayim"));
  EXPECT_LE((*st)["gardiyan"]["bas"].get<double>(), 3000);

  std::vector<int> looked;
  std::map<int, json> by_id;
  for (int i = 0; i < 2; ++i) {
    auto k = a.next("kontrol", 10.0);
    ASSERT_TRUE(k);
    looked.push_back((*k)["hucre"].get<int>());
    by_id[(*k)["id"].get<int>()] = *k;
  }
  // The guard walks from cell 7 down.
  EXPECT_GT(looked[0], looked[1]);
  EXPECT_EQ(by_id[a.id]["sonuc"], "kukla");
  EXPECT_EQ(by_id[b.id]["sonuc"], "yakalandi");
  EXPECT_EQ(by_id[b.id]["neden"], "klozet");
  EXPECT_TRUE(a.next("kandirdi"));
  auto back = a.next("geri_kondu");
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["hucre"], b.cell);
  EXPECT_FALSE((*back)["yerler"].empty());
  auto held = b.next("durum");
  ASSERT_TRUE(held);
  while (held && !held->contains("ceza")) held = b.next("durum");
  ASSERT_TRUE(held);
  EXPECT_EQ((*held)["env"], json::array());
  EXPECT_EQ((*held)["vida"], 0);
  EXPECT_EQ((*held)["klozet"], false);
  EXPECT_GT((*held)["ceza"].get<int>(), 0);
  auto over = a.next("sayim", 10.0);
  ASSERT_TRUE(over);
  EXPECT_EQ((*over)["yakalanan"], json::array({b.id}));

  // Held: every decision is refused. Afterwards the items are back in B's cell, each searchable.
  auto red = b.ask({{"ara", "yatak"}}, {"buldu", "bos", "red"});
  ASSERT_TRUE(red);
  EXPECT_EQ((*red)["tur"], "red");
  EXPECT_EQ((*red)["m"], "Yakalandın, bekle.");
  b.j->pump(2.2);
  b.in_cell();
  // B's cell held its own eleven in eleven spots; the five items B carried went into the four
  // empty ones, so one spot holds two and hands them out one search at a time. Nothing is lost.
  std::multiset<std::string> again;
  for (const auto& spot : SPOTS)
    for (int i = 0; i < 4; ++i) {
      auto r = b.ask({{"ara", spot}}, {"buldu", "bos", "red"});
      ASSERT_TRUE(r) << spot;
      ASSERT_NE((*r)["tur"], "red") << r->dump();
      if ((*r)["tur"] == "bos") break;
      again.insert((*r)["esya"].get<std::string>());
    }
  EXPECT_EQ(again.size(), 16u);
  EXPECT_EQ(again.count("caki"), 2u);
  EXPECT_EQ(again.count("pil"), 2u);
}

TEST_F(KacisGame, AGiveReachesOnlyAHumanWithinThreeMetres) {
  Escaper a, b;
  start({&a, &b}, 1, 0.5);
  a.in_cell();
  search_all(a);
  auto stand = [&](Escaper& who, Escaper& seen_by, double x, double z) {
    who.at(x, z);
    bool seen = false;
    seen_by.j->run_until([&] {
      while (auto k = seen_by.j->take("konum"))
        if ((*k)["id"] == who.id && std::abs((*k)["p"][1].get<double>() - z) < 0.02) seen = true;
      return seen;
    }, 3.0);
    ASSERT_TRUE(seen);
  };
  const double z = cell_z(a.cell);
  struct Case {
    double b_dz;
    json ver;
    bool given;
  };
  for (const Case& c : std::vector<Case>{
           {5.0, {{"kime", b.id}, {"esya", "caki"}}, false},
           {2.0, {{"kime", b.id}, {"esya", "yok_boyle"}}, false},
           {2.0, {{"kime", a.id}, {"esya", "caki"}}, false},
           {2.0, {{"kime", "x"}, {"esya", "caki"}}, false},
           {2.0, {{"kime", b.id}, {"esya", "caki"}}, true},
       }) {
    stand(b, a, 0.0, z + c.b_dz);
    auto r = a.ask({{"ver", c.ver}}, {"durum", "red"});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["tur"], c.given ? "durum" : "red") << c.ver.dump() << " " << c.b_dz;
    if (!c.given) continue;
    EXPECT_EQ((*r)["env"].size(), 10u);
    auto got = b.next("durum");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["aldi"], "caki");
    EXPECT_EQ((*got)["kimden"], a.id);
    EXPECT_EQ((*got)["env"], json::array({"caki"}));
  }
}

TEST_F(KacisGame, WhereTheClientSaysItIsChangesNothingAndUnknownDecisionsAreRefused) {
  Escaper a;
  start({&a}, 1, 0.5);
  a.at(4.0, cell_z(a.cell));
  // "nerede" is taken silently and never puts the player into a cell.
  a.j->send({{"t", "karar"}, {"v", {{"nerede", a.cell}}}});
  EXPECT_EQ(a.ask_tur({{"ara", "yatak"}}, {"buldu", "bos", "red"}), "red");
  for (const json& v : {json{{"zipla", true}}, json{{"ara", 5}}, json{{"ver", "caki"}}, json::array(), json{{"yap", "roket"}}})
    EXPECT_EQ(a.ask_tur(v, {"red", "buldu", "bos", "durum"}), "red") << v.dump();
}

}  // namespace
}  // namespace volkaro::test
