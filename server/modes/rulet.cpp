// Russian roulette: the participants sit round a table with one revolver. The holder shoots at its
// own temple or at another living player; the chamber fires with the chance of the current stage.
// A bang kills the target and resets the stage, a click raises it. After every shot the gun is
// spun on the table to the next holder (the server picks it; the clients play the spin from the
// seed it sends). The last one alive wins; at the cap every survivor scores.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include "protocol/mode_rulet.h"
#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 6.0;
constexpr double OYUN_CAP_S = 180.0;
constexpr double TURN_S = 15.0;
// The spin's timing is never scaled: the clients' shot playback is a fixed 2.8 s and their spin
// follows these.
constexpr int FIRST_SPIN_BAS_MS = 600;
constexpr int NEXT_SPIN_BAS_MS = 2600;
constexpr int SPIN_MS = 4500;
constexpr double PLAYBACK_S = 2.8;
constexpr double RESULT_AFTER_PLAYBACK_S = 3.0;
constexpr double BOT_MIN_S = 2.0, BOT_MAX_S = 4.0;
constexpr std::array<int, 4> CHANCES = {15, 35, 50, 100};
constexpr int WIN_POINTS = 4, SURVIVOR_POINTS = 2, KILL_POINTS = 1;

const protocol::ModeBook& book() { return protocol::rulet_book(); }

int ms_between(double from, double to) { return static_cast<int>(std::lround(std::max(0.0, to - from) * 1000.0)); }

class Rulet : public Mode {
 public:
  std::string_view task() const override { return "rulet"; }
  std::string_view title() const override { return "RUS RULETİ"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    host_ = &h;
    participants_ = ps;
    alive_ = ps;
    for (int id : ps) names_[id] = h.name_of(id);
    turn_s_ = TURN_S * h.scale();
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    const double now = h.now();
    if (phase() == "anons") {
      if (!phase_over(h)) return;
      enter(h, "oyun", OYUN_CAP_S);
      // The first spin follows the state that opens the turns.
      if (alive_.size() > 1) {
        json e = state_keys();
        announce_spin(h, pick_living(h, 0), FIRST_SPIN_BAS_MS, e);
        h.broadcast(event("sira", std::move(e)));
      } else {
        ended_ = true;
        result_at_ = now;
      }
      return;
    }
    if (phase() != "oyun") return;
    if (ended_) {
      if (now >= result_at_) finish();
      return;
    }
    if (phase_over(h)) {  // the cap: whoever is still alive survives
      capped_ = true;
      finish();
      return;
    }
    if (!turn_running(now)) return;
    if (!turn_started_) {
      turn_started_ = true;
      turn_end_ = spin_end_ + turn_s_;
      bot_at_ = h.is_bot(sira_) ? spin_end_ + std::uniform_real_distribution<double>(BOT_MIN_S, BOT_MAX_S)(h.rng()) * h.scale()
                                : 0.0;
    }
    if (bot_at_ > 0 && now >= bot_at_) {
      bot_at_ = 0;
      const bool own = asama_ <= 1 && std::bernoulli_distribution(0.5)(h.rng());
      shoot(h, sira_, own ? sira_ : pick_living(h, sira_));
      return;
    }
    if (now >= turn_end_) {
      // The holder let its time run out (or dropped): the server pulls for it.
      shoot(h, sira_, asama_ <= 2 ? sira_ : pick_living(h, sira_));
    }
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (phase() != "oyun" || ended_ || id != sira_ || !turn_running(h.now())) return;
    auto d = read_karar(v);
    if (!d) return;
    const json& atis = (*d)["atis"];
    int target = 0;
    if (atis.is_string() && atis.get<std::string>() == "kendi") {
      target = id;
    } else if (atis.is_number_integer()) {
      const auto t = atis.get<int64_t>();
      if (t <= 0 || t > 1000000000) return;
      target = static_cast<int>(t);
    } else {
      return;
    }
    if (!is_alive(target)) return;
    if (target == id && asama_ >= 3) return;  // at a sure shot the holder must aim at someone else
    shoot(h, id, target);
  }

  json state_fields() const override {
    json s = state_keys();
    s["players"] = participants_;
    if (host_ && !ended_ && phase() == "oyun") {
      const double now = host_->now();
      if (now < spin_end_)
        s["cevir"] = {{"bas", ms_between(now, spin_start_)}, {"kalan", ms_between(now, spin_end_)}, {"tohum", seed_}};
      else if (turn_started_)
        s["sure"] = std::max(0.0, std::round((turn_end_ - now) * 10.0) / 10.0);
    }
    return Mode::written(book().oyun, std::move(s));
  }

  json secret(int) const override { return json::object(); }

  json result_fields() const override {
    const int winner = winner_id();
    auto it = names_.find(winner);
    return Mode::written(book().sonuc, {{"kazanan", winner},
                                        {"kazanan_ad", it != names_.end() ? it->second : std::string("?")},
                                        {"olenler", dead_},
                                        {"hayatta", alive_}});
  }

  json result_for(int id) const override {
    const auto pts = points();
    const int got = pts.count(id) ? pts.at(id) : 0;
    std::string msg;
    if (id == winner_id()) msg = "Son kalan sensin!";
    else if (is_alive(id)) msg = "Hayatta kaldın.";
    else msg = "Vuruldun.";
    json k = json::array({msg});
    if (got > 0) msg += " (+" + std::to_string(got) + " puan)";
    return {{"msg", msg}, {"msg_k", k}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    if (const int w = winner_id()) pts[w] += WIN_POINTS;
    if (capped_ && !winner_id())
      for (int id : alive_) pts[id] += SURVIVOR_POINTS;
    for (auto& [id, n] : kills_) pts[id] += n * KILL_POINTS;
    return pts;
  }

 private:
  bool is_alive(int id) const { return std::find(alive_.begin(), alive_.end(), id) != alive_.end(); }
  int winner_id() const { return alive_.size() == 1 && ended_ ? alive_.front() : 0; }

  // A turn runs from the end of the spin that handed the gun over until a shot.
  bool turn_running(double now) const { return sira_ != 0 && !ended_ && spinning_ && now >= spin_end_; }

  json state_keys() const {
    return {{"sira", sira_}, {"asama", asama_}, {"hayatta", alive_}, {"olenler", dead_}, {"sure", turn_s_}};
  }

  // A random living participant other than `except` (0: anyone); 0 when there is none.
  int pick_living(ModeHost& h, int except) const {
    std::vector<int> pool;
    for (int id : alive_)
      if (id != except) pool.push_back(id);
    if (pool.empty()) return 0;
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(h.rng())];
  }

  // Hands the gun to `to` with a spin starting `bas_ms` from now; writes its keys into `e`.
  void announce_spin(ModeHost& h, int to, int bas_ms, json& e) {
    int seed = 0;
    do seed = std::uniform_int_distribution<int>(1, 999999999)(h.rng());
    while (!seeds_.insert(seed).second);
    seed_ = seed;
    sira_ = to;
    spinning_ = true;
    turn_started_ = false;
    bot_at_ = 0;
    spin_start_ = h.now() + bas_ms / 1000.0;
    spin_end_ = spin_start_ + SPIN_MS / 1000.0;
    e["sira"] = to;
    e["cevir"] = true;
    e["cevir_bas"] = bas_ms;
    e["cevir_ms"] = SPIN_MS;
    e["tohum"] = seed;
  }

  void shoot(ModeHost& h, int shooter, int target) {
    if (target == 0) return;
    const int chance = CHANCES[static_cast<size_t>(std::clamp(asama_, 0, 3))];
    const bool fired = std::uniform_int_distribution<int>(0, 99)(h.rng()) < chance;
    json e = {{"atan", shooter}, {"hedef", target}, {"patladi", fired}};
    if (fired) {
      alive_.erase(std::remove(alive_.begin(), alive_.end(), target), alive_.end());
      dead_.push_back(target);
      if (target != shooter) ++kills_[shooter];
      e["olen"] = target;
      asama_ = 0;
    } else {
      asama_ = std::min(3, asama_ + 1);
    }
    spinning_ = false;
    turn_started_ = false;
    bot_at_ = 0;
    if (alive_.size() > 1) {
      e.update(state_keys());
      announce_spin(h, pick_living(h, shooter), NEXT_SPIN_BAS_MS, e);
    } else {
      sira_ = 0;
      e.update(state_keys());
      ended_ = true;
      result_at_ = h.now() + PLAYBACK_S + RESULT_AFTER_PLAYBACK_S;
    }
    h.broadcast(event("atis", std::move(e)));
  }

  const ModeHost* host_ = nullptr;
  std::map<int, std::string> names_;
  std::vector<int> alive_, dead_;
  std::map<int, int> kills_;
  std::set<int> seeds_;
  int asama_ = 0;
  int sira_ = 0;
  int seed_ = 0;
  double turn_s_ = TURN_S;
  bool spinning_ = false;      // a spin handed the gun to `sira_`; its turn follows its end
  bool turn_started_ = false;
  double spin_start_ = 0.0, spin_end_ = 0.0, turn_end_ = 0.0, bot_at_ = 0.0;
  bool ended_ = false, capped_ = false;
  double result_at_ = 0.0;
};

}  // namespace

std::unique_ptr<Mode> make_rulet() { return std::make_unique<Rulet>(); }

}  // namespace volkaro::server
