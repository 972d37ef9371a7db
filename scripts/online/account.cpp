// Account-server client: the socket and its four clocks, the requests, the name check and the
// handle and e-mail rules. What each server message does is in account_messages.cpp.
#include "scripts/online/account.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/net/uri.h"
#include "engine/net/websocket_peer.h"
#include "engine/os/os.h"
#include "protocol/account.h"
#include "scripts/ui/dil.h"

namespace {

// The engine's WebSocket as the client sees it.
class PeerLink : public Account::Link {
 public:
  // The client retries every few seconds while offline: one warning per try would flood the log
  // (and the telemetry that forwards it); `connected` tells the state instead.
  PeerLink() { peer_.set_log_failures(false); }
  // True only means the attempt began; step() waits for OPEN before it sets `connected`.
  bool connect(const std::string& url) override { return peer_.connect_to_url(url) == eng::NetError::OK; }
  void poll() override { peer_.poll(); }
  State state() const override {
    switch (peer_.get_ready_state()) {
      case eng::WebSocketPeer::STATE_CONNECTING: return CONNECTING;
      case eng::WebSocketPeer::STATE_OPEN: return OPEN;
      case eng::WebSocketPeer::STATE_CLOSING: return CLOSING;
      case eng::WebSocketPeer::STATE_CLOSED: return CLOSED;
    }
    // Any other value counts as CLOSED, which makes step() retry.
    return CLOSED;
  }
  bool send_text(const std::string& text) override { return peer_.send_text(text) == eng::NetError::OK; }
  bool next(std::string& frame) override {
    if (peer_.get_available_packet_count() <= 0) return false;
    auto bytes = peer_.get_packet();
    frame.assign(bytes.begin(), bytes.end());
    return true;
  }
  void close(int code, const std::string& reason) override { peer_.close(code, reason); }

 private:
  eng::WebSocketPeer peer_;
};

// Lower case as the account rules want it: a capital dotted İ keeps its dot as the combining mark
// U+0307, so the Turkish-letter rule still sees it.
std::string lower(std::string_view s) {
  return eng::str::to_lower(eng::str::replace_all(s, "\xc4\xb0", "i\xcc\x87"));
}

// Compact output with UTF-8 left unescaped. Invalid bytes, which user text may contain, become
// replacement characters; the default handler would throw instead.
std::string dump(const nlohmann::json& d) { return d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

Account::~Account() = default;

// --- connection --------------------------------------------------------------------------------

void Account::start(const std::string& url, const std::string& tok) {
  server_url = url;
  token = tok;
  connect();
}

std::string Account::socket_url() const { return server_url + "/hesap?token=" + token; }

// Opens the first socket and every later one. The old link is closed and polled once, to give the
// close frame a chance to leave before the link is destroyed. The flags are reset here so that
// step() treats the next OPEN as a new opening.
void Account::connect() {
  if (link_) {
    if (link_->state() != Link::CLOSED) {
      link_->close(1000, "");
      link_->poll();
    }
    link_.reset();
  }
  connected = false;
  was_open_ = false;
  connect_clock_ = 0.0;
  // With no token the client stays offline: the old socket is already gone, and step() returns at
  // once until a token is set.
  if (token.empty()) return;
  link_ = link_factory ? link_factory() : std::make_unique<PeerLink>();
  if (!link_ || !link_->connect(socket_url())) {
    // The address carries the token in its query: only its redacted form may reach the log.
    const auto u = eng::parse_url(server_url);
    ENG_WARN("account server {} could not be opened", u ? u->redacted() : std::string("(malformed address)"));
  }
}

// Sends when the socket is open. Otherwise the types in _SESSIZ are dropped quietly, and the rest
// are answered on the spot with a made-up "hata" message. That goes through handle_message() like
// a real one, so a waiting purchase or economy request fails inside this call.
void Account::send(const Json& d) {
  sent.push_back(d);
  const Json& out = volkaro::protocol::account_to_server().checked(d);
  if (connected && link_ && link_->state() == Link::OPEN) {
    link_->send_text(dump(out));
    return;
  }
  const std::string t = d.is_object() && d.contains("t") && d["t"].is_string() ? d["t"].get<std::string>() : "";
  if (std::find(_SESSIZ.begin(), _SESSIZ.end(), t) != _SESSIZ.end()) return;
  handle_message({{"t", "hata"}, {"m", OFFLINE_TEXT}});
}

void Account::set_room(const std::string& code, bool in_game) {
  room = code;
  // Being in a game needs a room, so an empty code forces this to false.
  room_game = in_game && !code.empty();
  send({{"t", "durum"}, {"oda", room}, {"oyun", room_game}});
}

// Signing out moves to a new random token, not an empty one, which would stop the client from
// connecting at all.
void Account::sign_out() { _switch(eng::secure_random_hex(16)); }

int Account::online_count() const {
  int n = 0;
  for (const auto& f : friends)
    if (f.is_object() && f.contains("online") && f["online"].is_boolean() && f["online"].get<bool>()) ++n;
  return n;
}

// Replaces the identity. Everything tied to the old one is cleared before the signals go out, so
// listeners read the new token and an empty account. The new socket is opened last. `room` is
// kept, and step() announces it again once that socket opens.
void Account::_switch(const std::string& tok) {
  token = tok;
  handle.clear();
  has_account = false;
  ben_geldi = false;
  eposta_var = false;
  eposta_ok = false;
  eposta.clear();
  remote_profile = nullptr;
  friends = Json::array();
  incoming = Json::array();
  outgoing = Json::array();
  token_changed.emit(token);
  me_changed.emit();
  connect();
}

void Account::_process(double delta) { step(delta); }

// The first poll brings the link's state up to date and the second pushes the ping out. It does
// nothing until step() has seen the opening, because step() does the work that belongs to it.
void Account::keep_alive() {
  Link* l = link_.get();
  if (!l || token.empty()) return;
  l->poll();
  if (l->state() != Link::OPEN || !was_open_) return;
  pinged_at_ = real_now_ms();
  l->send_text("ping");
  l->poll();
}

// One frame of the connection: poll, notice an opening, ping, take the waiting frames, then run
// the clock that fits the state. The state is read once after the poll and used for the whole
// step.
void Account::step(double delta) {
  if (token.empty()) return;
  Link* l = link_.get();
  if (l) l->poll();
  const Link::State st = l ? l->state() : Link::CLOSED;
  if (st == Link::OPEN && !was_open_) {
    was_open_ = true;
    // Must be set before the send below, which otherwise takes the client for offline and drops
    // the message.
    connected = true;
    retry_clock_ = silence_clock_ = connect_clock_ = 0.0;
    pinged_at_ = real_now_ms();
    // A "durum" sent while offline was dropped without a word, so each new socket is told the
    // current room.
    if (!room.empty()) send({{"t", "durum"}, {"oda", room}, {"oyun", room_game}});
  }
  if (st == Link::OPEN) {
    silence_clock_ += delta;
    if (real_now_ms() - pinged_at_ > static_cast<std::uint64_t>(PING_EVERY * 1000.0)) {
      pinged_at_ = real_now_ms();
      l->send_text("ping");
    }
  }
  // Frames are taken in every state: the server's last words ("yasak", "oturum_kapandi") may come
  // together with its close.
  std::string frame;
  while (l && l == link_.get() && l->next(frame)) {
    // Any frame proves the server is alive, "pong" included. With no frames at all, the pings at
    // about 20 and 40 seconds go unanswered and the socket is replaced after 50.
    silence_clock_ = 0.0;
    handle_text(frame);
  }
  // A handler may have switched the token and opened a new socket: that one starts afresh.
  if (l != link_.get()) return;
  switch (st) {
    case Link::OPEN:
      if (silence_clock_ > SILENCE_LIMIT) connect();
      break;
    case Link::CONNECTING:
      connect_clock_ += delta;
      if (connect_clock_ > CONNECT_LIMIT) connect();
      break;
    case Link::CLOSING:
      if (was_open_) connect_clock_ = 0.0;  // the closing began now
      was_open_ = false;
      connected = false;
      // The connecting clock is reused here to time the closing, so a close that never completes
      // is cut off after CLOSING_LIMIT.
      connect_clock_ += delta;
      if (connect_clock_ > CLOSING_LIMIT) connect();
      break;
    case Link::CLOSED:
      // A socket that was open until now gets the full wait before the first retry.
      if (was_open_) retry_clock_ = 0.0;
      was_open_ = false;
      connected = false;
      retry_clock_ += delta;
      // While a ban text is held the client retries every 60 seconds instead of 5; a "ben" message
      // clears the text and restores the short wait.
      if (retry_clock_ > (yasak_metni.empty() ? RETRY_AFTER : RETRY_BANNED)) {
        retry_clock_ = 0.0;
        connect();
      }
      break;
  }
}

// "pong" is plain text, not JSON, so it is sorted out first. The parser is told not to throw:
// broken text gives a discarded value, which is not an object and is dropped like any other
// non-object.
void Account::handle_text(const std::string& text) {
  if (text == "pong") return;
  Json d = Json::parse(text, nullptr, false);
  if (!d.is_object()) return;
  handle_message(d);
}

void Account::_exit_tree() {
  if (link_ && link_->state() == Link::OPEN) {
    link_->close(1000, "cikis");
    // No later step will run the socket, so this poll is the chance for the close frame to leave.
    link_->poll();
  }
  connected = false;
}

// --- requests ----------------------------------------------------------------------------------

void Account::sign_up(const std::string& new_handle, const std::string& email, const std::string& password) {
  send({{"t", "uye_ol"},
        {"handle", clean_handle(new_handle)},
        {"eposta", clean_email(email)},
        {"sifre", password},
        {"dil", Dil::kod()}});
}

void Account::sign_in(const std::string& user, const std::string& password) {
  const std::string u = eng::str::trim(user);
  const bool address = u.find('@') != std::string::npos && u[0] != '@';
  send({{"t", "giris"}, {"handle", address ? clean_email(u) : clean_handle(u)}, {"sifre", password}});
}

void Account::eposta_ekle(const std::string& email, const std::string& sifre) {
  send({{"t", "eposta_ekle"}, {"eposta", clean_email(email)}, {"sifre", sifre}, {"dil", Dil::kod()}});
}

void Account::eposta_dogrula(const std::string& kod) {
  send({{"t", "eposta_dogrula"}, {"kod", eng::str::trim(kod)}});
}

void Account::dogrulama_tekrar() { send({{"t", "dogrulama_tekrar"}}); }

void Account::sifre_unuttum(const std::string& kim) {
  send({{"t", "sifre_unuttum"}, {"kim", lower(eng::str::trim(kim))}, {"cihaz", cihaz_adi()}});
}

void Account::sifre_sifirla(const std::string& kim, const std::string& kod, const std::string& sifre) {
  send({{"t", "sifre_sifirla"},
        {"kim", lower(eng::str::trim(kim))},
        {"kod", eng::str::trim(kod)},
        {"sifre", sifre},
        {"cihaz", cihaz_adi()}});
}

std::string Account::cihaz_adi() {
  const eng::OS& os = eng::OS::singleton();
  return cihaz_adi_for(os.get_model_name(), os.get_name());
}

std::string Account::cihaz_adi_for(const std::string& model, const std::string& system) {
  // A model that says nothing is left out: "X1" on "Android" gives "X1 · Android", while
  // "GenericDevice" gives just "Android".
  if (model.empty() || model == "GenericDevice") return system;
  return model + " · " + system;
}

// Asks the server whether a name may be used. Callers asking for the same trimmed name share one
// request and one answer. An empty name or a missing connection answers true at once, inside the
// call, so the check does not block the user when it can't be made.
void Account::ad_dene(const std::string& ad, std::function<void(bool)> cb, eng::Node* owner) {
  const std::string name = eng::str::trim(ad);
  if (name.empty() || !connected) {
    if (cb) cb(true);
    return;
  }
  auto& waits = names_[name];
  waits.push_back({std::move(cb), eng::NodeRef(owner), owner != nullptr});
  // Only the first waiter sends the request and starts the timer; the others are answered with it.
  if (waits.size() > 1) return;
  send({{"t", "ad_kontrol"}, {"ad", name}});
  // The first of the answer and the time-out calls everyone; the later finds the list gone. A
  // later check of the same name makes a new list, which an older timer must not answer.
  if (eng::SceneTree* tree = get_tree()) {
    eng::Ref<Account> self = this;
    const std::size_t gen = ++name_gen_;
    names_gen_[name] = gen;
    tree->create_timer(NAME_CHECK_LIMIT)->timeout.connect([self, name, gen] {
      if (!self) return;
      auto it = self->names_gen_.find(name);
      if (it == self->names_gen_.end() || it->second != gen) return;
      // No answer within NAME_CHECK_LIMIT counts as true, as it does when offline.
      self->answer_names(name, true);
    });
  }
}

void Account::answer_names(const std::string& ad, bool ok) {
  auto it = names_.find(ad);
  if (it == names_.end()) return;
  // The list is moved out and erased before any callback runs, so a callback may check the same
  // name again and start a new request without disturbing this loop.
  std::vector<NameWait> waits = std::move(it->second);
  names_.erase(it);
  names_gen_.erase(ad);
  for (auto& w : waits) {
    // A waiter that gave no owner is still called; only one whose owner has since been freed is
    // skipped.
    if (w.owned && !w.owner) continue;
    if (w.cb) w.cb(ok);
  }
}

void Account::buy(const std::string& category, const std::string& id, bool deal, int fiyat) {
  // Marked as waiting before the send, because an offline send() answers within the call and that
  // error must find the purchase.
  buy_wait_at_ = now_ms();
  Json d = {{"t", "satin_al"}, {"kat", category}, {"id", id}, {"firsat", deal}};
  // A negative fiyat means no price was given, and the field is left out.
  if (fiyat >= 0) d["fiyat"] = fiyat;
  send(d);
}

// `cevap` is the message type that will count as success, matched in answer_islem(). There is one
// slot, so a second request replaces the one still waiting. As in buy(), the wait is set before
// the send.
void Account::islem(const Json& d, const std::string& cevap) {
  islem_cevap_ = cevap;
  islem_wait_at_ = now_ms();
  send(d);
}

void Account::push_profile(const Json& p) {
  if (has_account) send({{"t", "profil_kaydet"}, {"p", p}});
}

// Seconds left on a field of the shop window, or -1 when it is unknown. The server sends a
// duration, so the time since the record arrived is taken off: 90.7 read 12.4 seconds later gives
// 90 - 12 = 78. It stops at 0.
int Account::kalan_sn(const std::string& alan) const {
  if (!eco.is_object() || !eco.contains("vitrin") || !eco["vitrin"].is_object()) return -1;
  const Json& v = eco["vitrin"];
  if (!v.contains(alan) || !v[alan].is_number()) return -1;
  const double elapsed = std::floor(static_cast<double>(now_ms() - eco_t) / 1000.0);
  return static_cast<int>(std::max(0.0, std::floor(v[alan].get<double>()) - elapsed));
}

std::int64_t Account::now_ms() const {
  return static_cast<std::int64_t>(saat ? saat() : eng::ticks_msec());
}

std::uint64_t Account::real_now_ms() const { return real_clock ? real_clock() : eng::real_ticks_msec(); }

// Drops waits that are WAIT_LIMIT_MS old or older. Call it before matching an answer or error to a
// request. The idle marks differ: -1 for a purchase, an empty islem_cevap_ for an economy request.
void Account::forget_stale_waits() {
  const std::int64_t now = now_ms();
  if (buy_wait_at_ >= 0 && now - buy_wait_at_ >= WAIT_LIMIT_MS) buy_wait_at_ = -1;
  if (!islem_cevap_.empty() && now - islem_wait_at_ >= WAIT_LIMIT_MS) islem_cevap_.clear();
}

// --- validation --------------------------------------------------------------------------------

std::string Account::clean_handle(std::string_view s) {
  std::string t = eng::str::trim(s);
  // The second trim takes spaces after the prefix, so "@ Ali" becomes "ali".
  if (!t.empty() && t[0] == '@') t = eng::str::trim(std::string_view(t).substr(1));
  return lower(t);
}

std::string Account::clean_email(std::string_view s) { return lower(eng::str::trim(s)); }

// Expects the output of clean_handle(): capitals are not lowered here and fail the character
// check. The first broken rule decides the text, so the Turkish letters come before the general
// check to get their own message.
std::string Account::handle_error(std::string_view h) {
  if (h.empty()) return "Kullanıcı adını yaz.";
  for (std::string_view tr : {"ç", "ğ", "ı", "ö", "ş", "ü", "â", "î", "û", "\xcc\x87"})
    if (h.find(tr) != std::string_view::npos) return "Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü).";
  if (h.find(' ') != std::string_view::npos) return "Kullanıcı adında boşluk olamaz.";
  // Counted in characters, not bytes, so letters outside ASCII count once.
  const std::size_t n = eng::str::utf8_length(h);
  if (n < 3) return "Kullanıcı adı en az 3 karakter olmalı.";
  if (n > 16) return "Kullanıcı adı en fazla 16 karakter olabilir.";
  bool alnum = false;
  for (char32_t c : eng::str::utf8_decode(h)) {
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    if (!letter && c != U'_' && c != U'.') return "Kullanıcı adında sadece harf, rakam, _ ve . olabilir.";
    alnum = alnum || letter;
  }
  // Stops names made only of signs, such as "_._", which pass every check above.
  if (!alnum) return "Kullanıcı adında en az bir harf ya da rakam olmalı.";
  return "";
}

// Expects the output of clean_email(), since the pattern below accepts lower case only.
std::string Account::eposta_hatasi(std::string_view e) {
  if (e.empty()) return "E-posta adresini yaz.";
  if (e.find(' ') != std::string_view::npos) return "E-posta adresinde boşluk olamaz.";
  const std::size_t at = e.find('@');
  if (at == std::string_view::npos) return "E-posta adresinde @ olmalı (ör. ornek@mail.com)";
  static constexpr const char* BAD = "E-posta adresi geçerli değil.";
  const std::size_t n = eng::str::utf8_length(e);
  if (n < 6 || n > 120 || e.find("..") != std::string_view::npos || e[0] == '.' || (at > 0 && e[at - 1] == '.'))
    return BAD;
  // Static, so the pattern is compiled once. The domain needs at least one dot and must end in two
  // or more letters.
  static const std::regex form(R"(^[a-z0-9._%+\-]+@([a-z0-9\-]+\.)+[a-z]{2,}$)");
  if (!std::regex_match(e.begin(), e.end(), form)) return BAD;
  return "";
}
