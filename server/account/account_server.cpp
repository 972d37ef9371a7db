/*
 * Keeps the identities, sessions and live connections of players, answers their JSON requests and
 * tells a room server who a token belongs to. A socket enters through hesap_open, which turns its
 * token into an identity and records it in clients_ (one entry per connection) and by_id_ (the
 * connections of one identity). Its messages then go from hesap_text to handle, which checks them
 * and dispatches through the requests table, while finish works off what queued up behind a busy
 * client. hesap_closed undoes the registration. open has to succeed first, since the rest works on
 * db_ and mailed codes are hashed with pepper_. tick handles what depends on time: the day change,
 * bans and clearing old rate-limit entries.
 */
#include "server/account/account_server.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "common/catalog.h"
#include "server/account/params.h"
#include "server/account/texts.h"
#include "server/account/util.h"
#include "server/log.h"
#include "server/text.h"

namespace volkaro::server::account {

namespace asio = boost::asio;

namespace {

void protocol_log(const std::string& line) { log_line(line); }

// handle paces these types by ECONOMY_PER_S. The list stands apart from the requests table, so a
// new request that changes the economy needs an entry in both.
const std::set<std::string>& economy_types() {
  // Requests that change the economy; a plain "ekonomi" refresh only reads.
  static const std::set<std::string> t = {"gunluk_al", "vitrin_bakti", "istek_listesi",
                                          "satin_al", "set_al", "hediye", "kasa_ac", "yol_al",
                                          "gorev_al", "basarim_al"};
  return t;
}

// Returns the stored secret only if the file holds exactly 32 bytes. A missing file or another
// length leads to a fresh random secret that replaces the content, and hashes made with the former
// one no longer match.
std::string read_or_make_secret(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() == 32) return s;
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  s.assign(reinterpret_cast<char*>(b), sizeof b);
  // Mode 0600 applies when the call creates the file; a file that already exists keeps its mode.
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)!::write(fd, s.data(), s.size());
    ::fsync(fd);
    ::close(fd);
  }
  // A plain memset on a buffer that is not read again may be optimised away; sodium_memzero is
  // not. The copy in s lives on as the result.
  sodium_memzero(b, sizeof b);
  return s;
}

}  // namespace

AccountServer::AccountServer(asio::io_context& ioc, std::string data_dir)
    : ioc_(ioc), data_dir_(std::move(data_dir)), pool_(std::make_unique<asio::thread_pool>(2)) {
  protocol::set_misfit_sink(&protocol_log);
}

AccountServer::~AccountServer() {
  // join waits for the work already given to the pool, so no task is still running when the
  // members are destroyed.
  pool_->join();
  pool_.reset();
}

// Returns false with error filled when the database cannot be opened or no dummy hash could be
// made. The database comes first because the guest cleanup and the weekly reward below already
// query it.
bool AccountServer::open(std::string& error) {
  std::string path = data_dir_ + "/hesaplar.db";
  if (!db_.open(path, error)) return false;
  ::chmod(path.c_str(), 0600);
  // Reading the same secret at each start lets a code mailed before a restart still match its
  // stored hash afterwards.
  pepper_ = read_or_make_secret(data_dir_ + "/kod_anahtari");
  // A real hash to compare against when the name is unknown, so timing tells nothing.
  dummy_hash_ = hash_password(new_token());
  // Set here so that the first tick on the same day does not take the start for a day change.
  last_day_ = day_of(now_s());
  // Guests left behind by a sign-in on their device are forgotten after half a year idle.
  db_.q("DELETE FROM identity WHERE registered=0 AND last_seen<?1").bind(1, now_s() - 180L * 86400).run();
  // tick calls this only when the day changes, so a week that ended while the server was down is
  // picked up here. Several calls can therefore fall into the same week.
  reward_finished_week();
  // The comma expression sets error and yields false; it is evaluated only when the hash is empty.
  return !dummy_hash_.empty() || (error = "password hashing failed", false);
}

// ---- small helpers ------------------------------------------------------------------------------

bool AccountServer::limited(const std::string& key, int n, double window_s) {
  // Sliding window over the times of accepted hits. With n = 3 and a window of 3600, hits at 0,
  // 100 and 200 pass and one at 300 is refused; at 3600 the hit from 0 drops out and the next
  // passes. Time is in whole seconds, so a window of 1.0 counts the hits of one clock second
  // together.
  double t = static_cast<double>(now_s());
  auto& q = hits_[key];
  while (!q.empty() && t - q.front() >= window_s) q.pop_front();
  if (static_cast<int>(q.size()) >= n) return true;
  // Refused attempts are not recorded, so retrying during a refusal does not lengthen it.
  q.push_back(t);
  return false;
}

// Accepts "a:" followed by digits only: "a:42" gives 42, while "a:", "a:4x" and the "g:" and "x:"
// keys made by lookup give nothing.
std::optional<int64_t> AccountServer::id_of_key(const std::string& key) const {
  if (key.size() < 3 || key.rfind("a:", 0) != 0) return std::nullopt;
  int64_t v = 0;
  for (size_t i = 2; i < key.size(); ++i) {
    // Index 18 is the last one allowed, which leaves at most 17 digits, so the multiplication
    // below cannot overflow int64_t.
    if (key[i] < '0' || key[i] > '9' || i > 18) return std::nullopt;
    v = v * 10 + (key[i] - '0');
  }
  return v;
}

// Loads one identity row, or nothing if the id has none. The columns are read by position, so the
// SELECT list and the indices below have to change together.
std::optional<AccountServer::Ident> AccountServer::ident(int64_t id) {
  auto s = db_.q(
      "SELECT registered, handle, email, email_pending, email_verified, lang, look_json, pass_hash, "
      "handle_changed_at, banned_until, ban_text FROM identity WHERE id=?1");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  Ident r;
  r.id = id;
  r.registered = s.i32(0) != 0;
  r.handle = s.text(1);
  r.email = s.text(2);
  r.email_pending = s.text(3);
  r.email_verified = s.i32(4) != 0;
  r.lang = s.text(5);
  r.look = s.text(6);
  r.pass_hash = s.text(7);
  r.handle_changed_at = s.i64(8);
  r.banned_until = s.i64(9);
  r.ban_text = s.text(10);
  return r;
}

// Guests are not found here, as the query asks for registered rows.
std::optional<int64_t> AccountServer::id_by_handle(const std::string& handle) {
  if (handle.empty() || handle.size() > 64) return std::nullopt;
  auto s = db_.q("SELECT id FROM identity WHERE handle=?1 AND registered=1");
  s.bind(1, handle);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

// Takes either an e-mail address or a handle. name receives the cleaned form in both branches,
// also when nobody is found, so the caller can go on using it.
std::optional<int64_t> AccountServer::id_by_login(const std::string& raw, std::string& name) {
  if (!names_email(raw)) {
    name = clean_handle(raw);
    return id_by_handle(name);
  }
  name = clean_email(raw);
  // Compares only the email column; an address still waiting in email_pending does not find the
  // account.
  auto s = db_.q("SELECT id FROM identity WHERE email=?1 AND registered=1");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

// Has three outcomes: an id for a live session, nothing with revoked set for one that has ended,
// and nothing with revoked false for a malformed or unknown token. hesap_open relies on the
// difference, because an unknown token becomes a new guest and an ended one is turned away.
std::optional<int64_t> AccountServer::session_identity(std::string_view token, bool* revoked) {
  if (revoked) *revoked = false;
  if (!is_token(token)) return std::nullopt;
  auto s = db_.q("SELECT identity_id, kind, last_seen, revoked_at FROM session WHERE token_hash=?1");
  s.bind_blob(1, token_hash(token));
  if (!s.step()) return std::nullopt;
  int64_t id = s.i64(0);
  // A session has ended when it was revoked, when its identity is gone, or when it is a login idle
  // for longer than SESSION_IDLE_S. Other kinds do not expire through idleness here.
  bool gone = !s.is_null(3) || s.is_null(0) ||
              (s.text(1) == "login" && s.i64(2) < now_s() - params::SESSION_IDLE_S);
  if (gone) {
    if (revoked) *revoked = true;
    return std::nullopt;
  }
  return id;
}

// The returned token is the only plain copy; the table keeps its hash, so the token cannot be read
// back later.
std::string AccountServer::issue_session(int64_t id, const char* kind) {
  std::string token = new_token();
  int64_t t = now_s();
  db_.q("INSERT INTO session(token_hash, identity_id, kind, created_at, last_seen) VALUES(?1, ?2, ?3, ?4, ?4)")
      .bind_blob(1, token_hash(token))
      .bind(2, id)
      .bind(3, kind)
      .bind(4, t)
      .run();
  return token;
}

// Marks the rows instead of deleting them: a deleted session would look unknown, and hesap_open
// would make a guest for its token. Sessions that ended earlier keep their first time and reason.
// Open sockets are not closed here.
void AccountServer::revoke_all(int64_t id, const char* why) {
  db_.q("UPDATE session SET revoked_at=?2, revoke_reason=?3 WHERE identity_id=?1 AND revoked_at IS NULL")
      .bind(1, id)
      .bind(2, now_s())
      .bind(3, why)
      .run();
}

// Writes two rows that belong together, so hesap_open calls it inside a transaction.
int64_t AccountServer::create_guest() {
  int64_t t = now_s();
  db_.q("INSERT INTO identity(registered, created_at, last_seen) VALUES(0, ?1, ?1)").bind(1, t).run();
  // Has to be read before the economy insert, which could change the last inserted id.
  int64_t id = db_.last_id();
  db_.q("INSERT INTO economy(identity_id, gems) VALUES(?1, ?2)").bind(1, id).bind(2, params::START_GEMS).run();
  return id;
}

// Every answer and push is checked against its description on the way out (a slip is logged).
void AccountServer::send(Client& c, const json& m) {
  const json& out = protocol::account_to_client().checked(m);
  // The replace handler puts a substitute character in place of invalid UTF-8, where the default
  // handler would throw.
  c.conn->send_text(out.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Sends one message to the connections of an identity, except the one given, and serialises it
// once for all of them. Without a connection it does nothing and the message is not kept. The
// lookup with at() needs each pointer in by_id_ to have its entry in clients_.
void AccountServer::push(int64_t id, const json& m, const Conn* except) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  const json& out = protocol::account_to_client().checked(m);
  std::string text = out.dump(-1, ' ', false, json::error_handler_t::replace);
  for (const Conn* c : it->second)
    if (c != except) clients_.at(c).conn->send_text(text);
}

bool AccountServer::online(int64_t id) const {
  auto it = by_id_.find(id);
  return it != by_id_.end() && !it->second.empty();
}

// Reads the identity again to answer in the player's language, with "tr" when the row no longer
// exists.
void AccountServer::hata(Client& c, const std::string& key, const std::vector<std::string>& args) {
  auto who = ident(c.id);
  send(c, text_msg("hata", key, args, who ? who->lang : "tr"));
}

void AccountServer::bilgi(Client& c, const std::string& key) {
  auto who = ident(c.id);
  send(c, text_msg("bilgi", key, {}, who ? who->lang : "tr"));
}

// Warnings and name resets a moderator left for this player, each delivered once.
void AccountServer::deliver_moderation(int64_t id) {
  // The rows are collected first so that the SELECT is finished before the loop updates the same
  // table.
  std::vector<std::tuple<int64_t, std::string, std::string>> rows;
  {
    auto s = db_.q("SELECT id, kind, text FROM moderation WHERE identity_id=?1 AND delivered_at IS NULL AND "
                   "kind IN ('uyari', 'ad') ORDER BY id");
    s.bind(1, id);
    while (s.step()) rows.emplace_back(s.i64(0), s.text(1), s.text(2));
  }
  for (auto& [mid, kind, text] : rows) {
    std::string shown = clean_shown(text, 400);
    if (kind == "uyari")
      push(id, {{"t", "uyari"}, {"m", shown}, {"m_k", json::array({shown})}});
    else
      push(id, {{"t", "ad_sifirlandi"}, {"ad", clean_shown(text, 20)}});
    // The row is marked whether or not push found a connection, so this method may only be called
    // for an identity already in by_id_. Both callers keep to that.
    db_.q("UPDATE moderation SET delivered_at=?2 WHERE id=?1").bind(1, mid).bind(2, now_s()).run();
  }
}

json AccountServer::ben(int64_t id) {
  auto who = ident(id);
  json j = {{"t", "ben"}, {"handle", ""}, {"hesap", false}, {"eposta_var", false}, {"eposta_ok", false},
            {"eposta", ""}, {"profil", nullptr}, {"ayar", {{"yerel_ses", true}}}};
  // Guests and missing identities get the defaults above, with "hesap" false and no profile.
  if (!who || !who->registered) return j;
  j["handle"] = who->handle;
  j["hesap"] = true;
  // A pending address takes precedence over the confirmed one. With a verified address and a
  // change to a new one under way, the player sees the new one masked, "eposta_var" true and
  // "eposta_ok" false until the change is confirmed.
  std::string shown = who->email_pending.empty() ? who->email : who->email_pending;
  j["eposta_var"] = !shown.empty();
  j["eposta_ok"] = who->email_verified && who->email_pending.empty() && !who->email.empty();
  j["eposta"] = mask_email(shown);
  if (!who->look.empty()) {
    // With exceptions turned off, malformed JSON yields a discarded value, and DEFAULT_LOOK is
    // sent in its place further down.
    json look = json::parse(who->look, nullptr, false);
    auto own = owned(id);
    json sahip = json::array();
    for (auto& o : own) sahip.push_back(o);
    std::string gunluk;
    int gems = 0;
    auto s = db_.q("SELECT gems, last_daily FROM economy WHERE identity_id=?1");
    s.bind(1, id);
    if (s.step()) {
      gems = s.i32(0);
      gunluk = s.text(1);
    }
    j["profil"] = {{"ad", who->handle}, {"gorunum", look.is_discarded() ? Catalog::DEFAULT_LOOK : look},
                   {"elmas", gems}, {"sahip", sahip}, {"gunluk", gunluk}};
  }
  return j;
}

void AccountServer::mail(const Ident& who, const std::string& to, const std::string& subject,
                         const std::string& body) {
  std::string file = spool_mail(data_dir_ + "/posta", to, subject, body);
  // An empty name means the spool file could not be written. Returning here keeps the outbox from
  // listing a mail that has no file.
  if (file.empty()) {
    log_line("account mail could not be written");
    return;
  }
  db_.q("INSERT INTO outbox(to_addr, subject, file, created_at) VALUES(?1, ?2, ?3, ?4)")
      .bind(1, to)
      .bind(2, subject)
      .bind(3, file)
      .bind(4, now_s())
      .run();
  (void)who;
}

// Returns the plain code for the mail and stores only its hash, valid for life_s seconds. The hash
// also takes in pepper_, the id and the purpose, so a check has to supply the same three values.
std::string AccountServer::make_code(int64_t id, const char* purpose, const std::string& email, long life_s) {
  std::string code = new_code();
  int64_t t = now_s();
  // A new code makes the older ones of the same purpose useless.
  db_.q("UPDATE email_code SET used_at=?3 WHERE identity_id=?1 AND purpose=?2 AND used_at IS NULL")
      .bind(1, id)
      .bind(2, purpose)
      .bind(3, t)
      .run();
  db_.q("INSERT INTO email_code(identity_id, purpose, email, code_hash, created_at, expires_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id)
      .bind(2, purpose)
      .bind(3, email)
      .bind_blob(4, code_hash(pepper_, id, purpose, code))
      .bind(5, t)
      .bind(6, t + life_s)
      .run();
  return code;
}

// ---- connections --------------------------------------------------------------------------------

void AccountServer::hesap_open(const std::shared_ptr<Conn>& conn, std::string_view query, const std::string& peer) {
  std::string token;
  // Splits the query at '&'. For "v=1&token=abc" the first part is "v=1", the next starts at 4 and
  // gives "abc". A repeated token overrides the earlier one, and values are not percent-decoded.
  // The <= lets a trailing '&' end in an empty part.
  for (size_t i = 0; i <= query.size();) {
    size_t amp = query.find('&', i);
    std::string_view part = query.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
    if (part.rfind("token=", 0) == 0) token = std::string(part.substr(6));
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  if (!is_token(token)) {
    // The close codes are the WebSocket ones: 1008 for a policy violation, 1013 for try again
    // later, 1011 for an internal error and 1000 for a normal end.
    conn->close(1008);
    return;
  }
  bool revoked = false;
  auto id = session_identity(token, &revoked);
  // Has to come before the test for a missing id: an ended session has no id either and would
  // otherwise be treated as a new guest.
  if (revoked) {
    const json bye = text_msg("oturum_kapandi", "Oturumun kapandı. Tekrar giriş yap.");
    conn->send_text(protocol::account_to_client().checked(bye).dump());
    conn->close(1000);
    return;
  }
  if (!id) {
    if (limited("guest:" + peer, params::GUESTS_PER_IP_HOUR, 3600)) {
      conn->close(1013);
      return;
    }
    // Groups the identity, economy and session rows, so a guest is not left half made. The session
    // is stored under the token the device brought, which is why issue_session, with its own new
    // token, does not fit here.
    Db::Tx tx(db_);
    id = create_guest();
    int64_t t = now_s();
    db_.q("INSERT INTO session(token_hash, identity_id, kind, created_at, last_seen) VALUES(?1, ?2, 'guest', ?3, ?3)")
        .bind_blob(1, token_hash(token))
        .bind(2, *id)
        .bind(3, t)
        .run();
    tx.commit();
  } else {
    // This refresh is what keeps a login in use from reaching the idle limit in session_identity.
    db_.q("UPDATE session SET last_seen=?2 WHERE token_hash=?1").bind_blob(1, token_hash(token)).bind(2, now_s()).run();
  }
  auto who = ident(*id);
  if (!who) {
    conn->close(1011);
    return;
  }
  // Checked before the connection is registered, so a banned player gets the message but no entry
  // in clients_, and the later hesap_closed finds nothing to undo.
  if (who->banned_until > now_s()) {
    json y = {{"t", "yasak"}, {"m", who->ban_text}, {"m_k", json::array({who->ban_text})}};
    conn->send_text(protocol::account_to_client().checked(y).dump(-1, ' ', false, json::error_handler_t::replace));
    conn->close(1000);
    return;
  }
  db_.q("UPDATE identity SET last_seen=?2 WHERE id=?1").bind(1, *id).bind(2, now_s()).run();
  // The map is keyed by the raw pointer; the shared_ptr stored in the entry keeps that connection
  // alive for as long as the key is in use.
  Client& c = clients_[conn.get()];
  c.conn = conn;
  c.id = *id;
  c.peer = peer;
  send(c, ben(*id));
  send(c, economy(*id));
  send(c, liste(*id));
  {
    std::vector<std::pair<int64_t, std::string>> notes;
    auto s = db_.q("SELECT id, payload FROM notice WHERE identity_id=?1 ORDER BY id");
    s.bind(1, *id);
    while (s.step()) notes.emplace_back(s.i64(0), s.text(1));
    // Payloads are stored as finished message text and go out unchanged. Each is deleted after it
    // has been handed to the connection.
    for (auto& [nid, payload] : notes) {
      conn->send_text(payload);
      db_.q("DELETE FROM notice WHERE id=?1").bind(1, nid).run();
    }
  }
  // Has to be worked out before the insert below, after which online is true. The insert in turn
  // has to precede deliver_moderation, whose push finds connections through by_id_.
  bool first = !online(*id);
  by_id_[*id].insert(conn.get());
  deliver_moderation(*id);
  presence_[*id].last_active = now_s();
  if (first && who->registered) push_liste_to_friends(*id);
}

void AccountServer::hesap_closed(const std::shared_ptr<Conn>& conn) {
  auto it = clients_.find(conn.get());
  if (it == clients_.end()) return;
  // Copied because the erase below destroys the client that holds it.
  int64_t id = it->second.id;
  clients_.erase(it);
  auto b = by_id_.find(id);
  if (b != by_id_.end()) {
    b->second.erase(conn.get());
    if (b->second.empty()) {
      // Erased before friends are told, so online already answers false for this player. Closing
      // one of several connections changes neither presence nor the friends' lists.
      by_id_.erase(b);
      presence_[id].room.clear();
      presence_[id].oyun = false;
      presence_[id].last_active = now_s();
      push_liste_to_friends(id);
    }
  }
}

void AccountServer::hesap_text(const std::shared_ptr<Conn>& conn, const json& m) {
  auto it = clients_.find(conn.get());
  if (it == clients_.end()) return;
  Client& c = it->second;
  // Messages arriving while a request is still running wait their turn, which keeps them in order.
  // Up to 32 are held; further ones are dropped without an answer.
  if (c.busy) {
    if (c.queue.size() < 32) c.queue.push_back(m);
    return;
  }
  try {
    handle(c, m);
  } catch (const std::exception& e) {
    log_line(std::string("account request failed: ") + e.what());
  }
  // Looked up again because handling the request may have removed the client, leaving c dangling.
  // If the request left the client busy, its queue has to wait.
  if (clients_.count(conn.get()) && !clients_.at(conn.get()).busy) finish(conn);
}

// Clears busy and runs the waiting messages in order until the queue is empty, the client is gone
// or a message makes it busy again. With A and B queued and A turning the client busy, B stays for
// the next call.
void AccountServer::finish(const std::shared_ptr<Conn>& conn) {
  while (true) {
    auto it = clients_.find(conn.get());
    if (it == clients_.end()) return;
    Client& c = it->second;
    c.busy = false;
    if (c.queue.empty()) return;
    // Taken off the queue before it is handled, so a message that throws is logged and not run a
    // second time.
    json next = std::move(c.queue.front());
    c.queue.pop_front();
    try {
      handle(c, next);
    } catch (const std::exception& e) {
      log_line(std::string("account request failed: ") + e.what());
    }
    it = clients_.find(conn.get());
    if (it == clients_.end() || it->second.busy) return;
  }
}

// The checks run in a fixed order: type, identity, pace, known request, audience, then content. An
// economy request therefore uses up its pace even if its content is rejected afterwards.
void AccountServer::handle(Client& c, const json& m) {
  const std::string t = protocol::Book::type_of(m);
  if (t.empty()) return;
  presence_[c.id].last_active = now_s();
  auto who = ident(c.id);
  if (!who) return;
  // The pace of economy changes belongs to the account, whatever number of sockets it opens; guests
  // share their address's.
  if (economy_types().count(t)) {
    std::string key = who->registered ? "econ:" + key_of(c.id) : "econ:ip:" + c.peer;
    if (limited(key, params::ECONOMY_PER_S, 1.0)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  }
  auto r = requests().find(t);
  if (r == requests().end()) return;  // unknown types are ignored: any "hata" would be taken as the answer to something pending
  // Guests get an explanation only for Who::Account requests; those marked AccountQuiet are
  // dropped silently.
  if (!who->registered && r->second.who != Who::Anyone) {
    if (r->second.who == Who::Account) hata(c, "Bunun için önce hesap aç.");
    return;
  }
  std::string why;
  auto d = protocol::account_to_server().read(m, &why);
  if (!d) {
    // One line per drop, at most one a second: a broken client must not fill the log.
    if (now_s() != last_drop_log_) {
      last_drop_log_ = now_s();
      log_line("account request \"" + t + "\" dropped (" + why + ")");
    }
    return;
  }
  // The handler receives the message as its description read it, not the raw one.
  r->second.run(*this, c, *d);
}

// Who may ask for what, and who answers. Each request arrives as its description read it
// (protocol/account.cpp).
const std::unordered_map<std::string, AccountServer::Request>& AccountServer::requests() {
  using S = AccountServer;
  // Built once, on the first call. A new request needs a row here and a description in the
  // protocol book, or handle drops it.
  static const std::unordered_map<std::string, Request> table = {
      {"uye_ol", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_uye_ol(c, m); }}},
      {"giris", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_giris(c, m); }}},
      {"eposta_ekle", {Who::Account, [](S& s, Client& c, const json& m) { s.do_eposta_ekle(c, m); }}},
      {"eposta_dogrula", {Who::Account, [](S& s, Client& c, const json& m) { s.do_eposta_dogrula(c, m); }}},
      {"dogrulama_tekrar", {Who::Account, [](S& s, Client& c, const json&) { s.do_dogrulama_tekrar(c); }}},
      {"sifre_unuttum", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_sifre_unuttum(c, m); }}},
      {"sifre_sifirla", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_sifre_sifirla(c, m); }}},
      {"ad_degistir", {Who::Account, [](S& s, Client& c, const json& m) { s.do_ad_degistir(c, m); }}},
      {"hesap_sil", {Who::Anyone, [](S& s, Client& c, const json&) { s.do_hesap_sil(c); }}},
      // A guest's profile lives on its device only; its upload is quietly ignored.
      {"profil_kaydet", {Who::AccountQuiet, [](S& s, Client& c, const json& m) { s.do_profil_kaydet(c, m); }}},
      {"durum", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_durum(c, m); }}},
      {"ad_kontrol", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_ad_kontrol(c, m); }}},
      {"gunluk_al", {Who::Anyone, [](S& s, Client& c, const json&) { s.do_gunluk_al(c); }}},
      {"ekonomi", {Who::Anyone, [](S& s, Client& c, const json&) { s.send(c, s.economy(c.id)); }}},
      {"vitrin_bakti", {Who::Anyone, [](S& s, Client& c, const json&) { s.do_vitrin_bakti(c); }}},
      {"istek_listesi", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_istek_listesi(c, m); }}},
      {"satin_al", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_satin_al(c, m); }}},
      {"set_al", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_set_al(c, m); }}},
      {"hediye", {Who::Account, [](S& s, Client& c, const json& m) { s.do_hediye(c, m); }}},
      {"kasa_ac", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_kasa_ac(c, m); }}},
      {"yol_al", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_yol_al(c, m); }}},
      {"gorev_al", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_gorev_al(c, m); }}},
      {"basarim_al", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_basarim_al(c, m); }}},
      {"liste", {Who::Anyone, [](S& s, Client& c, const json&) { s.send(c, s.liste(c.id)); }}},
      {"engeller", {Who::Anyone, [](S& s, Client& c, const json&) { s.send(c, s.engeller(c.id)); }}},
      {"aktifler", {Who::Anyone, [](S& s, Client& c, const json&) { s.do_aktifler(c); }}},
      {"istek", {Who::Account, [](S& s, Client& c, const json& m) { s.do_istek(c, m); }}},
      {"kabul", {Who::Account, [](S& s, Client& c, const json& m) { s.do_kabul(c, m); }}},
      {"reddet", {Who::Account, [](S& s, Client& c, const json& m) { s.do_reddet(c, m); }}},
      {"sil", {Who::Account, [](S& s, Client& c, const json& m) { s.do_sil(c, m); }}},
      {"davet", {Who::Account, [](S& s, Client& c, const json& m) { s.do_davet(c, m); }}},
      {"engelle", {Who::Account, [](S& s, Client& c, const json& m) { s.do_engelle(c, m); }}},
      {"engel_kaldir", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_engel_kaldir(c, m); }}},
      {"sikayet", {Who::Anyone, [](S& s, Client& c, const json& m) { s.do_sikayet(c, m); }}},
      {"liderlik", {Who::Anyone, [](S& s, Client& c, const json&) { s.do_liderlik(c); }}},
  };
  return table;
}

// ---- what the room server asks ------------------------------------------------------------------

std::optional<AccountInfo> AccountServer::lookup(std::string_view token) {
  if (!is_token(token)) return std::nullopt;
  AccountInfo info;
  bool revoked = false;
  auto id = session_identity(token, &revoked);
  if (revoked) {
    info.key = "x:" + std::to_string(Catalog::string_hash(token_hash(token)));
    info.refusal = "Oturumun kapandı. Tekrar giriş yap.";
    return info;
  }
  if (!id) {
    // A device the account side has not met yet plays as a guest of its own.
    std::string h = token_hash(token);
    char buf[32];
    // Two 32-bit hashes, of the first 16 bytes of the token's hash and of the rest, give "g:" and
    // 16 hex digits. The same token yields the same key each time, and no row is written.
    std::snprintf(buf, sizeof buf, "g:%08x%08x", Catalog::string_hash(h.substr(0, 16)),
                  Catalog::string_hash(h.substr(16)));
    info.key = buf;
    return info;
  }
  auto who = ident(*id);
  if (!who) return std::nullopt;
  info.key = key_of(*id);
  info.handle = who->registered ? who->handle : "";
  info.registered = who->registered;
  if (who->banned_until > now_s()) info.refusal = who->ban_text.empty() ? "Hesabın askıya alındı." : who->ban_text;
  return info;
}

bool AccountServer::may_quick_match(std::string_view token) {
  // A player without a token may match, whereas one with a malformed token, an ended session or a
  // ban may not.
  if (token.empty()) return true;
  auto info = lookup(token);
  return info && info->refusal.empty();
}

bool AccountServer::is_friend(std::string_view token, std::string_view handle) {
  auto id = session_identity(token);
  auto other = id_by_handle(std::string(handle));
  // An ended session, an unknown token or a handle nobody has registered counts as not being
  // friends.
  return id && other && friends(*id, *other);
}

bool AccountServer::name_allowed(std::string_view name) { return room_name_allowed(name); }

// With two account ids the block is looked up in both directions. With "a:7" and a "g:" key only 7
// can own a block, so its rows are searched for that key; two "g:" keys give false.
bool AccountServer::blocked_either(const std::string& key_a, const std::string& key_b) {
  auto a = id_of_key(key_a), b = id_of_key(key_b);
  if (a && b) return blocks(*a, *b) || blocks(*b, *a);
  // A guest block made in a room is remembered by the guest's key.
  for (auto [owner, other] : {std::pair{a, key_b}, std::pair{b, key_a}}) {
    if (!owner) continue;
    auto s = db_.q("SELECT 1 FROM block WHERE owner_id=?1 AND target_key=?2");
    s.bind(1, *owner).bind(2, other);
    if (s.step()) return true;
  }
  return false;
}

// The owner needs an identity, and blocking oneself is ignored. A registered target is blocked by
// id through make_block, others by the key and name they had in the room.
void AccountServer::room_block(const std::string& owner_key, const std::string& target_key,
                               const std::string& target_name) {
  auto owner = id_of_key(owner_key);
  if (!owner || !ident(*owner)) return;
  auto target = id_of_key(target_key);
  if (target && *target == *owner) return;
  if (target && ident(*target) && ident(*target)->registered) {
    make_block(*owner, *target);
  } else {
    // Blocking the same key again adds no second row and sends no new list.
    auto s = db_.q("SELECT 1 FROM block WHERE owner_id=?1 AND target_key=?2");
    s.bind(1, *owner).bind(2, target_key);
    if (s.step()) return;
    db_.q("INSERT INTO block(owner_id, target_id, target_name, target_key, created_at) VALUES(?1, NULL, ?2, ?3, ?4)")
        .bind(1, *owner)
        .bind(2, clean_shown(target_name, 22))
        .bind(3, target_key)
        .bind(4, now_s())
        .run();
  }
  push(*owner, engeller(*owner));
}

void AccountServer::room_report(const std::string& reporter_key, const std::string& target_key,
                                const std::string& target_name, const std::string& room, const std::string& reason) {
  auto reporter = id_of_key(reporter_key);
  auto target = id_of_key(target_key);
  // Reports beyond the hourly limit are dropped without telling the reporter.
  if (reporter && limited("report:" + reporter_key, params::REPORTS_PER_HOUR, 3600)) return;
  auto s = db_.q("INSERT INTO report(reporter_id, target_id, target_text, room, reason, channel, created_at) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, 'oda', ?6)");
  // An id without an identity row is stored as NULL; the target's shown name still goes into the
  // report.
  if (reporter && ident(*reporter)) s.bind(1, *reporter); else s.bind_null(1);
  if (target && ident(*target)) s.bind(2, *target); else s.bind_null(2);
  s.bind(3, clean_shown(target_name, 40)).bind(4, room).bind(5, reason).bind(6, now_s()).run();
}

void AccountServer::seat_changed(const std::string&) {}

void AccountServer::tick() {
  int64_t t = now_s();
  std::string day = day_of(t);
  if (day != last_day_) {
    // A new day: fresh deals, quests and a daily gift for everyone connected.
    last_day_ = day;
    // The ids are copied so that the pushes do not run while iterating over by_id_.
    std::vector<int64_t> ids;
    for (auto& [id, conns] : by_id_) ids.push_back(id);
    for (auto id : ids) push(id, economy(id));
    reward_finished_week();
  }
  // The sweep runs at most once in about 30 seconds, so a ban reaches a player who is already
  // connected with up to that delay, plus the time to the next tick.
  if (static_cast<double>(t) - last_sweep_ > 30) {
    last_sweep_ = static_cast<double>(t);
    // Entries older than a day are dropped whatever window they were counted for, so limited must
    // not be used with a window above 86400 seconds. Emptied keys are erased to keep the map from
    // growing.
    for (auto it = hits_.begin(); it != hits_.end();) {
      while (!it->second.empty() && t - it->second.front() > 86400) it->second.pop_front();
      it = it->second.empty() ? hits_.erase(it) : std::next(it);
    }
    // Bans and moderators' notes reach players who are online now.
    std::vector<int64_t> ids;
    for (auto& [id, conns] : by_id_) ids.push_back(id);
    for (auto id : ids) {
      auto who = ident(id);
      if (who && who->banned_until > t) {
        json y = {{"t", "yasak"}, {"m", clean_shown(who->ban_text, 400)}, {"m_k", json::array({clean_shown(who->ban_text, 400)})}};
        auto it = by_id_.find(id);
        if (it == by_id_.end()) continue;
        // Iterates over a copy, since closing a connection can lead to hesap_closed, which removes
        // it from the original set.
        for (const Conn* c : std::set<const Conn*>(it->second)) {
          auto& cl = clients_.at(c);
          send(cl, y);
          cl.conn->close(1000);
        }
      } else {
        deliver_moderation(id);
      }
    }
    // The same clearing for fails_, but with the login window as the age limit.
    for (auto it = fails_.begin(); it != fails_.end();) {
      while (!it->second.empty() && t - it->second.front() > params::LOGIN_WINDOW_S) it->second.pop_front();
      it = it->second.empty() ? fails_.erase(it) : std::next(it);
    }
  }
}

}  // namespace volkaro::server::account
