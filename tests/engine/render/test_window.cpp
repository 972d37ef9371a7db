// The headless window: size, title, icon, vsync and full-screen switches report what happened.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace volkaro::test {

TEST_F(RenderTest, WindowReportsSizeTitleAndSwitchesAsTheyHappened) {
  Window& w = *window_;
  EXPECT_TRUE(w.is_headless());
  std::vector<std::pair<int, int>> sizes;
  auto id = w.size_changed.connect([&](int x, int y) { sizes.emplace_back(x, y); });
  w.set_size(48, 40);
  w.set_size(48, 40);  // no change, no signal
  w.set_size(0, 10);   // refused
  w.size_changed.disconnect(id);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::make_pair(48, 40));
  EXPECT_EQ(w.width(), 48);
  EXPECT_EQ(w.drawable_width(), 48);

  w.set_title("Volkaro – hücre 7");
  EXPECT_EQ(w.title(), "Volkaro – hücre 7");
  std::vector<std::uint8_t> icon(16 * 16 * 4, 200);
  w.set_icon(icon.data(), 16, 16);
  w.set_icon(nullptr, 16, 16);  // ignored

  if (w.set_vsync(true)) {
    EXPECT_TRUE(w.vsync());
  }
  if (w.set_vsync(false)) {
    EXPECT_FALSE(w.vsync());
  }
  for (bool exclusive : {false, true}) {
    bool ok = w.set_fullscreen(true, exclusive);
    EXPECT_EQ(w.is_fullscreen(), ok);
    ASSERT_TRUE(w.set_fullscreen(false));
    EXPECT_FALSE(w.is_fullscreen());
  }
  // Drawing still works after all of it, at the size asked for.
  add_camera({0, 0, 3}, {0, 0, 0});
  add_box({0, 0, 0}, {4, 4, 1}, unshaded(Color(1, 0, 0)));
  Image img = render(40, 24);
  EXPECT_EQ(img.width(), 40);
  EXPECT_EQ(img.height(), 24);
  EXPECT_GT(R(img, 20, 12), 240);
}

}  // namespace volkaro::test
