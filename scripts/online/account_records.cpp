/*
 * Turns loosely typed JSON records into plain values and small structs. The basic readers look a
 * key up with field() and add a type test, and the Eco methods and oku() functions are built on
 * those readers. Nested records are reached by chaining nesne(): a missing parent becomes an empty
 * object, so the fallback is chosen at the last step. Eco holds a reference to its record, which
 * must outlive it, while what its methods hand out are copies.
 */
#include "scripts/online/account_records.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kayit {

namespace {

// The pointer aims into d, so it is valid only while d lives unchanged. A JSON null is found like
// any other value and then fails the reader's type test.
const Json* field(const Json& d, const char* key) {
  if (!d.is_object()) return nullptr;
  auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

}  // namespace

int tam(const Json& d, const char* key, int fallback) {
  const Json* v = field(d, key);
  if (!v || !v->is_number()) return fallback;
  // One range test on the double covers integers and fractions alike; casting an out-of-range
  // double to int would be undefined. 3.9 gives 3, -3.9 gives -3 and 3000000000 gives the
  // fallback.
  const double x = v->get<double>();
  if (!std::isfinite(x) || x < double(INT_MIN) || x > double(INT_MAX)) return fallback;
  return static_cast<int>(std::trunc(x));
}

double sayi(const Json& d, const char* key, double fallback) {
  const Json* v = field(d, key);
  if (!v || !v->is_number()) return fallback;
  const double x = v->get<double>();
  return std::isfinite(x) ? x : fallback;
}

bool bayrak(const Json& d, const char* key, bool fallback) {
  const Json* v = field(d, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string metin(const Json& d, const char* key, const std::string& fallback) {
  const Json* v = field(d, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

Json liste(const Json& d, const char* key) {
  const Json* v = field(d, key);
  return v && v->is_array() ? *v : Json::array();
}

Json nesne(const Json& d, const char* key) {
  const Json* v = field(d, key);
  return v && v->is_object() ? *v : Json::object();
}

std::vector<std::string> metinler(const Json& d, const char* key) {
  std::vector<std::string> out;
  if (const Json* v = field(d, key); v && v->is_array())
    for (const auto& x : *v)
      if (x.is_string()) out.push_back(x.get<std::string>());
  return out;
}

// A record that says 0 or less reads as 1, so the result is always positive.
int Eco::xp_gerek() const { return std::max(1, tam(d, "xp_gerek", 100)); }

int Eco::kasa_hak(const std::string& kind) const { return tam(nesne(d, "kasa_hak"), kind.c_str()); }

Pity Eco::pity(const std::string& kind) const {
  const Json p = nesne(nesne(d, "pity"), kind.c_str());
  Pity out;
  out.n = tam(p, "n", 10);
  // n has to be read first: a record holding only n = 20 gives kalan 20, not 10.
  out.kalan = tam(p, "kalan", out.n);
  out.min = tam(p, "min", 2);
  return out;
}

std::optional<std::array<double, 4>> Eco::yuzde(const std::string& kind) const {
  const Json y = liste(nesne(nesne(d, "olasilik"), kind.c_str()), "yuzde");
  if (y.size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!y[i].is_number()) return std::nullopt;
    out[i] = y[i].get<double>();
  }
  return out;
}

Hediye Eco::hediye() const {
  const Json h = nesne(d, "hediye");
  return {tam(h, "kalan", 3), tam(h, "sinir", 3), tam(h, "min_seviye", 5)};
}

Istatistik Eco::istatistik() const {
  const Json s = nesne(d, "istatistik");
  return {tam(s, "mac"), tam(s, "galibiyet"), tam(s, "kasa")};
}

std::string Istatistik::oran() const {
  // Guards the division below, where 100.0 keeps the fraction until rounding: 2 of 3 is 66.67 and
  // reads "67".
  if (mac <= 0) return "—";
  return std::to_string(static_cast<int>(std::lround(100.0 * galibiyet / mac)));
}

Gorev Gorev::oku(const Json& d) {
  Gorev g;
  g.k = metin(d, "k");
  g.ad = metin(d, "ad");
  g.aciklama = metin(d, "aciklama");
  // With no hedef the target is 1, so an empty record (ilerleme 0) is not alinabilir.
  g.hedef = tam(d, "hedef", 1);
  g.odul = tam(d, "odul");
  g.ilerleme = tam(d, "ilerleme");
  g.alindi = bayrak(d, "alindi");
  return g;
}

std::string Arkadas::durum() const {
  // Offline wins over a room still named in the record, and oyun counts only when there is a room.
  if (!online) return "cevrimdisi";
  if (room.empty()) return "cevrimici";
  return oyun ? "oyunda" : "odada";
}

Arkadas Arkadas::oku(const Json& d) {
  Arkadas a;
  a.handle = metin(d, "handle");
  a.name = metin(d, "name");
  a.room = metin(d, "room");
  a.online = bayrak(d, "online");
  a.oyun = bayrak(d, "oyun");
  return a;
}

MacOdul MacOdul::oku(const Json& d) { return {tam(d, "xp"), tam(d, "elmas"), tam(d, "seviye_atladi")}; }

// The refund as the server named it, 0 included; half the price only when it named none.
int KasaSonuc::gosterilen_iade(int kasa_fiyati) const { return iade_var ? iade : kasa_fiyati / 2; }

KasaSonuc KasaSonuc::oku(const Json& d) {
  KasaSonuc k;
  k.kat = metin(d, "kat");
  k.id = metin(d, "id");
  k.kopya = bayrak(d, "kopya");
  k.garanti = bayrak(d, "garanti");
  k.iade = tam(d, "iade");
  // Tells a refund of 0 from no refund, which iade alone cannot: iade 0 is shown as 0, while an
  // absent one at price 75 is shown as 37. The contains test must precede d["iade"], since
  // indexing a const object needs the key to exist.
  k.iade_var = d.is_object() && d.contains("iade") && d["iade"].is_number();
  return k;
}

}  // namespace kayit
