// The average number: three hands; in each everyone secretly writes a whole number, and those
// closest to half the average of all numbers win the hand.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 5.0;
constexpr double YAZ_S = 20.0;
constexpr double GOSTER_S = 7.0;
constexpr int HANDS = 3;
constexpr int POINTS_PER_HAND = 2;
// The clients' staged reveal takes 0.28 s per number and 1.35 s more; two seconds to read it.
constexpr double REVEAL_PER_NUMBER_S = 0.28;
constexpr double REVEAL_REST_S = 1.35 + 2.0;

// Phases run anons, then yaz1, goster1 and so on to goster3, the digit being the hand. numbers_
// and bot_at_ belong to the hand being written; show turns the numbers into a Hand in hands_, and
// the results and points are worked out from hands_ alone.
class Ortalama : public Mode {
 public:
  std::string_view task() const override { return "ortalama"; }
  std::string_view title() const override { return "ORTALAMA SAYI"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    const double t = h.now();
    if (phase() == "anons") {
      if (phase_over(h)) start_hand(h, 1);
      return;
    }
    if (writing()) {
      for (auto& [id, at] : bot_at_) {
        if (at > 0 && t >= at) {
          at = 0;
          write(h, id, std::uniform_int_distribution<int>(5, 40)(h.rng()));
        }
      }
      // The hand ends early once every participant, bots included, has a number.
      if (phase_over(h) || everyone_wrote()) show(h);
      return;
    }
    if (phase_over(h)) {
      if (hand_ < HANDS)
        start_hand(h, hand_ + 1);
      else
        finish();
    }
  }

  void decide(ModeHost& h, int id, const json& v) override {
    // A number that arrives during the reveal is dropped and doesn't carry over to the next hand.
    if (!writing()) return;
    auto d = read_karar(v);
    if (!d) return;
    write(h, id, (*d)["sayi"].get<int>());
  }

  void player_left(ModeHost& h, int id) override {
    bot_at_.erase(id);
    if (writing() && everyone_wrote()) show(h);
  }

  json state_fields() const override { return {{"yazan", static_cast<int>(numbers_.size())}}; }
  json secret(int) const override { return json::object(); }

  json result_fields() const override {
    json hands = json::array();
    for (const Hand& hd : hands_) {
      json sayilar = json::array();
      for (int id : participants_) {
        // Someone who wrote nothing in this hand is still listed, with null in place of a number.
        auto it = hd.numbers.find(id);
        sayilar.push_back({{"id", id}, {"sayi", it == hd.numbers.end() ? json(nullptr) : json(it->second)}});
      }
      hands.push_back({{"el", hd.el}, {"hedef", hd.target}, {"sayilar", sayilar}, {"kazananlar", hd.winners}});
    }
    return {{"sonuclar", hands}};
  }

  json result_for(int id) const override {
    int won = 0;
    for (const Hand& hd : hands_)
      if (std::find(hd.winners.begin(), hd.winners.end(), id) != hd.winners.end()) ++won;
    std::string msg = won > 0 ? std::to_string(won) + " elde en yakın sendin. (+" +
                                    std::to_string(won * POINTS_PER_HAND) + " puan)"
                              : "Hiç el kazanamadın.";
    // The same as translation pieces, for the client's language.
    json k = won > 0 ? json::array({json::array({"{0} elde en yakın sendin.", {won}})})
                     : json::array({"Hiç el kazanamadın."});
    return {{"msg", msg}, {"msg_k", k}};
  }

  // Winners who tie each get the full 2 points, so three hands give a player at most 6.
  std::map<int, int> points() const override {
    std::map<int, int> pts;
    for (const Hand& hd : hands_)
      for (int id : hd.winners) pts[id] += POINTS_PER_HAND;
    return pts;
  }

 private:
  struct Hand {
    int el = 0;
    double target = 0;
    std::map<int, int> numbers;
    std::vector<int> winners;
  };

  // rfind from position 0 can only match at the start, so this is a prefix test that holds for
  // yaz1 to yaz3.
  bool writing() const { return phase().rfind("yaz", 0) == 0; }

  // With no participants this is false, or such a game's hands would end on the first tick after
  // they began.
  bool everyone_wrote() const {
    for (int id : participants_)
      if (!numbers_.count(id)) return false;
    return !participants_.empty();
  }

  // The clearing has to come before enter, which announces the new state: state_fields counts
  // numbers_, and leftovers would show up in yazan.
  void start_hand(ModeHost& h, int el) {
    hand_ = el;
    numbers_.clear();
    bot_at_.clear();
    for (int id : participants_)
      if (h.is_bot(id))
        bot_at_[id] = h.now() + h.scale() * std::uniform_real_distribution<double>(2.0, 8.0)(h.rng());
    enter(h, "yaz" + std::to_string(el), YAZ_S);
  }

  void write(ModeHost& h, int id, int n) {
    // A changed number leaves the size as it was, so only a player's first number in a hand is
    // announced.
    const size_t before = numbers_.size();
    numbers_[id] = n;  // the last one counts
    if (numbers_.size() != before)
      h.broadcast(event("yazdi", {{"yazan", static_cast<int>(numbers_.size())}}));
  }

  // Numbers 10, 20 and 60 average 30, so the target is 15; 10 and 20 are both 5 away and both win.
  void show(ModeHost& h) {
    Hand hd;
    hd.el = hand_;
    hd.numbers = numbers_;
    double sum = 0;
    for (auto& [id, n] : numbers_) sum += n;
    // With no numbers the average and the target are 0 and nobody wins; dividing would give NaN.
    const double avg = numbers_.empty() ? 0.0 : sum / static_cast<double>(numbers_.size());
    hd.target = avg / 2.0;
    double best = std::numeric_limits<double>::infinity();
    for (auto& [id, n] : numbers_) best = std::min(best, std::fabs(n - hd.target));
    json sayilar = json::array();
    for (int id : participants_) {
      auto it = numbers_.find(id);
      // Exact comparison works because best came from the same expression on the same values.
      if (it != numbers_.end() && std::fabs(it->second - hd.target) == best) hd.winners.push_back(id);
      sayilar.push_back({{"id", id},
                         {"ad", h.name_of(id)},
                         {"sayi", it == numbers_.end() ? json(nullptr) : json(it->second)}});
    }
    // The reveal runs in real seconds on the clients, so a small scale must not cut it short:
    // eight players need 0.28 * 8 + 3.35 = 5.59 s, while 7 s at scale 0.5 is only 3.5 s. enter
    // gets false because the scale is already worked in.
    const double reveal = REVEAL_PER_NUMBER_S * static_cast<double>(participants_.size()) + REVEAL_REST_S;
    const double scaled = GOSTER_S * h.scale();
    enter(h, "goster" + std::to_string(hand_), std::max(scaled, reveal), false);
    h.broadcast(event("goster", {{"el", hand_},
                                 {"sayilar", sayilar},
                                 {"ortalama", avg},
                                 {"hedef", hd.target},
                                 {"kazananlar", hd.winners}}));
    // Moved only after the event is built, as that still reads the target and the winners.
    hands_.push_back(std::move(hd));
    numbers_.clear();
    bot_at_.clear();
  }

  int hand_ = 0;
  std::map<int, int> numbers_;  // this hand's, by player
  // bot -> when it writes, on the host's clock; 0 once it has written
  std::map<int, double> bot_at_;
  std::vector<Hand> hands_;
};

}  // namespace

std::unique_ptr<Mode> make_ortalama() { return std::make_unique<Ortalama>(); }

}  // namespace volkaro::server
