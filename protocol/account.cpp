#include "protocol/account.h"

namespace volkaro::protocol {

namespace {

// A text that reads as "" when missing, of another kind or over `bytes` long.
Field word(const char* key, int bytes) { return text(key).max_bytes(bytes).fallback(""); }
// A shown price or an index: a JSON integer; left out when missing or bad.
Field count(const char* key) { return integer(key).integer_only().range(-1000000, 1000000).ignore_bad(); }
Field handle() { return word("handle", HANDLE_MAX_BYTES); }
Field item() { return word("id", ITEM_MAX_BYTES); }
Field kat() { return word("kat", ITEM_MAX_BYTES); }

}  // namespace

const Book& account_to_server() {
  static const Book book{"account client", {
      // Identity.
      {"uye_ol", {word("handle", 128), word("eposta", 256), word("sifre", PASSWORD_MAX_BYTES), word("dil", 8)}},
      {"giris", {word("handle", 256), word("sifre", PASSWORD_MAX_BYTES)}},
      {"eposta_ekle", {word("eposta", 256)}},
      {"eposta_dogrula", {word("kod", 16)}},
      {"dogrulama_tekrar", {}},
      {"sifre_unuttum", {word("kim", 256), word("cihaz", 400)}},
      {"sifre_sifirla", {word("kim", 256), word("kod", 16), word("sifre", PASSWORD_MAX_BYTES)}},
      {"ad_degistir", {word("handle", 128)}},
      {"hesap_sil", {}},
      {"profil_kaydet", {object("p").required()}},
      {"durum", {word("oda", 8), boolean("oyun").fallback(false)}},
      {"ad_kontrol", {word("ad", 512)}},
      // Economy.
      {"gunluk_al", {}},
      {"ekonomi", {}},
      {"vitrin_bakti", {}},
      {"istek_listesi", {kat(), item(), boolean("ekle").required()}},
      // A shown price that is there but not an integer never matches the price.
      {"satin_al", {kat(), item(), integer("fiyat").integer_only().range(-1000000, 1000000).bad_reads(nullptr),
                    boolean("firsat").fallback(false)}},
      {"set_al", {word("k", ITEM_MAX_BYTES), count("fiyat")}},
      {"hediye", {handle(), kat(), item(), count("fiyat")}},
      {"kasa_ac", {word("kasa", ITEM_MAX_BYTES), boolean("hak").fallback(false)}},
      {"yol_al", {count("s")}},
      {"gorev_al", {count("i"), word("k", ITEM_MAX_BYTES)}},
      {"basarim_al", {word("k", ITEM_MAX_BYTES)}},
      // Friends, blocks, reports and the leaderboard.
      {"liste", {}},
      {"engeller", {}},
      {"aktifler", {}},
      {"istek", {handle()}},
      {"kabul", {handle()}},
      {"reddet", {handle()}},
      {"sil", {handle()}},
      {"davet", {handle(), word("oda", 8)}},
      {"engelle", {handle()}},
      {"engel_kaldir", {integer("k").integer_only().ignore_bad(), handle()}},
      {"sikayet", {text("neden").max_bytes(32).required(), text("hedef").max_bytes(160).required(),
                   text("oda").max_bytes(8).ignore_bad()}},
      {"liderlik", {}},
  }};
  return book;
}

const Book& account_to_client() {
  // A text of the server: "m" in the account's language and "m_k", its translation pieces.
  auto texted = [](std::vector<Field> more) {
    more.push_back(text("m").required());
    more.push_back(array("m_k").required());
    return more;
  };
  static const Book book{"account server", {
      {"hata", texted({})},
      {"bilgi", texted({})},
      {"uyari", texted({})},
      {"yasak", texted({})},
      {"oturum_kapandi", texted({})},
      {"sifirla_gitti", texted({})},
      // Who the player is, on connecting and after every identity change.
      {"ben", {text("handle").required(), boolean("hesap").required(), boolean("eposta_var").required(),
               boolean("eposta_ok").required(), text("eposta").required(), any("profil").required(),
               object("ayar").required()}},
      {"giris_ok", {text("token").required()}},
      {"eposta_tamam", {}},
      {"dogrulandi", {}},
      {"sifre_yenilendi", {}},
      {"hesap_silindi", {}},
      {"ad_sifirlandi", {text("ad").required()}},
      {"ad_kontrol", {text("ad").required(), boolean("ok").required()}},
      // The whole economy of the account (gems, items, quests, road, shop, chests).
      {"ekonomi", {integer("elmas").required(), array("sahip").of(Kind::String).required(),
                   integer("seviye").required(), array("gorevler").required(), array("yol").required()}},
      {"odul", {integer("elmas").required(), text("neden").required()}},
      {"satin_alindi", {}},
      {"set_alindi", {}},
      {"hediye_gitti", {}},
      {"hediye_geldi", {text("kat").required(), text("id").required(), text("handle").required(),
                        word("ad", HANDLE_MAX_BYTES)}},
      {"kasa_sonuc", {boolean("kopya").required(), integer("iade").required(), kat(), item(),
                      boolean("garanti").fallback(false)}},
      {"yol_alindi", {any("odul").required()}},
      {"mac_odul", {integer("xp").required(), integer("elmas").required()}},
      // Friends, blocks, the active players and the leaderboard.
      {"liste", {array("friends").required(), array("incoming").required(), array("outgoing").required()}},
      {"engeller", {array("liste").required(), array("misafir").required()}},
      {"istek_geldi", {text("handle").required()}},
      {"davet_geldi", {text("handle").required(), word("name", HANDLE_MAX_BYTES), text("oda").max_bytes(8).required()}},
      {"aktifler", {array("liste").required()}},
      {"liderlik", {array("liste").required()}},
  }};
  return book;
}

}  // namespace volkaro::protocol
