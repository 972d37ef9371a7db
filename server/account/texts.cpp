/*
 * Builds the account side's messages out of Turkish texts that serve as their own lookup keys. A
 * call to text_msg finds the wording for the language through in_lang, fills the numbered marks
 * through render, and packs the finished text together with the key and arguments. The lookup
 * table is the only shared state; it is built on first use and not changed afterwards.
 */
#include "server/account/texts.h"

#include <map>

namespace volkaro::server::account {

namespace {

// The table is a function-local static, so it is built once, on the first call, and C++ makes that
// first call safe across threads. Keys and values are views of string literals, which live as long
// as the program, so nothing is copied or freed. Lookup compares bytes: a caller's text must match
// its key exactly, down to the full stop and the "{0}", or the English entry is not found.
const std::map<std::string_view, std::string_view>& english() {
  static const std::map<std::string_view, std::string_view> t = {
      {"@{0} alınmış, başka bir ad dene.", "@{0} is taken, try another name."},
      {"@{0} bu eşyaya zaten sahip.", "@{0} already has this item."},
      {"@{0} kullanıcısının arkadaş listesi dolu.", "@{0}'s friend list is full."},
      {"Arkadaş listen dolu.", "Your friend list is full."},
      {"Bekleyen bir istek yok.", "There is no pending request."},
      {"Bu e-posta adresi kullanılamaz.", "This e-mail address cannot be used."},
      {"Bu eşya zaten sende.", "You already have this item."},
      {"Bu görev henüz bitmedi.", "This quest is not finished yet."},
      {"Bu kullanıcı adı kullanılamaz.", "This username cannot be used."},
      {"Bu setin hepsi sende.", "You already have the whole set."},
      {"Bu seviyeye henüz ulaşmadın.", "You have not reached this level yet."},
      {"Bu ödülü zaten aldın.", "You already took this reward."},
      {"Bu şifre çok kolay, başka bir şifre seç.", "This password is too easy, choose another one."},
      {"Bugünkü hediye hakkın bitti.", "You have no gifts left today."},
      {"Bunun için önce hesap aç.", "Create an account first."},
      {"Böyle bir eşya yok.", "There is no such item."},
      {"Cevap yok. Tekrar dene.", "No answer. Try again."},
      {"Davet gönderildi.", "Invitation sent."},
      {"Davet gönderilemedi.", "The invitation could not be sent."},
      {"E-posta adresini yaz.", "Enter your e-mail address."},
      {"E-posta adresinde boşluk olamaz.", "An e-mail address cannot contain spaces."},
      {"E-posta adresinde @ olmalı (ör. ad@ornek.com).", "An e-mail address needs an @ (e.g. name@example.com)."},
      {"E-posta adresi geçerli değil.", "This e-mail address is not valid."},
      {"Elmas yetmiyor.", "Not enough gems."},
      {"Fiyat değişti, mağazayı yenile.", "The price changed, refresh the store."},
      {"Günlük ödülü bugün aldın.", "You already took today's reward."},
      {"Günlük ödül", "Daily reward"},
      {"Görev: {0}", "Quest: {0}"},
      {"Görev listesi yenilendi.", "The quest list was renewed."},
      {"Başarım: {0}", "Achievement: {0}"},
      {"Hediye için en az {0}. seviye olmalısın.", "You must be at least level {0} to send gifts."},
      {"Hediye kasan yok.", "You have no gift chest."},
      {"Hesabın askıya alındı.", "Your account is suspended."},
      {"Hesabın varsa e-postana 6 haneli bir kod gönderdik.",
       "If you have an account, we sent a 6-digit code to your e-mail."},
      {"Kendine istek gönderemezsin.", "You cannot send a request to yourself."},
      {"Kod 6 haneli olmalı.", "The code must have 6 digits."},
      {"Kod tekrar gönderildi.", "The code was sent again."},
      {"Kod yanlış ya da süresi dolmuş.", "The code is wrong or has expired."},
      {"Kullanıcı adı, e-posta ya da şifre yanlış.", "The username, e-mail or password is wrong."},
      {"Kullanıcı adını 7 günde bir değiştirebilirsin.", "You can change your username once every 7 days."},
      {"Kullanıcı adını yaz.", "Enter a username."},
      {"Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü).",
       "A username cannot contain Turkish letters (ç, ğ, ı, ö, ş, ü)."},
      {"Kullanıcı adında boşluk olamaz.", "A username cannot contain spaces."},
      {"Kullanıcı adı en az 3 karakter olmalı.", "A username must have at least 3 characters."},
      {"Kullanıcı adı en fazla 16 karakter olabilir.", "A username can have at most 16 characters."},
      {"Kullanıcı adında sadece harf, rakam, _ ve . olabilir.", "A username can only contain letters, digits, _ and ."},
      {"Kullanıcı adında en az bir harf ya da rakam olmalı.", "A username needs at least one letter or digit."},
      {"Kullanıcı bulunamadı.", "User not found."},
      {"Oturumun kapandı. Tekrar giriş yap.", "Your session ended. Sign in again."},
      {"Sadece arkadaşlarına hediye gönderebilirsin.", "You can only send gifts to your friends."},
      {"Yeni kod istemek için biraz bekle.", "Wait a little before asking for a new code."},
      {"Zaten arkadaşsınız.", "You are already friends."},
      {"Zaten istek gönderdin.", "You already sent a request."},
      {"Çok fazla deneme yaptın. {0} dakika sonra tekrar dene.", "Too many tries. Try again in {0} minutes."},
      {"Çok hızlı denedin, biraz bekle.", "Too fast, wait a little."},
      {"Önce arkadaşının kullanıcı adını yaz.", "Enter your friend's username first."},
      {"Önce engeli kaldır.", "Remove the block first."},
      {"Ücretsiz kasa hakkın yok.", "You have no free chest."},
      {"İstek gönderildi.", "Request sent."},
      {"Şifre en az 6 karakter olmalı.", "The password must have at least 6 characters."},
  };
  return t;
}

}  // namespace

// Only "en" reaches the table; "tr" or any other value gives the key back. A text with no English
// entry therefore shows in Turkish instead of failing. Marks such as "{0}" are still in the
// result, so a text with arguments must go through render as well.
std::string in_lang(std::string_view key, std::string_view lang) {
  if (lang == "en") {
    auto it = english().find(key);
    if (it != english().end()) return std::string(it->second);
  }
  return std::string(key);
}

// The views point at the literals in the table, so they stay valid after the call. They come in
// the map's byte order, not in the order of the source.
std::vector<std::string_view> text_keys() {
  std::vector<std::string_view> keys;
  for (const auto& [k, v] : english()) keys.push_back(k);
  return keys;
}

namespace {

// Argument i replaces the mark "{i}", counting from zero. With args {"5"}, "Too many tries. Try
// again in {0} minutes." becomes "Too many tries. Try again in 5 minutes."
std::string render(const std::string& key, const std::vector<std::string>& args) {
  std::string out = key;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string mark = "{" + std::to_string(i) + "}";
    size_t p = out.find(mark);
    // Only the first occurrence of a mark is filled, and an argument without a mark is skipped.
    if (p != std::string::npos) out.replace(p, mark.size(), args[i]);
  }
  return out;
}
}  // namespace

nlohmann::json text_msg(const char* t, const std::string& key, const std::vector<std::string>& args,
                        const std::string& lang) {
  // A text without arguments travels as the bare key; one with arguments as a pair of the key and
  // the argument list. For "Görev: {0}" with {"A"} in "en", `m` is "Quest: A" and `m_k` is
  // [["Görev: {0}", ["A"]]].
  nlohmann::json piece = args.empty() ? nlohmann::json(key) : nlohmann::json::array({key, args});
  // The explicit array matters: nlohmann::json reads a plain brace list holding one [string,
  // value] pair as an object, which would change the shape of `m_k`.
  return {{"t", t}, {"m", render(in_lang(key, lang), args)}, {"m_k", nlohmann::json::array({piece})}};
}

}  // namespace volkaro::server::account
