// The store's chests: the percentage text, the guarantee bar, the tier roll and pick, the reel's
// items and stop, the reveal's strength, and on a scripted account socket the chest tab, the open
// request and its wait, the show from the drop to the footer, and what ending it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "engine/core/rng.h"
#include "engine/os/os.h"
#include "engine/render/viewport.h"
#include "engine/ui/basic_controls.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/store/character_kasa.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/store/store_screen.h"

using nlohmann::json;

namespace {

using volkaro::test::StoreScreen;

// The rows are taken by position, so the tests count on the table keeping the chest of kind
// "tahta" first and "altin" second. Reordering it would swap the odds, prices and button kinds
// that the cases below expect.
const json& wooden() { return Character::CHESTS[0]; }
const json& gold() { return Character::CHESTS[1]; }

// --- pure rules ------------------------------------------------------------------------------------

struct ChestRules : volkaro::test::UiFixture {
  // The message is a format string: given 55, the key prints %55 and its English form prints 55%.
  // The decimal separator is not part of it, so yuzde has to take that from the locale too.
  void SetUp() override {
    UiFixture::SetUp();
    auto en = std::make_shared<eng::Translation>();
    en->set_locale("en");
    en->add_message("%%%s", "%s%%");
    eng::TranslationServer::get().add_translation(en);
  }
  // The translation server is a singleton that outlives the test. A leftover English locale or
  // message would change the Turkish texts that later tests compare.
  void TearDown() override {
    eng::TranslationServer::get().clear_translations();
    eng::TranslationServer::get().set_locale("tr");
    UiFixture::TearDown();
  }
};

TEST_F(ChestRules, PercentTextWholeOrOneDecimalWithTheLanguagesSeparator) {
  struct Case {
    double p;
    const char* tr;
    const char* en;
  };
  // A whole number drops its decimal, anything else keeps exactly one. Whether a value is whole is
  // judged before rounding: 99.95 rounds up to a whole hundred but still prints 100.0, not 100.
  const Case cases[] = {
      {55, "%55", "55%"},     {0.5, "%0,5", "0.5%"},  {12.34, "%12,3", "12.3%"},
      {20.0, "%20", "20%"},   {0, "%0", "0%"},        {99.95, "%100,0", "100.0%"},
  };
  for (const Case& c : cases) {
    eng::TranslationServer::get().set_locale("tr");
    EXPECT_EQ(Character::yuzde(c.p), c.tr) << c.p;
    eng::TranslationServer::get().set_locale("en");
    EXPECT_EQ(Character::yuzde(c.p), c.en) << c.p;
  }
}

TEST_F(ChestRules, GuaranteeBarFillAndText) {
  eng::TranslationServer::get().set_locale("tr");
  struct Case {
    json pity;
    float fill;
    const char* text;
  };
  // The fill is (n - kalan) / (n - 1), so the bar is empty right after a guarantee and full when
  // one chest is left: n 10 with 4 left gives 6/9, and n 5 with 3 left gives 2/4. With 0 left it
  // would be 10/9, hence the clamp. "min" picks the tier named in the text: 3 is EFSANE, and
  // without it the text says EPİK.
  const Case cases[] = {
      {{{"n", 10}, {"kalan", 10}}, 0.0f, "10 kasa içinde EPİK garanti"},
      {{{"n", 10}, {"kalan", 4}}, 6.0f / 9.0f, "4 kasa içinde EPİK garanti"},
      {{{"n", 10}, {"kalan", 1}}, 1.0f, "Sıradaki kasada EPİK garanti!"},
      {{{"n", 10}, {"kalan", 0}}, 1.0f, "Sıradaki kasada EPİK garanti!"},  // clamped, never past full
      {{{"n", 5}, {"kalan", 3}, {"min", 3}}, 0.5f, "3 kasa içinde EFSANE garanti"},
      {{{"n", 1}, {"kalan", 1}}, 0.0f, "Sıradaki kasada EPİK garanti!"},  // a period of one divides by one
      {json::object(), 0.0f, "10 kasa içinde EPİK garanti"},              // the defaults
  };
  for (const Case& c : cases) {
    const auto g = Character::guvence_bar(c.pity);
    EXPECT_NEAR(g.fill, c.fill, 1e-5) << c.pity.dump();
    EXPECT_EQ(g.text, c.text) << c.pity.dump();
  }
}

TEST_F(ChestRules, OddsBarSegmentsLeaveAGapAndSkipZeroWeights) {
  // Starts add up the full shares while each drawn width is 2 short, so the gaps never shift later
  // segments: 35% of 200 is 70, drawn 0 to 68, and the next starts at 70, not 68. The leading zero
  // weight yields no segment, so segs[0] belongs to the second weight.
  const auto segs = Character::OddsBar::segments({0, 35, 45, 20}, 200);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_FLOAT_EQ(segs[0].first, 0);
  EXPECT_FLOAT_EQ(segs[0].second, 68);  // 70 wide, 2 short
  EXPECT_FLOAT_EQ(segs[1].first, 70);
  EXPECT_FLOAT_EQ(segs[2].first, 160);
  EXPECT_TRUE(Character::OddsBar::segments({0, 0, 0, 0}, 200).empty());
}

TEST(ChestReel, RollTierWalksTheRunningSum) {
  struct Case {
    json weights;
    std::vector<int> allowed;
  };
  const Case cases[] = {
      {{100, 0, 0, 0}, {0}},
      {{0, 0, 0, 100}, {3}},
      {{0, 0, 0, 0}, {0}},       // nothing reaches the roll: 0
      {{0, 0, 0, 40}, {0, 3}},   // under 100 in all: the rolls past 40 give 0
      {{0, 50, 50, 0}, {1, 2}},
  };
  // A fixed seed makes every run draw the same rolls, so the sets and shares below cannot pass one
  // time and fail the next.
  eng::RandomNumberGenerator rng(7);
  for (const Case& c : cases) {
    std::vector<int> seen;
    // The collected set must equal the allowed one, so this catches a missing tier as well as a
    // forbidden one. At 400 rolls, a tier with a 40% share is practically certain to turn up.
    for (int i = 0; i < 400; ++i) {
      const int t = Character::_roll_tier(c.weights, rng);
      if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.allowed) << c.weights.dump();
  }
  // Weights are read against 100, not against their own sum. With only 40 in all, about 60 of 100
  // rolls pass the end and fall back to tier 0; scaling to the sum would give no zeros here. The
  // tolerance of 0.04 is about five standard deviations at 4000 rolls.
  int zeros = 0;
  for (int i = 0; i < 4000; ++i) zeros += Character::_roll_tier(json{0, 0, 0, 40}, rng) == 0;
  EXPECT_NEAR(zeros / 4000.0, 0.6, 0.04);
}

TEST(ChestReel, PickTierTriesNearbyTiersInOrder) {
  // Items by tier price: 30 SIRADAN, 100 NADİR, 200 EPİK, 400 EFSANE.
  auto item = [](int price) { return json::array({"sapka", "x" + std::to_string(price), "X", price}); };
  struct Case {
    std::vector<int> prices;
    int asked, got;
  };
  const Case cases[] = {
      {{30, 100, 200, 400}, 2, 2},
      {{30, 100, 400}, 2, 3},  // +1 before -1
      {{30, 100}, 2, 1},       // then -1
      {{30}, 3, 0},            // down to -3
      {{400}, 0, 3},           // up to +3
  };
  eng::RandomNumberGenerator rng(3);
  for (const Case& c : cases) {
    json pool = json::array();
    for (int p : c.prices) pool.push_back(item(p));
    // The pick within a tier is random, so it is repeated and only the tier of the result is
    // compared, not the item.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Character::tier_index(Character::_pick_tier(pool, c.asked, rng)), c.got);
  }
  // An empty pool gives an empty array instead of failing. The reel reads an empty prize as "no
  // item" and puts the gem card in its place, as the next test shows.
  EXPECT_EQ(Character::_pick_tier(json::array(), 1, rng), json::array());
}

TEST(ChestReel, ItemsFillersNearMissAndThePrize) {
  eng::RandomNumberGenerator rng(11);
  const json prize = {"sapka", "bere", "Bere", 30};
  const json gem = {"elmas", "", "+50 elmas", 0};
  int near = 0, wooden_siradan = 0, wooden_fillers = 0;
  const int N = 2000;
  for (int i = 0; i < N; ++i) {
    const json g = Character::reel_items(gold(), prize, gem, rng);
    ASSERT_EQ(g.size(), 56u);
    EXPECT_EQ(g[48], prize);
    // Card 48 is left out because the prize here costs 30 and is SIRADAN itself. All other gold
    // cards must be above that tier, since the gold chest gives SIRADAN a weight of 0.
    for (int k = 0; k < 56; ++k)
      if (k != 48) {
        ASSERT_NE(Character::tier_index(g[k]), 0) << "gold filler " << g[k].dump();
      }
    const json w = Character::reel_items(wooden(), json::array(), gem, rng);
    EXPECT_EQ(w[48], gem);
    // The near miss may land on either side of the prize. The 0.19 in the expected share is the
    // chance that at least one of two ordinary neighbours is EPİK or better: each has 9% + 1% =
    // 10%, so 1 - 0.9 × 0.9.
    if (Character::tier_index(w[47]) >= 2 || Character::tier_index(w[49]) >= 2) ++near;
    // Counting stops before card 47, because a near miss can replace a neighbour of the prize and
    // would pull the SIRADAN share below the chest's own 55%.
    for (int k = 0; k < 47; ++k) {
      ++wooden_fillers;
      wooden_siradan += Character::tier_index(w[k]) == 0;
    }
  }
  // The near miss (0.6) plus a wooden neighbour landing EPİK or better by itself: 0.6 + 0.4 × 0.19.
  EXPECT_NEAR(static_cast<double>(near) / N, 0.676, 0.05);
  EXPECT_NEAR(static_cast<double>(wooden_siradan) / wooden_fillers, 0.55, 0.02);
}

TEST(ChestReel, TheStopLiesInsideCard48AwayFromItsEdges) {
  eng::RandomNumberGenerator rng(5);
  for (float cx : {640.0f, 960.0f, 300.0f}) {
    for (int i = 0; i < 500; ++i) {
      // The offset inside the card is drawn from the middle 76% of its width, about 21 to 151 of
      // 172 pixels, so the marker never rests on an edge where the winning card would be in doubt.
      const float o = static_cast<float>(rng.randf_range(0.12, 0.88)) * Character::REEL_CARD_W;
      const float x = Character::reel_stop(cx, o);
      ASSERT_EQ(Character::reel_index(x, cx), 48);
      // Card 48 covers x - 48·180 - 172 .. x - 48·180 on the screen.
      const float left = x - 48 * Character::REEL_STEP - Character::REEL_CARD_W;
      // The band from 0.12 to 0.88 is symmetric, so the check holds whichever edge the offset is
      // measured from. The stop lies around 9,000 pixels, where neighbouring floats are about
      // 0.001 apart, hence the small slack.
      const float frac = (cx - left) / Character::REEL_CARD_W;
      EXPECT_GE(frac, 0.12f - 1e-4f);
      EXPECT_LE(frac, 0.88f + 1e-4f);
    }
  }
}

TEST(ChestReveal, StrengthByTier) {
  const auto s = Character::reveal_strength(0, 1280);
  EXPECT_EQ(s.ray_side, 420);
  EXPECT_FLOAT_EQ(s.ray_alpha, 0.45f);
  EXPECT_EQ(s.sparks, 20);
  EXPECT_EQ(s.rings, 1);
  EXPECT_EQ(s.shake, 0);
  EXPECT_FALSE(s.flash);
  EXPECT_FALSE(s.pillars);
  EXPECT_FALSE(s.slam);
  EXPECT_EQ(s.vibrate_ms, 20);
  // The second argument is the screen width. For the top tier the rays are as wide as the screen
  // but never under 900, so 640 gives 900 and 1920 gives 1920.
  const auto e = Character::reveal_strength(3, 640);
  EXPECT_EQ(e.ray_side, 900);  // at least 900 wide
  EXPECT_EQ(Character::reveal_strength(3, 1920).ray_side, 1920);
  EXPECT_EQ(e.sparks, 110);
  EXPECT_EQ(e.rings, 2);
  EXPECT_EQ(e.shake, 18);
  EXPECT_TRUE(e.flash);
  EXPECT_TRUE(e.pillars);
  EXPECT_TRUE(e.slam);
  EXPECT_EQ(e.vibrate_ms, 90);
}

// --- the screen --------------------------------------------------------------------------------------

struct Chests : StoreScreen {
  // The chest generator is shared by the whole process, so it is seeded again for each test;
  // otherwise the reels would depend on which tests ran before. The locale is fixed because the
  // labels are compared as Turkish text.
  void SetUp() override {
    StoreScreen::SetUp();
    eng::TranslationServer::get().set_locale("tr");
    Character::kasa_rng.seed(42);
  }
  // Entries can be empty once a button is gone, so they are skipped. The kind comes from the chest
  // row that each button carries, not from its position in the list.
  std::vector<eng::Button*> buttons_of(const std::string& kind) {
    std::vector<eng::Button*> v;
    for (auto& r : store->_chest_btns)
      if (r && Character::chest_kind(r->get_extra("ch")) == kind) v.push_back(r.get());
    return v;
  }
  static std::string label(eng::Button* b) {
    auto* l = UI::label_of(b);
    return l ? l->get_text() : "";
  }
  static std::string named_text(eng::Node* n, const std::string& name) {
    auto* l = dynamic_cast<eng::Label*>(n ? n->find_child(name) : nullptr);
    return l ? l->get_text() : "<none>";
  }
  // Steps until `done` or `frames` frames have passed.
  bool until(const std::function<bool()>& done, int frames = 1500) {
    // The condition is tested before each step, so one that already holds costs no frame, and once
    // more after the last step. The default 1500 frames are 24 s at 16 ms each, so a show that
    // hangs fails the test instead of blocking it.
    for (int i = 0; i < frames && !done(); ++i) step(1);
    return done();
  }
  bool to_footer() { return until([this] { return store->_show_footer; }); }
  // A duplicate or a hat won from the wooden chest, opened with gems.
  void open_and_answer(const json& answer) {
    // The caller must already be online with an economy that can pay for the chest, or no request
    // goes out and there is no wait for the answer to end.
    store->_open_chest(wooden());
    step(1);
    json a = answer;
    a["t"] = "kasa_sonuc";
    server(a);
    step(1);  // the wait sees it on its next frame
  }
  static std::string a_hat() { return hat(); }
  // Every label text in the tree (the toasts have layers of their own).
  std::vector<std::string> texts() const {
    std::vector<std::string> v;
    collect(tree.get_root(), v);
    return v;
  }
  // Visibility is not looked at, so a hidden label counts as well. A test that expects a text to
  // be absent needs its node gone, not just hidden.
  static void collect(eng::Node* n, std::vector<std::string>& v) {
    if (auto* l = dynamic_cast<eng::Label*>(n)) v.push_back(l->get_text());
    for (eng::Node* k : n->get_children()) collect(k, v);
  }
  bool shows_text(const std::string& t) const {
    const auto v = texts();
    return std::find(v.begin(), v.end(), t) != v.end();
  }
};

TEST_F(Chests, TabButtonsFollowFreeOpensAndGiftChests) {
  struct Case {
    int gifts;
    bool gift_button;
    std::size_t dialog_rows;
  };
  const Case cases[] = {{0, false, 2}, {2, true, 3}};
  online();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gifts);
    economy({{"elmas", 50}, {"kasa_hak", {{"tahta", 2}}}, {"hediye_kasa", c.gifts}});
    // The screen is opened once, after the first economy record. The second case reaches it
    // through the refresh, which also tests that a gift button appears on a tab already on show.
    // Buttons are looked up after the refresh because it may replace them.
    if (!store) open("sandik");
    store->_refresh(false);
    auto w = buttons_of("tahta");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(label(w[0]), "ÜCRETSİZ");
    EXPECT_EQ(named_text(w[0], "adet"), "×2");
    auto g = buttons_of("altin");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(label(g[0]), "AÇ");
    EXPECT_EQ(named_text(g[0], "fiyat"), "400");
    auto n = buttons_of("nadir");
    ASSERT_EQ(n.size(), c.gift_button ? 1u : 0u);
    if (c.gift_button) {
      EXPECT_EQ(label(n[0]), "HEDİYE KASA");
      EXPECT_EQ(named_text(n[0], "adet"), "×2");
    }
    store->_odds_modal();
    ASSERT_TRUE(store->_dialog);
    auto* list = store->_dialog->find_child("kasalar");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_child_count(), c.dialog_rows);
    EXPECT_NE(store->_dialog->find_child("not"), nullptr);
    // The dialog is closed and given 30 frames to go away, so the next case opens and counts a new
    // one.
    store->_dialog->close();
    step(30);
  }
}

TEST_F(Chests, ServerOddsOnlyInTheirShapesAndTheGuaranteeBarOnlyWithItsEntry) {
  online();
  struct Case {
    json eco;
    std::vector<std::string> wooden_odds;
    bool wooden_bar, gold_bar;
  };
  // Server odds count only as a list of four. The three-entry list is refused as a whole and the
  // built-in 55, 35, 9 and 1 are shown, even though its numbers add up to 100. A bar belongs to
  // the one chest named under "pity".
  const Case cases[] = {
      {{{"olasilik", {{"tahta", {{"yuzde", {50, 30, 15, 5}}}}}}}, {"%50", "%30", "%15", "%5"}, false, false},
      {{{"olasilik", {{"tahta", {{"yuzde", {50, 30, 20}}}}}}}, {"%55", "%35", "%9", "%1"}, false, false},
      {{{"pity", {{"altin", {{"n", 10}, {"kalan", 3}}}}}}, {"%55", "%35", "%9", "%1"}, false, true},
      {{{"pity", {{"tahta", {{"n", 10}, {"kalan", 10}}}}}}, {"%55", "%35", "%9", "%1"}, true, false},
  };
  open("sandik");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eco.dump());
    // Each record has to replace the one before it: the last case expects no gold bar although the
    // case before it had one.
    economy(c.eco);
    store->_refresh(false);
    auto* wcard = store->_list->find_child("kasa_tahta");
    auto* gcard = store->_list->find_child("kasa_altin");
    ASSERT_TRUE(wcard && gcard);
    std::vector<std::string> odds;
    for (eng::Node* k : wcard->find_child("olasilik_satiri")->get_children())
      if (auto* l = dynamic_cast<eng::Label*>(k)) odds.push_back(l->get_text());
    EXPECT_EQ(odds, c.wooden_odds);
    EXPECT_EQ(wcard->find_child("guvence") != nullptr, c.wooden_bar);
    EXPECT_EQ(gcard->find_child("guvence") != nullptr, c.gold_bar);
    if (c.wooden_bar) {
      EXPECT_EQ(named_text(wcard, "guvence_yazi"), "10 kasa içinde EPİK garanti");
    }
    // The gold chest's SIRADAN 0 leaves three entries on its card.
    int gold_entries = 0;
    for (eng::Node* k : gcard->find_child("olasilik_satiri")->get_children()) gold_entries += dynamic_cast<eng::Label*>(k) != nullptr;
    EXPECT_EQ(gold_entries, 3);
  }
}

TEST_F(Chests, OpenRequestsAndWhatTheyRefuse) {
  online();
  struct Case {
    const char* what;
    json eco;
    json row;
    int sent;       // "kasa_ac" messages
    json hak;       // of the one sent
    bool toast_gems;
  };
  // A free open is sent with "hak" true and works with no gems. A gift chest is sent with "hak"
  // false and is held back only by its own count: 5000 gems do not buy one. One gem short of 100
  // sends nothing and shows the toast.
  const Case cases[] = {
      {"paid", {{"elmas", 500}}, wooden(), 1, false, false},
      {"free", {{"elmas", 0}, {"kasa_hak", {{"tahta", 1}}}}, wooden(), 1, true, false},
      {"gift", {{"elmas", 0}, {"hediye_kasa", 1}}, Character::HEDIYE_KASA, 1, false, false},
      {"no gift", {{"elmas", 5000}}, Character::HEDIYE_KASA, 0, nullptr, false},
      {"short", {{"elmas", 99}}, wooden(), 0, nullptr, true},
  };
  open("sandik");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    economy(c.eco);
    // The scripted socket keeps the messages of earlier cases, so only the growth since this point
    // is compared.
    const std::size_t before = out("kasa_ac").size();
    store->_open_chest(c.row);
    // A second press while the request is out sends nothing.
    store->_open_chest(c.row);
    step(1);
    const auto sent = out("kasa_ac");
    ASSERT_EQ(sent.size() - before, static_cast<std::size_t>(c.sent));
    if (c.sent) {
      EXPECT_EQ(sent.back()["kasa"], Character::chest_kind(c.row));
      EXPECT_EQ(sent.back()["hak"], c.hak);
      for (eng::Button* b : buttons_of(Character::chest_kind(c.row))) {
        EXPECT_TRUE(b->is_disabled());
        EXPECT_EQ(label(b), "...");
      }
      // An error answer ends the wait. The buttons are then looked up again, in case ending the
      // wait rebuilt the tab, and must be usable.
      server({{"t", "hata"}, {"m", "Kasa açılamadı."}});
      step(1);
      EXPECT_FALSE(store->_opening);
      EXPECT_TRUE(shows_text("Kasa açılamadı."));
      for (eng::Button* b : buttons_of(Character::chest_kind(c.row))) {
        EXPECT_FALSE(b->is_disabled());
        EXPECT_NE(label(b), "...");
      }
    }
    EXPECT_EQ(shows_text("Elmas yetmiyor"), c.toast_gems);
    step(200);  // the toasts go
  }
}

TEST_F(Chests, OfflineOpenSendsNothing) {
  // There are gems enough for the chest, so the missing connection is the only reason left to
  // refuse.
  economy({{"elmas", 500}});
  open("sandik");
  ASSERT_FALSE(acc->connected);
  store->_open_chest(wooden());
  step(1);
  EXPECT_TRUE(out("kasa_ac").empty());
  EXPECT_FALSE(store->_opening);
  EXPECT_TRUE(shows_text("Sunucuya bağlanılamadı"));
}

TEST_F(Chests, ANoticeDuringTheWaitLeavesItAndALateResultStillPlays) {
  online();
  economy({{"elmas", 500}});
  open("sandik");
  store->_open_chest(wooden());
  step(1);
  // A friend's answer arrives as a notice: the wait goes on.
  server({{"t", "bilgi"}, {"m", "Arkadaşlık isteği gönderildi."}});
  step(5);
  EXPECT_TRUE(store->_chest_waiting);
  EXPECT_TRUE(store->_opening);
  // Nor does a staged show start during the wait.
  store->spin(gold(), json::array());
  EXPECT_FALSE(store->_show_ov);
  // No answer in 10 s: the wait gives up.
  step(650);  // 16 ms a frame on the account clock: past the 10 s
  EXPECT_FALSE(store->_chest_waiting);
  EXPECT_FALSE(store->_opening);
  EXPECT_EQ(store->_show_stage, "");
  EXPECT_TRUE(shows_text("Sunucu yanıt vermedi"));
  EXPECT_EQ(label(buttons_of("tahta")[0]), "AÇ");
  // The server opened it after all: its result plays.
  const std::string id = a_hat();
  server({{"t", "kasa_sonuc"}, {"kat", "sapka"}, {"id", id}, {"kopya", false}, {"iade", 0}});
  // No frame is stepped between the message and this check. With no wait left to pick the result
  // up, the message itself has to start the show, unlike an answer in time, which the wait sees on
  // its next frame.
  EXPECT_EQ(store->_show_stage, "drop");
  EXPECT_EQ(store->_show_prize, json::array({"sapka", id}));
  // One late result plays once.
  ASSERT_TRUE(to_footer());
  // The first show must be over before the same result comes again, so that an empty stage
  // afterwards can only mean the second one was ignored.
  store->_footer_tamam->pressed.emit();
  step(30);
  server({{"t", "kasa_sonuc"}, {"kat", "sapka"}, {"id", id}, {"kopya", false}, {"iade", 0}});
  EXPECT_EQ(store->_show_stage, "");
}

TEST_F(Chests, ASpinDuringAShowIsIgnored) {
  online();
  open("sandik");
  store->spin(gold(), json::array({"sapka", a_hat(), "X", 30}));
  ASSERT_TRUE(store->_show_ov);
  eng::Control* first = store->_show_ov.get();
  store->spin(wooden(), json::array());
  // The same overlay pointer shows that the running show was kept rather than torn down and
  // rebuilt for the second chest.
  EXPECT_EQ(store->_show_ov.get(), first);
  int overlays = 0;
  for (eng::Node* n : store->get_children()) overlays += n->get_name() == "kasa_gosteri";
  EXPECT_EQ(overlays, 1);
}

TEST_F(Chests, DuplicateGemCardFooterAndToastShowTheRefund) {
  online();
  economy({{"elmas", 500}});
  open("sandik");
  struct Case {
    json iade;  // null: the show started without an answer
    int shown;
  };
  // A refund of 0 is a real answer and must read "+0 elmas", not fall back to the chest's usual
  // 50. The null case comes last on purpose of order: a 0 left over from the case before would
  // show up here in place of 50.
  const Case cases[] = {{30, 30}, {0, 0}, {nullptr, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iade.dump());
    if (c.iade.is_null()) {
      store->spin(wooden(), json::array());
    } else {
      open_and_answer({{"kopya", true}, {"iade", c.iade}});
    }
    ASSERT_EQ(store->_show_stage, "drop");
    ASSERT_TRUE(until([this] { return store->_reel_cards.size() == 56u; }));
    const std::string gem_text = "+" + std::to_string(c.shown) + " elmas";
    EXPECT_EQ(store->_reel_cards[48]->name_label->get_text(), gem_text);
    ASSERT_TRUE(to_footer());
    EXPECT_EQ(store->_footer_title->get_text(), gem_text + " geri");
    EXPECT_NE(store->_show_ov->find_child("hepsi_sende"), nullptr);
    store->_footer_tamam->pressed.emit();
    step(1);
    EXPECT_TRUE(shows_text(gem_text + " geri"));
    // -1 stands for "no answer", which keeps it apart from a refund of 0. Ending the show must
    // restore it, or the next show would print this one's amount.
    EXPECT_EQ(store->_refund, -1);
    step(200);
  }
}

TEST_F(Chests, RevealStrengthOnTheScreen) {
  online();
  open("sandik");
  struct Case {
    int price;
    const char* slam;  // "" for none
    int pillars, rings, vibrate_ms;
  };
  // Prices are looked up in the catalog so the cases follow its rarity bands. 0 doubles as "not
  // found yet", so a free item leaves the search running until a priced one turns up.
  int efsane = 0, siradan = 0;
  for (const auto& it : Catalog::shop_items()) {
    if (Catalog::rarity_index(it.price) == 3 && !efsane) efsane = it.price;
    if (Catalog::rarity_index(it.price) == 0 && !siradan) siradan = it.price;
  }
  const Case cases[] = {{siradan, "", 0, 1, 20}, {efsane, "EFSANE!", 3, 2, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    // Clearing the recorded vibrations for each case makes the last entry below belong to this
    // show's reveal.
    eng::OS::singleton().reset();
    // The prize is handed to the show as it is, without a check against the chest's odds, so a
    // SIRADAN prize can play in the gold chest although its weight there is 0.
    store->spin(gold(), json::array({"sapka", a_hat(), "Şapka", c.price}));
    ASSERT_TRUE(until([this] { return store->_show_stage == "reveal"; }));
    step(12);  // past the flip's burst
    auto* ov = store->_show_ov.get();
    int pillars = 0, rings = 0;
    for (eng::Node* k : ov->get_children()) {
      pillars += std::string(k->get_name()).rfind("sutun", 0) == 0;
      rings += dynamic_cast<Character::Ring*>(k) != nullptr;
    }
    EXPECT_EQ(pillars, c.pillars);
    EXPECT_EQ(rings, c.rings);
    EXPECT_EQ(named_text(ov, "vurgu"), *c.slam ? c.slam : "<none>");
    const auto& v = eng::OS::singleton().get_vibrations();
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().duration_ms, c.vibrate_ms);
    ASSERT_TRUE(to_footer());
    store->_footer_tamam->pressed.emit();
    step(30);
  }
}

TEST_F(Chests, TicksAreAtLeast30MsApartAndVibrationFollowsTheSetting) {
  online();
  open("sandik");
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    profile->settings["titresim"] = on;
    eng::OS::singleton().reset();
    store->spin(wooden(), json::array({"sapka", a_hat(), "Şapka", 30}));
    ASSERT_TRUE(to_footer());
    const auto& ticks = store->_tick_ms;
    // Without a minimum count the spacing check below would pass on an empty or nearly empty list.
    ASSERT_GT(ticks.size(), 20u);
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 30.0) << i;
    const auto& v = eng::OS::singleton().get_vibrations();
    if (on) {
      // The unlock, the slow ticks and the reveal.
      ASSERT_GE(v.size(), 3u);
      // The lengths tell the sources apart: one 30 ms pulse for the unlock, 12 ms for each slow
      // tick, and 20 ms for the reveal of a SIRADAN prize, which has to come last.
      EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const auto& x) { return x.duration_ms == 30; }), 1);
      EXPECT_GT(std::count_if(v.begin(), v.end(), [](const auto& x) { return x.duration_ms == 12; }), 0);
      EXPECT_EQ(v.back().duration_ms, 20);
    } else {
      EXPECT_TRUE(v.empty());
    }
    store->_footer_tamam->pressed.emit();
    step(30);
  }
}

TEST_F(Chests, TheFirstFooterPressDecides) {
  online();
  struct Case {
    const char* first;
    const char* second;
    std::size_t opened_after;
  };
  const Case cases[] = {{"tamam", "tekrar", 0}, {"tamam", "tamam", 0}, {"tekrar", "tamam", 1}, {"tekrar", "tekrar", 1}};
  economy({{"elmas", 5000}});
  open("sandik");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    open_and_answer({{"kopya", true}, {"iade", 50}});
    // The stage behind the overlay stops rendering for the show.
    EXPECT_EQ(store->_vp->render_target_update_mode, eng::Viewport::UpdateMode::DISABLED);
    ASSERT_TRUE(to_footer());
    EXPECT_EQ(label(store->_footer_tekrar.get()), "TEKRAR");
    const std::size_t before = out("kasa_ac").size();
    // The button is looked up at the moment of the press. The first press may already have removed
    // the footer, and then the second finds nothing and does nothing.
    auto press = [this](const char* w) {
      eng::Button* b = std::string(w) == "tamam" ? store->_footer_tamam.get() : store->_footer_tekrar.get();
      if (b) b->pressed.emit();
    };
    press(c.first);
    press(c.second);
    step(30);
    EXPECT_EQ(out("kasa_ac").size() - before, c.opened_after);
    EXPECT_EQ(store->_show_stage, "");
    // The stage must render again after either button, even when "TEKRAR" has just sent a new
    // request, because its next show starts only with the answer.
    EXPECT_EQ(store->_vp->render_target_update_mode, eng::Viewport::UpdateMode::ALWAYS);
    if (c.opened_after) {
      // Answer the repeat with an error, ending its wait.
      server({{"t", "hata"}, {"m", "Olmadı."}});
      step(2);
    }
    EXPECT_FALSE(store->_opening);
    step(200);
  }
}

TEST_F(Chests, RepeatButtonFollowsFreeOpensAndHidesForTheLastGiftChest) {
  online();
  open("sandik");
  struct Case {
    json eco;
    json row;
    bool shown;
    const char* label;
  };
  // The count is what remains after the open that is being shown. A wooden chest can always be
  // paid for, so its button stays and only the label changes; a gift chest cannot, so at 0 the
  // button is hidden.
  const Case cases[] = {
      {{{"kasa_hak", {{"tahta", 0}}}}, wooden(), true, "TEKRAR"},
      {{{"kasa_hak", {{"tahta", 3}}}}, wooden(), true, "ÜCRETSİZ"},
      {{{"hediye_kasa", 0}}, Character::HEDIYE_KASA, false, ""},
      {{{"hediye_kasa", 2}}, Character::HEDIYE_KASA, true, "ÜCRETSİZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eco.dump());
    economy(c.eco);
    store->spin(c.row, json::array());
    ASSERT_TRUE(to_footer());
    EXPECT_EQ(store->_footer_tekrar->is_visible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(label(store->_footer_tekrar.get()), c.label);
    }
    store->_footer_tamam->pressed.emit();
    step(200);
  }
}

TEST_F(Chests, AnAccessoryPrizeIsWornAndKeptBySavingBeforeTheNextRecord) {
  online();
  economy({{"elmas", 500}});
  open("sandik");
  std::string id;
  // The loop does not stop at a match, so the last priced accessory is used. Free ones are passed
  // over.
  for (const auto& it : Catalog::category("aksesuar")->items)
    if (it.price > 0) id = std::string(it.id);
  ASSERT_FALSE(id.empty());
  open_and_answer({{"kat", "aksesuar"}, {"id", id}, {"kopya", false}, {"iade", 0}, {"garanti", true}});
  ASSERT_TRUE(to_footer());
  EXPECT_NE(store->_show_ov->find_child("guvence"), nullptr);
  store->_footer_tamam->pressed.emit();
  step(2);
  // The prize is worn on the screen's own look first, and the pending pair remembers its category
  // and id. The profile stays untouched until the save.
  EXPECT_EQ(store->_look["aksesuar"], id);
  EXPECT_EQ(store->_pending[0], "aksesuar");
  EXPECT_EQ(store->_pending[1], id);
  // Nothing saved yet; "KAYDET" before the record that lists it keeps it.
  EXPECT_NE(profile->look.value("aksesuar", json()), id);
  store->_save();
  EXPECT_EQ(profile->look["aksesuar"], id);
}

}  // namespace
