#pragma once
// Coroutines: eng::Task<T> is a lazily started C++20 coroutine. A top-level task is owned by a
// node (Node::start) and destroyed with it, without being resumed. A task can co_await another
// task; awaiting waits for the scene tree's frames, timers, signals or a polled predicate.
//
//   eng::Task<void> Hud::blink() {
//     co_await eng::seconds(0.5);
//     bool ok = co_await eng::wait_until([&] { return net->connected; }, 12.0);
//     auto [code, reason] = co_await eng::wait(peer->closed);
//   }
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/core/signal.h"

namespace eng {

// Shared by every task frame: the token expires when the frame is destroyed, so a pending wake-up
// (timer, signal, frame) never resumes a dead coroutine.
struct PromiseBase {
  std::shared_ptr<char> token = std::make_shared<char>(0);
  std::coroutine_handle<> continuation;
  void unhandled_exception() noexcept;  // logs; exceptions never cross the game layer
};

// A resumable handle guarded by its frame's token.
struct WakeHandle {
  std::coroutine_handle<> handle;
  std::weak_ptr<char> token;
  bool alive() const { return handle && !token.expired(); }
  void resume() const {
    if (alive()) handle.resume();
  }
  template <class P>
  static WakeHandle of(std::coroutine_handle<P> h) {
    return {h, h.promise().token};
  }
};

namespace detail {
struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    auto c = h.promise().continuation;
    return c ? c : std::noop_coroutine();
  }
  void await_resume() noexcept {}
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : PromiseBase {
    std::optional<T> value;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  // Starts (or continues) a task that nothing awaits.
  void resume() {
    if (h_ && !h_.done()) h_.resume();
  }
  std::optional<T>& result() { return h_.promise().value; }

  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    h_.promise().continuation = caller;
    return h_;
  }
  T await_resume() {
    if (h_ && h_.promise().value) return std::move(*h_.promise().value);
    return T{};
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : PromiseBase {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    detail::FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  void resume() {
    if (h_ && !h_.done()) h_.resume();
  }

  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    h_.promise().continuation = caller;
    return h_;
  }
  void await_resume() {}

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// Type-erased holder a node keeps for its running tasks.
class TaskBase {
 public:
  explicit TaskBase(Task<void> t) : task(std::move(t)) {}
  Task<void> task;
};

// --- awaitables (implemented against the current SceneTree) ---------------------------------

// Resumes at the start of the next process frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    schedule(WakeHandle::of(h));
  }
  void await_resume() const noexcept {}
  static void schedule(WakeHandle w);
};
inline NextFrame next_frame() { return {}; }

// Resumes at the next physics step.
struct NextPhysicsFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    schedule(WakeHandle::of(h));
  }
  void await_resume() const noexcept {}
  static void schedule(WakeHandle w);
};
inline NextPhysicsFrame next_physics_frame() { return {}; }

// A one-shot scene-tree timer. With process_always it also runs while the tree is paused.
struct Seconds {
  double duration;
  bool process_always;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    schedule(WakeHandle::of(h));
  }
  void await_resume() const noexcept {}
  void schedule(WakeHandle w) const;
};
inline Seconds seconds(double s, bool process_always = false) { return {s, process_always}; }

// Polls `pred` once per process frame; yields true when it held, false after `timeout` seconds.
struct WaitUntil {
  std::function<bool()> pred;
  double timeout;
  bool result = false;
  // A predicate that already holds yields true without waiting a frame.
  bool await_ready() {
    if (pred && pred()) result = true;
    return result;
  }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    schedule(WakeHandle::of(h));
  }
  bool await_resume() const noexcept { return result || !pred; }
  void schedule(WakeHandle w);
};
inline WaitUntil wait_until(std::function<bool()> pred, double timeout_seconds) {
  return WaitUntil{std::move(pred), timeout_seconds};
}

// Waits for the next emission of a signal; yields its arguments (nothing, one value, or a tuple).
template <class... Args>
struct WaitSignal {
  Signal<Args...>* signal;
  std::optional<std::tuple<std::decay_t<Args>...>> values;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    WakeHandle w = WakeHandle::of(h);
    auto* self = this;
    signal->connect(
        [self, w](Args... a) {
          if (!w.alive()) return;  // the frame (and `self` inside it) is gone
          self->values.emplace(a...);
          w.resume();
        },
        CONNECT_ONE_SHOT);
  }
  auto await_resume() {
    if constexpr (sizeof...(Args) == 0) {
      return;
    } else if constexpr (sizeof...(Args) == 1) {
      return std::get<0>(std::move(*values));
    } else {
      return std::move(*values);
    }
  }
};
template <class... Args>
WaitSignal<Args...> wait(Signal<Args...>& s) {
  return WaitSignal<Args...>{&s, std::nullopt};
}

}  // namespace eng
