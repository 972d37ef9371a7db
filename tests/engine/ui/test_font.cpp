/*
 * Checks how the engine's fonts measure, shape, rasterise and wrap text. The results depend on the
 * installed fonts, so most expectations are relations or tolerances, not exact pixel values. The
 * fixture sets the test font map and takes the default font before each test; the tests then ask
 * the font directly or go through layout_text, whose result holds the kept lines and the uncut
 * line count.
 */
#include <gtest/gtest.h>

#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"
#include "tests/engine/ui/ui_test_env.h"

namespace {

class FontTest : public ::testing::Test {
 protected:
  // The font map must be in place before the default font is asked for. A failed ASSERT here makes
  // googletest skip the test body, so no test dereferences a null font.
  void SetUp() override {
    volkaro::test::use_source_font_map();
    font = eng::Font::get_default();
    ASSERT_TRUE(font) << "the default font (DejaVu Sans) is not installed";
  }
  eng::FontPtr font;
};

TEST_F(FontTest, StringWidthIsStableAndGrowsWithSize) {
  const std::string text = "Hücre kapısı açıldı";
  float prev_w = 0, prev_h = 0;
  for (int size : {10, 12, 16, 20, 24, 32, 44, 64, 100, 160, 260}) {
    eng::Vec2 a = font->get_string_size(text, size);
    eng::Vec2 b = font->get_string_size(text, size);
    EXPECT_EQ(a, b) << "size " << size;
    EXPECT_GT(a.x, prev_w) << "size " << size;
    EXPECT_GT(a.y, prev_h) << "size " << size;
    prev_w = a.x;
    prev_h = a.y;
  }
  // Roughly proportional: doubling the size about doubles the width.
  float w16 = font->get_string_size(text, 16).x, w32 = font->get_string_size(text, 32).x;
  EXPECT_NEAR(w32 / w16, 2.0f, 0.15f);
}

TEST_F(FontTest, TurkishLettersComeFromThePrimaryFaceAndEmojiFromTheColourFallback) {
  eng::ShapedText st = font->shape(std::string("\u015f\u011f\u0131\u0130 \xf0\x9f\x94\x91"), 32);
  ASSERT_FALSE(st.glyphs.empty());
  // Glyph 0 is the missing-glyph box in OpenType fonts, so a zero means no face supplied the
  // character.
  for (auto& g : st.glyphs) {
    EXPECT_NE(g.glyph, 0u) << "missing glyph at cluster " << g.cluster;
  }
  EXPECT_EQ(st.glyphs.front().face, font->face());
  const eng::ShapedGlyph& emoji = st.glyphs.back();
  ASSERT_NE(emoji.face, nullptr);
  EXPECT_TRUE(emoji.face->is_color_bitmap());
  // The colour strike is scaled to the asked size.
  EXPECT_NEAR(emoji.advance, 32.0f * 1.2f, 32.0f * 0.5f);
  // At size 32 the image height must lie between 19.2 and 44.8.
  const eng::GlyphImage& gi = emoji.face->glyph_image(emoji.glyph, 32, 0);
  ASSERT_TRUE(gi.valid);
  EXPECT_TRUE(gi.color);
  EXPECT_LE(gi.size.y, 32 * 1.4f);
  EXPECT_GE(gi.size.y, 32 * 0.6f);
}

TEST_F(FontTest, FontMapAnswersTheGamesPathsWithInstalledStandIns) {
  for (const char* p : {"assets/fonts/RussoOne-Regular.ttf", "assets/fonts/CabinSketch-Bold.ttf",
                        "assets/fonts/PatrickHand-Regular.ttf", "res://fonts/CabinSketch-Bold.ttf"}) {
    eng::FontPtr f = eng::Font::load(p);
    ASSERT_TRUE(f) << p;
    EXPECT_GT(f->get_string_size("Tahta", 40).x, 0) << p;
  }
  EXPECT_EQ(eng::Font::load("assets/fonts/CabinSketch-Bold.ttf"), eng::Font::load("res://fonts/CabinSketch-Bold.ttf"));
  EXPECT_EQ(eng::Font::load("assets/fonts/nope.ttf"), nullptr);
}

TEST_F(FontTest, OutlineGlyphsAreLargerThanTheFill) {
  eng::ShapedText st = font->shape(std::string("O"), 40);
  ASSERT_EQ(st.glyphs.size(), 1u);
  const auto& fill = st.glyphs[0].face->glyph_image(st.glyphs[0].glyph, 40, 0);
  const auto& line = st.glyphs[0].face->glyph_image(st.glyphs[0].glyph, 40, 4);
  ASSERT_TRUE(fill.valid && line.valid);
  // An outline of 4 adds 4 px on both sides: the image is 8 px wider and starts 4 px further left.
  EXPECT_NEAR(line.size.x, fill.size.x + 8, 2);
  EXPECT_NEAR(line.offset.x, fill.offset.x - 4, 1.5f);
}

struct WrapCase {
  eng::AutowrapMode mode;
  float width;
  const char* text;
  int lines;
};

class WrapTest : public FontTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, BreaksWhereTheModeAllows) {
  const WrapCase& c = GetParam();
  eng::TextLayoutParams p;
  p.size = 20;
  p.width = c.width;
  p.autowrap = c.mode;
  eng::TextLayout l = eng::layout_text(*font, c.text, p);
  EXPECT_EQ(l.total_lines, c.lines) << c.text;
  // These two modes may cut inside a word, so they can promise the width. WORD leaves
  // "aaaaaaaaaaaa" sticking out past 60, and OFF does not break at all.
  if (c.mode == eng::AutowrapMode::ARBITRARY || c.mode == eng::AutowrapMode::WORD_SMART) {
    for (auto& line : l.lines) EXPECT_LE(line.width, c.width + 0.5f);
  }
}

// In the last case the width plays no part: the three newlines give "one", "two", an empty line
// and "four", so an empty line counts too.
INSTANTIATE_TEST_SUITE_P(
    Modes, WrapTest,
    ::testing::Values(WrapCase{eng::AutowrapMode::OFF, 50, "aaa bbb ccc", 1},
                      WrapCase{eng::AutowrapMode::WORD, 60, "aaa bbb ccc", 3},
                      // A word longer than the line stays whole in word mode ...
                      WrapCase{eng::AutowrapMode::WORD, 60, "aaaaaaaaaaaa", 1},
                      // ... and is cut in word-smart mode.
                      WrapCase{eng::AutowrapMode::WORD_SMART, 60, "aaaaaaaaaaaa", 3},
                      WrapCase{eng::AutowrapMode::ARBITRARY, 60, "aaa bbb ccc", 3},
                      // No-break spaces hold words together.
                      WrapCase{eng::AutowrapMode::WORD, 90, "aaa\u00a0bbb\u00a0ccc", 1},
                      WrapCase{eng::AutowrapMode::WORD, 90, "aaa bbb ccc", 2},
                      WrapCase{eng::AutowrapMode::WORD, 1000, "one\ntwo\n\nfour", 4}));

TEST_F(FontTest, EllipsisTrimsToTheWidthAndMaxLinesMarksTheCut) {
  eng::TextLayoutParams p;
  p.size = 20;
  p.width = 120;
  p.overrun = eng::OverrunBehavior::TRIM_ELLIPSIS;
  eng::TextLayout l = eng::layout_text(*font, "Bu çok uzun bir cümle, sığmaz", p);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_TRUE(l.lines[0].ellipsis);
  EXPECT_LE(l.lines[0].width, 120.5f);
  EXPECT_GT(l.lines[0].width, 60.0f);

  p.autowrap = eng::AutowrapMode::WORD;
  p.max_lines = 2;
  // The width of 120 and the ellipsis setting carry over from above. total_lines counts the lines
  // before max_lines cuts them, while lines holds the two that are kept.
  l = eng::layout_text(*font, "bir iki üç dört beş altı yedi sekiz dokuz on", p);
  EXPECT_GT(l.total_lines, 2);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_TRUE(l.lines[1].ellipsis);
  EXPECT_FALSE(l.lines[0].ellipsis);
}

}  // namespace

TEST_F(FontTest, ASpaceAfterAnEmojiIsAsWideAsAnyOtherSpace) {
  const int size = 30;
  const float space = font->get_string_size(" ", size).x;
  const std::string key = "\xf0\x9f\x94\x91", fire = "\xf0\x9f\x94\xa5";
  float joined = font->get_string_size(key + fire, size).x;
  float spaced = font->get_string_size(key + " " + fire, size).x;
  // Subtracting the two widths cancels both emoji and leaves the advance of the space between
  // them.
  EXPECT_NEAR(spaced - joined, space, 0.5f);
  EXPECT_NEAR(font->get_string_size(key + " a", size).x - font->get_string_size(key + "a", size).x, space, 0.5f);
}
