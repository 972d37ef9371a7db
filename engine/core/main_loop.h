#pragma once
// The main loop: each frame runs the engine's before-frame hooks (OS events), the scene tree's
// iteration (physics, process, deferred work, frees), then the after-frame hooks (rendering and
// presenting), and waits out the frame-rate cap. SIGINT and SIGTERM arrive as a close request;
// the program then quits with exit code 0. It runs without a window when no hook is installed.
//
// Under the fixed-step clock (set_fixed_step, or set_fixed_delta with another step) every frame
// advances the tree — physics, process, timers, tweens, the animations that run in it — and the
// game's clock (ticks_msec/ticks_usec on this thread) by exactly the step, whatever the frame's
// wall time, while a frame-rate cap paces the frames to one step of wall time each, on a schedule
// that late frames catch up with. A machine too slow for it runs the same game, only later; the
// network's keep-alive and the audio threads read real time (real_ticks_msec) and are not slowed.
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

  // 0 = uncapped. On the fixed-step clock any cap paces to one step per frame.
  void set_max_fps(int fps) { max_fps_ = fps; }
  int get_max_fps() const { return max_fps_; }
  // With a positive value every frame advances the tree and the game's clock by exactly this much
  // (tests, recordings); 0 goes back to measured frame times and real time.
  void set_fixed_delta(double seconds);
  double get_fixed_delta() const { return fixed_delta_; }
  // The fixed-step clock at the physics rate: one physics step per frame, 1/60 s each.
  void set_fixed_step(bool on) { set_fixed_delta(on ? 1.0 / SceneTree::PHYSICS_TICKS_PER_SECOND : 0.0); }
  bool is_fixed_step() const { return fixed_delta_ > 0; }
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
  double due_ = 0;  // on the fixed-step clock: when the next frame is due on the wall clock
};

}  // namespace eng
