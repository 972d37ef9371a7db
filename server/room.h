#pragma once
// One room: its seats, the lobby rules, the relays, the telephone and the match loop.
// A room runs on one strand of the server's (with its sockets and its ticks); nothing here locks.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/conn.h"
#include "server/modes/mode.h"

namespace volkaro::server {

class Accounts;

// What rooms share with the server.
struct RoomContext {
  std::mt19937_64* rng = nullptr;  // the room's own
  Accounts* accounts = nullptr;
  double default_scale = 1.0;
  std::string data_dir;
  double (*clock)() = nullptr;  // seconds, monotonic
#ifdef VOLKARO_TEST_HOOKS
  bool test_faults = false;     // "ariza" throws inside the room, to prove the room boundary holds
#endif
};

struct RoomSettings {
  std::string gor = "arkadas";
  int max = 8;
  std::string ad;
  bool botla = false;
};

// What the join query carried, already checked.
struct JoinRequest {
  std::string name;
  bool create = false;
  bool davet = false;
  int sv = 5;
  std::string rejoin;  // "tekrar"
  bool public_join = false;  // "acik"
  bool from_list = false;    // "liste"
  RoomSettings settings;
  bool has_settings = false;
  std::string account_key;
  std::string handle;
  std::string lang = "tr";
};

enum class Line { Idle, Dialing, Ringing, Call };

struct Player {
  int id = 0;
  std::string name, handle, account_key;
  json look = json::object();
  int cell = 0;
  bool host = false, ready = false, bot = false, ms = false, mk = false, kopuk = false;
  bool fill_bot = false;  // added by the room's bot fill, removed after the match
  int sv = 5;
  int join_order = 0;
  std::shared_ptr<Conn> conn;
  std::string rejoin_token;
  double drop_deadline = 0;  // seat held until then
  std::set<int> blocked;     // ids this player blocked (voice is cut both ways)
  json konum;                // last relayed position
  // Telephone.
  Line line = Line::Idle;
  int peer = 0;
  double line_since = 0;
  double ring_deadline = 0;
  double bot_action_at = 0;  // a called bot answers or hangs up then
  int peer_shown = 0;        // the id this player knows its partner by (tags the partner's voice)
  bool connected() const { return !bot && conn && !kopuk; }
};

// One row of the match-end table; kept when a player leaves.
struct MatchRow {
  int id = 0;
  std::string name;
  json look;
  int score = 0;
  int wins = 0;
  int join_order = 0;
  std::vector<int> p;
  bool left = false;
};

class Room : public ModeHost {
 public:
  Room(std::string code, RoomContext ctx);
  ~Room() override;

  const std::string& code() const { return code_; }
  const RoomSettings& settings() const { return settings_; }
  bool quick() const { return quick_; }
  void set_quick(bool q) { quick_ = q; }
  void set_settings(const RoomSettings& s) { settings_ = s; }

  // Joins a socket; returns false after refusing it (the socket is then closed).
  bool join(const std::shared_ptr<Conn>& conn, const JoinRequest& req, int& player_id);
  // The socket of a seat closed (not by "cik").
  void disconnected(int id, const Conn* conn);
  // Removes a seat at once (4001 takeover, "cik").
  void remove_for_good(int id, bool announce_as_left = true);
  void on_text(int id, const json& msg);
  void on_voice(int id, const std::string& frame);
  void tick();
  // Ends a running match and sends everyone back to the lobby.
  void abort_match(const std::string& why);

  bool has_humans() const;       // any human seat, connected or held
  bool match_running() const { return stage_ != Stage::Lobby; }
  int head_count() const { return static_cast<int>(players_.size()); }
  int human_count() const;
  const Player* host() const;
  const std::vector<std::unique_ptr<Player>>& players() const { return players_; }
  Player* find(int id);
  const Player* find(int id) const;
  Player* find_by_rejoin(const std::string& token);

  // ModeHost
  double now() const override { return ctx_.clock(); }
  double scale() const override { return scale_; }
  std::mt19937_64& rng() override { return *ctx_.rng; }
  void send(int id, const json& m) override;
  void broadcast(const json& m) override;
  void state_changed() override;
  void resend_secret(int id) override;
  std::string name_of(int id) const override;
  bool is_bot(int id) const override;
  bool is_seated(int id) const override { return find(id) != nullptr; }
  int score_of(int id) const override;
  std::optional<std::pair<int, double>> call_of(int id) const override;
  int cell_of(int id) const override;
  std::optional<Position> position_of(int id) const override;
  void dial(int from, int to) override;
  void hang_up(int id) override;

 private:
  enum class Stage { Lobby, Starting, Game, Between, Ending };
  // What the room does with one kind of client message, after its description read it.
  using Handler = void (*)(Room&, Player&, const json&);
  static const std::unordered_map<std::string, Handler>& handlers();

  // room.cpp
  json entry(const Player& p) const;
  json player_list() const;
  void send_players();
  void send_info(const std::string& bag, int id, const std::string& key, const std::string& arg,
                 int except = 0);
  void send_to(Player& p, const json& m);
  void send_except(int id, const json& m);
  int free_cell() const;
  int next_id();
  Player& add_bot(bool fill);
  void remove_player(int id);
  void welcome(Player& p, bool rejoined);
  void pick_host();
  void handle_profil(Player& p, const json& m);
  void handle_konum(Player& p, const json& m);
  void handle_kapi(Player& p, const json& m);
  void handle_oda_ayar(Player& p, const json& m);
  void handle_basla(Player& p, const json& m);
  void update_public_countdown();
  void report(const Player& p, const json& m);

  // room_phone.cpp
  void phone_dial(Player& p, const json& m);
  void phone_answer(Player& p);
  void phone_hangup(Player& p);
  void phone_end(Player& p, bool tell_peer);
  void phone_tick();
  void push_lines();
  json busy_lines() const;
  void clear_calls();
  // The game whose telephone rules apply now; nullptr outside a game.
  const Mode* phone_mode() const { return stage_ == Stage::Game ? mode_.get() : nullptr; }
  void ring(const Player& target, bool on);

  // room_match.cpp
  void start_match(std::vector<std::string> games, double scale);
  void begin_game();
  void end_game();
  void finish_match();
  json game_state() const;
  json secret_for(int id) const;
  void match_tick();
  void seat_lost_in_match(int id);
  void back_to_lobby_cleanup();

  std::string code_;
  RoomContext ctx_;
  RoomSettings settings_;
  bool quick_ = false;
  std::vector<std::unique_ptr<Player>> players_;  // join order
  int join_counter_ = 0;
  int last_id_ = 0;
  std::array<bool, 8> doors_{};

  // Public-room countdown.
  double countdown_end_ = 0;  // 0 = not counting
  int last_countdown_sent_ = -2;
  double last_drop_log_ = -1e9;  // when a malformed message was last logged

  // Match.
  Stage stage_ = Stage::Lobby;
  double stage_end_ = 0;
  double scale_ = 1.0;
  std::vector<std::string> games_;
  size_t game_index_ = 0;
  std::unique_ptr<Mode> mode_;
  std::map<int, MatchRow> rows_;
  double lobby_return_end_ = 0;
  json between_state_;
};

}  // namespace volkaro::server
