#pragma once
// The display as the game sees it: refresh rate, screen size, the safe area left by notches and
// rounded corners, the virtual keyboard, the clipboard, and the window's title, icon and full
// screen, which it forwards to the main window (engine/os/window.h) when one is open. The
// frame-rate cap is the main loop's.
//
// Desktops have no notch and no virtual keyboard: the safe area is the whole window and the
// keyboard's height 0. Tests (and a phone back end) set both.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Window;

struct DisplayRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DisplayRect&) const = default;
};

class Display {
 public:
  static Display& singleton();

  // Hz of the display the main window is on (or the first display); 0 when there is no real
  // display to ask (no window, headless): callers pick their own default.
  int get_refresh_rate() const;
  // The first display's size in pixels; the window's when there is no display to ask.
  DisplayRect get_screen_rect() const;

  // The part of the window, in window pixels, that nothing covers.
  DisplayRect get_safe_area() const;
  void set_safe_area(std::optional<DisplayRect> area) { safe_area_ = area; }
  // The widths of the window's edges the safe area leaves out, in window pixels (all 0 on
  // desktops), never negative.
  struct Insets {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
  };
  Insets get_safe_area_insets() const;

  // The virtual keyboard: shown for a text field (text input on), hidden after. Its height in
  // window pixels covers the bottom of the window while shown.
  enum class KeyboardType { DEFAULT, EMAIL, NUMBER, PASSWORD };
  void virtual_keyboard_show(KeyboardType type = KeyboardType::DEFAULT);
  void virtual_keyboard_hide();
  bool is_virtual_keyboard_shown() const { return keyboard_shown_; }
  KeyboardType get_virtual_keyboard_type() const { return keyboard_type_; }
  int get_virtual_keyboard_height() const { return keyboard_shown_ ? keyboard_height_ : 0; }
  // The height the keyboard takes while shown (0 on desktops).
  void set_virtual_keyboard_height(int pixels) { keyboard_height_ = pixels < 0 ? 0 : pixels; }

  // The system clipboard through the window; kept in the process when no window is open.
  std::string clipboard_get() const;
  void clipboard_set(const std::string& text);

  // The main window's settings; remembered when no window is open yet and applied to it when it
  // is passed to apply_to.
  void set_window_title(const std::string& title);
  std::string get_window_title() const;
  enum class WindowMode { WINDOWED, FULLSCREEN, EXCLUSIVE_FULLSCREEN };
  void set_window_mode(WindowMode mode);
  WindowMode get_window_mode() const;
  // RGBA8, row by row from the top.
  void set_window_icon(const std::uint8_t* rgba, int w, int h);
  bool window_has_focus() const;
  void apply_to(Window& window);

  // The main loop's frame-rate cap in frames per second (0: none).
  void set_max_fps(int fps);
  int get_max_fps() const;

  // Forgets test settings and remembered window settings.
  void reset();

 private:
  Display() = default;
  Window* window() const;

  std::optional<DisplayRect> safe_area_;
  bool keyboard_shown_ = false;
  KeyboardType keyboard_type_ = KeyboardType::DEFAULT;
  int keyboard_height_ = 0;
  std::string clipboard_;
  std::string title_;
  WindowMode mode_ = WindowMode::WINDOWED;
  std::vector<std::uint8_t> icon_;
  int icon_w_ = 0, icon_h_ = 0;
  int max_fps_ = 0;  // without a main loop
};

}  // namespace eng
