#pragma once
// Single-producer single-consumer rings: the only way data crosses between the main thread and
// the audio device's thread. Fixed capacity, no locks, no allocation after construction.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace eng::audio_detail {

inline std::size_t next_pow2(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A ring of trivially copyable items. One thread pushes, one thread pops.
template <class T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity = 1)
      : cap_(next_pow2(std::max<std::size_t>(capacity, 1))), mask_(cap_ - 1), buf_(cap_) {}

  std::size_t capacity() const { return cap_; }
  // Items waiting (exact for the consumer, a lower bound for the producer's view of free space).
  std::size_t size() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }
  std::size_t free_space() const { return cap_ - size(); }

  bool push(const T& v) {
    auto w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= cap_) return false;
    buf_[w & mask_] = v;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  // Pushes up to n items; returns how many fitted.
  std::size_t push_n(const T* src, std::size_t n) {
    auto w = write_.load(std::memory_order_relaxed);
    std::size_t room = cap_ - (w - read_.load(std::memory_order_acquire));
    n = std::min(n, room);
    for (std::size_t i = 0; i < n; ++i) buf_[(w + i) & mask_] = src[i];
    write_.store(w + n, std::memory_order_release);
    return n;
  }
  bool pop(T& out) {
    auto r = read_.load(std::memory_order_relaxed);
    if (write_.load(std::memory_order_acquire) == r) return false;
    out = buf_[r & mask_];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }
  // Pops up to n items; returns how many were read.
  std::size_t pop_n(T* dst, std::size_t n) {
    auto r = read_.load(std::memory_order_relaxed);
    std::size_t have = write_.load(std::memory_order_acquire) - r;
    n = std::min(n, have);
    for (std::size_t i = 0; i < n; ++i) dst[i] = buf_[(r + i) & mask_];
    read_.store(r + n, std::memory_order_release);
    return n;
  }
  // How many items were ever pushed (any thread may read it).
  std::size_t write_position() const { return write_.load(std::memory_order_acquire); }
  // Consumer side: drops what was queued before the producer had pushed `pos` items.
  void skip_to(std::size_t pos) {
    auto r = read_.load(std::memory_order_relaxed);
    auto w = write_.load(std::memory_order_acquire);
    // Only forward, and never past what was written.
    if (static_cast<std::ptrdiff_t>(pos - r) > 0 && static_cast<std::ptrdiff_t>(w - pos) >= 0)
      read_.store(pos, std::memory_order_release);
  }
  // Consumer side: drops everything queued so far.
  void clear_from_consumer() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  std::size_t cap_;
  std::size_t mask_;
  std::vector<T> buf_;
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

// A float that one thread writes and another reads, lock-free.
class AtomicFloat {
 public:
  AtomicFloat(float v = 0.0f) : v_(v) {}  // NOLINT
  float load() const { return v_.load(std::memory_order_relaxed); }
  void store(float v) { v_.store(v, std::memory_order_relaxed); }
  operator float() const { return load(); }  // NOLINT
  AtomicFloat& operator=(float v) {
    store(v);
    return *this;
  }

 private:
  std::atomic<float> v_;
};

// A gain that glides linearly to each new target over a fixed number of frames, however the
// mix is cut into blocks: a change of level never clicks.
struct Ramp {
  static constexpr int FRAMES = 256;
  float value = 1.0f;
  float target = 1.0f;
  float step = 0.0f;
  int left = 0;
  bool primed = false;

  void set(float t) {
    if (!primed) {
      value = target = t;
      primed = true;
      left = 0;
      return;
    }
    if (t == target) return;
    target = t;
    left = FRAMES;
    step = (t - value) / static_cast<float>(FRAMES);
  }
  float next() {
    if (left > 0) {
      value += step;
      if (--left == 0) value = target;
    }
    return value;
  }
  bool settled() const { return left == 0; }
};

}  // namespace eng::audio_detail
