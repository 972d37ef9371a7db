// The searchlight yard: the participants are led out into a walled yard at night, four tower
// lights sweep it along paths drawn from the game's seed, and whoever stands in a light for
// 1.2 s, or in a cover the guard's dog searches, is caught. The game sends no decision: the
// server judges from each seat's last relayed position, with the same light arithmetic the
// clients draw with (common/projektor_isik).
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "common/projektor_isik.h"
#include "protocol/mode_projektor.h"
#include "server/log.h"
#include "server/modes/mode.h"

namespace volkaro::server {

namespace pj = volkaro::projektor;

namespace {

// Phase lengths and search times at hiz 1; the match's scale multiplies them.
constexpr double ANONS_S = 28.0, SAYIM_S = 12.0, AV_S = 120.0;
constexpr double ILK_ARAMA_S = 20.0, ARAMA_ARASI_S = 15.0, UYARI_S = 5.0;
// Never scaled: the lights move in real milliseconds, and so do the judging, the grace in a
// light and the bots' runs.
constexpr double YARGI_ARASI_S = 0.1;
constexpr double ISIK_SURESI_S = 1.2;
constexpr double BOT_HIZ = 3.0;  // m/s of a bot's run
constexpr int BOT_GECIKME_MIN = 300, BOT_GECIKME_MAX = 2400;
constexpr double BOT_KACAR = 0.7;  // a bot in a warned cover runs for another with this chance
constexpr int ZOR_KISI = 6;
constexpr int HAYATTA_PUAN = 2, SON_KALAN_PUAN = 4;

const protocol::ModeBook& book() { return protocol::projektor_book(); }

double uzaklik(pj::Nokta a, pj::Nokta b) { return std::hypot(a.x - b.x, a.z - b.z); }
json nokta(pj::Nokta p) { return json::array({std::round(p.x * 100) / 100, std::round(p.z * 100) / 100}); }

// A bot's run across the yard, on the server's clock.
struct Kosu {
  pj::Nokta a, b;
  double bas = 0, sure = 0;  // start and length in seconds
  pj::Nokta yer(double t) const {
    const double k = sure <= 0 ? (t >= bas ? 1.0 : 0.0) : std::clamp((t - bas) / sure, 0.0, 1.0);
    return {a.x + (b.x - a.x) * k, a.z + (b.z - a.z) * k};
  }
  double bitis() const { return bas + std::max(0.0, sure); }
};

class Projektor : public Mode {
 public:
  std::string_view task() const override { return "projektor"; }
  std::string_view title() const override { return "PROJEKTÖR AVI"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    host_ = &h;
    participants_ = ps;
    for (int id : ps) names_[id] = h.name_of(id);
    zor_ = static_cast<int>(ps.size()) >= ZOR_KISI;
    tohum_ = std::uniform_int_distribution<std::int64_t>(1, 2147483647)(h.rng());
    params_ = pj::isiklar(tohum_);
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    host_ = &h;
    if (phase() == "anons") {
      if (!phase_over(h)) return;
      // The state first: the clients put everyone at the gate before the bots start running.
      enter(h, "sayim", SAYIM_S);
      send_bot_runs(h);
      return;
    }
    if (phase() == "sayim") {
      if (!phase_over(h)) return;
      av_bas_ = h.now();
      sonraki_yargi_ = h.now();
      sonraki_arama_ = h.now() + ILK_ARAMA_S * h.scale();
      enter(h, "av", AV_S);
      return;
    }
    if (phase() != "av") return;
    if (h.now() >= sonraki_yargi_) {
      sonraki_yargi_ += YARGI_ARASI_S;
      if (sonraki_yargi_ < h.now()) sonraki_yargi_ = h.now() + YARGI_ARASI_S;
      judge(h);
    }
    if (uyari_bitis_ > 0 && h.now() >= uyari_bitis_) search(h);
    if (uyari_bitis_ == 0 && h.now() >= sonraki_arama_) {
      warn(h);
      sonraki_arama_ += ARAMA_ARASI_S * h.scale();
    }
    if (game_over(h) || phase_over(h)) finish();
  }

  void decide(ModeHost&, int, const json&) override {}

  json state_fields() const override {
    json f = {{"zor", zor_}, {"tohum", tohum_}, {"players", participants_}, {"hayatta", hayatta()},
              {"yakalanan", yakalanan_}};
    if (phase() == "av" && host_) {
      const double t = host_->now();
      f["gecen"] = gecen_ms(t);
      json botlar = json::object();
      for (const auto& [id, k] : kosular_)
        botlar[std::to_string(id)] = {{"a", nokta(k.a)}, {"b", nokta(k.b)},
                                      {"kalan", static_cast<int>(std::max(0.0, k.bitis() - t) * 1000.0)}};
      f["botlar"] = std::move(botlar);
      if (uyari_bitis_ > 0)
        f["arama"] = {{"siper", uyari_siper_}, {"kalan", static_cast<int>(std::max(0.0, uyari_bitis_ - t) * 1000.0)}};
    }
    return written(book().oyun, std::move(f));
  }

  json secret(int) const override { return json::object(); }

  json result_fields() const override {
    const int k = kazanan();
    auto it = names_.find(k);
    return written(book().sonuc, {{"kazanan", k},
                                  {"kazanan_ad", k && it != names_.end() ? it->second : std::string("?")},
                                  {"hayatta", hayatta()},
                                  {"yakalanan", yakalanan_}});
  }

  json result_for(int id) const override {
    const int p = points().count(id) ? points().at(id) : 0;
    if (id == kazanan())
      return {{"msg", "Son kalan sendin! (+" + std::to_string(p) + " puan)"},
              {"msg_k", json::array({"Son kalan sendin!", json::array({"(+{0} puan)", {p}})})}};
    if (!yakalandi_mi(id))
      return {{"msg", "Yakalanmadın! (+" + std::to_string(p) + " puan)"},
              {"msg_k", json::array({"Yakalanmadın!", json::array({"(+{0} puan)", {p}})})}};
    return {{"msg", "Yakalandın."}, {"msg_k", json::array({"Yakalandın."})}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    const int k = kazanan();
    for (int id : participants_) pts[id] = yakalandi_mi(id) ? 0 : (id == k ? SON_KALAN_PUAN : HAYATTA_PUAN);
    return pts;
  }

  bool doors_open() const override { return phase() == "anons"; }

 private:
  int gecen_ms(double t) const { return static_cast<int>(std::max(0.0, t - av_bas_) * 1000.0); }
  bool yakalandi_mi(int id) const { return std::find(yakalanan_.begin(), yakalanan_.end(), id) != yakalanan_.end(); }
  std::vector<int> hayatta() const {
    std::vector<int> out;
    for (int id : participants_)
      if (!yakalandi_mi(id)) out.push_back(id);
    return out;
  }
  // The one left when everyone else was caught; 0 otherwise (and always for a lone participant).
  int kazanan() const {
    const auto h = hayatta();
    return participants_.size() >= 2 && h.size() == 1 ? h.front() : 0;
  }
  bool game_over(const ModeHost& h) const {
    if (participants_.size() < 2) return false;
    int left = 0;
    for (int id : participants_)
      if (!yakalandi_mi(id) && h.is_seated(id)) ++left;
    return left <= 1;
  }
  int index_of(int id) const {
    auto it = std::find(participants_.begin(), participants_.end(), id);
    return it == participants_.end() ? 0 : static_cast<int>(it - participants_.begin());
  }

  // Where a participant stands now: a bot on its run, a human at its last relayed point.
  std::optional<pj::Nokta> where(const ModeHost& h, int id) const {
    if (h.is_bot(id)) {
      auto it = kosular_.find(id);
      if (it != kosular_.end()) return it->second.yer(h.now());
      return pj::giris_yeri(index_of(id));
    }
    auto p = h.position_of(id);
    if (!p) return std::nullopt;
    return pj::Nokta{p->x, p->z};
  }

  std::set<int> taken_covers(const ModeHost& h, int except = 0) const {
    std::set<int> taken;
    for (const auto& [id, k] : kosular_)
      if (id != except && !yakalandi_mi(id)) taken.insert(pj::siperde(k.b));
    for (int id : participants_) {
      if (h.is_bot(id) || yakalandi_mi(id)) continue;
      if (auto p = where(h, id)) taken.insert(pj::siperde(*p));
    }
    taken.erase(-1);
    return taken;
  }

  // A run to `b` for a bot, announced to everyone.
  json run(ModeHost& h, int id, pj::Nokta a, pj::Nokta b) {
    const int gecikme = std::uniform_int_distribution<int>(BOT_GECIKME_MIN, BOT_GECIKME_MAX)(h.rng());
    const int d = static_cast<int>(std::lround(1000.0 * uzaklik(a, b) / BOT_HIZ));
    kosular_[id] = Kosu{a, b, h.now() + gecikme / 1000.0, d / 1000.0};
    return event("bot_kos", {{"id", id}, {"a", nokta(a)}, {"b", nokta(b)}, {"gecikme", gecikme}, {"d", d}});
  }

  // In the count every bot runs from its entry spot to a free cover.
  void send_bot_runs(ModeHost& h) {
    json liste = json::array();
    std::vector<int> free_covers;
    for (int i = 0; i < pj::SIPER_SAYISI; ++i) free_covers.push_back(i);
    std::shuffle(free_covers.begin(), free_covers.end(), h.rng());
    size_t next = 0;
    for (int id : participants_) {
      if (!h.is_bot(id) || next >= free_covers.size()) continue;
      liste.push_back(run(h, id, pj::giris_yeri(index_of(id)), pj::SIPERLER[free_covers[next++]]));
    }
    if (!liste.empty()) h.broadcast(event("coklu", {{"liste", liste}}));
  }

  void judge(ModeHost& h) {
    const double t = h.now();
    const double ms = gecen_ms(t);
    const int n = pj::aktif_isik(ms, static_cast<int>(participants_.size()), zor_);
    pj::Nokta merkez[pj::KULELER];
    for (int i = 0; i < n; ++i) merkez[i] = pj::isik_merkez(params_[i], ms, zor_);
    for (int id : participants_) {
      if (h.is_bot(id) || yakalandi_mi(id)) continue;
      auto p = h.position_of(id);
      if (!p) continue;
      const pj::Nokta at{p->x, p->z};
      bool lit = false;
      if (pj::siperde(at) < 0)
        for (int i = 0; i < n && !lit; ++i) lit = uzaklik(at, merkez[i]) <= pj::ISIK_R;
      auto it = isikta_.find(id);
      if (!lit) {
        if (it != isikta_.end()) {
          isikta_.erase(it);
          h.send(id, event("karanlik", json::object()));
        }
        continue;
      }
      if (it == isikta_.end()) {
        isikta_[id] = t;
        h.send(id, event("isikta", json::object()));
      } else if (t - it->second >= ISIK_SURESI_S - 1e-9) {
        isikta_.erase(it);
        yakalanan_.push_back(id);
        h.broadcast(event("yakalandi", {{"id", id}, {"neden", "isik"}}));
        h.state_changed();
      }
    }
  }

  // Two covers to search, occupied ones first; the dog takes the first, the guard the second.
  void warn(ModeHost& h) {
    std::vector<int> dolu, bos;
    std::set<int> occupied;
    for (int id : participants_) {
      if (yakalandi_mi(id)) continue;
      if (auto p = where(h, id); p && pj::siperde(*p) >= 0) occupied.insert(pj::siperde(*p));
    }
    for (int i = 0; i < pj::SIPER_SAYISI; ++i) (occupied.count(i) ? dolu : bos).push_back(i);
    std::shuffle(dolu.begin(), dolu.end(), h.rng());
    std::shuffle(bos.begin(), bos.end(), h.rng());
    uyari_siper_.clear();
    for (int i : dolu)
      if (uyari_siper_.size() < 2) uyari_siper_.push_back(i);
    for (int i : bos)
      if (uyari_siper_.size() < 2) uyari_siper_.push_back(i);
    uyari_bitis_ = h.now() + UYARI_S * h.scale();
    json liste = json::array();
    liste.push_back(event("arama_uyari", {{"siper", uyari_siper_}, {"ms", static_cast<int>(UYARI_S * h.scale() * 1000.0)}}));
    // A bot in a warned cover usually runs for the nearest free one.
    for (int id : participants_) {
      if (!h.is_bot(id) || yakalandi_mi(id)) continue;
      auto p = where(h, id);
      if (!p) continue;
      const int c = pj::siperde(*p);
      if (std::find(uyari_siper_.begin(), uyari_siper_.end(), c) == uyari_siper_.end()) continue;
      if (std::uniform_real_distribution<double>(0.0, 1.0)(h.rng()) >= BOT_KACAR) continue;
      const std::set<int> now_taken = taken_covers(h, id);
      int best = -1;
      double best_d = std::numeric_limits<double>::infinity();
      for (int i = 0; i < pj::SIPER_SAYISI; ++i) {
        if (now_taken.count(i) || std::find(uyari_siper_.begin(), uyari_siper_.end(), i) != uyari_siper_.end()) continue;
        const double d = uzaklik(*p, pj::SIPERLER[i]);
        if (d < best_d) best_d = d, best = i;
      }
      if (best >= 0) liste.push_back(run(h, id, *p, pj::SIPERLER[best]));
    }
    if (liste.size() == 1)
      h.broadcast(liste[0]);
    else
      h.broadcast(event("coklu", {{"liste", liste}}));
  }

  void search(ModeHost& h) {
    std::vector<int> caught;
    for (int id : participants_) {
      if (yakalandi_mi(id)) continue;
      auto p = where(h, id);
      if (!p) continue;
      const int c = pj::siperde(*p);
      if (c >= 0 && std::find(uyari_siper_.begin(), uyari_siper_.end(), c) != uyari_siper_.end()) caught.push_back(id);
    }
    for (int id : caught) {
      yakalanan_.push_back(id);
      isikta_.erase(id);
      kosular_.erase(id);
    }
    h.broadcast(event("arama", {{"siper", uyari_siper_}, {"yakalanan", caught}}));
    uyari_siper_.clear();
    uyari_bitis_ = 0;
    h.state_changed();
  }

  const ModeHost* host_ = nullptr;
  std::map<int, std::string> names_;
  bool zor_ = false;
  std::int64_t tohum_ = 1;
  std::array<pj::Parametre, pj::KULELER> params_{};
  double av_bas_ = 0, sonraki_yargi_ = 0, sonraki_arama_ = 0;
  double uyari_bitis_ = 0;
  std::vector<int> uyari_siper_;
  std::vector<int> yakalanan_;
  std::map<int, double> isikta_;  // human id -> when it stepped into a light
  std::map<int, Kosu> kosular_;   // bot id -> its current run
};

}  // namespace

std::unique_ptr<Mode> make_projektor() { return std::make_unique<Projektor>(); }

}  // namespace volkaro::server
