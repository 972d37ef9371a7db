/*
 * Checks the chalk drawing at three levels: the command lists that single shapes produce, the
 * buttons that put a shape behind a label, and the board with its slate. The shape tests call
 * cizimler() and inspect the returned Cizim entries, so no pixels are compared. Button and board
 * tests look up parts by name and emit signals directly instead of simulating input. Seed, kind,
 * size and the pressed flag are the inputs the tests vary to change a shape's commands.
 */
#include <cmath>

#include "engine/ui/font.h"
#include "scripts/round/oyun_ici.h"
#include "tests/scripts/ui_fixture.h"

using eng::Vec2;
using volkaro::test::UiFixture;
using Chalk = OyunIci::ChalkDraw;

namespace {

// The seed is written after creation, so it replaces whatever chalk_draw set and the tests control
// the wobble themselves.
std::unique_ptr<Chalk> shape(const std::string& kind, Vec2 size, int tohum = 7) {
  auto d = OyunIci::chalk_draw(kind, size);
  d->tohum = tohum;
  d->set_size(size);
  return d;
}

// Floats are compared exactly, because a redraw with the same seed must repeat every value. Line
// width and the red, green and blue channels are not compared.
bool same(const std::vector<Cizim>& a, const std::vector<Cizim>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].tur != b[i].tur || a[i].a != b[i].a || a[i].b != b[i].b || a[i].renk.a != b[i].renk.a) return false;
  return true;
}

}  // namespace

TEST_F(UiFixture, EveryChalkShapeRedrawsTheSamePictureAndSeedsChangeTheWobble) {
  const char* kinds[] = {"cizgi", "alti", "tebesir", "silgi", "carpi", "kutu", "kutu_dolu",
                         "kisi",  "onay", "daire",   "yildiz", "ok",   "ahize", "tac"};
  for (const char* k : kinds) {
    auto d = shape(k, Vec2(120, 80));
    const auto first = d->cizimler();
    EXPECT_FALSE(first.empty()) << k;
    EXPECT_TRUE(same(first, d->cizimler())) << k << " redraws identically";
    auto other = shape(k, Vec2(120, 80), 8);
    // These two kinds are exempt only from the seed check; they must still draw something and
    // repeat it.
    const bool jittered = std::string(k) != "tebesir" && std::string(k) != "silgi";
    if (jittered) {
      EXPECT_FALSE(same(first, other->cizimler())) << k << " wobbles by its seed";
    }
  }
  EXPECT_TRUE(shape("bilinmez", Vec2(50, 50))->cizimler().empty()) << "an unknown kind draws nothing";
}

TEST_F(UiFixture, ChalkStrokesSplitEvery14PxWithATwinAndAZeroLengthStrokeIsSafe) {
  // "onay" is two strokes: (0.18w, 0.52h) -> (0.42w, 0.76h) -> (0.84w, 0.22h).
  struct Case {
    Vec2 size;
    std::size_t segments;  // over both strokes, each drawn with its twin
  };
  // 40 x 40: lengths 13.6 and 27.4, both under 28: one segment each.
  // 200 x 200: lengths 67.9 and 136.8: 4 and 9 segments.
  const Case cases[] = {{Vec2(40, 40), 2}, {Vec2(200, 200), 13}};
  // The count per stroke is the length divided by 14, rounded down, but at least one: 27.4 / 14
  // gives 1, 67.9 / 14 gives 4 and 136.8 / 14 gives 9.
  for (const Case& c : cases) {
    auto d = shape("onay", c.size);
    const auto cmds = d->cizimler();
    // Stops here on a wrong count, since cmds[0] and cmds[1] are indexed below. Each segment is
    // directly followed by its twin.
    ASSERT_EQ(cmds.size(), 2 * c.segments) << c.size.x;
    // The start is exact; the twin is shifted by (0.9, 0.7) at 0.35 of the opacity and 0.6 of the width.
    EXPECT_EQ(cmds[0].a, Vec2(0.18f * c.size.x, 0.52f * c.size.y));
    EXPECT_NEAR(cmds[1].a.x - cmds[0].a.x, 0.9f, 1e-4);
    EXPECT_NEAR(cmds[1].renk.a, 0.35f * cmds[0].renk.a, 1e-4);
    EXPECT_NEAR(cmds[1].kalinlik, 0.6f * cmds[0].kalinlik, 1e-4);
  }
  // A control of no size: both strokes have zero length and still draw one finite segment each.
  auto z = shape("onay", Vec2(0, 0));
  const auto zc = z->cizimler();
  ASSERT_EQ(zc.size(), 4u);
  // A direction computed by dividing by the zero length would give NaN, which would show up in the
  // end point.
  for (const Cizim& k : zc) EXPECT_TRUE(std::isfinite(k.b.x) && std::isfinite(k.b.y));
}

TEST_F(UiFixture, ButtonBoxHatchesOnlyWhenFilledOrPressedAndClipsItsLines) {
  auto plain = shape("kutu", Vec2(200, 76));
  for (const Cizim& k : plain->cizimler()) EXPECT_EQ(k.tur, Cizim::CIZGI);
  // The flag is read anew by each cizimler() call, so the same control now yields a different
  // list.
  plain->basili = true;
  const auto pressed = plain->cizimler();
  // The fill has to come first in the list so that the lines are drawn over it.
  ASSERT_EQ(pressed.front().tur, Cizim::DIKDORTGEN);
  EXPECT_NEAR(pressed.front().renk.a, 0.16f, 1e-4);
  auto filled = shape("kutu_dolu", Vec2(200, 76));
  const auto f = filled->cizimler();
  EXPECT_NEAR(f.front().renk.a, 0.1f, 1e-4);
  std::size_t hatch = 0;
  // Hatch lines have no type of their own; they are told apart from the outline by their opacity
  // of 0.07.
  for (const Cizim& k : f)
    if (k.tur == Cizim::CIZGI && std::fabs(k.renk.a - 0.07f) < 1e-4) {
      ++hatch;
      // Both ends must stay inside an 8 px inset: 200 - 8 = 192 across and 76 - 8 = 68 down.
      for (Vec2 p : {k.a, k.b}) {
        EXPECT_GE(p.x, 8 - 1e-3);
        EXPECT_LE(p.x, 192 + 1e-3);
        EXPECT_GE(p.y, 8 - 1e-3);
        EXPECT_LE(p.y, 68 + 1e-3);
      }
      // Y grows downwards, so x rising by as much as y falls means a line going up to the right.
      EXPECT_NEAR(k.b.x - k.a.x, k.a.y - k.b.y, 1e-3) << "45 degrees";
    }
  EXPECT_GT(hatch, 10u);
  // Integer division makes the limit 20 + 7 = 27 lines.
  EXPECT_LE(hatch, 200u / 10 + 76u / 10);
}

TEST_F(UiFixture, ChalkButtonsKeepATouchHeightAndFitTheirText) {
  auto b = OyunIci::chalk_button("GÖNDER", "onay", false, 100, 50);
  // The requested height of 50 is raised to 64, while the width stays as asked.
  EXPECT_EQ(b->get_combined_minimum_size(), Vec2(100, 64));
  // With an icon 64 of the 100 px are taken, leaving 36 for text; without one, as further down,
  // only 20 are taken and 80 remain.
  EXPECT_FLOAT_EQ(b->get_extra("ic_w").get<float>(), 36);
  auto* l = UI::label_of(b.get());
  ASSERT_TRUE(l);
  const int size = l->get_font_size();
  EXPECT_LE(size, 34);
  EXPECT_GE(size, 22);
  auto font = eng::Font::load(OyunIci::CHALK_FONT);
  ASSERT_TRUE(font);
  // At 22 the shrinking ends whether or not the text fits, so the width only has to hold above
  // that size.
  if (size > 22) {
    EXPECT_LE(font->get_string_size("GÖNDER", size).x, 36);
  }
  auto longer = OyunIci::chalk_button("ÇOK ÇOK UZUN BİR DÜĞME YAZISI", "", false, 100);
  EXPECT_EQ(UI::label_of(longer.get())->get_font_size(), 22) << "stops at 22";
  EXPECT_FLOAT_EQ(longer->get_extra("ic_w").get<float>(), 80);
  auto roomy = OyunIci::chalk_button("OK", "", true, 300);
  EXPECT_EQ(UI::label_of(roomy.get())->get_font_size(), 34);
  EXPECT_EQ(dynamic_cast<Chalk*>(UI::part(roomy.get(), "kutu"))->kind, "kutu_dolu");

  OyunIci::chalk_set_text(roomy.get(), "");
  EXPECT_FALSE(UI::label_of(roomy.get())->is_visible());
  OyunIci::chalk_set_text(roomy.get(), "TAMAM");
  EXPECT_TRUE(UI::label_of(roomy.get())->is_visible());
  OyunIci::chalk_set_filled(roomy.get(), false);
  EXPECT_EQ(dynamic_cast<Chalk*>(UI::part(roomy.get(), "kutu"))->kind, "kutu");
  // A plain button is left alone.
  eng::Button other;
  OyunIci::chalk_set_text(&other, "X");
  OyunIci::chalk_set_filled(&other, true);
  EXPECT_EQ(other.get_child_count(), 0);
}

TEST_F(UiFixture, ChalkButtonShowsItsBoxPressedBetweenDownAndUp) {
  auto* b = static_cast<eng::Button*>(in_tree(OyunIci::chalk_button("SİL", "", false, 170)));
  auto* box = dynamic_cast<Chalk*>(UI::part(b, "kutu"));
  b->button_down.emit();
  EXPECT_TRUE(box->basili);
  b->button_up.emit();
  EXPECT_FALSE(box->basili);
  b->set_disabled(true);
  // The dimming is applied in the draw handler, so disabling alone is not enough here and the
  // signal is emitted by hand.
  b->draw.emit();
  EXPECT_NEAR(UI::row_of(b)->get_modulate().a, 0.45f, 1e-4);
}

TEST_F(UiFixture, BoardKeepsTheSlateAspectWithinTheViewportAndDrawsTheSlateWithoutAPicture) {
  const struct {
    float vh;
    Vec2 size;
  } cases[] = {{600, Vec2(939.4f, 576)}, {1080, Vec2(1000, 613.1f)}, {720, Vec2(1000, 613.1f)}};
  for (const auto& c : cases) {
    // The slate keeps a ratio of about 1.631. At a height of 600 the height limits it: 576 * 1.631
    // = 939.4. At 720 and 1080 the width limits it: 1000 / 1.631 = 613.1.
    const Vec2 s = OyunIci::tahta_boyu(1000, c.vh);
    EXPECT_NEAR(s.x, c.size.x, 0.1) << c.vh;
    EXPECT_NEAR(s.y, c.size.y, 0.1) << c.vh;
  }
  // Both results fit 60 plus 20 per character. Counting bytes would make the second text six long
  // and give 180.
  EXPECT_FLOAT_EQ(OyunIci::alti_genisligi(std::string(20, 'A')), 460);
  EXPECT_FLOAT_EQ(OyunIci::alti_genisligi("KELİM"), 160) << "five characters, one of them two bytes";

  auto* host = in_tree(std::make_unique<eng::Control>());
  host->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  OyunIci::Tahta t = OyunIci::chalk_board(host, "KARA TAHTA", "Bir kelime yaz");
  ASSERT_TRUE(t.overlay && t.icerik && t.kapat && t.board);
  EXPECT_EQ(t.overlay->get_mouse_filter(), eng::MouseFilter::STOP);
  auto* slate = dynamic_cast<eng::Control*>(t.board->find_child("kayrak"));
  // The cast yields null for any other kind of style box, which the assertion below reports before
  // fs is used.
  auto fs = std::dynamic_pointer_cast<eng::StyleBoxFlat>(slate->get_theme_stylebox("panel"));
  ASSERT_TRUE(fs) << "no slate picture: the drawn slate";
  EXPECT_EQ(fs->bg_color.to_html(false), "2c4a35");
  EXPECT_FLOAT_EQ(fs->border_width[0], 30);
  EXPECT_EQ(t.kapat->get_combined_minimum_size(), Vec2(64, 64));
  ASSERT_TRUE(t.icerik->find_child("alt"));
  // No close logic of its own: pressing the cross leaves the board up.
  t.kapat->pressed.emit();
  // Runs 0.8 s, long enough for a close started by the press to show, and the board must then lie
  // at rotation 0.
  frames(40, 0.02);
  EXPECT_TRUE(t.overlay->is_inside_tree());
  // Settles pending layout so that the size read next is current.
  eng::flush_layout();
  EXPECT_NEAR(t.board->get_size().x, 1000, 0.5);
  EXPECT_FLOAT_EQ(t.board->get_rotation(), 0.0f);
}
