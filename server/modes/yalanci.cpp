// The liar: everyone finds the same hat in the locker except one player, the liar, who is told so.
// After the phone phase everybody votes; the liar is caught when it alone has the most votes.
#include <algorithm>
#include <map>

#include "common/catalog.h"
#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 6.0;
constexpr double TELEFON_S = 75.0;
constexpr double OYLAMA_S = 25.0;
constexpr int CATCH_POINTS = 2;
constexpr int ESCAPE_POINTS = 4;

// begin() draws the liar and two hats, tick() moves from anons through telefon to oylama, and
// votes_ collects one entry per voter. The outcome is not stored: result texts and points both
// derive it from votes_ through caught(), so they agree as long as votes_ does not change between
// the calls.
class Yalanci : public Mode {
 public:
  std::string_view task() const override { return "yalanci"; }
  std::string_view title() const override { return "YALANCI"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    // With no participants liar_ stays 0, which points() checks before it pays for an escape.
    if (!ps.empty()) liar_ = ps[std::uniform_int_distribution<size_t>(0, ps.size() - 1)(h.rng())];
    std::vector<std::string> hats;
    if (const auto* cat = Catalog::category("sapka"))
      for (const auto& it : cat->items)
        if (it.id != "yok") hats.emplace_back(it.id);
    // Taking the first two entries after a shuffle gives two different positions in the list
    // without a second draw that might repeat the first.
    std::shuffle(hats.begin(), hats.end(), h.rng());
    common_ = hats.size() > 0 ? hats[0] : "";
    // With a single hat in the catalog both sides get the same one, and with none both ids are
    // empty. The liar is still told its role, as secret() sends that separately.
    odd_ = hats.size() > 1 ? hats[1] : common_;
    liar_name_ = h.name_of(liar_);
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    if (phase() == "anons" && phase_over(h)) {
      enter(h, "telefon", TELEFON_S);
    } else if (phase() == "telefon" && phase_over(h)) {
      // Bot votes are timed from the start of the voting, 3 to 10 scaled seconds later, so they do
      // not all land at once.
      for (int id : participants_)
        if (h.is_bot(id))
          bot_at_[id] = h.now() + h.scale() * std::uniform_real_distribution<double>(3.0, 10.0)(h.rng());
      enter(h, "oylama", OYLAMA_S);
    } else if (phase() == "oylama") {
      for (auto& [id, at] : bot_at_) {
        if (at <= 0 || h.now() < at) continue;
        // Cleared before voting, so each bot votes at most once, even when it finds nobody to vote
        // for.
        at = 0;
        std::vector<int> others;
        // The choice is random among the seated others and takes no account of who the liar is.
        for (int o : participants_)
          if (o != id && h.is_seated(o)) others.push_back(o);
        if (!others.empty()) vote(h, id, others[std::uniform_int_distribution<size_t>(0, others.size() - 1)(h.rng())]);
      }
      // Checked after the bots, so a bot vote that falls due in this same tick still counts.
      if (phase_over(h)) finish();
    }
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (phase() != "oylama") return;
    auto d = read_karar(v);
    if (!d) return;
    const int to = (*d)["oy"].get<int>();
    // A refused vote leaves the voter's earlier choice standing.
    if (to == id || !takes_part(to)) return;
    vote(h, id, to);
  }

  // Cancels a bot's pending vote. Votes already cast by or for the leaver stay in the count.
  void player_left(ModeHost&, int id) override { bot_at_.erase(id); }

  // Publishes how many have voted, not for whom, so the running count does not point at anyone.
  json state_fields() const override { return {{"oy_veren", static_cast<int>(votes_.size())}}; }

  json secret(int id) const override {
    const std::string& item = id == liar_ ? odd_ : common_;
    return {{"yalanci", id == liar_}, {"esya", item}, {"esya_ad", Catalog::item_name("sapka", item)}};
  }

  json result_fields() const override {
    json oylar = json::object();
    // JSON object keys must be strings. Players without a vote do not appear.
    for (auto& [id, n] : tally()) oylar[std::to_string(id)] = n;
    return {{"yakalandi", caught()},
            {"yalanci", liar_},
            {"yalanci_ad", liar_name_},
            {"oylar", oylar},
            {"cogunluk", Catalog::item_name("sapka", common_)},
            {"farkli", Catalog::item_name("sapka", odd_)}};
  }

  json result_for(int id) const override {
    auto pts = points();
    const int got = pts.count(id) ? pts.at(id) : 0;
    std::string msg;
    if (id == liar_)
      msg = caught() ? "Yakalandın." : "Kimse seni bulamadı!";
    else
      msg = caught() ? "Yalancı yakalandı." : "Yalancı kaçtı.";
    json k = json::array({msg});  // the same as a translation piece, for the client's language
    if (got > 0) msg += " (+" + std::to_string(got) + " puan)";
    return {{"msg", msg}, {"msg_k", k}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    if (caught()) {
      // If the liar is caught, each player who voted for it gets 2 and the liar nothing. If it
      // escapes, it gets 4 and the votes against it earn nothing.
      for (auto& [voter, to] : votes_)
        if (voter != liar_ && to == liar_) pts[voter] += CATCH_POINTS;
    } else if (liar_ != 0) {
      pts[liar_] = ESCAPE_POINTS;
    }
    return pts;
  }

 private:
  void vote(ModeHost& h, int id, int to) {
    const auto it = votes_.find(id);
    // Repeating the same vote sends nothing. Switching to another player does send a message,
    // although the number in it stays the same.
    const bool changed = it == votes_.end() || it->second != to;
    votes_[id] = to;  // the last one counts
    if (changed) h.broadcast(event("oy", {{"oy_veren", static_cast<int>(votes_.size())}}));
  }

  std::map<int, int> tally() const {
    std::map<int, int> t;
    for (auto& [voter, to] : votes_) ++t[to];
    return t;
  }

  // The liar alone holds the highest count.
  bool caught() const {
    const auto t = tally();
    const auto it = t.find(liar_);
    // No vote against the liar means an escape, which also covers a round in which nobody voted.
    if (it == t.end()) return false;
    // A tie is enough to escape: 3 votes for the liar against 2 for the next player is a catch, 3
    // against 3 is not.
    for (auto& [id, n] : t)
      if (id != liar_ && n >= it->second) return false;
    return true;
  }

  int liar_ = 0;
  std::string liar_name_;
  std::string common_, odd_;
  std::map<int, int> votes_;  // voter -> voted for
  // Time of each bot's pending vote; 0 once it has been used.
  std::map<int, double> bot_at_;
};

}  // namespace

std::unique_ptr<Mode> make_yalanci() { return std::make_unique<Yalanci>(); }

}  // namespace volkaro::server
