/*
 * Counts the remaining time down in the selected frame callback and emits timeout when it runs
 * out, reloading unless one-shot.
 */
#include "engine/core/timer.h"

#include "engine/core/time.h"

namespace eng {

void Timer::_ready() {
  if (autostart_) start();
}

void Timer::start(double time) {
  if (time > 0) wait_time_ = time;
  time_left_ = wait_time_;
  running_ = true;
}

void Timer::_process(double delta) {
  if (callback_ == ProcessCallback::IDLE) advance(delta);
}

void Timer::_physics_process(double delta) {
  if (callback_ == ProcessCallback::PHYSICS) advance(delta);
}

void Timer::advance(double delta) {
  if (!running_ || paused_) return;
  time_left_ -= delta;
  if (time_left_ > TIME_ROUNDING) return;
  if (one_shot_) {
    running_ = false;
    time_left_ = 0;
  } else {
    // Adding keeps the overshoot: a 1.0 s wait after a 1.25 s step goes from -0.25 to 0.75.
    time_left_ += wait_time_;
    if (time_left_ <= 0) time_left_ = wait_time_;
  }
  // Emitted last, so a handler's start() or stop() is not overwritten here.
  timeout.emit();
}

}  // namespace eng
