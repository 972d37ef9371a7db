#include "server/server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

#include "server/log.h"
#include "server/text.h"
#include "server/ws_session.h"
#include "engine/core/strings.h"

namespace volkaro::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

namespace {

constexpr double IDLE_S = 15.0;
constexpr double ACCOUNT_IDLE_S = 60.0;  // the account socket pings every 20 s
constexpr double RESERVE_S = 30.0;
constexpr int QUICK_LIMIT = 5;
constexpr double QUICK_WINDOW_S = 10.0;
constexpr size_t TELEMETRY_CAP = 4 * 1024 * 1024;
constexpr size_t TELEMETRY_RECORD_MAX = 2048;
constexpr size_t MAX_ROOMS_LISTED = 100;

// Reads one HTTP request after another on a socket (after the TLS handshake when the server has
// a certificate); hands a room or account upgrade to a WsSession.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket s, Server& server, asio::ssl::context* tls) : server_(server) {
    beast::error_code ec;
    auto ep = s.remote_endpoint(ec);
    if (!ec) peer_ = ep.address().to_string();
    if (tls)
      tls_.emplace(std::move(s), *tls);
    else
      plain_.emplace(std::move(s));
  }
  void run() {
    if (!tls_) return read();
    lowest().expires_after(std::chrono::seconds(10));
    tls_->async_handshake(asio::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->shut();
      self->read();
    });
  }

 private:
  beast::tcp_stream& lowest() { return tls_ ? beast::get_lowest_layer(*tls_) : *plain_; }
  template <class F>
  void with_stream(F&& f) {
    if (tls_)
      f(*tls_);
    else
      f(*plain_);
  }
  void shut() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
  }
  void read() {
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(64 * 1024);
    lowest().expires_after(std::chrono::seconds(15));
    with_stream([&](auto& s) {
      http::async_read(s, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
        self->on_read(ec);
      });
    });
  }
  void on_read(beast::error_code ec) {
    if (ec) {
      if (ec == http::error::body_limit || ec == http::error::header_limit) {
        respond_and_close(http::status::payload_too_large);
        return;
      }
      shut();
      return;
    }
    auto req = parser_->release();
    if (beast::websocket::is_upgrade(req)) {
      std::string_view target(req.target().data(), req.target().size());
      bool room = target.rfind("/oda/", 0) == 0;
      bool hesap = target == "/hesap" || target.rfind("/hesap?", 0) == 0;
      if (room || hesap) {
        // Too many sockets from one address: refused before the upgrade costs anything more.
        auto place = server_.admit_ws(peer_);
        if (!place) {
          respond_and_close(http::status::too_many_requests);
          return;
        }
        lowest().expires_never();
        auto ws = tls_ ? std::make_shared<WsSession>(std::move(*tls_), server_, hesap)
                       : std::make_shared<WsSession>(plain_->release_socket(), server_, hesap);
        ws->admission = std::move(place);
        ws->run(std::move(req));
        return;
      }
      respond_and_close(http::status::not_found);
      return;
    }
    auto res = std::make_shared<http::response<http::string_body>>(server_.http(req, peer_));
    res->keep_alive(req.keep_alive());
    res->prepare_payload();
    with_stream([&](auto& s) {
      http::async_write(s, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
        if (ec || !res->keep_alive()) return self->shut();
        self->read();
      });
    });
  }
  void respond_and_close(http::status st) {
    auto res = std::make_shared<http::response<http::string_body>>(st, 11);
    res->keep_alive(false);
    res->prepare_payload();
    with_stream([&](auto& s) {
      http::async_write(s, *res, [self = shared_from_this(), res](beast::error_code, size_t) { self->shut(); });
    });
  }

  std::optional<beast::tcp_stream> plain_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Server& server_;
  std::string peer_;
};

http::response<http::string_body> reply(http::status st, const json& body) {
  http::response<http::string_body> r(st, 11);
  r.set(http::field::content_type, "application/json");
  r.body() = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

// The query of a room address: keys in any order, values percent-decoded.
std::map<std::string, std::string> parse_query(std::string_view q) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  int n = 0;
  while (i <= q.size() && n < 32) {
    size_t amp = q.find('&', i);
    std::string_view part = q.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
    size_t eq = part.find('=');
    if (!part.empty()) {
      std::string key(part.substr(0, eq));
      std::string value = eq == std::string_view::npos ? "" : url_decode(part.substr(eq + 1));
      if (key.size() <= 16 && value.size() <= 512) out.emplace(key, value);
      ++n;
    }
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  return out;
}

std::optional<int> parse_int(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool is_hex_token(const std::string& s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Server::Server(asio::io_context& ioc, Options opts, std::unique_ptr<Accounts> accounts)
    : ioc_(ioc),
      opts_(std::move(opts)),
      gather_(std::make_unique<WriteGather>(ioc, opts_.gather_ms / 1000.0)),
      accounts_(std::move(accounts)),
      acceptor_(ioc),
      ticker_(ioc),
      peer_limits_(opts_.ws_open_per_ip, opts_.ws_new_per_ip_minute) {
  rng_.seed(opts_.seed ? *opts_.seed : std::random_device{}());
  ctx_.rng = &rng_;
  ctx_.accounts = accounts_.get();
  ctx_.default_scale = opts_.hiz;
  ctx_.data_dir = opts_.data;
  ctx_.clock = &monotonic_seconds;
#ifdef VOLKARO_TEST_HOOKS
  ctx_.test_faults = opts_.test_faults;
#endif
  accounts_->set_rooms(this);
}

Server::~Server() = default;

int Server::start(std::string& error) {
  beast::error_code ec;
  auto addr = asio::ip::make_address(opts_.bind == "localhost" ? "127.0.0.1" : opts_.bind, ec);
  if (ec) {
    error = "bad --bind address";
    return -1;
  }
  if (!opts_.tls_cert.empty()) {
    // Passwords and tokens cross this socket: off loopback it is TLS or nothing.
    tls_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    tls_->use_certificate_chain_file(opts_.tls_cert, ec);
    if (!ec) tls_->use_private_key_file(opts_.tls_key, asio::ssl::context::pem, ec);
    if (ec) {
      error = "cannot load the TLS certificate or key: " + ec.message();
      return -1;
    }
  }
  tcp::endpoint ep(addr, static_cast<unsigned short>(opts_.port));
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + opts_.bind + ":" + std::to_string(opts_.port) + ": " + ec.message();
    return -1;
  }
  accept();
  tick();
  return acceptor_.local_endpoint().port();
}

void Server::stop() {
  if (stopping_) return;
  stopping_ = true;
  log_line("server stopping");
  beast::error_code ec;
  acceptor_.close(ec);
  ticker_.cancel();
  for (auto& s : std::vector<std::shared_ptr<WsSession>>(sessions_.begin(), sessions_.end())) s->close(1001);
  // Give the close frames a moment to leave, then end the loop.
  auto t = std::make_shared<asio::steady_timer>(ioc_, std::chrono::milliseconds(300));
  t->async_wait([this, t](beast::error_code) { ioc_.stop(); });
}

void Server::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket s) {
    if (stopping_) return;
    if (!ec) {
      s.set_option(tcp::no_delay(true), ec);
      std::make_shared<HttpSession>(std::move(s), *this, tls_.get())->run();
    }
    accept();
  });
}

template <class F>
void Server::guarded(const std::shared_ptr<Room>& room, F&& f) {
  // A fault in one room's rules ends that room's match; the other rooms never notice.
  try {
    f();
  } catch (const std::exception& e) {
    log_line("room " + room->code() + " fault: " + e.what());
    try {
      room->abort_match("fault");
    } catch (...) {
      log_line("room " + room->code() + " closed after a second fault");
      for (auto& s : std::vector<std::shared_ptr<WsSession>>(sessions_.begin(), sessions_.end())) {
        if (s->room == room) {
          s->room.reset();
          s->close(1011);
        }
      }
      rooms_.erase(room->code());
    }
  }
}

template <class F>
void Server::guarded_accounts(F&& f) {
  // The account side's faults are logged; rooms carry on.
  try {
    f();
  } catch (const std::exception& e) {
    log_line(std::string("account side fault: ") + e.what());
  }
}

std::optional<bool> Server::seat_of(const std::string& account_key, const std::string& code) {
  auto it = rooms_.find(code);
  if (it == rooms_.end() || account_key.empty()) return std::nullopt;
  for (auto& p : it->second->players())
    if (!p->bot && p->account_key == account_key) return it->second->match_running();
  return std::nullopt;
}

void Server::tick() {
  double t = monotonic_seconds();
  // Only the idle sockets are copied out (closing them may change the set); twenty times a
  // second, copying every socket would cost more than the check.
  std::vector<std::shared_ptr<WsSession>> idle;
  for (auto& s : sessions_)
    if (s->open() && t - s->last_rx() > (s->hesap() ? ACCOUNT_IDLE_S : IDLE_S)) idle.push_back(s);
  for (auto& s : idle) {
    log_line("socket idle, closing");
    detach(*s, false);
    s->close(1001);
  }
  try {
    accounts_->tick();
  } catch (const std::exception& e) {
    log_line(std::string("account tick failed: ") + e.what());
  }
  if (t - last_prune_ >= 10.0) {
    last_prune_ = t;
    peer_limits_.prune(t);
  }
  for (auto it = reserved_.begin(); it != reserved_.end();)
    it = t >= it->second ? reserved_.erase(it) : std::next(it);
  for (auto it = quick_asks_.begin(); it != quick_asks_.end();) {
    while (!it->second.empty() && t - it->second.front() > QUICK_WINDOW_S) it->second.pop_front();
    it = it->second.empty() ? quick_asks_.erase(it) : std::next(it);
  }
  std::vector<std::shared_ptr<Room>> rooms;
  for (auto& [code, r] : rooms_) rooms.push_back(r);
  for (auto& r : rooms) {
    guarded(r, [&] { r->tick(); });
    drop_room_if_empty(r->code());
  }
  ticker_.expires_after(std::chrono::milliseconds(50));
  ticker_.async_wait([this](beast::error_code ec) {
    if (!ec && !stopping_) tick();
  });
}

void Server::drop_room_if_empty(const std::string& code) {
  auto it = rooms_.find(code);
  if (it != rooms_.end() && !it->second->has_humans()) {
    log_line("room " + code + " closed");
    rooms_.erase(it);
  }
}

// Takes a socket out of its room: for good (its seat goes) or as a drop (the seat may be held).
void Server::detach(WsSession& s, bool for_good) {
  auto room = s.room;
  if (!room) return;
  s.room.reset();
  int id = s.player_id;
  guarded(room, [&] {
    if (for_good)
      room->remove_for_good(id);
    else
      room->disconnected(id, &s);
  });
  drop_room_if_empty(room->code());
}

void Server::ws_opened(const std::shared_ptr<WsSession>& s) {
  if (stopping_) {
    s->close(1001);
    return;
  }
  sessions_.insert(s);
  if (s->hesap()) {
    std::string_view target = s->target();
    size_t q = target.find('?');
    guarded_accounts([&] { accounts_->hesap_open(s, q == std::string_view::npos ? "" : target.substr(q + 1), s->peer()); });
    return;
  }
  auto refuse = [&](const char* text) {
    if (text) s->send_text(json({{"t", "hata"}, {"m", text}, {"m_k", json::array({text})}}).dump());
    s->close(4000);
  };
  std::string_view target = s->target();
  target.remove_prefix(5);  // "/oda/"
  size_t qpos = target.find('?');
  std::string code = eng::str::to_upper_ascii(target.substr(0, qpos));
  if (!valid_room_code(code)) return refuse("Oda bulunamadı.");
  auto q = parse_query(qpos == std::string_view::npos ? std::string_view() : target.substr(qpos + 1));
  auto get = [&](const char* k) -> std::string {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };

  JoinRequest req;
  req.name = clean_text(get("ad"), 20);
  if (req.name.empty()) req.name = "Oyuncu";
  req.create = get("kur") == "1";
  req.davet = get("davet") == "1";
  auto sv = parse_int(get("sv"));
  if (!sv || *sv < 4) return refuse("Oyunun sürümü eski.");
  req.sv = std::min(*sv, 99);
  std::string rejoin = get("tekrar");
  if (!rejoin.empty() && is_hex_token(rejoin, 64)) req.rejoin = rejoin;
  req.public_join = get("acik") == "1";
  req.from_list = get("liste") == "1";
  if (q.count("gor") || q.count("max") || q.count("botla") || q.count("oda_ad")) {
    req.has_settings = true;
    req.settings.gor = get("gor") == "herkes" ? "herkes" : "arkadas";
    if (auto mx = parse_int(get("max"))) req.settings.max = std::clamp(*mx, 4, 8);
    req.settings.botla = get("botla") == "1";
    std::string ad = clean_text(get("oda_ad"), 22);
    if (!ad.empty() && accounts_->name_allowed(ad)) req.settings.ad = ad;
  }
  req.lang = get("dil") == "en" ? "en" : "tr";
  std::string token = get("hesap");
  if (!token.empty()) {
    if (token.size() > 128) return refuse("Oynamak için hesap aç ya da giriş yap.");
    std::optional<AccountInfo> acc;
    guarded_accounts([&] { acc = accounts_->lookup(token); });
    if (!acc) return refuse("Oynamak için hesap aç ya da giriş yap.");
    if (!acc->refusal.empty()) return refuse(acc->refusal.c_str());
    req.account_key = acc->key;
    req.handle = acc->handle;
  }

  auto rit = rooms_.find(code);
  std::shared_ptr<Room> room = rit == rooms_.end() ? nullptr : rit->second;
  if (!req.rejoin.empty() && !room) return refuse(nullptr);  // the room is gone: silent

  // One account per room at a time: an older socket of the same account is closed with 4001.
  if (!req.account_key.empty()) {
    auto old = by_account_.find(req.account_key);
    if (old != by_account_.end()) {
      if (auto o = old->second.lock(); o && o != s) {
        bool same_seat = room && o->room == room && room->find_by_rejoin(req.rejoin) &&
                         room->find_by_rejoin(req.rejoin)->id == o->player_id;
        if (!same_seat) detach(*o, true);
        o->room.reset();
        o->close(4001);
      }
    }
    // The takeover may have emptied the room.
    rit = rooms_.find(code);
    room = rit == rooms_.end() ? nullptr : rit->second;
  }

  bool created = false;
  if (req.create) {
    if (room && room->has_humans()) return refuse("Bu oda kodu kullanımda.");
    room = std::make_shared<Room>(code, ctx_);
    if (req.has_settings) room->set_settings(req.settings);
    rooms_[code] = room;
    reserved_.erase(code);
    created = true;
    log_line("room " + code + " created");
  } else if (!room) {
    if (!(req.public_join && reserved_.count(code))) return refuse("Oda bulunamadı.");
    room = std::make_shared<Room>(code, ctx_);
    RoomSettings st;
    st.gor = "herkes";
    st.max = 8;
    st.botla = true;
    room->set_settings(st);
    room->set_quick(true);
    rooms_[code] = room;
    reserved_.erase(code);
    created = true;
    log_line("room " + code + " opened for quick match");
  }
  (void)created;
  int pid = 0;
  bool ok = false;
  guarded(room, [&] { ok = room->join(s, req, pid); });
  if (ok) {
    s->room = room;
    s->player_id = pid;
    s->account_key = req.account_key;
    if (!req.account_key.empty()) by_account_[req.account_key] = s;
  }
  drop_room_if_empty(code);
}

void Server::ws_text(const std::shared_ptr<WsSession>& s, const json& msg) {
  if (s->hesap()) {
    guarded_accounts([&] { accounts_->hesap_text(s, msg); });
    return;
  }
  auto room = s->room;
  if (!room) return;
  guarded(room, [&] { room->on_text(s->player_id, msg); });
  // "cik" removes the seat: the socket stays open but belongs to no room any more.
  if (!room->find(s->player_id) || room->find(s->player_id)->conn.get() != s.get()) s->room.reset();
  drop_room_if_empty(room->code());
}

void Server::ws_binary(const std::shared_ptr<WsSession>& s, const std::string& frame) {
  auto room = s->room;
  if (!room) return;
  guarded(room, [&] { room->on_voice(s->player_id, frame); });
}

void Server::ws_flooded(const std::shared_ptr<WsSession>& s) {
  log_line("socket flooding, closing with 4008");
  detach(*s, true);
  s->close(4008);
}

std::shared_ptr<void> Server::admit_ws(const std::string& peer) {
  double t = monotonic_seconds();
  auto place = peer_limits_.admit(peer, t);
  if (!place) {
    // A flood of refusals would flood the log too: one line every ten seconds at most.
    ++refused_unlogged_;
    if (t - refused_logged_at_ >= 10.0) {
      log_line("websockets refused, too many from one address: " + std::to_string(refused_unlogged_));
      refused_logged_at_ = t;
      refused_unlogged_ = 0;
    }
  }
  return place;
}

void Server::ws_closed(const std::shared_ptr<WsSession>& s) {
  s->admission.reset();  // the address's place is free again, whoever still holds the session
  if (s->hesap()) {
    guarded_accounts([&] { accounts_->hesap_closed(s); });
    sessions_.erase(s);
    return;
  }
  detach(*s, false);
  sessions_.erase(s);
  auto it = by_account_.find(s->account_key);
  if (it != by_account_.end() && it->second.lock() == s) by_account_.erase(it);
}

// ---- HTTP ---------------------------------------------------------------------------------------

http::response<http::string_body> Server::http(const http::request<http::string_body>& req,
                                                const std::string& peer) {
  std::string_view target(req.target().data(), req.target().size());
  std::string_view path = target.substr(0, target.find('?'));
  if (path == "/hizli" && req.method() == http::verb::get) return hizli(req, peer);
  if (path == "/odalar" && req.method() == http::verb::post) return odalar(req);
  if (path == "/telemetri" && req.method() == http::verb::post) return telemetri(req);
  return reply(http::status::not_found, json::object());
}

http::response<http::string_body> Server::hizli(const http::request<http::string_body>& req,
                                                 const std::string& peer) {
  std::string token(req["X-Hesap"]);
  if (token.size() > 128) token.clear();
  double t = monotonic_seconds();
  auto& asks = quick_asks_[token.empty() ? "ip:" + peer : "t:" + token];
  while (!asks.empty() && t - asks.front() > QUICK_WINDOW_S) asks.pop_front();
  if (static_cast<int>(asks.size()) >= QUICK_LIMIT) return reply(http::status::too_many_requests, json::object());
  asks.push_back(t);
  bool may = false;
  guarded_accounts([&] { may = accounts_->may_quick_match(token); });
  if (!may) return reply(http::status::forbidden, json::object());
  std::shared_ptr<Room> best;
  for (auto& [code, r] : rooms_) {
    if (r->settings().gor != "herkes" || r->match_running() || r->head_count() >= r->settings().max) continue;
    if (!best || r->head_count() > best->head_count()) best = r;
  }
  if (best) return reply(http::status::ok, {{"kod", best->code()}});
  std::string code;
  for (int tries = 0; tries < 100; ++tries) {
    code = random_room_code(rng_);
    if (!rooms_.count(code) && !reserved_.count(code)) break;
  }
  reserved_[code] = t + RESERVE_S;
  return reply(http::status::ok, {{"kod", code}});
}

http::response<http::string_body> Server::odalar(const http::request<http::string_body>& req) {
  std::set<std::string> ark;
  auto body = json::parse(req.body(), nullptr, false);
  if (!body.is_discarded() && body.is_object() && body.contains("ark") && body["ark"].is_array()) {
    for (auto& c : body["ark"]) {
      if (ark.size() >= 50) break;
      if (c.is_string() && valid_room_code(c.get<std::string>())) ark.insert(c.get<std::string>());
    }
  }
  std::string token(req["X-Hesap"]);
  if (token.size() > 128) token.clear();
  struct Row {
    json j;
    int group;
    int n;
  };
  std::vector<Row> rows;
  for (auto& [code, r] : rooms_) {
    bool friend_room = false;
    if (!token.empty() && ark.count(code))
      for (auto& p : r->players())
        if (!p->bot && !p->handle.empty() && accounts_->is_friend(token, p->handle)) friend_room = true;
    if (r->settings().gor != "herkes" && !friend_room) continue;
    const Player* h = r->host();
    json j = {{"k", code},
              {"a", r->settings().ad},
              {"h", h ? h->name : ""},
              {"n", r->head_count()},
              {"x", r->settings().max},
              {"f", friend_room ? 1 : 0},
              {"b", r->settings().botla ? 1 : 0},
              {"m", r->match_running() ? 1 : 0}};
    rows.push_back({j, friend_room ? 0 : (r->match_running() ? 2 : 1), r->head_count()});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.n > b.n;
  });
  if (rows.size() > MAX_ROOMS_LISTED) rows.resize(MAX_ROOMS_LISTED);
  json o = json::array();
  for (auto& r : rows) o.push_back(r.j);
  return reply(http::status::ok, {{"o", o}, {"toplam", o.size()}});
}

http::response<http::string_body> Server::telemetri(const http::request<http::string_body>& req) {
  http::response<http::string_body> done(http::status::no_content, 11);
  auto body = json::parse(req.body(), nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("olaylar") || !body["olaylar"].is_array())
    return done;
  std::string path = opts_.data + "/telemetri.log";
  std::error_code fec;
  auto size = std::filesystem::file_size(path, fec);
  if (!fec && size > TELEMETRY_CAP) std::filesystem::rename(path, path + ".1", fec);
  std::ofstream f(path, std::ios::app);
  int n = 0;
  for (auto& rec : body["olaylar"]) {
    if (++n > 40) break;
    if (!rec.is_object()) continue;
    std::string line = rec.dump(-1, ' ', true, json::error_handler_t::replace);
    if (line.size() > TELEMETRY_RECORD_MAX) continue;
    f << scrub_secrets(line) << '\n';
  }
  return done;
}

}  // namespace volkaro::server
