// The level road on a scripted account socket: where the road opens, the chest button, the
// header's rank shield, and a claim during which economy records wait for its answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/store/character.h"
#include "scripts/store/seviye_yolu.h"
#include "scripts/ui/ekran.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

using volkaro::test::FakeLink;
using volkaro::test::Wire;

// A road of `n` gem levels; `taken` are collected.
json road(int n, const std::vector<int>& taken) {
  json yol = json::array();
  for (int s = 1; s <= n; ++s)
    yol.push_back({{"s", s}, {"tur", "elmas"}, {"n", 10 + s}, {"alindi", std::find(taken.begin(), taken.end(), s) != taken.end()}});
  return yol;
}
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

struct LevelRoad : volkaro::test::UiFixture {
  std::vector<std::shared_ptr<Wire>> wires;
  std::uint64_t now = 1000;
  Account* acc = nullptr;
  Profile* profile = nullptr;
  SeviyeYolu* screen = nullptr;
  std::vector<std::string> store_asks;

  void SetUp() override {
    UiFixture::SetUp();
    Character::_bekleyen = 0;
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    Account::saat = [this] { return now; };
    acc = tree.get_root()->add_child(std::make_unique<Account>());
    acc->start("ws://127.0.0.1:9", "0123456789abcdef0123456789abcdef");
    profile = tree.get_root()->add_child(std::make_unique<Profile>());
    wires.back()->state = Account::Link::OPEN;
    step(1);
  }
  void TearDown() override {
    Account::link_factory = nullptr;
    Account::saat = nullptr;
    UiFixture::TearDown();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      now += 16;
      tree.iteration(1.0 / 60.0);
    }
  }
  void server(const json& m) {
    wires.back()->in.push_back(m.dump());
    step(1);
  }
  void economy(int level, json yol, json extra = json::object()) {
    json e = {{"t", "ekonomi"}, {"elmas", 0}, {"seviye", level}, {"xp_ic", 20}, {"xp_gerek", 100}, {"yol", yol}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    server(e);
  }
  void open() {
    auto y = std::make_unique<SeviyeYolu>();
    y->account = acc;
    y->profile = profile;
    screen = tree.get_root()->add_child(std::move(y));
    screen->open_store.connect([this](const std::string& c) { store_asks.push_back(c); });
    step(3);
  }
  std::vector<json> out(const std::string& t) const {
    std::vector<json> v;
    for (const auto& s : wires.back()->out)
      if (json m = json::parse(s); m.value("t", "") == t) v.push_back(m);
    return v;
  }
};

TEST_F(LevelRoad, OpensCentredOnTheFirstRewardToCollect) {
  struct Case {
    int level;
    std::vector<int> taken;
    int centre;  // the level of the centred node
  };
  std::vector<int> eight_but_five = range(1, 8);
  eight_but_five.erase(eight_but_five.begin() + 4);
  const Case cases[] = {
      {12, eight_but_five, 5},  // level 5 was left behind
      {3, range(1, 3), 4},      // all reached ones collected: the next level
      {20, range(2, 20), 1},    // only the first is left: the start of the road
      {50, range(1, 50), 1},    // nothing left and no next level: the first node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const json yol = road(50, c.taken);
    economy(c.level, yol);
    open();
    ASSERT_GE(screen->_merkez, 0);
    EXPECT_EQ(yol[screen->_merkez]["s"], c.centre);
    // Open nodes up to the level carry their claim button where not collected.
    for (int s = 1; s <= 50; ++s)
      EXPECT_EQ(screen->claim_button(s) != nullptr, s <= c.level && !yol[s - 1]["alindi"].get<bool>()) << s;
    screen->_close();
    step(30);
  }
  // The scroll that centres a node never goes below the road's start.
  EXPECT_FLOAT_EQ(SeviyeYolu::kaydirma(0, 1200), 0.0f);
  EXPECT_FLOAT_EQ(SeviyeYolu::kaydirma(10, 1200), 10 * 172 - (1200 - 172) / 2.0f);
}

TEST_F(LevelRoad, ChestButtonCountsFreeOpeningsAndLeadsToTheChests) {
  struct Case {
    json kasa_hak;
    const char* text;  // "" when there is no button
  };
  const Case cases[] = {{{{"tahta", 2}, {"altin", 1}}, "KASA ×3"}, {{{"tahta", 0}}, ""}, {json::object(), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kasa_hak.dump());
    store_asks.clear();
    economy(2, road(5, {}), {{"kasa_hak", c.kasa_hak}});
    open();
    if (*c.text == 0) {
      EXPECT_EQ(screen->_kasa_btn, nullptr);
      screen->_close();
      step(30);
      continue;
    }
    ASSERT_NE(screen->_kasa_btn, nullptr);
    EXPECT_EQ(UI::label_of(screen->_kasa_btn)->get_text(), c.text);
    // First on the right of the top bar, left of the gems.
    EXPECT_EQ(screen->_kasa_btn->get_index(), 0);
    screen->_kasa_btn->pressed.emit();
    EXPECT_EQ(store_asks, std::vector<std::string>{"sandik"});
    step(30);
  }
}

TEST_F(LevelRoad, TheHeaderShieldIsThePlayersRank) {
  for (int level : {1, 30}) {
    economy(level, road(50, {}));
    open();
    ASSERT_NE(screen->_kalkan, nullptr);
    EXPECT_EQ(screen->_kalkan->get_extra("rutbe"), json(Ekran::rutbe(level)));
    EXPECT_EQ(UI::label_of(screen->_kalkan)->get_text(), std::to_string(level));
    screen->_close();
    step(30);
  }
  EXPECT_NE(Ekran::rutbe(30), Ekran::rutbe(1));
  // A level reached while the road is open gets its own shield too.
  economy(1, road(50, {}));
  open();
  economy(30, road(50, {}));
  EXPECT_EQ(screen->_kalkan->get_extra("rutbe"), json(Ekran::rutbe(30)));
  EXPECT_EQ(screen->_seviye_label->get_text(), "SEVİYE 30");
}

TEST_F(LevelRoad, RecordsDuringAClaimWaitForItsAnswer) {
  economy(3, road(10, {}));
  open();
  const int builds = screen->builds;
  eng::Button* b = screen->claim_button(1);
  ASSERT_NE(b, nullptr);
  b->pressed.emit();
  step(1);
  EXPECT_TRUE(screen->_bekle);
  EXPECT_TRUE(b->is_disabled());
  EXPECT_EQ(UI::label_of(b)->get_text(), "...");
  ASSERT_EQ(out("yol_al").size(), 1u);
  EXPECT_EQ(out("yol_al")[0]["s"], 1);
  // A record that comes meanwhile changes nothing on the road.
  economy(4, road(10, {1}));
  EXPECT_EQ(screen->builds, builds);
  EXPECT_EQ(screen->_seviye, 3);
  EXPECT_NE(screen->claim_button(2), nullptr);
  // The answer: the build after it shows the latest record.
  server({{"t", "yol_alindi"}, {"odul", {{"tur", "elmas"}, {"n", 11}}}});
  step(2);
  EXPECT_FALSE(screen->_bekle);
  EXPECT_EQ(screen->builds, builds + 1);
  EXPECT_EQ(screen->_seviye, 4);
  EXPECT_EQ(screen->claim_button(1), nullptr);
  EXPECT_NE(screen->claim_button(4), nullptr);
  // The next record rebuilds at once again.
  economy(4, road(10, {1, 2}));
  EXPECT_EQ(screen->builds, builds + 2);
}

TEST_F(LevelRoad, AFailedClaimGivesTheButtonBack) {
  struct Case {
    bool online;
    bool answer;  // the server answers with an error
  };
  // Offline the wait ends at once, from inside the button's own press; online the server refuses.
  const Case cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    wires.back()->state = c.online ? Account::Link::OPEN : Account::Link::CLOSED;
    step(1);
    acc->eco = {{"t", "ekonomi"}, {"seviye", 3}, {"yol", road(10, {})}};
    open();
    screen->claim_button(2)->pressed.emit();
    step(1);
    if (c.answer) server({{"t", "hata"}, {"m", "Bu ödülü zaten aldın."}, {"m_k", json::array()}});
    step(2);
    EXPECT_FALSE(screen->_bekle);
    ASSERT_NE(screen->claim_button(2), nullptr);
    EXPECT_FALSE(screen->claim_button(2)->is_disabled());
    EXPECT_EQ(out("yol_al").size(), c.online ? 1u : 0u);
    screen->_close();
    step(30);
  }
}

}  // namespace
