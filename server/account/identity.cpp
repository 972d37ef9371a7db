// The identity requests of the account socket: sign-up, sign-in, adding and confirming an
// e-mail address, the password reset, the name change, deletion, the profile upload and the
// presence and name checks.
#include <sodium.h>

#include "common/catalog.h"
#include "server/account/account_server.h"
#include "server/account/params.h"
#include "server/account/texts.h"
#include "server/account/util.h"
#include "server/log.h"
#include "server/text.h"

namespace volkaro::server::account {

namespace {

// Two measures apply: PASSWORD_MAX_BYTES bounds the raw size, while the minimum and maximum
// lengths count characters. "şifre" is six bytes in UTF-8 but five characters, so a plain size()
// would overrate it. The byte test comes first and spares oversized input the character count.
bool password_ok(const std::string& p) {
  return p.size() <= params::PASSWORD_MAX_BYTES && utf8_length(p) >= static_cast<size_t>(params::PASSWORD_MIN) &&
         utf8_length(p) <= static_cast<size_t>(params::PASSWORD_MAX_CHARS);
}

}  // namespace

// ---- identity -----------------------------------------------------------------------------------

void AccountServer::do_uye_ol(Client& c, const json& m) {
  // Checks and lookups below use the cleaned handle, never the raw text, so what is tested is also
  // what gets stored.
  std::string handle = clean_handle(protocol::text_of(m, "handle"));
  if (auto e = handle_error(handle)) return hata(c, *e);
  for (auto r : params::RESERVED_HANDLES)
    if (handle == r) return hata(c, "Bu kullanıcı adı kullanılamaz.");
  std::string email = clean_email(protocol::text_of(m, "eposta"));
  if (auto e = email_error(email)) return hata(c, *e);
  std::string pw = protocol::text_of(m, "sifre");
  if (!password_ok(pw)) return hata(c, "Şifre en az 6 karakter olmalı.");
  for (auto p : params::COMMON_PASSWORDS)
    if (pw == p) return hata(c, "Bu şifre çok kolay, başka bir şifre seç.");
  if (pw == handle) return hata(c, "Bu şifre çok kolay, başka bir şifre seç.");
  std::string lang = protocol::text_of(m, "dil") == "en" ? "en" : "tr";
  // A handle counts as gone if an account holds it now or if handle_history still reserves it
  // after a rename. The lambda captures by value because it is copied into the completion, which
  // runs after this function has returned.
  auto taken = [this, handle]() {
    if (id_by_handle(handle)) return true;
    auto s = db_.q("SELECT 1 FROM identity WHERE handle=?1 UNION SELECT 1 FROM handle_history "
                   "WHERE old_handle=?1 AND reserved_until>?2");
    s.bind(1, handle).bind(2, now_s());
    return s.step();
  };
  // An address still waiting in another account's email_pending counts as used too; otherwise two
  // accounts could end up claiming the same one.
  auto email_used = [this, email]() {
    auto s = db_.q("SELECT 1 FROM identity WHERE email=?1 OR email_pending=?1");
    s.bind(1, email);
    return s.step();
  };
  if (taken()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  if (email_used()) return hata(c, "Bu e-posta adresi kullanılamaz.");
  // The limiter comes after the checks above, so a form refused for a typing mistake never reaches
  // it.
  if (limited("signup:" + c.peer, params::SIGNUPS_PER_IP_HOUR, 3600)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  // The slow hash runs apart from the request. The work function holds only its own copy of the
  // password and touches no server state; everything that reads or writes the database waits for
  // the completion.
  off_thread(
      c, [pw]() { return hash_password(pw); },
      [this, handle, email, lang, taken, email_used](Client& c, std::string hash) {
        // An empty hash is treated as a failure. Nothing has been written at this point, so the
        // client can send the same form again.
        if (hash.empty()) return hata(c, "Cevap yok. Tekrar dene.");
        // The name may have gone while the hash was made.
        if (taken()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
        if (email_used()) return hata(c, "Bu e-posta adresi kullanılamaz.");
        // Read after the hash, not before it: if another sign-up has already promoted this guest,
        // registered is set by now and the insert branch runs instead of overwriting that account.
        auto who = ident(c.id);
        // The identity, the code and the first session are written in one transaction, so the
        // account does not appear without a way to sign in or verify.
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
          // This has to come before issue_session below, or the new token would be revoked along
          // with the guest's old ones.
          revoke_all(id, "promoted");
        } else {
          // One timestamp fills both created_at and last_seen, so a new row starts with the two
          // equal.
          int64_t t = now_s();
          db_.q("INSERT INTO identity(registered, handle, email, pass_hash, lang, created_at, last_seen) "
                "VALUES(1, ?1, ?2, ?3, ?4, ?5, ?5)")
              .bind(1, handle)
              .bind(2, email)
              .bind(3, hash)
              .bind(4, lang)
              .bind(5, t)
              .run();
          // Taken straight after the identity insert, because the economy insert that follows is
          // an insert of its own and could change the last id. A promoted guest skips both inserts
          // and keeps its existing gems.
          id = db_.last_id();
          db_.q("INSERT INTO economy(identity_id, gems) VALUES(?1, ?2)").bind(1, id).bind(2, params::START_GEMS).run();
        }
        std::string code = make_code(id, "verify", email, params::VERIFY_CODE_S);
        std::string token = issue_session(id, "login");
        tx.commit();
        // Loaded again because who is either empty or still the guest's old row, without the new
        // handle and language.
        auto now_who = ident(id);
        mail(*now_who, email, "Volkaro doğrulama kodu",
             "Merhaba @" + handle + ",\n\nDoğrulama kodun: " + code + "\nKod 30 dakika geçerli.");
        log_line("account signed up");
        send(c, {{"t", "giris_ok"}, {"token", token}});
      });
}

// Sign-in runs in two halves. This half resolves the name, applies the failure limits and picks a
// hash to test; the completion judges the result, records failures and issues the session.
void AccountServer::do_giris(Client& c, const json& m) {
  std::string raw = protocol::text_of(m, "handle");
  std::string pw = protocol::text_of(m, "sifre");
  if (raw.empty() || pw.empty()) return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
  std::string name;
  std::optional<int64_t> id = id_by_login(raw, name);
  // Failures are counted per account, not per spelling: if a handle and an e-mail both resolve to
  // account 7, both count under "acct:7". A name that matches nothing gets its own key, so it
  // locks in the same way and the lock does not reveal which names exist.
  std::string who_key = id ? "acct:" + std::to_string(*id) : "name:" + name;
  double t = static_cast<double>(now_s());
  // Drops failures that have left the window and returns a copy of the rest. Trimming from the
  // front works only because times are appended in order.
  auto recent = [&](const std::string& k, double window) {
    auto& q = fails_[k];
    while (!q.empty() && t - q.front() >= window) q.pop_front();
    return q;
  };
  auto acct_fails = recent(who_key, params::LOGIN_WINDOW_S);
  auto ip_fails = recent("ip:" + c.peer, params::LOGIN_WINDOW_S);
  if (static_cast<int>(acct_fails.size()) >= params::LOGIN_FAILS ||
      static_cast<int>(ip_fails.size()) >= params::LOGIN_FAILS_PER_IP) {
    // An empty queue stands in as t, the latest possible value, so it cannot win against a real
    // failure time.
    double oldest = std::min(acct_fails.empty() ? t : acct_fails.front(), ip_fails.empty() ? t : ip_fails.front());
    // Adding 59 rounds up to whole minutes: 61 seconds left gives 120/60 = 2, while 60 seconds
    // gives 119/60, cut to 1. The max keeps the message from saying 0 minutes.
    int minutes = std::max(1, static_cast<int>((oldest + params::LOGIN_LOCK_S - t + 59) / 60));
    return hata(c, "Çok fazla deneme yaptın. {0} dakika sonra tekrar dene.", {std::to_string(minutes)});
  }
  // An unknown name, or an account without a password, is still verified against dummy_hash_, so
  // the reply takes about as long as for a real account. The flag real then refuses the sign-in
  // even if the dummy happens to match.
  std::string hash = dummy_hash_;
  std::optional<Ident> target;
  if (id) target = ident(*id);
  if (target && !target->pass_hash.empty()) hash = target->pass_hash;
  bool real = target && !target->pass_hash.empty();
  off_thread(
      c,
      [hash, pw]() {
        // The pair carries the verdict and, if renewal is due, a new hash. An empty second part
        // means the stored hash stays as it is. Renewal belongs here because this is where the
        // plain password is at hand.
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
          // The time is read anew, since verification took a while; using the time of the failure
          // keeps the queues in order for the trimming above.
          double t = static_cast<double>(now_s());
          fails_[who_key].push_back(t);
          fails_["ip:" + peer].push_back(t);
          return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
        }
        // id holds a value here, because real is true only when a lookup succeeded. The row is
        // read again since the account may have been deleted or banned during the verification.
        auto who = ident(*id);
        if (!who) return hata(c, "Kullanıcı adı, e-posta ya da şifre yanlış.");
        // The ban is mentioned only after a correct password, so someone guessing learns nothing
        // about it.
        if (who->banned_until > now_s()) return hata(c, who->ban_text.empty() ? "Hesabın askıya alındı." : who->ban_text);
        // Only the account's failures are forgotten. Those of the address stay, so signing in to
        // one account does not reset the count for guesses at others.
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
  std::string email = clean_email(protocol::text_of(m, "eposta"));
  if (auto e = email_error(email)) return hata(c, *e);
  // The account's own row is left out, so a user may enter the same address again to get another
  // code.
  auto s = db_.q("SELECT 1 FROM identity WHERE (email=?1 OR email_pending=?1) AND id<>?2");
  s.bind(1, email).bind(2, c.id);
  if (s.step()) return hata(c, "Bu e-posta adresi kullanılamaz.");
  // do_dogrulama_tekrar uses the same key, so adding an address and asking for a resend draw on
  // one hourly allowance.
  if (limited("verify:" + std::to_string(c.id), params::VERIFY_CODES_PER_HOUR, 3600))
    return hata(c, "Yeni kod istemek için biraz bekle.");
  auto who = ident(c.id);
  Db::Tx tx(db_);
  // With a verified address A, asking for B only sets email_pending to B. If A was never verified,
  // B overwrites it at once and any pending address is cleared.
  if (who->email.empty() || !who->email_verified) {
    // Nothing verified to keep: the new address replaces the old one.
    db_.q("UPDATE identity SET email=?2, email_verified=0, email_pending=NULL WHERE id=?1").bind(1, c.id).bind(2, email).run();
  } else if (email != who->email) {
    // The verified address stays the recovery address until the new one is verified.
    db_.q("UPDATE identity SET email_pending=?2 WHERE id=?1").bind(1, c.id).bind(2, email).run();
  }
  // The code is stored together with the address it is meant for; do_eposta_dogrula later reads
  // that address back to decide what has been proven.
  std::string code = make_code(c.id, "verify", email, params::VERIFY_CODE_S);
  tx.commit();
  // The recipient is passed separately because who still holds the row from before the update.
  mail(*who, email, "Volkaro doğrulama kodu", "Merhaba @" + who->handle + ",\n\nDoğrulama kodun: " + code +
                                                   "\nKod 30 dakika geçerli.");
  send(c, {{"t", "eposta_tamam"}});
  push(c.id, ben(c.id));
}

void AccountServer::do_eposta_dogrula(Client& c, const json& m) {
  std::string kod = protocol::text_of(m, "kod");
  bool digits = kod.size() == 6 && std::all_of(kod.begin(), kod.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  if (!digits) return hata(c, "Kod 6 haneli olmalı.");
  // Only the newest unused code is looked at, so after a resend the earlier mail no longer works.
  auto s = db_.q("SELECT id, email, code_hash, attempts, expires_at FROM email_code WHERE identity_id=?1 AND "
                 "purpose='verify' AND used_at IS NULL ORDER BY id DESC LIMIT 1");
  s.bind(1, c.id);
  if (!s.step()) return hata(c, "Kod yanlış ya da süresi dolmuş.");
  int64_t code_id = s.i64(0);
  std::string email = s.text(1), stored = s.text(2);
  int attempts = s.i32(3);
  int64_t expires = s.i64(4);
  // The attempt limit and the expiry are tested before the hash, so once either is reached even
  // the right digits fail. Account id and purpose go into the hash, which ties a code to one
  // account and one use.
  if (attempts >= params::CODE_ATTEMPTS || expires < now_s() ||
      !same_bytes(stored, code_hash(pepper_, c.id, "verify", kod))) {
    db_.q("UPDATE email_code SET attempts=attempts+1 WHERE id=?1").bind(1, code_id).run();
    return hata(c, "Kod yanlış ya da süresi dolmuş.");
  }
  auto who = ident(c.id);
  Db::Tx tx(db_);
  // Marking the code used and updating the identity share a transaction, so a code is not spent
  // without its effect. A match with email_pending moves that address into email; a match with the
  // current address only sets the flag.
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
  // A pending address goes first, then an unverified current one. The result is empty when nothing
  // is left to verify.
  std::string email = !who->email_pending.empty() ? who->email_pending : (who->email_verified ? "" : who->email);
  if (email.empty()) return hata(c, "E-posta adresini yaz.");
  auto s = db_.q("SELECT MAX(created_at) FROM email_code WHERE identity_id=?1 AND purpose='verify'");
  s.bind(1, c.id);
  int64_t last = s.step() ? s.i64(0) : 0;
  // The gap is measured from the last verify code, including one made by do_eposta_ekle. A request
  // that comes too soon stops here and does not reach the hourly limiter.
  if (now_s() - last < params::CODE_RESEND_GAP_S ||
      limited("verify:" + std::to_string(c.id), params::VERIFY_CODES_PER_HOUR, 3600))
    return hata(c, "Yeni kod istemek için biraz bekle.");
  std::string code = make_code(c.id, "verify", email, params::VERIFY_CODE_S);
  mail(*who, email, "Volkaro doğrulama kodu", "Merhaba @" + who->handle + ",\n\nDoğrulama kodun: " + code +
                                                   "\nKod 30 dakika geçerli.");
  bilgi(c, "Kod tekrar gönderildi.");
}

void AccountServer::do_sifre_unuttum(Client& c, const json& m) {
  std::string kim = protocol::text_of(m, "kim");
  // The client describes its own device, so the text is cleaned and shortened before it goes into
  // a mail. If nothing remains, the mail says "bilinmiyor".
  std::string cihaz = clean_shown(protocol::text_of(m, "cihaz"), 80);
  // Built up front and sent on every path, so the reply is the same whether or not the account
  // exists, a limit was hit or a code went out.
  json answer = {{"t", "sifirla_gitti"},
                 {"m", "Hesabın varsa e-postana 6 haneli bir kod gönderdik."},
                 {"m_k", json::array({"Hesabın varsa e-postana 6 haneli bir kod gönderdik."})}};
  std::string name;
  std::optional<int64_t> id = id_by_login(kim, name);
  // The name limit also runs for names that match no account. An address over its own limit stops
  // at the first test and does not use up the allowance of the name it typed.
  bool within = !limited("reset-ip:" + c.peer, params::RESET_CODES_PER_DAY * 4, 86400) &&
                !limited("reset-name:" + name, params::RESET_CODES_PER_DAY, 86400);
  if (id && within) {
    auto who = ident(*id);
    // This count goes by account id, so it holds across the different names that lead to one
    // account.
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
  // One text serves an unknown account, a missing code and a wrong or expired one, so the answer
  // does not tell them apart.
  const char* wrong = "Kod yanlış ya da süresi dolmuş.";
  std::string kim = protocol::text_of(m, "kim");
  std::string kod = protocol::text_of(m, "kod");
  std::string pw = protocol::text_of(m, "sifre");
  if (kod.size() != 6 || !std::all_of(kod.begin(), kod.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return hata(c, "Kod 6 haneli olmalı.");
  // The password is checked before the code is looked up, so a weak choice costs neither an
  // attempt nor the code.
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
        // Whoever entered the code could read the mailbox, so the address is marked verified along
        // with the new password.
        db_.q("UPDATE identity SET pass_hash=?2, email_verified=1 WHERE id=?1").bind(1, target).bind(2, hash).run();
        // Old sessions are revoked first and the new one issued after, so that the token sent
        // below stays valid.
        revoke_all(target, "reset");
        std::string token = issue_session(target, "login");
        tx.commit();
        // Every other open session of the account ends now.
        auto it = by_id_.find(target);
        if (it != by_id_.end()) {
          // The loop walks a copy of the set, because closing a connection may remove it from
          // by_id_ meanwhile. The at() below throws for an unknown key, so every connection listed
          // in by_id_ must also be in clients_.
          for (const Conn* other : std::set<const Conn*>(it->second)) {
            if (other == c.conn.get()) continue;
            auto& oc = clients_.at(other);
            // The notice goes out before the close, as nothing can be sent afterwards.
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
  std::string handle = clean_handle(protocol::text_of(m, "handle"));
  if (auto e = handle_error(handle)) return hata(c, *e);
  for (auto r : params::RESERVED_HANDLES)
    if (handle == r) return hata(c, "Bu kullanıcı adı kullanılamaz.");
  auto who = ident(c.id);
  // The account's current handle is refused here, so that a rename to itself neither writes
  // history nor starts the waiting period.
  if (handle == who->handle) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  // Unlike at sign-up, reservations held by this same account are ignored, so a user can take back
  // a handle they gave up.
  auto s = db_.q("SELECT 1 FROM identity WHERE handle=?1 UNION SELECT 1 FROM handle_history "
                 "WHERE old_handle=?1 AND reserved_until>?2 AND identity_id<>?3");
  s.bind(1, handle).bind(2, now_s()).bind(3, c.id);
  if (s.step()) return hata(c, "@{0} alınmış, başka bir ad dene.", {handle});
  // A handle_changed_at of 0 means the handle has never been changed, so the first change needs no
  // waiting.
  if (who->handle_changed_at > 0 && now_s() - who->handle_changed_at < params::HANDLE_CHANGE_S)
    return hata(c, "Kullanıcı adını 7 günde bir değiştirebilirsin.");
  Db::Tx tx(db_);
  // Going from a to b, back to a and again to b records a as an old handle twice. OR REPLACE lets
  // the later row take over instead of failing on a key conflict.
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
    // UNION drops duplicates, so someone with requests in both directions gets one update. The ids
    // are collected before pushing, so this query is closed by the time liste runs its own.
    auto r = db_.q("SELECT from_id FROM friend_request WHERE to_id=?1 UNION SELECT to_id FROM friend_request WHERE from_id=?1");
    r.bind(1, c.id);
    while (r.step()) pending.push_back(r.i64(0));
  }
  for (auto p : pending) push(p, liste(p));
}

void AccountServer::do_hesap_sil(Client& c) {
  int64_t id = c.id;
  // The language, friends and pending requests are read before the delete, because they are needed
  // afterwards to tell others and can no longer be looked up then.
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
    // Mail still queued for either address is removed. This must run before the identity row goes,
    // since the subquery takes the addresses from that row.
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
  // The requesting connection was skipped in the loop, so it gets this confirmation instead of the
  // signed-out notice and is closed last.
  send(c, {{"t", "hesap_silindi"}});
  c.conn->close(1000);
  // Pushed after the commit, so the lists are built from a database that no longer holds the
  // account.
  for (auto f : friends_before) push(f, liste(f));
  for (auto p : pending) push(p, liste(p));
}

void AccountServer::do_profil_kaydet(Client& c, const json& m) {
  const json* p = &m["p"];
  // Oversized or malformed uploads are dropped without a reply. The size is that of the JSON
  // written out again, not of the bytes received.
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
    // Items priced at 0 or below need no ownership. A priced item missing from own is swapped for
    // that slot's default, while the rest of the look is kept; v refers into look, so the change
    // lands in what is stored.
    int price = Catalog::price(k, id);
    if (price > 0 && !own.count(Catalog::owned_key(k, id))) v = Catalog::DEFAULT_LOOK[k];
  }
  db_.q("UPDATE identity SET look_json=?2 WHERE id=?1").bind(1, c.id).bind(2, look.dump()).run();
}

void AccountServer::do_durum(Client& c, const json& m) {
  std::string oda = protocol::text_of(m, "oda");
  bool oyun = m["oyun"].get<bool>();
  // A malformed room code is treated as no room, which also forces oyun to false below.
  if (!oda.empty() && !valid_room_code(oda)) oda.clear();
  // The room server's seats are the truth; a claimed room where the player has no seat is not kept.
  if (!oda.empty()) {
    // An empty result means no seat, or no room server attached. Otherwise its bool replaces the
    // client's claim: a client reporting oyun true while its seat says false is stored with the
    // room and false.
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
  // Compared before the fields are overwritten. last_active is refreshed on every report, but
  // friends get a new list only when room or oyun differs, so repeated reports cause no traffic to
  // them.
  bool changed = pr.room != oda || pr.oyun != oyun;
  pr.room = oda;
  pr.oyun = oyun;
  pr.last_active = now_s();
  if (changed) push_liste_to_friends(c.id);
}

void AccountServer::do_ad_kontrol(Client& c, const json& m) {
  std::string raw = protocol::text_of(m, "ad");
  std::string ad = clean_text(raw, 64);
  if (limited("adk:" + std::to_string(c.id), params::NAME_CHECKS_PER_MIN, 60)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  // An empty name fails without asking name_allowed. The reply carries the cleaned text, so the
  // client sees exactly which name was judged.
  bool ok = !ad.empty() && name_allowed(ad);
  send(c, {{"t", "ad_kontrol"}, {"ad", ad}, {"ok", ok}});
}

}  // namespace volkaro::server::account
