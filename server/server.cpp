#include "server/server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <unistd.h>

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

// The room code a room address asks for, "" when it is no room code at all.
std::string code_of_target(std::string_view target) {
  target.remove_prefix(std::min<size_t>(5, target.size()));  // "/oda/"
  std::string code = eng::str::to_upper_ascii(target.substr(0, target.find('?')));
  return valid_room_code(code) ? code : std::string();
}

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
        // The socket moves to the lane of the room it asks for: from here on, that strand is the
        // only one that touches it.
        std::string code = room ? code_of_target(target) : std::string();
        auto lane = server_.lane_for(code);
        std::shared_ptr<WsSession> ws;
        if (tls_) {
          ws = std::make_shared<WsSession>(std::move(*tls_), server_, lane, code, hesap);
        } else {
          tcp::socket s = plain_->release_socket();
          if (lane != server_.home_lane()) {
            beast::error_code ec;
            auto protocol = s.local_endpoint(ec).protocol();
            int fd = ec ? -1 : s.release(ec);
            if (ec) return;  // the socket is gone already; closing it is all that is left
            tcp::socket moved(lane->strand);
            moved.assign(protocol, fd, ec);
            if (ec) {
              ::close(fd);
              return;
            }
            s = std::move(moved);
          }
          ws = std::make_shared<WsSession>(std::move(s), server_, lane, code, hesap);
        }
        ws->admission = std::move(place);
        asio::post(lane->strand, [ws, req = std::move(req)]() mutable { ws->run(std::move(req)); });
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

HostedRoom::~HostedRoom() = default;

// ---- what the rooms call of the account side ----------------------------------------------------

// The rooms' way to the account side, which runs on the home thread only. What only tells it
// something is posted there, in the order the room said it; what asks it something waits for
// the answer. The home thread never waits for a lane, so the wait cannot deadlock. On the home
// thread itself (one thread for everything, or TLS) the calls are plain calls.
class Server::RoomAccounts : public Accounts {
 public:
  explicit RoomAccounts(Server& server) : server_(server) {}

  std::optional<AccountInfo> lookup(std::string_view token) override {
    return ask<std::optional<AccountInfo>>([t = std::string(token)](Accounts& a) { return a.lookup(t); });
  }
  bool may_quick_match(std::string_view token) override {
    return ask<bool>([t = std::string(token)](Accounts& a) { return a.may_quick_match(t); });
  }
  bool is_friend(std::string_view token, std::string_view handle) override {
    return ask<bool>(
        [t = std::string(token), h = std::string(handle)](Accounts& a) { return a.is_friend(t, h); });
  }
  bool name_allowed(std::string_view name) override {
    return ask<bool>([n = std::string(name)](Accounts& a) { return a.name_allowed(n); });
  }
  bool blocked_either(const std::string& key_a, const std::string& key_b) override {
    // Unanswered, the pair is kept apart: a block is never lost to a slow account side.
    return ask<bool>([key_a, key_b](Accounts& a) { return a.blocked_either(key_a, key_b); }, true);
  }
  void room_block(const std::string& owner_key, const std::string& target_key,
                  const std::string& target_name) override {
    tell([=](Accounts& a) { a.room_block(owner_key, target_key, target_name); });
  }
  void room_report(const std::string& reporter_key, const std::string& target_key, const std::string& target_name,
                   const std::string& room, const std::string& reason) override {
    tell([=](Accounts& a) { a.room_report(reporter_key, target_key, target_name, room, reason); });
  }
  void match_over(const std::vector<MatchOutcome>& players, int humans) override {
    tell([=](Accounts& a) { a.match_over(players, humans); });
  }
  void call_made(const std::string& caller_key) override {
    tell([=](Accounts& a) { a.call_made(caller_key); });
  }
  void seat_changed(const std::string& account_key) override {
    tell([=](Accounts& a) { a.seat_changed(account_key); });
  }
  // The account socket is the home thread's own business; rooms never call these.
  void hesap_open(const std::shared_ptr<Conn>&, std::string_view, const std::string&) override {}
  void hesap_text(const std::shared_ptr<Conn>&, const nlohmann::json&) override {}
  void hesap_closed(const std::shared_ptr<Conn>&) override {}
  void set_rooms(RoomDirectory*) override {}
  void tick() override {}

 private:
  bool on_home() const { return server_.serial_ || server_.home_.get_executor().running_in_this_thread(); }

  template <class F>
  void tell(F f) {
    if (on_home()) return f(*server_.accounts_);
    asio::post(server_.home_lane_->strand, [this, f = std::move(f)] {
      server_.guarded_accounts([&] { f(*server_.accounts_); });
    });
  }

  // `unanswered` is what a question the account side does not answer in time yields.
  template <class R, class F>
  R ask(F f, R unanswered = R{}) {
    if (on_home()) return f(*server_.accounts_);
    auto answer = std::make_shared<std::promise<R>>();
    auto got = answer->get_future();
    asio::post(server_.home_lane_->strand, [this, answer, f = std::move(f)] {
      try {
        answer->set_value(f(*server_.accounts_));
      } catch (...) {
        answer->set_exception(std::current_exception());
      }
    });
    // Only a server on its way out leaves the question unanswered.
    if (got.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      log_line("account side did not answer a room in time");
      return unanswered;
    }
    return got.get();  // a fault of the account side's is the asking room's, as it always was
  }

  Server& server_;
};

// ---- the server ---------------------------------------------------------------------------------

// A room socket's join as the address asked for it, checked.
struct Server::Join {
  std::string code;
  JoinRequest req;
  std::string token;
};

Server::Server(asio::io_context& home, std::vector<asio::io_context*> rooms, Options opts,
               std::unique_ptr<Accounts> accounts)
    : home_(home),
      room_contexts_(std::move(rooms)),
      opts_(std::move(opts)),
      serial_(room_contexts_.empty() || (room_contexts_.size() == 1 && room_contexts_[0] == &home)),
      accounts_(std::move(accounts)),
      room_accounts_(std::make_unique<RoomAccounts>(*this)),
      home_lane_(std::make_shared<Lane>(home, opts_.gather_ms / 1000.0)),
      acceptor_(home),
      ticker_(home),
      peer_limits_(opts_.ws_open_per_ip, opts_.ws_new_per_ip_minute) {
  if (room_contexts_.empty()) room_contexts_.push_back(&home);
  for (size_t i = 0; i < room_contexts_.size(); ++i) lanes_on_.push_back(std::make_shared<std::atomic<int>>(0));
  rng_.seed(opts_.seed ? *opts_.seed : std::random_device{}());
  ctx_.rng = nullptr;  // each room draws from its own generator
  ctx_.accounts = room_accounts_.get();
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
    if (!serial_) log_line("serving TLS: every room runs on the home thread");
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
  if (stopping_.exchange(true)) return;
  log_line("server stopping");
  beast::error_code ec;
  acceptor_.close(ec);
  ticker_.cancel();
  std::vector<std::shared_ptr<WsSession>> all;
  {
    std::lock_guard lock(sessions_mutex_);
    all.assign(sessions_.begin(), sessions_.end());
  }
  for (auto& s : all) asio::post(s->lane().strand, [s] { s->close(1001); });
  // Give the close frames a moment to leave, then cut what is still open, so that every
  // operation waiting on a socket ends with its error and lets go of its session (an operation
  // that only sat in its stream, such as a close waiting for a read, would otherwise keep the
  // session alive past the loops), and end the loops a moment later.
  auto t = std::make_shared<asio::steady_timer>(home_, std::chrono::milliseconds(300));
  t->async_wait([this, t](beast::error_code) {
    std::vector<std::shared_ptr<WsSession>> open;
    {
      std::lock_guard lock(sessions_mutex_);
      open.assign(sessions_.begin(), sessions_.end());
    }
    for (auto& s : open) asio::post(s->lane().strand, [s] { s->abort(); });
    auto last = std::make_shared<asio::steady_timer>(home_, std::chrono::milliseconds(100));
    last->async_wait([this, last](beast::error_code) {
      for (auto* c : room_contexts_) c->stop();
      home_.stop();
    });
  });
}

std::shared_ptr<Lane> Server::lane_for(const std::string& code) {
  if (code.empty() || tls_) return home_lane_;
  std::lock_guard lock(lanes_mutex_);
  auto& slot = lanes_[code];
  auto lane = slot.lock();
  if (!lane) {
    size_t k = 0;
    for (size_t i = 1; i < room_contexts_.size(); ++i)
      if (lanes_on_[i]->load(std::memory_order_relaxed) < lanes_on_[k]->load(std::memory_order_relaxed)) k = i;
    lane = std::make_shared<Lane>(*room_contexts_[k], opts_.gather_ms / 1000.0, sends_of_gone_lanes_, lanes_on_[k]);
    slot = lane;
  }
  return lane;
}

uint64_t Server::sends() const {
  uint64_t n = home_lane_->gather.sends() + sends_of_gone_lanes_->load(std::memory_order_relaxed);
  std::lock_guard lock(lanes_mutex_);
  for (auto& [code, w] : lanes_)
    if (auto l = w.lock()) n += l->gather.sends();
  return n;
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
void Server::guarded(const std::shared_ptr<HostedRoom>& hr, F&& f) {
  // A fault in one room's rules ends that room's match; the other rooms never notice.
  Room& room = *hr->room;
  try {
    f();
  } catch (const std::exception& e) {
    log_line("room " + room.code() + " fault: " + e.what());
    try {
      room.abort_match("fault");
    } catch (...) {
      log_line("room " + room.code() + " closed after a second fault");
      // The room's sockets asked for its code, so they share its lane: they are this thread's.
      std::vector<std::shared_ptr<WsSession>> mine;
      {
        std::lock_guard lock(sessions_mutex_);
        for (auto& s : sessions_)
          if (s->code() == room.code()) mine.push_back(s);
      }
      for (auto& s : mine) {
        if (s->room == hr) {
          s->room.reset();
          s->close(1011);
        }
      }
      hr->dropped = true;
      std::lock_guard lock(rooms_mutex_);
      auto it = rooms_.find(room.code());
      if (it != rooms_.end() && it->second == hr) rooms_.erase(it);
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

// A cheap fingerprint of what a room's summary shows, so that the summary is copied out only
// when it changed (most messages change nothing of it).
void Server::publish(HostedRoom& hr) {
  const Room& r = *hr.room;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  std::hash<std::string> hs;
  const RoomSettings& st = r.settings();
  mix(hs(st.gor));
  mix(static_cast<uint64_t>(st.max));
  mix(hs(st.ad));
  mix(st.botla);
  mix(r.match_running());
  const Player* host = r.host();
  mix(host ? hs(host->name) : 7);
  for (auto& p : r.players()) {
    mix(static_cast<uint64_t>(p->id));
    mix(p->bot);
    mix(hs(p->account_key));
    mix(hs(p->handle));
  }
  if (h == hr.summary_print) return;
  hr.summary_print = h;
  RoomSummary sum;
  sum.settings = st;
  sum.heads = r.head_count();
  sum.running = r.match_running();
  sum.host = host ? host->name : "";
  for (auto& p : r.players()) sum.seats.push_back({p->bot, p->account_key, p->handle});
  std::lock_guard lock(hr.summary_mutex);
  hr.summary = std::move(sum);
}

std::shared_ptr<HostedRoom> Server::find_room(const std::string& code) {
  std::lock_guard lock(rooms_mutex_);
  auto it = rooms_.find(code);
  return it == rooms_.end() ? nullptr : it->second;
}

// Called on the lane of `code`.
std::shared_ptr<HostedRoom> Server::make_room(const std::string& code) {
  auto hr = std::make_shared<HostedRoom>();
  hr->lane = lane_for(code);
  {
    std::lock_guard lock(rooms_mutex_);
    hr->rng.seed(rng_());
  }
  RoomContext ctx = ctx_;
  ctx.rng = &hr->rng;
  hr->room = std::make_unique<Room>(code, ctx);
  return hr;
}

void Server::drop_room_if_empty(const std::shared_ptr<HostedRoom>& hr) {
  if (hr->dropped || hr->room->has_humans()) return;
  hr->dropped = true;
  std::lock_guard lock(rooms_mutex_);
  auto it = rooms_.find(hr->room->code());
  if (it != rooms_.end() && it->second == hr) {
    log_line("room " + hr->room->code() + " closed");
    rooms_.erase(it);
  }
}

std::optional<bool> Server::seat_of(const std::string& account_key, const std::string& code) {
  auto hr = account_key.empty() ? nullptr : find_room(code);
  if (!hr) return std::nullopt;
  RoomSummary sum = hr->read_summary();
  for (auto& seat : sum.seats)
    if (!seat.bot && seat.account_key == account_key) return sum.running;
  return std::nullopt;
}

void Server::tick() {
  double t = monotonic_seconds();
  // Only the idle sockets are copied out; twenty times a second, copying every socket would cost
  // more than the check. Each is closed on its own lane, if it is still idle there.
  std::vector<std::shared_ptr<WsSession>> idle;
  {
    std::lock_guard lock(sessions_mutex_);
    for (auto& s : sessions_)
      if (s->open() && t - s->last_rx() > (s->hesap() ? ACCOUNT_IDLE_S : IDLE_S)) idle.push_back(s);
  }
  for (auto& s : idle) {
    asio::post(s->lane().strand, [this, s] {
      double now = monotonic_seconds();
      if (!s->open() || now - s->last_rx() <= (s->hesap() ? ACCOUNT_IDLE_S : IDLE_S)) return;
      log_line("socket idle, closing");
      detach(*s, false);
      s->close(1001);
    });
  }
  try {
    accounts_->tick();
  } catch (const std::exception& e) {
    log_line(std::string("account tick failed: ") + e.what());
  }
  if (t - last_prune_ >= 10.0) {
    last_prune_ = t;
    peer_limits_.prune(t);
    std::lock_guard lock(lanes_mutex_);
    for (auto it = lanes_.begin(); it != lanes_.end();) it = it->second.expired() ? lanes_.erase(it) : std::next(it);
  }
  for (auto it = quick_asks_.begin(); it != quick_asks_.end();) {
    while (!it->second.empty() && t - it->second.front() > QUICK_WINDOW_S) it->second.pop_front();
    it = it->second.empty() ? quick_asks_.erase(it) : std::next(it);
  }
  {
    std::lock_guard lock(rooms_mutex_);
    for (auto it = reserved_.begin(); it != reserved_.end();)
      it = t >= it->second ? reserved_.erase(it) : std::next(it);
    // Each room ticks on its lane; a lane still busy with the last tick is not sent another.
    for (auto& [code, hr] : rooms_) {
      if (hr->tick_queued.exchange(true)) continue;
      asio::post(hr->lane->strand, [this, hr = hr] {
        hr->tick_queued = false;
        if (hr->dropped) return;
        guarded(hr, [&] { hr->room->tick(); });
        if (hr->dropped) return;
        publish(*hr);
        drop_room_if_empty(hr);
      });
    }
  }
  ticker_.expires_after(std::chrono::milliseconds(50));
  ticker_.async_wait([this](beast::error_code ec) {
    if (!ec && !stopping_) tick();
  });
}

// Takes a socket out of its room: for good (its seat goes) or as a drop (the seat may be held).
// Runs on the socket's lane, which is its room's.
void Server::detach(WsSession& s, bool for_good) {
  auto hr = s.room;
  if (!hr) return;
  s.room.reset();
  int id = s.player_id;
  guarded(hr, [&] {
    if (for_good)
      hr->room->remove_for_good(id);
    else
      hr->room->disconnected(id, &s);
  });
  if (hr->dropped) return;
  publish(*hr);
  drop_room_if_empty(hr);
}

void Server::refuse(const std::shared_ptr<WsSession>& s, const char* text) {
  // The plain text for older clients, and the same as its translation piece.
  if (text) s->send_text(json({{"t", "hata"}, {"m", text}, {"m_k", json::array({text})}}).dump());
  s->close(4000);
  s->start_reading();
}

// On the socket's lane (the home lane for an account socket).
void Server::ws_opened(const std::shared_ptr<WsSession>& s) {
  if (stopping_) {
    s->close(1001);
    s->start_reading();
    return;
  }
  {
    std::lock_guard lock(sessions_mutex_);
    sessions_.insert(s);
  }
  if (s->hesap()) {
    std::string_view target = s->target();
    size_t q = target.find('?');
    guarded_accounts([&] { accounts_->hesap_open(s, q == std::string_view::npos ? "" : target.substr(q + 1), s->peer()); });
    s->start_reading();
    return;
  }
  std::string_view target = s->target();
  target.remove_prefix(5);  // "/oda/"
  size_t qpos = target.find('?');
  auto j = std::make_shared<Join>();
  j->code = eng::str::to_upper_ascii(target.substr(0, qpos));
  if (!valid_room_code(j->code)) return refuse(s, "Oda bulunamadı.");
  auto q = parse_query(qpos == std::string_view::npos ? std::string_view() : target.substr(qpos + 1));
  auto get = [&](const char* k) -> std::string {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };

  JoinRequest& req = j->req;
  req.name = clean_text(get("ad"), 20);
  if (req.name.empty()) req.name = "Oyuncu";
  req.create = get("kur") == "1";
  req.davet = get("davet") == "1";
  auto sv = parse_int(get("sv"));
  if (!sv || *sv < 4) return refuse(s, "Oyunun sürümü eski.");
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
    if (!ad.empty() && room_accounts_->name_allowed(ad)) req.settings.ad = ad;
  }
  req.lang = get("dil") == "en" ? "en" : "tr";
  j->token = get("hesap");
  if (j->token.empty()) return join_on_lane(s, *j);
  if (j->token.size() > 128) return refuse(s, "Oynamak için hesap aç ya da giriş yap.");
  // The account and its older socket are the home thread's to settle.
  if (serial_) return join_on_home(s, j);
  asio::post(home_lane_->strand, [this, s, j] { join_on_home(s, j); });
}

// On the home thread: who the token is, and an older socket of the same account closed (4001).
void Server::join_on_home(std::shared_ptr<WsSession> s, std::shared_ptr<Join> j) {
  auto on_lane = [&](auto f) {
    if (serial_)
      f();
    else
      asio::post(s->lane().strand, std::move(f));
  };
  std::optional<AccountInfo> acc;
  guarded_accounts([&] { acc = accounts_->lookup(j->token); });
  if (!acc) return on_lane([this, s] { refuse(s, "Oynamak için hesap aç ya da giriş yap."); });
  if (!acc->refusal.empty()) return on_lane([this, s, text = acc->refusal] { refuse(s, text.c_str()); });
  j->req.account_key = acc->key;
  j->req.handle = acc->handle;
  // A rejoin to a room that is gone is refused before it can take anything over.
  if (!j->req.rejoin.empty() && !find_room(j->code)) return on_lane([this, s] { refuse(s, nullptr); });

  // One account per room at a time. The older socket is closed on its own lane; when it asked
  // for the same room that is this lane too, and its seat is settled before this join.
  std::shared_ptr<WsSession> old;
  {
    std::lock_guard lock(sessions_mutex_);
    auto& slot = by_account_[acc->key];
    old = slot.lock();
    slot = s;
  }
  if (old && old != s) {
    auto takeover = [this, old, code = j->code, rejoin = j->req.rejoin] {
      auto hr = old->room;
      bool same_seat = false;
      if (hr && hr->room->code() == code && !rejoin.empty()) {
        const Player* p = hr->room->find_by_rejoin(rejoin);
        same_seat = p && p->id == old->player_id;
      }
      if (!same_seat) detach(*old, true);
      old->room.reset();
      old->close(4001);
    };
    if (serial_)
      takeover();
    else
      asio::post(old->lane().strand, std::move(takeover));
  }
  on_lane([this, s, j] { join_on_lane(s, *j); });
}

// On the room's lane: the room found, made or refused, and the seat taken.
void Server::join_on_lane(const std::shared_ptr<WsSession>& s, const Join& j) {
  const JoinRequest& req = j.req;
  s->account_key = req.account_key;
  if (stopping_) {
    s->close(1001);
    s->start_reading();
    return;
  }
  auto hr = find_room(j.code);
  if (!req.rejoin.empty() && !hr) return refuse(s, nullptr);  // the room is gone: silent
  if (req.create) {
    if (hr && hr->room->has_humans()) return refuse(s, "Bu oda kodu kullanımda.");
    if (hr) hr->dropped = true;  // an empty room of that code is replaced
    hr = make_room(j.code);
    if (req.has_settings) hr->room->set_settings(req.settings);
    std::lock_guard lock(rooms_mutex_);
    rooms_[j.code] = hr;
    reserved_.erase(j.code);
    log_line("room " + j.code + " created");
  } else if (!hr) {
    bool reserved = false;
    {
      std::lock_guard lock(rooms_mutex_);
      reserved = req.public_join && reserved_.count(j.code);
    }
    if (!reserved) return refuse(s, "Oda bulunamadı.");
    hr = make_room(j.code);
    RoomSettings st;
    st.gor = "herkes";
    st.max = 8;
    st.botla = true;
    hr->room->set_settings(st);
    hr->room->set_quick(true);
    std::lock_guard lock(rooms_mutex_);
    rooms_[j.code] = hr;
    reserved_.erase(j.code);
    log_line("room " + j.code + " opened for quick match");
  }
  int pid = 0;
  bool ok = false;
  guarded(hr, [&] { ok = hr->room->join(s, req, pid); });
  if (ok) {
    s->room = hr;
    s->player_id = pid;
  }
  if (!hr->dropped) {
    publish(*hr);
    drop_room_if_empty(hr);
  }
  s->start_reading();
}

void Server::ws_text(const std::shared_ptr<WsSession>& s, const json& msg) {
  if (s->hesap()) {
    guarded_accounts([&] { accounts_->hesap_text(s, msg); });
    return;
  }
  auto hr = s->room;
  if (!hr) return;
  guarded(hr, [&] { hr->room->on_text(s->player_id, msg); });
  // "cik" removes the seat: the socket stays open but belongs to no room any more.
  const Player* p = hr->room->find(s->player_id);
  if (!p || p->conn.get() != s.get()) s->room.reset();
  if (hr->dropped) return;
  publish(*hr);
  drop_room_if_empty(hr);
}

void Server::ws_binary(const std::shared_ptr<WsSession>& s, const std::string& frame) {
  auto hr = s->room;
  if (!hr) return;
  guarded(hr, [&] { hr->room->on_voice(s->player_id, frame); });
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

void Server::forget_session(const std::shared_ptr<WsSession>& s) {
  std::lock_guard lock(sessions_mutex_);
  sessions_.erase(s);
  auto it = by_account_.find(s->account_key);
  if (it != by_account_.end() && it->second.lock() == s) by_account_.erase(it);
}

void Server::ws_closed(const std::shared_ptr<WsSession>& s) {
  s->admission.reset();  // the address's place is free again, whoever still holds the session
  if (s->hesap()) {
    guarded_accounts([&] { accounts_->hesap_closed(s); });
    std::lock_guard lock(sessions_mutex_);
    sessions_.erase(s);
    return;
  }
  detach(*s, false);
  forget_session(s);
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
  std::lock_guard lock(rooms_mutex_);
  std::string best;
  int best_heads = -1;
  for (auto& [code, hr] : rooms_) {
    RoomSummary r = hr->read_summary();
    if (r.settings.gor != "herkes" || r.running || r.heads >= r.settings.max) continue;
    if (r.heads > best_heads) {
      best = code;
      best_heads = r.heads;
    }
  }
  if (!best.empty()) return reply(http::status::ok, {{"kod", best}});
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
  // The rooms as their lanes last showed them; the account side is asked outside the lock.
  std::vector<std::pair<std::string, RoomSummary>> rooms;
  {
    std::lock_guard lock(rooms_mutex_);
    for (auto& [code, hr] : rooms_) rooms.emplace_back(code, hr->read_summary());
  }
  std::vector<Row> rows;
  for (auto& [code, r] : rooms) {
    bool friend_room = false;
    if (!token.empty() && ark.count(code))
      for (auto& p : r.seats)
        if (!p.bot && !p.handle.empty() && accounts_->is_friend(token, p.handle)) friend_room = true;
    if (r.settings.gor != "herkes" && !friend_room) continue;
    json j = {{"k", code},
              {"a", r.settings.ad},
              {"h", r.host},
              {"n", r.heads},
              {"x", r.settings.max},
              {"f", friend_room ? 1 : 0},
              {"b", r.settings.botla ? 1 : 0},
              {"m", r.running ? 1 : 0}};
    rows.push_back({j, friend_room ? 0 : (r.running ? 2 : 1), r.heads});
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
