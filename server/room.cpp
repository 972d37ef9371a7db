/*
 * Turns client messages, voice frames and socket events into changes of the room's seats and
 * messages to its players. Text enters through on_text, which picks a handler by type and gives it
 * the message as the protocol description read it; the send helpers check outgoing messages in
 * wire. join and welcome set a seat up, while disconnected, tick and remove_for_good take it down.
 * tick also drives the telephone, the match and the lobby timers. Removing a seat destroys its
 * Player, so code that goes on after a removal works from copied ids and names.
 */
#include "server/room.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "server/accounts.h"
#include "server/log.h"
#include "server/look.h"
#include "server/text.h"
#include "protocol/room.h"

namespace volkaro::server {

namespace {

constexpr double SEAT_HOLD_S = 50.0;
constexpr double PUBLIC_COUNTDOWN_S = 30.0;
// Cells lie 6.6 m apart along z, centred on the block; a bot stands at this spot of its cell.
constexpr double CELL_SPACING = 6.6;
constexpr double BOT_SPOT_X = 0.3, BOT_SPOT_Z = 1.3;

const char* BOT_NAMES[] = {"Ayı", "Kartal", "Tilki", "Kurt", "Şahin", "Pars", "Yaban", "Kaplan",
                           "Atmaca", "Boz", "Doğan", "Çakal"};

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The text of a message to the game, checked against its description on the way out.
std::string wire(const json& m) {
  // The replace handler swaps invalid UTF-8 for a replacement character; the default one would
  // throw out of the send when a string holds a broken byte.
  return protocol::room_to_client().checked(m).dump(-1, ' ', false, json::error_handler_t::replace);
}

void protocol_log(const std::string& line) { log_line(line); }

}  // namespace

Room::Room(std::string code, RoomContext ctx) : code_(std::move(code)), ctx_(ctx) {
  scale_ = ctx_.default_scale;
  protocol::set_misfit_sink(&protocol_log);
}

Room::~Room() = default;

// ---- lookups ----------------------------------------------------------------------------------

Player* Room::find(int id) {
  for (auto& p : players_)
    if (p->id == id) return p.get();
  return nullptr;
}
const Player* Room::find(int id) const {
  for (auto& p : players_)
    if (p->id == id) return p.get();
  return nullptr;
}
Player* Room::find_by_rejoin(const std::string& token) {
  // An empty token is what a first-time join carries, so it must never match a seat.
  if (token.empty()) return nullptr;
  for (auto& p : players_)
    if (!p->bot && p->rejoin_token == token) return p.get();
  return nullptr;
}
bool Room::has_humans() const {
  return std::any_of(players_.begin(), players_.end(), [](auto& p) { return !p->bot; });
}
int Room::human_count() const {
  return static_cast<int>(std::count_if(players_.begin(), players_.end(), [](auto& p) { return !p->bot; }));
}
const Player* Room::host() const {
  for (auto& p : players_)
    if (p->host) return p.get();
  return nullptr;
}
std::string Room::name_of(int id) const {
  // A player who left has no seat any more but may still have a match-table row, which supplies
  // the name. An id with neither gives an empty string.
  if (auto* p = find(id)) return p->name;
  auto it = rows_.find(id);
  return it != rows_.end() ? it->second.name : std::string();
}
bool Room::is_bot(int id) const {
  auto* p = find(id);
  return p && p->bot;
}
int Room::cell_of(int id) const {
  const Player* p = find(id);
  return p ? p->cell : -1;
}

std::optional<Position> Room::position_of(int id) const {
  const Player* p = find(id);
  if (!p) return std::nullopt;
  // Bots send no "konum", so their place is computed from the cell. Cell 0 gives z = -3.5 * 6.6 +
  // 1.3 = -21.8 and cell 7 gives 3.5 * 6.6 + 1.3 = 24.4.
  if (p->bot) return Position{BOT_SPOT_X, (p->cell - 3.5) * CELL_SPACING + BOT_SPOT_Z, 0.0};
  // "konum" keeps what handle_konum relayed: `p` already clamped and rounded, `h` only when sent.
  const json& k = p->konum;
  // A player who has not sent a position yet still has the null json here, which means no position
  // rather than the origin.
  if (!k.is_object()) return std::nullopt;
  auto pos = k.find("p");
  if (pos == k.end() || !pos->is_array() || pos->size() != 2 || !(*pos)[0].is_number() || !(*pos)[1].is_number())
    return std::nullopt;
  Position at{(*pos)[0].get<double>(), (*pos)[1].get<double>(), 0.0};
  if (auto h = k.find("h"); h != k.end() && h->is_number()) at.h = h->get<double>();
  return at;
}

int Room::score_of(int id) const {
  auto it = rows_.find(id);
  return it != rows_.end() ? it->second.score : 0;
}

// ---- sending ----------------------------------------------------------------------------------

void Room::send_to(Player& p, const json& m) {
  if (p.connected()) p.conn->send_text(wire(m));
}
void Room::send(int id, const json& m) {
  if (auto* p = find(id)) send_to(*p, m);
}
void Room::broadcast(const json& m) {
  // The message is serialized once and the same immutable string is shared by the sockets, instead
  // of being built again for each listener.
  auto text = std::make_shared<const std::string>(wire(m));
  for (auto& p : players_)
    if (p->connected()) p->conn->send_text(text);
}
void Room::send_except(int id, const json& m) {
  auto text = std::make_shared<const std::string>(wire(m));
  for (auto& p : players_)
    if (p->id != id && p->connected()) p->conn->send_text(text);
}

json Room::entry(const Player& p) const {
  json e = {{"id", p.id},     {"name", p.name}, {"handle", p.handle}, {"g", p.look},
            {"cell", p.cell}, {"host", p.host}, {"r", p.bot ? true : p.ready},
            {"bot", p.bot},   {"ms", p.ms},     {"mk", p.mk},         {"kopuk", p.kopuk}};
  if (!p.bot) e["sv"] = p.sv;
  return e;
}
json Room::player_list() const {
  json l = json::array();
  for (auto& p : players_) l.push_back(entry(*p));
  return l;
}
void Room::send_players() { broadcast({{"t", "oyuncular"}, {"players", player_list()}}); }

void Room::send_info(const std::string& bag, int id, const std::string& key, const std::string& arg,
                     int except) {
  // The default `except` of 0 matches no seat, because next_id hands out ids from 1 up, so the
  // note then goes to all connected players.
  send_except(except, {{"t", "bilgi"}, {"bag", bag}, {"id", id}, {"m_k", json::array({json::array({key, json::array({arg})})})}});
}

// ---- seats ------------------------------------------------------------------------------------

int Room::free_cell() const {
  for (int c = 0; c < 8; ++c) {
    bool used = std::any_of(players_.begin(), players_.end(), [c](auto& p) { return p->cell == c; });
    if (!used) return c;
  }
  return -1;
}

int Room::next_id() {
  // Ids 1..98: 99 and above are virtual contact ids in one of the games. An id is not handed out
  // again while its seat or its match-table row exists.
  for (int k = 0; k < 98; ++k) {
    // The search starts just after the last id given, so a freed id comes back as late as
    // possible. After 5 the first try is 5 % 98 + 1 = 6; after 98 it wraps to 98 % 98 + 1 = 1. A
    // result of 0 means no id is free.
    int id = (last_id_ + k) % 98 + 1;
    if (!find(id) && !rows_.count(id)) {
      last_id_ = id;
      return id;
    }
  }
  return 0;
}

Player& Room::add_bot(bool fill) {
  auto p = std::make_unique<Player>();
  p->id = next_id();
  p->bot = true;
  p->fill_bot = fill;
  p->ready = true;
  p->cell = free_cell();
  p->join_order = ++join_counter_;
  std::set<std::string> taken;
  for (auto& q : players_) taken.insert(q->name);
  // Both ends of this distribution are inclusive, hence the size minus one as the last index.
  std::uniform_int_distribution<size_t> d(0, std::size(BOT_NAMES) - 1);
  // After 20 draws the last name stays even if it is taken, so the loop always ends and bot names
  // are not guaranteed to be unique. Nothing may use a name as a key; ids do that.
  for (int tries = 0; tries < 20; ++tries) {
    p->name = std::string("Bot ") + BOT_NAMES[d(rng())];
    if (!taken.count(p->name)) break;
  }
  auto& r = rng();
  // random_look draws 32-bit values, so the low half of each 64-bit number from the room's
  // generator is used.
  p->look = random_look([&r]() { return static_cast<uint32_t>(r()); });
  players_.push_back(std::move(p));
  return *players_.back();
}

void Room::pick_host() {
  // A host whose seat is only held after a drop still counts here and keeps the role until the
  // seat is removed.
  bool has = std::any_of(players_.begin(), players_.end(), [](auto& p) { return p->host && !p->bot; });
  if (has) return;
  // Seats are stored in join order, so the role passes to the human who has been in the room
  // longest.
  for (auto& p : players_) {
    if (!p->bot) {
      p->host = true;
      send_info("sahip", p->id, "Oda sahibi artık {0}.", p->name);
      log_line("room " + code_ + " host is now player " + std::to_string(p->id));
      return;
    }
  }
}

void Room::remove_player(int id) {
  auto it = std::find_if(players_.begin(), players_.end(), [id](auto& p) { return p->id == id; });
  if (it == players_.end()) return;
  Player& p = **it;
  // The call is ended while the seat is still in the list, so that the partner is told and is not
  // left on a line to a missing player.
  if (p.line != Line::Idle) phone_end(p, true);
  // Moving the pointer out keeps the Player alive until this function returns, so references to it
  // stay valid through the erase and the match's own handling below.
  auto keep = std::move(*it);
  players_.erase(it);
  // Ids are reused, so a block left behind would silence whoever is given this id next.
  for (auto& q : players_) q->blocked.erase(id);
  if (match_running()) seat_lost_in_match(id);
}

bool Room::join(const std::shared_ptr<Conn>& conn, const JoinRequest& req, int& player_id) {
  auto refuse = [&](const char* text) {
    conn->send_text(protocol::room_to_client().write("hata", {{"m", text}, {"m_k", json::array({text})}}).dump());
    conn->close(4000);
    return false;
  };
  // A rejoin with a token of a held seat takes the seat back.
  if (Player* held = find_by_rejoin(req.rejoin)) {
    // The old socket is closed and replaced at once. When its close is reported later,
    // disconnected sees that the seat has another socket and leaves it alone.
    if (held->conn && held->conn != conn) held->conn->close(4001);
    held->conn = conn;
    held->kopuk = false;
    held->sv = req.sv;
    player_id = held->id;
    log_line("room " + code_ + " player " + std::to_string(held->id) + " rejoined");
    welcome(*held, true);
    return true;
  }
  int limit = settings_.max;
  if (head_count() >= limit) {
    // In the lobby a human takes the place of a bot.
    if (!match_running()) {
      // Going from the back removes the bot that joined last. The loop must stop after the removal
      // because the erase invalidates its iterators. The others learn of it from the player list
      // that welcome sends.
      for (auto it = players_.rbegin(); it != players_.rend(); ++it) {
        if ((*it)->bot) {
          remove_player((*it)->id);
          break;
        }
      }
    }
    if (head_count() >= limit) return refuse("Oda dolu.");
  }
  int cell = free_cell();
  if (cell < 0) return refuse("Oda dolu.");
  int id = next_id();
  if (id == 0) return refuse("Oda dolu.");
  auto p = std::make_unique<Player>();
  p->id = id;
  p->name = req.name;
  p->handle = req.handle;
  p->account_key = req.account_key;
  p->cell = cell;
  p->sv = req.sv;
  p->join_order = ++join_counter_;
  p->conn = conn;
  // Evaluated before the new seat is added; afterwards has_humans would count the newcomer itself
  // and a room's first player would not become host.
  p->host = !has_humans();
  p->look = sanitize_look(json::object());
  players_.push_back(std::move(p));
  Player& me = *players_.back();
  player_id = id;
  // A block in either direction is recorded on the newcomer's side alone. That is enough because
  // on_voice looks at the blocked sets of both speaker and listener.
  if (ctx_.accounts && !me.account_key.empty())
    for (auto& q : players_)
      if (q.get() != &me && !q->bot && !q->account_key.empty() &&
          ctx_.accounts->blocked_either(me.account_key, q->account_key))
        me.blocked.insert(q->id);
  log_line("room " + code_ + " player " + std::to_string(id) + " joined (" +
           std::to_string(head_count()) + "/" + std::to_string(limit) + ")");
  welcome(me, false);
  return true;
}

void Room::welcome(Player& p, bool rejoined) {
  // A new token is made at every join and rejoin, so the token used to come back stops matching
  // and the client must keep the one from this message.
  p.rejoin_token = random_token(16);
  json w = {{"t", "hosgeldin"}, {"id", p.id},         {"cell", p.cell},
            {"host", p.host},   {"players", player_list()}, {"tekrar", p.rejoin_token},
            {"started", match_running()}};
  if (rejoined) w["geri"] = true;
  send_to(p, w);
  send_to(p, {{"t", "oda_ayar"}, {"gor", settings_.gor}, {"max", settings_.max}, {"ad", settings_.ad},
              {"botla", settings_.botla}});
  if (quick_) {
    // Whole seconds left, rounded up and never below 0: 12.2 s are reported as 13. A value of -1
    // says that no countdown is running.
    int s = countdown_end_ > 0 ? std::max(0, static_cast<int>(std::ceil(countdown_end_ - now()))) : -1;
    send_to(p, {{"t", "acik_oda"}, {"baslama", s}});
  }
  send_to(p, {{"t", "hatlar"}, {"ids", busy_lines()}});
  for (int c = 0; c < 8; ++c)
    if (doors_[c]) send_to(p, {{"t", "kapi"}, {"cell", c}, {"open", true}});
  // Nothing is sent while the match is still Starting. A rejoined player does not get the state
  // here, but can ask for it with "durum".
  if (match_running() && stage_ != Stage::Starting && !rejoined) send_to(p, game_state());
  send_except(p.id, {{"t", "oyuncular"}, {"players", player_list()}});
  if (rejoined)
    send_info("geri", p.id, "{0} geri bağlandı.", p.name, p.id);
  else
    send_info("katildi", p.id, "{0} odaya katıldı.", p.name, p.id);
  // Comes last because it can start the match at once, and by then the newcomer has its id, seat
  // and settings.
  update_public_countdown();
}

void Room::disconnected(int id, const Conn* conn) {
  Player* p = find(id);
  if (!p || p->conn.get() != conn) return;  // already replaced by a rejoin
  // During a match the seat, with its cell and id, is held for SEAT_HOLD_S so that a rejoin can
  // take it back; tick removes it when the time is up. In the lobby the seat is freed immediately.
  if (match_running()) {
    p->conn.reset();
    p->kopuk = true;
    p->drop_deadline = now() + SEAT_HOLD_S;
    if (p->line != Line::Idle) phone_end(*p, true);
    log_line("room " + code_ + " player " + std::to_string(id) + " dropped, seat held");
    send_players();
    send_info("koptu", id, "{0} bağlantısı koptu, bekleniyor…", p->name);
    return;
  }
  log_line("room " + code_ + " player " + std::to_string(id) + " dropped in the lobby");
  remove_for_good(id);
}

void Room::remove_for_good(int id, bool announce) {
  Player* p = find(id);
  if (!p) return;
  // The name is copied and the stage read before the removal: the Player is gone afterwards, and
  // the match reacts to the lost seat inside remove_player, yet the notice below should describe
  // the moment of leaving.
  std::string name = p->name;
  bool in_match = match_running();
  remove_player(id);
  pick_host();
  if (announce) {
    broadcast({{"t", "ayrildi"}, {"id", id}});
    send_players();
    if (in_match)
      send_info("cikti", id, "{0} oyundan çıktı.", name);
    else
      send_info("ayrildi", id, "{0} odadan ayrıldı.", name);
  }
  log_line("room " + code_ + " player " + std::to_string(id) + " left");
  // Bots alone do not keep a room going. Clearing the seats also invalidates the Player references
  // of callers, which is why tick checks has_humans and returns after a removal.
  if (!has_humans()) {
    // The room is deleted by the server; stop its match quietly.
    mode_.reset();
    stage_ = Stage::Lobby;
    players_.clear();
    return;
  }
  update_public_countdown();
}

// ---- messages ---------------------------------------------------------------------------------

void Room::on_text(int id, const json& m) {
  Player* pp = find(id);
  if (!pp || !pp->connected()) return;
  const std::string t = protocol::Book::type_of(m);
#ifdef VOLKARO_TEST_HOOKS
  if (ctx_.test_faults && t == "ariza") throw std::runtime_error("injected fault");
#endif
  // The type is looked up before the message is read, so an unknown type costs no validation and
  // writes no log line.
  auto h = handlers().find(t);
  if (h == handlers().end()) return;  // unknown types are ignored
  std::string why;
  auto d = protocol::room_to_server().read(m, &why);
  if (!d) {
    // One line per drop, at most one a second per room: a broken client must not fill the log.
    if (now() - last_drop_log_ >= 1.0) {
      last_drop_log_ = now();
      log_line("room " + code_ + " malformed \"" + t + "\" from player " + std::to_string(id) + " dropped (" + why + ")");
    }
    return;
  }
  h->second(*this, *pp, *d);
}

// Each handler gets the message as its description read it (protocol/room.cpp).
const std::unordered_map<std::string, Room::Handler>& Room::handlers() {
  // Built once, on first use, and shared by all rooms. Initialization of a local static is
  // thread-safe and the table is constant afterwards, so rooms on different threads can read it
  // without a lock.
  static const std::unordered_map<std::string, Handler> table = {
      {"konum", [](Room& r, Player& p, const json& m) { r.handle_konum(p, m); }},
      {"profil", [](Room& r, Player& p, const json& m) { r.handle_profil(p, m); }},
      {"hazir", [](Room& r, Player& p, const json& m) {
         if (r.match_running()) return;
         p.ready = m["on"].get<bool>();
         r.send_players();
         r.update_public_countdown();
       }},
      {"basla", [](Room& r, Player& p, const json& m) { r.handle_basla(p, m); }},
      {"bot_ekle", [](Room& r, Player& p, const json&) {
         // The checks for head count and free cell come first because add_bot itself does not test
         // either and takes whatever free_cell returns.
         if (!p.host || r.match_running() || r.head_count() >= r.settings_.max || r.free_cell() < 0) return;
         r.add_bot(false);
         r.send_players();
         r.update_public_countdown();
       }},
      {"bot_cikar", [](Room& r, Player& p, const json&) {
         if (!p.host || r.match_running()) return;
         for (auto it = r.players_.rbegin(); it != r.players_.rend(); ++it) {
           if ((*it)->bot) {
             // The id is copied because remove_player destroys the bot, while the "ayrildi"
             // message still needs it.
             int bid = (*it)->id;
             r.remove_player(bid);
             r.broadcast({{"t", "ayrildi"}, {"id", bid}});
             r.send_players();
             r.update_public_countdown();
             return;
           }
         }
       }},
      {"emote", [](Room& r, Player& p, const json& m) {
         const std::string& s = m["e"].get_ref<const std::string&>();
         if (s != "dur" && !known_emote(s)) return;
         r.send_except(p.id, {{"t", "emote"}, {"id", p.id}, {"e", s}});
       }},
      {"karar", [](Room& r, Player& p, const json& m) {
         // Decisions count only inside a running game and from players who take part in it, so a
         // late message or one from an onlooker does not reach the mode.
         if (r.stage_ == Stage::Game && r.mode_ && r.mode_->takes_part(p.id)) r.mode_->decide(r, p.id, m["v"]);
       }},
      {"tekrar", [](Room& r, Player& p, const json&) {
         if (p.ms) {
           p.ms = false;
           r.send_players();
         }
       }},
      {"hatlar", [](Room& r, Player& p, const json&) { r.send_to(p, {{"t", "hatlar"}, {"ids", r.busy_lines()}}); }},
      {"durum", [](Room& r, Player& p, const json&) {
         if (!r.match_running() || r.stage_ == Stage::Starting) return;
         // The public state goes to whoever asks, but the secret is added only for a player who
         // takes part in the current game.
         r.send_to(p, r.game_state());
         if (r.stage_ == Stage::Game && r.mode_ && r.mode_->takes_part(p.id)) r.send_to(p, r.secret_for(p.id));
       }},
      {"kapi", [](Room& r, Player& p, const json& m) { r.handle_kapi(p, m); }},
      {"ara", [](Room& r, Player& p, const json& m) { r.phone_dial(p, m); }},
      {"cevap", [](Room& r, Player& p, const json&) { r.phone_answer(p); }},
      {"kapat", [](Room& r, Player& p, const json&) { r.phone_hangup(p); }},
      {"mik", [](Room& r, Player& p, const json& m) {
         p.mk = m["kapali"].get<bool>();
         r.broadcast({{"t", "mik"}, {"id", p.id}, {"kapali", p.mk}});
       }},
      {"oda_ayar", [](Room& r, Player& p, const json& m) { r.handle_oda_ayar(p, m); }},
      {"sikayet", [](Room& r, Player& p, const json& m) { r.report(p, m); }},
      {"engelle", [](Room& r, Player& p, const json& m) { r.report(p, m); }},
      {"cik", [](Room& r, Player& p, const json&) { r.remove_for_good(p.id); }},
  };
  return table;
}

void Room::handle_profil(Player& p, const json& m) {
  bool changed = false;
  if (m.contains("ad")) {
    std::string n = clean_text(protocol::text_of(m, "ad"), 20);
    // A name that is empty after cleaning is ignored and the old one stays. Unchanged values cause
    // no broadcast, so repeating the same profile costs the others nothing.
    if (!n.empty() && n != p.name) {
      p.name = n;
      changed = true;
    }
  }
  if (m.contains("g")) {
    json look = sanitize_look(m["g"]);
    if (look != p.look) {
      p.look = std::move(look);
      changed = true;
    }
  }
  if (changed) send_players();
}

void Room::handle_konum(Player& p, const json& m) {
  const json& pos = m["p"];
  json out = {{"t", "konum"},
              {"id", p.id},
              {"p", json::array({round2(std::clamp(pos[0].get<double>(), -500.0, 500.0)),
                                 round2(std::clamp(pos[1].get<double>(), -500.0, 500.0))})},
              {"y", round2(m["y"].get<double>())},
              {"o", m["o"]},
              {"c", m["c"]},
              {"k", m["k"]}};
  if (m.contains("h")) out["h"] = round2(m["h"].get<double>());
  // Must come before the move below, which leaves `out` without its contents.
  send_except(p.id, out);
  p.konum = std::move(out);  // ten times a second a seat: kept without a copy
}

void Room::handle_kapi(Player& p, const json& m) {
  const int cell = m["cell"];
  // Doors move only in the cell block while no game keeps them shut.
  bool allowed = false;
  if (match_running())
    allowed = stage_ != Stage::Game || (mode_ && mode_->doors_open());
  else
    allowed = p.ms;
  if (!allowed) return;
  bool open = m["open"].get<bool>();
  // Remembered so that welcome can show the open doors to a player who joins later.
  doors_[cell] = open;
  send_except(p.id, {{"t", "kapi"}, {"cell", cell}, {"open", open}});
}

void Room::handle_oda_ayar(Player& p, const json& m) {
  if (!p.host || match_running()) return;
  RoomSettings s = settings_;
  if (m.contains("gor")) s.gor = protocol::text_of(m, "gor") == "herkes" ? "herkes" : "arkadas";
  if (auto mx = protocol::int_of(m, "max")) s.max = *mx;
  // The limit cannot drop below the seats already taken, bots included: with 5 seated, a request
  // for 3 gives 5.
  s.max = std::max(s.max, head_count());
  if (m.contains("ad")) {
    std::string n = clean_text(protocol::text_of(m, "ad"), 22);
    if (n.empty() || ctx_.accounts->name_allowed(n)) s.ad = n;
  }
  if (m.contains("botla")) s.botla = m["botla"].get<bool>();
  settings_ = s;
  broadcast({{"t", "oda_ayar"}, {"gor", s.gor}, {"max", s.max}, {"ad", s.ad}, {"botla", s.botla}});
}

void Room::handle_basla(Player& p, const json& m) {
  if (!p.host || match_running()) return;
  for (auto& q : players_) {
    // The host is skipped because starting the match is its way of saying ready, and bots count as
    // ready.
    if (q->bot || q.get() == &p) continue;
    if (!q->ready || q->ms || q->kopuk) {
      send_to(p, {{"t", "bilgi"}, {"m", "Herkes hazır değil."}, {"m_k", json::array({"Herkes hazır değil."})}});
      return;
    }
  }
  std::vector<std::string> games;
  if (m.contains("oyunlar")) {
    for (auto& g : m["oyunlar"]) {
      // At most 20 games are taken and the rest ignored. Names that are unknown or not implemented
      // are dropped without an error, so the list given to start_match can be empty.
      if (games.size() >= 20) continue;
      const auto* info = mode_info(g.get_ref<const std::string&>());
      if (info && info->implemented) games.emplace_back(info->task);
    }
  }
  double scale = ctx_.default_scale;
  if (m.contains("hiz")) scale = m["hiz"].get<double>();
  start_match(std::move(games), scale);
}

void Room::update_public_countdown() {
  if (!quick_ || match_running()) return;
  int humans = 0, ready = 0;
  bool blocked = false;
  for (auto& p : players_) {
    if (p->bot) continue;
    ++humans;
    if (p->ready) ++ready;
    if (p->ms) blocked = true;
  }
  // Two humans are enough, or four heads of any kind: one human with three bots qualifies, one
  // human with two bots does not. A single human whose `ms` is set holds the countdown back.
  bool enough = !blocked && (humans >= 2 || head_count() >= 4);
  if (!enough) {
    countdown_end_ = 0;
  } else if (countdown_end_ == 0) {
    countdown_end_ = now() + PUBLIC_COUNTDOWN_S;
  }
  int s = countdown_end_ > 0 ? std::max(0, static_cast<int>(std::ceil(countdown_end_ - now()))) : -1;
  // Sent only when the countdown starts or stops, not for each second: going from -1 to 30 is
  // announced, from 30 to 29 is not.
  if ((s < 0) != (last_countdown_sent_ < 0) || (s >= 0 && last_countdown_sent_ < 0)) {
    broadcast({{"t", "acik_oda"}, {"baslama", s}});
  }
  last_countdown_sent_ = s;
  // Starts early when all humans are ready, without waiting for the deadline. Both countdown
  // fields are reset first, so the next lobby phase begins as if none had run.
  if (enough && (ready == humans || now() >= countdown_end_)) {
    countdown_end_ = 0;
    last_countdown_sent_ = -2;
    start_match({}, ctx_.default_scale);
  }
}

void Room::report(const Player& p, const json& m) {
  const Player* target = find(m["id"].get<int>());
  if (!target || target->id == p.id) return;
  std::string kind = m.value("t", "");
  if (kind == "engelle") {
    // `p` is const here, so the seat is looked up again for a version that can be changed. The
    // block takes effect for voice at once and ends a call between the two.
    find(p.id)->blocked.insert(target->id);
    if (target->line != Line::Idle && target->peer == p.id) phone_end(*find(p.id), true);
    if (ctx_.accounts && !p.account_key.empty() && !target->bot)
      ctx_.accounts->room_block(p.account_key, target->account_key, target->name);
  } else {
    // A "sikayet" must carry one of these reasons or it is dropped whole, with no file entry. An
    // "engelle" needs none.
    static const std::set<std::string> reasons = {"kufur", "taciz", "hile", "uygunsuz_ad", "diger"};
    const std::string neden = protocol::text_of(m, "neden");
    if (!reasons.count(neden)) return;
    if (ctx_.accounts)
      ctx_.accounts->room_report(p.account_key, target->account_key,
                                 target->handle.empty() ? target->name : target->handle, code_, neden);
    kind += " " + neden;
  }
  // Reports go to a file for moderation: handles and the room, never tokens.
  std::ofstream f(ctx_.data_dir + "/raporlar.log", std::ios::app);
  json line = {{"tur", kind}, {"oda", code_}, {"kimden", p.handle.empty() ? p.name : p.handle},
               {"kim", target->handle.empty() ? target->name : target->handle}};
  f << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  log_line("room " + code_ + " " + kind + " by player " + std::to_string(p.id));
}

// ---- voice ------------------------------------------------------------------------------------

void Room::on_voice(int id, const std::string& frame) {
  Player* s = find(id);
  if (!s || !s->connected() || frame.empty()) return;
  bool fallback = frame.size() == 640;
  // The cast matters: where char is signed, a byte of 199 reads as -57 and the comparison would
  // never hold. A frame of exactly 640 bytes is taken as fallback whatever its first bytes are.
  bool opus = !fallback && frame.size() >= 3 && static_cast<unsigned char>(frame[0]) == 199 &&
              (frame[1] == 1 || frame[1] == 2);
  if (!fallback && !opus) return;
  auto tagged = [&](int tag) {
    auto out = std::make_shared<std::string>();
    out->reserve(frame.size() + 1);
    // One byte in front names the speaker. Seat ids end at 98, so they fit without loss.
    out->push_back(static_cast<char>(tag & 0xFF));
    out->append(frame);
    return std::shared_ptr<const std::string>(std::move(out));
  };
  std::shared_ptr<const std::string> shared = tagged(id);
  for (auto& l : players_) {
    if (l->id == id || !l->connected()) continue;
    // A block on either side cuts the voice both ways.
    if (l->blocked.count(id) || s->blocked.count(l->id)) continue;
    // A new listener plays Opus and takes fallback frames only from old senders (an old-style
    // copy of a new sender would double its voice); an old listener plays fallback only.
    bool deliver = l->sv >= 5 ? (opus || s->sv < 5) : fallback;
    if (!deliver) continue;
    // The call partner hears the sender under the id it knows it by (a line, a hidden caller).
    const bool partner = l->line == Line::Call && l->peer == id && s->line == Line::Call && s->peer == l->id;
    // Only this listener gets a separately tagged copy; the rest share one buffer, so the real id
    // does not reach a partner who knows the caller under another.
    if (partner && l->peer_shown != id)
      l->conn->send_binary(tagged(l->peer_shown));
    else
      l->conn->send_binary(shared);
  }
}

// ---- time ---------------------------------------------------------------------------------------

void Room::tick() {
  double t = now();
  // Seats whose rejoin window ran out.
  std::vector<int> expired;
  // Ids are collected first because remove_for_good erases from the seat list, which would break a
  // loop running over it. A seat dropped at 100 s expires at the first tick from 150 s on.
  for (auto& p : players_)
    if (p->kopuk && t >= p->drop_deadline) expired.push_back(p->id);
  for (int id : expired) {
    log_line("room " + code_ + " player " + std::to_string(id) + " seat expired");
    remove_for_good(id);
    if (!has_humans()) return;
  }
  phone_tick();
  if (match_running()) {
    match_tick();
  } else {
    if (lobby_return_end_ > 0 && t >= lobby_return_end_) {
      // Cleared first so that the return to the lobby runs once.
      lobby_return_end_ = 0;
      bool any = false;
      for (auto& p : players_) {
        if (p->ms) {
          p->ms = false;
          any = true;
          send_to(*p, {{"t", "lobi"}, {"id", p->id}, {"cell", p->cell}, {"host", p->host}, {"players", player_list()}});
        }
      }
      // The lists inside the "lobi" messages were built while later seats still had `ms` set, so a
      // final list goes out with the flag cleared everywhere. The countdown is looked at again
      // after it, since that flag was holding it back.
      if (any) send_players();
      update_public_countdown();
    }
    // Other calls come from joins, leaves and lobby messages; this one starts the match when the
    // deadline passes and nobody does anything.
    if (quick_ && countdown_end_ > 0 && t >= countdown_end_) update_public_countdown();
  }
}

}  // namespace volkaro::server
