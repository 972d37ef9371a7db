/*
 * Follows interface pictures from a file on disk to a cached texture and a nine-slice stylebox. A
 * request is looked up by name and height; on a miss a pre-rendered file is preferred, and
 * otherwise the source is cropped and scaled. Two switches control this path: ui_kayit logs keys
 * that lack a pre-rendered picture, and ui_hazir=0 ignores such pictures. Set them through args(),
 * which makes the toolkit read them again.
 */
#include <fstream>
#include <sstream>

#include "tests/scripts/ui_fixture.h"

using volkaro::test::UiFixture;

namespace {

// A file that can't be opened gives an empty string, so a missing log fails the comparison instead
// of stopping the test.
std::string read_all(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(UiFixture, ProcessingCropsToVisiblePixelsAndScalesToTheAskedHeight) {
  struct Case {
    int w, h;
    eng::Rect2i used;  // empty: opaque
    // The height asked for, with the width following in proportion; 0 keeps the picture's own
    // height after cropping.
    int ask;
    int out_w, out_h;
  } cases[] = {
      {300, 100, {}, 76, 228, 76},
      {5, 500, {}, 10, 1, 10},
      {40, 40, {10, 5, 10, 20}, 0, 10, 20},  // cropped to its visible part
      {40, 40, {10, 5, 4, 20}, 0, 40, 40},   // 4 pixels wide: a sliver stays uncropped
      {40, 40, {10, 5, 20, 3}, 0, 40, 40},   // 3 pixels tall
      {40, 40, {10, 10, 20, 20}, 40, 40, 40},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A fresh name for each case keeps one case from reading another's picture.
    const std::string name = "p" + std::to_string(i++);
    picture(name, c.w, c.h, eng::Color(0.8f, 0.4f, 0.2f), c.used);
    auto img = UI::isle(name, c.ask);
    ASSERT_TRUE(img) << name;
    EXPECT_EQ(img->width(), c.out_w) << name;
    EXPECT_EQ(img->height(), c.out_h) << name;
  }
  EXPECT_FALSE(UI::isle("yok", 10));
}

TEST_F(UiFixture, TexturesAreCachedByNameAndHeight) {
  picture("kit/panel", 120, 60);
  auto own = UI::texture("kit/panel");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->get_width(), 120);
  EXPECT_EQ(own->get_height(), 60);
  ASSERT_TRUE(UI::_tex.count("kit/panel@0"));
  // Leaving the height out equals asking for 0, so both calls share one entry and return the same
  // pointer.
  EXPECT_EQ(UI::texture("kit/panel", 0), own);

  auto a = UI::texture("kit/panel", 30), b = UI::texture("kit/panel", 20);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->get_height(), 30);
  EXPECT_EQ(b->get_height(), 20);
  EXPECT_TRUE(UI::_tex.count("kit/panel@30") && UI::_tex.count("kit/panel@20"));

  // A missing picture gives none and leaves nothing behind.
  EXPECT_FALSE(UI::texture("kit/yok", 30));
  EXPECT_FALSE(UI::_tex.count("kit/yok@30"));
}

TEST_F(UiFixture, GreyVariantWeighsTheChannelsAndKeepsAlpha) {
  picture("g", 8, 8, eng::Color(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 128 / 255.0f));
  auto img = UI::gri_isle("g", 0);
  ASSERT_TRUE(img);
  const std::uint8_t* p = img->data();
  // (0.3 * 200 + 0.59 * 100 + 0.11 * 50) * 0.62 = 77.2; blue 1.04 times that.
  EXPECT_NEAR(p[0], 77, 1);
  EXPECT_NEAR(p[1], 77, 1);
  EXPECT_NEAR(p[2], 80, 1);
  EXPECT_EQ(p[3], 128);
  auto t = UI::_gri("g", 8);
  ASSERT_TRUE(t);
  // The suffix keeps the grey variant apart from the coloured texture of the same name and height.
  EXPECT_TRUE(UI::_tex.count("g@8#gri"));
}

TEST_F(UiFixture, PreRenderedPathReplacesSlashesAndHash) {
  // A slash becomes two underscores and the hash one, which keeps every key in a single folder.
  // The "@" stays.
  EXPECT_EQ(UI::hazir_yolu("kit/btn_ikincil@76#gri"), "assets/ui/hazir/kit__btn_ikincil@76_gri.png");
  EXPECT_EQ(UI::hazir_yolu("panel@0"), "assets/ui/hazir/panel@0.png");
}

TEST_F(UiFixture, PreRenderedPictureIsUsedAsItStandsAndSkipsTheLog) {
  args({"ui_kayit=1"});
  picture("kit/rozet", 100, 100);
  picture("hazir/kit__rozet@30", 17, 30);  // what a build step saved for this key
  auto t = UI::texture("kit/rozet", 30);
  ASSERT_TRUE(t);
  // Scaling the 100 by 100 source to a height of 30 would give a width of 30, so 17 can only come
  // from the pre-rendered file.
  EXPECT_EQ(t->get_width(), 17);
  EXPECT_FALSE(eng::paths::file_exists(user + "/ui_anahtar.txt"));
}

TEST_F(UiFixture, KeyLogListsEveryKeyStillLackingAPreRenderedPicture) {
  args({"ui_kayit=1", "ui_hazir=0"});
  picture("kit/btn_ana", 200, 76);
  picture("hazir/kit__btn_ana@76", 10, 76);  // switched off: processed anyway
  ASSERT_TRUE(UI::texture("kit/btn_ana", 76));
  // Served from the cache, so it adds no second log line. The width of 200 comes from the source,
  // not from the 10-wide file.
  EXPECT_EQ(UI::texture("kit/btn_ana", 76)->get_width(), 200);
  ASSERT_TRUE(UI::_gri("kit/btn_ana", 76));
  ASSERT_TRUE(UI::_gri("kit/btn_ana", 76));
  // A missing picture is logged at every request, before its source is looked for.
  EXPECT_FALSE(UI::texture("kit/yok", 64));
  EXPECT_FALSE(UI::texture("kit/yok", 64));
  EXPECT_EQ(read_all(user + "/ui_anahtar.txt"), "kit/btn_ana@76\nkit/btn_ana@76#gri\nkit/yok@64\nkit/yok@64\n");
  // Emptied caches log again.
  UI::_tex.clear();
  // The log is appended to, so the earlier four lines remain and the repeated key follows them.
  UI::texture("kit/btn_ana", 76);
  EXPECT_EQ(read_all(user + "/ui_anahtar.txt"),
            "kit/btn_ana@76\nkit/btn_ana@76#gri\nkit/yok@64\nkit/yok@64\nkit/btn_ana@76\n");
}

TEST_F(UiFixture, KeyLogIsOffWithoutItsSwitch) {
  picture("a", 10, 10);
  UI::texture("a", 5);
  UI::texture("b", 5);
  EXPECT_FALSE(eng::paths::file_exists(user + "/ui_anahtar.txt"));
}

TEST_F(UiFixture, NineSliceBordersFollowTheCutsAndTheOlderRule) {
  picture("kit/btn_ana", 200, 76);
  auto k = UI::kit_sbox("kit/btn_ana", 76, "btn");
  ASSERT_TRUE(k);
  EXPECT_FLOAT_EQ(k->texture_margin[eng::SIDE_LEFT], 16);
  EXPECT_FLOAT_EQ(k->texture_margin[eng::SIDE_RIGHT], 16);
  EXPECT_FLOAT_EQ(k->texture_margin[eng::SIDE_TOP], 21);
  EXPECT_FLOAT_EQ(k->texture_margin[eng::SIDE_BOTTOM], 21);
  EXPECT_FLOAT_EQ(k->get_margin(eng::SIDE_LEFT), 16);  // the default padding
  EXPECT_FLOAT_EQ(k->get_margin(eng::SIDE_TOP), 8);

  picture("panel", 100, 60);
  auto s = UI::sbox("panel", 60, 0.3f);
  ASSERT_TRUE(s);
  // The top border is 0.3 * 60 = 18, and the side borders are 1.4 times that, 25.2.
  EXPECT_FLOAT_EQ(s->texture_margin[eng::SIDE_TOP], 18);
  EXPECT_FLOAT_EQ(s->texture_margin[eng::SIDE_BOTTOM], 18);
  EXPECT_NEAR(s->texture_margin[eng::SIDE_LEFT], 25.2f, 1e-4);
  EXPECT_NEAR(s->texture_margin[eng::SIDE_RIGHT], 25.2f, 1e-4);
  EXPECT_FLOAT_EQ(s->get_margin(eng::SIDE_LEFT), 24);

  // Without a picture the result is null, so callers must test it before use and can choose a flat
  // box instead.
  EXPECT_FALSE(UI::kit_sbox("kit/yok", 76, "btn"));
  EXPECT_FALSE(UI::sbox("yok", 60));
}
