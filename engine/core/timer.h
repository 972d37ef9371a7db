#pragma once
// A timer node: counts down in process (or physics) frames and emits `timeout`.
#include "engine/core/node.h"

namespace eng {

class Timer : public Node {
 public:
  enum class ProcessCallback { IDLE, PHYSICS };

  Timer() = default;
  explicit Timer(double wait_time, bool one_shot = false) : wait_time_(wait_time), one_shot_(one_shot) {}

  void set_wait_time(double s) { wait_time_ = s; }
  double get_wait_time() const { return wait_time_; }
  void set_one_shot(bool on) { one_shot_ = on; }
  bool is_one_shot() const { return one_shot_; }
  void set_autostart(bool on) { autostart_ = on; }
  void set_paused(bool on) { paused_ = on; }
  bool is_paused() const { return paused_; }
  void set_timer_process_callback(ProcessCallback c) { callback_ = c; }

  // Starts (or restarts) the countdown; a positive `time` replaces the wait time.
  using Node::start;
  void start(double time = -1.0);
  void stop() { running_ = false; time_left_ = 0; }
  bool is_stopped() const { return !running_; }
  double get_time_left() const { return running_ ? time_left_ : 0.0; }

  Signal<> timeout;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  void advance(double delta);

  double wait_time_ = 1.0;
  double time_left_ = 0.0;
  bool one_shot_ = false;
  bool autostart_ = false;
  bool paused_ = false;
  bool running_ = false;
  ProcessCallback callback_ = ProcessCallback::IDLE;
};

}  // namespace eng
