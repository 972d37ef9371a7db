// The HUD's toast queue (two on screen, four waiting, repeats and keys), the kind read from the
// words of a message, the room server's notice kinds, the stacking and the match countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scripts/player/hud.h"
#include "tests/scripts/hud_fixture.h"

namespace {

using nlohmann::json;
using volkaro::test::HudTest;

// Gives the HUD messages through _toast_ver, show_toast, bildirim and the microphone switch, then
// reads the two places a toast can be: the open slots in _bildirim_acik and the queue in
// _bildirim_sira. Time passes only through frames(), so a test decides when a toast expires and
// the next one moves up. hud->toasts and hud->ticks are running records that grow with each toast
// or tick, and they are read from the back or cleared between rows. The countdown test uses the
// same stepping but none of the queue.
struct Toasts : HudTest {
  void SetUp() override {
    HudTest::SetUp();
    build();
    hud->show();
    frames(1);
  }
  // A slot may hold a null reference, which is skipped, so the result can be shorter than
  // _bildirim_acik.
  std::vector<std::string> on_screen() const {
    std::vector<std::string> out;
    for (const auto& r : hud->_bildirim_acik)
      if (r) out.push_back(r->metin);
    return out;
  }
  std::vector<std::string> waiting() const {
    std::vector<std::string> out;
    for (const auto& b : hud->_bildirim_sira) out.push_back(b.metin);
    return out;
  }
};

// Messages 1 and 2 take the slots and 3 to 6 fill the queue, so 7 pushes out 3. When the first two
// expire, 4 and 5 move up and leave 6 and 7 waiting.
TEST_F(Toasts, TwoShowFourWaitAndEachLaterOneComesAsAnEarlierFades) {
  for (int i = 1; i <= 7; ++i) hud->_toast_ver("Mesaj " + std::to_string(i), "bilgi");
  EXPECT_EQ(on_screen(), (std::vector<std::string>{"Mesaj 1", "Mesaj 2"}));
  EXPECT_EQ(waiting(), (std::vector<std::string>{"Mesaj 4", "Mesaj 5", "Mesaj 6", "Mesaj 7"}))
      << "the third, oldest waiting, is dropped";
  EXPECT_EQ(hud->toasts.size(), 7u) << "the record holds every toast given";
  frames(static_cast<int>(Hud::BILDIRIM_SURE * 60) + 2);
  EXPECT_EQ(on_screen(), (std::vector<std::string>{"Mesaj 4", "Mesaj 5"}));
  EXPECT_EQ(waiting().size(), 2u);
}

// What happens to a repeat depends on where its twin is: on screen, the new one is dropped;
// waiting, the entry goes to the back, so "Bekleyen" ends up behind "Sonra".
TEST_F(Toasts, RepeatsAreDroppedOrMovedAndAKeyReplacesAtOnce) {
  hud->_toast_ver("Aynı", "bilgi");
  hud->_toast_ver("Aynı", "bilgi");
  EXPECT_EQ(on_screen(), std::vector<std::string>{"Aynı"});
  hud->_toast_ver("İki", "bilgi");
  hud->_toast_ver("Bekleyen", "bilgi");
  hud->_toast_ver("Sonra", "bilgi");
  hud->_toast_ver("Bekleyen", "bilgi");
  EXPECT_EQ(waiting(), (std::vector<std::string>{"Sonra", "Bekleyen"})) << "one entry, moved to the end";

  frames(400);  // let the queue run dry
  ASSERT_TRUE(on_screen().empty());
  // Both switch messages belong to one key, so the second takes the place of the first and does
  // not queue behind it.
  hud->mik_kapat(true);
  hud->mik_kapat(false);
  EXPECT_EQ(on_screen(), std::vector<std::string>{"Mikrofon açık"});
  EXPECT_TRUE(waiting().empty());
  int alive = 0;
  for (eng::Node* c : hud->_toast_host->get_children())
    if (auto* b = dynamic_cast<Hud::Bildirim*>(c); b && b->is_visible() && !b->is_queued_for_deletion()) ++alive;
  EXPECT_EQ(alive, 1) << "the replaced toast went without a fade";
}

// With no kind, an empty one or an unknown one such as "garip", the words decide. Success wins
// over failure in "+25 elmas, hata yok", although it contains "hata". Only "koptu" and "geri"
// bring the signal icon.
TEST_F(Toasts, KindComesFromTheWordsAndNoticeKindsFromTheirTable) {
  struct Case {
    const char* tur;  // nullptr: show_toast
    const char* text;
    const char* kind;
    bool signal_icon;
  } cases[] = {
      {nullptr, "Arayacak kimse yok.", "hata", false},
      {nullptr, "Geri döndün.", "basari", false},
      {nullptr, "Önce koltuktan kalk.", "hata", false},
      {nullptr, "+25 elmas, hata yok", "basari", false},
      {nullptr, "Ayna sol duvarda.", "bilgi", false},
      {nullptr, "The line is busy", "hata", false},
      {"", "Önce kapıyı aç.", "hata", false},
      {"garip", "Geri bağlandı.", "basari", false},
      {"koptu", "Can bağlantısı koptu, bekleniyor…", "hata", true},
      {"geri", "Can geri bağlandı.", "basari", true},
      {"katildi", "Can odaya katıldı.", "basari", false},
      {"cikti", "Can oyundan çıktı.", "bilgi", false},
      {"sahip", "Oda sahibi artık Can.", "bilgi", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.tur) hud->bildirim(c.tur, c.text);
    else hud->show_toast(c.text);
    ASSERT_FALSE(hud->toasts.empty());
    EXPECT_EQ(hud->toasts.back().text, c.text);
    EXPECT_EQ(hud->toasts.back().kind, c.kind);
    Hud::Bildirim* p = hud->_toast.get();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->metin, c.text);
    EXPECT_EQ(p->find_child_of_type<Hud::Sinyal>() != nullptr, c.signal_icon);
    for (const auto& r : hud->_bildirim_acik) hud->_bildirim_kapat(r.get(), true);
    // Open toasts are closed and waiting ones removed, so the next row's message is shown at once
    // and _toast refers to it.
    hud->_bildirim_sira.clear();
    frames(1);
  }
}

TEST_F(Toasts, OneLineStepsSixtyFourAndAWideTextWrapsTaller) {
  hud->_toast_ver("Kısa", "bilgi");
  std::string wide;
  for (int i = 0; i < 12; ++i) wide += "uzun bir kelime ";
  hud->_toast_ver(wide, "bilgi");
  frames(30);
  ASSERT_EQ(hud->_bildirim_acik.size(), 2u);
  Hud::Bildirim* a = hud->_bildirim_acik[0].get();
  Hud::Bildirim* b = hud->_bildirim_acik[1].get();
  EXPECT_FLOAT_EQ(a->h, 52.0f);
  EXPECT_FLOAT_EQ(a->y, 84.0f);
  // One line steps by its height of 52 plus a gap of 12.
  EXPECT_FLOAT_EQ(b->y - a->y, 64.0f);
  EXPECT_GT(b->h, 52.0f) << "two lines";

  // Over the lobby's bottom bar, with room for two.
  hud->show_lobby(true);
  const float h = hud->_view_size().y;
  const float total = 64.0f + std::max(62.0f, b->h + 12);
  // The stack is placed by its bottom and takes up at least 124. If the second toast were 80 high,
  // total would be 64 + 92 = 156 and the first would sit at h - 262. No frame runs after
  // show_lobby, so that call must move the toasts itself.
  EXPECT_FLOAT_EQ(a->y, h - 90 - 16 - std::max(124.0f, total));
}

TEST_F(Toasts, CountdownShowsEachNumberASecondApartAndTheLastTicksHigher) {
  struct Case {
    int n;
    std::vector<float> pitches;
  } cases[] = {{3, {1.0f, 1.0f, 1.3f}}, {1, {1.3f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Ticks pile up over the rows, and the indices below count from the start of this one.
    hud->ticks.clear();
    hud->geri_sayim(c.n);
    EXPECT_EQ(hud->countdown(), c.n) << "the first number is up when the call returns";
    for (int k = c.n - 1; k >= 1; --k) {
      // 61 frames are one second and one frame more, so each check falls just after a change: from
      // 3, the numbers 2, 1 and 0 are read after 61, 122 and 183 frames.
      frames(61);
      EXPECT_EQ(hud->countdown(), k);
    }
    frames(61);
    EXPECT_EQ(hud->countdown(), 0);
    ASSERT_EQ(hud->ticks.size(), c.pitches.size());
    for (std::size_t i = 0; i < c.pitches.size(); ++i) {
      EXPECT_FLOAT_EQ(hud->ticks[i].pitch, c.pitches[i]);
      EXPECT_FLOAT_EQ(hud->ticks[i].db, 0.0f);
    }
  }
}

}  // namespace
