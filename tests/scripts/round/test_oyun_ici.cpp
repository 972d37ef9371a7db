/*
 * Checks the helpers and widgets shown during a game: title lookup, pill, badge, banner, role
 * card, flash, help dialog and one-shot sound. A test builds a control, places it in the fixture's
 * tree when it has to live through time, steps it with `frames` and reads its state between the
 * steps. The second argument of `frames` is the length of a step in seconds, and the timed tests
 * count in steps of 0.02. Controls that free themselves are held through eng::Ref, so that their
 * end can be seen without touching a dead pointer. Parts are looked up by node name, so renaming
 * one breaks its test.
 */
#include <cmath>

#include "engine/ui/basic_controls.h"
#include "engine/ui/gui_event.h"
#include "scripts/round/oyun_ici.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

// Sends a whole click, press and then release, at the same point near the control's corner.
void tap(eng::Control* c) {
  c->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
  c->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
}

// Counts the node itself as well as its whole subtree. The node must not be null.
int count_if_named(eng::Node* n, const std::string& name) {
  int k = n->get_name() == name ? 1 : 0;
  for (eng::Node* c : n->get_children()) k += count_if_named(c, name);
  return k;
}

}  // namespace

// Only white space around the title is forgiven. Letter case counts, so "kısa devre" finds
// nothing, and an empty or unknown title gives an empty id.
TEST_F(UiFixture, TaskIdsAreLookedUpExactlyAfterTrimming) {
  const std::pair<const char*, const char*> cases[] = {
      {" KISA DEVRE ", "devre"}, {"\tKARA TAHTA\n", "tahta"}, {"kısa devre", ""}, {"KİM KİM?", "kimkim"},
      {"BÜYÜK KAÇIŞ", "kacis"},   {"", ""},                    {"BİLİNMEZ", ""},    {"C4", "c4"}};
  for (const auto& [title, id] : cases) EXPECT_EQ(OyunIci::gorev_of(title), id) << title;
  EXPECT_EQ(OyunIci::GOREVLER().size(), 9u);
  EXPECT_EQ(OyunIci::GOREVLER().front(), "tahta");
}

TEST_F(UiFixture, PillShowsTheBadgeOnlyForAKnownTitleAndIgnoresARepeat) {
  // Only this one picture exists for the test, which is why "devre" gets a badge and "yalanci"
  // falls back to the drawn icon.
  picture("uretim/oyun_devre", 64, 64);
  auto p = OyunIci::hap();
  auto* ic = dynamic_cast<eng::TextureRect*>(UI::part(p.get(), "icon"));
  ASSERT_TRUE(ic);
  OyunIci::hap_ayarla(p.get(), "KISA DEVRE");
  EXPECT_TRUE(ic->is_visible());
  auto first = ic->get_texture();
  ASSERT_TRUE(first);
  // Dropping the cache shows whether the second call looks the badge up again.
  UI::_tex.clear();
  OyunIci::hap_ayarla(p.get(), "KISA DEVRE");
  // With the cache emptied, a new lookup would yield a different texture, so the same pointer
  // means that the repeated title was skipped.
  EXPECT_EQ(ic->get_texture(), first) << "the same known title changes nothing";
  OyunIci::hap_ayarla(p.get(), "YALANCI");
  EXPECT_FALSE(ic->is_visible()) << "no badge picture for this game";
  EXPECT_EQ(UI::label_of(p.get())->get_text(), "YALANCI");
  OyunIci::hap_ayarla(p.get(), "YALANCI");
  EXPECT_FALSE(ic->is_visible());
  // Without a picture the badge draws the play icon.
  auto r = OyunIci::rozet("yalanci", 100);
  EXPECT_TRUE(dynamic_cast<UI::DrawnIcon*>(UI::part(r.get(), "resim")));
  auto g = OyunIci::rozet("devre", 100, Color(1, 0, 0, 0.5f));
  EXPECT_TRUE(dynamic_cast<eng::TextureRect*>(UI::part(g.get(), "resim")));
  auto* glow = dynamic_cast<eng::Control*>(g->find_child("parilti"));
  ASSERT_TRUE(glow);
  // The glow is 190 wide around a badge of 100, so it starts at (100 - 190) / 2 = -45 to stay
  // centred.
  EXPECT_EQ(glow->get_position(), Vec2(-45, -45));
  EXPECT_EQ(glow->get_size(), Vec2(190, 190));
}

TEST_F(UiFixture, BannerPopsOnAChangedTextWhileVisibleAndNeverTheFirstTime) {
  auto* b = static_cast<OyunIci::Bant*>(in_tree(OyunIci::bant()));
  b->tag->set_text("KISA DEVRE");
  frames(1);
  EXPECT_EQ(b->pops(), 0) << "the first texts never pop";
  EXPECT_FALSE(b->ayrac->is_visible()) << "the divider needs both texts";
  EXPECT_FALSE(b->info->is_visible());
  b->info->set_text("Tur 1");
  frames(1);
  // The info text was empty until now; filling it counts as a change, because the banner has
  // already shown its first texts.
  EXPECT_EQ(b->pops(), 1);
  EXPECT_TRUE(b->ayrac->is_visible());
  frames(30);
  EXPECT_EQ(b->get_scale(), Vec2(1, 1));
  // Changes while hidden wait; showing it again with other texts pops once.
  b->hide();
  b->info->set_text("Tur 2");
  frames(2);
  b->info->set_text("Tur 3");
  frames(2);
  EXPECT_EQ(b->pops(), 1);
  b->show();
  frames(3);
  // Two changes were made while hidden, but only the difference between the last shown texts and
  // the present ones counts, so the total goes from 1 to 2.
  EXPECT_EQ(b->pops(), 2);
  // Hidden and shown with the same texts: nothing.
  b->hide();
  frames(1);
  b->show();
  frames(2);
  EXPECT_EQ(b->pops(), 2);
}

TEST_F(UiFixture, RoleCardWithAShortTimeStillFillsForHalfASecondAndClosesOnce) {
  auto* host = in_tree(std::make_unique<eng::Control>());
  host->set_size(Vec2(1280, 720));
  eng::Ref<eng::Control> card(OyunIci::rol_karti(host, "devre", "KISA DEVRE", UI::AMBER, "Kabloları bağla", nullptr,
                                                  0.8f));
  ASSERT_TRUE(card.valid());
  auto* fill = dynamic_cast<eng::Control*>(card->get_meta_node("dolum"));
  ASSERT_TRUE(fill);
  frames(15, 0.02);  // 0.3 s: the fill has not begun
  // 440 is the full width. The fill starts to shrink after 0.3 s, which leaves 0.5 s of the card's
  // 0.8.
  EXPECT_FLOAT_EQ(fill->get_size().x, 440);
  frames(12, 0.02);  // 0.54 s: 0.24 of 0.5 into the fill
  // 0.24 of 0.5 s is 48 percent, which leaves about 229. One step moves the edge by 17.6, so a
  // tolerance of 3 catches a fill that is a single step off.
  EXPECT_NEAR(fill->get_size().x, 440 * (1 - 0.24 / 0.5), 3);
  EXPECT_FALSE(card->has_extra("kapaniyor"));
  frames(14, 0.02);  // 0.82 s
  EXPECT_TRUE(card->has_extra("kapaniyor")) << "closes 0.8 s after opening";
  frames(20, 0.02);
  EXPECT_FALSE(card.valid());

  // Two taps close it once.
  eng::Ref<eng::Control> again(OyunIci::rol_karti(host, "devre", "KISA DEVRE", UI::AMBER, ""));
  frames(2);
  tap(again.get());
  EXPECT_TRUE(again->has_extra("kapaniyor"));
  EXPECT_EQ(again->get_mouse_filter(), eng::MouseFilter::IGNORE);
  // The opacity is kept to show that a second tap does not start the fade again: it may only go
  // down from here.
  const auto alpha = again->get_modulate().a;
  tap(again.get());
  frames(1, 0.02);
  EXPECT_LE(again->get_modulate().a, alpha);
  frames(15, 0.02);
  EXPECT_FALSE(again.valid());
}

TEST_F(UiFixture, FlashTitleSizeFollowsItsLengthAndTheFlashFreesItself) {
  const std::pair<int, int> cases[] = {{10, 60}, {30, 58}, {50, 36}, {0, 60}};
  for (const auto& [n, size] : cases) EXPECT_EQ(OyunIci::flash_boyu(1280, std::string(n, 'A')), size) << n;
  // Counted in characters, not bytes.
  EXPECT_EQ(OyunIci::flash_boyu(1280, "ŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞŞ"), 58);

  auto* host = in_tree(std::make_unique<eng::Control>());
  eng::Ref<eng::Control> f(OyunIci::flash(host, "SÜRE DOLDU!", "Sonraki tur", UI::KIRMIZI, 0.5f));
  ASSERT_TRUE(f.valid());
  EXPECT_TRUE(f->get_extra("flash", false).get<bool>());
  auto* strip = dynamic_cast<eng::Control*>(f->find_child("serit"));
  ASSERT_TRUE(strip);
  EXPECT_FLOAT_EQ(strip->get_size().y, 150);
  // The strip is centred at 34 percent of the height: 244.8 less half of its 150 gives 169.8.
  // Without a second line the strip is 116 high, as checked at the end.
  EXPECT_FLOAT_EQ(strip->get_position().y, 0.34f * 720 - 75);
  // The whole flash lasts 1.11 s: it is still there after 1.0 s and gone after 1.2 s.
  frames(50, 0.02);  // 1.0 s of its 0.26 + 0.5 + 0.35
  EXPECT_TRUE(f.valid());
  frames(10, 0.02);
  EXPECT_FALSE(f.valid());
  auto* g = OyunIci::flash(host, "X", "", UI::AMBER);
  EXPECT_FLOAT_EQ(dynamic_cast<eng::Control*>(g->find_child("serit"))->get_size().y, 116);
}

TEST_F(UiFixture, HelpDialogShowsAtMostThreeNumberedCardsThatFadeIn) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Five steps go in, and the last two must be dropped.
  for (int i = 0; i < 5; ++i) rows.push_back({"oyna", "Adım " + std::to_string(i)});
  auto* m = static_cast<UI::Modal*>(in_tree(OyunIci::yardim("devre", "KISA DEVRE", rows)));
  auto* cards = m->find_child("kartlar");
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->get_child_count(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* num = dynamic_cast<eng::Label*>(cards->get_child(i)->find_child("numara"));
    ASSERT_TRUE(num);
    EXPECT_EQ(num->get_text(), std::to_string(i + 1));
  }
  auto* ok = dynamic_cast<eng::Button*>(UI::part(m, "ok"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(UI::label_of(ok)->get_text(), "ANLADIM");
  auto* third = static_cast<eng::Control*>(cards->get_child(2));
  frames(20, 0.02);  // 0.4 s: the third waits until 0.42
  // The cards start one after another, so the third is still fully transparent at 0.4 s. At 1.0 s
  // its fade has ended.
  EXPECT_FLOAT_EQ(third->get_modulate().a, 0.0f);
  frames(30, 0.02);
  EXPECT_FLOAT_EQ(third->get_modulate().a, 1.0f);
  tap(ok);
  EXPECT_TRUE(m->kapaniyor());
  auto none = OyunIci::yardim("devre", "KISA DEVRE", {});
  // With no steps the card container is still built, just empty.
  EXPECT_EQ(none->find_child("kartlar")->get_child_count(), 0);
}

TEST_F(UiFixture, OneShotSoundNeedsAHostInTheTreeAndAFile) {
  eng::Control loose;
  // A player added for the sound would show up as a child, so a count of 0 means that nothing was
  // started outside the tree. A null host must simply be ignored.
  OyunIci::ses(&loose, "parilti");
  EXPECT_EQ(loose.get_child_count(), 0);
  OyunIci::ses(nullptr, "parilti");
  auto* host = in_tree(std::make_unique<eng::Control>());
  OyunIci::ses(host, "yok_boyle_ses");
  EXPECT_EQ(count_if_named(host, "ses_yok_boyle_ses"), 0) << "a missing file plays nothing";
}
