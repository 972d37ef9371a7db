// The interface commands of the test driver against a headless game: the design board shown over
// the current screen in both languages and removed again, the window resized to a wider canvas, and
// the widget samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
using volkaro::test::DriverProcess;

namespace {

// Googletest builds a new fixture for each test, so each test has its own server, while the
// Turkish and English instances inside one test share it. A failed start is a fatal failure in
// SetUp, which skips the test body.
struct UiDriver : ::testing::Test {
  volkaro::test::ServerProcess server;
  void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }
};

}  // namespace

TEST_F(UiDriver, BoardComesAndGoesAndTheWindowWidensTheCanvas) {
  // The language is a start argument, so each pass runs a new process and stops it before the next
  // begins.
  for (const char* dil : {"tr", "en"}) {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {std::string("dil=") + dil})) << p.log();
    // The first event in the history tells whether this instance draws; a missing flag counts as
    // false, and the window and picture checks are then skipped.
    const bool drawing = p.history().front().value("drawing", false);
    auto st = p.state();
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)["ui"]["dil"], dil);
    EXPECT_FALSE((*st)["ui"]["kit_board"].get<bool>());

    // The command is a toggle: this first send shows the board and the same send further down
    // removes it, so an extra one in between would flip both expectations.
    auto shown = p.send_and_wait({{"op", "kit_board"}}, "kit_board");
    ASSERT_TRUE(shown) << p.history_text();
    EXPECT_TRUE((*shown)["shown"].get<bool>());
    EXPECT_TRUE((*p.state())["ui"]["kit_board"].get<bool>());
    if (drawing) {
      auto w = p.send_and_wait({{"op", "window"}, {"w", 1600}, {"h", 720}}, "window");
      ASSERT_TRUE(w) << p.history_text();
      // At a height of 720 the canvas must match the window, so the extra width appears as more
      // canvas.
      EXPECT_EQ((*w)["visible"], json::array({1600.0, 720.0}));
      auto shot = p.send_and_wait({{"op", "shot"}, {"name", std::string("board_") + dil}}, "shot");
      ASSERT_TRUE(shot && (*shot)["ok"].get<bool>()) << p.history_text();
      // Only a lower bound on the size is checked, not the pixels; a missing file makes file_size
      // throw, which also fails the test.
      EXPECT_GT(std::filesystem::file_size((*shot)["path"].get<std::string>()), 20000u);
    }
    auto gone = p.send_and_wait({{"op", "kit_board"}}, "kit_board");
    ASSERT_TRUE(gone);
    EXPECT_FALSE((*gone)["shown"].get<bool>());

    // The width is text instead of a number, so the reply to wait for is an "error" that names the
    // refused command.
    auto bad = p.send_and_wait({{"op", "window"}, {"w", "wide"}, {"h", 720}}, "error");
    ASSERT_TRUE(bad);
    EXPECT_EQ((*bad)["op"], "window");
    EXPECT_EQ(p.stop(), 0);
  }
}

// Every widget sample comes up held at its moment, in both languages, and goes again; an unknown
// name is refused. With VOLKARO_KEEP_SHOTS set, the pictures are copied into that folder.
TEST_F(UiDriver, WidgetSamplesComeUpInBothLanguages) {
  const char* keep = std::getenv("VOLKARO_KEEP_SHOTS");
  for (const char* dil : {"tr", "en"}) {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {std::string("dil=") + dil})) << p.log();
    const bool drawing = p.history().front().value("drawing", false);
    for (const char* name : {"ekran", "oyun_ici", "yardim", "tebesir", "sikayet", "odul"}) {
      auto shown = p.send_and_wait({{"op", "ui_demo"}, {"name", name}}, "ui_demo");
      ASSERT_TRUE(shown) << name << "\n" << p.history_text();
      EXPECT_TRUE((*shown)["ok"].get<bool>());
      if (!drawing) continue;
      // Sample and language both go into the name, as in "demo_odul_tr", so the two passes don't
      // overwrite each other's pictures.
      const std::string shot_name = std::string("demo_") + name + "_" + dil;
      auto shot = p.send_and_wait({{"op", "shot"}, {"name", shot_name}}, "shot");
      ASSERT_TRUE(shot && (*shot)["ok"].get<bool>()) << p.history_text();
      const std::string path = (*shot)["path"].get<std::string>();
      EXPECT_GT(std::filesystem::file_size(path), 20000u) << name;
      // getenv gives null when the variable is unset, so the pointer is tested before its first
      // character.
      if (keep && *keep) {
        std::filesystem::create_directories(keep);
        // The names repeat on every run, and without overwrite_existing copy_file would throw on a
        // picture kept earlier.
        std::filesystem::copy_file(path, std::filesystem::path(keep) / (shot_name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    auto gone = p.send_and_wait({{"op", "ui_demo"}, {"name", ""}}, "ui_demo");
    ASSERT_TRUE(gone);
    EXPECT_TRUE((*gone)["ok"].get<bool>());
    auto bad = p.send_and_wait({{"op", "ui_demo"}, {"name", "yok"}}, "error");
    ASSERT_TRUE(bad);
    EXPECT_EQ((*bad)["op"], "ui_demo");
    EXPECT_EQ(p.stop(), 0);
  }
}
