#pragma once
// The game's one window with its OpenGL 3.3 core context. Shaders stay within what GLES 3.0 offers
// so a phone build can follow. With SDL_VIDEODRIVER=offscreen the same code gets a real GL context
// (Mesa llvmpipe) and no display, which is how tests and CI render.
//
// The SDL event pump lives in engine/input; it forwards window events here (notify_resized,
// notify_focus). This class never polls events itself.
#include <cstdint>
#include <string>

#include "engine/core/signal.h"

namespace eng {

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The first window created (and still alive), or nullptr.
  static Window* main_window();
  // A number naming the GL context current on this thread, never reused within the process (a
  // new context may come back at the address of a freed one); 0 when none of our windows' contexts
  // is current. GPU objects remember it so that names made in a context that has gone are never
  // used, or deleted, in the next one.
  static std::uint64_t current_context_serial();

  // Opens the window and makes its GL context current. False (with a warning logged) when SDL or
  // the context cannot be created.
  bool create(const std::string& title, int w, int h, bool resizable = true);
  bool is_open() const { return window_ != nullptr; }
  void close();

  int width() const { return width_; }
  int height() const { return height_; }
  // The size of the drawable in pixels (differs from width/height on high-density screens).
  int drawable_width() const;
  int drawable_height() const;
  // Asks the window system for a new size; size_changed follows through notify_resized.
  void set_size(int w, int h);

  // Called by the event pump.
  void notify_resized(int w, int h);
  void notify_focus(bool focused);
  bool has_focus() const { return focused_; }

  void set_title(const std::string& title);
  const std::string& title() const { return title_; }
  // RGBA8 pixels, row by row from the top.
  void set_icon(const std::uint8_t* rgba, int w, int h);
  // Borderless desktop full screen, or an exclusive mode change when `exclusive`. False (and the
  // mode unchanged) when the window system refused; without a window the wish is kept for later.
  bool set_fullscreen(bool on, bool exclusive = false);
  bool is_fullscreen() const { return fullscreen_; }
  // Adaptive vsync is tried first when turning it on; false when the driver refused.
  bool set_vsync(bool on);
  bool vsync() const { return vsync_; }
  // Hz of the display the window is on; 60 when unknown.
  int refresh_rate() const;

  void make_current();
  void swap();

  std::string clipboard_text() const;
  void set_clipboard_text(const std::string& text);

  void* sdl_window() const { return window_; }  // SDL_Window*
  void* gl_context() const { return context_; }  // SDL_GLContext
  // The video driver SDL picked ("x11", "wayland", "offscreen", ...).
  std::string video_driver() const;
  bool is_headless() const;

  Signal<int, int> size_changed;
  Signal<bool> focus_changed;

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
  bool focused_ = true;
  bool fullscreen_ = false;
  bool vsync_ = false;
  bool owns_video_ = false;
  std::string title_;
};

}  // namespace eng
