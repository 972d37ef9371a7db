#pragma once
// What the picture programs (the sheets and the render demo) share: the asset tree of the build
// they run from, and a fixed-size window with the renderer started on it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/os/window.h"
#include "engine/render/renderer.h"

namespace picture_tool {

// The programs live in build/tools/, the asset tree in build/assets/.
inline std::string build_assets() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  return (exe.parent_path().parent_path() / "assets").string();
}

// False, with the reason on standard error under the program's name, when either cannot start.
inline bool open_renderer(eng::Window& window, eng::Renderer& renderer, const char* program, const char* title, int w,
                          int h) {
  if (!window.create(title, w, h, false)) {
    std::fprintf(stderr, "%s: no window or GL context\n", program);
    return false;
  }
  if (!renderer.init(&window)) {
    std::fprintf(stderr, "%s: the renderer could not start\n", program);
    return false;
  }
  return true;
}

}  // namespace picture_tool
