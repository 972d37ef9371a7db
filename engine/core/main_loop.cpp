#include "engine/core/main_loop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/time.h"
#include "engine/core/user_args.h"

namespace eng {

namespace {
std::atomic<bool> g_close_signal{false};
MainLoop* g_instance = nullptr;

extern "C" void on_terminate_signal(int) { g_close_signal.store(true); }

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

MainLoop::MainLoop(int argc, char** argv) : tree_(std::make_unique<SceneTree>()) {
  UserArgs::init(argc, argv);
  g_instance = this;
  g_close_signal.store(false);
  struct sigaction sa {};
  sa.sa_handler = on_terminate_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

MainLoop::~MainLoop() {
  tree_.reset();
  if (fixed_delta_ > 0) set_frame_clock(false);
  if (g_instance == this) g_instance = nullptr;
}

MainLoop* MainLoop::instance() { return g_instance; }

void MainLoop::add_frame_hook(Phase phase, std::function<void(double)> fn) {
  (phase == Phase::BEFORE_FRAME ? before_ : after_).push_back(std::move(fn));
}

void MainLoop::set_fixed_delta(double seconds) {
  const bool was = fixed_delta_ > 0;
  fixed_delta_ = seconds > 0 ? seconds : 0.0;
  due_ = 0;
  if ((fixed_delta_ > 0) != was) set_frame_clock(fixed_delta_ > 0);
}

void MainLoop::request_close() {
  close_requested.emit();
  if (auto_accept_quit_) tree_->quit(0);
}

bool MainLoop::step() {
  double now = now_seconds();
  double dt = last_time_ < 0 ? 1.0 / 60.0 : now - last_time_;
  last_time_ = now;
  if (fixed_delta_ > 0) {
    dt = fixed_delta_;
    advance_frame_clock(dt);
  } else if (dt > 0.25) {
    // A stall (debugger, slow load) must not fast-forward the world.
    dt = 0.25;
  }
  last_delta_ = dt;

  if (g_close_signal.exchange(false)) request_close();
  for (auto& h : before_) h(dt);
  tree_->iteration(dt);
  for (auto& h : after_) h(dt);
  ++frames_;

  ++fps_window_frames_;
  if (fps_window_start_ == 0) fps_window_start_ = now;
  if (now - fps_window_start_ >= 1.0) {
    fps_ = fps_window_frames_ / (now - fps_window_start_);
    fps_window_start_ = now;
    fps_window_frames_ = 0;
  }

  if (max_fps_ > 0 && fixed_delta_ > 0) {
    // On the fixed-step clock any cap paces the frames to one step of wall time each (a lower cap
    // would slow the game itself down), and to a schedule, so game time keeps up with wall time on
    // a busy machine: after a late frame the next ones wait less, or not at all, until the
    // schedule is met again. Being behind by more than MAX_CATCH_UP (a picture, a shader compile)
    // is let go rather than run off as a burst of frames.
    constexpr double MAX_CATCH_UP = 0.25;
    const double target = fixed_delta_;
    const double after = now_seconds();
    due_ = (due_ > 0 ? due_ : now) + target;
    if (due_ < after - MAX_CATCH_UP) due_ = after - MAX_CATCH_UP;
    if (after < due_) std::this_thread::sleep_for(std::chrono::duration<double>(due_ - after));
  } else if (max_fps_ > 0) {
    double target = 1.0 / max_fps_;
    double spent = now_seconds() - now;
    if (spent < target) std::this_thread::sleep_for(std::chrono::duration<double>(target - spent));
  }
  return !tree_->is_quitting();
}

int MainLoop::run() {
  while (step()) {
  }
  return tree_->exit_code();
}

}  // namespace eng
