/*
 * Wraps one SDL window with its OpenGL 3.3 core context, from creation to teardown. The first
 * window created becomes the main one that other code looks up, and it stays so until it closes.
 * Live contexts are kept in a table with serial numbers, so code holding GPU objects can tell
 * which context is current. Size and focus changes pass through the notify methods, which emit
 * only on a real change. Several setters also work without an open window and then just store the
 * value.
 */
#include "engine/os/window.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <map>

#include "engine/core/log.h"

#if defined(__SANITIZE_ADDRESS__)
// A build with the address sanitizer keeps every library loaded to the end of the process: SDL
// opens the GL driver's libraries with the window and closes them again, and a closed library's
// frames can be neither named nor matched by the leak checker's suppressions (tools/lsan.supp
// lists what the drivers leak). Any program that makes a window links this file.
extern "C" int dlclose(void*) { return 0; }
#endif

namespace eng {

namespace {
Window* g_main = nullptr;
// Incremented before use, so the first context gets 1 and 0 is left to mean none. Serials never
// repeat, so a new context at a reused address is still told apart from the old one.
std::uint64_t g_next_serial = 0;
// Our live contexts and their serial numbers. Never destroyed: GPU objects held by statics ask
// for the current context while the program exits.
std::map<void*, std::uint64_t>& contexts() {
  static auto* m = new std::map<void*, std::uint64_t>;
  return *m;
}
}  // namespace

std::uint64_t Window::current_context_serial() {
  void* cur = SDL_GL_GetCurrentContext();
  if (!cur) return 0;
  auto it = contexts().find(cur);
  // A context made current by other code isn't in the table and also reports 0.
  return it == contexts().end() ? 0 : it->second;
}

Window::Window() = default;

Window::~Window() { close(); }

Window* Window::main_window() { return g_main; }

bool Window::create(const std::string& title, int w, int h, bool resizable) {
  // An open window is left as it is: the new title, size and resizable flag are ignored.
  if (window_) return true;
  if (w <= 0 || h <= 0) {
    ENG_WARN("window: refusing size {}x{}", w, h);
    return false;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ENG_WARN("window: SDL video init failed: {}", SDL_GetError());
      return false;
    }
    // Records that this window started the video subsystem, so close and the failure paths shut it
    // down only in that case.
    owns_video_ = true;
  }
  // These must follow video initialisation, which resets the GL attributes, and precede
  // SDL_CreateWindow, which uses them to choose the pixel format.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* win =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!win) {
    ENG_WARN("window: cannot create window: {}", SDL_GetError());
    if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO), owns_video_ = false;
    return false;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    ENG_WARN("window: cannot create an OpenGL 3.3 core context: {}", SDL_GetError());
    SDL_DestroyWindow(win);
    if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO), owns_video_ = false;
    return false;
  }
  // Members are set only once both window and context exist, so a failed create leaves the object
  // closed and ready for another try.
  window_ = win;
  context_ = ctx;
  contexts()[ctx] = ++g_next_serial;
  title_ = title;
  width_ = w;
  height_ = h;
  SDL_GL_MakeCurrent(win, ctx);
  // A second window doesn't displace the first as main window.
  if (!g_main) g_main = this;
  return true;
}

// Teardown runs in reverse of creation: context, window, then video. Cleared handles make a second
// call harmless, which matters because the destructor calls this after any explicit close.
void Window::close() {
  if (context_) {
    // Removed from the table before deletion, so a dead address can't keep a serial.
    contexts().erase(context_);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  }
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  context_ = nullptr;
  window_ = nullptr;
  if (g_main == this) g_main = nullptr;
  if (owns_video_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    owns_video_ = false;
  }
}

int Window::drawable_width() const {
  if (!window_) return width_;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  // On high-DPI screens this can exceed width_: an 800-wide window at scale 2 has 1600 drawable
  // pixels. If SDL reports nothing usable, the window size stands in.
  return w > 0 ? w : width_;
}

int Window::drawable_height() const {
  if (!window_) return height_;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  return h > 0 ? h : height_;
}

void Window::set_size(int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (window_) SDL_SetWindowSize(static_cast<SDL_Window*>(window_), w, h);
  // Headless drivers do not always echo a resize event; take the size now.
  notify_resized(w, h);
}

void Window::notify_resized(int w, int h) {
  // The equality check also swallows the resize event that may follow set_size, so listeners hear
  // of a change once.
  if (w <= 0 || h <= 0 || (w == width_ && h == height_)) return;
  width_ = w;
  height_ = h;
  size_changed.emit(w, h);
}

void Window::notify_focus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  focus_changed.emit(focused);
}

void Window::set_title(const std::string& title) {
  title_ = title;
  if (window_) SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

void Window::set_icon(const std::uint8_t* rgba, int w, int h) {
  if (!window_ || !rgba || w <= 0 || h <= 0) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  SDL_LockSurface(s);
  // Copied row by row because the surface's pitch may be larger than w * 4. RGBA32 means bytes in
  // R, G, B, A order on any endianness, matching the input.
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, rgba + std::size_t(y) * w * 4,
                std::size_t(w) * 4);
  SDL_UnlockSurface(s);
  SDL_SetWindowIcon(static_cast<SDL_Window*>(window_), s);
  // SDL keeps its own copy of the icon, so the surface can be freed right away.
  SDL_FreeSurface(s);
}

bool Window::set_fullscreen(bool on, bool exclusive) {
  if (!window_) {
    fullscreen_ = on;
    return true;
  }
  // The desktop kind covers the screen at its current resolution; the exclusive kind changes the
  // video mode. Zero returns to windowed.
  Uint32 mode = on ? (exclusive ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP) : 0;
  if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_), mode) != 0) {
    ENG_WARN("window: full screen change failed: {}", SDL_GetError());
    return false;
  }
  // Stored only after SDL accepts the change, so a failure leaves is_fullscreen at its earlier
  // value.
  fullscreen_ = on;
  int w = 0, h = 0;
  // Asks SDL for the size the switch produced and reports it at once instead of waiting for an
  // event.
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &w, &h);
  notify_resized(w, h);
  return true;
}

bool Window::set_vsync(bool on) {
  if (!context_) {
    vsync_ = on;
    return false;
  }
  int rc;
  if (on) {
    // -1 asks for adaptive sync, which lets a late frame swap immediately. Drivers without it
    // return an error, and plain sync is tried next.
    rc = SDL_GL_SetSwapInterval(-1);
    if (rc != 0) rc = SDL_GL_SetSwapInterval(1);
  } else {
    rc = SDL_GL_SetSwapInterval(0);
  }
  // A refused change keeps the old setting, so vsync_ still describes what is active.
  if (rc == 0) vsync_ = on;
  return rc == 0;
}

int Window::refresh_rate() const {
  int display = window_ ? SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window_)) : 0;
  // SDL returns a negative index on failure; the first display is used then.
  if (display < 0) display = 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

void Window::make_current() {
  if (window_ && context_)
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

void Window::swap() {
  if (window_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

std::string Window::clipboard_text() const {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  // SDL allocated the text, so SDL must free it, after the copy into out.
  SDL_free(t);
  return out;
}

void Window::set_clipboard_text(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text.c_str());
}

std::string Window::video_driver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

bool Window::is_headless() const {
  // Without a video driver the name is empty, which doesn't count as headless.
  std::string d = video_driver();
  return d == "offscreen" || d == "dummy";
}

}  // namespace eng
