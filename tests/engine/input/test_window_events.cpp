// The event pump and the display with a real (headless) window: touches in window pixels, size
// and focus forwarded to the window, display settings passed through to it.
#include <SDL.h>

#include "engine/input/event_pump.h"
#include "engine/os/display.h"
#include "engine/os/window.h"
#include "input_fixture.h"

namespace input_test {

class WindowEventsTest : public InputTest {
 protected:
  void SetUp() override {
    Display::singleton().reset();
    if (!window.create("volkaro-test", 640, 360)) GTEST_SKIP() << "no headless GL window here";
  }
  void TearDown() override { Display::singleton().reset(); }
  SDL_Event window_event(Uint8 what, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  }
  Window window;
  EventPump pump{&window};
};

TEST_F(WindowEventsTest, TouchesArriveInWindowPixels) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 5;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.5f;
  pump.handle(e);
  e.type = SDL_FINGERMOTION;
  e.tfinger.x = 0.5f;
  e.tfinger.dx = 0.25f;
  pump.handle(e);
  auto t = rec->of<InputEventScreenTouch>().at(0);
  EXPECT_EQ(t->position, Vec2(160, 180));
  auto d = rec->of<InputEventScreenDrag>().at(0);
  EXPECT_EQ(d->position, Vec2(320, 180));
  EXPECT_EQ(d->relative, Vec2(160, 0));
}

TEST_F(WindowEventsTest, SizeAndFocusReachTheWindow) {
  std::vector<bool> focus;
  window.focus_changed.connect([&](bool f) { focus.push_back(f); });
  pump.handle(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 450));
  EXPECT_EQ(window.width(), 800);
  EXPECT_EQ(window.height(), 450);
  EXPECT_EQ(Display::singleton().get_safe_area(), (DisplayRect{0, 0, 800, 450}));
  EXPECT_EQ(Display::singleton().get_safe_area_insets(), Display::Insets{});
  // A phone in landscape with a notch on the left and the home bar at the bottom.
  Display::singleton().set_safe_area(DisplayRect{120, 0, 640, 420});
  EXPECT_EQ(Display::singleton().get_safe_area_insets(), (Display::Insets{120, 0, 40, 30}));
  Display::singleton().set_safe_area(std::nullopt);
  pump.handle(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_FALSE(window.has_focus());
  EXPECT_FALSE(Display::singleton().window_has_focus());
  pump.handle(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
}

TEST_F(WindowEventsTest, DisplaySettingsGoToTheOpenWindow) {
  Display& d = Display::singleton();
  d.set_window_title("Volkaro");
  EXPECT_EQ(window.title(), "Volkaro");
  EXPECT_GT(d.get_refresh_rate(), 0);
  std::vector<std::uint8_t> icon(16 * 16 * 4, 200);
  d.set_window_icon(icon.data(), 16, 16);  // must not crash on a headless window
  d.clipboard_set("K7QX");
  // Headless video drivers may keep no clipboard; what it reads back is then the window's answer.
  EXPECT_EQ(d.clipboard_get(), window.clipboard_text());
}

TEST_F(WindowEventsTest, PointerCaptureWithAnOpenWindowKeepsTheChosenMode) {
  // Headless drivers may refuse relative mode; the mode the game chose is still what it reads.
  input().set_mouse_mode(Input::MouseMode::CAPTURED);
  EXPECT_EQ(input().get_mouse_mode(), Input::MouseMode::CAPTURED);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 6;
  pump.handle(e);
  EXPECT_EQ(rec->of<InputEventMouseMotion>().at(0)->relative, Vec2(6, 0));
  input().set_mouse_mode(Input::MouseMode::VISIBLE);
  EXPECT_EQ(input().get_mouse_mode(), Input::MouseMode::VISIBLE);
}

TEST_F(WindowEventsTest, SettingsMadeBeforeTheWindowAreAppliedToIt) {
  Window later;
  window.close();  // make `later` the only open window
  Display::singleton().set_window_title("Volkaro");
  ASSERT_TRUE(later.create("untitled", 320, 200));
  Display::singleton().apply_to(later);
  EXPECT_EQ(later.title(), "Volkaro");
}

}  // namespace input_test
