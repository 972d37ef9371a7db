// The liar's interface: the vote board, the tally, the mood and the messages it survives.
#include <limits>

#include "scripts/modlar/yalanci_ui.h"
#include "tests/scripts/modlar/mode_fixture.h"

namespace volkaro::test {
namespace {

// Tests run against a YalanciUI that is hosted once per test. The base SetUp runs first because
// host() builds on what it prepares. The player on this screen has id 1, as the expected results
// below show, so that id gets no vote button.
struct YalanciTest : ModeFixture {
  void SetUp() override {
    ModeFixture::SetUp();
    host("yalanci");
  }
  // The cast gives null when g->mod holds another type. The tests use the result unchecked, so
  // they rely on SetUp having hosted this mode. Looking it up per call avoids keeping a pointer to
  // a mode that was replaced.
  YalanciUI* m() const { return dynamic_cast<YalanciUI*>(g->mod.get()); }
  void honest() { secret({{"yalanci", false}, {"esya", "kovboy"}, {"esya_ad", "Kovboy şapkası"}}); }
  void vote_phase(json players = {1, 2, 3, 4}) { state("oylama", {{"players", players}, {"oy_veren", 0}}); }
};

TEST_F(YalanciTest, VoteBoardLayoutFollowsTheNumberOfOthers) {
  struct Case {
    int others, columns;
    float w, h;
  };
  // Two rules meet in these numbers: four columns narrow a button from 220 to 166, and a second
  // row lowers it from 200 to 150. Four others still fit one row (166 x 200), five break into rows
  // of three (220 x 150), and seven need both reductions (166 x 150).
  const Case cases[] = {{1, 1, 220, 200}, {2, 2, 220, 200}, {3, 3, 220, 200}, {4, 4, 166, 200},
                        {5, 3, 220, 150}, {6, 3, 220, 150}, {7, 4, 166, 150}};
  for (const auto& c : cases) {
    const auto l = YalanciUI::vote_layout(c.others);
    EXPECT_EQ(l.columns, c.columns) << c.others;
    EXPECT_FLOAT_EQ(l.w, c.w) << c.others;
    EXPECT_FLOAT_EQ(l.h, c.h) << c.others;
  }
  // The board itself: one button per other player, in the order of the players.
  honest();
  // The ids are shuffled and include the local player's 1. Eight players less that one leave seven
  // buttons in four columns, and the second button is oy_7 because 1 is skipped, not because the
  // ids were sorted.
  vote_phase({3, 1, 7, 5, 2, 4, 6, 8});
  m()->open_board();
  ASSERT_TRUE(m()->_votes);
  EXPECT_EQ(m()->_votes->get_columns(), 4);
  ASSERT_EQ(m()->_votes->get_child_count(), 7);
  EXPECT_EQ(m()->_votes->get_child(0)->get_name(), "oy_3");
  EXPECT_EQ(m()->_votes->get_child(1)->get_name(), "oy_7");
}

TEST_F(YalanciTest, TheBoardOpensByItselfUnlessAVoteCameFirst) {
  honest();
  vote_phase();
  EXPECT_TRUE(g->_write_btn->is_visible());
  // A hundred frames of 0.02 s make 2 s, enough to pass the 1.5 s delay.
  frames(100, 0.02);
  ASSERT_TRUE(open(m()->panel)) << "opened 1.5 s into the vote";
  auto* b = dynamic_cast<eng::Button*>(named(m()->panel.get(), "oy_3"));
  ASSERT_NE(b, nullptr);
  b->pressed.emit();
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"oy", 3}}));
  EXPECT_EQ(m()->voted, 3);
  EXPECT_FALSE(open(m()->panel));
  EXPECT_EQ(m()->banner().first, "OYUN: OYUNCU 3");
  // The event carries just the new count. The 4 in "2/4" comes from the player list of the state
  // sent earlier.
  event("oy", {{"oy_veren", 2}});
  EXPECT_EQ(m()->banner().second, "2/4 oy");

  // The next game's vote: a vote through the main button within the 1.5 s keeps the board shut.
  state("anons", {{"players", {1, 2, 3, 4}}});
  // The new phase has to wipe the earlier vote for 3, or the next vote would start as already
  // cast.
  EXPECT_EQ(m()->voted, 0);
  vote_phase();
  m()->open_board();
  // No frame has run since the vote phase began, so the opening delay is still pending here. The 2
  // s that follow run past it, and the vote must hold the board closed.
  m()->_vote(2);
  frames(100, 0.02);
  EXPECT_FALSE(open(m()->panel));
}

TEST_F(YalanciTest, TallyRowsSortByCountAndMarkTheLiar) {
  honest();
  // Two of the five entries survive: "x" is no id, "2" is a string and 1.5 is no whole number.
  // Player 3 comes first with two votes although "5" is written before it, and the second
  // argument, 3, puts the liar mark on that row.
  const json rows = m()->tally_rows({{"5", 1}, {"3", 2}, {"x", 4}, {"7", "2"}, {"9", 1.5}}, 3);
  ASSERT_EQ(rows.size(), 2u) << "entries that are no id and count are left out";
  EXPECT_EQ(rows[0]["a"], "2 OY");
  EXPECT_EQ(rows[0]["b"], "Oyuncu 3");
  EXPECT_EQ(rows[0]["c"], "YALANCI");
  EXPECT_EQ(rows[1]["a"], "1 OY");
  EXPECT_EQ(rows[1]["b"], "Oyuncu 5");
  EXPECT_EQ(rows[1]["c"], "");
  EXPECT_TRUE(m()->tally_rows("hepsi", 3).empty());
}

TEST_F(YalanciTest, MoodFollowsTheRole) {
  struct Case {
    bool liar, caught;
    int mood;
  };
  // Being caught matters to the liar alone: -1 when caught, 1 when not. Other players get 0 either
  // way.
  for (const Case c : {Case{true, true, -1}, Case{true, false, 1}, Case{false, true, 0}, Case{false, false, 0}})
    EXPECT_EQ(YalanciUI::mood(c.liar, c.caught), c.mood) << c.liar << c.caught;
  honest();
  vote_phase();
  result({{"yakalandi", true}, {"yalanci", 1}, {"yalanci_ad", "ali"}, {"oylar", {{"1", 2}}},
          {"cogunluk", "Kovboy şapkası"}, {"farkli", "Bere"}});
  ASSERT_NE(round_end(), nullptr);
  // "ali" becomes "ALİ" with a dotted capital, so the name is upper-cased by the Turkish rule.
  EXPECT_EQ(round_end()->head, "YALANCI ALİ YAKALANDI!");
  EXPECT_EQ(round_end()->mood, -1) << "player 1 was the liar and got caught";
  ASSERT_EQ(round_end()->lines.size(), 1u);
  EXPECT_EQ(round_end()->lines[0], "Herkeste: Kovboy şapkası   ·   Onda: Bere");
  EXPECT_FALSE(g->_write_btn->is_visible());
}

TEST_F(YalanciTest, WithoutASecretTheLockerTheMarkerAndTheBoardAreAbsent) {
  state("telefon", {{"players", {1, 2}}});
  EXPECT_FALSE(m()->hedef(false).has_value());
  state("oylama", {{"players", {1, 2}}});
  EXPECT_FALSE(m()->tahta_var());
  m()->open_board();
  EXPECT_FALSE(open(m()->panel));
  m()->show_card();
  EXPECT_FALSE(open(m()->card));
  state("anons", {{"players", {1, 2}}});
  // The secret arrives after the phase here, so the card has to open on the secret itself and not
  // just on a phase change.
  honest();
  EXPECT_TRUE(open(m()->card)) << "the secret shows the role card";
  const auto h = m()->hedef(false);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->name, "dolap");
  EXPECT_EQ(m()->banner(), std::make_pair(std::string("DOLABINA BAK"), std::string("Sol duvar")));
  // Once the locker has been looked into, the banner moves from the instruction to the item and
  // the marker goes away.
  m()->seen = true;
  EXPECT_EQ(m()->banner(), std::make_pair(std::string("EŞYAN"), std::string("Kovboy şapkası")));
  EXPECT_FALSE(m()->hedef(false).has_value());
}

TEST_F(YalanciTest, MalformedMessagesChangeNothingAndThrowNothing) {
  // JSON text has no way to write NaN, so the value is built directly as a double.
  const json nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NO_THROW(secret({{"yalanci", "evet"}, {"esya", 5}, {"esya_ad", nullptr}}));
  EXPECT_FALSE(m()->liar());
  EXPECT_EQ(m()->item(), "?");
  EXPECT_NO_THROW(state("oylama", {{"players", {"2", nullptr, 1.5, 3}}, {"oy_veren", nan}}));
  // Bad entries are dropped one by one and the rest of the list is kept: of "2", null, 1.5 and 3,
  // the 3 remains.
  EXPECT_EQ(m()->state["players"], json::array({3}));
  EXPECT_EQ(m()->state["oy_veren"], 0);
  for (const json& e : {json{{"oy_veren", "3"}}, json{{"oy_veren", nullptr}}, json{{"oy_veren", nan}}}) {
    EXPECT_NO_THROW(event("oy", e));
    EXPECT_EQ(m()->state["oy_veren"], 0) << e.dump();
  }
  EXPECT_NO_THROW(g->on_event({{"t", "olay"}, {"task", "yalanci"}, {"tur", nullptr}}));
  // Here yakalandi is the number 1, not a boolean, so it reads as not caught and the headline says
  // the liar got away. The numeric name turns into "?", and an array in place of the vote object
  // gives no rows.
  EXPECT_NO_THROW(result({{"yakalandi", 1}, {"yalanci", "4"}, {"yalanci_ad", 7}, {"oylar", {1, 2}},
                          {"cogunluk", nullptr}}));
  ASSERT_NE(round_end(), nullptr);
  EXPECT_EQ(round_end()->head, "YALANCI ? KAÇTI!");
  EXPECT_TRUE(round_end()->items.empty());
  EXPECT_EQ(round_end()->mood, 0);
}

TEST_F(YalanciTest, EveryTextShownHasItsEnglish) {
  english();
  state("anons", {{"players", {1, 2, 3}}});
  secret({{"yalanci", true}, {"esya", "bere"}, {"esya_ad", "Bere"}});
  (void)m()->banner();
  (void)m()->help_rows();
  state("telefon", {{"players", {1, 2, 3}}});
  // The item card is opened once as the liar and once more after honest(), since the two roles can
  // show different texts.
  m()->_item_card();
  frames(30, 0.02);
  m()->close_card();
  honest();
  m()->_item_card();
  vote_phase({1, 2, 3});
  frames(100, 0.02);
  m()->_vote(2);
  frames(60, 0.02);
  result({{"yakalandi", false}, {"yalanci", 2}, {"yalanci_ad", "Oyuncu 2"}, {"oylar", {{"2", 1}, {"3", 2}}},
          {"cogunluk", "Bere"}, {"farkli", "Kovboy şapkası"}});
  frames(5);
  EXPECT_EQ(round_end()->head, "LIAR OYUNCU 2 GOT AWAY!");
  // The lookup uses the source strings, so the counter is checked as the pattern "%d/%d oy" and
  // not as a filled-in text such as "2/4 oy".
  for (const char* k : {"DOLABINA BAK", "Sol duvar", "YALANCISIN", "EŞYAN", "Oyla", "Dolabı aç", "Dolabı kapat",
                        "Dolabındaki eşyaya bak", "Biri farklı: konuş, onu bul", "Süre bitince yalancıyı oyla",
                        "YALANCIYI SEÇ", "%d/%d oy", "Ayna sol duvarda.", "OYLA", "YALANCI", "Bere"})
    EXPECT_TRUE(eng::TranslationServer::get().has_translation(k)) << k;
  EXPECT_EQ(missing({"Oyuncu 2", "Oyuncu 3"}), "");
}

}  // namespace
}  // namespace volkaro::test
