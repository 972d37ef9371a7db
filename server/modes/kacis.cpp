// The great escape: every occupied cell hides parts; players search, make tools, take the toilet
// off its screws, dig west under the concrete foundation and the fence and up into the open. Now
// and then the guard counts the cells: whoever is not in the own cell (and has no dummy in the
// bed) or has left the toilet open is caught, held for a while and loses what it carried.
//
// The server decides every find, dig, capture and escape. Where a player is comes from its own
// position stream, never from what the client says of itself.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "protocol/modes.h"
#include "server/log.h"
#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

// Lengths in seconds at scale 1; the code below multiplies the count, hold and result times by the
// host's scale.
constexpr double ANONS_S = 8.0;
constexpr double KACIS_S = 420.0;
constexpr double FIRST_COUNT_S = 60.0, COUNT_EVERY_S = 110.0;
// Milliseconds from the warning to the guard's start, between two doors, and from reaching a door
// to the look that decides.
constexpr double WARN_MS = 30000.0, DOOR_MS = 4000.0, LOOK_MS = 900.0;
// The client times the guard's walk with the same floor, so both agree on when each door comes.
constexpr double DOOR_MIN_MS = 500.0;
constexpr double HOLD_S = 20.0;
constexpr double RESULT_AFTER_S = 3.0;  // from the last escape to the result

constexpr double CELL_SPACING = 6.6;
// Half sizes of a cell's inside. 3.05 is less than half of CELL_SPACING (3.3), so neighbouring
// cells leave a 0.5 gap and no position counts for two cells.
constexpr double IN_CELL_X = 2.0, IN_CELL_Z = 3.05;
constexpr double UNDERGROUND_H = -0.5;
// The game offers a give within 2.6 m; a little more here allows for the position stream's lag.
constexpr double GIVE_REACH_M = 3.0;
// Inclusive bounds of the squares that dig accepts.
constexpr int X0 = -24, X1 = 1, Z0 = -27, Z1 = 26;
// The foundation fills one whole column of squares at TEMEL_X; dig_up works only from CIT_X
// westwards.
constexpr int TEMEL_X = -9, CIT_X = -19;
constexpr int YUKARI_N = 3;
constexpr int ROCKS = 10;

const std::array<const char*, 15> YERLER = {"yatak", "yastik", "kitaplik", "poster", "havalandirma",
                                             "tugla", "lavabo", "koltuk", "dolap", "bilgisayar",
                                             "ayna", "cop", "zemin", "tuvalet", "carsaf"};
// Hidden in random spots of each cell other than the toilet paper's and the sheet's.
const std::array<const char*, 9> SPREAD = {"caki", "kasik", "tahta", "bant", "pil", "ampul", "tel", "tel", "catal"};

// Parts are used up when the product is made; a part listed twice would need two copies.
struct Recipe {
  const char* product;
  std::vector<std::string> parts;
};
const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> r = {
      {"kurek", {"kasik", "tahta", "bant"}},
      {"fener", {"pil", "ampul", "tel"}},
      {"maymuncuk", {"tel", "catal"}},
      {"kukla", {"kagit", "carsaf"}},
  };
  return r;
}

const protocol::ModeBook& book() { return protocol::kacis_book(); }

// Centres the eight cells around zero: cell 0 lies at -23.1, cell 3 at -3.3 and cell 7 at 23.1.
double cell_z(int k) { return (k - 3.5) * CELL_SPACING; }
// The z of the squares under a cell's middle, where a grate or brick line can cross the
// foundation. Floor keeps negative values right: cell 3 gives -4, cell 4 gives 3.
int line_z(int k) { return static_cast<int>(std::floor(cell_z(k))); }
std::pair<int, int> toilet_square(int cell) { return {1, static_cast<int>(std::floor(cell_z(cell) - 2.54))}; }
// Text form of a square, such as "-9,3". The sets of rocks, dug squares and open grates share it
// and state_fields sends it as it is, so the format must not change in one place alone.
std::string key(int x, int z) { return std::to_string(x) + "," + std::to_string(z); }
json square_json(int x, int z) { return json::array({x, z}); }

bool holds(const std::vector<std::string>& env, const std::string& item) {
  return std::find(env.begin(), env.end(), item) != env.end();
}
// Removes one copy only, so a second piece of the same item stays with the player.
bool take_one(std::vector<std::string>& env, const std::string& item) {
  auto it = std::find(env.begin(), env.end(), item);
  if (it == env.end()) return false;
  env.erase(it);
  return true;
}

// Everything that belongs to one player. The env list holds carried items, while klozet and kukla
// describe the toilet and the bed of the player's own cell, wherever the player is.
struct Seat {
  // -1 means no cell: such a player never passes in_own_cell and is never looked at in a count.
  int cell = -1;
  bool bot = false;
  std::vector<std::string> env;
  json ipucu = json::object();
  // Screws taken out, 0 to 4; toilet needs all four, and a capture puts them back.
  int vida = 0;
  bool klozet = false;
  bool kukla = false;
  double held_until = 0.0;
  int rank = 0;  // 0 = still inside
  // Counted per player, so two players under the same square do not add up their digging.
  std::map<std::string, int> up;  // dig-ups per square
};

// Where a player stands, judged from its position stream.
struct Place {
  bool known = false;
  bool underground = false;
  int cell = -1;  // above ground: the cell it is inside, or -1 (the corridor, nowhere)
  int x = 0, z = 0;  // underground: the square
  Position at;
};

// Requests enter through decide, which checks phase, hold and place before passing them to one
// handler each. Counts run from tick through count_tick, look_into and capture. The participant
// list stays fixed; leaving is only noted in seated_.
class Kacis : public Mode {
 public:
  std::string_view task() const override { return "kacis"; }
  std::string_view title() const override { return "BÜYÜK KAÇIŞ"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    clock_now_ = h.now();
    for (int id : ps) {
      Seat& s = seats_[id];
      s.cell = h.cell_of(id);
      s.bot = h.is_bot(id);
      names_[id] = h.name_of(id);
    }
    // The map must exist before the clues: clue draws from the grate and brick lines, and an empty
    // list would break its index range.
    make_map(h);
    for (int id : ps) {
      Seat& s = seats_[id];
      // Players who share a cell share one set of items, so the set is hidden only for the first
      // of them.
      if (s.cell >= 0 && !hidden_.count(s.cell)) hide_items(h, s.cell);
      s.ipucu = clue(h);
    }
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    clock_now_ = h.now();
    if (phase() == "anons") {
      if (!phase_over(h)) return;
      // The first warning is timed from the start of the escape, not from begin, so the
      // announcement does not shorten it.
      next_warning_at_ = h.now() + FIRST_COUNT_S * h.scale();
      enter(h, "kacis", KACIS_S);
      return;
    }
    if (phase() != "kacis") return;
    // Once the last escape has set end_at_, no further count runs, and this wait replaces the
    // phase's own time limit.
    if (end_at_ > 0) {
      if (h.now() >= end_at_) finish();
      return;
    }
    if (phase_over(h)) {
      finish();
      return;
    }
    count_tick(h);
  }

  void decide(ModeHost& h, int id, const json& v) override {
    auto it = seats_.find(id);
    if (it == seats_.end()) return;
    Seat& s = it->second;
    clock_now_ = h.now();
    auto r = read_karar(v);
    if (!r || !r->is_object()) return refuse(h, id, "Bilinmeyen istek.");
    // Dropped without a refusal, before the phase check, so position messages cause no replies at
    // any time.
    const json& d = *r;
    // Where the client says it is never places it: the position stream does.
    if (d.contains("nerede")) return;
    if (phase() != "kacis" || end_at_ > 0) return refuse(h, id, "Şimdi olmaz.");
    // An escaped player's requests are ignored without an answer.
    if (s.rank > 0) return;
    if (s.held_until > h.now()) return refuse(h, id, "Yakalandın, bekle.");
    const Place at = place_of(h, id);
    // The first key found here decides, so one message triggers at most one action. The get calls
    // throw on a wrong JSON type and rely on the shape read_karar let through.
    if (d.contains("ara")) return search(h, id, s, at, d["ara"].get<std::string>());
    if (d.contains("vida")) return unscrew(h, id, s, at);
    if (d.contains("klozet")) return toilet(h, id, s, at, d["klozet"].get<bool>());
    if (d.contains("kaz")) return dig(h, id, s, at, d["kaz"][0].get<int>(), d["kaz"][1].get<int>());
    if (d.contains("yukari")) return dig_up(h, id, s, at, d["yukari"][0].get<int>(), d["yukari"][1].get<int>());
    if (d.contains("yap")) return make(h, id, s, d["yap"].get<std::string>());
    if (d.contains("kukla")) return dummy(h, id, s, at, d["kukla"].get<bool>());
    if (d.contains("ver")) {
      auto g = protocol::read(protocol::kacis_ver(), d["ver"]);
      if (!g) return refuse(h, id, "Bilinmeyen istek.");
      return give(h, id, s, *protocol::int_of(*g, "kime"), protocol::text_of(*g, "esya"));
    }
    refuse(h, id, "Bilinmeyen istek.");
  }

  // An id missing from seated_ counts as present; entries are written only when someone leaves.
  // Leavers drop out here but keep their place in state and points.
  std::vector<int> players() const override {
    std::vector<int> out;
    for (int id : participants_)
      if (seated_.count(id) == 0 || seated_.at(id)) out.push_back(id);
    return out;
  }

  void player_left(ModeHost&, int id) override { seated_[id] = false; }

  json state_fields() const override {
    json klozet = json::object();
    json fener = json::array(), kukla = json::array(), kacan = json::array();
    for (int id : participants_) {
      const Seat& s = seats_.at(id);
      klozet[std::to_string(id)] = s.klozet;
      if (holds(s.env, "fener")) fener.push_back(id);
      if (s.kukla) kukla.push_back(id);
    }
    for (int id : escaped_) kacan.push_back(id);
    json st = {
        {"harita", {{"izgara", grates_}, {"tugla", bricks_}, {"kaya", json(std::vector<std::string>(rocks_.begin(), rocks_.end()))}}},
        {"kazilan", json(std::vector<std::string>(dug_.begin(), dug_.end()))},
        {"acik_izgara", json(std::vector<std::string>(open_grates_.begin(), open_grates_.end()))},
        {"kacan", kacan},
        {"fener", fener},
        {"kukla", kukla},
        {"klozet", klozet},
    };
    if (phase() == "kacis") {
      if (count_running_)
        st["gardiyan"] = {{"bas", std::llround((count_start_ - clock_now_) * 1000.0)}, {"sira", order()},
                          {"ara", door_ms_}, {"bakis", look_ms_}};
      else
        st["sayim"] = std::max<long long>(0, std::llround((next_warning_at_ - clock_now_) * 1000.0));
    }
    return written(book().oyun, std::move(st));
  }

  json secret(int id) const override {
    auto it = seats_.find(id);
    if (it == seats_.end()) return json::object();
    return own_state(it->second);
  }

  json result_fields() const override {
    json names = json::array();
    for (int id : escaped_) names.push_back(names_.at(id));
    return written(book().sonuc, {{"kacan_ad", names}});
  }

  json result_for(int id) const override {
    auto it = seats_.find(id);
    if (it == seats_.end() || it->second.rank == 0) return {{"msg", "Kaçamadın."}, {"msg_k", json::array({"Kaçamadın."})}};
    const int pts = points_for(it->second.rank);
    return {{"msg", "Kaçtın! (+" + std::to_string(pts) + " puan)"},
            {"msg_k", json::array({json::array({"Kaçtın! (+{0} puan)", {pts}})})}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    // Everyone gets an entry, with 0 for those still inside.
    for (int id : participants_) pts[id] = points_for(seats_.at(id).rank);
    return pts;
  }

  bool doors_open() const override { return false; }

 private:
  // The first escape earns 5, the second 4 and each later one 3.
  static int points_for(int rank) { return rank == 0 ? 0 : rank == 1 ? 5 : rank == 2 ? 4 : 3; }

  json own_state(const Seat& s) const {
    // Sent as time left, not as a moment on the server's clock, and as 0 once the hold is over.
    const double left = std::max(0.0, s.held_until - clock_now_);
    return written(book().gizli, {{"env", s.env},
                                  {"ipucu", s.ipucu},
                                  {"vida", s.vida},
                                  {"klozet", s.klozet},
                                  {"ceza", static_cast<long long>(std::llround(left * 1000.0))}});
  }

  // --- the map and the hiding ---

  void make_map(ModeHost& h) {
    std::vector<int> cells = {0, 1, 2, 3, 4, 5, 6, 7};
    std::shuffle(cells.begin(), cells.end(), h.rng());
    // Grates and bricks take different cells from one shuffle, so no foundation square is both.
    // There are always two grate lines and one or two brick lines.
    grates_ = {line_z(cells[0]), line_z(cells[1])};
    const int brick_lines = std::uniform_int_distribution<int>(1, 2)(h.rng());
    for (int i = 0; i < brick_lines; ++i) bricks_.push_back(line_z(cells[2 + i]));
    auto near_toilet = [](int x, int z) {
      for (int c = 0; c < protocol::CELL_COUNT; ++c) {
        auto [tx, tz] = toilet_square(c);
        if (std::abs(x - tx) + std::abs(z - tz) <= 1) return true;
      }
      return false;
    };
    std::uniform_int_distribution<int> rx(-18, -2), rz(Z0, Z1);
    // The set swallows duplicate squares, so progress is measured by its size. The cap on tries
    // ends the loop even if fewer than ROCKS are found.
    for (int tries = 0; static_cast<int>(rocks_.size()) < ROCKS && tries < 1000; ++tries) {
      const int x = rx(h.rng()), z = rz(h.rng());
      if (x == TEMEL_X || near_toilet(x, z)) continue;
      rocks_.insert(key(x, z));
    }
  }

  json clue(ModeHost& h) const {
    std::vector<std::pair<const char*, int>> lines;
    for (int z : grates_) lines.push_back({"izgara", z});
    for (int z : bricks_) lines.push_back({"tugla", z});
    // Each line is equally likely: with two grates and one brick line, a clue names the brick in
    // one case of three. Players draw independently and may get the same clue.
    const auto& pick = lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(h.rng())];
    return {{"tur", pick.first}, {"z", pick.second}};
  }

  void hide_items(ModeHost& h, int cell) {
    auto& spots = hidden_[cell];
    std::vector<std::string> free;
    for (const char* y : YERLER)
      if (std::string(y) != "tuvalet" && std::string(y) != "carsaf") free.push_back(y);
    std::shuffle(free.begin(), free.end(), h.rng());
    // One item per spot. With two of the 15 spots kept aside, 13 remain for 9 items and four stay
    // empty; SPREAD must not outgrow them or the index runs past the end.
    for (size_t i = 0; i < SPREAD.size(); ++i) spots[free[i]].push_back(SPREAD[i]);
    // Paper and sheet have fixed spots; together they make the kukla.
    spots["tuvalet"].push_back("kagit");
    spots["carsaf"].push_back("carsaf");
  }

  // A captured player's items go back into its cell: empty spots first; when there are more items
  // than empty spots, a spot holds several and each search hands out one.
  std::vector<std::string> hide_again(ModeHost& h, int cell, std::vector<std::string> items) {
    auto& spots = hidden_[cell];
    std::vector<std::string> empty;
    for (const char* y : YERLER)
      if (spots[y].empty()) empty.push_back(y);
    if (empty.empty())
      for (const char* y : YERLER) empty.push_back(y);
    std::shuffle(empty.begin(), empty.end(), h.rng());
    std::set<std::string> used;
    for (size_t i = 0; i < items.size(); ++i) {
      // Five items on three empty spots go to positions 0, 1, 2, 0, 1.
      const std::string& y = empty[i % empty.size()];
      spots[y].push_back(items[i]);
      used.insert(y);
    }
    // The set names each spot once, however many items it received; with nothing to hide the list
    // is empty.
    return {used.begin(), used.end()};
  }

  // Tells what fills a square; an empty string is plain earth. In the foundation column a grate
  // counts as earth once opened, while brick and concrete keep their kind after being dug.
  std::string kind(int x, int z) const {
    const std::string k = key(x, z);
    if (x == TEMEL_X) {
      if (std::count(grates_.begin(), grates_.end(), z)) return open_grates_.count(k) ? "" : "izgara";
      if (std::count(bricks_.begin(), bricks_.end(), z)) return "tugla";
      return "temel";
    }
    return rocks_.count(k) ? "kaya" : "";
  }

  Place place_of(ModeHost& h, int id) const {
    Place p;
    auto at = h.position_of(id);
    if (!at) return p;
    p.known = true;
    p.at = *at;
    if (at->h < UNDERGROUND_H) {
      p.underground = true;
      // Floor, not a plain cast, picks the square: x = -8.3 is in square -9, while a cast would
      // give -8.
      p.x = static_cast<int>(std::floor(at->x));
      p.z = static_cast<int>(std::floor(at->z));
      return p;
    }
    if (std::abs(at->x) < IN_CELL_X)
      for (int k = 0; k < protocol::CELL_COUNT; ++k)
        if (std::abs(at->z - cell_z(k)) < IN_CELL_Z) p.cell = k;
    return p;
  }

  bool in_own_cell(const Seat& s, const Place& at) const {
    // The test for cell >= 0 matters because -1 stands both for a player without a cell and for a
    // place outside all cells; without it the two would match.
    return at.known && !at.underground && at.cell >= 0 && at.cell == s.cell;
  }

  void refuse(ModeHost& h, int id, const std::string& text) { h.send(id, refusal_event(text)); }
  json refusal_event(const std::string& text) const {
    return event("red", {{"m", text}, {"m_k", json::array({text})}});
  }
  void tell_state(ModeHost& h, int id, json fields) { h.send(id, event("durum", std::move(fields))); }

  // --- the decisions ---

  void search(ModeHost& h, int id, Seat&, const Place& at, const std::string& spot) {
    // Checked before the spot is used as a map key below, since indexing would add any unknown
    // name.
    if (std::find_if(YERLER.begin(), YERLER.end(), [&](const char* y) { return spot == y; }) == YERLER.end())
      return refuse(h, id, "Burada aranacak bir yer yok.");
    if (!at.known || at.underground || at.cell < 0) return refuse(h, id, "Hücrede değilsin.");
    // Uses the cell the player stands in, not the own one, so others' cells can be searched too. A
    // cell nobody was given has no entry and always answers bos.
    auto cell_it = hidden_.find(at.cell);
    if (cell_it != hidden_.end()) {
      auto& items = cell_it->second[spot];
      if (!items.empty()) {
        // Copied out before the erase destroys it. The oldest item in the spot comes first.
        const std::string item = items.front();
        items.erase(items.begin());
        Seat& s = seats_[id];
        s.env.push_back(item);
        h.send(id, event("buldu", {{"hucre", at.cell}, {"yer", spot}, {"esya", item}, {"env", s.env}}));
        // A finished fener can lie in a spot after a capture, so finding one changes who carries a
        // lamp.
        if (item == "fener") h.broadcast(event("fener", {{"ids", lamp_ids()}}));
        return;
      }
    }
    h.send(id, event("bos", {{"hucre", at.cell}, {"yer", spot}}));
  }

  void unscrew(ModeHost& h, int id, Seat& s, const Place& at) {
    // One request removes one screw, and the caki is not used up.
    if (!in_own_cell(s, at)) return refuse(h, id, "Hücrende değilsin.");
    if (!holds(s.env, "caki")) return refuse(h, id, "Çakı lazım.");
    if (s.vida >= 4) return refuse(h, id, "Vidalar zaten söküldü.");
    ++s.vida;
    tell_state(h, id, {{"vida", s.vida}});
    h.broadcast(event("vida", {{"id", id}, {"n", s.vida}}));
  }

  void toilet(ModeHost& h, int id, Seat& s, const Place& at, bool open) {
    if (s.vida < 4) return refuse(h, id, "Önce dört vidayı sök.");
    const auto [tx, tz] = toilet_square(s.cell);
    // Lets a player in the hole right under the own toilet work it from below.
    const bool below = at.known && at.underground && at.x == tx && at.z == tz;
    if (!in_own_cell(s, at) && !below) return refuse(h, id, "Klozetin başında değilsin.");
    s.klozet = open;
    json ev = {{"hucre", s.cell}, {"acik", open}, {"id", id}};
    if (open) {
      ev["kare"] = square_json(tx, tz);
      // This is the seed of every tunnel: dig accepts only squares beside a dug one. Closing the
      // toilet leaves the square dug.
      dug_.insert(key(tx, tz));
    }
    h.broadcast(event("klozet", ev));
    tell_state(h, id, {{"klozet", open}});
  }

  bool dug_beside(int x, int z) const {
    // Sides only; a diagonal neighbour does not connect a tunnel.
    return dug_.count(key(x + 1, z)) || dug_.count(key(x - 1, z)) || dug_.count(key(x, z + 1)) ||
           dug_.count(key(x, z - 1));
  }

  void dig(ModeHost& h, int id, Seat& s, const Place& at, int x, int z) {
    if (!at.known || !at.underground) return refuse(h, id, "Yer altında değilsin.");
    // Reach is two squares on each axis: from (-3, 5) a player can dig x = -5 but not -6. The
    // square must also be undug and touch the tunnel.
    if (x < X0 || x > X1 || z < Z0 || z > Z1 || dug_.count(key(x, z)) || !dug_beside(x, z) ||
        std::abs(x - at.x) > 2 || std::abs(z - at.z) > 2)
      return refuse(h, id, "Oraya kazamazsın.");
    // Read before the square is marked, so the broadcast still says izgara for a grate that this
    // dig opens.
    const std::string ne = kind(x, z);
    const bool kurek = holds(s.env, "kurek"), kasik = holds(s.env, "kasik");
    // Rock stops every tool. These answers come before the check for a digging tool, so even a
    // player without one learns what is in the way.
    if (ne == "kaya") return h.send(id, event("sert", {{"ne", "kaya"}}));
    if ((ne == "temel" || ne == "tugla") && !kurek) return h.send(id, event("sert", {{"ne", ne}}));
    if (ne == "izgara" && !holds(s.env, "maymuncuk")) return h.send(id, event("sert", {{"ne", "izgara"}}));
    // A grate takes both the maymuncuk and something to dig with. Tools are not used up.
    if (!kasik && !kurek) return refuse(h, id, "Kaşık ya da kürek lazım.");
    dug_.insert(key(x, z));
    if (ne == "izgara") open_grates_.insert(key(x, z));
    h.broadcast(event("kazildi", {{"id", id}, {"kare", square_json(x, z)}, {"ne", ne}}));
  }

  void dig_up(ModeHost& h, int id, Seat& s, const Place& at, int x, int z) {
    if (!at.known || !at.underground) return refuse(h, id, "Yer altında değilsin.");
    // The way up must start on a dug square at CIT_X or further west, at most one square from the
    // player.
    if (x > CIT_X || !dug_.count(key(x, z)) || std::abs(x - at.x) > 1 || std::abs(z - at.z) > 1)
      return refuse(h, id, "Buradan yukarı kazamazsın.");
    // The count belongs to this square: two digs here and one on the next square free nobody.
    const int n = ++s.up[key(x, z)];
    h.send(id, event("yukari", {{"n", n}}));
    for (int other : participants_)
      if (other != id) h.send(other, event("toprak", {{"kare", square_json(x, z)}}));
    if (n < YUKARI_N) return;
    escaped_.push_back(id);
    // Set after the push, so the first escape gets rank 1; 0 stays reserved for players inside.
    s.rank = static_cast<int>(escaped_.size());
    h.broadcast(event("kacti", {{"id", id}, {"sira", s.rank}, {"kare", square_json(x, z)}}));
    bool all_out = true;
    // Bots and players who have left do not hold up the end. The count test comes first so that
    // indexing seated_ never adds an entry that would read as having left.
    for (int p : participants_)
      if (!seats_[p].bot && seats_[p].rank == 0 && (seated_.count(p) == 0 || seated_[p])) all_out = false;
    if (all_out) end_at_ = h.now() + RESULT_AFTER_S * h.scale();
  }

  void make(ModeHost& h, int id, Seat& s, const std::string& product) {
    auto r = std::find_if(recipes().begin(), recipes().end(), [&](const Recipe& x) { return product == x.product; });
    if (r == recipes().end()) return refuse(h, id, "Bilinmeyen istek.");
    // Parts are taken from a copy, so a recipe that fails halfway costs the player nothing.
    std::vector<std::string> left = s.env;
    for (const auto& part : r->parts)
      if (!take_one(left, part)) return refuse(h, id, "Parçalar eksik.");
    left.push_back(product);
    s.env = std::move(left);
    tell_state(h, id, {{"env", s.env}, {"yapildi", product}});
    if (product == "fener") h.broadcast(event("fener", {{"ids", lamp_ids()}}));
  }

  void dummy(ModeHost& h, int id, Seat& s, const Place& at, bool on) {
    if (on) {
      if (!in_own_cell(s, at)) return refuse(h, id, "Hücrende değilsin.");
      // The bed is checked first, so with a kukla already lying there a second one is not taken
      // from the player.
      if (s.kukla || !take_one(s.env, "kukla")) return refuse(h, id, "Kuklan yok.");
      s.kukla = true;
    } else {
      if (!s.kukla) return refuse(h, id, "Yatakta kukla yok.");
      s.kukla = false;
      s.env.push_back("kukla");
    }
    h.broadcast(event("kukla", {{"hucre", s.cell}, {"on", on}, {"id", id}}));
    tell_state(h, id, {{"env", s.env}});
  }

  void give(ModeHost& h, int id, Seat& s, int to, const std::string& item) {
    if (!holds(s.env, item)) return refuse(h, id, "Bu eşya sende yok.");
    auto rt = seats_.find(to);
    // Items cannot go to oneself, to bots, to escaped players or to anyone not seated.
    if (to == id || rt == seats_.end() || rt->second.bot || rt->second.rank > 0 || !h.is_seated(to))
      return refuse(h, id, "Ona veremezsin.");
    auto a = h.position_of(id), b = h.position_of(to);
    if (!a || !b) return refuse(h, id, "O oyuncu çok uzakta.");
    // Height counts as well, so standing directly above someone in a tunnel is not the same as
    // standing beside them.
    const double dx = a->x - b->x, dz = a->z - b->z, dh = a->h - b->h;
    if (std::sqrt(dx * dx + dz * dz + dh * dh) > GIVE_REACH_M) return refuse(h, id, "O oyuncu çok uzakta.");
    // Removed only after every check has passed, so a refused give leaves the item with its owner.
    take_one(s.env, item);
    rt->second.env.push_back(item);
    tell_state(h, id, {{"env", s.env}});
    tell_state(h, to, {{"env", rt->second.env}, {"aldi", item}, {"kimden", id}});
    if (item == "fener") h.broadcast(event("fener", {{"ids", lamp_ids()}}));
  }

  // Always built anew as the full list, so each broadcast replaces the earlier one and no separate
  // lamp list has to be kept in step.
  json lamp_ids() const {
    json ids = json::array();
    for (int id : participants_)
      if (holds(seats_.at(id).env, "fener")) ids.push_back(id);
    return ids;
  }

  // --- the counts ---

  static json order() { return json::array({7, 6, 5, 4, 3, 2, 1, 0}); }

  void count_tick(ModeHost& h) {
    if (!count_running_) {
      if (h.now() < next_warning_at_) return;
      count_running_ = true;
      const double warn_ms = WARN_MS * h.scale();
      // At scale 0.1 the doors would be 400 ms apart; the floor makes it 500.
      door_ms_ = std::max(DOOR_MIN_MS, DOOR_MS * h.scale());
      look_ms_ = LOOK_MS * h.scale();
      // Keeps the planned time, not the moment of this tick, so late ticks do not push later
      // counts further and further back.
      warned_at_ = next_warning_at_;
      count_start_ = h.now() + warn_ms / 1000.0;
      next_door_ = 0;
      caught_ = json::array();
      h.broadcast(event("sayim_uyari", {{"ms", warn_ms}, {"sira", order()}, {"ara", door_ms_}, {"bakis", look_ms_}}));
      return;
    }
    const json sira = order();
    // A loop, so a late tick catches up on every door already due. At scale 1 the third door is
    // looked at 2 * 4000 + 900 = 8900 ms after the guard starts.
    while (next_door_ < static_cast<int>(sira.size()) &&
           h.now() >= count_start_ + (next_door_ * door_ms_ + look_ms_) / 1000.0) {
      look_into(h, sira[next_door_].get<int>());
      ++next_door_;
    }
    if (next_door_ >= static_cast<int>(sira.size())) {
      count_running_ = false;
      // Measured from warning to warning: at scale 1 the last look falls 58.9 seconds after the
      // warning, and the next warning 110 seconds after it.
      next_warning_at_ = warned_at_ + COUNT_EVERY_S * h.scale();
      h.broadcast(event("sayim", {{"yakalanan", caught_}}));
    }
  }

  void look_into(ModeHost& h, int cell) {
    for (int id : participants_) {
      Seat& s = seats_[id];
      // Looks for the players this cell belongs to, not for whoever is in it: a visitor is judged
      // at the own door.
      if (s.cell != cell || s.rank > 0) continue;
      if (seated_.count(id) && !seated_[id]) continue;
      std::string sonuc = "tamam", neden;
      // Bots keep tamam and are never caught.
      if (!s.bot) {
        const Place at = place_of(h, id);
        // An open toilet is tested first, so neither being in the cell nor a dummy in the bed
        // helps against it.
        if (s.klozet) {
          sonuc = "yakalandi";
          neden = "klozet";
        } else if (in_own_cell(s, at)) {
          sonuc = "tamam";
        } else if (s.kukla) {
          sonuc = "kukla";
        } else {
          sonuc = "yakalandi";
          neden = "yok";
        }
      }
      h.broadcast(event("kontrol", {{"id", id}, {"hucre", cell}, {"sonuc", sonuc}, {"neden", neden}}));
      if (sonuc == "kukla") h.send(id, event("kandirdi", json::object()));
      if (sonuc == "yakalandi") capture(h, id, s);
    }
  }

  void capture(ModeHost& h, int id, Seat& s) {
    caught_.push_back(id);
    s.held_until = h.now() + HOLD_S * h.scale();
    // Must be read before the items are moved out on the next line.
    const bool had_lamp = holds(s.env, "fener");
    const std::vector<std::string> spots = hide_again(h, s.cell, std::move(s.env));
    s.env.clear();
    h.broadcast(event("geri_kondu", {{"hucre", s.cell}, {"yerler", spots}}));
    // The toilet must be unscrewed again, and the caki, if carried, is now hidden in the cell with
    // the rest.
    s.vida = 0;
    // Only the lid closes; dug_ is not touched, so the tunnel is still there for the next try.
    if (s.klozet) {
      s.klozet = false;
      h.broadcast(event("klozet", {{"hucre", s.cell}, {"acik", false}, {"id", id}}));
    }
    if (s.kukla) {
      s.kukla = false;
      h.broadcast(event("kukla", {{"hucre", s.cell}, {"on", false}, {"id", id}}));
    }
    // Sent after env is cleared, so the new list no longer holds the captured player.
    if (had_lamp) h.broadcast(event("fener", {{"ids", lamp_ids()}}));
    tell_state(h, id, {{"env", json::array()}, {"vida", 0}, {"klozet", false},
                       {"ceza", static_cast<long long>(std::llround(HOLD_S * h.scale() * 1000.0))}});
  }

  std::map<int, Seat> seats_;
  std::map<int, std::string> names_;
  std::map<int, bool> seated_;
  std::vector<int> grates_, bricks_;
  std::set<std::string> rocks_, dug_, open_grates_;
  // Cell, then spot, then the items there in the order search hands them out.
  std::map<int, std::map<std::string, std::vector<std::string>>> hidden_;
  std::vector<int> escaped_;
  // 0 until every human still seated has escaped; from then on decide refuses all actions.
  double end_at_ = 0.0;

  // The count: the warning, the guard's start at the first door, the doors looked at so far.
  bool count_running_ = false;
  double next_warning_at_ = 0.0, warned_at_ = 0.0, count_start_ = 0.0;
  double door_ms_ = DOOR_MS, look_ms_ = LOOK_MS;
  // An index into order(), not a cell number: 0 is the first door, which is cell 7.
  int next_door_ = 0;
  json caught_ = json::array();
  // The clock as last seen, for the state's and secrets' times (they are written from const calls).
  double clock_now_ = 0.0;
};

}  // namespace

std::unique_ptr<Mode> make_kacis() { return std::make_unique<Kacis>(); }

}  // namespace volkaro::server
