#include "server/account/account_server.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "scripts/catalog.h"
#include "server/account/params.h"
#include "server/account/texts.h"
#include "server/account/util.h"
#include "server/log.h"
#include "server/text.h"

namespace volkaro::server::account {

namespace asio = boost::asio;

namespace {

std::string render(const std::string& key, const std::vector<std::string>& args) {
  std::string out = key;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string mark = "{" + std::to_string(i) + "}";
    size_t p = out.find(mark);
    if (p != std::string::npos) out.replace(p, mark.size(), args[i]);
  }
  return out;
}

json text_msg(const char* t, const std::string& key, const std::vector<std::string>& args = {},
              const std::string& lang = "tr") {
  json piece = args.empty() ? json(key) : json::array({key, args});
  return {{"t", t}, {"m", render(in_lang(key, lang), args)}, {"m_k", json::array({piece})}};
}

std::string str(const json& m, const char* k, size_t max_bytes) {
  auto it = m.find(k);
  if (it == m.end() || !it->is_string()) return {};
  std::string s = it->get<std::string>();
  if (s.size() > max_bytes) return {};
  return s;
}

bool has_str(const json& m, const char* k) {
  auto it = m.find(k);
  return it != m.end() && it->is_string();
}

// The name a player types to sign in is an e-mail when it holds "@" past its first character.
bool names_email(const std::string& s) {
  size_t at = s.find('@');
  return at != std::string::npos && at > 0;
}

bool password_ok(const std::string& p) {
  return p.size() <= params::PASSWORD_MAX_BYTES && utf8_length(p) >= static_cast<size_t>(params::PASSWORD_MIN) &&
         utf8_length(p) <= static_cast<size_t>(params::PASSWORD_MAX_CHARS);
}

const std::set<std::string>& economy_types() {
  // Requests that change the economy; a plain "ekonomi" refresh only reads.
  static const std::set<std::string> t = {"gunluk_al", "vitrin_bakti", "istek_listesi",
                                          "satin_al", "set_al", "hediye", "kasa_ac", "yol_al",
                                          "gorev_al", "basarim_al"};
  return t;
}

std::string read_or_make_secret(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() == 32) return s;
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  s.assign(reinterpret_cast<char*>(b), sizeof b);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)!::write(fd, s.data(), s.size());
    ::fsync(fd);
    ::close(fd);
  }
  sodium_memzero(b, sizeof b);
  return s;
}

std::string hash_password(const std::string& pw) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool verify_password(const std::string& hash, const std::string& pw) {
  return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
}

}  // namespace

AccountServer::AccountServer(asio::io_context& ioc, std::string data_dir)
    : ioc_(ioc), data_dir_(std::move(data_dir)), pool_(std::make_unique<asio::thread_pool>(2)) {}

AccountServer::~AccountServer() {
  pool_->join();
  pool_.reset();
}

bool AccountServer::open(std::string& error) {
  std::string path = data_dir_ + "/hesaplar.db";
  if (!db_.open(path, error)) return false;
  ::chmod(path.c_str(), 0600);
  pepper_ = read_or_make_secret(data_dir_ + "/kod_anahtari");
  // A real hash to compare against when the name is unknown, so timing tells nothing.
  dummy_hash_ = hash_password(new_token());
  last_day_ = day_of(now_s());
  // Guests left behind by a sign-in on their device are forgotten after half a year idle.
  db_.q("DELETE FROM identity WHERE registered=0 AND last_seen<?1").bind(1, now_s() - 180L * 86400).run();
  reward_finished_week();
  return !dummy_hash_.empty() || (error = "password hashing failed", false);
}

// ---- small helpers ------------------------------------------------------------------------------

bool AccountServer::limited(const std::string& key, int n, double window_s) {
  double t = static_cast<double>(now_s());
  auto& q = hits_[key];
  while (!q.empty() && t - q.front() >= window_s) q.pop_front();
  if (static_cast<int>(q.size()) >= n) return true;
  q.push_back(t);
  return false;
}

std::optional<int64_t> AccountServer::id_of_key(const std::string& key) const {
  if (key.size() < 3 || key.rfind("a:", 0) != 0) return std::nullopt;
  int64_t v = 0;
  for (size_t i = 2; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9' || i > 18) return std::nullopt;
    v = v * 10 + (key[i] - '0');
  }
  return v;
}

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

std::optional<int64_t> AccountServer::id_by_handle(const std::string& handle) {
  if (handle.empty() || handle.size() > 64) return std::nullopt;
  auto s = db_.q("SELECT id FROM identity WHERE handle=?1 AND registered=1");
  s.bind(1, handle);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

std::optional<int64_t> AccountServer::id_by_login(const std::string& raw, std::string& name) {
  if (!names_email(raw)) {
    name = clean_handle(raw);
    return id_by_handle(name);
  }
  name = clean_email(raw);
  auto s = db_.q("SELECT id FROM identity WHERE email=?1 AND registered=1");
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

std::optional<int64_t> AccountServer::session_identity(std::string_view token, bool* revoked) {
  if (revoked) *revoked = false;
  if (!is_token(token)) return std::nullopt;
  auto s = db_.q("SELECT identity_id, kind, last_seen, revoked_at FROM session WHERE token_hash=?1");
  s.bind_blob(1, token_hash(token));
  if (!s.step()) return std::nullopt;
  int64_t id = s.i64(0);
  bool gone = !s.is_null(3) || s.is_null(0) ||
              (s.text(1) == "login" && s.i64(2) < now_s() - params::SESSION_IDLE_S);
  if (gone) {
    if (revoked) *revoked = true;
    return std::nullopt;
  }
  return id;
}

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

void AccountServer::revoke_all(int64_t id, const char* why) {
  db_.q("UPDATE session SET revoked_at=?2, revoke_reason=?3 WHERE identity_id=?1 AND revoked_at IS NULL")
      .bind(1, id)
      .bind(2, now_s())
      .bind(3, why)
      .run();
}

int64_t AccountServer::create_guest() {
  int64_t t = now_s();
  db_.q("INSERT INTO identity(registered, created_at, last_seen) VALUES(0, ?1, ?1)").bind(1, t).run();
  int64_t id = db_.last_id();
  db_.q("INSERT INTO economy(identity_id, gems) VALUES(?1, ?2)").bind(1, id).bind(2, params::START_GEMS).run();
  return id;
}

void AccountServer::send(Client& c, const json& m) {
  c.conn->send_text(m.dump(-1, ' ', false, json::error_handler_t::replace));
}

void AccountServer::push(int64_t id, const json& m, const Conn* except) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  std::string text = m.dump(-1, ' ', false, json::error_handler_t::replace);
  for (const Conn* c : it->second)
    if (c != except) clients_.at(c).conn->send_text(text);
}

bool AccountServer::online(int64_t id) const {
  auto it = by_id_.find(id);
  return it != by_id_.end() && !it->second.empty();
}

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
    db_.q("UPDATE moderation SET delivered_at=?2 WHERE id=?1").bind(1, mid).bind(2, now_s()).run();
  }
}

json AccountServer::ben(int64_t id) {
  auto who = ident(id);
  json j = {{"t", "ben"}, {"handle", ""}, {"hesap", false}, {"eposta_var", false}, {"eposta_ok", false},
            {"eposta", ""}, {"profil", nullptr}, {"ayar", {{"yerel_ses", true}}}};
  if (!who || !who->registered) return j;
  j["handle"] = who->handle;
  j["hesap"] = true;
  std::string shown = who->email_pending.empty() ? who->email : who->email_pending;
  j["eposta_var"] = !shown.empty();
  j["eposta_ok"] = who->email_verified && who->email_pending.empty() && !who->email.empty();
  j["eposta"] = mask_email(shown);
  if (!who->look.empty()) {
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
  for (size_t i = 0; i <= query.size();) {
    size_t amp = query.find('&', i);
    std::string_view part = query.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
    if (part.rfind("token=", 0) == 0) token = std::string(part.substr(6));
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  if (!is_token(token)) {
    conn->close(1008);
    return;
  }
  bool revoked = false;
  auto id = session_identity(token, &revoked);
  if (revoked) {
    conn->send_text(text_msg("oturum_kapandi", "Oturumun kapandı. Tekrar giriş yap.").dump());
    conn->close(1000);
    return;
  }
  if (!id) {
    if (limited("guest:" + peer, params::GUESTS_PER_IP_HOUR, 3600)) {
      conn->close(1013);
      return;
    }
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
    db_.q("UPDATE session SET last_seen=?2 WHERE token_hash=?1").bind_blob(1, token_hash(token)).bind(2, now_s()).run();
  }
  auto who = ident(*id);
  if (!who) {
    conn->close(1011);
    return;
  }
  if (who->banned_until > now_s()) {
    json y = {{"t", "yasak"}, {"m", who->ban_text}, {"m_k", json::array({who->ban_text})}};
    conn->send_text(y.dump(-1, ' ', false, json::error_handler_t::replace));
    conn->close(1000);
    return;
  }
  db_.q("UPDATE identity SET last_seen=?2 WHERE id=?1").bind(1, *id).bind(2, now_s()).run();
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
    for (auto& [nid, payload] : notes) {
      conn->send_text(payload);
      db_.q("DELETE FROM notice WHERE id=?1").bind(1, nid).run();
    }
  }
  bool first = !online(*id);
  by_id_[*id].insert(conn.get());
  deliver_moderation(*id);
  presence_[*id].last_active = now_s();
  if (first && who->registered) push_liste_to_friends(*id);
}

void AccountServer::hesap_closed(const std::shared_ptr<Conn>& conn) {
  auto it = clients_.find(conn.get());
  if (it == clients_.end()) return;
  int64_t id = it->second.id;
  clients_.erase(it);
  auto b = by_id_.find(id);
  if (b != by_id_.end()) {
    b->second.erase(conn.get());
    if (b->second.empty()) {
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
  if (c.busy) {
    if (c.queue.size() < 32) c.queue.push_back(m);
    return;
  }
  try {
    handle(c, m);
  } catch (const std::exception& e) {
    log_line(std::string("account request failed: ") + e.what());
  }
  if (clients_.count(conn.get()) && !clients_.at(conn.get()).busy) finish(conn);
}

void AccountServer::finish(const std::shared_ptr<Conn>& conn) {
  while (true) {
    auto it = clients_.find(conn.get());
    if (it == clients_.end()) return;
    Client& c = it->second;
    c.busy = false;
    if (c.queue.empty()) return;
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

// Runs `work` on the pool; `done(result)` then runs on the network thread, for this connection
// only while it is still open. The connection's later requests wait until then.
template <class Work, class Done>
void AccountServer::off_thread(Client& c, Work work, Done done) {
  c.busy = true;
  std::shared_ptr<Conn> conn = c.conn;
  asio::post(*pool_, [this, conn, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    asio::post(ioc_, [this, conn, result = std::move(result), done = std::move(done)]() mutable {
      auto it = clients_.find(conn.get());
      if (it == clients_.end()) return;
      try {
        done(it->second, std::move(result));
      } catch (const std::exception& e) {
        log_line(std::string("account request failed: ") + e.what());
      }
      it = clients_.find(conn.get());
      if (it != clients_.end()) finish(conn);
    });
  });
}

void AccountServer::handle(Client& c, const json& m) {
  auto t_it = m.find("t");
  if (t_it == m.end() || !t_it->is_string()) return;
  const std::string t = t_it->get<std::string>();
  presence_[c.id].last_active = now_s();
  if (economy_types().count(t)) {
    double now = static_cast<double>(now_s());
    while (!c.econ.empty() && now - c.econ.front() >= 1.0) c.econ.pop_front();
    if (static_cast<int>(c.econ.size()) >= params::ECONOMY_PER_S) return hata(c, "Çok hızlı denedin, biraz bekle.");
    c.econ.push_back(now);
  }
  auto who = ident(c.id);
  if (!who) return;
  bool account_only = !who->registered;
  auto need_account = [&]() {
    if (account_only) hata(c, "Bunun için önce hesap aç.");
    return !account_only;
  };
  if (t == "uye_ol") return do_uye_ol(c, m);
  if (t == "giris") return do_giris(c, m);
  if (t == "eposta_ekle") return need_account() ? do_eposta_ekle(c, m) : void();
  if (t == "eposta_dogrula") return need_account() ? do_eposta_dogrula(c, m) : void();
  if (t == "dogrulama_tekrar") return need_account() ? do_dogrulama_tekrar(c) : void();
  if (t == "sifre_unuttum") return do_sifre_unuttum(c, m);
  if (t == "sifre_sifirla") return do_sifre_sifirla(c, m);
  if (t == "ad_degistir") return need_account() ? do_ad_degistir(c, m) : void();
  if (t == "hesap_sil") return do_hesap_sil(c);
  if (t == "profil_kaydet") return account_only ? void() : do_profil_kaydet(c, m);
  if (t == "durum") return do_durum(c, m);
  if (t == "ad_kontrol") return do_ad_kontrol(c, m);
  if (t == "gunluk_al") return do_gunluk_al(c);
  if (t == "ekonomi") return send(c, economy(c.id));
  if (t == "vitrin_bakti") return do_vitrin_bakti(c);
  if (t == "istek_listesi") return do_istek_listesi(c, m);
  if (t == "satin_al") return do_satin_al(c, m);
  if (t == "set_al") return do_set_al(c, m);
  if (t == "hediye") return need_account() ? do_hediye(c, m) : void();
  if (t == "kasa_ac") return do_kasa_ac(c, m);
  if (t == "yol_al") return do_yol_al(c, m);
  if (t == "gorev_al") return do_gorev_al(c, m);
  if (t == "basarim_al") return do_basarim_al(c, m);
  if (t == "liste") return send(c, liste(c.id));
  if (t == "engeller") return send(c, engeller(c.id));
  if (t == "aktifler") return do_aktifler(c);
  if (t == "istek") return need_account() ? do_istek(c, m) : void();
  if (t == "kabul") return need_account() ? do_kabul(c, m) : void();
  if (t == "reddet") return need_account() ? do_reddet(c, m) : void();
  if (t == "sil") return need_account() ? do_sil(c, m) : void();
  if (t == "davet") return need_account() ? do_davet(c, m) : void();
  if (t == "engelle") return need_account() ? do_engelle(c, m) : void();
  if (t == "engel_kaldir") return do_engel_kaldir(c, m);
  if (t == "sikayet") return do_sikayet(c, m);
  if (t == "liderlik") return do_liderlik(c);
  // Unknown types are ignored: any "hata" would be taken as the answer to something pending.
}

// ---- identity -----------------------------------------------------------------------------------

void AccountServer::do_uye_ol(Client& c, const json& m) {
  std::string handle = clean_handle(str(m, "handle", 128));
  if (auto e = handle_error(handle)) return hata(c, *e);
  for (auto r : params::RESERVED_HANDLES)
    if (handle == r) return hata(c, "Bu kullanıcı adı kullanılamaz.");
  std::string email = clean_email(str(m, "eposta", 256));
  if (auto e = email_error(email)) return hata(c, *e);
  std::string pw = str(m, "sifre", params::PASSWORD_MAX_BYTES);
  if (!password_ok(pw)) return hata(c, "Şifre en az 6 karakter olmalı.");
  for (auto p : params::COMMON_PASSWORDS)
    if (pw == p) return hata(c, "Bu şifre çok kolay, başka bir şifre seç.");
  if (pw == handle) return hata(c, "Bu şifre çok kolay, başka bir şifre seç.");
  std::string lang = str(m, "dil", 8) == "en" ? "en" : "tr";
  auto taken = [this, handle]() {
    if (id_by_handle(handle)) return true;
    auto s = db_.q("SELECT 1 FROM identity WHERE handle=?1 UNION SELECT 1 FROM handle_history "
                   "WHERE old_handle=?1 AND reserved_until>?2");
    s.bind(1, handle).bind(2, now_s());
    return s.step();
  };
  auto email_used = [this, email]() {
    auto s = db_.q("SELECT 1 FROM identity WHERE email=?1 OR email_pending=?1");
    s.bind(1, email);
    return s.step();
  };
  if (taken()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  if (email_used()) return hata(c, "Bu e-posta adresi kullanılamaz.");
  if (limited("signup:" + c.peer, params::SIGNUPS_PER_IP_HOUR, 3600)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  off_thread(
      c, [pw]() { return hash_password(pw); },
      [this, handle, email, lang, taken, email_used](Client& c, std::string hash) {
        if (hash.empty()) return hata(c, "Cevap yok. Tekrar dene.");
        // The name may have gone while the hash was made.
        if (taken()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
        if (email_used()) return hata(c, "Bu e-posta adresi kullanılamaz.");
        auto who = ident(c.id);
        Db::Tx tx(db_);
        int64_t id;
        if (who && !who->registered) {
          // A guest keeps what it earned on this device: the identity becomes the account.
          id = c.id;
          db_.q("UPDATE identity SET registered=1, handle=?2, email=?3, email_verified=0, pass_hash=?4, lang=?5 "
                "WHERE id=?1")
              .bind(1, id)
              .bind(2, handle)
              .bind(3, email)
              .bind(4, hash)
              .bind(5, lang)
              .run();
          revoke_all(id, "promoted");
        } else {
          int64_t t = now_s();
          db_.q("INSERT INTO identity(registered, handle, email, pass_hash, lang, created_at, last_seen) "
                "VALUES(1, ?1, ?2, ?3, ?4, ?5, ?5)")
              .bind(1, handle)
              .bind(2, email)
              .bind(3, hash)
              .bind(4, lang)
              .bind(5, t)
              .run();
          id = db_.last_id();
          db_.q("INSERT INTO economy(identity_id, gems) VALUES(?1, ?2)").bind(1, id).bind(2, params::START_GEMS).run();
        }
        std::string code = make_code(id, "verify", email, params::VERIFY_CODE_S);
        std::string token = issue_session(id, "login");
        tx.commit();
        auto now_who = ident(id);
        mail(*now_who, email, "Volkaro doğrulama kodu",
             "Merhaba @" + handle + ",\n\nDoğrulama kodun: " + code + "\nKod 30 dakika geçerli.");
        log_line("account signed up");
        send(c, {{"t", "giris_ok"}, {"token", token}});
      });
}

void AccountServer::do_giris(Client& c, const json& m) {
  std::string raw = str(m, "handle", 256);
  std::string pw = str(m, "sifre", params::PASSWORD_MAX_BYTES);
  if (raw.empty() || pw.empty()) return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
  std::string name;
  std::optional<int64_t> id = id_by_login(raw, name);
  std::string who_key = id ? "acct:" + std::to_string(*id) : "name:" + name;
  double t = static_cast<double>(now_s());
  auto recent = [&](const std::string& k, double window) {
    auto& q = fails_[k];
    while (!q.empty() && t - q.front() >= window) q.pop_front();
    return q;
  };
  auto acct_fails = recent(who_key, params::LOGIN_WINDOW_S);
  auto ip_fails = recent("ip:" + c.peer, params::LOGIN_WINDOW_S);
  if (static_cast<int>(acct_fails.size()) >= params::LOGIN_FAILS ||
      static_cast<int>(ip_fails.size()) >= params::LOGIN_FAILS_PER_IP) {
    double oldest = std::min(acct_fails.empty() ? t : acct_fails.front(), ip_fails.empty() ? t : ip_fails.front());
    int minutes = std::max(1, static_cast<int>((oldest + params::LOGIN_LOCK_S - t + 59) / 60));
    return hata(c, "Çok fazla deneme yaptın. {0} dakika sonra tekrar dene.", {std::to_string(minutes)});
  }
  std::string hash = dummy_hash_;
  std::optional<Ident> target;
  if (id) target = ident(*id);
  if (target && !target->pass_hash.empty()) hash = target->pass_hash;
  bool real = target && !target->pass_hash.empty();
  off_thread(
      c,
      [hash, pw]() {
        std::pair<bool, std::string> r{verify_password(hash, pw), {}};
        // A hash made under weaker settings is renewed at the next good sign-in.
        if (r.first && crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
          r.second = hash_password(pw);
        return r;
      },
      [this, real, id, who_key, hash, peer = c.peer](Client& c, std::pair<bool, std::string> res) {
        bool ok = res.first;
        if (!ok || !real) {
          double t = static_cast<double>(now_s());
          fails_[who_key].push_back(t);
          fails_["ip:" + peer].push_back(t);
          return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
        }
        auto who = ident(*id);
        if (!who) return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
        if (who->banned_until > now_s()) return hata(c, who->ban_text.empty() ? "Hesabın askıya alındı." : who->ban_text);
        fails_.erase(who_key);
        if (!res.second.empty())  // unless a reset changed the password meanwhile
          db_.q("UPDATE identity SET pass_hash=?2 WHERE id=?1 AND pass_hash=?3").bind(1, *id).bind(2, res.second)
              .bind(3, hash).run();
        std::string token = issue_session(*id, "login");
        log_line("account signed in");
        send(c, {{"t", "giris_ok"}, {"token", token}});
      });
}

void AccountServer::do_eposta_ekle(Client& c, const json& m) {
  std::string email = clean_email(str(m, "eposta", 256));
  if (auto e = email_error(email)) return hata(c, *e);
  auto s = db_.q("SELECT 1 FROM identity WHERE (email=?1 OR email_pending=?1) AND id<>?2");
  s.bind(1, email).bind(2, c.id);
  if (s.step()) return hata(c, "Bu e-posta adresi kullanılamaz.");
  if (limited("verify:" + std::to_string(c.id), params::VERIFY_CODES_PER_HOUR, 3600))
    return hata(c, "Yeni kod istemek için biraz bekle.");
  auto who = ident(c.id);
  Db::Tx tx(db_);
  if (who->email.empty() || !who->email_verified) {
    // Nothing verified to keep: the new address replaces the old one.
    db_.q("UPDATE identity SET email=?2, email_verified=0, email_pending=NULL WHERE id=?1").bind(1, c.id).bind(2, email).run();
  } else if (email != who->email) {
    // The verified address stays the recovery address until the new one is verified.
    db_.q("UPDATE identity SET email_pending=?2 WHERE id=?1").bind(1, c.id).bind(2, email).run();
  }
  std::string code = make_code(c.id, "verify", email, params::VERIFY_CODE_S);
  tx.commit();
  mail(*who, email, "Volkaro doğrulama kodu", "Merhaba @" + who->handle + ",\n\nDoğrulama kodun: " + code +
                                                   "\nKod 30 dakika geçerli.");
  send(c, {{"t", "eposta_tamam"}});
  push(c.id, ben(c.id));
}

void AccountServer::do_eposta_dogrula(Client& c, const json& m) {
  std::string kod = str(m, "kod", 16);
  bool digits = kod.size() == 6 && std::all_of(kod.begin(), kod.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (!digits) return hata(c, "Kod 6 haneli olmalı.");
  auto s = db_.q("SELECT id, email, code_hash, attempts, expires_at FROM email_code WHERE identity_id=?1 AND "
                 "purpose='verify' AND used_at IS NULL ORDER BY id DESC LIMIT 1");
  s.bind(1, c.id);
  if (!s.step()) return hata(c, "Kod yanlış ya da süresi dolmuş.");
  int64_t code_id = s.i64(0);
  std::string email = s.text(1), stored = s.text(2);
  int attempts = s.i32(3);
  int64_t expires = s.i64(4);
  if (attempts >= params::CODE_ATTEMPTS || expires < now_s() ||
      !same_bytes(stored, code_hash(pepper_, c.id, "verify", kod))) {
    db_.q("UPDATE email_code SET attempts=attempts+1 WHERE id=?1").bind(1, code_id).run();
    return hata(c, "Kod yanlış ya da süresi dolmuş.");
  }
  auto who = ident(c.id);
  Db::Tx tx(db_);
  db_.q("UPDATE email_code SET used_at=?2 WHERE id=?1").bind(1, code_id).bind(2, now_s()).run();
  if (email == who->email_pending)
    db_.q("UPDATE identity SET email=email_pending, email_pending=NULL, email_verified=1 WHERE id=?1").bind(1, c.id).run();
  else if (email == who->email)
    db_.q("UPDATE identity SET email_verified=1 WHERE id=?1").bind(1, c.id).run();
  tx.commit();
  send(c, {{"t", "dogrulandi"}});
  push(c.id, ben(c.id));
}

void AccountServer::do_dogrulama_tekrar(Client& c) {
  auto who = ident(c.id);
  std::string email = !who->email_pending.empty() ? who->email_pending : (who->email_verified ? "" : who->email);
  if (email.empty()) return hata(c, "E-posta adresini yaz.");
  auto s = db_.q("SELECT MAX(created_at) FROM email_code WHERE identity_id=?1 AND purpose='verify'");
  s.bind(1, c.id);
  int64_t last = s.step() ? s.i64(0) : 0;
  if (now_s() - last < params::CODE_RESEND_GAP_S ||
      limited("verify:" + std::to_string(c.id), params::VERIFY_CODES_PER_HOUR, 3600))
    return hata(c, "Yeni kod istemek için biraz bekle.");
  std::string code = make_code(c.id, "verify", email, params::VERIFY_CODE_S);
  mail(*who, email, "Volkaro doğrulama kodu", "Merhaba @" + who->handle + ",\n\nDoğrulama kodun: " + code +
                                                   "\nKod 30 dakika geçerli.");
  bilgi(c, "Kod tekrar gönderildi.");
}

void AccountServer::do_sifre_unuttum(Client& c, const json& m) {
  std::string kim = str(m, "kim", 256);
  std::string cihaz = clean_shown(str(m, "cihaz", 400), 80);
  json answer = {{"t", "sifirla_gitti"},
                 {"m", "Hesabın varsa e-postana 6 haneli bir kod gönderdik."},
                 {"m_k", json::array({"Hesabın varsa e-postana 6 haneli bir kod gönderdik."})}};
  std::string name;
  std::optional<int64_t> id = id_by_login(kim, name);
  bool within = !limited("reset-ip:" + c.peer, params::RESET_CODES_PER_DAY * 4, 86400) &&
                !limited("reset-name:" + name, params::RESET_CODES_PER_DAY, 86400);
  if (id && within) {
    auto who = ident(*id);
    auto s = db_.q("SELECT MAX(created_at), COUNT(*) FROM email_code WHERE identity_id=?1 AND purpose='reset' "
                   "AND created_at>?2");
    s.bind(1, *id).bind(2, now_s() - 86400);
    int64_t last = 0, count = 0;
    if (s.step()) {
      last = s.i64(0);
      count = s.i64(1);
    }
    // Only a verified address receives a reset code: anything else could hand the account over.
    if (who && who->email_verified && !who->email.empty() && now_s() - last >= params::CODE_RESEND_GAP_S &&
        count < params::RESET_CODES_PER_DAY) {
      std::string code = make_code(*id, "reset", who->email, params::RESET_CODE_S);
      mail(*who, who->email, "Volkaro şifre sıfırlama kodu",
           "Merhaba @" + who->handle + ",\n\nŞifre sıfırlama kodun: " + code +
               "\nKod 15 dakika geçerli.\nİsteyen cihaz: " + (cihaz.empty() ? "bilinmiyor" : cihaz) +
               "\nBu isteği sen yapmadıysan bu iletiyi yok say.");
    }
  }
  send(c, answer);
}

void AccountServer::do_sifre_sifirla(Client& c, const json& m) {
  const char* wrong = "Kod yanlış ya da süresi dolmuş.";
  std::string kim = str(m, "kim", 256);
  std::string kod = str(m, "kod", 16);
  std::string pw = str(m, "sifre", params::PASSWORD_MAX_BYTES);
  if (kod.size() != 6 || !std::all_of(kod.begin(), kod.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return hata(c, "Kod 6 haneli olmalı.");
  if (!password_ok(pw)) return hata(c, "Şifre en az 6 karakter olmalı.");
  for (auto p : params::COMMON_PASSWORDS)
    if (pw == p) return hata(c, "Bu şifre çok kolay, başka bir şifre seç.");
  std::string name;
  std::optional<int64_t> id = id_by_login(kim, name);
  if (!id) return hata(c, wrong);
  auto s = db_.q("SELECT id, code_hash, attempts, expires_at FROM email_code WHERE identity_id=?1 AND "
                 "purpose='reset' AND used_at IS NULL ORDER BY id DESC LIMIT 1");
  s.bind(1, *id);
  if (!s.step()) return hata(c, wrong);
  int64_t code_id = s.i64(0);
  std::string stored = s.text(1);
  int attempts = s.i32(2);
  int64_t expires = s.i64(3);
  if (attempts >= params::CODE_ATTEMPTS || expires < now_s() ||
      !same_bytes(stored, code_hash(pepper_, *id, "reset", kod))) {
    db_.q("UPDATE email_code SET attempts=attempts+1 WHERE id=?1").bind(1, code_id).run();
    return hata(c, wrong);
  }
  // The code is spent now, before the slow hash, so it cannot be raced twice.
  db_.q("UPDATE email_code SET used_at=?2 WHERE id=?1").bind(1, code_id).bind(2, now_s()).run();
  int64_t target = *id;
  off_thread(
      c, [pw]() { return hash_password(pw); },
      [this, target](Client& c, std::string hash) {
        if (hash.empty()) return hata(c, "Cevap yok. Tekrar dene.");
        auto owner = ident(target);
        std::string lang = owner ? owner->lang : "tr";
        Db::Tx tx(db_);
        db_.q("UPDATE identity SET pass_hash=?2, email_verified=1 WHERE id=?1").bind(1, target).bind(2, hash).run();
        revoke_all(target, "reset");
        std::string token = issue_session(target, "login");
        tx.commit();
        // Every other open session of the account ends now.
        auto it = by_id_.find(target);
        if (it != by_id_.end()) {
          for (const Conn* other : std::set<const Conn*>(it->second)) {
            if (other == c.conn.get()) continue;
            auto& oc = clients_.at(other);
            send(oc, text_msg("oturum_kapandi", "Oturumun kapandı. Tekrar giriş yap.", {}, lang));
            oc.conn->close(1000);
          }
        }
        log_line("account password reset");
        send(c, {{"t", "sifre_yenilendi"}});
        send(c, {{"t", "giris_ok"}, {"token", token}});
      });
}

void AccountServer::do_ad_degistir(Client& c, const json& m) {
  std::string handle = clean_handle(str(m, "handle", 128));
  if (auto e = handle_error(handle)) return hata(c, *e);
  for (auto r : params::RESERVED_HANDLES)
    if (handle == r) return hata(c, "Bu kullanıcı adı kullanılamaz.");
  auto who = ident(c.id);
  if (handle == who->handle) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  auto s = db_.q("SELECT 1 FROM identity WHERE handle=?1 UNION SELECT 1 FROM handle_history "
                 "WHERE old_handle=?1 AND reserved_until>?2 AND identity_id<>?3");
  s.bind(1, handle).bind(2, now_s()).bind(3, c.id);
  if (s.step()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  if (who->handle_changed_at > 0 && now_s() - who->handle_changed_at < params::HANDLE_CHANGE_S)
    return hata(c, "Kullanıcı adını 7 günde bir değiştirebilirsin.");
  Db::Tx tx(db_);
  db_.q("INSERT OR REPLACE INTO handle_history(old_handle, identity_id, changed_at, reserved_until) "
        "VALUES(?1, ?2, ?3, ?4)")
      .bind(1, who->handle)
      .bind(2, c.id)
      .bind(3, now_s())
      .bind(4, now_s() + params::HANDLE_RESERVED_S)
      .run();
  db_.q("UPDATE identity SET handle=?2, handle_changed_at=?3 WHERE id=?1").bind(1, c.id).bind(2, handle).bind(3, now_s()).run();
  tx.commit();
  push(c.id, ben(c.id));
  push_liste_to_friends(c.id);
  std::vector<int64_t> pending;
  {
    auto r = db_.q("SELECT from_id FROM friend_request WHERE to_id=?1 UNION SELECT to_id FROM friend_request WHERE from_id=?1");
    r.bind(1, c.id);
    while (r.step()) pending.push_back(r.i64(0));
  }
  for (auto p : pending) push(p, liste(p));
}

void AccountServer::do_hesap_sil(Client& c) {
  int64_t id = c.id;
  auto owner = ident(id);
  std::string lang = owner ? owner->lang : "tr";
  auto friends_before = friend_ids(id);
  std::vector<int64_t> pending;
  {
    auto r = db_.q("SELECT from_id FROM friend_request WHERE to_id=?1 UNION SELECT to_id FROM friend_request WHERE from_id=?1");
    r.bind(1, id);
    while (r.step()) pending.push_back(r.i64(0));
  }
  {
    Db::Tx tx(db_);
    revoke_all(id, "deleted");
    db_.q("UPDATE report SET target_text=NULL WHERE reporter_id=?1").bind(1, id).run();
    db_.q("DELETE FROM handle_history WHERE identity_id=?1").bind(1, id).run();
    db_.q("DELETE FROM outbox WHERE to_addr IN (SELECT email FROM identity WHERE id=?1 UNION "
          "SELECT email_pending FROM identity WHERE id=?1)")
        .bind(1, id)
        .run();
    db_.q("DELETE FROM identity WHERE id=?1").bind(1, id).run();
    tx.commit();
  }
  log_line("account deleted");
  auto it = by_id_.find(id);
  if (it != by_id_.end()) {
    for (const Conn* other : std::set<const Conn*>(it->second)) {
      if (other == c.conn.get()) continue;
      auto& oc = clients_.at(other);
      send(oc, text_msg("oturum_kapandi", "Oturumun kapandı. Tekrar giriş yap.", {}, lang));
      oc.conn->close(1000);
    }
  }
  send(c, {{"t", "hesap_silindi"}});
  c.conn->close(1000);
  for (auto f : friends_before) push(f, liste(f));
  for (auto p : pending) push(p, liste(p));
}

void AccountServer::do_profil_kaydet(Client& c, const json& m) {
  auto p = m.find("p");
  if (p == m.end() || !p->is_object()) return;
  if (p->dump().size() > params::PROFILE_MAX) return;
  auto g = p->find("gorunum");
  if (g == p->end() || !g->is_object()) return;
  // Only the look is taken, and only with items this account owns; gems, items and dates
  // in the upload are the client's copy and are never believed.
  json look = Catalog::sanitize(*g);
  auto own = owned(c.id);
  for (auto& [k, v] : look.items()) {
    if (!v.is_string() || !Catalog::category(k)) continue;
    std::string id = v.get<std::string>();
    int price = Catalog::price(k, id);
    if (price > 0 && !own.count(Catalog::owned_key(k, id))) v = Catalog::DEFAULT_LOOK[k];
  }
  db_.q("UPDATE identity SET look_json=?2 WHERE id=?1").bind(1, c.id).bind(2, look.dump()).run();
}

void AccountServer::do_durum(Client& c, const json& m) {
  std::string oda = str(m, "oda", 8);
  bool oyun = m.value("oyun", false) == true;
  if (!oda.empty() && !valid_room_code(oda)) oda.clear();
  // The room server's seats are the truth; a claimed room where the player has no seat is not kept.
  if (!oda.empty()) {
    auto seat = rooms_ ? rooms_->seat_of(key_of(c.id), oda) : std::nullopt;
    if (!seat) {
      oda.clear();
      oyun = false;
    } else {
      oyun = *seat;
    }
  } else {
    oyun = false;
  }
  auto& pr = presence_[c.id];
  bool changed = pr.room != oda || pr.oyun != oyun;
  pr.room = oda;
  pr.oyun = oyun;
  pr.last_active = now_s();
  if (changed) push_liste_to_friends(c.id);
}

void AccountServer::do_ad_kontrol(Client& c, const json& m) {
  std::string raw = str(m, "ad", 512);
  std::string ad = clean_text(raw, 64);
  if (limited("adk:" + std::to_string(c.id), params::NAME_CHECKS_PER_MIN, 60)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  bool ok = !ad.empty() && name_allowed(ad);
  send(c, {{"t", "ad_kontrol"}, {"ad", ad}, {"ok", ok}});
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
  if (token.empty()) return true;
  auto info = lookup(token);
  return info && info->refusal.empty();
}

bool AccountServer::is_friend(std::string_view token, std::string_view handle) {
  auto id = session_identity(token);
  auto other = id_by_handle(std::string(handle));
  return id && other && friends(*id, *other);
}

bool AccountServer::name_allowed(std::string_view name) { return room_name_allowed(name); }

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

void AccountServer::room_block(const std::string& owner_key, const std::string& target_key,
                               const std::string& target_name) {
  auto owner = id_of_key(owner_key);
  if (!owner || !ident(*owner)) return;
  auto target = id_of_key(target_key);
  if (target && *target == *owner) return;
  if (target && ident(*target) && ident(*target)->registered) {
    make_block(*owner, *target);
  } else {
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
  if (reporter && limited("report:" + reporter_key, params::REPORTS_PER_HOUR, 3600)) return;
  auto s = db_.q("INSERT INTO report(reporter_id, target_id, target_text, room, reason, channel, created_at) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, 'oda', ?6)");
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
    std::vector<int64_t> ids;
    for (auto& [id, conns] : by_id_) ids.push_back(id);
    for (auto id : ids) push(id, economy(id));
    reward_finished_week();
  }
  if (static_cast<double>(t) - last_sweep_ > 30) {
    last_sweep_ = static_cast<double>(t);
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
        for (const Conn* c : std::set<const Conn*>(it->second)) {
          auto& cl = clients_.at(c);
          send(cl, y);
          cl.conn->close(1000);
        }
      } else {
        deliver_moderation(id);
      }
    }
    for (auto it = fails_.begin(); it != fails_.end();) {
      while (!it->second.empty() && t - it->second.front() > params::LOGIN_WINDOW_S) it->second.pop_front();
      it = it->second.empty() ? fails_.erase(it) : std::next(it);
    }
  }
}

}  // namespace volkaro::server::account
