// What the account client does with each server message. Every field is read by its type: one of
// the wrong type reads as its fallback. Unknown types are dropped.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/ui/dil.h"

namespace {

using Json = nlohmann::json;
using kayit::bayrak;
using kayit::liste;
using kayit::metin;

// A token goes into the socket's query unencoded: only the server's own shape may pass.
bool token_shaped(const std::string& t) {
  return t.size() == 32 && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string Account::text_of(const Json& d) { return Dil::sunucu(d); }

// Takes messages from the socket and the offline error that send() makes up, so both follow the
// same path.
void Account::handle_message(const Json& d) {
  const std::string t = metin(d, "t");
  const auto& table = handlers();
  auto it = table.find(t);
  if (it == table.end()) return;
  it->second(*this, d);
}

// The table is built on first use and shared by all clients. The lambdas capture nothing, which
// lets them be stored as plain function pointers; all state comes in through the Account argument.
const std::unordered_map<std::string, Account::Handler>& Account::handlers() {
  static const std::unordered_map<std::string, Handler> table = {
      {"ben",
       [](Account& a, const Json& d) {
         // Being identified again ends the ban state, so step() goes back to the short retry wait.
         a.yasak_metni.clear();
         a.uzak_ayar = kayit::nesne(d, "ayar");
         a.handle = metin(d, "handle");
         a.has_account = bayrak(d, "hesap");
         a.eposta_var = bayrak(d, "eposta_var");
         a.eposta_ok = bayrak(d, "eposta_ok");
         a.eposta = metin(d, "eposta");
         // Null means the server sent no profile, which differs from an empty object.
         a.remote_profile = d.contains("profil") && d["profil"].is_object() ? d["profil"] : Json();
         a.ben_geldi = true;
         a.me_changed.emit();
       }},
      {"giris_ok",
       [](Account& a, const Json& d) {
         const std::string tok = metin(d, "token");
         if (!token_shaped(tok)) {
           ENG_WARN("account server sent a sign-in token of the wrong shape; ignored");
           return;
         }
         // This closes the socket the message came on and connects again under the new token.
         a._switch(tok);
       }},
      {"oturum_kapandi",
       [](Account& a, const Json& d) {
         // Emitted before signing out, which clears the identity, so listeners can still read
         // whose session ended.
         a.hesap_olay.emit("oturum_kapandi", d);
         a.sign_out();
       }},
      {"eposta_tamam", [](Account& a, const Json& d) { a.hesap_olay.emit("eposta_tamam", d); }},
      {"dogrulandi", [](Account& a, const Json& d) { a.hesap_olay.emit("dogrulandi", d); }},
      {"sifirla_gitti", [](Account& a, const Json& d) { a.hesap_olay.emit("sifirla_gitti", d); }},
      {"sifre_yenilendi", [](Account& a, const Json& d) { a.hesap_olay.emit("sifre_yenilendi", d); }},
      {"liste",
       [](Account& a, const Json& d) {
         a.friends = liste(d, "friends");
         a.incoming = liste(d, "incoming");
         a.outgoing = liste(d, "outgoing");
         a.list_changed.emit();
       }},
      {"aktifler",
       [](Account& a, const Json& d) {
         a.aktifler = liste(d, "liste");
         a.list_changed.emit();
       }},
      {"istek_geldi", [](Account& a, const Json& d) { a.request_received.emit(metin(d, "handle")); }},
      {"davet_geldi",
       [](Account& a, const Json& d) { a.invited.emit(metin(d, "handle"), metin(d, "name"), metin(d, "oda")); }},
      {"ekonomi",
       [](Account& a, const Json& d) {
         a.eco = d;
         // kalan_sn() counts from this moment, so it must be set before the signal lets listeners
         // ask for the time left.
         a.eco_t = a.now_ms();
         a.economy_changed.emit();
       }},
      {"set_alindi", [](Account& a, const Json& d) { a.answer_islem("set_alindi", d); }},
      {"yol_alindi", [](Account& a, const Json& d) { a.answer_islem("yol_alindi", d); }},
      {"hediye_gitti", [](Account& a, const Json& d) { a.answer_islem("hediye_gitti", d); }},
      {"satin_alindi",
       [](Account& a, const Json&) {
         // Cleared before the signal, so a listener may start the next purchase without its wait
         // being wiped.
         a.buy_wait_at_ = -1;
         a.purchase_result.emit(true, "");
       }},
      {"kasa_sonuc", [](Account& a, const Json& d) { a.chest_result.emit(d); }},
      {"hediye_geldi", [](Account& a, const Json& d) { a.gift_received.emit(d); }},
      {"odul", [](Account& a, const Json& d) { a.reward.emit(d); }},
      {"mac_odul", [](Account& a, const Json& d) { a.reward.emit(d); }},
      {"liderlik",
       [](Account& a, const Json& d) {
         a.lider = d;
         a.leaderboard.emit(d);
       }},
      {"engeller",
       [](Account& a, const Json& d) {
         a.engeller = liste(d, "liste");
         a.engeller_misafir = liste(d, "misafir");
         a.blocks_changed.emit();
       }},
      {"yasak",
       [](Account& a, const Json& d) {
         const std::string text = text_of(d);
         // A banned client keeps reconnecting and may be told again each time. The text is always
         // updated, but the signal goes out only when none was held.
         const bool first = a.yasak_metni.empty();
         a.yasak_metni = text;
         if (first) a.moderation.emit("yasak", text);
       }},
      {"uyari", [](Account& a, const Json& d) { a.moderation.emit("uyari", text_of(d)); }},
      {"ad_sifirlandi", [](Account& a, const Json& d) { a.name_reset.emit(metin(d, "ad")); }},
      {"hesap_silindi", [](Account& a, const Json&) { a.account_deleted.emit(); }},
      {"ad_kontrol",
       [](Account& a, const Json& d) { a.answer_names(eng::str::trim(metin(d, "ad")), bayrak(d, "ok", true)); }},
      {"hata",
       [](Account& a, const Json& d) {
         const std::string text = text_of(d);
         a.forget_stale_waits();
         if (a.buy_wait_at_ >= 0) {
           a.buy_wait_at_ = -1;
           a.purchase_result.emit(false, text);
         } else if (!a.islem_cevap_.empty()) {
           a.islem_cevap_.clear();
           a.islem_sonuc.emit(false, Json{{"m", text}});
         } else {
           // Set before the signal so that listeners, who get only the text, can tell an error
           // from a "bilgi".
           a.son_hata = true;
           a.message.emit(text);
         }
       }},
      {"bilgi",
       [](Account& a, const Json& d) {
         a.son_hata = false;
         a.message.emit(text_of(d));
       }},
  };
  return table;
}

// Reports success only for the type islem() is waiting for. While "set_alindi" is awaited, a
// "yol_alindi" is ignored and the wait goes on. Old waits are dropped first, so an answer that
// comes after the limit reports nothing.
void Account::answer_islem(const std::string& t, const Json& d) {
  forget_stale_waits();
  if (islem_cevap_ != t) return;
  // Cleared before the signal, so a listener may call islem() again at once.
  islem_cevap_.clear();
  islem_sonuc.emit(true, d);
}
