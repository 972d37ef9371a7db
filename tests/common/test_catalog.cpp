/*
 * Checks Catalog from the outside: the price table, ownership, the clean-up of looks, random
 * looks, the deals drawn from a date, and the outfit, emote and title lookups. Expected values
 * stand here as literals (SHAPES, GOOD, the pinned deals) instead of being computed from the
 * table, so an edit to the table shows up as a mismatch. Randomness enters as a callable that
 * returns uint32_t, which lets the same drawing code run on a scripted list, on pcg32 or on the
 * engine's generator. The tests share constants only, so they can run in any order.
 */
#include "common/catalog.h"

#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The default look with some keys replaced.
json default_with(const json& patch) {
  // Works on a copy, so the shared default stays as it is for the other cases. The patch has to be
  // an object; a key the default lacks would be added, not refused.
  json j = Catalog::DEFAULT_LOOK;
  for (auto& [k, v] : patch.items()) j[k] = v;
  return j;
}

// A generator that plays back a fixed list of outputs, then repeats the last one.
Catalog::Random scripted(std::vector<uint32_t> outputs) {
  // The position sits behind a shared_ptr because the returned callable may be copied: every copy
  // then moves the same position on, where a plain captured counter would let a copy start over.
  auto i = std::make_shared<size_t>(0);
  return [outputs, i]() {
    // With outputs {5, 9} the calls give 5, 9, 9, 9 and so on. The list needs at least one value,
    // since size() - 1 wraps round on an empty one.
    const uint32_t v = outputs[std::min(*i, outputs.size() - 1)];
    ++*i;
    return v;
  };
}

// What the table test expects of one category. Free rows stay out of both price bounds, and the
// two dearest texts are empty when the whole category is free, which switches that check off.
struct CategoryShape {
  std::string key;
  size_t rows;
  std::vector<std::string> free_ids;  // in table order
  int min_price;                      // over priced rows; 0 when all are free
  int max_price;
  std::string dearest_id;  // the single item at max_price
  std::string dearest_name;
};

// Matched to Catalog::ITEMS by position, so the order here is part of the expectation. The row
// counts add up to 163 and the free ids to 23; a new item needs its row here and those two totals
// changed together.
const std::vector<CategoryShape> SHAPES = {
    {"govde", 2, {"erkek", "kadin"}, 0, 0, "", ""},
    {"sac", 21, {"kisa", "asker", "kel", "kazi", "uzun_duz"}, 30, 180, "rasta", "Rasta"},
    {"kas", 4, {"duz", "kalin", "kizgin", "uzgun"}, 0, 0, "", ""},
    {"sakal", 11, {"yok", "biyik", "kirli"}, 30, 150, "uzun", "Uzun sakal"},
    {"kiyafet", 28, {"turuncu", "gri"}, 40, 500, "altin", "Altın tulum"},
    {"sapka", 24, {"yok"}, 40, 600, "tac", "Kral tacı"},
    {"dovme", 9, {"yok"}, 40, 250, "kaplan", "Kaplan"},
    {"aksesuar", 27, {"yok"}, 30, 300, "zincir", "Altın zincir"},
    {"hareket", 37, {"selam", "super", "evet", "hayir"}, 30, 200, "dans2", "Çılgın dans"},
};

// The deals of one date as the catalog's own generator draws them.
const char* const PINNED_DEALS_2026_12_31 =
    R"([["hareket","alkis","Alkış",40,30,30],["hareket","gul","Gül",40,40,25],)"
    R"(["hareket","kalk","Ayağa kalk",110,30,75],["kiyafet","ekose","Ekose gömlek",130,30,90]])";

}  // namespace

// ---- the item table -----------------------------------------------------------------------

TEST(Catalog, ItemTableHasNineCategoriesInDisplayOrderWithTheFixedShape) {
  // Must stop the test on failure: the loop indexes ITEMS with positions taken from SHAPES and
  // would read past the end of a shorter table.
  ASSERT_EQ(Catalog::ITEMS.size(), SHAPES.size());
  size_t rows = 0, free = 0;
  for (size_t c = 0; c < SHAPES.size(); ++c) {
    const CategoryShape& want = SHAPES[c];
    const Catalog::Category& got = Catalog::ITEMS[c];
    SCOPED_TRACE(want.key);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.items.size(), want.rows);

    std::vector<std::string> free_ids;
    // Made anew for each category, as ids need to be unique only within one: "kalp" exists under
    // both dovme and aksesuar.
    std::set<std::string_view> ids;
    // A lo of 0 means that no priced row has been met yet. That works because free rows leave the
    // loop body before lo is touched.
    int lo = 0, hi = 0, at_hi = 0;
    std::string dearest, dearest_name;
    for (const auto& it : got.items) {
      EXPECT_TRUE(ids.insert(it.id).second) << "duplicate id " << it.id;
      EXPECT_FALSE(it.name.empty()) << it.id;
      EXPECT_GE(it.price, 0) << it.id;
      if (it.price == 0) {
        free_ids.emplace_back(it.id);
        continue;
      }
      // For prices 0, 40, 30 the first row is skipped, lo becomes 40 and then 30. A plain minimum
      // from 0 would stay at 0.
      lo = lo == 0 ? it.price : std::min(lo, it.price);
      // A new highest price restarts the count at 1, and an equal one adds to it. Prices 100, 180,
      // 180 would end with at_hi 2 and fail the check for a single dearest item.
      if (it.price > hi) {
        hi = it.price;
        at_hi = 1;
        dearest = it.id;
        dearest_name = it.name;
      } else if (it.price == hi) {
        ++at_hi;
      }
    }
    EXPECT_EQ(free_ids, want.free_ids);
    EXPECT_EQ(lo, want.min_price);
    EXPECT_EQ(hi, want.max_price);
    if (!want.dearest_id.empty()) {
      EXPECT_EQ(at_hi, 1) << "the dearest item must be the only one at its price";
      EXPECT_EQ(dearest, want.dearest_id);
      EXPECT_EQ(dearest_name, want.dearest_name);
    }
    // Free items come first in every category, so the free ids above are also the table's head.
    for (size_t i = 0; i < want.free_ids.size(); ++i) EXPECT_EQ(got.items[i].price, 0);
    rows += got.items.size();
    free += free_ids.size();
  }
  // The difference of the two totals, 163 - 23 = 140, is the number of rows the shop list must
  // have.
  EXPECT_EQ(rows, 163u);
  EXPECT_EQ(free, 23u);
}

// Goes through the lookup functions, not the table itself, so it covers the search by category and
// id as well as the stored text. Names are compared byte by byte, accented letters included.
TEST(Catalog, NamedRowsKeepTheirFixedNamesAndPrices) {
  struct Row {
    const char* kat;
    const char* id;
    const char* name;
    int price;
  };
  const Row rows[] = {
      {"govde", "kadin", "Kadın", 0},          {"sac", "asker", "Asker tıraşı", 0},
      {"sac", "uzun_duz", "Uzun düz", 0},      {"kas", "uzgun", "Üzgün", 0},
      {"sakal", "kirli", "Kirli sakal", 0},    {"kiyafet", "gri", "Gri tulum", 0},
      {"kiyafet", "gardiyan", "Gardiyan üniforması", 450},
      {"sapka", "kapuson", "Kapüşon", 100},   {"hareket", "selam", "El salla", 0},
      {"hareket", "hayir", "Hayır", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Catalog::item_name(r.kat, r.id), r.name) << r.kat << ":" << r.id;
    EXPECT_EQ(Catalog::price(r.kat, r.id), r.price) << r.kat << ":" << r.id;
  }
}

// Price 0 alone cannot tell an unknown item from a free one, and the name lookup hands the id
// back. Code that must know whether an item exists has to use find or category, which return null
// for a miss.
TEST(Catalog, UnknownItemsAreFreeAndNamedByTheirId) {
  EXPECT_EQ(Catalog::price("kiyafet", "atlet"), 0);
  EXPECT_EQ(Catalog::item_name("kiyafet", "atlet"), "atlet");
  EXPECT_EQ(Catalog::price("uzay", "tac"), 0);
  EXPECT_EQ(Catalog::item_name("uzay", "tac"), "tac");
  // An id of one category does not exist in another.
  EXPECT_EQ(Catalog::price("sapka", "zincir"), 0);
  EXPECT_EQ(Catalog::price("aksesuar", "zincir"), 300);
  EXPECT_EQ(Catalog::find("sapka", "zincir"), nullptr);
  EXPECT_EQ(Catalog::category("vitrin"), nullptr);
}

TEST(Catalog, ShopListsThe140PricedItemsInStoreOrderWithTheTierSpread) {
  const auto rows = Catalog::shop_items();
  ASSERT_EQ(rows.size(), 140u);
  // govde and kas are absent because all their rows are free. This is the shop's own order, with
  // aksesuar ahead of sapka, while the item table has them the other way round.
  const std::vector<std::string_view> order = {"sac", "sakal", "kiyafet", "aksesuar",
                                               "sapka", "dovme", "hareket"};
  // Only ever moves forward. Rows in the order sac, sakal, sac would take it to 0, then 1, then
  // past the end while it looks for a second sac, and the assert below reports the row.
  size_t cat = 0;
  std::map<std::string, int> tiers;
  for (const auto& r : rows) {
    while (cat < order.size() && r.kat != order[cat]) ++cat;
    ASSERT_LT(cat, order.size()) << "category out of store order: " << r.kat;
    EXPECT_GT(r.price, 0);
    EXPECT_EQ(r.price, Catalog::price(r.kat, r.id));
    EXPECT_EQ(r.name, Catalog::item_name(r.kat, r.id));
    // Counts rows per tier label. The four expected counts, 46 + 52 + 32 + 10, add up to the 140
    // rows, so no row can carry a label outside these four.
    tiers[std::string(Catalog::rarity(r.price).label)]++;
  }
  // Rows keep table order inside a category.
  EXPECT_EQ(rows.front().id, "kazi_k");
  EXPECT_EQ(rows.back().id, "ninja");
  // The chest reel fills every tier from this table.
  EXPECT_EQ(tiers["SIRADAN"], 46);
  EXPECT_EQ(tiers["NADİR"], 52);
  EXPECT_EQ(tiers["EPİK"], 32);
  EXPECT_EQ(tiers["EFSANE"], 10);

  // The conversion to JSON gives a bare array in the order category, id, name, price. Readers find
  // fields by position, so the order matters as much as the values.
  json j = rows[0];
  EXPECT_EQ(j, json::parse(R"(["sac","kazi_k","Yan kazıma",30])"));
}

// Upper bounds belong to the lower tier: 60, 120 and 250 still count as the cheaper one, and the
// next whole number starts the dearer one. Prices below zero or above 100000 fall back to the
// first tier. The index counts from 0, so 121, in the third tier, gives 2.
TEST(Catalog, RarityTiersMeetAtTheirBounds) {
  const std::pair<int, const char*> cases[] = {
      {-5, "SIRADAN"}, {0, "SIRADAN"},   {60, "SIRADAN"},  {61, "NADİR"},
      {120, "NADİR"},  {121, "EPİK"},    {250, "EPİK"},    {251, "EFSANE"},
      {100000, "EFSANE"}, {100001, "SIRADAN"},
  };
  for (auto [p, label] : cases) EXPECT_EQ(Catalog::rarity(p).label, label) << p;
  EXPECT_EQ(Catalog::rarity_index(121), 2);
  EXPECT_EQ(Catalog::rarity(600).color, "#ffb020");
}

// ---- ownership ----------------------------------------------------------------------------

TEST(Catalog, OwnershipFollowsPriceAndTheOwnedList) {
  // An owned entry has to equal "category:id" exactly, including case and spaces. The price is the
  // other way in: an item at price 0 counts as owned with an empty list, and so does an unknown
  // one.
  struct Case {
    const char* kat;
    const char* id;
    std::vector<std::string> owned;
    bool want;
  };
  const Case cases[] = {
      {"kiyafet", "turuncu", {}, true},                   // free
      {"hareket", "selam", {}, true},                     // free emote
      {"sapka", "tac", {}, false},                        // priced, nothing owned
      {"sapka", "tac", {"sapka:tac"}, true},
      {"sapka", "tac", {"kiyafet:altin", "sapka:tac"}, true},
      {"sapka", "tac", {"tac"}, false},                   // the id alone is not the key
      {"sapka", "tac", {"sapka:tac "}, false},
      {"sapka", "tac", {"SAPKA:TAC"}, false},
      {"dovme", "kalp", {"aksesuar:kalp"}, false},        // same id, other category
      {"aksesuar", "kalp", {"aksesuar:kalp"}, true},
      {"kiyafet", "atlet", {}, true},                     // unknown: price 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kat) + ":" + c.id);
    // The same case runs through both overloads, the span of strings and the JSON list, because
    // the two have to agree on every answer.
    EXPECT_EQ(Catalog::owns(c.kat, c.id, std::span<const std::string>(c.owned)), c.want);
    EXPECT_EQ(Catalog::owns(c.kat, c.id, json(c.owned)), c.want);
  }
  EXPECT_EQ(Catalog::owned_key("sapka", "tac"), "sapka:tac");
  // The JSON list from the server: anything that is not a list of texts owns nothing priced.
  EXPECT_FALSE(Catalog::owns("sapka", "tac", json("sapka:tac")));
  // Entries of other types are passed over without an exception, and the object with "sapka":"tac"
  // is not read as a key.
  EXPECT_FALSE(Catalog::owns("sapka", "tac", json::parse(R"([1, null, {"sapka":"tac"}])")));
  // A null list still owns "yok", since its price is 0.
  EXPECT_TRUE(Catalog::owns("sapka", "yok", json()));
}

// ---- sanitize -----------------------------------------------------------------------------

struct SanitizeCase {
  // Also becomes the suffix of the generated test name, so it has to be unique in the table and
  // made of letters, digits and underscores only.
  std::string name;
  json input;
  json expected;
};
// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the parameter type to the test body below.
class CatalogSanitize : public ::testing::TestWithParam<SanitizeCase> {};

// Sanitizing the result a second time must change nothing. Otherwise a look would keep drifting
// each time it passed through another clean-up.
TEST_P(CatalogSanitize, GivesAValidLook) {
  const SanitizeCase& c = GetParam();
  const json out = Catalog::sanitize(c.input);
  EXPECT_EQ(out, c.expected) << out.dump();
  EXPECT_EQ(Catalog::sanitize(out), out) << "sanitize must be stable";
}

// Each of the eleven values differs from the default look. A key that was wrongly reset would
// therefore show up in the good_look_kept case.
const json GOOD = json::parse(R"({"govde":"kadin","ten":4,"sac":"rasta","sac_renk":7,"goz":5,
  "kas":"kizgin","sakal":"uzun","kiyafet":"gardiyan","aksesuar":"zincir","sapka":"tac",
  "dovme":"kaplan"})");

// Numbers are cut toward zero and then held in range: 3.7 gives 3, -0.9 gives 0, and ten 9 gives
// 5. Numeric texts and booleans count as numbers; other types fall back to the default, which ten
// shows best, as null gives its default 1 and false gives 0. The text "abc" gives 0, which is also
// sac_renk's default. A bad id resets its own key and leaves the others alone. "hareket" vanishes
// from the priced case because it is not part of a look.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogSanitize,
    ::testing::Values(
        SanitizeCase{"text", json("erkek"), Catalog::DEFAULT_LOOK},
        SanitizeCase{"null", json(), Catalog::DEFAULT_LOOK},
        SanitizeCase{"array", json::array({"kisa", 1}), Catalog::DEFAULT_LOOK},
        SanitizeCase{"number", json(7), Catalog::DEFAULT_LOOK},
        SanitizeCase{"empty", json::object(), Catalog::DEFAULT_LOOK},
        SanitizeCase{"clamped_indices", json::parse(R"({"ten":9,"goz":-2,"sac_renk":3.7})"),
                     default_with({{"ten", 5}, {"goz", 0}, {"sac_renk", 3}})},
        SanitizeCase{"negative_fraction_cut", json::parse(R"({"sac_renk":-0.9,"ten":0.99})"),
                     default_with({{"sac_renk", 0}, {"ten", 0}})},
        SanitizeCase{"huge_numbers", json::parse(R"({"ten":1e300,"goz":-1e300,"sac_renk":18446744073709551615})"),
                     default_with({{"ten", 5}, {"goz", 0}, {"sac_renk", 7}})},
        SanitizeCase{"numeric_texts", json::parse(R"({"ten":"4","goz":"2.9","sac_renk":"abc"})"),
                     default_with({{"ten", 4}, {"goz", 2}, {"sac_renk", 0}})},
        SanitizeCase{"index_wrong_types", json::parse(R"({"ten":null,"goz":[3],"sac_renk":{"a":1}})"),
                     Catalog::DEFAULT_LOOK},
        SanitizeCase{"index_booleans", json::parse(R"({"ten":false,"goz":true})"),
                     default_with({{"ten", 0}, {"goz", 1}})},
        SanitizeCase{"unknown_outfit", json::parse(R"({"kiyafet":"atlet"})"), Catalog::DEFAULT_LOOK},
        SanitizeCase{"unknown_body", json::parse(R"({"govde":"iri"})"), Catalog::DEFAULT_LOOK},
        SanitizeCase{"id_wrong_types",
                     json::parse(R"({"sac":5,"sapka":["tac"],"kas":null,"sakal":true,"dovme":{"id":"kalp"}})"),
                     Catalog::DEFAULT_LOOK},
        SanitizeCase{"id_of_another_category",
                     json::parse(R"({"sapka":"zincir","dovme":"bant","kas":"kalp","govde":"kisa"})"),
                     Catalog::DEFAULT_LOOK},
        SanitizeCase{"id_case_and_spaces", json::parse(R"({"sapka":"TAC","sac":" kisa","kiyafet":"gri "})"),
                     Catalog::DEFAULT_LOOK},
        SanitizeCase{"extra_keys_dropped", json::parse(R"({"x":1,"gorunum":{},"sapka":"bere"})"),
                     default_with({{"sapka", "bere"}})},
        // Ownership is the wardrobe's and the server's business: a priced item stays.
        SanitizeCase{"priced_items_kept", json::parse(R"({"sapka":"tac","hareket":"dans2"})"),
                     default_with({{"sapka", "tac"}})},
        SanitizeCase{"good_look_kept", GOOD, GOOD},
        SanitizeCase{"default_kept", Catalog::DEFAULT_LOOK, Catalog::DEFAULT_LOOK}),
    [](const auto& info) { return info.param.name; });

// The size check catches a surplus key and the loop a missing one, which together keep the default
// in step with LOOK_KEYS. The final comparison does not depend on key order.
TEST(Catalog, DefaultLookHasTheElevenKeys) {
  const json& d = Catalog::DEFAULT_LOOK;
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d.size(), 11u);
  for (std::string_view k : Catalog::LOOK_KEYS) EXPECT_TRUE(d.contains(k)) << k;
  EXPECT_EQ(d, json::parse(R"({"govde":"erkek","ten":1,"sac":"kisa","sac_renk":0,"goz":0,
    "kas":"duz","sakal":"yok","kiyafet":"turuncu","aksesuar":"yok","sapka":"yok","dovme":"yok"})"));
}

// ---- random looks -------------------------------------------------------------------------

TEST(Catalog, RandomLookIsValidFreeAndCoversEveryFreeChoice) {
  // Collects the distinct values met under each key. The element type is json because some keys
  // hold ids and others numbers.
  std::map<std::string, std::set<json>> seen;
  // The seeds are fixed, so the outcome is the same on every run. With even draws, 600 looks give
  // each of the eight hair colours about 75 hits, which leaves ample room for full coverage.
  for (uint64_t seed = 0; seed < 600; ++seed) {
    const json look = Catalog::random_look(Catalog::pcg32(seed));
    ASSERT_EQ(Catalog::sanitize(look), look) << look.dump();
    for (std::string_view kat : {"govde", "sac", "kas", "sakal", "kiyafet", "aksesuar", "sapka", "dovme"}) {
      const std::string id = look[std::string(kat)];
      EXPECT_EQ(Catalog::price(kat, id), 0) << kat << ":" << id;
      // Checked with an empty owned list: a random look must be wearable by a player who has
      // bought nothing.
      EXPECT_TRUE(Catalog::owns(kat, id, std::span<const std::string>{})) << kat << ":" << id;
    }
    // Each of these three categories has "yok" as its single free row, so nothing else may come
    // up.
    EXPECT_EQ(look["aksesuar"], "yok");
    EXPECT_EQ(look["sapka"], "yok");
    EXPECT_EQ(look["dovme"], "yok");
    for (auto& [k, v] : look.items()) seen[k].insert(v);
  }
  // The five id counts equal the lengths of free_ids in SHAPES. A new free item has to raise the
  // number both there and here.
  EXPECT_EQ(seen["govde"].size(), 2u);
  EXPECT_EQ(seen["sac"].size(), 5u);
  EXPECT_EQ(seen["kas"].size(), 4u);
  EXPECT_EQ(seen["sakal"].size(), 3u);
  EXPECT_EQ(seen["kiyafet"].size(), 2u);
  EXPECT_EQ(seen["ten"].size(), 6u);
  EXPECT_EQ(seen["sac_renk"].size(), 8u);
  EXPECT_EQ(seen["goz"].size(), 6u);
}

TEST(Catalog, RandomLookSurvivesDegenerateGenerators) {
  // A generator stuck at 0 or at the top still ends, with a valid look.
  for (uint32_t v : {0u, 0xffffffffu}) {
    // A one-element script returns the same value for ever, so drawing code that waited for a
    // different value would hang here.
    const json look = Catalog::random_look(scripted({v}));
    EXPECT_EQ(Catalog::sanitize(look), look);
  }
  // No generator at all falls back to the device's random source.
  const json look = Catalog::random_look({});
  EXPECT_EQ(Catalog::sanitize(look), look);
}

// ---- hash, generator, daily deals ---------------------------------------------------------

TEST(Catalog, StringHashIsDjb2) {
  EXPECT_EQ(Catalog::string_hash(""), 5381u);
  // Each step multiplies by 33 and adds the character code: 5381 * 33 + 97 = 177670.
  EXPECT_EQ(Catalog::string_hash("a"), 177670u);
  // Sixteen characters outgrow 32 bits many times over, so this value also fixes how the hash
  // wraps.
  EXPECT_EQ(Catalog::deal_seed("2026-12-31"), 1497330540u);  // "vitrin2026-12-31"
  EXPECT_EQ(Catalog::deal_seed("2026-12-31"), Catalog::string_hash("vitrin2026-12-31"));
}

// Checks the generator alone, apart from any use of it, so a failure here explains failures in the
// looks and deals that draw from it. The six outputs must come in this order, as each call moves
// the state on.
TEST(Catalog, Pcg32MatchesTheReferenceSequence) {
  // The reference generator's demo output for seed 42, stream 54.
  auto rng = Catalog::pcg32(42, 54);
  for (uint32_t want : {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
    EXPECT_EQ(rng(), want);
}

TEST(Catalog, EngineGeneratorGivesTheSameDealsAndLooks) {
  // The game may pass the engine's generator; it must agree with the catalog's own, which the
  // stand-in server uses.
  const Catalog::SeededRandom engine = [](uint64_t seed) -> Catalog::Random {
    // Shared by pointer so that copies of the returned callable continue one sequence instead of
    // each replaying it from the seed.
    auto rng = std::make_shared<eng::RandomNumberGenerator>(seed);
    return [rng] { return rng->randi(); };
  };
  for (const char* date : {"2026-01-01", "2026-12-31", "2030-02-28"})
    EXPECT_EQ(json(Catalog::daily_deals(date, engine)), json(Catalog::daily_deals(date))) << date;
  for (uint64_t seed : {1u, 77u, 4096u})
    EXPECT_EQ(Catalog::random_look(engine(seed)), Catalog::random_look(Catalog::pcg32(seed)));
}

TEST(Catalog, DailyDealsAreFourDistinctDiscountedItemsFixedByTheDate) {
  std::set<json> distinct_days;
  for (int day = 1; day <= 31; ++day) {
    char date[16];
    // The day is padded to two digits because the date is hashed as text: "2026-12-1" would give
    // another seed than "2026-12-01".
    std::snprintf(date, sizeof date, "2026-12-%02d", day);
    const auto deals = Catalog::daily_deals(date);
    ASSERT_EQ(deals.size(), 4u);
    EXPECT_EQ(json(deals), json(Catalog::daily_deals(date))) << "same date, same deals";
    std::set<std::string> items;
    for (const auto& d : deals) {
      // The key joins category and id, since an id alone may occur in two categories and would be
      // reported as a repeat.
      EXPECT_TRUE(items.insert(Catalog::owned_key(d.kat, d.id)).second) << "item twice";
      EXPECT_GT(d.old_price, 0);
      EXPECT_EQ(d.old_price, Catalog::price(d.kat, d.id));
      EXPECT_EQ(d.name, Catalog::item_name(d.kat, d.id));
      EXPECT_TRUE(d.discount == 30 || d.discount == 40 || d.discount == 50) << d.discount;
      EXPECT_EQ(d.new_price % 5, 0);
      // New prices are multiples of 5, and rounding to the nearest one moves a price by 2.5 at
      // most. For example, 130 at 30 percent off is 91 and becomes 90.
      const double exact = d.old_price * (100 - d.discount) / 100.0;
      EXPECT_LE(std::abs(d.new_price - exact), 2.5) << d.old_price << " " << d.discount;
    }
    distinct_days.insert(json(deals));
  }
  // Leaves room for a few days that happen to draw the same deals, yet fails if the date is
  // ignored, when the set would hold one entry.
  EXPECT_GT(distinct_days.size(), 25u) << "the date must drive the choice";
}

// Draws are positions in the list of priced items, so adding, removing or moving such an item can
// change the pinned rows even when the generator is untouched. Each row reads category, id, name,
// old price, discount, new price.
TEST(Catalog, DailyDealsForAFixedDateArePinned) {
  // The game and the stand-in server both use the catalog's own generator; this pins it.
  const json deals = Catalog::daily_deals("2026-12-31");
  EXPECT_EQ(deals, json::parse(PINNED_DEALS_2026_12_31)) << deals.dump();
}

// Shows the exact use of the generator: two draws for each deal, first a position in the remaining
// pool, then the discount, where 0 or 3 means 30 percent, 1 means 40 and 2 means 50. One extra
// draw anywhere would shift the rest of the script.
TEST(Catalog, DailyDealsUseTheGivenGeneratorSeededFromTheDate) {
  const auto pool = Catalog::shop_items();
  // Two 90-gem items: the first at 40 percent off, the second at 30 percent.
  std::vector<size_t> nineties;
  for (size_t i = 0; i < pool.size(); ++i)
    if (pool[i].price == 90) nineties.push_back(i);
  // Has to stop the test, because the next lines read the first two entries.
  ASSERT_GE(nineties.size(), 2u);
  const uint32_t first = static_cast<uint32_t>(nineties[0]);
  // Positions were gathered in rising order, so removing the first item moves the second down by
  // one: with 10 and 14, the second is found at 13. This relies on the pool keeping its order when
  // an item is taken out.
  const uint32_t second = static_cast<uint32_t>(nineties[1] - 1);  // the pool shrank by one

  uint64_t seen_seed = 0;
  const auto deals = Catalog::daily_deals("2026-06-01", [&](uint64_t seed) {
    seen_seed = seed;
    // index, discount, index, discount, then the first row of what is left, twice
    return scripted({first, 1, second, 3, 0, 2, 0, 0});
  });
  EXPECT_EQ(seen_seed, Catalog::deal_seed("2026-06-01"));
  ASSERT_EQ(deals.size(), 4u);
  EXPECT_EQ(deals[0].old_price, 90);
  EXPECT_EQ(deals[0].discount, 40);
  EXPECT_EQ(deals[0].new_price, 55);  // 54 rounds up to 55
  EXPECT_EQ(deals[1].old_price, 90);
  EXPECT_EQ(deals[1].discount, 30);
  EXPECT_EQ(deals[1].new_price, 65);  // 63 rounds up to 65
  EXPECT_NE(deals[0].id, deals[1].id);
  // The first row of the pool (30 gems) at 50 percent: 15; then the next row, kept distinct.
  EXPECT_EQ(deals[2].id, pool[0].id);
  EXPECT_EQ(deals[2].discount, 50);
  EXPECT_EQ(deals[2].new_price, 15);
  // The script asks for position 0 again, but the item there has already been taken, so the draw
  // lands on its successor.
  EXPECT_NE(deals[3].id, deals[2].id);

  json row = deals[0];
  ASSERT_TRUE(row.is_array());
  EXPECT_EQ(row.size(), 6u);
  EXPECT_EQ(row[3], 90);
  EXPECT_EQ(row[5], 55);
}

// ---- outfits, texts -----------------------------------------------------------------------

TEST(Catalog, EveryOutfitHasARecipeAndAFlatColour) {
  const Catalog::Category* kiyafet = Catalog::category("kiyafet");
  ASSERT_NE(kiyafet, nullptr);
  // Equal sizes rule out spare entries, while the loop below rules out missing ones.
  EXPECT_EQ(Catalog::OUTFITS.size(), kiyafet->items.size());
  EXPECT_EQ(Catalog::OUTFIT_COLORS.size(), kiyafet->items.size());
  for (const auto& it : kiyafet->items) {
    SCOPED_TRACE(it.id);
    const auto& o = Catalog::outfit(it.id);
    // An unknown id gets the turuncu recipe instead of an error, so comparing the ids is what
    // reveals an outfit without a recipe of its own.
    EXPECT_EQ(o.id, it.id);
    // The one outfit whose flat colour differs from its ust; for the others the two must be the
    // same text.
    if (it.id == "esofman") {
      EXPECT_EQ(Catalog::outfit_color(it.id), "#1c1e23");
      EXPECT_EQ(o.ust, "#1f2a44");
    } else {
      EXPECT_EQ(Catalog::outfit_color(it.id), o.ust);
    }
  }
  EXPECT_EQ(Catalog::outfit("atlet").id, "turuncu");
  // Colours are compared as text, so upper and lower case in the hex digits matter.
  EXPECT_EQ(Catalog::outfit_color("atlet"), "#B4501A");

  const auto& g = Catalog::outfit("gardiyan");
  EXPECT_EQ(g.model, "ranger");
  EXPECT_EQ(g.baski, 2);
  EXPECT_EQ(g.vurgu, "#d9b25a");
  EXPECT_EQ(g.alt, "#14171c");
  const auto& y = Catalog::outfit("yirtik");
  EXPECT_DOUBLE_EQ(y.yirtik, 1.0);
  EXPECT_DOUBLE_EQ(y.kir, 0.5);
  EXPECT_EQ(Catalog::outfit("firari").ud, 99);
  EXPECT_EQ(Catalog::outfit("ekose").ad, 0);
  EXPECT_EQ(Catalog::outfit("turuncu").vurgu, "#ebe9e2");
}

TEST(Catalog, EveryEmoteHasOneSpeechText) {
  const Catalog::Category* hareket = Catalog::category("hareket");
  ASSERT_NE(hareket, nullptr);
  EXPECT_EQ(Catalog::EMOTE_TEXT.size(), hareket->items.size());
  for (const auto& it : hareket->items) EXPECT_TRUE(Catalog::emote_text(it.id).has_value()) << it.id;
  EXPECT_EQ(Catalog::emote_text("yumruk"), Catalog::emote_text("boks"));
  EXPECT_EQ(Catalog::emote_text("selam"), "Selam!");
  EXPECT_EQ(Catalog::emote_text("kasin"), "Of, kaşınıyor!");
  // An unknown emote gives an empty optional, unlike item and category names, which fall back to
  // the id or key.
  EXPECT_FALSE(Catalog::emote_text("dur").has_value());
}

TEST(Catalog, CategoryTitlesCoverItemsAndStoreSections) {
  EXPECT_EQ(Catalog::CATEGORY_NAMES.size(), 14u);
  // A missing title comes back as the key itself, so a result that differs from the key proves
  // that an entry exists.
  for (const auto& c : Catalog::ITEMS) EXPECT_NE(Catalog::category_name(c.key), c.key) << c.key;
  EXPECT_EQ(Catalog::category_name("govde"), "Karakter");
  EXPECT_EQ(Catalog::category_name("hareket"), "Hareketler");
  EXPECT_EQ(Catalog::category_name("sac_renk"), "Saç rengi");
  EXPECT_EQ(Catalog::category_name("vitrin"), "Vitrin");
  EXPECT_EQ(Catalog::category_name("sandik"), "Sandık");
  EXPECT_EQ(Catalog::category_name("uzay"), "uzay");
}

TEST(Catalog, PalettesHaveTheirFixedColours) {
  // Looks store numbers rather than colours, so the position of a palette entry matters: inserting
  // a colour in the middle would shift those after it.
  EXPECT_EQ(Catalog::SKIN[1], "#e0ac83");
  EXPECT_EQ(Catalog::HAIR_COLORS[7], "#d84a8a");
  EXPECT_EQ(Catalog::EYE_COLORS[2], "#3a7bd5");
}
