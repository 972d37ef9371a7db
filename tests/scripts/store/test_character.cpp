// The store screen: its pure rules (grid columns, the gem counter, the daily amount, countdown
// texts, set order and rarity), the card kit, and the screen on a scripted account socket: prices
// of deals, the try-on and what saving keeps, the request wait's endings, purchases, the wish list
// and the showcase's requests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/store/character.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/store/store_screen.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

using volkaro::test::FakeLink;
using volkaro::test::Wire;
using volkaro::test::StoreScreen;
using volkaro::test::eco_record;

// --- pure rules ------------------------------------------------------------------------------------

TEST(StoreRules, GridColumns) {
  struct Case {
    float list_w;
    int min_w, cards, cols;
  };
  const Case cases[] = {
      {1200, 168, 3, 3},    // a wide list with three cards: three columns
      {1200, 168, 1, 2},    // one card still lays out two
      {3000, 168, 40, 8},   // never more than eight
      {100, 168, 40, 2},    // never fewer than two
      {0, 168, 40, 2},      //
      {720, 168, 40, 4},    // (708 + 12) / 180 = 4
      {1200, 320, 10, 3},   // sets: (1188 + 12) / 332 = 3
      {600, 110, 6, 4},     // skin swatches: (588 + 12) / 122 = 4.9
  };
  for (const Case& c : cases)
    EXPECT_EQ(Character::grid_columns(c.list_w, c.min_w, c.cards), c.cols) << c.list_w << " " << c.min_w << " " << c.cards;
}

TEST(StoreRules, GemCounterStep) {
  struct Case {
    float shown, target;
    double dt;
    float next;
  };
  const Case cases[] = {
      {0, 1000, 0.1, 400},     // four times the distance a second: 1000 * 0.1 * 4
      {0, 100, 0.1, 40},       // 100 * 0.4 = 40 beats the floor of 6
      {0, 10, 0.1, 6},         // at least 60 a second
      {0, 3, 0.1, 3},          // a step past the target lands on it
      {500, 0, 0.1, 300},      // counting down
      {10, 10.4f, 0.1, 10},    // within 0.5: it stays
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Character::gem_step(c.shown, c.target, c.dt), c.next) << c.shown << " -> " << c.target;
}

TEST(StoreRules, DailyAmountGrowsWithTheStreakUpToNine) {
  const std::pair<int, int> cases[] = {{0, 3}, {1, 4}, {5, 8}, {6, 9}, {7, 9}, {40, 9}, {-3, 3}};
  for (auto [seri, amount] : cases) EXPECT_EQ(Character::daily_amount(seri), amount) << seri;
}

TEST(StoreRules, CountdownText) {
  eng::TranslationServer::get().set_locale("tr");
  const std::pair<int, const char*> cases[] = {{59, "00:00:59"},   {90000, "1G 01S"}, {-1, ""},
                                               {0, "00:00:00"},    {3725, "01:02:05"}, {86399, "23:59:59"},
                                               {86400, "1G 00S"}, {2 * 86400 + 23 * 3600, "2G 23S"}};
  for (auto [left, text] : cases) EXPECT_EQ(Character::sure_yaz(left), text) << left;
}

json set_of(const std::string& k, int fiyat, bool featured, bool all, std::vector<int> part_prices = {30}) {
  json parts = json::array();
  for (int p : part_prices) parts.push_back({"sapka", "bere", p, all});
  return {{"k", k}, {"ad", k}, {"parcalar", parts}, {"fiyat", fiyat}, {"toplam", fiyat * 2},
          {"indirim", 50},     {"one_cikan", featured}, {"hepsi_sende", all}};
}

TEST(StoreRules, SetsFeaturedFirstThenUnownedThenCheaper) {
  json sets = json::array({set_of("sahip_olunan", 10, false, true), set_of("pahali", 500, false, false),
                           set_of("ucuz", 100, false, false), set_of("one_cikan_sahip", 5, true, true),
                           set_of("one_cikan", 900, true, false)});
  std::vector<std::string> order;
  for (const json& s : Character::sorted_sets(sets)) order.push_back(s["k"]);
  EXPECT_EQ(order, (std::vector<std::string>{"one_cikan", "one_cikan_sahip", "ucuz", "pahali", "sahip_olunan"}));
}

TEST(StoreRules, SetRarityIsTheHighestTierOfItsParts) {
  struct Case {
    std::vector<int> prices;
    const char* key;
  };
  const Case cases[] = {{{30, 60}, "siradan"}, {{30, 61}, "nadir"},    {{120, 250}, "epik"},
                        {{20, 251, 60}, "efsane"}, {{}, "siradan"}};
  for (const Case& c : cases) EXPECT_EQ(Character::set_rarity(set_of("s", 1, false, false, c.prices)), c.key);
}

// --- the card kit ----------------------------------------------------------------------------------

struct StoreKit : volkaro::test::UiFixture {};

TEST_F(StoreKit, ItemCardAttachmentsAndPictures) {
  struct Case {
    const char* cat;
    const char* id;
    bool picture_request;  // a thumbnail render was queued
    bool faded;            // the picture wears the shared fade material
    bool icon_shown;       // the category icon stays as placeholder
  };
  const Case cases[] = {
      {"sapka", "", false, true, true},        // no id: no picture, icon stays
      {"dovme", "yok", true, true, true},      // "yok" is an ordinary card
      {"dovme", "kaplan", false, false, false},  // a tattoo on its skin disc, icon hidden at once
      {"sapka", "bere", true, true, true},
  };
  auto* thumbs = tree.get_root()->add_child(std::make_unique<Thumbs>());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cat) + ":" + c.id);
    thumbs->son_kaynak.clear();
    auto card = Character::item_card(c.cat, c.id, "Ad", "nadir", thumbs, Catalog::DEFAULT_LOOK);
    for (const char* part : {"sel", "foot", "thumb", "pic"}) EXPECT_NE(UI::part(card.get(), part), nullptr) << part;
    auto* thumb = dynamic_cast<eng::TextureRect*>(UI::part(card.get(), "thumb"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->get_material() == Character::_fade_material(), c.faded);
    EXPECT_EQ(!thumbs->son_kaynak.empty(), c.picture_request) << thumbs->son_kaynak;
    auto* icon = card->find_child("yer_tutucu");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(static_cast<eng::Control*>(icon)->is_visible(), c.icon_shown);
    EXPECT_EQ(card->find_child("disk") != nullptr, std::string(c.cat) == "dovme" && std::string(c.id) == "kaplan");
    EXPECT_FALSE(static_cast<eng::Control*>(UI::part(card.get(), "sel"))->is_visible());
    Character::set_card_selected(card.get(), true);
    EXPECT_TRUE(static_cast<eng::Control*>(UI::part(card.get(), "sel"))->is_visible());
  }
  EXPECT_EQ(Character::_fade_material(), Character::_fade_material());  // one material for every card
}

TEST_F(StoreKit, PriceRowColourAndZero) {
  struct Case {
    int price;
    bool enough;
    const char* text;
    eng::Color color;
  };
  const Case cases[] = {{0, true, "0", UI::ELMAS},
                        {1250, true, "1.250", UI::ELMAS},
                        {80, false, "80", UI::KIRMIZI.lightened(0.25f)}};
  for (const Case& c : cases) {
    auto row = std::make_unique<eng::HBoxContainer>();
    Character::price_row(row.get(), c.price, c.enough);
    auto* l = dynamic_cast<eng::Label*>(row->find_child("fiyat"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->get_text(), c.text);
    EXPECT_EQ(l->get_theme_color("font_color"), c.color) << c.price;
  }
}

TEST_F(StoreKit, FadeMaterialFadesTheLowerEdgeOnly) {
  auto m = Character::_fade_material();
  ASSERT_TRUE(m->cpu_fragment);
  const eng::Color white(1, 1, 1, 1);
  EXPECT_FLOAT_EQ(m->cpu_fragment(white, eng::Vec2(0.5f, 0.0f), {}).a, 1.0f);
  EXPECT_FLOAT_EQ(m->cpu_fragment(white, eng::Vec2(0.5f, 0.72f), {}).a, 1.0f);
  EXPECT_FLOAT_EQ(m->cpu_fragment(white, eng::Vec2(0.5f, 1.0f), {}).a, 0.0f);
  const float mid = m->cpu_fragment(white, eng::Vec2(0.5f, 0.86f), {}).a;
  EXPECT_GT(mid, 0.1f);
  EXPECT_LT(mid, 0.9f);
}

TEST_F(StoreKit, TurkishUpperCaseKeepsTheDottedI) {
  eng::TranslationServer::get().set_locale("tr");
  EXPECT_EQ(Character::tr_upper("istek ılık"), "İSTEK ILIK");
}

// --- the screen on a scripted account ---------------------------------------------------------------

TEST_F(StoreScreen, DealItemsCostTheirDealPriceButKeepTheirCatalogRarity) {
  online();
  const std::string id = hat();
  const int full = Catalog::price("sapka", id);
  economy({{"firsatlar", json::array({json::array({"sapka", id, full, 50, 5})})}});
  open("sapka");
  EXPECT_EQ(store->_price_now("sapka", id), 5);
  EXPECT_EQ(store->_rarity_of("sapka", id), Character::NADIR_KEYS[Catalog::rarity_index(full)]);
  // Items not on the deals cost what the catalog says.
  const auto& items = Catalog::category("sakal")->items;
  for (const auto& it : items) EXPECT_EQ(store->_price_now("sakal", std::string(it.id)), it.price);
}

TEST_F(StoreScreen, WithoutServerDealsTheCatalogsDailyDealsServe) {
  open();
  const json deals = store->_server_deals();
  ASSERT_EQ(deals.size(), 4u);
  // The showcase lays four deals into three columns: three cards and one.
  auto* grid = dynamic_cast<eng::GridContainer*>(store->_list->find_child("firsat_izgara"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->get_columns(), 3);
  EXPECT_EQ(grid->get_child_count(), 4);
  // No weekly set without an account record: only the deals column.
  EXPECT_EQ(store->_list->find_child("vitrin")->get_child_count(), 1);
}

TEST_F(StoreScreen, OwnedLookAndDirty) {
  open("ten");
  EXPECT_FALSE(store->_dirty());
  // A new skin colour is a change.
  store->_look["ten"] = (store->_look["ten"].get<int>() + 1) % 6;
  EXPECT_TRUE(store->_dirty());
  store->_look["ten"] = profile->look["ten"];
  // An unowned hat tried on is not: the owned look takes the saved hat back.
  store->_select_cat("sapka");
  store->_pick(hat());
  EXPECT_EQ(store->_look["sapka"], hat());
  EXPECT_EQ(store->_owned_look()["sapka"], profile->look["sapka"]);
  EXPECT_FALSE(store->_dirty());
  // Switching tabs takes it off again.
  store->_select_cat("sac");
  EXPECT_EQ(store->_look["sapka"], profile->look["sapka"]);
  EXPECT_EQ(store->_pending, (std::array<std::string, 2>{"", ""}));
}

TEST_F(StoreScreen, BackWithATriedOnHatClosesUnsavedWithoutAQuestion) {
  open("sapka");
  store->_pick(hat());
  store->_back();
  step(40);
  EXPECT_EQ(closed, std::vector<bool>{false});
  EXPECT_EQ(profile->look, Catalog::DEFAULT_LOOK);
}

TEST_F(StoreScreen, SaveStripsUnownedPartsAndClosesLater) {
  open("sapka");
  store->_pick(hat());
  store->_save();
  EXPECT_EQ(profile->look["sapka"], Catalog::DEFAULT_LOOK["sapka"]);
  step(30);  // half a second: still open
  EXPECT_TRUE(closed.empty());
  step(90);
  EXPECT_EQ(closed, std::vector<bool>{true});
}

TEST_F(StoreScreen, DailyAmountFollowsEveryEconomyRecord) {
  online();
  profile->daily_ready = true;
  open();
  EXPECT_EQ(UI::label_of(store->_daily_btn)->get_text(), "+3");
  economy({{"seri", 6}});
  EXPECT_EQ(UI::label_of(store->_daily_btn)->get_text(), "+9");
}

// A task that runs the request wait and keeps what it returned.
struct Wait {
  std::optional<Character::Sonuc> got;
  void run(eng::Node* host, Account* a, json d, std::string cevap) {
    host->start([](Wait* w, eng::Node* host, Account* a, json d, std::string cevap) -> eng::Task<void> {
      w->got = co_await Character::islem_bekle(host, a, std::move(d), std::move(cevap));
    }(this, host, a, std::move(d), std::move(cevap)));
  }
};

TEST_F(StoreScreen, RequestWaitEndings) {
  auto* host = tree.get_root()->make_child<eng::Node>("host");
  // Offline: at once, nothing sent.
  Wait offline;
  offline.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(1);
  ASSERT_TRUE(offline.got);
  EXPECT_FALSE(offline.got->first);
  EXPECT_EQ(offline.got->second["m"], "Sunucuya bağlanılamadı");
  EXPECT_TRUE(acc->sent.empty());

  online();
  // An error answer: the server's text.
  Wait err;
  err.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(1);
  EXPECT_EQ(out("set_al").size(), 1u);
  server({{"t", "hata"}, {"m", "Elmasın yetmiyor."}});
  step(1);
  ASSERT_TRUE(err.got);
  EXPECT_FALSE(err.got->first);
  EXPECT_EQ(err.got->second["m"], "Elmasın yetmiyor.");

  // Success: the server's answer message.
  Wait ok;
  ok.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(1);
  server({{"t", "set_alindi"}, {"k", "a"}});
  step(1);
  ASSERT_TRUE(ok.got);
  EXPECT_TRUE(ok.got->first);
  EXPECT_EQ(ok.got->second["t"], "set_alindi");

  // Time-out on the fake clock: 10 s without an answer.
  Wait late;
  late.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(60, 0.1);  // 6 s
  EXPECT_FALSE(late.got);
  step(50, 0.1);
  ASSERT_TRUE(late.got);
  EXPECT_EQ(late.got->second["m"], "Sunucu yanıt vermedi");
  EXPECT_EQ(Character::_bekleyen, 0);
}

TEST_F(StoreScreen, ASecondWaitSendsOnlyAfterTheFirstReturned) {
  online();
  auto* host = tree.get_root()->make_child<eng::Node>("host");
  Wait first, second;
  first.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(1);
  second.run(host, acc, {{"t", "hediye"}, {"handle", "tekir"}, {"kat", "sapka"}, {"id", hat()}, {"fiyat", 1}},
             "hediye_gitti");
  step(3);
  EXPECT_EQ(out("hediye").size(), 0u);
  // The error belongs to the first wait, not to the gift waiting behind it.
  server({{"t", "hata"}, {"m", "Set bulunamadı."}});
  step(2);
  ASSERT_TRUE(first.got);
  EXPECT_EQ(first.got->second["m"], "Set bulunamadı.");
  EXPECT_FALSE(second.got);
  EXPECT_EQ(out("hediye").size(), 1u);
  server({{"t", "hediye_gitti"}});
  step(1);
  ASSERT_TRUE(second.got);
  EXPECT_TRUE(second.got->first);
}

TEST_F(StoreScreen, AHostGoneEndsTheWaitAndAnAbandonedWaitTakesNoLaterError) {
  online();
  auto* host = tree.get_root()->make_child<eng::Node>("host");
  auto* keeper = tree.get_root()->make_child<eng::Node>("keeper");
  Wait w;
  // The wait runs on `keeper` and watches `host`.
  keeper->start([](Wait* w, eng::Node* h, Account* a, json d, std::string cevap) -> eng::Task<void> {
    w->got = co_await Character::islem_bekle(h, a, std::move(d), std::move(cevap));
  }(&w, host, acc, json{{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi"));
  step(1);
  host->queue_free();
  step(2);
  ASSERT_TRUE(w.got);
  EXPECT_EQ(w.got->second["m"], "Sunucu yanıt vermedi");
  // The account client forgets the abandoned wait after its own limit: a later error is a message.
  step(110, 0.1);
  server({{"t", "hata"}, {"m", "Bir şey ters gitti."}});
  EXPECT_EQ(messages, std::vector<std::string>{"Bir şey ters gitti."});
}

TEST_F(StoreScreen, AWaitDroppedWithItsOwnerStopsListeningAndFreesTheTurn) {
  online();
  const std::size_t before = acc->islem_sonuc.connection_count();
  auto* host = tree.get_root()->make_child<eng::Node>("host");
  Wait w;
  w.run(host, acc, {{"t", "set_al"}, {"k", "a"}, {"fiyat", 1}}, "set_alindi");
  step(1);
  EXPECT_EQ(Character::_bekleyen, 1);
  host->queue_free();  // the task goes with its node, never resumed
  step(2);
  EXPECT_FALSE(w.got);
  EXPECT_EQ(acc->islem_sonuc.connection_count(), before);
  EXPECT_EQ(Character::_bekleyen, 0);
}

TEST_F(StoreScreen, ABoughtItemIsKeptBySavingBeforeTheNextEconomyRecord) {
  online();
  economy({{"elmas", 5000}});
  open("sapka");
  const std::string id = hat();
  store->_pick(id);
  store->_buy();
  ASSERT_TRUE(store->_dialog);
  auto* ok = dynamic_cast<eng::Button*>(store->_dialog->find_child("onay"));
  ASSERT_NE(ok, nullptr);
  ok->pressed.emit();
  step(2);
  const auto sent = out("satin_al");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["firsat"], true);
  EXPECT_EQ(sent[0]["fiyat"], store->_price_now("sapka", id));
  server({{"t", "satin_alindi"}});
  step(2);
  EXPECT_EQ(store->_look["sapka"], id);
  // "KAYDET" before the record that lists the hat keeps it on.
  store->_save();
  EXPECT_EQ(profile->look["sapka"], id);
}

TEST_F(StoreScreen, TooFewGemsReadsElmasYetmiyorAndItsPressSendsNothing) {
  online();
  economy({{"elmas", 1}});
  open("sapka");
  store->_pick(hat());
  EXPECT_EQ(UI::label_of(store->_buy_btn)->get_text(), "ELMAS YETMİYOR");
  store->_on_buy_pressed();
  step(2);
  EXPECT_FALSE(store->_dialog);
  EXPECT_TRUE(out("satin_al").empty());
}

TEST_F(StoreScreen, HeartToggledTwiceSendsAddThenRemove) {
  online();
  economy();
  open("sapka");
  store->_pick(hat());
  store->_toggle_wish();
  EXPECT_TRUE(store->_wish_heart->on);
  store->_toggle_wish();
  EXPECT_FALSE(store->_wish_heart->on);
  const auto sent = out("istek_listesi");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["ekle"], true);
  EXPECT_EQ(sent[1]["ekle"], false);
  EXPECT_EQ(sent[1]["id"], hat());
}

TEST_F(StoreScreen, ShowcaseSeenOncePerOpeningAndAgainWhenMoreWishesArrive) {
  online();
  economy({{"istek_yeni", 2}});
  open();
  EXPECT_EQ(out("vitrin_bakti").size(), 1u);
  // The server answers with a fresh record that still counts two: no second request.
  economy({{"istek_yeni", 2}});
  economy({{"istek_yeni", 1}});
  EXPECT_EQ(out("vitrin_bakti").size(), 1u);
  economy({{"istek_yeni", 3}});
  EXPECT_EQ(out("vitrin_bakti").size(), 2u);
}

TEST_F(StoreScreen, DailyCountdownAtZeroAsksForOneEconomyRecord) {
  online();
  economy({{"vitrin", {{"gun_kalan", 2}, {"hafta_kalan", 90000}}}});
  open();
  const std::size_t before = out("ekonomi").size();
  step(200, 0.05);  // ten seconds, long past zero
  EXPECT_EQ(out("ekonomi").size(), before + 1);
}

TEST_F(StoreScreen, SetPickWearsItsPartsAndPreviewsItsLastEmote) {
  online();
  std::string emote;
  for (const auto& it : Catalog::category("hareket")->items)
    if (it.price > 0) emote = std::string(it.id);
  json s = set_of("takim", 100, true, false);
  s["parcalar"] = json::array({json::array({"sapka", hat(), 30, false}), json::array({"hareket", emote, 40, false})});
  economy({{"setler", json::array({s})}, {"elmas", 50}});
  open("setler");
  store->_pick_set(s);
  EXPECT_EQ(store->_look["sapka"], hat());
  EXPECT_EQ(store->_preview_item, emote);
  EXPECT_EQ(store->_pending, (std::array<std::string, 2>{"set", "takim"}));
  // Fifty gems do not buy a set of a hundred.
  EXPECT_EQ(UI::label_of(store->_buy_btn)->get_text(), "ELMAS YETMİYOR");
}

}  // namespace
