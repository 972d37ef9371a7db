/*
 * Remembers window, keyboard and frame-cap settings and passes changes on to the main window or
 * main loop when there is one. The window() helper looks the window up afresh on each call, so no
 * pointer is kept past a close. With a window open, the title, clipboard and mode getters ask it
 * first and use the stored values otherwise. Title, icon and mode set early wait in the members
 * until apply_to hands them over.
 */
#include "engine/os/display.h"

#include <SDL.h>

#include "engine/core/main_loop.h"
#include "engine/os/window.h"

namespace eng {

Display& Display::singleton() {
  static Display d;
  return d;
}

// Touches the remembered state only: an open window keeps its title, icon and mode, and a running
// main loop keeps its cap.
void Display::reset() {
  safe_area_.reset();
  keyboard_shown_ = false;
  keyboard_type_ = KeyboardType::DEFAULT;
  keyboard_height_ = 0;
  clipboard_.clear();
  title_.clear();
  mode_ = WindowMode::WINDOWED;
  icon_.clear();
  icon_w_ = icon_h_ = 0;
  max_fps_ = 0;
}

Window* Display::window() const {
  Window* w = Window::main_window();
  return w && w->is_open() ? w : nullptr;
}

int Display::get_refresh_rate() const {
  // Window::refresh_rate falls back to 60, so the 0 results below need there to be no open window.
  if (Window* w = window()) return w->refresh_rate();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 0;
}

DisplayRect Display::get_screen_rect() const {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) return {r.x, r.y, r.w, r.h};
  }
  if (Window* w = window()) return {0, 0, w->width(), w->height()};
  return {};
}

DisplayRect Display::get_safe_area() const {
  if (safe_area_) return *safe_area_;
  if (Window* w = window()) return {0, 0, w->width(), w->height()};
  return {};
}

Display::Insets Display::get_safe_area_insets() const {
  Window* w = window();
  if (!w || !safe_area_) return {};
  const DisplayRect& a = *safe_area_;
  auto pos = [](int v) { return v < 0 ? 0 : v; };
  // A 1000x2000 window with safe area {0, 80, 1000, 1880} gives top 80 and bottom 2000 - (80 +
  // 1880) = 40. An area reaching past the window would give a negative edge, which pos turns into
  // 0.
  return {pos(a.x), pos(a.y), pos(w->width() - (a.x + a.w)), pos(w->height() - (a.y + a.h))};
}

void Display::virtual_keyboard_show(KeyboardType type) {
  keyboard_shown_ = true;
  keyboard_type_ = type;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
}

void Display::virtual_keyboard_hide() {
  keyboard_shown_ = false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

std::string Display::clipboard_get() const {
  if (Window* w = window()) return w->clipboard_text();
  return clipboard_;
}

void Display::clipboard_set(const std::string& text) {
  clipboard_ = text;
  if (Window* w = window()) w->set_clipboard_text(text);
}

void Display::set_window_title(const std::string& title) {
  title_ = title;
  if (Window* w = window()) w->set_title(title);
}

std::string Display::get_window_title() const {
  if (Window* w = window()) return w->title();
  return title_;
}

void Display::set_window_mode(WindowMode mode) {
  mode_ = mode;
  if (Window* w = window()) w->set_fullscreen(mode != WindowMode::WINDOWED, mode == WindowMode::EXCLUSIVE_FULLSCREEN);
}

Display::WindowMode Display::get_window_mode() const {
  if (Window* w = window()) {
    if (!w->is_fullscreen()) return WindowMode::WINDOWED;
    // The window only reports full screen or not, so the remembered mode tells the exclusive kind
    // apart.
    return mode_ == WindowMode::EXCLUSIVE_FULLSCREEN ? mode_ : WindowMode::FULLSCREEN;
  }
  return mode_;
}

void Display::set_window_icon(const std::uint8_t* rgba, int w, int h) {
  if (!rgba || w <= 0 || h <= 0) return;
  // Four bytes per pixel; widening w first keeps the product out of int range limits.
  icon_.assign(rgba, rgba + static_cast<std::size_t>(w) * h * 4);
  icon_w_ = w;
  icon_h_ = h;
  if (Window* win = window()) win->set_icon(icon_.data(), w, h);
}

bool Display::window_has_focus() const {
  Window* w = window();
  return w && w->has_focus();
}

void Display::apply_to(Window& w) {
  if (!w.is_open()) return;
  // Empty or windowed values are skipped, so the window keeps what it was created with.
  if (!title_.empty()) w.set_title(title_);
  if (!icon_.empty()) w.set_icon(icon_.data(), icon_w_, icon_h_);
  if (mode_ != WindowMode::WINDOWED) w.set_fullscreen(true, mode_ == WindowMode::EXCLUSIVE_FULLSCREEN);
}

void Display::set_max_fps(int fps) {
  max_fps_ = fps < 0 ? 0 : fps;
  if (MainLoop* loop = MainLoop::instance()) loop->set_max_fps(max_fps_);
}

int Display::get_max_fps() const {
  if (MainLoop* loop = MainLoop::instance()) return loop->get_max_fps();
  return max_fps_;
}

}  // namespace eng
