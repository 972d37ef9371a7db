// The average-number game's interface: the keypad, the number format, the staged reveal and the
// per-hand result, fed with the server's messages.
#include <cmath>
#include <limits>

#include "engine/core/i18n.h"
#include "scripts/modlar/ortalama_ui.h"
#include "tests/scripts/modlar/mode_fixture.h"

namespace volkaro::test {
namespace {

// Plays the number game's interface from the server's side: write phases open the keypad, a
// "goster" event starts the timed reveal and a result closes the match. The typed text and the
// confirmed number are kept apart, in number and saved, and many checks rest on that difference.
// Time passes only through frames(count, seconds), so the waits below are exact products of the
// two.
struct OrtalamaTest : ModeFixture {
  void SetUp() override {
    ModeFixture::SetUp();
    host("ortalama");
  }
  OrtalamaUI* m() const { return dynamic_cast<OrtalamaUI*>(g->mod.get()); }
  void write_phase(const std::string& ph = "yaz1") { state(ph, {{"players", {1, 2, 3}}, {"yazan", 0}}); }
  json goster(int n) {
    json list = json::array();
    // The numbers are 10, 20, 30 and so on, while average and target stay at 15 and 7.5. They
    // agree only for n = 2; for other sizes the test shows that the interface prints what was sent
    // and does not recompute it.
    for (int i = 1; i <= n; ++i) list.push_back({{"id", i}, {"ad", "P" + std::to_string(i)}, {"sayi", 10 * i}});
    return {{"el", 1}, {"sayilar", list}, {"ortalama", 15}, {"hedef", 7.5}, {"kazananlar", {1}}};
  }
};

TEST_F(OrtalamaTest, KeypadSequencesGiveTheDigitsAndTheDisplaySize) {
  struct Case {
    std::vector<std::string> keys;
    std::string number;
    int size;
  };
  // A leading zero is replaced by the next digit, a seventh digit is ignored and deleting from an
  // empty number does nothing. The font shrinks with length: 150 up to three digits, 112 at four,
  // 84 at six.
  const Case cases[] = {
      {{"0", "7"}, "7", 150},
      {{"0", "0"}, "0", 150},
      {{"1", "2", "3", "4", "5", "6", "7"}, "123456", 84},
      {{"1", "2", "3", "4"}, "1234", 112},
      {{"1", "2", "3"}, "123", 150},
      {{"4", "2", "sil", "sil", "sil"}, "", 150},
  };
  write_phase();
  for (const auto& c : cases) {
    m()->open_board();
    // All cases share one write phase, and reopening the keypad keeps what was typed, so the
    // number is emptied by hand.
    m()->number.clear();
    for (const auto& k : c.keys) m()->_key(k);
    EXPECT_EQ(m()->number, c.number);
    ASSERT_TRUE(m()->_display);
    EXPECT_EQ(m()->_display->get_text(), c.number.empty() ? "_" : c.number);
    EXPECT_EQ(m()->_display->get_font_size(), c.size) << c.number;
  }
}

TEST_F(OrtalamaTest, ConfirmSendsTheNumberWritesTheBoardAndClosesHalfASecondLater) {
  write_phase();
  ASSERT_TRUE(open(m()->panel)) << "a write phase opens the keypad";
  EXPECT_EQ(board.back(), "") << "and clears the own board";
  m()->_key("onay");
  EXPECT_TRUE(decisions.empty()) << "nothing typed, nothing sent";
  EXPECT_EQ(m()->_hint->get_text(), "Bir sayı yaz!");
  // Zero is a valid number and differs from nothing typed; that is why an unsent number is marked
  // by -1 and not by 0.
  m()->_key("0");
  m()->_key("onay");
  ASSERT_EQ(decisions.size(), 1u);
  EXPECT_EQ(decisions[0], (json{{"sayi", 0}}));
  // No frame has run since the first confirm, so the keypad is still open and a second number can
  // replace the 0.
  for (const char* k : {"sil", "2", "6", "onay"}) m()->_key(k);
  EXPECT_EQ(decisions.back(), (json{{"sayi", 26}}));
  EXPECT_EQ(board.back(), "26");
  EXPECT_EQ(m()->banner().first, "TAHTADA: 26");
  // 40 * 0.02 = 0.8 s, past the half second after which the panel closes.
  frames(40, 0.02);
  EXPECT_FALSE(open(m()->panel)) << "closed 0.5 s after the confirm";

  // Typing without confirming keeps the number sent on the board and in the banner.
  m()->open_board();
  // Two deletions remove 26 and leave 5 as a draft. The board and banner follow the confirmed
  // number, the display follows the draft.
  for (const char* k : {"sil", "sil", "5"}) m()->_key(k);
  m()->close_panel();
  EXPECT_EQ(m()->banner().first, "TAHTADA: 26");
  EXPECT_EQ(board.back(), "26");
  m()->open_board();
  EXPECT_EQ(m()->_display->get_text(), "5");
  EXPECT_EQ(m()->_hint->get_text(), "Tahtada: 26");

  // The same phase again resets nothing; the next hand does.
  write_phase();
  EXPECT_EQ(m()->number, "5");
  write_phase("yaz2");
  EXPECT_EQ(m()->number, "");
  EXPECT_EQ(m()->saved, -1);
  state("goster2", {{"players", {1, 2, 3}}});
  m()->open_board();
  EXPECT_FALSE(open(m()->panel)) << "no keypad outside a write phase";
  EXPECT_FALSE(m()->tahta_var());
}

TEST_F(OrtalamaTest, NumbersAreWholeOrOneDecimal) {
  // 7.96 rounds to 8.0 and keeps its decimal because the value itself is not whole. A millionth
  // above 1000000 counts as whole, and NaN becomes 0.
  const std::pair<double, const char*> cases[] = {
      {15, "15"}, {7.5, "7.5"}, {7.96, "8.0"}, {8.34, "8.3"}, {0, "0"}, {1e6 + 1e-6, "1000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& [v, s] : cases) EXPECT_EQ(OrtalamaUI::_fmt(v), s) << v;
}

TEST_F(OrtalamaTest, RevealLaysOutThePairsAndEndsAfterItsSteps) {
  struct Case {
    int n;
    int columns;
  };
  // A pair takes two grid cells. Up to three pairs stand in one row, so three need 6 columns; from
  // four on there are two pairs to a row.
  for (const Case c : {Case{1, 2}, Case{3, 6}, Case{4, 4}, Case{5, 4}}) {
    SCOPED_TRACE(c.n);
    board.clear();
    state("goster1", {{"players", {1, 2, 3}}});
    event("goster", goster(c.n));
    ASSERT_TRUE(m()->_pairs);
    EXPECT_EQ(m()->_pairs->get_columns(), c.columns);
    EXPECT_EQ(m()->_pairs->get_child_count(), 2 * c.n);
    EXPECT_EQ(board.back(), "ORT 15 / 2 = 7.5");
    const double end = OrtalamaUI::reveal_length(c.n);
    EXPECT_NEAR(end, 0.28 * c.n + 1.35, 1e-9);
    // For three numbers the length is 0.28 * 3 + 1.35 = 2.19 s. The frames stop about 0.05 s short
    // of it, and ten more carry the clock past the end, so both sides of the limit are checked.
    frames(static_cast<int>((end - 0.05) / 0.01), 0.01);
    EXPECT_FALSE(m()->_reveal_done);
    frames(10, 0.01);
    EXPECT_TRUE(m()->_reveal_done);
    auto* who = dynamic_cast<eng::Label*>(named(m()->panel.get(), "kazananlar"));
    ASSERT_NE(who, nullptr);
    EXPECT_EQ(who->get_text(), "SEN");
  }
  event("goster", {{"sayilar", json::array()}, {"kazananlar", json::array()}});
  // Without numbers only the fixed 1.35 s remain, so 2 s is enough to finish.
  frames(200, 0.01);
  EXPECT_EQ(dynamic_cast<eng::Label*>(named(m()->panel.get(), "kazananlar"))->get_text(), "Kimse yazmadı");
  EXPECT_EQ(board.back(), "ORT 0 / 2 = 0") << "missing average and target show 0";
}

TEST_F(OrtalamaTest, ResultHeadCountsTheHandsWon) {
  // Player 1 is this player; a null for mine stands for a hand in which nothing was written.
  auto hand = [](int el, json winners, json mine) {
    return json{{"el", el}, {"hedef", 7.5}, {"sayilar", {{{"id", 1}, {"sayi", mine}}, {{"id", 2}, {"sayi", 9}}}},
                {"kazananlar", winners}};
  };
  write_phase();
  // Hand 1 is won alone, hand 2 lost and hand 3 shared with player 2. A shared win counts in full,
  // which gives 2.
  result({{"sonuclar", {hand(1, {1}, 8), hand(2, {2}, nullptr), hand(3, {1, 2}, 9)}}});
  TurSonu* t = round_end();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->head, "2 ELDE EN YAKIN SENDİN");
  EXPECT_EQ(t->mood, 1);
  ASSERT_EQ(t->items.size(), 3u);
  EXPECT_EQ(t->items[0]["a"], "EL 1");
  EXPECT_EQ(t->items[0]["b"], "Hedef: 7.5");
  EXPECT_EQ(t->items[0]["c"], "Sen: 8");
  EXPECT_EQ(t->items[0]["col"], "#5be37d");
  EXPECT_EQ(t->items[1]["c"], "Sen: -");
  EXPECT_NE(t->items[1]["col"], "#5be37d");
  EXPECT_FALSE(g->_write_btn->is_visible());

  result({{"sonuclar", {hand(1, {2}, 8)}}});
  t = round_end();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->head, "HİÇ EL KAZANAMADIN");
  EXPECT_EQ(t->mood, -1);
}

// Whatever a server sends, the game neither throws nor takes it as something it is not.
TEST_F(OrtalamaTest, MalformedMessagesChangeNothingAndThrowNothing) {
  // A number is confirmed first, so that the check of saved below can show it outlived every bad
  // message.
  write_phase();
  m()->_key("4");
  m()->_key("onay");
  const json nan = std::numeric_limits<double>::quiet_NaN();
  const json bad_events[] = {
      {{"tur", "yazdi"}, {"yazan", "3"}},
      {{"tur", "goster"}, {"sayilar", nullptr}, {"ortalama", nan}, {"hedef", "7"}, {"kazananlar", {"1", 1.5}}},
      {{"tur", "goster"}, {"sayilar", {{{"id", "2"}, {"sayi", 5}}, 7, nullptr}}, {"kazananlar", nullptr}},
      {{"tur", 5}},
      {{"tur", "bilinmeyen"}, {"x", nullptr}},
  };
  // The events go straight to the controller because the event kind itself is among the malformed
  // fields.
  for (const auto& e : bad_events) {
    json d = e;
    d["t"] = "olay";
    d["task"] = "ortalama";
    EXPECT_NO_THROW(g->on_event(d)) << d.dump();
    // 2.5 s per message runs past the end of a reveal of three entries, so steps that fire later
    // meet the bad data too.
    frames(5, 0.5);
  }
  EXPECT_EQ(m()->state["yazan"], 0) << "a count that is no number reads as none";
  EXPECT_EQ(m()->saved, 4);
  // A player list that is text counts as nobody, and NaN as nobody having written.
  EXPECT_NO_THROW(state("yaz1", {{"players", "hepsi"}, {"yazan", nan}}));
  EXPECT_EQ(m()->banner().second, "0/0 yazdı");
  EXPECT_NO_THROW(result({{"sonuclar", {nullptr, {{"el", "1"}, {"sayilar", 3}, {"kazananlar", {{"id", 1}}}}}}}));
  ASSERT_NE(round_end(), nullptr);
  EXPECT_EQ(round_end()->head, "HİÇ EL KAZANAMADIN");
  EXPECT_NO_THROW(result({{"sonuclar", "yok"}}));
}

TEST_F(OrtalamaTest, EveryTextShownHasItsEnglish) {
  english();
  state("anons", {{"players", {1, 2}}});
  m()->show_card();
  (void)m()->banner();
  (void)m()->help_rows();
  write_phase();
  // Confirming with nothing typed brings up the hint that asks for a number, a text the normal
  // path would not show.
  m()->_key("onay");
  m()->_key("9");
  m()->_key("onay");
  EXPECT_EQ(m()->banner().first, "ON THE BOARD: 9");
  EXPECT_EQ(m()->_hint->get_text(), "On the board: 9");
  (void)m()->banner();
  state("goster1", {{"players", {1, 2}}});
  event("goster", goster(2));
  frames(200, 0.01);
  // A reveal without numbers and a result without hands have texts of their own, so both variants
  // of each screen are visited.
  event("goster", {{"sayilar", json::array()}});
  frames(200, 0.01);
  result({{"sonuclar", {{{"el", 1}, {"hedef", 2}, {"sayilar", json::array()}, {"kazananlar", {1}}}}}});
  frames(5);
  result({{"sonuclar", json::array()}});
  frames(5);
  for (const char* k : {"Sayı yaz", "Gizlice bir sayı yaz", "Hedef: ortalamanın yarısı", "En yakın sayı kazanır",
                        "HAZIRLAN", "Bir sayı yaz", "SONUÇ", "SAYINI YAZ", "%d/%d yazdı"})
    EXPECT_TRUE(eng::TranslationServer::get().has_translation(k)) << k;
  EXPECT_EQ(missing({"P1", "P2"}), "");
}

}  // namespace
}  // namespace volkaro::test
