// The round-end screen: reveal pace, countdown, the one close, row sizing and the "SEN" card.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "scripts/round/tur_sonu.h"
#include "tests/scripts/ui_fixture.h"

using nlohmann::json;
using volkaro::test::UiFixture;

namespace {

// Column "a" counts from 1, so the rows differ only in their number.
json rows(int n) {
  json r = json::array();
  for (int i = 0; i < n; ++i) r.push_back({{"a", std::to_string(i + 1)}, {"b", "Oyuncu"}, {"c", "+1"}});
  return r;
}

}  // namespace

TEST(TurSonu, RevealWaitsFollowTheCountdownLength) {
  // The wait is a sixth of the countdown, held between 0.4 and 1.0: 3 / 6 = 0.5, 1 / 6 rises to
  // 0.4 and 12 / 6 falls to 1.0. A missing, zero or non-numeric length counts as no countdown and
  // gives 1.0, not the lower limit.
  const std::pair<json, float> cases[] = {{{{"sonuc_sure", 3}}, 0.5f},  {{{"sonuc_sure", 1}}, 0.4f},
                                          {{{"sonuc_sure", 6}}, 1.0f},  {{{"sonuc_sure", 12}}, 1.0f},
                                          {json::object(), 1.0f},        {{{"sonuc_sure", 0}}, 1.0f},
                                          {{{"sonuc_sure", "9"}}, 1.0f}};
  for (const auto& [d, k] : cases) EXPECT_FLOAT_EQ(TurSonu::bekleme(d), k) << d.dump();
}

TEST(TurSonu, ScoreMentionsLeaveTheMessageButADashInsideTheTextStays) {
  // A sign directly after a letter or digit belongs to the text, and that includes letters of more
  // than one byte such as the "ı" before "-7". The escaped bytes are the Unicode minus; the
  // literal is split so that the 2 is not read as part of the hex escape.
  const std::pair<const char*, const char*> cases[] = {
      {"+5 puan", ""},
      {"Harika (+5 puan)", "Harika"},
      {"(\xE2\x88\x92" "2)", ""},
      {"Kelimeyi bildin! (+2 puan)", "Kelimeyi bildin!"},
      {"Bilemedin -1 PUAN", "Bilemedin"},
      {"You got the word! (+2 points)", "You got the word!"},
      {"Missed -1 POINT", "Missed"},
      {"+ 4", ""},
      {"Skor 3-2 oldu", "Skor 3-2 oldu"},
      {"Ali-99 kazandı", "Ali-99 kazandı"},
      {"Çağrı-7 geldi", "Çağrı-7 geldi"},
      {"Tam 2 kişi bildi!", "Tam 2 kişi bildi!"},
      {"- eksi yok", "- eksi yok"}};
  for (const auto& [in, out] : cases) {
    const json d = {{"ben", {{"msg", in}}}};
    EXPECT_EQ(TurSonu::ben_mesaji(d), out) << in;
  }
  EXPECT_EQ(TurSonu::ben_mesaji({{"ben", "metin"}}), "") << "ben must be a record";
  EXPECT_EQ(TurSonu::ben_mesaji(json::object()), "");
}

TEST(TurSonu, RowsShareTheSpaceWithinTheirLimits) {
  struct Case {
    float avail;
    int n;
    float h;
    int fs;
  };
  // Gaps of 8 px come off first: (408 - 7 * 8) / 8 = 44. Heights stay within 34 and 52, so 300 px
  // for eight rows gives 30.5, raised to 34. The font is half the height but at least 18.
  const Case cases[] = {{600, 1, 52, 26}, {300, 8, 34, 18}, {8 * 44 + 56, 8, 44, 22}, {40, 1, 40, 20}};
  for (const auto& c : cases) {
    const auto [h, fs] = TurSonu::satir_olcu(c.avail, c.n);
    EXPECT_FLOAT_EQ(h, c.h) << c.avail << " " << c.n;
    EXPECT_EQ(fs, c.fs) << c.avail << " " << c.n;
  }
}

TEST(TurSonu, SetupKeepsEightRowsAndTwoNonEmptyDetailLines) {
  TurSonu s;
  // Setup alone fills these fields; the screen is not in a tree here. The ninth row and the third
  // non-empty line are dropped.
  s.setup({{"sonuc_sure", 2.2}}, 4, "BAŞLIK", TurSonu::GOLD, {"", "bir", "", "iki", "üç"}, rows(9), -1);
  EXPECT_EQ(s.items.size(), 8u);
  EXPECT_EQ(s.lines, (std::vector<std::string>{"bir", "iki"}));
  EXPECT_EQ(s.gosterilen, 3) << "the countdown rounds up";
  EXPECT_EQ(s.my_id, 4);
  EXPECT_EQ(s.mood, -1);
}

TEST_F(UiFixture, CountdownTicksAtThreeTwoOneAndClosesOnceAtZero) {
  auto s = std::make_unique<TurSonu>();
  s->setup({{"sonuc_sure", 4}, {"title", "KARA TAHTA"}, {"ben", {{"msg", "Kelimeyi bildin! (+2 puan)"}}},
            {"sonraki", "KISA DEVRE"}},
           1, "KALEM", TurSonu::GOLD, {"Ali tahtaya yazmıştı", "Senin tahminin: kalem"}, rows(1));
  // Taken before the move below, which hands ownership to the tree but leaves the object where it
  // is.
  TurSonu* t = s.get();
  int closed = 0;
  t->closed.connect(t, [&] { ++closed; });
  tree.get_root()->add_child(std::move(s));
  ASSERT_TRUE(t->sen_kart) << "the message without its score still shows";
  ASSERT_TRUE(t->sayac);
  EXPECT_EQ(t->sayac->get_text(), "4");
  EXPECT_EQ(t->satirlar->get_child_count(), 1);
  // The screen frees itself, so this reference, which turns false at that point, tells whether t
  // may still be used.
  eng::Ref<TurSonu> ref = t;
  // 210 frames are 3.5 s at 60 a second, half a second short of zero, so the counter still reads
  // 1.
  for (int i = 0; i < 60 * 3 + 30 && ref; ++i) frames(1);
  ASSERT_TRUE(ref);
  // The starting 4 makes no tick.
  EXPECT_EQ(t->tikler, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(t->sayac->get_text(), "1");
  EXPECT_FALSE(t->kapaniyor());
  // Crosses zero and leaves half a second for the fade. From here t may dangle, so only closed and
  // ref are read.
  frames(60);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(ref) << "freed after its fade";
}

TEST_F(UiFixture, WithoutACountdownTheScreenWaitsForTamamAndClosesOnce) {
  auto s = std::make_unique<TurSonu>();
  // No "sonuc_sure" means no counter, and leaving out the rows means no row container.
  s->setup({{"ben", {{"msg", "+3 puan"}}}}, 1, "SÜRE BİTTİ", TurSonu::GOLD, {});
  TurSonu* t = s.get();
  int closed = 0;
  t->closed.connect(t, [&] { ++closed; });
  tree.get_root()->add_child(std::move(s));
  EXPECT_FALSE(t->sayac);
  EXPECT_FALSE(t->sen_kart) << "a message of only a score change leaves no card";
  EXPECT_FALSE(t->satirlar);
  frames(600);
  EXPECT_FALSE(t->kapaniyor());
  t->tamam->pressed.emit();
  // No frame runs between the two presses and the back request, so the screen still exists and has
  // to ignore the later ones itself.
  t->tamam->pressed.emit();
  UI::GeriTusu::geri_istendi();
  frames(30);
  EXPECT_EQ(closed, 1);
}

TEST_F(UiFixture, ALongHeadlineShrinksInStepsOfTwoDownToEighteen) {
  EXPECT_EQ(TurSonu::sigan_boy("KALEM", 60, 1200), 60);
  const int mid = TurSonu::sigan_boy("ÇOK ÇOK UZUN BİR BAŞLIK", 60, 500);
  EXPECT_LT(mid, 60);
  EXPECT_GE(mid, 18);
  // Steps of two from 60 can only land on even sizes.
  EXPECT_EQ(mid % 2, 0);
  // The floor is returned even though the text is still too wide, so a result of 18 does not
  // promise a fit.
  EXPECT_EQ(TurSonu::sigan_boy(std::string(200, 'W'), 60, 100), 18);
}
