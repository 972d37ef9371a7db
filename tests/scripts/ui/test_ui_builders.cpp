/*
 * Checks the toolkit's builders for labels, titles, icons, buttons and flat boxes by inspecting
 * the controls they return: font sizes, theme values, style boxes and offsets. Builders draw their
 * shapes until `picture` registers a matching image, after which they must use the texture cached
 * in `UI::_tex` under its name and pixel height. Text fitting keeps its state on the label itself,
 * the first size in `fs0` and the available width in `max_w`, and later refits depend on both.
 */
#include <cmath>

#include "engine/ui/basic_controls.h"
#include "engine/ui/gui_event.h"
#include "tests/scripts/ui_fixture.h"

using eng::Color;
using eng::Vec2;
using volkaro::test::UiFixture;

namespace {

// Null when the state's box is of another class, so a non-null result also proves that the button
// is drawn flat and not from a picture.
std::shared_ptr<eng::StyleBoxFlat> flat_of(const eng::Control* c, const std::string& state) {
  return std::dynamic_pointer_cast<eng::StyleBoxFlat>(c->get_theme_stylebox(state));
}
std::shared_ptr<eng::StyleBoxTexture> tex_of(const eng::Control* c, const std::string& state) {
  return std::dynamic_pointer_cast<eng::StyleBoxTexture>(c->get_theme_stylebox(state));
}

// The tolerance absorbs float rounding but still tells neighbouring 8-bit colour values apart,
// which differ by about 0.004.
void expect_color(const Color& a, const Color& b) {
  EXPECT_NEAR(a.r, b.r, 1e-3);
  EXPECT_NEAR(a.g, b.g, 1e-3);
  EXPECT_NEAR(a.b, b.b, 1e-3);
  EXPECT_NEAR(a.a, b.a, 1e-3);
}

// Sends one half of a click, so a test can look at the button while it is held down.
void press(eng::Button* b, bool down) {
  b->deliver_gui_input(eng::GuiEvent::mouse_button(Vec2(5, 5), eng::MOUSE_BUTTON_LEFT, down));
}

}  // namespace

TEST_F(UiFixture, FittingShrinksToItsFloorAndGrowsBackFromTheFirstSize) {
  const std::string longer = "Çok uzun bir başlık metni, hiçbir yere sığmaz";
  // The floors match 0.65 of the first size, cut to a whole number, with 11 as the least: 24 gives
  // 15, 40 gives 26, and 16 would give 10 but stops at 11.
  for (auto [fs0, floor_size] : {std::pair{24, 15}, std::pair{16, 11}, std::pair{40, 26}}) {
    auto l = UI::label("Kısa", fs0);
    UI::sigdir(l.get(), 400);
    EXPECT_EQ(l->get_font_size(), fs0);
    l->set_text(longer);
    UI::sigdir(l.get(), 60);
    EXPECT_EQ(l->get_font_size(), floor_size) << fs0;
    // The first size is remembered apart from the current one. Refitting from the shrunken size
    // could not bring the label back to it.
    EXPECT_EQ(l->get_extra("fs0").get<int>(), fs0);
    l->set_text("Kısa");
    UI::sigdir(l.get(), 400);
    EXPECT_EQ(l->get_font_size(), fs0) << "grows back";
  }
  // A fit in between: the largest size whose text fits the width less the outline.
  auto t = UI::title("Ayarlar ve seçenekler", 30);
  UI::sigdir(t.get(), 250);
  const int s = t->get_font_size();
  // The outline needs room too, so it comes off the width before the text is measured.
  const float avail = 250 - t->get_theme_constant("outline_size");
  EXPECT_LT(s, 30);
  EXPECT_LE(t->get_font()->get_string_size(t->get_displayed_text(), s).x, avail);
  EXPECT_GT(t->get_font()->get_string_size(t->get_displayed_text(), s + 1).x, avail);
}

TEST_F(UiFixture, RefitOfATreeFindsEveryFittedLabel) {
  auto root = std::make_unique<eng::Control>();
  auto* box = root->make_child<eng::VBoxContainer>();
  auto* fitted = box->add_child(UI::label("Kısa", 24));
  auto* plain = box->add_child(UI::label("Kısa", 24));
  UI::sigdir(fitted, 60);
  fitted->set_text("Çok uzun bir başlık metni, hiçbir yere sığmaz");
  plain->set_text("Çok uzun bir başlık metni, hiçbir yere sığmaz");
  // The refit recognises fitted labels by the `max_w` that `sigdir` left on them. `plain` has none
  // and keeps its size, although its text is just as long.
  UI::sigdir_hepsi(root.get());
  EXPECT_EQ(fitted->get_font_size(), 15);
  EXPECT_EQ(plain->get_font_size(), 24);
  EXPECT_FALSE(plain->has_extra("max_w"));
}

TEST_F(UiFixture, TitleOutlineAndShadowFollowItsSize) {
  // The outline is about a sixth of the size and the shadow about a twelfth, cut to whole numbers:
  // 90 gives 15 and 7. At 19 those shares would give 3 and 1, so the expected 4 and 2 are lower
  // limits.
  for (auto [size, outline, shadow] : {std::tuple{19, 4, 2}, std::tuple{44, 7, 3}, std::tuple{90, 15, 7}}) {
    auto t = UI::title("Başlık", size);
    EXPECT_EQ(t->get_theme_constant("outline_size"), outline) << size;
    EXPECT_EQ(t->get_theme_constant("shadow_offset_y"), shadow) << size;
    EXPECT_EQ(t->get_theme_constant("shadow_offset_x"), 0);
    expect_color(t->get_theme_color("font_outline_color"), Color(0.06f, 0.05f, 0.03f, 0.92f));
    // A title lets the mouse through to whatever lies beneath it.
    EXPECT_EQ(t->get_mouse_filter(), eng::MouseFilter::IGNORE);
  }
}

TEST_F(UiFixture, IconsWithoutPicturesAreDrawnByTheirKind) {
  // A kind with no drawing of its own falls back to the disc.
  auto ic = UI::icon("xp", 48);
  auto* d = dynamic_cast<UI::DrawnIcon*>(ic.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, "xp");
  expect_color(d->color, Color::html("#ffcf8a"));
  EXPECT_EQ(d->get_mouse_filter(), eng::MouseFilter::IGNORE);
  d->set_size(Vec2(48, 48));
  // A plain disc of radius 0.35 w around the centre; its smoothed rim straddles the radius.
  float inner = 0, outer = 0;
  for (const auto& v : d->get_geometry().vertices) {
    const float r = glm::length(v.pos - Vec2(24, 24));
    outer = std::max(outer, r);
    // Fully opaque vertices mark the inner edge of the smoothed rim, and the faded ones lie
    // outside it. The mean of the two radii is the nominal one, 0.35 x 48 = 16.8.
    if (v.color.a > 0.99f) inner = std::max(inner, r);
    expect_color(Color(v.color.r, v.color.g, v.color.b), Color::html("#ffcf8a"));
  }
  EXPECT_NEAR((inner + outer) / 2, 16.8f, 0.1f);

  // Names with an English drawing are translated to it, as "magaza" to "store"; others, such as
  // "kapat" and "geri", are kinds under their own name.
  struct Case {
    const char* name;
    const char* kind;
  } cases[] = {{"ayarlar", "settings"}, {"arkadas", "friends"}, {"magaza", "store"}, {"kapat", "kapat"},
               {"geri", "geri"},        {"sikayet", "sikayet"}, {"oyna", "play"},
               {"liderlik", "trophy"},  {"tac", "crown"},       {"kasa", "chest"},  {"kilit", "lock"},
               {"davet", "invite"},     {"gorev", "gorev"},     {"envanter", "envanter"}, {"el", "el"}};
  for (const Case& c : cases) {
    auto i = UI::icon(c.name, 40);
    auto* di = dynamic_cast<UI::DrawnIcon*>(i.get());
    ASSERT_TRUE(di) << c.name;
    EXPECT_EQ(di->kind, c.kind);
    EXPECT_EQ(di->get_custom_minimum_size(), Vec2(40, 40));
  }
}

TEST_F(UiFixture, IconsPreferTheKitPictureThenTheOlderOneAtTwiceTheirSize) {
  picture("icon_settings", 50, 50);
  auto older = UI::icon("ayarlar", 30);
  auto* r = dynamic_cast<eng::TextureRect*>(older.get());
  ASSERT_TRUE(r);
  // The 50 px source is scaled to twice the asked size, 2 x 30 = 60, and that pixel height also
  // ends the cache key.
  EXPECT_EQ(r->get_texture()->get_height(), 60);
  picture("kit/ikon_ayarlar", 50, 50);
  // The English and the Turkish name must lead to the same cache entry, and the kit picture now
  // wins over the older one registered before it.
  EXPECT_EQ(UI::icon_texture("settings", 30), UI::_tex["kit/ikon_ayarlar@60"]);
  EXPECT_EQ(UI::icon_texture("ayarlar", 30), UI::_tex["kit/ikon_ayarlar@60"]);
  // A known name without any picture yields null, which is what makes `UI::icon` draw it instead.
  EXPECT_FALSE(UI::icon_texture("kilit", 30));
  // The gem: its kit picture, else the older single picture, else drawn.
  EXPECT_TRUE(dynamic_cast<UI::DrawnIcon*>(UI::gem(20).get()));
  picture("gem", 40, 40);
  EXPECT_TRUE(dynamic_cast<eng::TextureRect*>(UI::gem(20).get()));
}

TEST_F(UiFixture, ButtonKindsMapToFourSkins) {
  // Older and English kind names are folded into four skins; unknown or empty ones become
  // "ikincil".
  struct Case {
    const char* asked;
    const char* skin;
  } cases[] = {{"normal", "ikincil"}, {"xyz", "ikincil"}, {"", "ikincil"}, {"primary", "ana"}, {"orange", "ana"},
               {"ana", "ana"},        {"red", "tehlike"},  {"green", "yesil"}};
  for (const Case& c : cases) {
    auto b = UI::button("Oyna", c.asked);
    // The button records the resolved skin and not the word it was asked for, so code reading
    // `kind` has to compare with the skin names.
    EXPECT_EQ(b->get_extra("kind").get<std::string>(), c.skin) << c.asked;
    const UI::TurRenk& col = UI::TUR_RENK().at(c.skin);
    expect_color(UI::label_of(b.get())->get_theme_color("font_outline_color"), col.outline);
  }
}

TEST_F(UiFixture, ButtonsWithoutPicturesDrawFlatBoxes) {
  auto b = UI::button("Oyna", "ana", 72);
  const UI::TurRenk& c = UI::TUR_RENK().at("ana");
  auto normal = flat_of(b.get(), "normal"), pressed = flat_of(b.get(), "pressed"),
       disabled = flat_of(b.get(), "disabled");
  ASSERT_TRUE(normal && pressed && disabled);
  expect_color(normal->bg_color, c.fill);
  expect_color(normal->border_color, c.border);
  EXPECT_FLOAT_EQ(normal->corner_radius[0], UI::R_ORTA);
  EXPECT_GT(normal->shadow_size, 0);
  // Holding the button darkens the fill to 0.75 and the border to 0.8 of their values, and the
  // shadow goes, which makes the box look pushed in.
  expect_color(pressed->bg_color, Color(c.fill.r * 0.75f, c.fill.g * 0.75f, c.fill.b * 0.75f));
  expect_color(pressed->border_color, Color(c.border.r * 0.8f, c.border.g * 0.8f, c.border.b * 0.8f));
  EXPECT_EQ(pressed->shadow_size, 0);
  // The disabled greys are fixed and not derived from the kind's own colours.
  expect_color(disabled->bg_color, Color::html("#2a2c2e"));
  expect_color(disabled->border_color, Color::html("#45494b"));
}

TEST_F(UiFixture, DisabledKitButtonsOfEveryKindWearTheGreySecondaryPicture) {
  for (const char* k : {"ana", "ikincil", "tehlike", "yesil"}) picture(std::string("kit/btn_") + k, 200, 76);
  // Only "ana" gets a pressed picture, so the test covers both the real one and the fallback.
  picture("kit/btn_ana_basili", 200, 76);
  for (const char* k : {"ana", "tehlike", "yesil", "ikincil"}) {
    auto b = UI::button("Oyna", k, 76);
    // Comparing the pointer with the cache entry shows that the greyed variant is one shared
    // texture, made from the secondary picture whatever the button's kind.
    EXPECT_EQ(tex_of(b.get(), "disabled")->texture, UI::_tex.at("kit/btn_ikincil@76#gri")) << k;
    EXPECT_EQ(tex_of(b.get(), "normal")->texture, UI::_tex.at(std::string("kit/btn_") + k + "@76")) << k;
    EXPECT_FLOAT_EQ(tex_of(b.get(), "normal")->get_margin(eng::SIDE_LEFT), 18);
  }
  auto a = UI::button("Oyna", "ana", 76);
  EXPECT_EQ(tex_of(a.get(), "pressed")->texture, UI::_tex.at("kit/btn_ana_basili@76"));
  auto t = UI::button("Oyna", "tehlike", 76);  // no pressed picture: the normal one
  EXPECT_EQ(tex_of(t.get(), "pressed")->texture, UI::_tex.at("kit/btn_tehlike@76"));
}

TEST_F(UiFixture, ButtonTextRefitsToTheWidthTheButtonTakes) {
  auto b = UI::button("ÇOK UZUN BİR DÜĞME YAZISI", "ana", 76, 28);
  eng::Label* l = UI::label_of(b.get());
  auto* raw = in_tree(std::move(b));
  // Wide, then narrower again: the text has to follow the width in both directions each time the
  // button is resized.
  for (float w : {180.0f, 420.0f, 240.0f}) {
    raw->set_size(eng::Vec2(w, 76));
    // The row is inset by 0.4 x 76 = 30.4 on each side, so a 180 px button leaves 119.2 for text.
    const float room = w - 2 * 30.4f;
    EXPECT_FLOAT_EQ(l->get_extra("max_w").get<float>(), room) << w;
    const float text_w = l->get_font()->get_string_size(l->get_displayed_text(), l->get_font_size()).x;
    // 18 is the floor for a first size of 28 (0.65 x 28 = 18.2). At the floor the text may
    // overflow, so the width is checked only above it.
    if (l->get_font_size() > 18) {
      EXPECT_LE(text_w, room) << w;
    }
  }
}

TEST_F(UiFixture, ButtonTextIsHiddenWhenEmptyAndFittedOnlyWithAWidth) {
  auto empty = UI::button("", "ana");
  EXPECT_FALSE(UI::label_of(empty.get())->is_visible());
  auto free_width = UI::button("Çok uzun bir düğme yazısı burada", "ana", 72, 28);
  // Without a fixed width at build time there is nothing to fit to, so the label stays unmarked
  // and keeps its 28.
  EXPECT_FALSE(UI::label_of(free_width.get())->has_extra("max_w"));
  EXPECT_EQ(UI::label_of(free_width.get())->get_font_size(), 28);
  auto fixed = UI::button("Oyna", "ana", 100, 28, "", 300);
  // The text fits the row it stands in: 300 - 2 * max(16, 40), the row's own inset.
  EXPECT_FLOAT_EQ(UI::label_of(fixed.get())->get_extra("max_w").get<float>(), 220);
  auto with_icon = UI::button("Oyna", "ana", 100, 28, "oyna", 300);
  // The icon and its gap take 58 x 1.3 + 24 = 99.4 of the 220, which leaves 120.6 for the text.
  EXPECT_NEAR(UI::label_of(with_icon.get())->get_extra("max_w").get<float>(), 220 - (58 * 1.3f + 24), 1e-3);
  // The row is inset max(16, 0.4 h) at the sides.
  EXPECT_FLOAT_EQ(UI::row_of(fixed.get())->get_offset(eng::SIDE_LEFT), 40);
  EXPECT_FLOAT_EQ(UI::row_of(fixed.get())->get_offset(eng::SIDE_RIGHT), -40);

  // Changing the text this way refits it to the width stored when the button was built.
  UI::set_button_text(fixed.get(), "Çok uzun bir düğme yazısı burada, gerçekten");
  EXPECT_LT(UI::label_of(fixed.get())->get_font_size(), 28);
  auto ib = UI::icon_button("kapat", "ikincil", 64);
  ASSERT_TRUE(UI::label_of(ib.get()));
  EXPECT_FALSE(UI::label_of(ib.get())->is_visible());
  // An icon button does have a label, but it stays hidden even when given text, so callers can
  // treat both sorts of button alike.
  UI::set_button_text(ib.get(), "x");
  EXPECT_FALSE(UI::label_of(ib.get())->is_visible());
  EXPECT_FLOAT_EQ(UI::row_of(ib.get())->get_offset(eng::SIDE_LEFT), 0);
}

TEST_F(UiFixture, PressGivesThePulseTheClickAndTheSinkingRow) {
  auto* quiet = static_cast<eng::Button*>(in_tree(UI::button("Sessiz", "ana", 100)));
  quiet->set_extra("sessiz", true);
  quiet->set_size(Vec2(200, 100));
  press(quiet, true);
  // The row sinks by max(2, 0.04 h).
  EXPECT_FLOAT_EQ(UI::row_of(quiet)->get_offset(eng::SIDE_TOP), 4);
  // Top and bottom move by the same amount, so the row shifts down without changing its height.
  EXPECT_FLOAT_EQ(UI::row_of(quiet)->get_offset(eng::SIDE_BOTTOM), 4);
  ASSERT_EQ(eng::OS::singleton().get_vibrations().size(), 1u);
  // 12 ms is the light pulse. The quiet mark silences the click sound but not the vibration.
  EXPECT_EQ(eng::OS::singleton().get_vibrations()[0].duration_ms, 12);
  press(quiet, false);
  EXPECT_FLOAT_EQ(UI::row_of(quiet)->get_offset(eng::SIDE_TOP), 0);
  // A few frames pass first, so a click player added late would be caught too.
  frames(3);
  EXPECT_FALSE(tree.get_root()->find_child("TikUI", false)) << "a quiet control plays no click";

  auto* loud = static_cast<eng::Button*>(in_tree(UI::button("Oyna", "ana", 100)));
  press(loud, true);
  press(loud, false);
  frames(3);
  EXPECT_EQ(eng::OS::singleton().get_vibrations().size(), 2u);
  // The click player lives under the tree root from now on.
  EXPECT_TRUE(tree.get_root()->find_child("TikUI", false));
  // Gives the press animation time to run out; the scale must come back to 1.
  frames(30);
  EXPECT_NEAR(loud->get_scale().x, 1.0f, 1e-3);

  // A disabled button's row is tinted.
  loud->set_disabled(true);
  // The tint is applied while the button rebuilds its drawing, so the geometry must be requested
  // before the row's colour is read.
  loud->get_geometry();
  EXPECT_NEAR(UI::row_of(loud)->get_modulate().a, 0.55f, 1e-4);
  loud->set_disabled(false);
  loud->get_geometry();
  EXPECT_NEAR(UI::row_of(loud)->get_modulate().a, 1.0f, 1e-4);
}

TEST_F(UiFixture, FlatBoxHasItsBordersShadowAndMargins) {
  auto f = UI::flat(UI::YUZEY, UI::CIZGI, 10);
  EXPECT_EQ(f->border_width, (std::array<float, 4>{2, 3, 2, 2}));
  EXPECT_FLOAT_EQ(f->shadow_size, 6);
  expect_color(f->shadow_color, Color(0, 0, 0, 0.45f));
  EXPECT_FLOAT_EQ(f->get_margin(eng::SIDE_LEFT), 20);
  EXPECT_FLOAT_EQ(f->get_margin(eng::SIDE_TOP), 10);
  // Passing a colour turns the soft dark shadow into a glow: the size goes from 6 to 16 and the
  // given colour is used as it is.
  auto g = UI::flat(UI::YUZEY, UI::CIZGI, 10, Color(1, 0, 0, 0.3f));
  EXPECT_FLOAT_EQ(g->shadow_size, 16);
  expect_color(g->shadow_color, Color(1, 0, 0, 0.3f));
}
