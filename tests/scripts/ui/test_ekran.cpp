/*
 * Checks the shared building blocks of the screens: number and avatar rules, rank badges, the
 * switch, slider, spinner and status block, and the frame with its entry and exit animations. The
 * pure rules are compared with tables, while animated parts are put in the fixture's tree and
 * moved on by frames() with a fixed time step. Builders hand back owned nodes, so a test keeps a
 * plain pointer once the tree has taken one over.
 */
#include <cstdint>
#include <limits>

#include "engine/core/i18n.h"
#include "engine/ui/gui_event.h"
#include "engine/ui/slider.h"
#include "scripts/ui/ekran.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

// Hands a press and its release straight to the button, with no hit test, so it also works on
// buttons that were never put in the tree.
void click(eng::Button* b) {
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, true));
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, false));
}

// Drops alpha and compares in 8-bit channels, so tiny float differences do not matter.
std::string hex(const Color& c) { return c.to_html(false); }

}  // namespace

// The smallest 64-bit value has no positive counterpart, so negating it before grouping its digits
// would overflow.
TEST_F(UiFixture, NumbersGroupByTheLanguageAndTheMostNegativeValueIsSafe) {
  struct Case {
    std::int64_t n;
    const char* tr;
    const char* en;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1.000", "1,000"},
      {10025, "10.025", "10,025"},
      {-1234567, "-1.234.567", "-1,234,567"},
      {std::numeric_limits<std::int64_t>::min(), "-9.223.372.036.854.775.808", "-9,223,372,036,854,775,808"},
      {std::numeric_limits<std::int64_t>::max(), "9.223.372.036.854.775.807", "9,223,372,036,854,775,807"},
  };
  for (const Case& c : cases) {
    eng::TranslationServer::get().set_locale("tr");
    EXPECT_EQ(Ekran::sayi(c.n), c.tr) << c.n;
    eng::TranslationServer::get().set_locale("en");
    EXPECT_EQ(Ekran::sayi(c.n), c.en) << c.n;
  }
}

// The hash starts at 7 and takes h * 31 + code point, modulo 100003. For "abc" that runs 314,
// 9832, 304891, and the last one reduces to 4882. An empty key keeps the starting 7.
TEST_F(UiFixture, ScreenAvatarsHashTheirKeyOverCodePointsAndLetterByThePlainRule) {
  EXPECT_EQ(Ekran::_anahtar_hash("abc"), 4882);
  EXPECT_EQ(hex(Ekran::avatar_renk("abc")), "4cc23a");
  EXPECT_EQ(Ekran::_anahtar_hash(""), 7);
  EXPECT_EQ(hex(Ekran::avatar_renk("")), "d0558a");
  // One code point, not two bytes: "ş" is U+015F.
  EXPECT_EQ(Ekran::_anahtar_hash("ş"), (7 * 31 + 0x15F) % 100003);

  // Leading spaces are skipped and a blank name gives "?". The plain rule turns i into I, not the
  // Turkish İ, while ş and ğ keep their marks.
  const std::pair<const char*, const char*> letters[] = {
      {"ipek", "I"}, {"şahin", "Ş"}, {"   ali", "A"}, {"   ", "?"}, {"", "?"}, {"ğ", "Ğ"}, {"9lu", "9"}};
  for (const auto& [name, letter] : letters) EXPECT_EQ(Ekran::avatar_harf(name), letter) << name;

  auto a = Ekran::avatar("ipek", "abc", 52, "acik");
  auto* l = UI::label_of(a.get());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->get_text(), "I");
  EXPECT_EQ(l->get_font_size(), 23);
  auto* dot = dynamic_cast<eng::Control*>(a->find_child("durum"));
  ASSERT_TRUE(dot);
  auto ds = std::dynamic_pointer_cast<eng::StyleBoxFlat>(dot->get_theme_stylebox("panel"));
  EXPECT_EQ(hex(ds->bg_color), hex(UI::YESIL));
  // A status the avatar does not know gets the same grey dot as kapali; with no status given, as
  // checked last, there is no dot at all.
  for (const auto& [durum, color] : {std::pair{"oda", UI::AMBER}, std::pair{"kapali", Color::html("#5d6563")},
                                     std::pair{"bilinmez", Color::html("#5d6563")}}) {
    auto b = Ekran::avatar("x", "x", 52, durum);
    auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(
        dynamic_cast<eng::Control*>(b->find_child("durum"))->get_theme_stylebox("panel"));
    EXPECT_EQ(hex(s->bg_color), hex(color)) << durum;
  }
  EXPECT_FALSE(Ekran::avatar("x", "x", 52)->find_child("durum"));
}

// The steps lie at 5, 15 and 30, and each is tested on both sides.
TEST_F(UiFixture, RankBadgesByLevel) {
  const std::pair<int, const char*> cases[] = {{0, "rozet_caylak"},   {4, "rozet_caylak"},  {5, "rozet_kidemli"},
                                               {14, "rozet_kidemli"}, {15, "rozet_patron"}, {29, "rozet_patron"},
                                               {30, "rozet_efsane"},  {99, "rozet_efsane"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(Ekran::rutbe(level), name) << level;
}

// With a step of 0.1 s and the middle child hidden, the third starts at 0.1 s. Had the hidden one
// taken a slot, it would start at 0.2 s and still be transparent at the 0.12 s check.
TEST_F(UiFixture, StaggerGivesHiddenChildrenNoSlot) {
  auto* box = static_cast<eng::VBoxContainer*>(in_tree(std::make_unique<eng::VBoxContainer>()));
  eng::Control* kids[3];
  for (auto*& k : kids) {
    k = box->make_child<eng::Control>();
    k->set_custom_minimum_size(Vec2(100, 40));
  }
  kids[1]->hide();
  // The pivot comes from the child's size, so the layout has to be settled before stagger reads
  // it: 100 by 40 gives (50, 40).
  eng::flush_layout();
  Ekran::stagger(box, 0.1f);
  EXPECT_FLOAT_EQ(kids[0]->get_modulate().a, 0.0f);
  EXPECT_FLOAT_EQ(kids[1]->get_modulate().a, 1.0f) << "the hidden child is left alone";
  EXPECT_EQ(kids[0]->get_pivot_offset(), Vec2(50, 40)) << "pivot at the middle of the bottom edge";
  frames(3, 0.02);  // 0.06 s: the first has started, the third (one step later) not yet
  EXPECT_GT(kids[0]->get_modulate().a, 0.0f);
  EXPECT_FLOAT_EQ(kids[2]->get_modulate().a, 0.0f);
  frames(3, 0.02);  // 0.12 s: past one step, well short of two
  EXPECT_GT(kids[2]->get_modulate().a, 0.0f);
  frames(30, 0.02);
  for (auto* k : {kids[0], kids[2]}) {
    EXPECT_FLOAT_EQ(k->get_modulate().a, 1.0f);
    EXPECT_EQ(k->get_scale(), Vec2(1, 1));
  }
}

TEST_F(UiFixture, SwitchFlipsOnEveryPressAndItsKnobJumpsOnEnteringTheTree) {
  std::vector<bool> seen;
  auto sw = Ekran::switch_(false, [&](bool v) { seen.push_back(v); });
  EXPECT_EQ(sw->get_combined_minimum_size(), Vec2(104, 64));
  auto* on = static_cast<Ekran::Anahtar*>(in_tree(Ekran::switch_(true, nullptr)));
  EXPECT_FLOAT_EQ(on->knob(), 1.0f) << "no animation on entering";
  auto* a = static_cast<Ekran::Anahtar*>(in_tree(std::move(sw)));
  EXPECT_FLOAT_EQ(a->knob(), 0.0f);
  a->set_size(Vec2(104, 64));
  // The second click lands 0.02 s into the first one's animation. It must flip the state, not the
  // half-moved knob, so the switch ends off and the knob returns to 0.
  click(a);
  frames(1, 0.02);
  click(a);
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "called at once, not after the animation";
  EXPECT_FALSE(a->acik);
  frames(20, 0.02);
  EXPECT_FLOAT_EQ(a->knob(), 0.0f);
  // A press with no callback is fine too.
  click(on);
  EXPECT_FALSE(on->acik);
}

TEST_F(UiFixture, ScreenRegistersABackKeyThatPressesItsBackButtonAndKeepsTheBodyClearOfNotches) {
  // Set before the screen is built, so that its body offsets take the notch into account.
  args({"centik=40,0,6,0"});
  Ekran::Kayit k = Ekran::screen("AYARLAR", "ayarlar");
  ASSERT_TRUE(k.kok && k.bar && k.geri && k.baslik && k.bar_sag && k.govde);
  EXPECT_FALSE(k.kok->get_parent()) << "the caller adds the root";
  EXPECT_EQ(k.baslik->get_text(), "AYARLAR");
  EXPECT_EQ(k.baslik->get_font_size(), Ekran::FS_BASLIK);
  EXPECT_FLOAT_EQ(k.govde->get_offset(eng::SIDE_TOP), 80);
  EXPECT_FLOAT_EQ(k.govde->get_offset(eng::SIDE_LEFT), 40) << "the inset when larger than 16";
  EXPECT_FLOAT_EQ(k.govde->get_offset(eng::SIDE_RIGHT), -16) << "at least 16 px";
  EXPECT_EQ(k.kok->get_mouse_filter(), eng::MouseFilter::STOP);
  EXPECT_EQ(k.govde->get_mouse_filter(), eng::MouseFilter::IGNORE);
  int backs = 0;
  k.geri->pressed.connect([&] { ++backs; });
  // The tree takes over the root here. The other pointers in k stay valid because the nodes
  // themselves do not move.
  in_tree(std::move(k.sahip));
  frames(1);
  UI::GeriTusu::geri_istendi();
  EXPECT_EQ(backs, 1);
}

// The body starts 30 px below its resting place and must come back to exactly the offset read
// before the animation.
TEST_F(UiFixture, IntroSlidesTheBodyAndOutroCallsDoneOnce) {
  Ekran::Kayit k = Ekran::screen("X", "");
  auto* kok = static_cast<eng::Control*>(in_tree(std::move(k.sahip)));
  const float top = k.govde->get_offset(eng::SIDE_TOP);
  Ekran::intro(kok, k.govde);
  EXPECT_FLOAT_EQ(kok->get_modulate().a, 0.0f);
  EXPECT_FLOAT_EQ(k.govde->get_offset(eng::SIDE_TOP), top + 30);
  frames(30, 0.02);
  EXPECT_FLOAT_EQ(kok->get_modulate().a, 1.0f);
  EXPECT_FLOAT_EQ(k.govde->get_offset(eng::SIDE_TOP), top);
  int done = 0;
  // Set to IGNORE first, so the STOP seen below can only come from outro, which blocks input while
  // the screen fades.
  kok->set_mouse_filter(eng::MouseFilter::IGNORE);
  Ekran::outro(kok, [&] { ++done; });
  EXPECT_EQ(kok->get_mouse_filter(), eng::MouseFilter::STOP);
  frames(20, 0.02);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(kok->get_modulate().a, 0.0f);
}

// After one second the angle is 5.2. Another 0.3 s would make it 6.76, which is past 2π and wraps
// to about 0.48.
TEST_F(UiFixture, SpinnerTurnsOnlyWhileVisibleAndWrapsItsAngle) {
  auto* d = static_cast<Ekran::Donen*>(in_tree(Ekran::spinner(56)));
  frames(10, 0.1);  // 5.2 rad/s for 1 s wraps once past 2π
  EXPECT_NEAR(d->aci, 5.2f, 1e-3);
  frames(3, 0.1);
  EXPECT_GE(d->aci, 0.0f);
  EXPECT_LT(d->aci, 6.2832f);
  const float held = d->aci;
  d->hide();
  frames(5, 0.1);
  EXPECT_FLOAT_EQ(d->aci, held);
  EXPECT_EQ(d->get_mouse_filter(), eng::MouseFilter::IGNORE);
}

TEST_F(UiFixture, SliderGrabberIsACreamDiscInAnAmberRingBuiltPerSlider) {
  const eng::Image g = Ekran::grabber_resmi();
  ASSERT_EQ(g.width(), 40);
  EXPECT_EQ(g.get_pixel(20, 20).to_html(false), "fff4dc");
  EXPECT_EQ(g.get_pixel(20, 5).to_html(false), "c98a1a");  // d = 14.5: the ring
  EXPECT_FLOAT_EQ(g.get_pixel(0, 0).a, 0.0f);
  eng::HSlider a, b;
  Ekran::style_slider(&a);
  Ekran::style_slider(&b);
  auto ga = std::dynamic_pointer_cast<eng::StyleBoxTexture>(a.get_theme_stylebox("grabber"));
  auto gb = std::dynamic_pointer_cast<eng::StyleBoxTexture>(b.get_theme_stylebox("grabber"));
  ASSERT_TRUE(ga && gb);
  // Compares the texture pointers: each slider must hold a texture of its own, not a shared one.
  EXPECT_NE(ga->texture, gb->texture);
  EXPECT_GE(a.get_combined_minimum_size().y, 64);
}

// The blocks stay outside the tree and are owned by the test, so parts are looked up by name and
// clicked directly. Leaving out the subtitle, spinner or button leaves no empty node behind, which
// the child count of 2 confirms.
TEST_F(UiFixture, StatusBlockShowsOnlyWhatItIsGiven) {
  int pressed = 0;
  auto full = Ekran::durum("arkadas", "Sunucuya ulaşılamadı", "Alt", true, "TEKRAR DENE", [&] { ++pressed; }, 96);
  auto* b = dynamic_cast<eng::Button*>(UI::part(full.get(), "dugme"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(UI::part(full.get(), "baslik"));
  EXPECT_TRUE(full->find_child("Donen")) << "a spinner while loading";
  click(b);
  EXPECT_EQ(pressed, 1);
  auto bare = Ekran::durum("arkadas", "Boş");
  EXPECT_EQ(bare->get_child_count(), 2) << "the picture and the title only";
  EXPECT_FALSE(UI::part(bare.get(), "dugme"));
  auto silent = Ekran::durum("arkadas", "Boş", "", false, "TAMAM");
  click(dynamic_cast<eng::Button*>(UI::part(silent.get(), "dugme")));  // no callback: nothing happens
}
