// Circuit repair: every player owns a fuse box, but its wiring schematic hangs on somebody
// else's board, so players must phone each other to plug the cables right.
#include <algorithm>
#include <map>
#include <set>

#include "server/modes/mode.h"

namespace volkaro::server {

namespace {

constexpr double ANONS_S = 6.0;
constexpr double CALISMA_S = 120.0;
constexpr int LIVES = 3;
// Must match the number of cables begin deals to a box: salter is refused until adim reaches this
// count.
constexpr int STEPS = 4;

const char* COLOURS[] = {"KIRMIZI", "MAVİ", "SARI", "YEŞİL", "MOR", "TURUNCU"};
const char* SYMBOLS[] = {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN"};

enum class Status { Open, Repaired, Locked };

// Both cable maps hold the same four colours, and socket_of pairs them one to one with the
// sockets, so a right plug never takes a socket another cable needs. Status leaves Open once and
// never goes back.
struct Box {
  std::vector<std::string> kablolar;   // top first
  std::vector<std::string> semboller;  // socket j shows semboller[j] and number j + 1
  std::map<std::string, int> socket_of;  // the secret: cable colour → socket index
  std::map<std::string, bool> plugged;   // cable colour → connected
  std::vector<bool> socket_used = std::vector<bool>(4, false);
  std::vector<bool> by_number;  // per cable: the schematic names the socket by number
  int adim = 0;
  int hak = LIVES;
  Status status = Status::Open;
  // Time at which tick repairs a bot's box; 0 marks a human's box, which only decide can close.
  double bot_repair_at = 0;
};

// Boxes close in decide for human moves and in tick for bots. Both paths set the status first and
// then call after_close; the mode ends on timeout or once no box is open.
class Devre : public Mode {
 public:
  std::string_view task() const override { return "devre"; }
  std::string_view title() const override { return "KISA DEVRE"; }

  void begin(ModeHost& h, const std::vector<int>& ps) override {
    participants_ = ps;
    auto& rng = h.rng();
    for (int id : ps) {
      names_[id] = h.name_of(id);
      Box b;
      std::vector<std::string> colours(std::begin(COLOURS), std::end(COLOURS));
      std::shuffle(colours.begin(), colours.end(), rng);
      // Only four of the six colours are used, so the colours as well as their order can differ
      // from box to box.
      b.kablolar.assign(colours.begin(), colours.begin() + 4);
      b.semboller.assign(std::begin(SYMBOLS), std::end(SYMBOLS));
      std::shuffle(b.semboller.begin(), b.semboller.end(), rng);
      // A shuffled permutation, not four separate draws, keeps two cables from sharing a socket.
      // With {2, 0, 3, 1} the top cable belongs in socket 2, which is shown as number 3.
      std::vector<int> perm = {0, 1, 2, 3};
      std::shuffle(perm.begin(), perm.end(), rng);
      for (int k = 0; k < 4; ++k) {
        b.socket_of[b.kablolar[k]] = perm[k];
        b.plugged[b.kablolar[k]] = false;
        b.by_number.push_back(std::uniform_int_distribution<int>(0, 1)(rng) == 1);
      }
      // The delay starts after the announcement: at scale 1 a draw of 50 repairs the box 56
      // seconds after begin.
      if (h.is_bot(id))
        b.bot_repair_at = h.now() + ANONS_S * h.scale() +
                          std::uniform_real_distribution<double>(40.0, 100.0)(rng) * h.scale();
      boxes_[id] = std::move(b);
    }
    // Each human reads the next human's schematic; a lone human reads their own.
    std::vector<int> humans;
    for (int id : ps)
      if (!h.is_bot(id)) humans.push_back(id);
    std::shuffle(humans.begin(), humans.end(), rng);
    // The shuffled humans form a ring: {7, 3, 5} makes 7 read 3, 3 read 5 and 5 read 7. Bots are
    // left out, so no human depends on a bot to read a schematic aloud.
    for (size_t i = 0; i < humans.size(); ++i) reads_[humans[i]] = humans[(i + 1) % humans.size()];
    enter(h, "anons", ANONS_S, true, false);
  }

  void tick(ModeHost& h) override {
    if (phase() == "anons" && phase_over(h)) {
      enter(h, "calisma", CALISMA_S);
      return;
    }
    if (phase() != "calisma") return;
    if (phase_over(h)) {
      finish();
      return;
    }
    // after_close may change reads_, helped_ and refreshed_ but adds or removes no box, so this
    // iteration stays valid.
    for (auto& [id, b] : boxes_) {
      if (b.status == Status::Open && b.bot_repair_at > 0 && h.now() >= b.bot_repair_at) {
        b.status = Status::Repaired;
        b.adim = STEPS;
        if (!first_) first_ = id;
        after_close(h, id, true);
      }
    }
    if (all_closed()) finish();
  }

  void decide(ModeHost& h, int id, const json& v) override {
    if (phase() != "calisma" || !v.is_object()) return;
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return;
    Box& b = it->second;
    if (b.status != Status::Open) return;
    auto islem = v.find("islem");
    if (islem == v.end() || !islem->is_string()) return;
    if (*islem == "bagla") {
      auto r = v.find("renk");
      auto s = v.find("sembol");
      if (r == v.end() || s == v.end() || !r->is_string() || !s->is_string()) return;
      const std::string& renk = r->get_ref<const std::string&>();
      const std::string& sembol = s->get_ref<const std::string&>();
      auto cable = b.plugged.find(renk);
      // Repeated, unknown or already connected choices are dropped here and below without costing
      // a hak; only a free socket that is wrong for the cable does.
      if (cable == b.plugged.end() || cable->second) return;
      auto sit = std::find(b.semboller.begin(), b.semboller.end(), sembol);
      if (sit == b.semboller.end()) return;
      // The symbol's position in this box's own shuffled list is the socket index, so the same
      // symbol can mean another socket in another box.
      int socket = static_cast<int>(sit - b.semboller.begin());
      if (b.socket_used[socket]) return;
      if (b.socket_of[renk] == socket) {
        cable->second = true;
        b.socket_used[socket] = true;
        ++b.adim;
        h.send(id, {{"t", "devre"}, {"olay", "adim"}, {"adim", b.adim}, {"hak", b.hak},
                    {"hazir", b.adim >= STEPS}, {"renk", renk}, {"sembol", sembol}});
      } else {
        // There is no way to win a hak back: the third mistake takes 3 through 2 and 1 to 0 and
        // locks the box, even with three cables already right.
        --b.hak;
        if (b.hak <= 0) {
          b.hak = 0;
          b.status = Status::Locked;
          h.send(id, {{"t", "devre"}, {"olay", "kilit"}, {"adim", b.adim}, {"hak", 0},
                      {"renk", renk}, {"sembol", sembol}});
          after_close(h, id, false);
          if (all_closed()) finish();
        } else {
          h.send(id, {{"t", "devre"}, {"olay", "yanlis"}, {"adim", b.adim}, {"hak", b.hak},
                      {"renk", renk}, {"sembol", sembol}});
        }
      }
    } else if (*islem == "salter") {
      // The fourth right plug only reports hazir; the box stays open, and can still miss being
      // first, until its player sends this action.
      if (b.adim < STEPS) return;
      b.status = Status::Repaired;
      if (!first_) first_ = id;
      h.send(id, {{"t", "devre"}, {"olay", "tamir"}, {"adim", b.adim}, {"hak", b.hak}});
      after_close(h, id, true);
      if (all_closed()) finish();
    }
  }

  // Ends only the leaver's reading, so later repairs bring it no help points. Its box and the help
  // already counted stay.
  void player_left(ModeHost&, int id) override { reads_.erase(id); }

  json state_fields() const override { return {{"onarilan", repaired()}, {"toplam", total()}}; }

  json secret(int id) const override {
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return json::object();
    const Box& b = it->second;
    json s = {{"hak", b.hak}, {"kablolar", b.kablolar}, {"semboller", b.semboller}, {"adim_sayisi", STEPS}};
    // The answer to socket_of goes out only through the reader's entry here; a player's own part
    // of the secret lists cables and symbols without their pairing.
    auto r = reads_.find(id);
    if (r != reads_.end()) {
      int owner = r->second;
      const Box& rb = boxes_.at(owner);
      json sema = json::array();
      std::string text = "ŞEMA: " + names_.at(owner);
      for (size_t k = 0; k < rb.kablolar.size(); ++k) {
        const std::string& c = rb.kablolar[k];
        int socket = rb.socket_of.at(c);
        // Socket 2 appears either as number 3 or as the symbol at index 2 of the owner's list,
        // never the reader's, whose symbols are in another shuffle.
        if (rb.by_number[k]) {
          sema.push_back({c, "N", socket + 1});
          text += "\n" + c + " >> " + std::to_string(socket + 1);
        } else {
          sema.push_back({c, "S", rb.semboller[socket]});
          text += "\n" + c + " >> " + rb.semboller[socket];
        }
      }
      s["yardim_ad"] = names_.at(owner);
      s["sema"] = sema;
      s["tahta"] = text;
    } else {
      s["yardim_ad"] = "";
      s["sema"] = json::array();
      s["tahta"] = "";
    }
    if (refreshed_.count(id)) s["yenilendi"] = true;
    return s;
  }

  json result_fields() const override {
    return {{"hepsi", repaired() == total()}, {"onarilan", repaired()}, {"toplam", total()},
            {"ilk_ad", first_ ? names_.at(first_) : std::string()}};
  }

  json result_for(int id) const override {
    auto pts = points();
    int got = pts.count(id) ? pts.at(id) : 0;
    // The plain text for older clients, and the same text as translation pieces.
    std::string msg;
    auto it = boxes_.find(id);
    if (it != boxes_.end() && it->second.status == Status::Repaired)
      msg = id == first_ ? "Sigortanı ilk sen tamir ettin!" : "Sigortanı tamir ettin.";
    else if (it != boxes_.end() && it->second.status == Status::Locked)
      msg = "Sigortan yandı.";
    else
      msg = "Sigortanı tamir edemedin.";
    // Taken before the points are appended to msg, so the sentence and the points suffix remain
    // separate pieces.
    json pieces = json::array({msg});
    if (got > 0) {
      msg += " (+" + std::to_string(got) + " puan)";
      pieces.push_back(json::array({"(+{0} puan)", json::array({got})}));
    }
    return {{"msg", msg}, {"msg_k", pieces}};
  }

  std::map<int, int> points() const override {
    std::map<int, int> pts;
    for (auto& [id, b] : boxes_)
      if (b.status == Status::Repaired) pts[id] += id == first_ ? 4 : 3;
    // The second binding is the count from helped_, not a player id. Two repairs helped give 4
    // points, so the first to finish with two helped ends on 8.
    for (auto& [reader, owner] : helped_) pts[reader] += 2 * owner;
    return pts;
  }

 private:
  int repaired() const {
    int n = 0;
    for (auto& [id, b] : boxes_)
      if (b.status == Status::Repaired) ++n;
    return n;
  }
  int total() const { return static_cast<int>(boxes_.size()); }
  bool all_closed() const {
    return std::all_of(boxes_.begin(), boxes_.end(), [](auto& kv) { return kv.second.status != Status::Open; });
  }

  // A box was repaired or burnt: tell the counts, credit its reader and give the reader
  // another open box to read.
  void after_close(ModeHost& h, int owner, bool repaired_now) {
    h.broadcast({{"t", "devre_durum"}, {"onarilan", repaired()}, {"toplam", total()}});
    // The reference lets a reader be moved to a new box in place. After such moves several readers
    // may share one owner, so the loop runs on past the first match.
    for (auto& [reader, read] : reads_) {
      if (read != owner) continue;
      if (repaired_now) {
        // A lone human reading their own schematic earns no help points for it.
        if (reader != owner) {
          helped_[reader] += 1;
          h.send(reader, {{"t", "devre"}, {"olay", "yardim"}, {"kim", names_[owner]}});
        }
      }
      // Another open box of a human, not the reader's own unless nothing else is left.
      std::vector<int> open;
      for (auto& [id, b] : boxes_)
        if (b.status == Status::Open && !h.is_bot(id) && id != reader) open.push_back(id);
      if (open.empty()) continue;
      read = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(h.rng())];
      // secret adds yenilendi only for ids in this set, so the mark goes in before the resend.
      refreshed_.insert(reader);
      h.resend_secret(reader);
    }
  }

  std::map<int, Box> boxes_;
  std::map<int, int> reads_;   // reader → owner of the schematic on the reader's board
  std::map<int, int> helped_;  // reader → boxes repaired with their reading
  std::map<int, std::string> names_;
  std::set<int> refreshed_;
  // The first player, human or bot, whose box was repaired; 0 means nobody yet.
  int first_ = 0;
};

}  // namespace

std::unique_ptr<Mode> make_devre() { return std::make_unique<Devre>(); }

}  // namespace volkaro::server
