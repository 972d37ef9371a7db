// The demo scene program renders headless and saves a PNG of the asked size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/image.h"
#include "tests/support/test_env.h"

using namespace volkaro::test;

TEST(RenderDemo, SavesAPictureOfTheRequestedSizeWithTheSceneInIt) {
  std::string out = make_temp_dir("render_demo") + "/demo.png";
  std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("render_demo") + "' '" + out + "' 320 180 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto img = eng::Image::load(out);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width(), 320);
  EXPECT_EQ(img->height(), 180);
  // Not a flat fill: the lit room spans dark corners to bright sparks and panel.
  int lo = 255, hi = 0;
  for (int y = 0; y < 180; y += 3)
    for (int x = 0; x < 320; x += 3) {
      eng::Color c = img->get_pixel(x, y);
      int l = int((c.r + c.g + c.b) / 3 * 255);
      lo = std::min(lo, l), hi = std::max(hi, l);
    }
  EXPECT_LT(lo, 40);
  EXPECT_GT(hi, 150);
}

TEST(RenderDemo, RefusesBadArguments) {
  for (const char* args : {"", "'/tmp/x.png' 10 10", "'/tmp/x.png' wide 100", "a b c d"}) {
    std::string cmd = "SDL_VIDEODRIVER=offscreen '" + tool_binary("render_demo") + "' " + args + " > /dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_NE(rc, 0) << args;
  }
}
