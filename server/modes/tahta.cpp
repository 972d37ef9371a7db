// The chalkboard: one writer puts a word on the board and must phone exactly `hedef` players
// who write the same word on theirs.
#include <algorithm>
#include <map>

#include "server/modes/mode.h"
#include "server/text.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 6.0;
constexpr double TELEFON_S = 75.0;
constexpr double BOT_LEARN_CALL_S = 3.0;

const char* WORDS[] = {"ELMA", "KAPI", "DEMIR", "KALEM", "TAHTA", "ANAHTAR", "GÜNEŞ", "PENCERE",
                       "BULUT", "ÇORBA", "KİLİT", "YATAK", "TELEFON", "SABUN", "KİTAP", "DUVAR"};

// The writer's word sits in word_ and everyone else's in guesses_; scoring compares the two at the
// time points() runs. Nothing is marked right or wrong when it arrives, so a writer who changes
// the word also changes which guesses count. Phases go from anons to telefon, then finish().
class Tahta : public Mode {
 public:
  std::string_view task() const override { return "tahta"; }
  std::string_view title() const override { return "KARA TAHTA"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    std::vector<int> humans;
    for (int id : ps)
      if (!h.is_bot(id)) humans.push_back(id);
    const auto& pool = humans.empty() ? ps : humans;
    // The distribution includes its upper bound, hence size - 1; the empty check must come first
    // or that subtraction would wrap. A bot becomes the writer just when no human takes part.
    writer_ = pool.empty() ? 0 : pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(h.rng())];
    // Half of the non-writers, rounded down but at least 1: 8 players give 7 / 2 = 3, and 2
    // players give 1 / 2 = 0, raised to 1.
    hedef_ = std::max(1, (static_cast<int>(ps.size()) - 1) / 2);
    for (int id : ps) {
      if (!h.is_bot(id)) continue;
      Bot b;
      if (id == writer_)
        b.write_at = h.now() + h.scale() * uniform(h, 1.0, 4.0);
      else
        b.write_at = -1;  // decided later
      bots_[id] = b;
    }
    // Stored at the start, so the result does not have to look the name up again.
    writer_name_ = h.name_of(writer_);
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    double t = h.now();
    if (phase() == "anons" && phase_over(h)) {
      enter(h, "telefon", TELEFON_S);
    } else if (phase() == "telefon" && phase_over(h)) {
      // Returning here keeps the bots from writing anything in the tick that ends the mode.
      finish();
      return;
    }
    for (auto& [id, b] : bots_) {
      // This branch stands before the telefon check because the writer may fill the board during
      // anons already. A bot writer writes once, as write_at drops to 0.
      if (id == writer_) {
        if (b.write_at > 0 && t >= b.write_at) {
          word_ = WORDS[std::uniform_int_distribution<size_t>(0, std::size(WORDS) - 1)(h.rng())];
          b.write_at = 0;
        }
        continue;
      }
      if (phase() != "telefon") continue;
      // A bot learns the word from a call of a few seconds with someone who knows it.
      if (!b.learned && !word_.empty()) {
        if (auto call = h.call_of(id)) {
          int other = call->first;
          // A guesser whose current guess is right can teach as well as the writer, so the word
          // can travel along a chain of calls. The count() test keeps operator[] from adding an
          // empty guess for the other party.
          bool knows = other == writer_ || (guesses_.count(other) && correct(guesses_[other]));
          // The needed call length stays at 3 s until the scale falls below 0.25, then shrinks
          // with it: at scale 0.1 it is 3 * 0.4 = 1.2 s.
          if (knows && t - call->second >= BOT_LEARN_CALL_S * std::min(1.0, h.scale() * 4)) {
            b.learned = true;
            b.write_at = t + h.scale() * uniform(h, 2.0, 5.0);
          }
        }
      }
      if (b.learned && b.write_at > 0 && t >= b.write_at) {
        // Takes the board's word as it is now, so a change made between the call and this moment
        // is included.
        guesses_[id] = word_;
        b.write_at = 0;
      }
      // Bots that never learned it guess something near the end.
      if (!b.learned && !b.guessed && phase_end() - t <= 10.0 * h.scale()) {
        std::string w = WORDS[std::uniform_int_distribution<size_t>(0, std::size(WORDS) - 1)(h.rng())];
        // A bot that was never told must not score by luck, so a lucky draw is spoiled: ELMA
        // becomes ELMAA. A later call can still teach this bot, and the learned word then replaces
        // the guess.
        if (correct(w)) w += "A";
        guesses_[id] = w;
        b.guessed = true;
      }
    }
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (!v.is_string()) return;
    std::string w = clean_text(v.get_ref<const std::string&>(), 64);
    size_t n = utf8_length(w);
    // The limits apply to the cleaned text. Input outside them is dropped without a reply, and the
    // previous word or guess stays in place.
    if (n < 2 || n > 16) return;
    bool writer = id == writer_;
    // Guessers can write during telefon alone, the writer during anons too. Each accepted entry
    // overwrites the one before.
    if (!(phase() == "telefon" || (writer && phase() == "anons"))) return;
    if (writer)
      word_ = w;
    else
      guesses_[id] = w;
    h.send(id, {{"t", "karar_alindi"}, {"ne", "kelime"}});
  }

  json state_fields() const override { return {{"writer", writer_}}; }

  // Every player is told the target number, but the word itself is not sent here.
  json secret(int id) const override { return {{"yazan", id == writer_}, {"hedef", hedef_}}; }

  json result_fields() const override {
    return {{"word", word_}, {"writer_name", writer_name_}, {"writer", writer_}};
  }

  json result_for(int id) const override {
    auto pts = points();
    int got = pts.count(id) ? pts.at(id) : 0;
    json ben;
    auto g = guesses_.find(id);
    ben["guess"] = g != guesses_.end() ? g->second : "";
    // The plain text for older clients, and the same text as translation pieces.
    std::string msg;
    json piece;
    // Tested before the roles, because without a word points() is empty and neither hitting the
    // target nor guessing right has a meaning.
    if (word_.empty()) {
      msg = id == writer_ ? "Tahtaya kelime yazmadın." : "Tahtada kelime yoktu.";
      piece = msg;
    } else if (id == writer_) {
      const int n = correct_count();
      if (n == hedef_) {
        msg = "Tam " + std::to_string(hedef_) + " kişi bildi!";
        piece = json::array({"Tam {0} kişi bildi!", json::array({hedef_})});
      } else {
        msg = std::to_string(n) + " kişi bildi, hedef " + std::to_string(hedef_) + " idi.";
        piece = json::array({"{0} kişi bildi, hedef {1} idi.", json::array({n, hedef_})});
      }
    } else if (g != guesses_.end() && correct(g->second)) {
      msg = "Kelimeyi bildin!";
      piece = msg;
    } else {
      msg = "Kelimeyi bilemedin.";
      piece = msg;
    }
    json pieces = json::array({piece});
    if (got > 0) {
      msg += " (+" + std::to_string(got) + " puan)";
      pieces.push_back(json::array({"(+{0} puan)", json::array({got})}));
    }
    ben["msg"] = msg;
    ben["msg_k"] = pieces;
    return ben;
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    if (word_.empty()) return pts;
    int n = correct_count();
    for (auto& [id, w] : guesses_) {
      if (id == writer_ || !correct(w)) continue;
      // With a target of 3, three right guesses earn 2 each and the writer gets 3. A fourth right
      // guess cuts the guessers to 1 each and leaves the writer with nothing.
      pts[id] = n == hedef_ ? 2 : 1;
    }
    if (n == hedef_) pts[writer_] = 3;
    return pts;
  }

  std::optional<double> bot_answer_delay() const override { return 2.0; }

  // Removing a guess lowers correct_count(), so a departure can decide whether the target is met.
  // The writer's word is kept, since it does not live in guesses_.
  void player_left(ModeHost&, int id) override { guesses_.erase(id); }

 private:
  struct Bot {
    // Above 0 it is the time of a pending write, 0 means written, and -1 means none is planned
    // yet.
    double write_at = -1;
    bool learned = false;
    bool guessed = false;
  };

  static double uniform(ModeHost& h, double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(h.rng());
  }
  bool correct(const std::string& w) const {
    // Both sides go through the same folding, while the stored strings keep the form in which they
    // were entered. Nothing is correct as long as the board is empty.
    return !word_.empty() && turkish_upper(w) == turkish_upper(word_);
  }
  int correct_count() const {
    int n = 0;
    for (auto& [id, w] : guesses_)
      if (id != writer_ && correct(w)) ++n;
    return n;
  }

  int writer_ = 0;
  int hedef_ = 1;
  std::string writer_name_;
  std::string word_;
  std::map<int, std::string> guesses_;
  std::map<int, Bot> bots_;
};

}  // namespace

std::unique_ptr<Mode> make_tahta() { return std::make_unique<Tahta>(); }

}  // namespace volkaro::server
