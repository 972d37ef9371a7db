// The demo board program: renders headless and saves a picture of the asked size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "engine/render/image.h"
#include "tests/support/test_env.h"

namespace {

int run(const std::string& args) {
  std::string cmd = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 " +
                    volkaro::test::tool_binary("ui_demo") + " " + args + " > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(UiDemo, SavesTheBoardAtTheAskedSizeAndFailsWhenItCannot) {
  const std::string dir = volkaro::test::make_temp_dir("ui_demo");
  ASSERT_EQ(run(dir + "/board.png 960 540"), 0);
  auto img = eng::Image::load(dir + "/board.png");
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width(), 960);
  EXPECT_EQ(img->height(), 540);
  // Not a blank picture: the board has light text on dark panels and the orange buttons.
  int bright = 0, orange = 0;
  for (int y = 0; y < img->height(); y += 2)
    for (int x = 0; x < img->width(); x += 2) {
      eng::Color c = img->get_pixel(x, y);
      bright += c.r > 0.85f && c.g > 0.85f && c.b > 0.85f;
      orange += c.r > 0.9f && c.g > 0.45f && c.g < 0.75f && c.b < 0.3f;
    }
  EXPECT_GT(bright, 200);
  EXPECT_GT(orange, 1000);
  EXPECT_NE(run(dir + "/no/such/folder/board.png"), 0);
  EXPECT_NE(run(""), 0);
}
