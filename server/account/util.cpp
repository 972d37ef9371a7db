/*
 * Cleans and checks what players type, makes and hashes secrets, turns times into day and week
 * keys, and writes mail files. Handles and addresses go through their clean function before the
 * matching error function, because the checks accept only lower-case letters. Random bytes and
 * hashes come from libsodium, so sodium_init must have succeeded first. The mail counter is the
 * only changing state kept between calls.
 */
#include "server/account/util.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <unistd.h>

#include "server/account/params.h"
#include "server/text.h"

namespace volkaro::server::account {

namespace {

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only, so the bytes of a UTF-8 letter such as "Ç" pass through intact and
// handle_error can still recognise them.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string hex(const unsigned char* p, size_t n) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte here and the pop_back after
  // it.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

std::tm utc3(int64_t t) {
  // The offset is added before gmtime_r, so the result does not depend on the host's time zone.
  std::time_t x = static_cast<std::time_t>(t + params::DAY_OFFSET_S);
  std::tm tm{};
  gmtime_r(&x, &tm);
  return tm;
}

std::string fmt_day(const std::tm& tm) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace

std::string clean_handle(std::string_view s) {
  std::string t = trim(s);
  // The second trim covers a space after the sign: " @ Ali " ends as "ali". A second "@" stays and
  // fails the character rule later.
  if (!t.empty() && t[0] == '@') t = trim(std::string_view(t).substr(1));
  return lower(t);
}

std::string clean_email(std::string_view s) { return lower(trim(s)); }

std::optional<std::string> handle_error(std::string_view h) {
  if (h.empty()) return "Kullanıcı adını yaz.";
  // Runs before the general character check, which would refuse these letters too but with a less
  // helpful text.
  for (std::string_view tr : {"ç", "ğ", "ı", "ö", "ş", "ü", "â", "î", "û", "Ç", "Ğ", "İ", "Ö", "Ş", "Ü", "\xcc\x87"})
    if (h.find(tr) != std::string_view::npos) return "Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü).";
  if (h.find(' ') != std::string_view::npos) return "Kullanıcı adında boşluk olamaz.";
  size_t n = utf8_length(h);
  if (n < 3) return "Kullanıcı adı en az 3 karakter olmalı.";
  if (n > 16) return "Kullanıcı adı en fazla 16 karakter olabilir.";
  bool alnum = false;
  for (char c : h) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && c != '_' && c != '.') return "Kullanıcı adında sadece harf, rakam, _ ve . olabilir.";
    alnum = alnum || letter;
  }
  // Catches names such as "_._", which pass the length and character rules.
  if (!alnum) return "Kullanıcı adında en az bir harf ya da rakam olmalı.";
  return std::nullopt;
}

std::optional<std::string> email_error(std::string_view e) {
  if (e.empty()) return "E-posta adresini yaz.";
  if (e.find(' ') != std::string_view::npos) return "E-posta adresinde boşluk olamaz.";
  size_t at = e.find('@');
  if (at == std::string_view::npos) return "E-posta adresinde @ olmalı (ör. ad@ornek.com).";
  const char* bad = "E-posta adresi geçerli değil.";
  // The pattern below allows dots anywhere before the "@", so doubled, leading and trailing dots
  // are refused here. The length limits also keep the regex to at most 120 bytes.
  if (e.size() < 6 || e.size() > 120 || e.find("..") != std::string_view::npos || e[0] == '.' ||
      (at > 0 && e[at - 1] == '.'))
    return bad;
  static const std::regex re(R"(^[a-z0-9._%+-]+@([a-z0-9-]+\.)+[a-z]{2,}$)");
  if (!std::regex_match(e.begin(), e.end(), re)) return bad;
  return std::nullopt;
}

std::string mask_email(std::string_view e) {
  size_t at = e.find('@');
  if (at == std::string_view::npos || at == 0) return "";
  return std::string(e.substr(0, 1)) + "***" + std::string(e.substr(at));
}

bool is_token(std::string_view t) {
  return t.size() == 32 && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string new_token() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  return hex(b, sizeof b);
}

std::string token_hash(std::string_view token) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  // These are 32 raw bytes that may include NUL, so the length is passed explicitly.
  return std::string(reinterpret_cast<char*>(h), sizeof h);
}

std::string new_code() {
  char buf[8];
  // Leading zeros are kept: 42 becomes "000042".
  std::snprintf(buf, sizeof buf, "%06u", randombytes_uniform(1000000));
  return buf;
}

std::string code_hash(std::string_view pepper, int64_t identity, std::string_view purpose, std::string_view code) {
  // The identity and purpose are part of the message, so the same code gives a different hash for
  // another account or use.
  std::string msg = std::to_string(identity) + "|" + std::string(purpose) + "|" + std::string(code);
  unsigned char key[crypto_auth_hmacsha256_KEYBYTES] = {};
  // The key has a fixed size: a shorter pepper leaves the remaining bytes zero, a longer one is
  // used only up to that size.
  std::copy_n(pepper.data(), std::min(pepper.size(), sizeof key), key);
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(out, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), key);
  sodium_memzero(key, sizeof key);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

bool same_bytes(std::string_view a, std::string_view b) {
  // The size check comes first because sodium_memcmp reads the same number of bytes from both
  // sides.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

int64_t now_s() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string day_of(int64_t t) { return fmt_day(utc3(t)); }
std::string yesterday_of(int64_t t) { return fmt_day(utc3(t - 86400)); }

std::string week_of(int64_t t) {
  std::tm tm = utc3(t);
  // tm_wday counts from Sunday as 0, so Sunday gives 6 and Monday gives 0.
  int back = (tm.tm_wday + 6) % 7;  // days since Monday
  return fmt_day(utc3(t - static_cast<int64_t>(back) * 86400));
}

int64_t seconds_to_next_day(int64_t t) {
  int64_t local = t + params::DAY_OFFSET_S;
  // The double remainder keeps times before the epoch in range. The result runs from 1 to 86400;
  // exactly at midnight it is a whole day, not 0.
  return 86400 - (local % 86400 + 86400) % 86400;
}

int64_t seconds_to_next_week(int64_t t) {
  std::tm tm = utc3(t);
  int since_monday = (tm.tm_wday + 6) % 7;
  // On a Wednesday since_monday is 2, so four full days follow the rest of today; on a Sunday none
  // do.
  return seconds_to_next_day(t) + static_cast<int64_t>(6 - since_monday) * 86400;
}

std::string spool_mail(const std::string& dir, std::string_view to, std::string_view subject,
                       std::string_view body) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  // Names sort in the order the messages were written.
  static unsigned seq = 0;
  char stamp[48];
  // Zero padding makes the names sort by time as plain text, and the counter orders messages
  // written within one second.
  std::snprintf(stamp, sizeof stamp, "%012lld-%08u-", static_cast<long long>(now_s()), ++seq);
  std::string name = stamp + new_token().substr(0, 12) + ".eml";
  std::string path = dir + "/" + name;
  // O_EXCL makes the open fail rather than overwrite an existing message.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  std::string text = "To: " + std::string(to) + "\nSubject: " + std::string(subject) +
                     "\nContent-Type: text/plain; charset=utf-8\n\n" + std::string(body) + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::fsync(fd);
  ::close(fd);
  return ok ? name : "";
}

std::string clean_shown(std::string_view s, size_t max) {
  // The first pass keeps up to twice the limit, so marks removed below need not cost visible
  // characters; the last pass applies the real limit.
  std::string t = clean_text(s, max * 2);
  // Bidi overrides and isolates (U+202A..U+202E, U+2066..U+2069) and zero-width marks go.
  for (std::string_view bad : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067", "\u2068",
                               "\u2069", "\u200e", "\u200f", "\u200b"}) {
    size_t p;
    while ((p = t.find(bad)) != std::string::npos) t.erase(p, bad.size());
  }
  return clean_text(t, max);
}

std::string hash_password(const std::string& pw) {
  char out[crypto_pwhash_STRBYTES];
  // libsodium puts a fresh salt and the cost settings into the string, so hashing one password
  // twice gives different results.
  if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool verify_password(const std::string& hash, const std::string& pw) {
  // Salt and cost are read from the stored string, so hashes made with other limits still verify.
  return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
}

bool names_email(const std::string& s) {
  size_t at = s.find('@');
  return at != std::string::npos && at > 0;
}

}  // namespace volkaro::server::account
