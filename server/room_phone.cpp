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
  json ids = json::array();
  for (auto& p : players_)
    if (p->line != Line::Idle) ids.push_back(p->id);
  return ids;
}

void Room::push_lines() { broadcast({{"t", "hatlar"}, {"ids", busy_lines()}}); }

std::optional<std::pair<int, double>> Room::call_of(int id) const {
  const Player* p = find(id);
  if (!p || p->line != Line::Call) return std::nullopt;
  return std::make_pair(p->peer, p->line_since);
}

void Room::phone_dial(Player& p, const json& m) {
  if (p.line != Line::Idle) return;
  const int to = m["to"];
  Player* target = find(to);
  auto hang_up = [&] { send_to(p, {{"t", "kapandi"}}); };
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
  p.line = Line::Dialing;
  p.peer = target->id;
  p.line_since = t;
  target->line = Line::Ringing;
  target->peer = p.id;
  target->line_since = t;
  target->ring_deadline = t + RING_S;
  if (target->bot) {
    auto delay = (stage_ == Stage::Game && mode_) ? mode_->bot_answer_delay() : std::nullopt;
    target->bot_action_at = t + (delay ? *delay : BOT_RING_S);
  } else {
    send_to(*target, {{"t", "caliyor"}, {"from", p.id}});
  }
  broadcast({{"t", "zil"}, {"cell", target->cell}, {"on", true}});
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
  broadcast({{"t", "zil"}, {"cell", p.cell}, {"on", false}});
  p.line = caller->line = Line::Call;
  p.line_since = caller->line_since = t;
  if (p.bot) p.bot_action_at = t + BOT_CALL_S;
  if (ctx_.accounts && !caller->bot && !caller->account_key.empty()) ctx_.accounts->call_made(caller->account_key);
  send_to(*caller, {{"t", "baglandi"}, {"with", p.id}});
  send_to(p, {{"t", "baglandi"}, {"with", caller->id}});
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
  if (ringing) broadcast({{"t", "zil"}, {"cell", ringing->cell}, {"on", false}});
  if (linked) {
    if (tell_peer) send_to(*q, {{"t", "kapandi"}});
    q->line = Line::Idle;
    q->peer = 0;
  }
  p.line = Line::Idle;
  p.peer = 0;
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
    if (p->line == Line::Ringing) broadcast({{"t", "zil"}, {"cell", p->cell}, {"on", false}});
    if (p->line != Line::Idle) any = true;
    p->line = Line::Idle;
    p->peer = 0;
  }
  if (any) push_lines();
}

}  // namespace volkaro::server
