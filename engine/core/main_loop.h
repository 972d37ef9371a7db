#pragma once
// The main loop: each frame runs the engine's before-frame hooks (OS events), the scene tree's
// iteration (physics, process, deferred work, frees), then the after-frame hooks (rendering and
// presenting), and waits out the frame-rate cap. SIGINT and SIGTERM arrive as a close request;
// the program then quits with exit code 0. It runs without a window when no hook is installed.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/tree.h"

namespace eng {

class MainLoop {
 public:
  enum class Phase { BEFORE_FRAME, AFTER_FRAME };

  MainLoop(int argc, char** argv);
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  static MainLoop* instance();

  SceneTree& tree() { return *tree_; }
  void add_frame_hook(Phase phase, std::function<void(double)> fn);

  // 0 = uncapped.
  void set_max_fps(int fps) { max_fps_ = fps; }
  int get_max_fps() const { return max_fps_; }
  // With a positive value every frame advances the tree by exactly this much (tests, recordings).
  void set_fixed_delta(double seconds) { fixed_delta_ = seconds; }
  // Whether a close request quits by itself (after the handlers ran).
  void set_auto_accept_quit(bool on) { auto_accept_quit_ = on; }
  // Asks to close as the window manager or a signal would.
  void request_close();

  // One frame; false once the tree asked to quit.
  bool step();
  // Frames until quit; returns the exit code.
  int run();

  std::uint64_t frames_drawn() const { return frames_; }
  double measured_fps() const { return fps_; }
  double last_delta() const { return last_delta_; }

  Signal<> close_requested;

 private:
  std::unique_ptr<SceneTree> tree_;
  std::vector<std::function<void(double)>> before_, after_;
  int max_fps_ = 0;
  double fixed_delta_ = 0;
  bool auto_accept_quit_ = true;
  std::uint64_t frames_ = 0;
  double fps_ = 0, last_delta_ = 0;
  double fps_window_start_ = 0;
  std::uint64_t fps_window_frames_ = 0;
  double last_time_ = -1;
};

}  // namespace eng
