#pragma once
// The item catalog: everything a character can look like and own, and the look record.
//
// A class of constants and static operations only; it holds no state and is never
// instantiated. It depends on nothing but the standard library and nlohmann::json, because the
// stand-in server links the very same tables to price, sell and grant items.
//
// The look record is a JSON object with exactly the eleven keys of LOOK_KEYS. Every look that
// is stored, received or shown goes through sanitize() first, so code past it can trust it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class Catalog {
 public:
  Catalog() = delete;

  // One row of the item table. price 0 means free: every player owns it.
  struct Item {
    std::string_view id;
    std::string_view name;  // Turkish display text, translated when shown
    int price;              // gems
  };
  struct Category {
    std::string_view key;
    std::span<const Item> items;  // in display order
  };
  // A rarity tier covers the prices up to and including `bound`.
  struct Rarity {
    int bound;
    std::string_view label;
    std::string_view color;
  };
  // Recolour recipe of an outfit for the character model's outfit shader.
  struct Outfit {
    std::string_view id;
    std::string_view ust;               // top colour
    std::string_view alt;               // legs colour
    int ud = 0;                         // top pattern, 0 plain, 99 a pattern of the alternative model
    int ad = 0;                         // legs pattern
    std::string_view vurgu = "#ebe9e2";  // accent colour
    double kir = 0.0;                   // dirt 0..1
    double yirtik = 0.0;                // tears 0..1
    int baski = 0;                      // print number, 0 none
    std::string_view model = "";        // "ranger" selects the alternative clothing model
  };
  // A key with a text: emote speech texts, category titles, flat outfit colours.
  struct Text {
    std::string_view key;
    std::string_view text;
  };
  // Rows handed out by the store operations point into the catalog's constant tables, so
  // their texts stay valid for the whole run.
  // A priced item as the store lists it; serialises as [category, id, name, price].
  struct ShopItem {
    std::string_view kat;
    std::string_view id;
    std::string_view name;
    int price;
    friend void to_json(nlohmann::json& j, const ShopItem& s) { j = {s.kat, s.id, s.name, s.price}; }
  };
  // One daily deal; serialises as [category, id, name, old price, discount percent, new price].
  struct Deal {
    std::string_view kat;
    std::string_view id;
    std::string_view name;
    int old_price;
    int discount;
    int new_price;
    friend void to_json(nlohmann::json& j, const Deal& d) {
      j = {d.kat, d.id, d.name, d.old_price, d.discount, d.new_price};
    }
  };

  // A source of uniform 32-bit numbers. The game passes the engine's PCG32, the server its own.
  using Random = std::function<uint32_t()>;
  // Makes a generator from a seed; used where the catalog itself decides the seed.
  using SeededRandom = std::function<Random(uint64_t seed)>;

  // ---- tables -------------------------------------------------------------------------------
  // The nine item categories in display order: govde, sac, kas, sakal, kiyafet, sapka, dovme,
  // aksesuar, hareket (emotes). 163 rows, 23 of them free.
  static const std::span<const Category> ITEMS;
  static const std::span<const std::string_view, 6> SKIN;
  static const std::span<const std::string_view, 8> HAIR_COLORS;
  static const std::span<const std::string_view, 6> EYE_COLORS;
  static const std::span<const Rarity, 4> RARITY;
  static const std::span<const Outfit> OUTFITS;
  static const std::span<const Text> OUTFIT_COLORS;
  static const std::span<const Text> EMOTE_TEXT;      // one row per emote id
  static const std::span<const Text> CATEGORY_NAMES;  // also the store sections vitrin and sandik
  static const std::span<const std::string_view, 11> LOOK_KEYS;

  static nlohmann::json make_default_look();
  // govde erkek, ten 1, sac kisa, sac_renk 0, goz 0, kas duz, sakal yok, kiyafet turuncu,
  // aksesuar/sapka/dovme yok. Inline so that any static of another unit declared after this
  // header is initialised after it.
  static inline const nlohmann::json DEFAULT_LOOK = make_default_look();

  // ---- lookups ------------------------------------------------------------------------------
  static const Category* category(std::string_view kat);  // nullptr when unknown
  static const Item* find(std::string_view kat, std::string_view id);
  static bool has(std::string_view kat, std::string_view id) { return find(kat, id) != nullptr; }
  // 0 when the category or the id is unknown (such an item therefore counts as owned).
  static int price(std::string_view kat, std::string_view id);
  // The id itself when the item is unknown.
  static std::string item_name(std::string_view kat, std::string_view id);
  // The first tier whose bound is at least the price; a price above every bound gets the first.
  static const Rarity& rarity(int price);
  static int rarity_index(int price);
  // The outfit recipe; an unknown id is drawn as "turuncu".
  static const Outfit& outfit(std::string_view id);
  // The flat colour of an outfit; "#B4501A" for an unknown id.
  static std::string_view outfit_color(std::string_view id);
  // The speech-bubble text of an emote; nullopt for an id without one (such emotes are ignored).
  static std::optional<std::string_view> emote_text(std::string_view id);
  // The title of a category or store section; the key itself when unknown.
  static std::string_view category_name(std::string_view key);

  // ---- ownership ----------------------------------------------------------------------------
  // The owned-list entry of an item: category, colon, id ("sapka:tac").
  static std::string owned_key(std::string_view kat, std::string_view id);
  // A free item (price 0) is owned by everyone; any other item when the list holds its key.
  static bool owns(std::string_view kat, std::string_view id, std::span<const std::string> owned);
  // The same over the account server's JSON list; entries that are not texts are ignored.
  static bool owns(std::string_view kat, std::string_view id, const nlohmann::json& owned);

  // ---- store ----------------------------------------------------------------------------------
  // Every priced item of sac, sakal, kiyafet, aksesuar, sapka, dovme, hareket in that category
  // order and table order: 140 rows.
  static std::vector<ShopItem> shop_items();
  // Four deals for a date text ("2026-12-31"): a generator seeded with deal_seed(date) draws
  // four distinct priced items and a discount of 30, 40 or 50 percent each; the new price is
  // rounded to the nearest multiple of 5, halves away from zero. Without a generator the
  // catalog's own PCG32 is used, so the game and the server agree on a date's deals.
  static std::vector<Deal> daily_deals(std::string_view date, const SeededRandom& generator = {});
  // The deals' seed: string_hash("vitrin" + date).
  static uint32_t deal_seed(std::string_view date);
  // The project's 32-bit string hash, djb2 over the UTF-8 bytes:
  // h = 5381; for each byte b: h = h * 33 + b (mod 2^32).
  static uint32_t string_hash(std::string_view text);
  // PCG32 (XSH RR, 64-bit state) seeded the standard way: state 0, inc = (seq << 1) | 1, step,
  // state += seed, step; the same sequence as the engine's RandomNumberGenerator for a seed and
  // stream, kept here so the server needs no engine. Each copy of the returned function carries
  // its own state.
  static Random pcg32(uint64_t seed, uint64_t seq = 1442695040888963407ULL);

  // ---- looks --------------------------------------------------------------------------------
  // A look of free parts only: body, hair, eyebrows, beard and outfit uniformly among the free
  // ids of their category, uniform palette indices, and no accessory, hat or tattoo. An empty
  // generator falls back to one seeded from the device's random source.
  static nlohmann::json random_look(const Random& rng);
  // A valid look for any value: the default look with every valid key of the value taken over
  // (indices converted to whole numbers and clamped, ids only when the category has them);
  // other keys are dropped. Ownership is not checked: a stored or received look may show a
  // priced item; the wardrobe and the server decide what a player may put on.
  static nlohmann::json sanitize(const nlohmann::json& look);
};
