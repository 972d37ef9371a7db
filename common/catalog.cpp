/*
 * Holds the item, outfit, palette and text tables as compile-time constants and answers questions
 * about them by linear search. Item lookups go through category() and then find(), on which
 * price(), item_name() and owns() build. shop_items() filters the same rows by price, and
 * daily_deals() draws from that list with a generator seeded from the date. random_look() and
 * sanitize() both start from DEFAULT_LOOK and overwrite single fields, so a field without a usable
 * value keeps its default. No function here changes shared state.
 */
#include "common/catalog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Item = Catalog::Item;
using Text = Catalog::Text;
using Outfit = Catalog::Outfit;

// ---- the item table ------------------------------------------------------------------------
// Rarity follows from the price (up to 60, 120, 250, above), so moving a price moves an item
// between tiers: the chest reel expects 46 / 52 / 32 / 10 of the 140 priced items per tier.

constexpr Item GOVDE[] = {
    {"erkek", "Erkek", 0},
    {"kadin", "Kadın", 0},
};

// The five free rows are the hairstyles pick_free() can give a random look. Putting a price on one
// takes it out of that draw and into shop_items().
constexpr Item SAC[] = {
    {"kisa", "Kısa", 0},
    {"asker", "Asker tıraşı", 0},
    {"kel", "Kel", 0},
    {"kazi", "Kazıma", 0},
    {"uzun_duz", "Uzun düz", 0},
    {"kazi_k", "Yan kazıma", 30},
    {"topuz", "Topuz", 50},
    {"ayrik", "Ortadan ayrık", 40},
    {"uzun", "Uzun", 60},
    {"atkuyrugu", "At kuyruğu", 70},
    {"mohawk", "Mohawk", 150},
    {"kivircik", "Kıvırcık", 80},
    {"dalgali", "Dalgalı", 90},
    {"yandan", "Yandan taralı", 60},
    {"kut", "Küt kesim", 70},
    {"orgu", "Örgü", 100},
    {"yuksek_kuyruk", "Yüksek kuyruk", 110},
    {"yan_orgu", "Yan örgü", 120},
    {"cift_topuz", "Çift topuz", 130},
    {"ikiz_orgu", "İkiz örgü", 140},
    {"rasta", "Rasta", 180},
};

// Every row is free, so "kas" has no place in SHOP_ORDER. A priced row added here would stay out
// of shop_items() until its key is listed there.
constexpr Item KAS[] = {
    {"duz", "Düz", 0},
    {"kalin", "Kalın", 0},
    {"kizgin", "Kızgın", 0},
    {"uzgun", "Üzgün", 0},
};

// Ids need to be unique only within their category: "uzun" is also a hairstyle and "zincir" also
// an accessory. That is why lookups take the category along with the id.
constexpr Item SAKAL[] = {
    {"yok", "Yok", 0},
    {"biyik", "Bıyık", 0},
    {"kirli", "Kirli sakal", 0},
    {"keci", "Keçi sakalı", 50},
    {"sakal", "Sakal", 60},
    {"ince", "İnce bıyık", 30},
    {"favori", "Favoriler", 40},
    {"zincir", "Zincir sakal", 80},
    {"pala", "Pala bıyık", 100},
    {"dolgun", "Dolgun sakal", 120},
    {"uzun", "Uzun sakal", 150},
};

// Each id has a row in both OUTFIT_TABLE and OUTFIT_COLOR_TABLE. A new id without them would get
// the recipe and colour of turuncu from the fallbacks in outfit() and outfit_color().
constexpr Item KIYAFET[] = {
    {"turuncu", "Turuncu tulum", 0},
    {"gri", "Gri tulum", 0},
    {"mavi", "Mavi tulum", 40},
    {"beyaz", "Beyaz tulum", 50},
    {"kirmizi", "Kırmızı tulum", 60},
    {"cizgili", "Çizgili mahkûm", 120},
    {"kamuflaj", "Kamuflaj", 200},
    {"altin", "Altın tulum", 500},
    {"siyah", "Siyah tulum", 80},
    {"yesil", "Yeşil tulum", 60},
    {"sari", "Sarı tulum", 60},
    {"pembe", "Pembe tulum", 80},
    {"mor", "Mor tulum", 90},
    {"kot", "Kot takım", 150},
    {"puantiye", "Puantiyeli tulum", 140},
    {"ekose", "Ekose gömlek", 130},
    {"neon", "Neon", 300},
    {"leopar", "Leopar desenli", 350},
    {"no1337", "1337 numaralı tulum", 400},
    {"kirli", "Kirli tulum", 40},
    {"revir", "Revir önlüğü", 100},
    {"esofman", "Eşofman", 180},
    {"yirtik", "Yırtık tulum", 70},
    {"hirka", "Hırka", 160},
    {"firari", "Firari", 250},
    {"gardiyan", "Gardiyan üniforması", 450},
    {"pijama", "Pijama", 110},
    {"zebra", "Zebra desenli", 220},
};

// make_default_look() and random_look() write the id "yok" literally for hats, tattoos and
// accessories. It has to stay in those tables at price 0, so that owns() accepts it without an
// entry in the owned list.
constexpr Item SAPKA[] = {
    {"yok", "Yok", 0},
    {"bere", "Bere", 40},
    {"ponpon", "Ponponlu bere", 60},
    {"kep", "Kep", 50},
    {"ters_kep", "Ters kep", 60},
    {"bandana", "Bandana", 50},
    {"baret", "Baret", 90},
    {"kulaklik", "Kulaklık", 120},
    {"fotr", "Fötr şapka", 150},
    {"tac", "Kral tacı", 600},
    {"asci", "Aşçı şapkası", 110},
    {"parti", "Parti şapkası", 70},
    {"tilki", "Tilki kulakları", 200},
    {"kapuson", "Kapüşon", 100},
    {"kask", "Kask", 130},
    {"kovboy", "Kovboy şapkası", 180},
    {"korsan", "Korsan şapkası", 220},
    {"hale", "Melek halesi", 400},
    {"kova", "Kova", 40},
    {"koni", "Trafik konisi", 80},
    {"pervane", "Pervaneli şapka", 100},
    {"ordek", "Ördek", 160},
    {"viking", "Viking miğferi", 250},
    {"buyucu", "Büyücü şapkası", 350},
};

constexpr Item DOVME[] = {
    {"yok", "Yok", 0},
    {"gozyasi", "Gözyaşı", 40},
    {"kalp", "Kalp", 50},
    {"gul", "Gül", 80},
    {"orumcek", "Örümcek ağı", 100},
    {"kafatasi", "Kafatası", 120},
    {"kartal", "Kartal", 160},
    {"ejderha", "Ejderha", 220},
    {"kaplan", "Kaplan", 250},
};

constexpr Item AKSESUAR[] = {
    {"yok", "Yok", 0},
    {"bant", "Yara bandı", 30},
    {"gozluk", "Gözlük", 40},
    {"gunes", "Güneş gözlüğü", 80},
    {"zincir", "Altın zincir", 300},
    {"kurdan", "Kürdan", 30},
    {"maske", "Maske", 100},
    {"fiyonk", "Fiyonk", 50},
    {"nerd", "İnek gözlüğü", 60},
    {"burun", "Burun halkası", 70},
    {"kupe", "Küpe", 40},
    {"kunye", "Künye", 60},
    {"goz_bandi", "Göz bandı", 90},
    {"kalp", "Kalpli gözlük", 110},
    {"kulaklik_boyun", "Boyun kulaklığı", 120},
    {"pilot", "Pilot gözlüğü", 150},
    {"monokl", "Monokl", 180},
    {"kupe_elmas", "Elmas küpe", 280},
    {"inci", "İnci kolye", 200},
    {"saat", "Altın saat", 240},
    {"anahtar", "Anahtar", 70},
    {"yuz_bandana", "Yüz bandanası", 80},
    {"kelepce", "Kelepçe", 100},
    {"canta", "Sırt çantası", 90},
    {"gitar", "Gitar", 250},
    {"lolipop", "Lolipop", 50},
    {"palyaco", "Palyaço burnu", 60},
};

// Each id has its phrase in EMOTE_TEXT_TABLE; one without a phrase makes emote_text() return
// nullopt. Emotes are not part of a look, so sanitize() never copies a "hareket" field.
constexpr Item HAREKET[] = {
    {"selam", "El salla", 0},
    {"super", "Süper", 0},
    {"evet", "Evet", 0},
    {"hayir", "Hayır", 0},
    {"isaret", "İşaret et", 30},
    {"omuz", "Omuz silk", 30},
    {"alkis", "Alkış", 40},
    {"off", "Sıkıldım", 40},
    {"selamla", "Asker selamı", 60},
    {"dans", "Dans", 80},
    {"konus", "Anlat", 50},
    {"comel", "Çömel", 50},
    {"gul", "Gül", 40},
    {"dusun", "Düşün", 30},
    {"kollar", "Kollarını kavuştur", 50},
    {"gozcu", "Gözcü", 70},
    {"tuh", "Tüh", 40},
    {"telefon", "Telefon", 60},
    {"agla", "Ağla", 70},
    {"kiz", "Sinirlen", 70},
    {"ic", "Kadeh kaldır", 90},
    {"firlat", "Fırlat", 100},
    {"yumruk", "Yumruk", 90},
    {"zombi", "Zombi", 150},
    {"buyu", "Büyü yap", 160},
    {"takla", "Takla", 180},
    {"bayil", "Bayıl", 80},
    {"dans2", "Çılgın dans", 200},
    {"kasin", "Kaşınma", 50},
    {"sula", "Çiçek sula", 110},
    {"odun", "Odun kes", 120},
    {"it", "İt", 60},
    {"sandik", "Sandık aç", 100},
    {"tamir", "Tamir et", 90},
    {"kalk", "Ayağa kalk", 110},
    {"boks", "Boks", 120},
    {"ninja", "Ninja", 120},
};

// SHOP_ORDER, ID_KEYS and random_look() refer to these keys by text. shop_items() and pick_free()
// dereference the category they look up without a null test, so a key renamed here must be renamed
// there too.
constexpr Catalog::Category CATEGORIES[] = {
    {"govde", GOVDE},     {"sac", SAC},         {"kas", KAS},
    {"sakal", SAKAL},     {"kiyafet", KIYAFET}, {"sapka", SAPKA},
    {"dovme", DOVME},     {"aksesuar", AKSESUAR}, {"hareket", HAREKET},
};

// The store lists priced items in this category order, which differs from the table's.
constexpr std::string_view SHOP_ORDER[] = {"sac", "sakal", "kiyafet", "aksesuar",
                                           "sapka", "dovme", "hareket"};

// ---- palettes and tiers --------------------------------------------------------------------

constexpr std::array<std::string_view, 6> SKIN_TABLE = {
    "#f1c9a5", "#e0ac83", "#c68a62", "#a8704d", "#7d4f32", "#5a3622"};
// A look stores a position in the palette and not the colour itself, as it does for skin and eyes.
// Reordering the entries therefore changes the colour an existing look shows.
constexpr std::array<std::string_view, 8> HAIR_TABLE = {
    "#1c1a18", "#4a3020", "#8a5a32", "#d4a85a", "#b8b4ac", "#a3341f", "#2f4fa8", "#d84a8a"};
constexpr std::array<std::string_view, 6> EYE_TABLE = {
    "#4a2e1a", "#1a1a1a", "#3a7bd5", "#3f8f4a", "#8a6a2a", "#7a8a96"};

// Bounds are inclusive and must ascend, since rarity_index() takes the first row whose bound is
// not below the price.
constexpr std::array<Catalog::Rarity, 4> RARITY_TABLE = {{
    {60, "SIRADAN", "#8b93a7"},
    {120, "NADİR", "#3b9cff"},
    {250, "EPİK", "#b05cff"},
    {100000, "EFSANE", "#ffb020"},
}};

// ---- outfits -------------------------------------------------------------------------------

constexpr Outfit OUTFIT_TABLE[] = {
    {.id = "turuncu", .ust = "#B4501A", .alt = "#B4501A"},
    {.id = "gri", .ust = "#6b6e72", .alt = "#6b6e72"},
    {.id = "mavi", .ust = "#2f4f86", .alt = "#2f4f86"},
    {.id = "beyaz", .ust = "#d9d6cf", .alt = "#d9d6cf"},
    {.id = "kirmizi", .ust = "#8f1d1d", .alt = "#8f1d1d"},
    {.id = "cizgili", .ust = "#d9d6cf", .alt = "#d9d6cf", .ud = 1, .ad = 1},
    {.id = "kamuflaj", .ust = "#4f5a3a", .alt = "#4f5a3a", .ud = 2, .ad = 2},
    {.id = "altin", .ust = "#c9a227", .alt = "#c9a227", .ud = 3, .ad = 3},
    {.id = "esofman", .ust = "#1f2a44", .alt = "#1f2a44", .ud = 8, .ad = 8, .vurgu = "#e8e6df"},
    {.id = "gardiyan", .ust = "#26344f", .alt = "#14171c", .vurgu = "#d9b25a", .baski = 2,
     .model = "ranger"},
    {.id = "revir", .ust = "#9cc7b6", .alt = "#9cc7b6"},
    {.id = "siyah", .ust = "#1d1f24", .alt = "#1d1f24"},
    {.id = "yesil", .ust = "#2f6b3a", .alt = "#2f6b3a"},
    {.id = "sari", .ust = "#d9a92a", .alt = "#d9a92a"},
    {.id = "pembe", .ust = "#e06a9a", .alt = "#e06a9a"},
    {.id = "mor", .ust = "#5b3b8c", .alt = "#5b3b8c"},
    {.id = "kot", .ust = "#3b5a8a", .alt = "#2e4670", .ud = 4, .ad = 4},
    {.id = "puantiye", .ust = "#2a2f6b", .alt = "#2a2f6b", .ud = 7, .ad = 7},
    {.id = "ekose", .ust = "#a32b2b", .alt = "#3a2a2a", .ud = 5},
    {.id = "neon", .ust = "#3cf06e", .alt = "#1d1f24"},
    {.id = "leopar", .ust = "#d29a45", .alt = "#d29a45", .ud = 6, .ad = 6},
    {.id = "no1337", .ust = "#B4501A", .alt = "#B4501A", .vurgu = "#16181c", .baski = 1},
    {.id = "kirli", .ust = "#a9552a", .alt = "#a9552a", .kir = 1.0},
    {.id = "yirtik", .ust = "#6b6e72", .alt = "#5d6064", .kir = 0.5, .yirtik = 1.0},
    {.id = "hirka", .ust = "#7a5a3c", .alt = "#3a3d44", .ud = 9},
    {.id = "firari", .ust = "#5d6b3a", .alt = "#3b3f2a", .ud = 99, .ad = 99, .model = "ranger"},
    {.id = "pijama", .ust = "#8fb8e8", .alt = "#8fb8e8", .ud = 7, .ad = 7},
    {.id = "zebra", .ust = "#efede6", .alt = "#efede6", .ud = 10, .ad = 10},
};

// Where an outfit is drawn in one flat colour: the recipe's top colour, except for the
// tracksuit (esofman), whose flat colour is darker than its recipe's top.
constexpr Text OUTFIT_COLOR_TABLE[] = {
    {"turuncu", "#B4501A"}, {"gri", "#6b6e72"},      {"mavi", "#2f4f86"},
    {"beyaz", "#d9d6cf"},   {"kirmizi", "#8f1d1d"},  {"cizgili", "#d9d6cf"},
    {"kamuflaj", "#4f5a3a"}, {"altin", "#c9a227"},   {"esofman", "#1c1e23"},
    {"gardiyan", "#26344f"}, {"revir", "#9cc7b6"},   {"siyah", "#1d1f24"},
    {"yesil", "#2f6b3a"},   {"sari", "#d9a92a"},     {"pembe", "#e06a9a"},
    {"mor", "#5b3b8c"},     {"kot", "#3b5a8a"},      {"puantiye", "#2a2f6b"},
    {"ekose", "#a32b2b"},   {"neon", "#3cf06e"},     {"leopar", "#d29a45"},
    {"no1337", "#B4501A"},  {"kirli", "#a9552a"},    {"yirtik", "#6b6e72"},
    {"hirka", "#7a5a3c"},   {"firari", "#5d6b3a"},   {"pijama", "#8fb8e8"},
    {"zebra", "#efede6"},
};

// ---- texts ---------------------------------------------------------------------------------

constexpr Text EMOTE_TEXT_TABLE[] = {
    {"selam", "Selam!"},         {"super", "Süper!"},
    {"isaret", "Şuraya bak!"},   {"omuz", "Bilmem..."},
    {"alkis", "Bravo!"},         {"off", "Off..."},
    {"selamla", "Emredersin!"},  {"dans", "Dans!"},
    {"evet", "Evet!"},           {"hayir", "Hayır!"},
    {"konus", "Bak şimdi..."},   {"comel", "Bekliyorum..."},
    {"gul", "Hahaha!"},          {"dusun", "Hmm..."},
    {"kollar", "Hıh."},          {"gozcu", "Kim var orada?"},
    {"tuh", "Tüh!"},             {"telefon", "Alo?"},
    {"agla", "Hüüü..."},         {"kiz", "Grrr!"},
    {"ic", "Şerefe!"},           {"firlat", "Al bakalım!"},
    {"yumruk", "Gel bakalım!"},  {"zombi", "Beyiiin..."},
    {"buyu", "Abrakadabra!"},    {"takla", "Hop!"},
    {"bayil", "Bayıldım..."},    {"dans2", "Parti!"},
    {"kasin", "Of, kaşınıyor!"}, {"sula", "Büyü güzelim..."},
    {"odun", "Hıh! Hıh!"},       {"it", "Çekil yoldan!"},
    {"sandik", "Hazine!"},       {"tamir", "Bir dakika..."},
    {"kalk", "Ben iyiyim!"},     {"boks", "Gel bakalım!"},
    {"ninja", "Hiyaa!"},
};

// Also names keys that have no item category, such as "ten", "vitrin" and "sandik", so a key found
// here need not be known to category().
constexpr Text CATEGORY_NAME_TABLE[] = {
    {"ten", "Ten"},           {"sac", "Saç"},          {"sac_renk", "Saç rengi"},
    {"goz", "Göz"},           {"kas", "Kaş"},          {"sakal", "Sakal"},
    {"kiyafet", "Kıyafet"},   {"aksesuar", "Aksesuar"}, {"hareket", "Hareketler"},
    {"vitrin", "Vitrin"},     {"sandik", "Sandık"},    {"sapka", "Şapka"},
    {"dovme", "Dövme"},       {"govde", "Karakter"},
};

// ---- the look record -----------------------------------------------------------------------

constexpr std::array<std::string_view, 11> LOOK_KEY_TABLE = {
    "govde", "ten", "sac", "sac_renk", "goz", "kas", "sakal", "kiyafet", "aksesuar", "sapka", "dovme"};

// Keys whose value is an item id of the category of the same name.
constexpr std::string_view ID_KEYS[] = {"govde", "sac", "kas", "sakal",
                                        "kiyafet", "aksesuar", "sapka", "dovme"};

// Describes a look field that holds a palette position; clamp_index() uses it to turn any JSON
// value into a valid index.
struct IndexKey {
  std::string_view key;
  int fallback;  // used when the value is absent or not a number
  int size;      // the palette's length
};
// The sizes come from the palettes, so the accepted range follows a palette that grows. The
// fallbacks repeat the values in make_default_look() and have to change together with them.
constexpr IndexKey INDEX_KEYS[] = {
    {"ten", 1, static_cast<int>(SKIN_TABLE.size())},
    {"sac_renk", 0, static_cast<int>(HAIR_TABLE.size())},
    {"goz", 0, static_cast<int>(EYE_TABLE.size())},
};

// Returns the first row with this key, or null. The pointer leads into a constant table and stays
// valid for the whole run.
const Text* find_text(std::span<const Text> table, std::string_view key) {
  for (const Text& t : table)
    if (t.key == key) return &t;
  return nullptr;
}

// A whole number from a JSON value: numbers (fractions cut off), booleans, and texts that hold
// nothing but a number. Anything else, and values that are not finite, give nullopt.
std::optional<double> as_number(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    double d = 0;
    // from_chars ignores the locale and skips no leading blanks, so "2.5" is read but " 2" and "2
    // px" are not: the second test requires that the whole text was consumed. A number too large
    // for a double sets ec and is refused as well.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return d;
  }
  return std::nullopt;
}

// Reads one palette index from a look. For "ten" (size 6), 2.9 gives 2, "4" gives 4, -3 gives 0
// and 99 gives 5; null or an absent key gives the fallback 1.
int clamp_index(const nlohmann::json& look, const IndexKey& k) {
  double d = k.fallback;
  if (auto it = look.find(std::string(k.key)); it != look.end()) {
    // from_chars also accepts texts such as "inf" and "nan", so the finite test is needed here;
    // with those the fallback stays in place.
    if (auto n = as_number(*it); n && std::isfinite(*n)) d = std::trunc(*n);
  }
  // The clamp runs on the double, before the cast, because converting a double outside the range
  // of int is undefined.
  return static_cast<int>(std::clamp(d, 0.0, static_cast<double>(k.size - 1)));
}

// Uniform in [0, n) without modulo bias. A generator stuck below the threshold (a test fake
// returning 0) ends in plain modulo rather than spinning.
uint32_t uniform(const Catalog::Random& rng, uint32_t n) {
  // This is 2^32 mod n, the number of raw values to reject so that the rest divides evenly. For n
  // = 6 it is 4: the values 0 to 3 are drawn again, and the remaining 4294967292 are a multiple of
  // 6. n must not be 0.
  const uint32_t threshold = (0u - n) % n;
  uint32_t r = 0;
  for (int tries = 0; tries < 64; ++tries) {
    r = rng();
    if (r >= threshold) break;
  }
  return r % n;
}

// Picks one of a category's free items at random. The category must exist and hold at least one
// free row, otherwise uniform() would be called with n = 0. The returned view points into the item
// table, not into the local list.
std::string_view pick_free(const Catalog::Random& rng, std::string_view kat) {
  std::vector<std::string_view> free;
  for (const Item& it : Catalog::category(kat)->items)
    if (it.price == 0) free.push_back(it.id);
  return free[uniform(rng, static_cast<uint32_t>(free.size()))];
}

// price × (100 − discount) / 100 to the nearest multiple of 5, halves away from zero, in exact
// integer arithmetic on hundredths of a gem.
int deal_price(int price, int discount) {
  const long long hundredths = static_cast<long long>(price) * (100 - discount);
  // Hundredths divided by 500 counts steps of 5 gems, and adding 250 first rounds to the nearest.
  // A price of 90 at 30 % off is 6300 hundredths, (6300 + 250) / 500 = 13 steps, so 65. Working on
  // the absolute value makes negative amounts round symmetrically.
  const long long fives = (std::llabs(hundredths) + 250) / 500;
  return static_cast<int>(hundredths < 0 ? -fives * 5 : fives * 5);
}

}  // namespace

// Spans over constant tables are constant-initialised: safe to read from any static initialiser.
constinit const std::span<const Catalog::Category> Catalog::ITEMS = CATEGORIES;
// The extents of the palette, rarity and key spans are part of their types, so a table that
// changes length needs the number changed here and in the class declaration, or the code does not
// compile.
constinit const std::span<const std::string_view, 6> Catalog::SKIN = SKIN_TABLE;
constinit const std::span<const std::string_view, 8> Catalog::HAIR_COLORS = HAIR_TABLE;
constinit const std::span<const std::string_view, 6> Catalog::EYE_COLORS = EYE_TABLE;
constinit const std::span<const Catalog::Rarity, 4> Catalog::RARITY = RARITY_TABLE;
constinit const std::span<const Catalog::Outfit> Catalog::OUTFITS = OUTFIT_TABLE;
constinit const std::span<const Catalog::Text> Catalog::OUTFIT_COLORS = OUTFIT_COLOR_TABLE;
constinit const std::span<const Catalog::Text> Catalog::EMOTE_TEXT = EMOTE_TEXT_TABLE;
constinit const std::span<const Catalog::Text> Catalog::CATEGORY_NAMES = CATEGORY_NAME_TABLE;
constinit const std::span<const std::string_view, 11> Catalog::LOOK_KEYS = LOOK_KEY_TABLE;

// Its keys are the eleven of LOOK_KEY_TABLE: the three in INDEX_KEYS hold numbers and the eight in
// ID_KEYS hold item ids. A new look field has to be added to the matching lists as well.
nlohmann::json Catalog::make_default_look() {
  return {
      {"govde", "erkek"}, {"ten", 1},           {"sac", "kisa"},   {"sac_renk", 0},
      {"goz", 0},         {"kas", "duz"},       {"sakal", "yok"},  {"kiyafet", "turuncu"},
      {"aksesuar", "yok"}, {"sapka", "yok"},    {"dovme", "yok"},
  };
}

// Returns null for an unknown key, including names such as "ten" that exist only as look fields.
const Catalog::Category* Catalog::category(std::string_view kat) {
  for (const Category& c : CATEGORIES)
    if (c.key == kat) return &c;
  return nullptr;
}

// Null covers both an unknown category and an unknown id. A found item points into the constant
// tables, so callers may keep the pointer.
const Catalog::Item* Catalog::find(std::string_view kat, std::string_view id) {
  const Category* c = category(kat);
  if (!c) return nullptr;
  for (const Item& it : c->items)
    if (it.id == id) return &it;
  return nullptr;
}

// 0 stands for a free item and for one that is not in the table; owns() treats both alike.
int Catalog::price(std::string_view kat, std::string_view id) {
  const Item* it = find(kat, id);
  return it ? it->price : 0;
}

// An unknown id is returned as its own name. The result is a new string, so it does not depend on
// the lifetime of the id passed in.
std::string Catalog::item_name(std::string_view kat, std::string_view id) {
  const Item* it = find(kat, id);
  return std::string(it ? it->name : id);
}

// Returns the position in RARITY_TABLE: 60 gives 0, 70 gives 1, 250 still gives 2 and 300 gives 3.
// The result is always a valid index, which rarity() relies on when it subscripts the table.
int Catalog::rarity_index(int price) {
  for (size_t i = 0; i < RARITY_TABLE.size(); ++i)
    if (price <= RARITY_TABLE[i].bound) return static_cast<int>(i);
  return 0;
}

const Catalog::Rarity& Catalog::rarity(int price) { return RARITY_TABLE[rarity_index(price)]; }

// Falls back to the first row, so turuncu, the outfit of the default look, has to stay at the top
// of OUTFIT_TABLE. The order of the other rows does not matter.
const Catalog::Outfit& Catalog::outfit(std::string_view id) {
  for (const Outfit& o : OUTFIT_TABLE)
    if (o.id == id) return o;
  return OUTFIT_TABLE[0];  // turuncu
}

// The fallback repeats turuncu's colour from the table, so an unknown id gets the same outfit here
// as from outfit(). Change both together.
std::string_view Catalog::outfit_color(std::string_view id) {
  const Text* t = find_text(OUTFIT_COLOR_TABLE, id);
  return t ? t->text : std::string_view("#B4501A");
}

// nullopt tells the caller that there is no phrase, which differs from the other text lookups that
// substitute a value.
std::optional<std::string_view> Catalog::emote_text(std::string_view id) {
  const Text* t = find_text(EMOTE_TEXT_TABLE, id);
  if (!t) return std::nullopt;
  return t->text;
}

// An unknown key comes back as the caller's own view, so that result is valid only as long as the
// text behind the argument; a known key gives a view into the table.
std::string_view Catalog::category_name(std::string_view key) {
  const Text* t = find_text(CATEGORY_NAME_TABLE, key);
  return t ? t->text : key;
}

// Builds the form in which owned items are recorded, for example "sac:uzun". The category prefix
// keeps it apart from "sakal:uzun", which is a different item at a different price.
std::string Catalog::owned_key(std::string_view kat, std::string_view id) {
  std::string k;
  k.reserve(kat.size() + 1 + id.size());
  k.append(kat).append(":").append(id);
  return k;
}

// Free items are settled before the list is searched, so they never need an entry in it.
bool Catalog::owns(std::string_view kat, std::string_view id, std::span<const std::string> owned) {
  if (price(kat, id) == 0) return true;
  const std::string k = owned_key(kat, id);
  return std::find(owned.begin(), owned.end(), k) != owned.end();
}

// Same rule for a list in JSON form. A value that is not an array counts as an empty list, and
// elements that are not strings are skipped, so malformed data raises no exception here.
bool Catalog::owns(std::string_view kat, std::string_view id, const nlohmann::json& owned) {
  if (price(kat, id) == 0) return true;
  if (!owned.is_array()) return false;
  const std::string k = owned_key(kat, id);
  for (const auto& e : owned)
    if (e.is_string() && e.get_ref<const std::string&>() == k) return true;
  return false;
}

// Lists priced items in SHOP_ORDER, and within a category in table order. daily_deals() picks by
// position in this list, so adding, removing or reordering priced rows changes which deals a date
// gives. The 140 is only a reservation; the list may grow past it.
std::vector<Catalog::ShopItem> Catalog::shop_items() {
  std::vector<ShopItem> rows;
  rows.reserve(140);
  for (std::string_view kat : SHOP_ORDER) {
    const Category* c = category(kat);
    for (const Item& it : c->items)
      if (it.price > 0) rows.push_back({c->key, it.id, it.name, it.price});
  }
  return rows;
}

// Starts from 5381 and computes h * 33 + byte, wrapping at 32 bits: "a" gives 5381 * 33 + 97 =
// 177670. Reading the bytes as unsigned char gives UTF-8 text the same hash whether plain char is
// signed or not.
uint32_t Catalog::string_hash(std::string_view text) {
  uint32_t h = 5381;
  for (unsigned char b : text) h = h * 33u + b;
  return h;
}

// The date is hashed exactly as written, so two spellings of the same day give different seeds.
// The prefix is part of the seed: changing it changes the deals of every date.
uint32_t Catalog::deal_seed(std::string_view date) {
  std::string text = "vitrin";
  text.append(date);
  return string_hash(text);
}

// Returns a PCG32 generator: a 64-bit linear congruential state whose output is shifted, xored and
// rotated down to 32 bits. The lambda owns its state by value, so the same seed and seq give the
// same sequence, and a copy of the lambda continues on its own.
Catalog::Random Catalog::pcg32(uint64_t seed, uint64_t seq) {
  struct State {
    uint64_t state = 0;
    uint64_t inc = 0;
    uint32_t next() {
      const uint64_t old = state;
      state = old * 6364136223846793005ULL + inc;
      const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
      const uint32_t rot = static_cast<uint32_t>(old >> 59u);
      // rot is the top five bits of the old state, 0 to 31. The mask matters when rot is 0: the
      // left shift would otherwise be by 32, which is undefined for a 32-bit value.
      return (xorshifted >> rot) | (xorshifted << ((0u - rot) & 31u));
    }
  };
  State s;
  // Setting the lowest bit makes the increment odd, which the generator needs to reach its full
  // period.
  s.inc = (seq << 1u) | 1u;
  // The seed is added between two steps. The first moves the state from 0 to inc, the second mixes
  // the seed in before any output is used; another order would give another sequence for the same
  // seed.
  s.next();
  s.state += seed;
  s.next();
  return [s]() mutable { return s.next(); };
}

// Gives up to four different items with a discount each, the same ones for the same date as long
// as the shop list and the generator are unchanged.
std::vector<Catalog::Deal> Catalog::daily_deals(std::string_view date, const SeededRandom& generator) {
  const uint32_t seed = deal_seed(date);
  Random rng = generator ? generator(seed) : Random{};
  // Covers both a missing generator factory and one that returned an empty function.
  if (!rng) rng = pcg32(seed);

  constexpr int DISCOUNTS[] = {30, 40, 50};
  std::vector<ShopItem> pool = shop_items();
  std::vector<Deal> deals;
  deals.reserve(4);
  for (int n = 0; n < 4 && !pool.empty(); ++n) {
    // Each round draws exactly twice, first the position and then the discount. Another number or
    // order of draws would change the deals that a date yields.
    const size_t i = rng() % pool.size();
    // Copied rather than referenced, because the erase below moves later rows into this position.
    // Erasing keeps one item from appearing twice and leaves the remaining rows in order.
    const ShopItem row = pool[i];
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    const int discount = DISCOUNTS[rng() % 3];
    deals.push_back({row.kat, row.id, row.name, row.price, discount, deal_price(row.price, discount)});
  }
  return deals;
}

// Builds a look from free items only, so it needs nothing from an owned list. The draws run in a
// fixed order, five ids and then three colours, so a seeded generator reproduces the same look.
nlohmann::json Catalog::random_look(const Random& rng_in) {
  Random rng = rng_in;
  if (!rng) {
    std::random_device dev;
    // Without a generator from the caller, two 32-bit draws from the system's random source form
    // the 64-bit seed.
    rng = pcg32((static_cast<uint64_t>(dev()) << 32) | dev());
  }
  nlohmann::json look = DEFAULT_LOOK;
  for (std::string_view kat : {"govde", "sac", "kas", "sakal", "kiyafet"})
    look[std::string(kat)] = pick_free(rng, kat);
  // Drawing over the palette's length keeps the index in the range that clamp_index() would accept
  // unchanged.
  look["ten"] = uniform(rng, SKIN_TABLE.size());
  look["sac_renk"] = uniform(rng, HAIR_TABLE.size());
  look["goz"] = uniform(rng, EYE_TABLE.size());
  look["aksesuar"] = "yok";
  look["sapka"] = "yok";
  look["dovme"] = "yok";
  return look;
}

// Turns any JSON value into a complete look. Only known keys are read, so extra fields vanish, and
// anything but an object gives the default look. Ownership is not considered here; that is the job
// of owns().
nlohmann::json Catalog::sanitize(const nlohmann::json& look) {
  nlohmann::json out = DEFAULT_LOOK;
  if (!look.is_object()) return out;
  // Index fields are always overwritten, since clamp_index() brings its own fallback for absent or
  // unusable values.
  for (const IndexKey& k : INDEX_KEYS) out[std::string(k.key)] = clamp_index(look, k);
  for (std::string_view key : ID_KEYS) {
    auto it = look.find(std::string(key));
    // A missing or non-string id leaves the default in place. The type test must come before
    // get_ref(), which throws on another type.
    if (it == look.end() || !it->is_string()) continue;
    const std::string& id = it->get_ref<const std::string&>();
    // The id is checked within its own category, so a beard's id in the "sac" field counts only if
    // a hairstyle has that id too.
    if (has(key, id)) out[std::string(key)] = id;
  }
  return out;
}
