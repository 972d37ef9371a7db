#pragma once
// Typed readers of the account server's records, as the screens read them: a field that is
// missing, or present with the wrong type, reads as its fallback and never throws. The records
// themselves stay as the server sent them (the account client keeps them whole).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kayit {

using Json = nlohmann::json;

// --- one field -----------------------------------------------------------------------------------
// A whole number (a fraction is dropped); the fallback for anything else.
int tam(const Json& d, const char* key, int fallback = 0);
double sayi(const Json& d, const char* key, double fallback = 0.0);
bool bayrak(const Json& d, const char* key, bool fallback = false);
std::string metin(const Json& d, const char* key, const std::string& fallback = "");
// An array, else an empty one.
Json liste(const Json& d, const char* key);
// An object, else an empty one.
Json nesne(const Json& d, const char* key);
// The texts of an array field; items that are not texts are left out.
std::vector<std::string> metinler(const Json& d, const char* key);

// --- the economy record ---------------------------------------------------------------------------
struct Pity {
  int n = 10, kalan = 10, min = 2;
};
struct Hediye {
  int kalan = 3, sinir = 3, min_seviye = 5;
};
struct Istatistik {
  int mac = 0, galibiyet = 0, kasa = 0;
  // 100 × wins / matches rounded, as text; "—" with no match.
  std::string oran() const;
};

// The economy record's readers; `eco` is `Account::eco`.
struct Eco {
  const Json& d;
  int elmas(int fallback) const { return tam(d, "elmas", fallback); }
  std::vector<std::string> sahip() const { return metinler(d, "sahip"); }
  bool gunluk_hazir() const { return bayrak(d, "gunluk_hazir"); }
  int seri() const { return tam(d, "seri"); }
  int seviye() const { return tam(d, "seviye", 1); }
  int xp_ic() const { return tam(d, "xp_ic"); }
  int xp_gerek() const;
  Json gorevler() const { return liste(d, "gorevler"); }
  Json basarimlar() const { return liste(d, "basarimlar"); }
  Json yol() const { return liste(d, "yol"); }
  int yol_hazir() const { return tam(d, "yol_hazir"); }
  std::vector<std::string> istek() const { return metinler(d, "istek"); }
  int istek_yeni() const { return tam(d, "istek_yeni"); }
  Json firsatlar() const { return liste(d, "firsatlar"); }
  Json setler() const { return liste(d, "setler"); }
  Json vitrin() const { return nesne(d, "vitrin"); }
  int hediye_kasa() const { return tam(d, "hediye_kasa"); }
  int kasa_hak(const std::string& kind) const;
  Pity pity(const std::string& kind) const;
  // The published percentages of a chest kind, only when there are exactly four numbers.
  std::optional<std::array<double, 4>> yuzde(const std::string& kind) const;
  Hediye hediye() const;
  Istatistik istatistik() const;
};

// A daily quest or an achievement.
struct Gorev {
  std::string k, ad, aciklama;
  int hedef = 1, odul = 0, ilerleme = 0;
  bool alindi = false;
  bool alinabilir() const { return ilerleme >= hedef && !alindi; }
  static Gorev oku(const Json& d);
};

// --- social records -------------------------------------------------------------------------------
struct Arkadas {
  std::string handle, name, room;
  bool online = false, oyun = false;
  // "oyunda" (online, in a room, in a match), "odada", "cevrimici" or "cevrimdisi".
  std::string durum() const;
  static Arkadas oku(const Json& d);
};

// --- rewards and results --------------------------------------------------------------------------
struct MacOdul {
  int xp = 0, elmas = 0, seviye_atladi = 0;
  static MacOdul oku(const Json& d);
};

struct KasaSonuc {
  std::string kat, id;
  bool kopya = false, garanti = false;
  int iade = 0;
  bool iade_var = false;  // the answer named its refund (0 included)
  // The gems shown as refunded for a chest of that price: the server's amount, or half the price
  // when the answer named none.
  int gosterilen_iade(int kasa_fiyati) const;
  static KasaSonuc oku(const Json& d);
};

}  // namespace kayit
