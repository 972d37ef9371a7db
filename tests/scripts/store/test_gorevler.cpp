// The quests and achievements screen on a scripted account socket: the streak row's days, goal
// rows capped at their goal, the achievements' ranking, the countdown to the UTC+3 midnight on a
// fake clock, and claims that name their quest and wait for the next record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/store/gorevler.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;

namespace {

using volkaro::test::FakeLink;
using volkaro::test::Wire;
using Gun = Gorevler::Gun;

// Builds one quest or achievement record. ilerleme and hedef are stored exactly as given, so a
// test can pass progress above the goal (5 of 3) or a goal of 0.
json entry(const std::string& k, int ilerleme, int hedef, bool alindi = false, int odul = 10) {
  return {{"k", k}, {"ad", "Görev " + k}, {"hedef", hedef}, {"ilerleme", ilerleme}, {"odul", odul}, {"alindi", alindi}};
}

// Each link the account opens gets its own Wire, shared between the FakeLink and this list, so a
// test can still feed and read the socket after the account has taken the link. The clock counts
// milliseconds and moves only when a test moves it.
struct QuestsScreen : volkaro::test::UiFixture {
  std::vector<std::shared_ptr<Wire>> wires;
  std::uint64_t now = 1000;
  Account* acc = nullptr;
  Profile* profile = nullptr;
  Gorevler* screen = nullptr;

  // The hooks go in before the Account exists: start() opens the link through link_factory, and
  // wires.back() a few lines down needs that wire to be there. The step after OPEN lets the
  // account notice the new state.
  void SetUp() override {
    UiFixture::SetUp();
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
  // Both hooks are static and capture this fixture, so they are cleared before it goes away;
  // otherwise the next Account would call into a dead object.
  void TearDown() override {
    Account::link_factory = nullptr;
    Account::saat = nullptr;
    UiFixture::TearDown();
  }
  // Moves the clock before the frame runs, so code in the frame already reads the later time.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      now += 16;
      tree.iteration(1.0 / 60.0);
    }
  }
  // Delivers one economy record by both routes: straight into the profile, and over the wire to
  // the account, which reads it in the step that follows. Fields in extra replace the defaults, so
  // a test names just what matters to it.
  void economy(json extra) {
    json e = {{"t", "ekonomi"}, {"elmas", 0}, {"seri", 0}, {"gunluk_hazir", false}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    profile->apply_economy(e);
    wires.back()->in.push_back(e.dump());
    step(1);
  }
  // The account, profile and tab are set before the screen enters the tree, so they are in place
  // for its first build. The tree owns the screen afterwards; the member is a plain pointer.
  void open(int tab = 0) {
    auto g = std::make_unique<Gorevler>();
    g->account = acc;
    g->profile = profile;
    g->tab = tab;
    screen = tree.get_root()->add_child(std::move(g));
    step(2);
  }
  // Returns the messages of type t sent on the newest link, in sending order. Nothing is removed,
  // so a later call sees the earlier messages again.
  std::vector<json> out(const std::string& t) const {
    std::vector<json> v;
    for (const auto& s : wires.back()->out)
      if (json m = json::parse(s); m.value("t", "") == t) v.push_back(m);
    return v;
  }
};

// seri counts the days already collected, and a ready gift marks the day after them. At 9 with a
// gift the done days are held at 6, which leaves day 7 for TODAY.
TEST(QuestRules, StreakDays) {
  const Gun D = Gun::DONE, T = Gun::TODAY, C = Gun::COMING;
  struct Case {
    int seri;
    bool ready;
    std::array<Gun, 7> days;
  };
  const Case cases[] = {
      {3, true, {D, D, D, T, C, C, C}},   // day 4 is today's gift
      {3, false, {D, D, D, C, C, C, C}},  // taken already: nothing today
      {9, true, {D, D, D, D, D, D, T}},   // the streak never runs past day 7
      {0, false, {C, C, C, C, C, C, C}},
      {0, true, {T, C, C, C, C, C, C}},
  };
  for (const Case& c : cases) EXPECT_EQ(Gorevler::gunler(c.seri, c.ready), c.days) << c.seri << " " << c.ready;
  EXPECT_EQ(Gorevler::gun_odulu(4), 6);
  EXPECT_EQ(Gorevler::gun_odulu(7), 9);
}

// Unclaimed entries rank by the share of the goal reached, not by the raw count: yarim at 1/2 =
// 0.5 comes before dort at 4/10 = 0.4 although 4 is more than 1. The claimed entry with goal 0
// would make that share a division by zero.
TEST(QuestRules, AchievementsRankClaimableThenProgressThenClaimed) {
  const json list = json::array(
      {entry("alinmis", 10, 10, true), entry("dort", 4, 10), entry("hazir", 3, 3), entry("yarim", 1, 2),
       entry("sifir_hedef", 0, 0, true)});
  std::vector<std::string> order;
  for (const json& e : Gorevler::sirali(list)) order.push_back(e["k"]);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"hazir", "yarim", "dort"}));
  // The claimed ones come last, in any order.
  EXPECT_TRUE((order[3] == "alinmis" && order[4] == "sifir_hedef") || (order[3] == "sifir_hedef" && order[4] == "alinmis"));
}

TEST_F(QuestsScreen, StreakRowFollowsTheRecordAndTheGift) {
  struct Case {
    int seri;
    bool ready;
    bool button;
    const char* line;  // the line under the title
  };
  const Case cases[] = {{3, true, true, "Seri: 3 gün"},
                        {3, false, false, "Seri: 3 gün"},
                        {9, true, true, "Seri: 9 gün"},
                        {0, false, false, "Her gün gir, ödül büyüsün"}};
  int asked = 0;
  // Connected once for all rounds, so the counter is reset at the top of each round instead.
  profile->daily_requested.connect([&] { ++asked; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seri);
    asked = 0;
    economy({{"seri", c.seri}, {"gunluk_hazir", c.ready}});
    open();
    EXPECT_EQ(screen->_gun_durum, Gorevler::gunler(c.seri, c.ready));
    EXPECT_EQ(screen->_gunluk_btn != nullptr, c.button);
    auto* row = screen->find_child("seri");
    ASSERT_NE(row, nullptr);
    bool found = false;
    // Walks all descendants of the row with a stack, so the check holds wherever in the row the
    // label sits.
    std::vector<eng::Node*> todo{row};
    while (!todo.empty()) {
      eng::Node* n = todo.back();
      todo.pop_back();
      if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == c.line) found = true;
      for (eng::Node* k : n->get_children()) todo.push_back(k);
    }
    EXPECT_TRUE(found) << c.line;
    if (c.button) {
      screen->_gunluk_btn->pressed.emit();
      EXPECT_TRUE(screen->_gunluk_btn->is_disabled());
      EXPECT_EQ(asked, 1);
    }
    // The closing screen gets 30 frames, about half a second, before the next round opens another
    // one in the same tree.
    screen->_close();
    step(30);
  }
}

// Text and fill are both capped: 5 of 3 shows 3 / 3 and a full bar. A goal of 0 gives an empty bar
// rather than a division by zero, yet its quest is claimable, since 0 has reached 0.
TEST_F(QuestsScreen, ProgressAboveTheGoalShowsTheGoal) {
  economy({{"gorevler", json::array({entry("mac", 5, 3), entry("ara", 2, 5), entry("kasa", 0, 0)})}});
  open();
  ASSERT_EQ(screen->_satirlar.size(), 3u);
  struct Case {
    int row;
    const char* text;
    float fill;
    bool button;
  };
  const Case cases[] = {{0, "3 / 3", 1.0f, true}, {1, "2 / 5", 0.4f, false}, {2, "0 / 0", 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto* bar = dynamic_cast<UI::Cubuk*>(screen->_satirlar[c.row].kutu->find_child("ilerleme"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), c.text);
    EXPECT_FLOAT_EQ(bar->value(), c.fill);
    EXPECT_EQ(screen->_satirlar[c.row].button != nullptr, c.button);
  }
  // Two claimable quests: the tab's badge says so.
  EXPECT_EQ(Gorevler::alinabilir_sayisi(acc->eco["gorevler"]), 2);
}

// The time left is a day less the seconds already passed since midnight in UTC+3. For day +
// 20:59:59 the local time is 23:59:59, which leaves one second; exactly at midnight a whole day is
// left, so the text is 24:00:00 and not 00:00:00.
TEST_F(QuestsScreen, CountdownToMidnightInUtcPlusThree) {
  economy({{"gorevler", json::array({entry("mac", 0, 3)})}});
  struct Case {
    std::uint64_t unix_s;
    const char* text;
  };
  // 2026-03-01 20:59:59 UTC is 23:59:59 in UTC+3.
  const std::uint64_t day = 1772323200;  // 2026-03-01 00:00:00 UTC
  const Case cases[] = {{day + 20 * 3600 + 59 * 60 + 59, "00:00:01"},
                        {day + 21 * 3600, "24:00:00"},
                        {day + 21 * 3600 + 1, "23:59:59"},
                        {day, "21:00:00"}};  // 03:00 in UTC+3
  open();
  for (const Case& c : cases) {
    now = c.unix_s * 1000 - 16;  // the next frame reads this very second
    step(1);
    ASSERT_NE(screen->_sayac, nullptr);
    EXPECT_EQ(screen->_sayac->get_text(), c.text) << c.unix_s;
    EXPECT_EQ(Gorevler::kalan_yaz(static_cast<std::int64_t>(c.unix_s)), c.text);
  }
  // The achievements tab has no countdown.
  screen->_select_tab(1);
  EXPECT_EQ(screen->_sayac, nullptr);
}

TEST_F(QuestsScreen, ClaimsNameTheirQuestAndWaitForTheNextRecord) {
  economy({{"gorevler", json::array({entry("mac", 0, 3), entry("kazan", 1, 1)})},
           {"basarimlar", json::array({entry("mac1", 1, 1), entry("sv10", 3, 10)})}});
  open();
  ASSERT_NE(screen->_satirlar[1].button, nullptr);
  eng::Button* b = screen->_satirlar[1].button;
  b->pressed.emit();
  b->pressed.emit();  // a second press of the disabled button sends nothing
  auto sent = out("gorev_al");
  ASSERT_EQ(sent.size(), 1u);
  // i is the quest's place in the record's list and k its key; kazan is the second entry, hence 1.
  EXPECT_EQ(sent[0], json({{"t", "gorev_al"}, {"i", 1}, {"k", "kazan"}}));
  EXPECT_TRUE(b->is_disabled());
  step(10);
  EXPECT_TRUE(screen->_satirlar[1].button->is_disabled());  // no answer, no rebuild
  const int builds = screen->builds;
  // The same record with kazan now claimed. The rows are built anew from it, so the checks below
  // go through _satirlar again and no longer use b.
  economy({{"gorevler", json::array({entry("mac", 0, 3), entry("kazan", 1, 1, true)})},
           {"basarimlar", json::array({entry("mac1", 1, 1), entry("sv10", 3, 10)})}});
  EXPECT_EQ(screen->builds, builds + 1);
  EXPECT_TRUE(screen->_satirlar[1].alindi);
  EXPECT_EQ(screen->_satirlar[1].button, nullptr);

  screen->_select_tab(1);
  ASSERT_EQ(screen->_satirlar.size(), 2u);
  EXPECT_EQ(screen->_satirlar[0].k, "mac1");
  screen->_satirlar[0].button->pressed.emit();
  // An achievement is claimed by key alone. Its tab is ranked, so a row's place need not match the
  // place in the record.
  EXPECT_EQ(out("basarim_al").back(), json({{"t", "basarim_al"}, {"k", "mac1"}}));
}

}  // namespace
