// The character sheet renders the generated models headless: twelve figures on a sky.
#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(CharacterSheet, RefusesWithoutGeneratedModels) {
  const std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("character_sheet") + "' /tmp/x.png '" +
                          make_temp_dir("character_sheet_empty") + "' > /dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace volkaro::test
