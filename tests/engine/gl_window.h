#pragma once
// The headless window and GL renderer a pixel test draws into. Made once per test program: a later
// call keeps what the first made. Where no GL context can be had (no offscreen video driver),
// both stay empty and the tests skip.
#include <cstdlib>
#include <memory>

#include "engine/os/window.h"
#include "engine/render/renderer.h"

namespace volkaro::test {

inline void open_gl_window(std::unique_ptr<eng::Window>& window, std::unique_ptr<eng::Renderer>& renderer,
                           const char* title, int w, int h) {
  if (window) return;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  window = std::make_unique<eng::Window>();
  if (!window->create(title, w, h)) {
    window.reset();
    return;
  }
  renderer = std::make_unique<eng::Renderer>();
  if (!renderer->init(window.get())) renderer.reset();
}

}  // namespace volkaro::test
