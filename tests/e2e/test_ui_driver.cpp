// The interface commands of the test driver against a headless game: the design board shown over
// the current screen in both languages and removed again, and the window resized to a wider canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

struct UiDriver : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }
};

}  // namespace

TEST_F(UiDriver, BoardComesAndGoesAndTheWindowWidensTheCanvas) {
  for (const char* dil : {"tr", "en"}) {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {std::string("dil=") + dil})) << p.log();
    const bool drawing = p.history().front().value("drawing", false);
    auto st = p.state();
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)["ui"]["dil"], dil);
    EXPECT_FALSE((*st)["ui"]["kit_board"].get<bool>());

    auto shown = p.send_and_wait({{"op", "kit_board"}}, "kit_board");
    ASSERT_TRUE(shown) << p.history_text();
    EXPECT_TRUE((*shown)["shown"].get<bool>());
    EXPECT_TRUE((*p.state())["ui"]["kit_board"].get<bool>());
    if (drawing) {
      auto w = p.send_and_wait({{"op", "window"}, {"w", 1600}, {"h", 720}}, "window");
      ASSERT_TRUE(w) << p.history_text();
      EXPECT_EQ((*w)["visible"], json::array({1600.0, 720.0}));
      auto shot = p.send_and_wait({{"op", "shot"}, {"name", std::string("board_") + dil}}, "shot");
      ASSERT_TRUE(shot && (*shot)["ok"].get<bool>()) << p.history_text();
      EXPECT_GT(std::filesystem::file_size((*shot)["path"].get<std::string>()), 20000u);
    }
    auto gone = p.send_and_wait({{"op", "kit_board"}}, "kit_board");
    ASSERT_TRUE(gone);
    EXPECT_FALSE((*gone)["shown"].get<bool>());

    auto bad = p.send_and_wait({{"op", "window"}, {"w", "wide"}, {"h", 720}}, "error");
    ASSERT_TRUE(bad);
    EXPECT_EQ((*bad)["op"], "window");
    EXPECT_EQ(p.stop(), 0);
  }
}
