// The match loop: "basladi", one game after another with their results, the match table.
#include <algorithm>
#include <cmath>

#include "server/log.h"
#include "server/room.h"

#include "server/accounts.h"

namespace volkaro::server {

namespace {
constexpr double START_DELAY_S = 3.5;  // the clients' 3-2-1 count, not scaled
constexpr double RESULT_S = 8.0;
constexpr double FINAL_WAIT_S = 2.0;
// Sent to the clients as "donus" and used for lobby_return_end_. Unlike the two pauses above, it
// is not multiplied by scale_.
constexpr int LOBBY_RETURN_S = 30;
constexpr size_t DEFAULT_GAMES = 5;
}  // namespace

// A given list is played as it stands. An empty one is drawn from the implemented modes that need
// no more humans than are present, shuffled and cut to five.
void Room::start_match(std::vector<std::string> games, double scale) {
  if (games.empty()) {
    int humans = human_count();
    for (const auto& m : mode_table())
      if (m.implemented && m.min_humans <= humans) games.emplace_back(m.task);
    // With too few humans for any mode, the minimum is ignored rather than leaving the match
    // without games.
    if (games.empty())
      for (const auto& m : mode_table())
        if (m.implemented) games.emplace_back(m.task);
    std::shuffle(games.begin(), games.end(), rng());
    if (games.size() > DEFAULT_GAMES) games.resize(DEFAULT_GAMES);
  }
  scale_ = std::clamp(scale, 0.05, 2.0);
  // Runs before rows_ is built, so the added bots get rows too. It ends at the head limit or when
  // no cell is free.
  if (settings_.botla)
    while (head_count() < settings_.max && free_cell() >= 0) add_bot(true);
  for (auto& p : players_) {
    if (!p->bot) p->ready = false;
    p->ms = false;
  }
  games_ = std::move(games);
  game_index_ = 0;
  rows_.clear();
  for (auto& p : players_) rows_[p->id] = MatchRow{p->id, p->name, p->look, 0, 0, p->join_order, {}, false};
  doors_.fill(false);
  countdown_end_ = 0;
  lobby_return_end_ = 0;
  stage_ = Stage::Starting;
  stage_end_ = now() + START_DELAY_S;
  log_line("room " + code_ + " match started with " + std::to_string(games_.size()) + " games");
  broadcast({{"t", "basladi"}});
  send_players();
}

// mode_ stays set after end_game until the next begin_game, so a resend during the result pause
// still carries the finished game's fields.
json Room::secret_for(int id) const {
  json g = {{"t", "gizli"}, {"round", static_cast<int>(game_index_) + 1}, {"puan", score_of(id)}};
  if (mode_) {
    g["task"] = mode_->task();
    json fields = mode_->secret(id);  // kept alive: items() does not own it
    if (const auto* book = protocol::mode_book(mode_->task())) fields = Mode::written(book->gizli, std::move(fields));
    for (auto& [k, v] : fields.items()) g[k] = v;
  }
  return g;
}

void Room::resend_secret(int id) { send(id, secret_for(id)); }

// Only a running game is asked for its state. In the other stages the stored between_state_ is
// sent, timed by stage_end_.
json Room::game_state() const {
  json s;
  double end = 0;
  if (stage_ == Stage::Game && mode_) {
    s = mode_->state_fields();
    if (const auto* book = protocol::mode_book(mode_->task())) s = Mode::written(book->oyun, std::move(s));
    // Set after the mode's own fields, so these shared keys win if a mode uses the same names.
    s["t"] = "oyun";
    s["task"] = mode_->task();
    s["phase"] = mode_->phase();
    s["title"] = mode_->title();
    s["round"] = static_cast<int>(game_index_) + 1;
    s["players"] = mode_->players();
    end = mode_->phase_end();
  } else {
    s = between_state_;
    end = stage_end_;
  }
  // A deadline already past gives 0, never a negative time. With 7.25 s left, kalan is 7.3 and
  // kalan_ms is 7250.
  double left = std::max(0.0, end - now());
  s["kalan"] = std::round(left * 10.0) / 10.0;
  s["kalan_ms"] = static_cast<int64_t>(left * 1000.0);
  return s;
}

void Room::state_changed() {
  if (stage_ == Stage::Game) broadcast(game_state());
}

void Room::begin_game() {
  mode_ = make_mode(games_[game_index_]);
  if (!mode_) {
    abort_match("unknown game");
    return;
  }
  std::vector<int> participants;
  for (auto& p : players_) {
    participants.push_back(p->id);
    // operator[] inserts a blank row for a player who has none, and id 0 marks it as still to be
    // filled in.
    auto& row = rows_[p->id];
    if (row.id == 0) row = MatchRow{p->id, p->name, p->look, 0, 0, p->join_order, {}, false};
  }
  // Games missed count as 0. A player new in the third game (index 2) gets p = {0, 0}, so the
  // columns still line up.
  for (auto& [id, row] : rows_) row.p.resize(game_index_, 0);
  // Set before begin(), because state_changed() sends nothing outside the Game stage.
  stage_ = Stage::Game;
  mode_->begin(*this, participants);
  log_line("room " + code_ + " game " + std::to_string(game_index_ + 1) + " " + std::string(mode_->task()));
  for (int id : participants) send(id, secret_for(id));
  broadcast(game_state());
}

void Room::end_game() {
  auto pts = mode_->points();
  int best = 0;
  // best starts at 0, and the win check below needs it above 0, so a game where nobody scored has
  // no winner. Ties share the win: with 3, 3 and 1 points, both threes gain one.
  for (int id : mode_->participants()) best = std::max(best, pts[id]);
  for (auto& [id, row] : rows_) {
    int got = pts.count(id) ? pts[id] : 0;
    // Pads before the push, so the new result lands at index game_index_.
    row.p.resize(game_index_, 0);
    row.p.push_back(got);
    row.score += got;
    if (best > 0 && got == best && mode_->takes_part(id)) ++row.wins;
  }
  bool last = game_index_ + 1 >= games_.size();
  std::string next;
  if (!last)
    if (auto* info = mode_info(games_[game_index_ + 1])) next = info->title;
  // At scale 0.5 the pause is 4 s. After the last game the clients are told 0, and the Ending
  // stage waits FINAL_WAIT_S instead.
  double pause = last ? 0.0 : RESULT_S * scale_;
  json common = mode_->result_fields();
  if (const auto* book = protocol::mode_book(mode_->task())) common = Mode::written(book->sonuc, std::move(common));
  common["t"] = "sonuc";
  common["task"] = mode_->task();
  common["title"] = mode_->title();
  common["round"] = static_cast<int>(game_index_) + 1;
  common["rounds"] = static_cast<int>(games_.size());
  common["sonraki"] = next;
  common["sonuc_sure"] = std::round(pause * 10.0) / 10.0;
  common["players"] = mode_->players();
  for (auto& p : players_) {
    if (!p->connected()) continue;
    // A copy for each player, so that "ben" holds only the receiver's own result.
    json s = common;
    if (mode_->takes_part(p->id)) s["ben"] = mode_->result_for(p->id);
    send_to(*p, s);
  }
  between_state_ = {{"t", "oyun"},    {"task", mode_->task()},      {"phase", "sonuc"},
                    {"title", mode_->title()}, {"sonraki", next},   {"players", mode_->players()},
                    {"round", static_cast<int>(game_index_) + 1}};
  if (last) {
    stage_ = Stage::Ending;
    stage_end_ = now() + FINAL_WAIT_S * scale_;
  } else {
    stage_ = Stage::Between;
    stage_end_ = now() + pause;
    // game_state() reads stage_, stage_end_ and between_state_, so all three must be set before
    // this.
    broadcast(game_state());
  }
}

void Room::finish_match() {
  // Players still seated get their current name and look in the table; rows of those gone keep the
  // last ones stored.
  for (auto& p : players_) {
    auto it = rows_.find(p->id);
    if (it != rows_.end()) {
      it->second.name = p->name;
      it->second.look = p->look;
    }
  }
  std::vector<MatchRow> table;
  for (auto& [id, row] : rows_) {
    table.push_back(row);
    table.back().p.resize(games_.size(), 0);
  }
  // Score first, then wins, then the earlier join: 10 points with 2 wins ranks above 10 points
  // with 1.
  std::sort(table.begin(), table.end(), [](const MatchRow& a, const MatchRow& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.wins != b.wins) return a.wins > b.wins;
    return a.join_order < b.join_order;
  });
  json rows = json::array();
  for (auto& r : table)
    rows.push_back({{"id", r.id}, {"name", r.name}, {"score", r.score}, {"p", r.p}, {"g", r.look}, {"left", r.left}});
  json oyunlar = json::array();
  for (auto& g : games_) {
    auto* info = mode_info(g);
    oyunlar.push_back({{"ad", info ? info->title : g}, {"task", g}});
  }
  json bitti = {{"t", "bitti"},
                {"winner", table.empty() ? 0 : table.front().id},
                {"rounds", static_cast<int>(games_.size())},
                {"donus", LOBBY_RETURN_S},
                {"oyunlar", oyunlar},
                {"table", rows}};
  log_line("room " + code_ + " match over");
  broadcast(bitti);
  if (ctx_.accounts) {
    std::vector<MatchOutcome> outcomes;
    int humans = 0;
    for (auto& r : table) {
      // Someone whose seat is gone is neither counted nor credited. If the top row is a bot's or a
      // departed player's, no outcome carries the win.
      const Player* p = find(r.id);
      if (!p || p->bot) continue;
      ++humans;
      if (!p->account_key.empty()) outcomes.push_back({p->account_key, !table.empty() && table.front().id == r.id, r.score});
    }
    ctx_.accounts->match_over(outcomes, humans);
  }
  // Must follow the table and the account report: it clears rows_ and removes players that find()
  // still had to see.
  back_to_lobby_cleanup();
  for (auto& p : players_) {
    if (p->bot) continue;
    p->ms = true;
    p->ready = false;
  }
  lobby_return_end_ = now() + LOBBY_RETURN_S;
  send_players();
}

// Shared by a finished and an aborted match. The stage changes and the mode goes first, so a
// seat_lost_in_match() during the removals below finds no game to abort.
void Room::back_to_lobby_cleanup() {
  stage_ = Stage::Lobby;
  mode_.reset();
  rows_.clear();
  doors_.fill(false);
  clear_calls();
  // The ids are gathered first, as removing a player inside the loop would change the list being
  // walked.
  std::vector<int> fill;
  for (auto& p : players_)
    if (p->fill_bot) fill.push_back(p->id);
  for (int id : fill) {
    remove_player(id);
    broadcast({{"t", "ayrildi"}, {"id", id}});
  }
  // Seats held for a rejoin end with the match: the client returns to the lobby by itself.
  std::vector<int> held;
  for (auto& p : players_)
    if (p->kopuk) held.push_back(p->id);
  for (int id : held) remove_for_good(id);
}

// Ends the match without a table or account report. Outside a match it does nothing, so a repeated
// call is harmless.
void Room::abort_match(const std::string& why) {
  if (!match_running()) return;
  log_line("room " + code_ + " match ended early: " + why);
  back_to_lobby_cleanup();
  for (auto& p : players_) {
    if (p->bot) continue;
    p->ready = false;
    p->ms = false;
  }
  json list = player_list();
  for (auto& p : players_)
    send_to(*p, {{"t", "lobi"}, {"id", p->id}, {"cell", p->cell}, {"host", p->host}, {"players", list}});
  update_public_countdown();
}

void Room::seat_lost_in_match(int id) {
  auto it = rows_.find(id);
  // The row is kept and only marked, so the player still appears in the final table.
  if (it != rows_.end()) it->second.left = true;
  if (stage_ == Stage::Game && mode_) {
    mode_->player_left(*this, id);
    bool human_left = false;
    for (int pid : mode_->participants()) {
      const Player* p = find(pid);
      if (p && !p->bot) human_left = true;
    }
    // Stops a game that only bots would play on while humans are still in the room.
    if (!human_left && has_humans()) abort_match("no player left in the game");
  }
}

void Room::match_tick() {
  double t = now();
  switch (stage_) {
    case Stage::Starting:
      if (t >= stage_end_) begin_game();
      break;
    case Stage::Game:
      mode_->tick(*this);
      // The tick may have ended the match through abort_match(), which resets mode_, so stage and
      // pointer are checked again.
      if (stage_ == Stage::Game && mode_ && mode_->finished()) end_game();
      break;
    case Stage::Between:
      if (t >= stage_end_) {
        // Stays in range, because end_game() enters Between only when another game follows.
        ++game_index_;
        begin_game();
      }
      break;
    case Stage::Ending:
      if (t >= stage_end_) finish_match();
      break;
    case Stage::Lobby:
      break;
  }
}

}  // namespace volkaro::server
