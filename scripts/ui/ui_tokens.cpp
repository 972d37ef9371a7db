// The toolkit's tables: rarities, button kinds, nine-slice cuts and icons.
#include "scripts/ui/ui.h"

namespace {
using Color = eng::Color;
}

// Keyed by canonical names only, so other spellings must go through rarity_key first. Like the
// other tables here, it is built on first call, which keeps it usable from other static
// initialisers.
const std::map<std::string, Color>& UI::NADIRLIK() {
  static const std::map<std::string, Color> t = {{"siradan", Color::html("#9aa3ab")},
                                                 {"nadir", Color::html("#3fa8ff")},
                                                 {"epik", Color::html("#b05cff")},
                                                 {"efsane", Color::html("#ffc23a")}};
  return t;
}

// Matching is exact and case-sensitive, so each accepted spelling needs its own row, with both the
// dotted and the plain capital I. "Epic" with a capital E is not found. Canonical names map to
// themselves, so a key that was already translated can be passed through again unchanged.
const std::map<std::string, std::string>& UI::NADIRLIK_ESLE() {
  static const std::map<std::string, std::string> t = {
      {"siradan", "siradan"}, {"SIRADAN", "siradan"}, {"common", "siradan"},
      {"nadir", "nadir"},     {"NADİR", "nadir"},     {"NADIR", "nadir"},     {"rare", "nadir"},
      {"epik", "epik"},       {"EPİK", "epik"},       {"EPIK", "epik"},       {"epic", "epik"},
      {"efsane", "efsane"},   {"EFSANE", "efsane"},   {"legend", "efsane"},   {"legendary", "efsane"}};
  return t;
}

// Several callers' names lead to one of four kinds, and each kind also maps to itself. A new kind
// needs a row here and one in TUR_RENK.
const std::map<std::string, std::string>& UI::TUR_ESLE() {
  static const std::map<std::string, std::string> t = {
      {"primary", "ana"}, {"orange", "ana"},        {"ana", "ana"},         {"normal", "ikincil"},
      {"ikincil", "ikincil"}, {"red", "tehlike"}, {"tehlike", "tehlike"}, {"green", "yesil"},
      {"yesil", "yesil"}};
  return t;
}

const std::map<std::string, UI::TurRenk>& UI::TUR_RENK() {
  static const std::map<std::string, TurRenk> t = {
      {"ana", {Color::html("#e09a10"), Color::html("#ffd36b"), Color::html("#5a3300")}},
      {"ikincil", {Color::html("#2c3231"), Color::html("#59625f"), Color::html("#07090a")}},
      {"tehlike", {Color::html("#b82218"), Color::html("#ff7a6b"), Color::html("#4a0806")}},
      {"yesil", {Color::html("#2f9a26"), Color::html("#8ff07a"), Color::html("#0f3a08")}}};
  return t;
}

// Unknown kinds become "ikincil", so the result always has a row in TUR_RENK.
std::string UI::_tur(const std::string& kind) {
  auto it = TUR_ESLE().find(kind);
  return it == TUR_ESLE().end() ? "ikincil" : it->second;
}

// Cuts are fractions of the picture's width and height, so one row serves every render height. The
// key names a cut, not a picture: both tab pictures use "sekme", and the rarity cards share
// "kart_nadirlik". Opposite cuts must add up to less than 1 to leave a middle to stretch; "rozet"
// comes closest with 0.96, which keeps its ends round.
const std::map<std::string, UI::Kesim>& UI::KESIM() {
  static const std::map<std::string, Kesim> t = {
      {"panel", {0.11f, 0.11f, 0.11f, 0.11f}},          {"panel_baslik", {0.09f, 0.3f, 0.09f, 0.3f}},
      {"ust_bar", {0.085f, 0.26f, 0.085f, 0.34f}},      {"btn", {0.08f, 0.28f, 0.08f, 0.28f}},
      {"sekme", {0.27f, 0.42f, 0.27f, 0.14f}},          {"cubuk_bos", {0.06f, 0.3f, 0.06f, 0.3f}},
      {"cubuk_dolu", {0.055f, 0.3f, 0.055f, 0.3f}},     {"rozet", {0.48f, 0.48f, 0.48f, 0.48f}},
      {"kart", {0.1f, 0.07f, 0.1f, 0.07f}},             {"kart_nadirlik", {0.14f, 0.095f, 0.14f, 0.095f}}};
  return t;
}

// Translates the English icon names into kit names. Each value here also appears in KIT_IKONLAR,
// so a new icon belongs in both.
const std::map<std::string, std::string>& UI::IKON_KIT() {
  static const std::map<std::string, std::string> t = {
      {"play", "oyna"},       {"store", "magaza"},   {"friends", "arkadas"},    {"settings", "ayarlar"},
      {"gem", "elmas"},       {"lock", "kilit"},     {"phone", "telefon"},      {"crown", "tac"},
      {"invite", "davet"},    {"sound", "ses"},      {"mic", "mikrofon"},       {"chest", "kasa"},
      {"inventory", "envanter"}, {"back", "geri"},   {"close", "kapat"},        {"quest", "gorev"},
      {"leaderboard", "liderlik"}, {"achievement", "basarim"}, {"xp", "xp"}};
  return t;
}

// Keyed by kit name, so an English name has to pass through IKON_KIT first. Some kit icons, such
// as "envanter" and "geri", have no row, and a lookup must allow for that. "basarim" and
// "liderlik" share the trophy.
const std::map<std::string, UI::EskiIkon>& UI::IKON_ESKI() {
  static const std::map<std::string, EskiIkon> t = {
      {"oyna", {"play", "play"}},           {"magaza", {"store", "store"}},
      {"arkadas", {"friends", "friends"}},  {"ayarlar", {"settings", "settings"}},
      {"elmas", {"gem", "gem"}},            {"kilit", {"lock", "lock"}},
      {"telefon", {"phone", "phone"}},      {"tac", {"crown", "crown"}},
      {"davet", {"invite", "invite"}},      {"ses", {"sound", "sound"}},
      {"mikrofon", {"mic", "mic"}},         {"kasa", {"chest", "chest"}},
      {"basarim", {"trophy", "trophy"}},    {"liderlik", {"trophy", "trophy"}}};
  return t;
}

const std::vector<std::string>& UI::KIT_IKONLAR() {
  static const std::vector<std::string> t = {"oyna",  "magaza",  "envanter", "arkadas", "ayarlar", "gorev", "liderlik",
                                             "basarim", "elmas", "xp",       "kilit",   "telefon", "kapat", "geri",
                                             "tac",   "davet",   "ses",      "mikrofon", "kasa"};
  return t;
}

// Takes the English names, not the kit ones: "play" has its own colour, but "oyna" gets the
// default, which equals the one for "friends".
Color UI::icon_color(const std::string& kind) {
  static const std::map<std::string, Color> t = {{"play", Color::html("#5ff0ff")},
                                                 {"store", Color::html("#ff7a1a")},
                                                 {"friends", Color::html("#ffcf8a")},
                                                 {"settings", Color::html("#c9cfd8")},
                                                 {"exit", Color::html("#ff6b57")}};
  auto it = t.find(kind);
  return it == t.end() ? Color::html("#ffcf8a") : it->second;
}

// Returns an empty string for an unknown rarity, which card_frame reads as having none.
std::string UI::rarity_key(const std::string& rarity) {
  auto it = NADIRLIK_ESLE().find(rarity);
  return it == NADIRLIK_ESLE().end() ? "" : it->second;
}

// Accepts any listed spelling: "rare" becomes "nadir" and gives its blue. An unknown name gives an
// empty key, which has no colour row, so the muted text colour is returned.
Color UI::rarity_color(const std::string& rarity) {
  const std::string k = rarity_key(rarity);
  auto it = NADIRLIK().find(k);
  return it == NADIRLIK().end() ? METIN_SOLUK : it->second;
}
