// Who's who: every player holds a numbered telephone line and nobody knows whose. Calls go by
// line; the one called sees a hidden caller, the caller sees only the line, and each hears the
// other under that id. Players tie lines to players on their board; each right line scores.
#include <algorithm>
#include <map>
#include <set>

#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 8.0;
constexpr double TELEFON_S = 100.0;
constexpr double BOT_ANSWER_S = 3.0;
constexpr double BOT_CALL_S = 6.0;
constexpr int HIDDEN = 99;     // the id a called player sees for the caller
constexpr int LINE_BASE = 100; // line n is dialled and shown as 100 + n

// Deals the lines once in begin, then runs two phases, anons and telefon. line_of_ and holder_of_
// are inverses of each other and stay fixed after the deal, so calls and boards can be checked
// against them at any time. Scores are not stored but worked out from picks_ on request.
class Kimkim : public Mode {
 public:
  std::string_view task() const override { return "kimkim"; }
  std::string_view title() const override { return "KİM KİM?"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    scale_ = h.scale();
    std::vector<int> humans;
    for (int id : ps)
      if (!h.is_bot(id)) humans.push_back(id);
    // A game forced with fewer than two humans lets the bots hold lines too.
    forced_ = humans.size() < 2;
    // In a normal game the bots get no line, so they can't be dialled, are not offered as
    // candidates and don't count in the totals.
    holders_ = forced_ ? ps : humans;
    std::vector<int> lines(holders_.size());
    // Lines start at 1, which keeps 0 free to mean no line in secret and line_number.
    for (size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<int>(i) + 1;
    // Without the shuffle a line would give away its holder's place in the join order.
    std::shuffle(lines.begin(), lines.end(), h.rng());
    for (size_t i = 0; i < holders_.size(); ++i) {
      line_of_[holders_[i]] = lines[i];
      holder_of_[lines[i]] = holders_[i];
      names_[holders_[i]] = h.name_of(holders_[i]);
    }
    for (int id : holders_) {
      if (!h.is_bot(id)) continue;
      Bot b;
      b.save_at = uniform(h, 10.0, 60.0);
      // A forced game has at most one human, so the bots' calls all go there; with none there is
      // nobody to pick, and size() - 1 would wrap around.
      if (forced_ && !humans.empty()) {
        b.dial_at = uniform(h, 5.0, 50.0);
        b.dial_to = humans[std::uniform_int_distribution<size_t>(0, humans.size() - 1)(h.rng())];
      }
      bots_[id] = b;
    }
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    if (phase() == "anons") {
      if (phase_over(h)) {
        telefon_start_ = h.now();
        enter(h, "telefon", TELEFON_S);
      }
      return;
    }
    if (phase() != "telefon") return;
    // Bot times are unscaled, so real time is divided by the scale: at scale 0.5, 20 real seconds
    // count as 40. The floor avoids a division by zero.
    const double since = (h.now() - telefon_start_) / std::max(scale_, 1e-6);
    for (auto& [id, b] : bots_) {
      if (b.dial_at > 0 && since >= b.dial_at) {
        b.dial_at = 0;
        if (line_of_.count(b.dial_to)) h.dial(id, LINE_BASE + line_of_[b.dial_to]);
      }
      if (b.save_at > 0 && since >= b.save_at) {
        b.save_at = 0;
        save(h, id, random_matching(h, id));
      }
    }
    // Checked after the bots, so a save that falls due on the last tick still counts.
    if (phase_over(h)) finish();
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (phase() != "anons" && phase() != "telefon") return;
    if (!line_of_.count(id)) return;
    auto d = read_karar(v);
    if (!d) return;
    std::map<int, int> picks;
    for (auto& [key, val] : (*d)["eslesme"].items()) {
      const int line = line_number(key);
      if (line == 0 || line == line_of_[id] || !val.is_number_integer()) continue;
      const int who = val.get<int>();
      if (who == id || !line_of_.count(who)) continue;
      // One player may be tied to several lines; at most one of those ties can score, as each
      // player holds one line.
      picks[line] = who;
    }
    // Even an empty board is saved: it wipes the sender's earlier one and still counts in
    // kaydeden.
    save(h, id, std::move(picks));
  }

  std::vector<int> players() const override { return holders_; }

  json state_fields() const override {
    return {{"toplam", static_cast<int>(holders_.size())}, {"kaydeden", static_cast<int>(picks_.size())}};
  }

  json secret(int id) const override {
    json adaylar = json::array();
    for (int o : holders_)
      if (o != id) adaylar.push_back({{"id", o}, {"ad", names_.at(o)}});
    auto it = line_of_.find(id);
    return {{"hat", it == line_of_.end() ? 0 : it->second},
            {"toplam", static_cast<int>(holders_.size())},
            {"adaylar", adaylar}};
  }

  json result_fields() const override {
    json hatlar = json::array();
    for (auto& [line, id] : holder_of_) hatlar.push_back({{"id", id}, {"hat", line}, {"ad", names_.at(id)}});
    return {{"hatlar", hatlar}};
  }

  json result_for(int id) const override {
    json tahmin = json::object();
    auto it = picks_.find(id);
    if (it != picks_.end())
      for (auto& [line, who] : it->second) tahmin[std::to_string(line)] = who;
    const int right = right_of(id);
    const int others = std::max(0, static_cast<int>(holders_.size()) - 1);
    std::string msg = std::to_string(right) + " / " + std::to_string(others) + " hat bildin.";
    if (right > 0) msg += " (+" + std::to_string(right) + " puan)";
    json k = json::array({json::array({"{0} / {1} hat bildin.", {right, others}})});  // for the client's language
    return {{"tahmin", tahmin}, {"msg", msg}, {"msg_k", k}};
  }

  // Players with no board or no right tie are left out of the map instead of getting a 0.
  std::map<int, int> points() const override {
    std::map<int, int> pts;
    for (auto& [id, p] : picks_)
      if (int r = right_of(id)) pts[id] = r;
    return pts;
  }

  std::optional<double> bot_answer_delay() const override { return BOT_ANSWER_S * scale_; }
  double bot_call_length() const override { return BOT_CALL_S * scale_; }

  // The phone book holds only lines: a real id, an unknown line or the own line hangs up.
  std::optional<int> dial_target(int caller, int to) const override {
    auto own = line_of_.find(caller);
    if (own == line_of_.end()) return std::nullopt;
    auto it = holder_of_.find(to - LINE_BASE);
    if (it == holder_of_.end() || it->first == own->second) return std::nullopt;
    return it->second;
  }

  int shown_id(int, int other, bool viewer_called) const override {
    if (!viewer_called) return HIDDEN;
    auto it = line_of_.find(other);
    return it == line_of_.end() ? other : LINE_BASE + it->second;
  }

  bool ring_for_all() const override { return false; }

  // Callers know their partners only as 100 + n, so a busy seat is also listed under that id, or
  // its line would not look engaged to them.
  std::vector<int> extra_busy_ids(const std::vector<int>& busy) const override {
    std::vector<int> out;
    for (int id : busy)
      if (auto it = line_of_.find(id); it != line_of_.end()) out.push_back(LINE_BASE + it->second);
    return out;
  }

 private:
  // A time of 0 means nothing is due; tick sets each time back to 0 as it acts on it, so a bot
  // dials and saves at most once.
  struct Bot {
    double save_at = 0;  // seconds into the phone phase, unscaled
    double dial_at = 0;
    int dial_to = 0;
  };

  double uniform(ModeHost& h, double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(h.rng());
  }

  // "3" -> 3 for a line that was dealt; 0 otherwise.
  int line_number(const std::string& key) const {
    // Two digits at most keep std::stoi from overflowing, and the digit test keeps out the signs
    // and spaces it would accept. "03" still reads as 3.
    if (key.empty() || key.size() > 2 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    const int n = std::stoi(key);
    return holder_of_.count(n) ? n : 0;
  }

  // Ties each line but the bot's own to a different player other than the bot. Only people is
  // shuffled, against lines in ascending order, so right ties come by chance alone.
  std::map<int, int> random_matching(ModeHost& h, int id) const {
    std::vector<int> lines, people;
    for (auto& [line, who] : holder_of_)
      if (who != id) {
        lines.push_back(line);
        people.push_back(who);
      }
    std::shuffle(people.begin(), people.end(), h.rng());
    std::map<int, int> m;
    for (size_t i = 0; i < lines.size(); ++i) m[lines[i]] = people[i];
    return m;
  }

  void save(ModeHost& h, int id, std::map<int, int> picks) {
    picks_[id] = std::move(picks);  // each player's last
    // Carries the number of boards, not whose was saved; a second save by the same player sends
    // the same number again.
    h.broadcast(event("kaydetti", {{"kaydeden", static_cast<int>(picks_.size())}}));
  }

  int right_of(int id) const {
    auto it = picks_.find(id);
    if (it == picks_.end()) return 0;
    int n = 0;
    for (auto& [line, who] : it->second)
      if (auto h = holder_of_.find(line); h != holder_of_.end() && h->second == who) ++n;
    return n;
  }

  // Kept from begin for the methods that get no host, such as bot_answer_delay.
  double scale_ = 1.0;
  bool forced_ = false;
  double telefon_start_ = 0;
  std::vector<int> holders_;
  std::map<int, int> line_of_;    // player -> line
  std::map<int, int> holder_of_;  // line -> player
  std::map<int, std::string> names_;
  std::map<int, std::map<int, int>> picks_;  // player -> line -> player
  std::map<int, Bot> bots_;
};

}  // namespace

std::unique_ptr<Mode> make_kimkim() { return std::make_unique<Kimkim>(); }

}  // namespace volkaro::server
