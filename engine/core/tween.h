/*
 * Declares the easing choices, the blending functions for each value type and the tween classes
 * built on them. A Tween collects tweeners through its tween_ methods, which append to the last
 * step or open a new one, and then gets its time from step(). The raw pointers those methods
 * return are for setting options and stay valid only while something, normally the Tween, still
 * owns the tweener.
 */
#pragma once
// Tweens: steps run one after another; tweeners inside a step run together. Property tweeners go
// through getter/setter pairs, so any value type that interpolates works (float, double, vec2/3/4,
// Color, quaternion, basis).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace eng {

enum class Trans { LINEAR, SINE, QUINT, QUART, QUAD, EXPO, ELASTIC, CUBIC, CIRC, BOUNCE, BACK };
enum class Ease { IN, OUT, IN_OUT, OUT_IN };

// Eased progress for t in [0,1]: 0 at 0 and 1 at 1 for every transition (back and elastic overshoot).
double ease_value(Trans trans, Ease ease, double t);

// Interpolation and relative offsets per value type.
inline float tween_lerp(float a, float b, double t) { return a + (b - a) * static_cast<float>(t); }
inline double tween_lerp(double a, double b, double t) { return a + (b - a) * t; }
// Truncates towards zero, so 0 to 10 shows 9 at t = 0.99; the end of a property tween writes the
// exact target instead.
inline int tween_lerp(int a, int b, double t) { return static_cast<int>(a + (b - a) * t); }
template <int N, glm::qualifier Q>
glm::vec<N, float, Q> tween_lerp(const glm::vec<N, float, Q>& a, const glm::vec<N, float, Q>& b, double t) {
  return a + (b - a) * static_cast<float>(t);
}
inline Color tween_lerp(const Color& a, const Color& b, double t) { return a.lerp(b, static_cast<float>(t)); }
inline Quat tween_lerp(const Quat& a, const Quat& b, double t) { return glm::slerp(a, b, static_cast<float>(t)); }
Basis tween_lerp(const Basis& a, const Basis& b, double t);
template <class T>
T tween_add(const T& a, const T& b) {
  return a + b;
}
// Applies a first and then b, so a relative rotation turns about the parent's axes, not the
// already rotated ones.
inline Quat tween_add(const Quat& a, const Quat& b) { return b * a; }
inline Basis tween_add(const Basis& a, const Basis& b) { return b * a; }

class Tweener {
 public:
  virtual ~Tweener() = default;
  // Called each time the step begins, also on later loops, so that no progress from an earlier
  // round is carried into the new one.
  virtual void start() { elapsed_ = 0; started_ = false; }
  // Advances by dt; returns true when finished. `left` receives the unused part of dt.
  virtual bool step(double dt, double& left) = 0;
  Signal<> finished;

 protected:
  double elapsed_ = 0;
  bool started_ = false;
};

// T must be default-constructible and copyable, and needs matching tween_lerp and tween_add
// overloads.
template <class T>
class PropertyTweener : public Tweener {
 public:
  PropertyTweener(std::function<T()> get, std::function<void(const T&)> set, T final, double duration)
      : get_(std::move(get)), set_(std::move(set)), final_(final), duration_(duration) {}

  PropertyTweener* set_trans(Trans t) { trans_ = t; return this; }
  PropertyTweener* set_ease(Ease e) { ease_ = e; return this; }
  PropertyTweener* set_delay(double d) { delay_ = d; return this; }
  PropertyTweener* from(const T& v) { from_ = v; has_from_ = true; return this; }
  PropertyTweener* from_current() { has_from_ = false; return this; }
  PropertyTweener* as_relative() { relative_ = true; return this; }
  void set_defaults(Trans t, Ease e) { trans_ = t; ease_ = e; }

  bool step(double dt, double& left) override {
    elapsed_ += dt;
    // The setter is not called during the delay, so the property keeps whatever value others give
    // it.
    if (elapsed_ + TIME_ROUNDING < delay_) { left = 0; return false; }
    if (!started_) {
      started_ = true;
      // Read when the delay is over, not at creation, so a chained tweener starts from where the
      // earlier step left the property.
      start_ = has_from_ ? from_ : (get_ ? get_() : final_);
      // Without from(), the start is read anew on each loop, so a relative +10 over two loops adds
      // 20.
      target_ = relative_ ? tween_add(start_, final_) : final_;
    }
    // With a delay of 0.5 and a duration of 1, an elapsed time of 1.25 gives t = 0.75. A zero
    // duration goes straight to the end and avoids the division.
    double t = duration_ <= 0 ? 1.0 : (elapsed_ - delay_) / duration_;
    if (t >= 1.0 || (elapsed_ - delay_) + TIME_ROUNDING >= duration_) {
      set_(target_);
      left = (elapsed_ - delay_) - duration_;
      if (left < 0) left = 0;
      this->finished.emit();
      return true;
    }
    set_(tween_lerp(start_, target_, ease_value(trans_, ease_, t)));
    left = 0;
    return false;
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  T final_, start_{}, target_{}, from_{};
  double duration_, delay_ = 0;
  bool has_from_ = false, relative_ = false;
  Trans trans_ = Trans::LINEAR;
  Ease ease_ = Ease::IN_OUT;
};

class IntervalTweener : public Tweener {
 public:
  explicit IntervalTweener(double d) : duration_(d) {}
  bool step(double dt, double& left) override;

 private:
  double duration_;
};

class CallbackTweener : public Tweener {
 public:
  explicit CallbackTweener(std::function<void()> fn) : fn_(std::move(fn)) {}
  CallbackTweener* set_delay(double d) { delay_ = d; return this; }
  bool step(double dt, double& left) override;

 private:
  std::function<void()> fn_;
  double delay_ = 0;
};

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  Tween() = default;

  template <class T>
  PropertyTweener<T>* tween_property(std::function<T()> get, std::function<void(const T&)> set, T final,
                                     double duration) {
    auto t = std::make_shared<PropertyTweener<T>>(std::move(get), std::move(set), final, duration);
    // Copies the tween's present defaults: a later set_trans() on the tween reaches only tweeners
    // made after it, and the tweener's own setters still win.
    t->set_defaults(trans_, ease_);
    append(t);
    return t.get();
  }
  // Calls `set` with values from `from` to `to`.
  template <class T>
  PropertyTweener<T>* tween_method(std::function<void(const T&)> set, T from, T to, double duration) {
    // There is no property to read here, so the getter is null and from() supplies the start
    // value.
    auto* t = tween_property<T>(nullptr, std::move(set), to, duration);
    t->from(from);
    return t;
  }
  IntervalTweener* tween_interval(double seconds);
  CallbackTweener* tween_callback(std::function<void()> fn);

  // Tweeners added after set_parallel(true) all join the current step; parallel() joins only the next.
  Tween* set_parallel(bool on = true) { parallel_all_ = on; return this; }
  Tween* parallel() { parallel_next_ = true; return this; }
  // Makes the next tweener open a new step even under set_parallel(true); append() clears the flag
  // after that one.
  Tween* chain() { chain_next_ = true; return this; }
  // 0 loops forever.
  Tween* set_loops(int loops = 0) { loops_ = loops; return this; }
  Tween* set_speed_scale(double s) { speed_ = s; return this; }
  Tween* set_trans(Trans t) { trans_ = t; return this; }
  Tween* set_ease(Ease e) { ease_ = e; return this; }
  // Runs while the tree is paused (unbound tweens only; bound ones follow their node).
  Tween* set_process_always(bool on) { process_always_ = on; return this; }
  Tween* bind_node(Node* node);

  void pause() { paused_ = true; }
  void play() { paused_ = false; }
  // Only sets a flag: values stay where they are, `finished` is not emitted, and the tree drops
  // the tween in a later pass.
  void kill() { killed_ = true; }
  bool is_running() const { return !paused_ && !killed_ && !finished_; }
  bool is_valid() const { return !killed_ && !finished_ && (!bound_ || bound_node_.valid()); }
  // Three loops with one done gives 2; an endless tween gives -1.
  int get_loops_left() const { return loops_ == 0 ? -1 : loops_ - loops_done_; }

  // Advances the tween; returns false once it is finished or killed (the tree drops it then).
  bool step(double dt);
  bool can_step(bool tree_paused) const;

  Signal<> finished;
  Signal<int> loop_finished;
  Signal<int> step_finished;

 private:
  void append(std::shared_ptr<Tweener> t);

  // The outer list is in playing order and each inner list runs together. Shared ownership lets
  // step() hold on to a tweener during its callback.
  std::vector<std::vector<std::shared_ptr<Tweener>>> steps_;
  std::size_t current_ = 0;
  // One flag per tweener of the current step, refilled when a step begins.
  std::vector<char> step_done_;
  bool step_started_ = false;
  bool parallel_all_ = false, parallel_next_ = false, chain_next_ = false;
  int loops_ = 1, loops_done_ = 0;
  double speed_ = 1.0;
  Trans trans_ = Trans::LINEAR;
  Ease ease_ = Ease::IN_OUT;
  bool process_always_ = false;
  bool bound_ = false;
  NodeRef bound_node_;
  bool paused_ = false, killed_ = false, finished_ = false;
};

}  // namespace eng
