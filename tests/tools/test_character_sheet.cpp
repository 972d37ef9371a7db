// The character sheet renders the generated models headless: twelve figures on a sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/image.h"
#include "tests/support/test_env.h"
#include "tests/tools/assetgen_fixture.h"

namespace volkaro::test {
namespace {

TEST(CharacterSheet, ShowsTwelveFiguresStandingOnTheFloor) {
  const std::string out = make_temp_dir("character_sheet") + "/sheet.png";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("character_sheet") + "' '" + out + "' '" +
                          generated_assets() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto img = eng::Image::load(out);
  ASSERT_TRUE(img.has_value());
  const int w = img->width(), h = img->height();
  const eng::Color sky = img->get_pixel(w / 2, 4);
  auto differs = [&](int x, int y) {
    eng::Color c = img->get_pixel(x, y);
    return std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b) > 0.15f;
  };
  // Down the middle of each figure's slot, at chest height, something other than sky.
  for (int i = 0; i < 12; ++i) {
    const int x = static_cast<int>((i + 0.5f) * w / 12.0f);
    int hits = 0;
    for (int dx = -w / 60; dx <= w / 60; ++dx) hits += differs(x + dx, h * 2 / 5);
    EXPECT_GT(hits, w / 120) << "figure " << i;
    // Between figures, above the shoulders, the sky shows.
    const int gap = static_cast<int>(i * w / 12.0f) + 2;
    EXPECT_FALSE(differs(gap, h / 10)) << "gap " << i;
  }
}

// The look mode: an 8 x 8 grid of built characters, each in its own cell, sitting and crouching
// figures lower than standing ones.
TEST(CharacterSheet, LookSetTemelIsAGridOfFiguresOnePerCell) {
  const std::string dir = make_temp_dir("character_sheet_set");
  const std::string out = dir + "/temel.png", log = dir + "/out.txt";
  const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("character_sheet") + "' --set temel '" + out + "' '" +
                          generated_assets() + "' > '" + log + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string text;
  {
    std::FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_TRUE(f);
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    text.assign(buf, n);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  ASSERT_NE(text.rfind('\n'), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "grid 8 8 200 300");
  auto img = eng::Image::load(out);
  ASSERT_TRUE(img.has_value());
  ASSERT_EQ(img->width(), 1600);
  ASSERT_EQ(img->height(), 2400);
  // The highest row of a cell where its middle differs from the sky at the cell's top corner.
  auto top_of = [&](int col, int row) {
    const int x0 = col * 200, y0 = row * 300;
    const eng::Color sky = img->get_pixel(x0 + 4, y0 + 4);
    for (int y = 0; y < 300; ++y)
      for (int x = 70; x < 130; ++x) {
        eng::Color c = img->get_pixel(x0 + x, y0 + y);
        if (std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b) > 0.15f) return y;
      }
    return 300;
  };
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) EXPECT_LT(top_of(col, row), 150) << col << " " << row;
    EXPECT_GT(top_of(3, row), top_of(0, row) + 15) << "seated, row " << row;
    EXPECT_GT(top_of(4, row), top_of(0, row) + 8) << "crouched, row " << row;
  }
}

// The lively set: six close-up faces; with the jaw held open the mouth shows its dark inside,
// with the face rigs switched off it stays closed.
TEST(CharacterSheet, LivelySetOpensJawsOntoADarkMouthOnlyWhenLively) {
  const std::string dir = make_temp_dir("character_sheet_canli");
  auto render = [&](const std::string& name, const std::string& args) {
    const std::string out = dir + "/" + name + ".png";
    const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("character_sheet") + "' --set canli '" + out +
                            "' '" + generated_assets() + "' -- " + args + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
    return eng::Image::load(out);
  };
  auto still = render("still", "canli=0");
  auto open = render("open", "canli_cene=8");
  ASSERT_TRUE(still && open);
  ASSERT_EQ(still->width(), 6 * 240);
  ASSERT_EQ(open->height(), 240);
  // The dark pixels around each face's mouth: an open jaw shows the dark mouth inside. Counted
  // rather than the darkest pixel alone, since a beard already puts dark strands round the lips.
  auto dark = [](const eng::Image& img, int cell) {
    int n = 0;
    for (int y = 130; y < 170; ++y)
      for (int x = cell * 240 + 100; x < cell * 240 + 140; ++x) {
        const eng::Color c = img.get_pixel(x, y);
        n += c.r + c.g + c.b < 0.15f;
      }
    return n;
  };
  for (int cell = 0; cell < 6; ++cell) EXPECT_GT(dark(*open, cell), dark(*still, cell) + 60) << cell;
}

TEST(CharacterSheet, RefusesWithoutGeneratedModels) {
  const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("character_sheet") + "' /tmp/x.png '" +
                          make_temp_dir("character_sheet_empty") + "' > /dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace volkaro::test
