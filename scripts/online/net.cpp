// Room-server client: the connection, the join address, the ping, the quick match and the rejoin
// window. What each server message does is in net_messages.cpp.
#include "scripts/online/net.h"

#include "protocol/room.h"

#include <cctype>
#include <cstdio>

#include "engine/audio/class_registry.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/user_args.h"
#include "engine/net/http_request.h"
#include "engine/net/uri.h"
#include "engine/net/websocket_peer.h"
#include "scripts/ui/dil.h"
#include "engine/core/strings.h"
#include "engine/core/time.h"

namespace {

std::string upper(std::string s) { return eng::str::to_upper_ascii(s); }

}  // namespace

Net::Net() : eng::Node("Net") { use_protocol_log(); }

Net::~Net() {
  // A socket that is still saying goodbye gets one last chance to write its close frame.
  for (auto& s : lingering_) s.peer->poll();
}

std::string Net::new_code() {
  std::string code;
  // The length leaves out the terminator: 29 characters make 28 the last index.
  const std::int64_t last = static_cast<std::int64_t>(std::char_traits<char>::length(CODE_CHARS)) - 1;
  for (int i = 0; i < 4; ++i) code += CODE_CHARS[eng::global_rng().randi_range(0, last)];
  return code;
}

bool Net::valid_code(const std::string& code) {
  if (code.size() != 4) return false;
  const std::string chars = CODE_CHARS;
  // The size test counts bytes, so a non-ASCII letter fills more than one place. The cast to
  // unsigned char matters because toupper is undefined for negative values. "abz9" passes; "ABO2"
  // fails, as the alphabet has no O.
  for (char c : code)
    if (chars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) == std::string::npos)
      return false;
  return true;
}

std::string Net::http_base(const std::string& ws_url) {
  if (ws_url.rfind("wss://", 0) == 0) return "https://" + ws_url.substr(6);
  if (ws_url.rfind("ws://", 0) == 0) return "http://" + ws_url.substr(5);
  return ws_url;
}

void Net::_enter_tree() {
  // Applied before the address check, so that the check judges the address that will be used.
  if (eng::UserArgs::has("server")) server_url = eng::UserArgs::get("server");
  if (auto u = eng::parse_url(server_url); u && u->scheme == "ws" && !eng::is_loopback_host(u->host))
    ENG_WARN("server {} is not encrypted: passwords and the account token travel in the clear",
             u->redacted());
  if (eng::UserArgs::has("oda_demo")) {
    const std::string v = eng::UserArgs::get("oda_demo");
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Splits at each colon and keeps empty parts: "herkes::1:Ev" still gives four, with max left
    // at 8. A colon inside the name must be written %3A, or the count becomes five and the whole
    // argument is ignored.
    for (;;) {
      std::size_t to = v.find(':', from);
      parts.push_back(v.substr(from, to == std::string::npos ? std::string::npos : to - from));
      if (to == std::string::npos) break;
      from = to + 1;
    }
    if (parts.size() == 4) {
      // Makes leave() keep oda_ayar; otherwise the leave() inside a fresh join would wipe these
      // settings.
      demo_settings_ = true;
      int max = 8;
      try {
        // stoi throws on text with no leading number and on overflow; both end as 8.
        if (!parts[1].empty()) max = std::stoi(parts[1]);
      } catch (...) {
        max = 8;
      }
      oda_ayar = {{"gor", parts[0]}, {"max", max}, {"botla", parts[2] == "1"}, {"ad", eng::uri_decode(parts[3])}};
    } else {
      ENG_WARN("oda_demo= wants four parts gor:max:botla:ad; ignored");
    }
  }
}

std::string Net::join_url(const std::string& code, const std::string& name, bool create,
                          const std::string& rejoin, bool is_public, const Json& ayar, bool liste) const {
  const bool opus = eng::ClassRegistry::has("VeskOpusCozucu") && eng::UserArgs::get("eski_istemci") != "1";
  std::string url = server_url + "/oda/" + upper(code);
  url += "?ad=" + eng::uri_encode(name);
  url += std::string("&kur=") + (create ? "1" : "0");
  // davet is 1 only when none of create, is_public and liste is set, as when joining by a plain
  // code.
  url += std::string("&davet=") + (create || is_public || liste ? "0" : "1");
  url += "&sv=" + std::to_string(opus ? OYUN_SURUMU : 4);
  if (!rejoin.empty()) url += "&tekrar=" + eng::uri_encode(rejoin);
  if (is_public) url += "&acik=1";
  if (liste) url += "&liste=1";
  // Settings travel only with a room being created, and gaps are filled in: an ayar of just max 6
  // sends gor=arkadas, max=6 and botla=0, and no oda_ad.
  if (create && ayar.is_object() && !ayar.empty()) {
    const bool herkes = ayar.contains("gor") && ayar["gor"] == "herkes";
    int max = 8;
    if (ayar.contains("max") && ayar["max"].is_number()) max = static_cast<int>(ayar["max"].get<double>());
    const bool botla = ayar.contains("botla") && ayar["botla"] == true;
    url += std::string("&gor=") + (herkes ? "herkes" : "arkadas");
    url += "&max=" + std::to_string(max);
    url += std::string("&botla=") + (botla ? "1" : "0");
    if (ayar.contains("oda_ad") && ayar["oda_ad"].is_string() && !ayar["oda_ad"].get<std::string>().empty())
      url += "&oda_ad=" + eng::uri_encode(ayar["oda_ad"].get<std::string>());
  }
  if (!account_token.empty()) url += "&hesap=" + eng::uri_encode(account_token);
  url += "&dil=" + eng::uri_encode(Dil::kod());
  return url;
}

void Net::join(const std::string& code, const std::string& name, bool create, const std::string& rejoin,
               bool is_public, const Json& ayar, bool liste) {
  // A rejoin replaces only the socket. leave() would also clear in_game, the rejoin token and the
  // time left, which the running rejoin window depends on.
  if (rejoin.empty()) {
    leave();
  } else {
    close_socket();
  }
  last_name_ = name;
  // These belong to the previous attempt: an old error would silence this one's failure message,
  // and an old ping would be matched with a pong from the new socket.
  got_hata_ = false;
  ping_sent_at_ = -1;
  ping_ms = -1;
  // Codes come from typed text, invitations and the back end: only the code alphabet may reach
  // the address.
  if (!valid_code(code)) {
    ENG_WARN("room code refused: not four characters of the code alphabet");
    failed.emit("Oda bulunamadı.");
    return;
  }
  room_code = upper(code);
  socket_ = std::make_unique<eng::WebSocketPeer>();
  socket_->set_inbound_buffer_size(SOCKET_BUFFER);
  socket_->set_outbound_buffer_size(SOCKET_BUFFER);
  // Lets step() notice the moment this socket opens and start its ping timer there.
  was_open_ = false;
  const eng::NetError err =
      socket_->connect_to_url(join_url(room_code, name, create, rejoin, is_public, ayar, liste));
  if (err != eng::NetError::OK) {
    char text[96];
    std::snprintf(text, sizeof text, "Sunucuya bağlanılamadı (%d).", eng::to_int(err));
    failed.emit(text);
    return;
  }
  // Stays set until the welcome or the close. It keeps rejoin_clock() from starting a second
  // attempt over this one, and lets step() report a socket that closes before it ever opened.
  connecting_ = true;
}

void Net::quick_match(const std::string& name) {
  // One request at a time; a repeated call is ignored without a signal.
  if (quick_pending_) return;
  if (!http_) {
    auto* req = make_child<eng::HttpRequest>();
    req->set_timeout(QUICK_MATCH_TIMEOUT);
    http_ = req;
  }
  std::vector<std::string> headers;
  if (!account_token.empty()) headers.push_back("X-Hesap: " + account_token);
  if (http_->request(http_base(server_url) + "/hizli", headers) != eng::NetError::OK) {
    failed.emit("Bağlantı yok. İnternetini kontrol et.");
    return;
  }
  // Set only once the request is under way, so an immediate failure leaves the next call free to
  // try.
  quick_pending_ = true;
  start(quick_match_task(name));
}

// The name is taken by value because the coroutine outlives the caller's argument.
eng::Task<void> Net::quick_match_task(std::string name) {
  auto [result, status, headers, body] = co_await eng::wait(http_->request_completed);
  (void)headers;
  // Cleared before any signal goes out, so a listener to failed can start a new quick match at
  // once.
  quick_pending_ = false;
  if (result == 0 && status == 429) {
    failed.emit("Çok hızlı denedin, biraz bekle.");
    co_return;
  }
  if (result == 0 && status == 403) {
    failed.emit("Oynamak için hesap aç ya da giriş yap.");
    co_return;
  }
  // Parsing with exceptions off turns a bad body into a value that is not an object, which ends in
  // the "not found" message below.
  Json d = Json::parse(body, nullptr, false);
  std::string kod;
  if (result == 0 && status == 200 && d.is_object() && d.contains("kod") && d["kod"].is_string())
    kod = d["kod"].get<std::string>();
  if (kod.size() != 4) {
    failed.emit("Oyun bulunamadı, tekrar dene.");
    co_return;
  }
  join(kod, name, false, "", true);
}

void Net::leave() {
  // Must come before the socket is closed and connected is cleared, as send() drops everything
  // after that.
  if (connected) send({{"t", "cik"}});
  in_game = false;
  rejoin_token.clear();
  rejoin_left_ = 0.0;
  if (!demo_settings_) oda_ayar = Json::object();
  close_socket();
  connected = false;
  was_open_ = false;
  connecting_ = false;
  players = Json::array();
  busy_ids.clear();
  my_id = 0;
}

void Net::close_socket() {
  if (!socket_) return;
  if (socket_->get_ready_state() != eng::WebSocketPeer::STATE_CLOSED) {
    // The closing socket moves to lingering_, where step() polls it, so socket_ is free for a new
    // connection right away.
    socket_->close();
    // Keep polling it for a while so its last frames ("cik") and the close frame go out.
    lingering_.push_back({std::move(socket_), 0.0});
  }
  socket_.reset();
}

void Net::drop_connection() {
  // The connection flags stay as they are, so step() sees an unexpected close. 4999 is not among
  // the codes handle_close() treats as final, which leaves the rejoin path open.
  if (socket_) socket_->close(4999, "drop");
}

// Between two rejoin tries both flags are false, but the time left still keeps this from being
// true.
bool Net::baglanti_bitti() const { return !connected && !connecting_ && rejoin_left_ <= 0.0; }

std::string Net::player_name(int id) const {
  for (const auto& p : players)
    if (p.value("id", -1) == id) return p.value("name", std::string("?"));
  return "?";
}

void Net::send(const Json& d) {
  // connected turns true with the server's welcome, not with the socket's opening, so anything
  // sent earlier is dropped silently.
  if (!connected || !socket_) return;
  socket_->send_text(volkaro::protocol::room_to_server().checked(d).dump());
}

void Net::send_voice(const Bytes& data) {
  if (!connected || !socket_) return;
  // With 9600 bytes already waiting the frame is dropped, since queued voice would only arrive
  // later and later.
  if (socket_->get_current_outbound_buffered_amount() >= SES_BIRIKME) return;
  socket_->send_binary(data);
}

// Higher is worse: 0, 1 or 2, and 0 also when not connected. The wait for an unanswered ping
// counts as soon as it exceeds the last measured one: a last ping of 120 ms with 350 ms of waiting
// gives 1, and 900 ms of waiting gives 2.
int Net::baglanti_kalitesi() const {
  if (!connected) return 0;
  const int wait_ms =
      ping_sent_at_ >= 0 ? static_cast<int>(static_cast<std::int64_t>(now_ms()) - ping_sent_at_) : -1;
  const int ms = std::max(ping_ms, wait_ms);
  if (ms > 800 || wait_ms > 6000) return 2;
  if (ms > 300 || wait_ms > 3000) return 1;
  return 0;
}

std::uint64_t Net::now_ms() const { return real_clock ? real_clock() : eng::real_ticks_msec(); }

void Net::ping(eng::WebSocketPeer& sock, bool measure) {
  // Moves with every ping, while the measuring start below stays with the oldest unanswered one.
  // Pings at 4000 and 8000 with the first pong at 9000 give ping_ms 5000.
  pinged_at_ = now_ms();
  // A ping still waiting for its pong goes on measuring.
  if (measure && ping_sent_at_ < 0) ping_sent_at_ = static_cast<std::int64_t>(pinged_at_);
  sock.send_text("ping");
  ++pings_sent_;
}

void Net::keep_alive() {
  if (!socket_) return;
  // Brings the state up to date before it is tested; the poll at the end writes the new ping out.
  socket_->poll();
  if (socket_->get_ready_state() != eng::WebSocketPeer::STATE_OPEN) return;
  // A round trip that spans the pause would measure the pause, not the network: it is dropped,
  // and this ping measures nothing either.
  ping_sent_at_ = -1;
  ping(*socket_, false);
  socket_->poll();
}

void Net::_process(double delta) { step(delta); }

void Net::step(double delta) {
  for (auto it = lingering_.begin(); it != lingering_.end();) {
    it->peer->poll();
    it->age += delta;
    if (it->peer->get_ready_state() == eng::WebSocketPeer::STATE_CLOSED || it->age > LINGER_SECONDS)
      it = lingering_.erase(it);
    else
      ++it;
  }

  eng::WebSocketPeer* sock = socket_.get();
  auto state = eng::WebSocketPeer::STATE_CLOSED;
  if (sock) {
    sock->poll();
    state = sock->get_ready_state();
    if (state == eng::WebSocketPeer::STATE_OPEN) {
      // Counts from the opening, so the first ping leaves PING_ARALIK later and not at once.
      if (!was_open_) pinged_at_ = now_ms();
      was_open_ = true;
      if (now_ms() - pinged_at_ >= static_cast<std::uint64_t>(PING_ARALIK * 1000.0)) ping(*sock, true);
      drain(true);
    } else if (state == eng::WebSocketPeer::STATE_CLOSING) {
      // Text is still handled while closing, because the server's last message may be the error
      // that explains the close.
      drain(false);
    }
  }
  rejoin_clock(delta);
  // A handler or the rejoin clock may have replaced the socket: the old state no longer applies.
  if (sock && sock == socket_.get() && state == eng::WebSocketPeer::STATE_CLOSED &&
      (was_open_ || connected || connecting_))
    handle_close();
}

void Net::drain(bool keep_voice) {
  eng::WebSocketPeer* sock = socket_.get();
  // A handler may leave or join and so replace socket_. The test on each round stops the loop
  // then, and the old socket's remaining packets are not read.
  while (sock && sock == socket_.get() && sock->get_available_packet_count() > 0) {
    Bytes frame = sock->get_packet();
    if (sock->was_string_packet()) {
      handle_text(std::string(frame.begin(), frame.end()));
    } else if (keep_voice) {
      voice.emit(frame);
    }
  }
}

void Net::handle_text(const std::string& text) {
  if (text == "pong") {
    // With no ping being measured, as after keep_alive(), a pong carries no usable time.
    if (ping_sent_at_ < 0) return;
    ping_ms = static_cast<int>(static_cast<std::int64_t>(now_ms()) - ping_sent_at_);
    ping_sent_at_ = -1;
    return;
  }
  Json d = Json::parse(text, nullptr, false);
  if (!d.is_object()) return;
  handle_message(d);
}

void Net::handle_close() {
  eng::WebSocketPeer* sock = socket_.get();
  // Done before anything is decided: a last "hata" sets got_hata_, and a listener may even have
  // started another connection, which the next line detects.
  drain(false);
  if (sock != socket_.get()) return;
  const bool was_connected = connected;
  // The flags are cleared before any signal, so step() does not handle the same close twice and a
  // listener that calls join() does not have its new state overwritten.
  connected = false;
  was_open_ = false;
  connecting_ = false;
  const int code = sock->get_close_code();
  // These two codes are final: the token and the window are dropped, so no rejoin follows even in
  // the middle of a match.
  if (code == 4001 || code == 4008) {
    rejoin_token.clear();
    rejoin_left_ = 0.0;
    in_game = false;
    if (!got_hata_)
      failed.emit(code == 4001 ? "Hesabın başka cihazda açıldı." : "Çok hızlı, bağlantı kesildi.");
    return;
  }
  if (was_connected && in_game && !rejoin_token.empty()) {
    // A window already running keeps its remaining time.
    if (rejoin_left_ <= 0.0) rejoin_left_ = REJOIN_SECONDS;
    next_try_ = 1.0;
    reconnecting.emit(rejoin_left_);
    return;
  }
  // A rejoin try that failed before its welcome ends here quietly; rejoin_clock() goes on with the
  // next.
  if (rejoin_left_ > 0.0) return;
  if (was_connected) {
    failed.emit("Sunucuyla bağlantı koptu.");
    return;
  }
  // A "hata" message has already emitted failed with the server's own text, so a second one is
  // held back.
  if (!got_hata_) failed.emit(code == 4000 ? "Oda yok ya da dolu." : "Bağlantı yok. İnternetini kontrol et.");
}

// Runs only between a drop and the next welcome. After a drop the first try comes about 1 s later,
// and further ones at least 2 s apart.
void Net::rejoin_clock(double delta) {
  if (rejoin_left_ <= 0.0 || connected) return;
  rejoin_left_ -= delta;
  next_try_ -= delta;
  if (rejoin_left_ <= 0.0) {
    rejoin_left_ = 0.0;
    in_game = false;
    failed.emit("Bağlantı geri gelmedi. Oyundan düştün.");
    return;
  }
  // A slow attempt is left to finish. next_try_ keeps falling below zero meanwhile, so the next
  // try starts as soon as that attempt has closed.
  if (next_try_ <= 0.0 && !connecting_) {
    next_try_ = 2.0;
    reconnecting.emit(rejoin_left_);
    // Passing the token makes join() take its rejoin branch, which keeps in_game and the time
    // left.
    join(room_code, last_name_, false, rejoin_token);
  }
}
