// Who's who's interface: the phone book of lines, the matching board and its chooser, the calls'
// bookkeeping, the result per line and the messages it survives.
#include <limits>

#include "scripts/modlar/kimkim_ui.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/modlar/mode_fixture.h"

namespace volkaro::test {
namespace {

// Drives the line-matching mode through messages alone: each test hosts the mode, feeds it state,
// secret, event or result payloads, then reads its fields, its widgets and the decisions it hands
// back. Two kinds of id meet here: player ids, where this player is 1, and phone ids, which are
// 100 plus the line number. The matches run from line to player. An "anons" state starts a new
// game and empties the matches and calls, so a test delivers it before it picks or calls.
struct KimkimTest : ModeFixture {
  void SetUp() override {
    ModeFixture::SetUp();
    host("kimkim");
  }
  KimkimUI* m() const { return dynamic_cast<KimkimUI*>(g->mod.get()); }
  // This player holds line `own` of `n`; the candidates are players 2..n.
  void lines(int n, int own) {
    // The candidates leave out player 1, so n lines give n - 1 of them: lines(4, 3) offers players
    // 2, 3 and 4.
    json c = json::array();
    for (int i = 2; i <= n; ++i) c.push_back({{"id", i}, {"ad", "Aday " + std::to_string(i)}});
    state("anons", {{"players", json::array()}, {"toplam", n}, {"kaydeden", 0}});
    secret({{"hat", own}, {"toplam", n}, {"adaylar", c}});
  }
  static std::string text_of(eng::Button* b) {
    // A missing button or label reads as an empty string, so a wrong screen fails the comparison
    // instead of crashing the run.
    eng::Label* l = b ? UI::label_of(b) : nullptr;
    return l ? l->get_text() : "";
  }
};

TEST_F(KimkimTest, ThePhoneBookHoldsTheOtherLinesAndCallersShowAsLines) {
  lines(5, 3);
  const json book = m()->contacts();
  ASSERT_EQ(book.size(), 4u);
  const int ids[] = {101, 102, 104, 105};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(book[i]["id"], ids[i]);
    EXPECT_EQ(book[i]["name"], "Hat " + std::to_string(ids[i] - 100));
  }
  // The hidden caller 99 gets a mask, and the own line still has a name although the book omits
  // it. 5 and 100 lie outside 101 to 105 and give an empty name.
  const std::pair<int, const char*> names[] = {{99, "****"}, {103, "Hat 3"}, {101, "Hat 1"}, {5, ""}, {100, ""}};
  for (const auto& [id, name] : names) EXPECT_EQ(m()->contact_name(id), name) << id;
  const auto h = m()->hedef(false);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->name, "telefon");
  EXPECT_FALSE(m()->hedef(true).has_value()) << "no marker after the first call";
}

TEST_F(KimkimTest, BoardLayoutFollowsTheNumberOfLines) {
  struct Case {
    int n, columns, v_sep;
    float w, h;
    bool arrows;
  };
  // Four lines fit in one column; from five on there are two. At eight lines the four rows take 4
  // * 66 + 3 * 4 = 276, against 318 with the usual height and gap.
  for (const Case c : {Case{4, 1, 10, 320, 72, true}, Case{5, 2, 10, 240, 72, false}, Case{6, 2, 10, 240, 72, false},
                       Case{8, 2, 4, 240, 66, false}}) {
    SCOPED_TRACE(c.n);
    const auto l = KimkimUI::board_layout(c.n);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.v_sep, c.v_sep);
    EXPECT_FLOAT_EQ(l.button_w, c.w);
    EXPECT_FLOAT_EQ(l.button_h, c.h);
    EXPECT_EQ(l.arrows, c.arrows);
    lines(c.n, 1);
    m()->open_board();
    ASSERT_TRUE(m()->_grid);
    EXPECT_EQ(m()->_grid->get_columns(), c.columns);
    // The board is opened again on every pass, so the count also shows that no rows of the
    // previous size are left in the grid.
    EXPECT_EQ(m()->_grid->get_child_count(), c.n);
    ASSERT_TRUE(m()->_rows.at(1));
    EXPECT_TRUE(m()->_rows.at(1)->is_disabled()) << "the own line";
    EXPECT_EQ(text_of(m()->_rows.at(1).get()), "SEN");
    EXPECT_EQ(text_of(m()->_rows.at(2).get()), "?");
  }
}

TEST_F(KimkimTest, ACandidateMovesToTheLineChosenLastAndSavingSendsTheMatches) {
  lines(4, 3);
  state("telefon", {{"toplam", 4}});
  m()->open_board();
  m()->_save();
  ASSERT_EQ(decisions.size(), 1u);
  // Saving without a single match still sends a decision, with an empty object.
  EXPECT_EQ(decisions[0], (json{{"eslesme", json::object()}}));
  EXPECT_TRUE(m()->saved);
  EXPECT_EQ(m()->banner().first, "KAYDEDİLDİ");

  m()->_open_chooser(1, {});
  auto* cand = dynamic_cast<eng::Button*>(named(m()->_chooser.get(), "aday_2"));
  ASSERT_NE(cand, nullptr);
  cand->pressed.emit();
  EXPECT_FALSE(open(m()->_chooser));
  EXPECT_EQ(text_of(m()->_rows.at(1).get()), "Aday 2");
  EXPECT_FALSE(m()->saved) << "a change of a match";
  EXPECT_EQ(m()->banner().first, "ARA VE EŞLEŞTİR");

  m()->_open_chooser(2, {});
  // The button is looked up again because the first one belonged to the chooser that the pick
  // closed.
  cand = dynamic_cast<eng::Button*>(named(m()->_chooser.get(), "aday_2"));
  ASSERT_NE(cand, nullptr);
  EXPECT_FLOAT_EQ(cand->get_modulate().a, 0.5f) << "matched to another line";
  cand->pressed.emit();
  EXPECT_EQ(text_of(m()->_rows.at(1).get()), "?");
  EXPECT_EQ(text_of(m()->_rows.at(2).get()), "Aday 2");
  EXPECT_EQ(m()->picks, (std::map<int, int>{{2, 2}}));
  m()->_save();
  EXPECT_EQ(decisions.back(), (json{{"eslesme", {{"2", 2}}}}));

  m()->_open_chooser(2, {});
  dynamic_cast<eng::Button*>(named(m()->_chooser.get(), "bos"))->pressed.emit();
  // The empty choice erases the line's entry; it does not store a zero player.
  EXPECT_TRUE(m()->picks.empty());
  EXPECT_EQ(text_of(m()->_rows.at(2).get()), "?");

  // A new game's announcement forgets the matches and the calls.
  m()->picks = {{1, 2}};
  m()->called = {1};
  state("anons", {{"toplam", 4}});
  EXPECT_TRUE(m()->picks.empty());
  EXPECT_TRUE(m()->called.empty());
  EXPECT_FALSE(m()->saved);
}

TEST_F(KimkimTest, CallsWithALineAreTickedAndAHiddenCallerMarksNothing) {
  lines(4, 2);
  state("telefon", {{"toplam", 4}});
  m()->_on_call_connected(103);
  EXPECT_EQ(m()->called, (std::set<int>{3}));
  EXPECT_EQ(m()->_son_hat, 3);
  m()->_on_call_ended();
  EXPECT_EQ(m()->_son_hat, 0);
  m()->_on_call_connected(99);
  EXPECT_EQ(m()->called, (std::set<int>{3}));
  EXPECT_EQ(m()->_son_hat, 0);
  m()->open_board();
  EXPECT_NE(named(m()->panel.get(), "hat_3")->get_child(0)->get_name(), "ahize");
  EXPECT_EQ(named(m()->panel.get(), "hat_4")->get_child(0)->get_name(), "ahize");
  state("sonuc");
  m()->_on_call_connected(104);
  EXPECT_EQ(m()->called, (std::set<int>{3})) << "outside the game's phases";
}

TEST_F(KimkimTest, ResultCountsTheLinesMatchedRight) {
  lines(4, 3);
  const json hatlar = {{{"id", 4}, {"hat", 1}, {"ad", "Ali"}},
                       {{"id", 2}, {"hat", 2}, {"ad", "Veli"}},
                       {{"id", 1}, {"hat", 3}, {"ad", "Ben"}},
                       {{"id", 3}, {"hat", 4}, {"ad", "Can"}}};
  result({{"hatlar", hatlar}, {"ben", {{"tahmin", {{"1", 4}, {"2", 3}}}}}});
  TurSonu* t = round_end();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->head, "1 / 3 HAT BİLDİN");
  EXPECT_EQ(t->mood, 1);
  ASSERT_EQ(t->items.size(), 4u);
  const char* expected[] = {"DOĞRU", "YANLIŞ", "SEN", "BOŞ"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t->items[i]["c"], expected[i]) << i;
  EXPECT_EQ(t->items[0]["a"], "HAT 1");
  EXPECT_TRUE(t->items[2].value("me", false));
  ASSERT_EQ(t->lines.size(), 1u);
  EXPECT_EQ(t->lines[0], "Hatlar açıldı");

  // Guesses that are not an object count as none, so the lines still show but each one is blank.
  result({{"hatlar", hatlar}, {"ben", {{"tahmin", "hepsi"}}}});
  EXPECT_EQ(round_end()->head, "0 / 3 HAT BİLDİN");
  EXPECT_EQ(round_end()->mood, -1);
  EXPECT_EQ(round_end()->items[0]["c"], "BOŞ");
}

TEST_F(KimkimTest, MalformedMessagesChangeNothingAndThrowNothing) {
  // NaN is a number by JSON type, so a type check alone would let it through.
  const json nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NO_THROW(state("telefon", {{"toplam", "4"}, {"kaydeden", nan}}));
  EXPECT_EQ(m()->total(), 0);
  EXPECT_TRUE(m()->contacts().empty()) << "no lines known: the normal player list stays";
  // 2.5 is not whole and 1e9 is whole but too large, so both read as 0. The text id, the null and
  // the bare 4 are each dropped from the candidates.
  EXPECT_NO_THROW(secret({{"hat", 2.5}, {"toplam", 1e9}, {"adaylar", {{{"id", "2"}, {"ad", "x"}}, nullptr, 4}}}));
  EXPECT_EQ(m()->my_line(), 0);
  EXPECT_EQ(m()->total(), 0);
  EXPECT_TRUE(m()->secret["adaylar"].empty());
  EXPECT_NO_THROW(event("kaydetti", {{"kaydeden", "2"}}));
  EXPECT_EQ(m()->state["kaydeden"], 0);
  EXPECT_NO_THROW(m()->open_board());
  EXPECT_NO_THROW(m()->_open_chooser(1, {}));
  EXPECT_NO_THROW(result({{"hatlar", {{{"id", "1"}, {"hat", 1}}, {{"id", 2}, {"hat", nan}}, nullptr}}, {"ben", 3}}));
  ASSERT_NE(round_end(), nullptr);
  EXPECT_TRUE(round_end()->items.empty());
  // With all entries dropped the head must cope with zero lines.
  EXPECT_EQ(round_end()->head, "0 / 0 HAT BİLDİN");
}

TEST_F(KimkimTest, HarnessScreensStageTheBoardAndTheChooser) {
  lines(4, 3);
  state("telefon", {{"toplam", 4}});
  // Harness arguments arrive as text. Six lines replace the four set above and give five
  // candidates.
  EXPECT_TRUE(m()->test_ekran("kimkim", {{"toplam", "6"}, {"aradi", "1"}}));
  EXPECT_EQ(m()->total(), 6);
  EXPECT_EQ(m()->secret["adaylar"].size(), 5u);
  EXPECT_EQ(m()->called, (std::set<int>{1, 4}));
  ASSERT_TRUE(m()->_grid);
  EXPECT_EQ(m()->_grid->get_columns(), 2);
  EXPECT_TRUE(m()->test_ekran("secici", json::object()));
  // The chooser is checked a few frames after the request, not right after the call returns.
  frames(3);
  EXPECT_TRUE(open(m()->_chooser));
  EXPECT_FALSE(m()->test_ekran("bilinmeyen", json::object()));
}

TEST_F(KimkimTest, EveryTextShownHasItsEnglish) {
  english();
  lines(4, 3);
  (void)m()->banner();
  (void)m()->help_rows();
  frames(5);
  state("telefon", {{"toplam", 4}});
  (void)m()->banner();
  m()->open_board();
  m()->_open_chooser(1, {});
  frames(20, 0.02);
  m()->_save();
  (void)m()->banner();
  (void)m()->contacts();
  EXPECT_EQ(m()->contact_name(102), "Line 2");
  result({{"hatlar", {{{"id", 4}, {"hat", 1}, {"ad", "Ali"}}, {{"id", 1}, {"hat", 3}, {"ad", "Ben"}},
                      {{"id", 3}, {"hat", 4}, {"ad", "Can"}}}},
          {"ben", {{"tahmin", {{"1", 4}, {"4", 2}}}}}});
  frames(5);
  ASSERT_NE(round_end(), nullptr);
  EXPECT_EQ(round_end()->lines, std::vector<std::string>{"The lines are revealed"});
  for (const char* k : {"HATLAR DAĞITILDI", "KAYDEDİLDİ", "ARA VE EŞLEŞTİR", "Eşleştir", "İsim yok: Hat 1, Hat 2...",
                        "Sesler robot, yalan serbest", "Hangi hat kim: tahtada eşleştir", "EŞLEŞTİR", "ARA",
                        "Duyduğun sesi eşleştir", "DOĞRU", "YANLIŞ", "BOŞ", "Boş", "Kaydet", "SENİN HATTIN"})
    EXPECT_TRUE(eng::TranslationServer::get().has_translation(k)) << k;
  // Names of people are data and have no translation, so they are exempt; anything else reported
  // makes the string non-empty.
  EXPECT_EQ(missing({"Aday 2", "Aday 3", "Aday 4", "Ali", "Ben", "Can"}), "");
}

}  // namespace
}  // namespace volkaro::test
