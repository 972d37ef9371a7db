// The telephone between players: each seat's line is idle, dialling, ringing or in a call.
#include <algorithm>

#include "server/room.h"

#include "server/accounts.h"

namespace volkaro::server {

namespace {
constexpr double RING_S = 30.0;
constexpr double BOT_RING_S = 5.0;
constexpr double BOT_CALL_S = 8.0;
}  // namespace

json Room::busy_lines() const {
  std::vector<int> busy;
  for (auto& p : players_)
    if (p->line != Line::Idle) busy.push_back(p->id);
  json ids = busy;
  if (const Mode* m = phone_mode())
    for (int extra : m->extra_busy_ids(busy)) ids.push_back(extra);
  return ids;
}

// The bell of a ringing phone: heard in the corridor, or only by the one called when the game
// hides who is rung.
void Room::ring(const Player& target, bool on) {
  json m = {{"t", "zil"}, {"cell", target.cell}, {"on", on}};
  const Mode* mode = phone_mode();
  if (!mode || mode->ring_for_all())
    broadcast(m);
  else
    send(target.id, m);
}

void Room::dial(int from, int to) {
  if (Player* p = find(from)) phone_dial(*p, {{"t", "ara"}, {"to", to}});
}

void Room::hang_up(int id) {
  if (Player* p = find(id); p && p->line != Line::Idle) phone_end(*p, true);
}

void Room::push_lines() { broadcast({{"t", "hatlar"}, {"ids", busy_lines()}}); }

std::optional<std::pair<int, double>> Room::call_of(int id) const {
  const Player* p = find(id);
  if (!p || p->line != Line::Call) return std::nullopt;
  return std::make_pair(p->peer, p->line_since);
}

void Room::phone_dial(Player& p, const json& m) {
  if (p.line != Line::Idle) return;
  int to = m["to"];
  auto hang_up = [&] { send_to(p, {{"t", "kapandi"}}); };
  if (const Mode* mode = phone_mode()) {
    auto seat = mode->dial_target(p.id, to);
    if (!seat) return hang_up();
    to = *seat;
  }
  Player* target = find(to);
  // Phones exist only in the cells, during a match; during a game only between its players.
  if (!match_running() || !target || target == &p || (!target->bot && !target->connected())) return hang_up();
  if (stage_ == Stage::Game && mode_) {
    auto ps = mode_->players();
    auto in = [&](int id) { return std::find(ps.begin(), ps.end(), id) != ps.end(); };
    if (!in(to) || !in(p.id)) return hang_up();
  }
  // A blocked pair never reaches each other: the line just sounds busy.
  if (target->line != Line::Idle || p.blocked.count(target->id) || target->blocked.count(p.id)) {
    send_to(p, {{"t", "mesgul"}});
    return;
  }
  double t = now();
  const Mode* mode = phone_mode();
  p.line = Line::Dialing;
  p.peer = target->id;
  p.line_since = t;
  p.peer_shown = mode ? mode->shown_id(p.id, target->id, true) : target->id;
  target->line = Line::Ringing;
  target->peer = p.id;
  target->line_since = t;
  target->peer_shown = mode ? mode->shown_id(target->id, p.id, false) : p.id;
  target->ring_deadline = t + RING_S;
  if (target->bot) {
    auto delay = (stage_ == Stage::Game && mode_) ? mode_->bot_answer_delay() : std::nullopt;
    target->bot_action_at = t + (delay ? *delay : BOT_RING_S);
  } else {
    send_to(*target, {{"t", "caliyor"}, {"from", target->peer_shown}});
  }
  ring(*target, true);
  push_lines();
}

void Room::phone_answer(Player& p) {
  if (p.line != Line::Ringing) return;
  Player* caller = find(p.peer);
  if (!caller || caller->line != Line::Dialing || caller->peer != p.id) {
    phone_end(p, false);
    return;
  }
  double t = now();
  ring(p, false);
  p.line = caller->line = Line::Call;
  p.line_since = caller->line_since = t;
  const Mode* mode = phone_mode();
  const double call_s = mode ? mode->bot_call_length() : BOT_CALL_S;
  if (p.bot) p.bot_action_at = t + call_s;
  if (caller->bot) caller->bot_action_at = t + call_s;
  if (ctx_.accounts && !caller->bot && !caller->account_key.empty()) ctx_.accounts->call_made(caller->account_key);
  send_to(*caller, {{"t", "baglandi"}, {"with", caller->peer_shown}});
  send_to(p, {{"t", "baglandi"}, {"with", p.peer_shown}});
  push_lines();
}

void Room::phone_hangup(Player& p) {
  if (p.line == Line::Idle) {
    send_to(p, {{"t", "kapandi"}});  // harmless; lets a confused client settle
    return;
  }
  phone_end(p, true);
}

// Ends p's line and its peer's: the peer hears "kapandi", a ringing phone stops.
void Room::phone_end(Player& p, bool tell_peer) {
  Player* q = find(p.peer);
  bool linked = q && q->peer == p.id && q->line != Line::Idle;
  Player* ringing = p.line == Line::Ringing ? &p : (linked && q->line == Line::Ringing ? q : nullptr);
  if (ringing) ring(*ringing, false);
  if (linked) {
    if (tell_peer) send_to(*q, {{"t", "kapandi"}});
    q->line = Line::Idle;
    q->peer = 0;
    q->peer_shown = 0;
  }
  p.line = Line::Idle;
  p.peer = 0;
  p.peer_shown = 0;
  push_lines();
}

void Room::phone_tick() {
  double t = now();
  for (size_t i = 0; i < players_.size(); ++i) {
    Player& p = *players_[i];
    if (p.line == Line::Ringing && !p.bot && t >= p.ring_deadline) {
      send_to(p, {{"t", "kapandi"}});
      phone_end(p, true);
    } else if (p.bot && p.line == Line::Ringing && t >= p.bot_action_at) {
      auto delay = (stage_ == Stage::Game && mode_) ? mode_->bot_answer_delay() : std::nullopt;
      if (delay)
        phone_answer(p);
      else
        phone_end(p, true);
    } else if (p.bot && p.line == Line::Call && t >= p.bot_action_at) {
      phone_end(p, true);
    }
  }
}

// A match's end or abort clears every call silently: clients end theirs locally.
void Room::clear_calls() {
  bool any = false;
  for (auto& p : players_) {
    if (p->line == Line::Ringing) ring(*p, false);
    if (p->line != Line::Idle) any = true;
    p->line = Line::Idle;
    p->peer = 0;
    p->peer_shown = 0;
  }
  if (any) push_lines();
}

}  // namespace volkaro::server
