// Pass-the-bomb: one participant holds a charge whose fuse runs out at a hidden moment; while
// the doors are open the holder may pass it to another participant standing within reach.
// Whoever holds it when it goes off scores nothing, everyone else scores.
#include <algorithm>
#include <cmath>
#include <string>

#include "protocol/modes.h"
#include "server/log.h"
#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 4.0;
constexpr double FUSE_MIN_S = 25.0, FUSE_MAX_S = 55.0;
constexpr double RESULT_AFTER_S = 2.5;  // from the explosion to the result
constexpr double BOT_PASS_MIN_S = 2.0, BOT_PASS_MAX_S = 6.0;
// The game asks for 2.1 m; a little more here allows for the position stream's lag.
constexpr double PASS_REACH_M = 3.0;
constexpr int SURVIVOR_POINTS = 2;

const protocol::ModeBook& book() { return protocol::c4_book(); }

// A message of the game checked against its description; a slip shows in the log, the wire
// keeps what was asked.
json checked(const protocol::Message* desc, json m) {
  std::string why;
  if (desc && !protocol::read(*desc, m, &why)) log_line("c4: a message does not fit its description: " + why);
  return m;
}

class C4 : public Mode {
 public:
  std::string_view task() const override { return "c4"; }
  std::string_view title() const override { return "C4"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    for (int id : ps) names_[id] = h.name_of(id);
    if (!ps.empty()) holder_ = ps[std::uniform_int_distribution<size_t>(0, ps.size() - 1)(h.rng())];
    fuse_s_ = std::uniform_real_distribution<double>(FUSE_MIN_S, FUSE_MAX_S)(h.rng()) * h.scale();
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    if (phase() == "anons") {
      if (!phase_over(h)) return;
      fuse_at_ = h.now() + fuse_s_;
      // The phase's time left says nothing of the fuse: it runs to the longest fuse there is.
      enter(h, "bomba", FUSE_MAX_S);
      arm_bot(h);
      return;
    }
    if (phase() != "bomba") return;
    if (exploded_) {
      if (h.now() >= result_at_) finish();
      return;
    }
    if (h.now() >= fuse_at_) {
      exploded_ = true;
      result_at_ = h.now() + RESULT_AFTER_S * h.scale();
      h.broadcast(event("patlama", {{"kim", holder_}}));
      return;
    }
    if (bot_pass_at_ > 0 && h.now() >= bot_pass_at_ && h.is_bot(holder_)) {
      bot_pass_at_ = 0;
      if (int to = bot_target(h)) pass(h, holder_, to);
    }
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (phase() != "bomba" || exploded_ || id != holder_) return;
    auto read = protocol::read(book().karar, v);
    if (!read) return;
    const int to = *protocol::int_of(*read, "ver");
    if (to == id || !takes_part(to) || !h.is_seated(to)) return;
    auto from_at = h.position_of(id), to_at = h.position_of(to);
    if (!from_at || !to_at) return;
    const double dx = from_at->x - to_at->x, dz = from_at->z - to_at->z, dh = from_at->h - to_at->h;
    if (std::sqrt(dx * dx + dz * dz + dh * dh) > PASS_REACH_M) return;
    pass(h, id, to);
  }

  json state_fields() const override { return checked(&book().oyun, {{"bomba", holder_}}); }
  json secret(int) const override { return json::object(); }

  json result_fields() const override {
    auto it = names_.find(holder_);
    return checked(&book().sonuc, {{"patlayan", holder_},
                                   {"patlayan_ad", it != names_.end() ? it->second : std::string("?")},
                                   {"verilen", passes_}});
  }

  json result_for(int id) const override {
    if (id == holder_) return {{"msg", "Bomba senin elinde patladı."}};
    return {{"msg", "Patlamadan kurtuldun! (+" + std::to_string(SURVIVOR_POINTS) + " puan)"}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    for (int id : participants_) pts[id] = id == holder_ ? 0 : SURVIVOR_POINTS;
    return pts;
  }

  bool doors_open() const override { return phase() == "bomba"; }

 private:
  static json event(const std::string& tur, json fields) {
    // The game's events name their task: the game hands them to the mode interface of that task.
    json m = {{"t", "olay"}, {"task", "c4"}, {"tur", tur}};
    m.update(fields);
    return checked(book().olay(tur), std::move(m));
  }

  void pass(ModeHost& h, int from, int to) {
    holder_ = to;
    ++passes_;
    h.send(from, event("verdin", json::object()));
    h.broadcast(event("verdi", {{"kime", to}, {"kimden", from}}));
    h.state_changed();
    arm_bot(h);
  }

  // A bot that holds the charge passes it on a little later.
  void arm_bot(ModeHost& h) {
    bot_pass_at_ = h.is_bot(holder_)
                       ? h.now() + std::uniform_real_distribution<double>(BOT_PASS_MIN_S, BOT_PASS_MAX_S)(h.rng()) * h.scale()
                       : 0.0;
  }

  // Another seated participant, a human when there is one.
  int bot_target(ModeHost& h) const {
    std::vector<int> humans, bots;
    for (int id : participants_) {
      if (id == holder_ || !h.is_seated(id)) continue;
      (h.is_bot(id) ? bots : humans).push_back(id);
    }
    const std::vector<int>& pool = humans.empty() ? bots : humans;
    if (pool.empty()) return 0;
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(h.rng())];
  }

  std::map<int, std::string> names_;
  int holder_ = 0;
  int passes_ = 0;
  double fuse_s_ = 0.0, fuse_at_ = 0.0;
  bool exploded_ = false;
  double result_at_ = 0.0;
  double bot_pass_at_ = 0.0;
};

}  // namespace

std::unique_ptr<Mode> make_c4() { return std::make_unique<C4>(); }

}  // namespace volkaro::server
