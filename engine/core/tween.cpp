/*
 * Computes easing curves and runs a tween's steps over time. Tween::step() feeds the scaled frame
 * time to the unfinished tweeners of the current step and, once they are all done, passes the
 * unused time on to the next step or loop. A tweener reports its end by returning true and its
 * spare time through `left`, which keeps a chain on schedule when a step ends in the middle of a
 * frame.
 */
#include "engine/core/tween.h"

#include <cmath>
#include "engine/core/math_constants.h"

namespace eng {

namespace {

// Each function eases in over t in [0,1].
double in_curve(Trans tr, double t) {
  switch (tr) {
    case Trans::LINEAR: return t;
    case Trans::SINE: return 1.0 - std::cos(t * PI<> / 2.0);
    case Trans::QUAD: return t * t;
    case Trans::CUBIC: return t * t * t;
    case Trans::QUART: return t * t * t * t;
    case Trans::QUINT: return t * t * t * t * t;
    // The subtracted term cancels the 0.000977 that the power still has near t = 0 and fades out
    // towards t = 1.
    case Trans::EXPO: return t <= 0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0)) - 0.001 * (1.0 - t);
    case Trans::CIRC: return 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
    case Trans::BACK: {
      const double s = 1.70158;
      // Dips below zero first: at t = 0.5 it gives about -0.088.
      return t * t * ((s + 1.0) * t - s);
    }
    case Trans::ELASTIC: {
      if (t <= 0 || t >= 1) return t;
      const double p = 0.3;
      return -std::pow(2.0, 10.0 * (t - 1.0)) * std::sin((t - 1.0 - p / 4.0) * (2.0 * PI<>) / p);
    }
    case Trans::BOUNCE: {
      auto out = [](double x) {
        if (x < 1 / 2.75) return 7.5625 * x * x;
        if (x < 2 / 2.75) { x -= 1.5 / 2.75; return 7.5625 * x * x + 0.75; }
        if (x < 2.5 / 2.75) { x -= 2.25 / 2.75; return 7.5625 * x * x + 0.9375; }
        x -= 2.625 / 2.75;
        return 7.5625 * x * x + 0.984375;
      };
      // The bounce above is an ease-out curve made of four parabolas; this mirrors it into an
      // ease-in, so t = 0 gives 1 - out(1) = 0.
      return 1.0 - out(1.0 - t);
    }
  }
  return t;
}
}  // namespace

double ease_value(Trans trans, Ease ease, double t) {
  if (t <= 0) return 0.0;
  if (t >= 1) return 1.0;
  double v;
  // With QUAD at t = 0.25, IN gives 0.0625, OUT 0.4375, IN_OUT 0.125 and OUT_IN 0.375.
  switch (ease) {
    case Ease::IN: v = in_curve(trans, t); break;
    case Ease::OUT: v = 1.0 - in_curve(trans, 1.0 - t); break;
    case Ease::IN_OUT:
      v = t < 0.5 ? in_curve(trans, t * 2.0) / 2.0 : 1.0 - in_curve(trans, (1.0 - t) * 2.0) / 2.0;
      break;
    case Ease::OUT_IN:
      v = t < 0.5 ? (1.0 - in_curve(trans, 1.0 - t * 2.0)) / 2.0 : 0.5 + in_curve(trans, t * 2.0 - 1.0) / 2.0;
      break;
    default: v = t;
  }
  return v;
}

Basis tween_lerp(const Basis& a, const Basis& b, double t) {
  Vec3 sa = basis_get_scale(a), sb = basis_get_scale(b);
  // Rotation and scale are blended apart, since mixing matrix entries would shrink the axes midway
  // through a turn.
  Quat q = glm::slerp(basis_to_quat(a), basis_to_quat(b), static_cast<float>(t));
  return glm::mat3_cast(q) * basis_from_scale(glm::mix(sa, sb, static_cast<float>(t)));
}

bool IntervalTweener::step(double dt, double& left) {
  elapsed_ += dt;
  if (elapsed_ + TIME_ROUNDING >= duration_) {
    // A 0.5 s interval reached at 0.52 s hands back 0.02 s; the clamp covers an end accepted
    // slightly early through rounding.
    left = std::max(0.0, elapsed_ - duration_);
    finished.emit();
    return true;
  }
  left = 0;
  return false;
}

bool CallbackTweener::step(double dt, double& left) {
  elapsed_ += dt;
  if (elapsed_ + TIME_ROUNDING >= delay_) {
    left = std::max(0.0, elapsed_ - delay_);
    if (fn_) fn_();
    finished.emit();
    return true;
  }
  left = 0;
  return false;
}

IntervalTweener* Tween::tween_interval(double seconds) {
  auto t = std::make_shared<IntervalTweener>(seconds);
  append(t);
  return t.get();
}

CallbackTweener* Tween::tween_callback(std::function<void()> fn) {
  auto t = std::make_shared<CallbackTweener>(std::move(fn));
  append(t);
  return t.get();
}

void Tween::append(std::shared_ptr<Tweener> t) {
  // chain() wins over either parallel setting. With set_parallel on, A, B, chain(), C, D gives the
  // steps [A, B] and [C, D].
  bool join = !steps_.empty() && !chain_next_ && (parallel_all_ || parallel_next_);
  if (join) steps_.back().push_back(std::move(t));
  else steps_.push_back({std::move(t)});
  parallel_next_ = false;
  chain_next_ = false;
}

Tween* Tween::bind_node(Node* node) {
  // Kept apart from the reference, so a freed node can be told from no binding at all.
  bound_ = node != nullptr;
  bound_node_ = node;
  return this;
}

bool Tween::can_step(bool tree_paused) const {
  if (killed_ || finished_) return false;
  if (paused_) return false;
  if (bound_) {
    Node* n = bound_node_.get();
    if (!n) return false;
    // A bound tween follows its node alone; while the node is outside the tree it waits rather
    // than ends.
    return n->is_inside_tree() ? n->can_process() : false;
  }
  return !tree_paused || process_always_;
}

bool Tween::step(double dt) {
  if (killed_ || finished_) return false;
  if (bound_ && !bound_node_.valid()) {
    killed_ = true;
    return false;
  }
  if (steps_.empty()) {
    finished_ = true;
    finished.emit();
    return false;
  }
  double left = dt * speed_;
  // A zero-length step must still complete in this frame, so loop while time or steps remain.
  int guard = 0;
  while (!finished_ && !killed_ && guard++ < 10000) {
    auto& step = steps_[current_];
    if (!step_started_) {
      step_started_ = true;
      step_done_.assign(step.size(), 0);
      for (auto& tw : step) tw->start();
    }
    // A step ends with its slowest tweener, so the smallest remainder carries over: lengths 0.3
    // and 0.5 with 0.6 s leave 0.1 s.
    double min_left = left;
    bool all_done = true;
    bool any_advanced = false;
    for (std::size_t i = 0; i < step.size(); ++i) {
      if (step_done_[i]) continue;
      double l = 0;
      // Keep the tweener alive even if its callback kills or clears this tween.
      std::shared_ptr<Tweener> keep = step[i];
      if (keep->step(left, l)) {
        step_done_[i] = 1;
        min_left = std::min(min_left, l);
        any_advanced = true;
      } else {
        all_done = false;
      }
      // A kill from a callback stops here, before the step and loop signals.
      if (killed_) return false;
    }
    (void)any_advanced;
    if (!all_done) break;
    step_finished.emit(static_cast<int>(current_));
    left = min_left;
    step_started_ = false;
    ++current_;
    if (current_ >= steps_.size()) {
      current_ = 0;
      ++loops_done_;
      loop_finished.emit(loops_done_);
      if (loops_ != 0 && loops_done_ >= loops_) {
        finished_ = true;
        finished.emit();
        return false;
      }
      // An infinite loop whose steps take no time would spin: yield to the next frame.
      if (left <= 0) break;
    } else if (left <= 0) {
      // Start the next step now so it applies its first value this frame, as a chain expects.
      continue;
    }
  }
  return !finished_ && !killed_;
}

}  // namespace eng
