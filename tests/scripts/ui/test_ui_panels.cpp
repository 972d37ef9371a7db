/*
 * Checks the look and measurements of panels, headers, tabs, cards, bars, badges, top bars and
 * counters. Widgets are built mostly outside the tree, and the tests read their styleboxes,
 * minimum sizes and offsets directly. Where a widget can use a picture, the test writes one with
 * picture() and expects a textured stylebox; without it a flat box in theme colours stands in.
 * Since a missing picture isn't cached, a test may check the fallback first and write the picture
 * afterwards.
 */
#include "engine/ui/basic_controls.h"
#include "engine/ui/gui.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

// Returns a shared pointer, so the style outlives a widget that was only a temporary in the
// calling expression.
eng::StyleBoxPtr panel_style(const eng::Control* c) { return c->get_theme_stylebox("panel"); }

// Compares channel by channel with a small tolerance, as colours pass through float arithmetic.
void expect_color(const Color& a, const Color& b) {
  EXPECT_NEAR(a.r, b.r, 1e-3);
  EXPECT_NEAR(a.g, b.g, 1e-3);
  EXPECT_NEAR(a.b, b.b, 1e-3);
  EXPECT_NEAR(a.a, b.a, 1e-3);
}

}  // namespace

TEST_F(UiFixture, PanelPictureHeightFollowsItsPadding) {
  picture("kit/panel", 400, 400);
  // The picture's height changes in steps with the padding: 12 and 15 give 300, 16 and 20 give
  // 110, then 24 gives 139 and 30 gives 191. The pairs on both sides of 15 and 16 guard the first
  // step.
  for (auto [pad, nominal] : {std::pair{12.0f, 300}, std::pair{15.0f, 300}, std::pair{16.0f, 110},
                              std::pair{20.0f, 110}, std::pair{24.0f, 139}, std::pair{30.0f, 191}}) {
    auto p = UI::panel(Vec2(0, 0), pad);
    auto s = std::dynamic_pointer_cast<eng::StyleBoxTexture>(panel_style(p.get()));
    ASSERT_TRUE(s) << pad;
    EXPECT_EQ(s->texture->get_height(), nominal) << pad;
    EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_TOP), pad);
  }
}

TEST_F(UiFixture, PanelFallsBackToTheOlderPictureThenAFlatBox) {
  // Has to run before any picture is written, since the flat box appears only when neither panel
  // picture exists.
  auto f = std::dynamic_pointer_cast<eng::StyleBoxFlat>(panel_style(UI::panel().get()));
  ASSERT_TRUE(f);
  expect_color(f->bg_color, Color(UI::YUZEY.r, UI::YUZEY.g, UI::YUZEY.b, 0.95f));
  EXPECT_FLOAT_EQ(f->corner_radius[0], UI::R_BUYUK);
  picture("panel", 300, 300);
  auto s = std::dynamic_pointer_cast<eng::StyleBoxTexture>(panel_style(UI::panel(Vec2(0, 0), 30).get()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->texture->get_height(), 300);
  EXPECT_FLOAT_EQ(s->texture_margin[eng::SIDE_TOP], 48);
  // The older picture turns a padding of 30 into a top margin of 26, whereas the newer one uses
  // the padding unchanged.
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_TOP), 26);
}

TEST_F(UiFixture, HeaderIsAtLeastTwiceItsFontTall) {
  // The height is the larger of 56 and twice the font size: 26 gives 52 and is raised to 56, 40
  // gives 80, and 20 gives 40 and is raised too.
  for (auto [font, h] : {std::pair{26, 56}, std::pair{40, 80}, std::pair{20, 56}}) {
    auto hd = UI::header("Başlık", font);
    EXPECT_FLOAT_EQ(hd->get_custom_minimum_size().y, static_cast<float>(h)) << font;
    ASSERT_TRUE(UI::label_of(hd.get()));
    EXPECT_EQ(UI::label_of(hd.get())->get_font_size(), font);
  }
  picture("kit/panel_baslik", 300, 100);
  auto s = std::dynamic_pointer_cast<eng::StyleBoxTexture>(panel_style(UI::header("Başlık", 40).get()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->texture->get_height(), 80);
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_LEFT), 72);
}

TEST_F(UiFixture, TabWidthCountsLettersAndItsLookIsFixedByOn) {
  auto t = UI::tab("Şapka", false, "magaza");  // five letters, two of them two bytes long
  // 72 + 12 * 5 letters = 132, and the icon adds 40 for 172. Counting bytes would make the tab
  // wider, as the first letter takes two in UTF-8.
  EXPECT_FLOAT_EQ(t->get_custom_minimum_size().x, 172);
  EXPECT_FLOAT_EQ(t->get_custom_minimum_size().y, UI::DOKUNMA);
  expect_color(UI::label_of(t.get())->get_theme_color("font_color"), UI::METIN_SOLUK);
  auto on = UI::tab("Mağaza", true);
  // Six letters but seven bytes: the width is 144, where a byte count would give 156.
  EXPECT_FLOAT_EQ(on->get_custom_minimum_size().x, 72 + 12 * 6);
  auto s = std::dynamic_pointer_cast<eng::StyleBoxFlat>(on->get_theme_stylebox("pressed"));
  ASSERT_TRUE(s);
  expect_color(s->bg_color, UI::AMBER);
  // Compares pointers, so both states share one stylebox object and disabling the tab can't alter
  // its look.
  EXPECT_EQ(on->get_theme_stylebox("normal"), on->get_theme_stylebox("disabled"));
  expect_color(UI::label_of(on.get())->get_theme_color("font_outline_color"), Color::html("#5a3300"));
}

TEST_F(UiFixture, CardFramesAcceptEverySpellingOfARarity) {
  for (const char* r : {"EPİK", "epic", "epik", "EPIK"}) {
    auto c = UI::card_frame(r);
    EXPECT_EQ(c->get_extra("rarity").get<std::string>(), "epik") << r;
    auto f = std::dynamic_pointer_cast<eng::StyleBoxFlat>(panel_style(c.get()));
    ASSERT_TRUE(f);
    expect_color(f->border_color, UI::NADIRLIK().at("epik"));
    EXPECT_NEAR(f->shadow_color.a, 0.35f, 1e-4);
  }
  auto x = UI::card_frame("x");
  // An unknown rarity is stored as an empty string and gets the neutral border colour instead of
  // failing.
  EXPECT_EQ(x->get_extra("rarity").get<std::string>(), "");
  expect_color(std::dynamic_pointer_cast<eng::StyleBoxFlat>(panel_style(x.get()))->border_color, UI::CIZGI);
  expect_color(UI::rarity_color(""), UI::METIN_SOLUK);
  expect_color(UI::rarity_color("legendary"), UI::NADIRLIK().at("efsane"));

  // With pictures: the rarity frame, or the neutral frame where the rarity has none.
  picture("kit/kart", 150, 206);
  picture("uretim/kart_nadir", 150, 206);
  auto rare = std::dynamic_pointer_cast<eng::StyleBoxTexture>(panel_style(UI::card_frame("rare").get()));
  ASSERT_TRUE(rare);
  // Pointer equality with the cache entry shows which picture was chosen. The key is the name, "@"
  // and the height.
  EXPECT_EQ(rare->texture, UI::_tex.at("uretim/kart_nadir@206"));
  auto epic = std::dynamic_pointer_cast<eng::StyleBoxTexture>(panel_style(UI::card_frame("epic").get()));
  ASSERT_TRUE(epic);
  EXPECT_EQ(epic->texture, UI::_tex.at("kit/kart@206"));
}

TEST_F(UiFixture, ProgressBarClampsAndKeepsARoundCap) {
  auto bar = UI::progress(0.01f, 320, 34);
  UI::Cubuk* c = bar.get();
  // The inset leaves a fill area of 320 - 22 = 298 by 34 - 20 = 14, from which the widths below
  // follow.
  EXPECT_EQ(c->inset(), Vec2(11, 10));
  // Outside the tree no container sizes the bar, so the test does it by hand.
  c->set_size(Vec2(320, 34));
  ASSERT_TRUE(c->fill()->is_visible());
  // 1% of 298 is about 3, narrower than the fill is tall. It is widened to 14 so that the round
  // ends keep their shape.
  EXPECT_EQ(c->fill()->get_size(), Vec2(14, 14));
  EXPECT_EQ(c->fill()->get_position(), Vec2(11, 10));
  c->set_value(0.5f);
  EXPECT_FLOAT_EQ(c->fill()->get_size().x, 149);
  // Zero, negative and nearly empty values hide the fill, so the least width of 14 never shows
  // progress that isn't there.
  for (float hidden : {0.0f, 0.001f, -3.0f}) {
    c->set_value(hidden);
    EXPECT_FALSE(c->fill()->is_visible()) << hidden;
  }
  c->set_value(1.5f);
  EXPECT_FLOAT_EQ(c->value(), 1.0f);
  EXPECT_FLOAT_EQ(c->fill()->get_size().x, 298);
  EXPECT_FALSE(c->caption()->is_visible());
  c->set_text("Seviye 7");
  EXPECT_TRUE(c->caption()->is_visible());
  EXPECT_EQ(c->caption()->get_font_size(), 18);

  auto* live = static_cast<UI::Cubuk*>(in_tree(UI::progress(0.0f, 320, 34)));
  live->animate_to(0.8f, 0.45f);
  // 40 frames are about 0.67 s, longer than the 0.45 s animation, so the value has arrived.
  frames(40);
  EXPECT_NEAR(live->value(), 0.8f, 1e-4);
}

TEST_F(UiFixture, BadgesShowTheirCountUpToNinetyNine) {
  auto b = UI::badge(5);
  struct Case {
    int n;
    bool shown;
    const char* text;
  } cases[] = {{0, false, nullptr}, {-1, false, nullptr}, {99, true, "99"}, {100, true, "99+"}, {1, true, "1"}};
  for (const Case& c : cases) {
    UI::set_badge(b.get(), c.n);
    EXPECT_EQ(b->is_visible(), c.shown) << c.n;
    if (c.text) {
      EXPECT_EQ(UI::label_of(b.get())->get_text(), c.text);
    }
  }
  auto target = std::make_unique<eng::Control>();
  auto* pinned = UI::badge_on(target.get(), 150, 28);
  EXPECT_EQ(UI::label_of(pinned)->get_text(), "99+");
  EXPECT_FLOAT_EQ(pinned->get_anchor(eng::SIDE_LEFT), 1);
  // The 28-wide badge hangs a quarter over the target's top right corner: 21 inside and 7 outside,
  // on both axes.
  EXPECT_FLOAT_EQ(pinned->get_offset(eng::SIDE_LEFT), -21);
  EXPECT_FLOAT_EQ(pinned->get_offset(eng::SIDE_RIGHT), 7);
  EXPECT_FLOAT_EQ(pinned->get_offset(eng::SIDE_TOP), -7);
  EXPECT_FLOAT_EQ(pinned->get_offset(eng::SIDE_BOTTOM), 21);
  // A longer text such as "99+" widens the badge to the left, so its right edge stays put.
  EXPECT_EQ(pinned->get_h_grow_direction(), eng::GrowDirection::BEGIN);
}

TEST_F(UiFixture, TopBarMarginsKeepClearOfTheSafeArea) {
  auto plain = UI::top_bar();
  // The margins fit the larger of 0.95 * height and inset + 12. Here 0.95 * 72 = 68.4 wins.
  EXPECT_NEAR(panel_style(plain.get())->get_margin(eng::SIDE_LEFT), 68.4f, 1e-4);
  EXPECT_FLOAT_EQ(plain->get_custom_minimum_size().y, 72);
  ASSERT_TRUE(UI::row_of(plain.get()));

  args({"centik=44,0,100,0"});
  auto bar = UI::top_bar();
  EXPECT_NEAR(panel_style(bar.get())->get_margin(eng::SIDE_LEFT), 68.4f, 1e-4);
  // On the right 100 + 12 = 112 beats 68.4, while on the left 44 + 12 = 56 does not. At a height
  // of 40 the first term is only 38, so the left margin drops to 56.
  EXPECT_NEAR(panel_style(bar.get())->get_margin(eng::SIDE_RIGHT), 112.0f, 1e-4);
  auto low = UI::top_bar(40);
  EXPECT_NEAR(panel_style(low.get())->get_margin(eng::SIDE_LEFT), 56.0f, 1e-4);
}

TEST_F(UiFixture, CounterHoldsAnIconAndItsNumber) {
  auto c = UI::counter("elmas", "1250");
  ASSERT_TRUE(UI::label_of(c.get()));
  EXPECT_EQ(UI::label_of(c.get())->get_text(), "1250");
  EXPECT_EQ(UI::label_of(c.get())->get_font_size(), UI::FS_ORTA);
  auto s = panel_style(c.get());
  // The sides differ on purpose of layout: 4 before the icon, 16 after the number.
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_LEFT), 4);
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_RIGHT), 16);
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_TOP), 0);
}
