#pragma once
// The interface every game of a match implements, one file per game in this folder.
//
// A mode owns its phases, its secrets, the decisions it accepts, its events, its results and what
// its bots do. The room runs the envelope around it: "gizli" before the first state, "oyun" on
// every phase change and on "durum", "sonuc" per player at the end, and the match table.
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/modes.h"

namespace volkaro::server {

using json = nlohmann::json;

// Where a seat stands in the block: its ground point (world x and z) and its height.
struct Position {
  double x = 0.0, z = 0.0, h = 0.0;
};

// What a game may see and do in its room.
class ModeHost {
 public:
  virtual ~ModeHost() = default;
  virtual double now() const = 0;    // seconds on a monotonic clock
  virtual double scale() const = 0;  // the match's time scale (hiz)
  virtual std::mt19937_64& rng() = 0;
  virtual void send(int id, const json& m) = 0;  // one player (nothing for bots or dropped seats)
  virtual void broadcast(const json& m) = 0;     // every connected human of the room
  virtual void state_changed() = 0;              // broadcast a fresh "oyun"
  virtual void resend_secret(int id) = 0;        // same-round "gizli" to one player
  virtual std::string name_of(int id) const = 0;
  virtual bool is_bot(int id) const = 0;
  virtual bool is_seated(int id) const = 0;      // still has a seat (connected or held)
  virtual int score_of(int id) const = 0;
  // The other party and the time the call connected, when `id` is in a call.
  virtual std::optional<std::pair<int, double>> call_of(int id) const = 0;
  // The seat's last relayed position (a bot stands at its cell's spot); nothing for an unknown
  // seat or a player who has not sent one yet.
  virtual std::optional<Position> position_of(int id) const = 0;
  // The cell a seat lives in (0..7); -1 for an unknown seat.
  virtual int cell_of(int) const { return -1; }

  // --- what games with their own telephone rules use (who's-who) ---
  // Places a call from a seat (a bot) as if it had sent "ara" with `to`, and ends a seat's line.
  virtual void dial(int, int) {}
  virtual void hang_up(int) {}
};

class Mode {
 public:
  virtual ~Mode() = default;
  virtual std::string_view task() const = 0;
  virtual std::string_view title() const = 0;

  // Sets up the game for `participants` (join order) and enters the first phase without
  // broadcasting it: the room sends the secrets first, then the state.
  virtual void begin(ModeHost& host, const std::vector<int>& participants) = 0;
  virtual void tick(ModeHost& host) = 0;
  // A "karar" from a participant; `v` is unchecked client input.
  virtual void decide(ModeHost& host, int id, const json& v) = 0;
  // A participant lost its seat for good (left or rejoin window over).
  virtual void player_left(ModeHost&, int) {}

  // Mode fields of "oyun" (the room adds t, task, phase, title, kalan, kalan_ms, round, players).
  virtual json state_fields() const { return json::object(); }
  // Mode fields of this participant's "gizli" (the room adds t, task, round, puan).
  virtual json secret(int id) const = 0;
  // Mode keys of every "sonuc", and this participant's "ben" (with msg or msg_k).
  virtual json result_fields() const { return json::object(); }
  virtual json result_for(int id) const = 0;
  // Points of the game per player id.
  virtual std::map<int, int> points() const = 0;
  // The state's `players`: by default every participant in its fixed order.
  virtual std::vector<int> players() const { return participants_; }
  // Whether the cell doors may be moved in the current phase.
  virtual bool doors_open() const { return false; }
  // Seconds after which a bot answers a call in this game; nullopt = bots never answer.
  virtual std::optional<double> bot_answer_delay() const { return std::nullopt; }

  // --- the telephone as the game shows it; the defaults are the plain telephone ---
  // The seat a dialled id rings; nullopt hangs the caller up at once.
  virtual std::optional<int> dial_target(int caller, int to) const {
    (void)caller;
    return to;
  }
  // The id `viewer` is shown for its call partner `other` in "caliyor" and "baglandi", and tags
  // the partner's voice frames with while the call lasts; `viewer_called` says who dialled.
  virtual int shown_id(int viewer, int other, bool viewer_called) const {
    (void)viewer;
    (void)viewer_called;
    return other;
  }
  // Whether the ringing of a phone is heard by everyone (the bell in the corridor) or only by the
  // one called.
  virtual bool ring_for_all() const { return true; }
  // Ids "hatlar" carries besides the busy seats' own.
  virtual std::vector<int> extra_busy_ids(const std::vector<int>& busy) const {
    (void)busy;
    return {};
  }
  // Seconds a bot stays in a call before it hangs up.
  virtual double bot_call_length() const { return 8.0; }

  const std::string& phase() const { return phase_; }
  double phase_end() const { return phase_end_; }
  bool finished() const { return finished_; }
  const std::vector<int>& participants() const { return participants_; }
  bool takes_part(int id) const;

  // A message the game writes, checked against its book (a slip is logged, the message still goes).
  static json written(const protocol::Message& m, json body);
  // An event of the game's book: {"t": "olay", "task", "tur", ...fields}.
  json event(std::string_view tur, json fields) const;
  // A decision read through the game's book; nothing when it does not fit.
  std::optional<json> read_karar(const json& v) const;

 protected:
  // Enters a phase lasting `seconds` (times the match's scale unless the client times it itself).
  void enter(ModeHost& host, std::string phase, double seconds, bool scaled = true,
             bool announce = true);
  void finish() { finished_ = true; }
  bool phase_over(const ModeHost& host) const { return host.now() >= phase_end_; }

  std::vector<int> participants_;

 private:
  std::string phase_;
  double phase_end_ = 0;
  bool finished_ = false;
};

struct ModeInfo {
  std::string_view task;
  std::string_view title;
  int min_humans;    // the default list skips a game needing more humans than the room has
  bool implemented;  // only implemented games can be played
};

const std::vector<ModeInfo>& mode_table();
const ModeInfo* mode_info(std::string_view task);
std::unique_ptr<Mode> make_mode(std::string_view task);

// Factories of the games of this folder.
std::unique_ptr<Mode> make_tahta();
std::unique_ptr<Mode> make_devre();
std::unique_ptr<Mode> make_c4();
std::unique_ptr<Mode> make_ortalama();
std::unique_ptr<Mode> make_yalanci();
std::unique_ptr<Mode> make_kimkim();
std::unique_ptr<Mode> make_kacis();
std::unique_ptr<Mode> make_projektor();
std::unique_ptr<Mode> make_rulet();

}  // namespace volkaro::server
