#pragma once
// The game's seeded random generator: PCG32 (64-bit state, XSH-RR output, 32-bit results), the
// standard "pcg32" of O'Neill's reference implementation. Integer arithmetic only up to randf(), so a
// seed gives the same sequence on every machine and on the server.
//
// Seeding (the reference `pcg32_srandom_r(initstate = seed, initseq = stream)`):
//     inc   = (stream << 1) | 1
//     state = 0;  step();  state += seed;  step();
// where step() is `state = state * 6364136223846793005 + inc` (mod 2^64). One draw (randi) steps the
// state and outputs  rotr32(uint32(((old >> 18) ^ old) >> 27), old >> 59)  of the state before the step.
// Unless a stream is given the generator uses kDefaultStream.
//
// Draws, in terms of randi() (each call below consumes exactly the randi() calls it states):
//   randf()             randi() / 2^32                          one draw, in [0, 1)
//   randf_range(a, b)   a + (b - a) * randf()                   one draw
//   randi_range(a, b)   a + r mod n, n = b - a + 1, by rejection (draws until r >= 2^32 mod n, so no
//                       bias; n == 2^32 takes one draw; wider spans take two draws per attempt,
//                       high word first); a > b are swapped first
//   randfn(m, d)        Box–Muller: u1 = 1 - randf(), u2 = randf() (two draws, in this order),
//                       m + d * sqrt(-2 ln u1) * cos(2 pi u2)
#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class RandomNumberGenerator {
 public:
  static constexpr std::uint64_t kDefaultStream = 1442695040888963407ull;

  // A generator seeded from secure randomness (for draws that need not repeat).
  RandomNumberGenerator();
  explicit RandomNumberGenerator(std::uint64_t seed, std::uint64_t stream = kDefaultStream);

  void seed(std::uint64_t seed, std::uint64_t stream = kDefaultStream);
  // Seeds from secure randomness (falls back to the clock if the kernel has none).
  void randomize();
  std::uint64_t get_seed() const { return seed_; }

  // The 64-bit state alone; the stream (increment) is kept. Restoring a state replays the draws made
  // after it was read.
  std::uint64_t get_state() const { return state_; }
  void set_state(std::uint64_t state) { state_ = state; }
  std::uint64_t get_increment() const { return inc_; }

  std::uint32_t randi();
  double randf();
  double randf_range(double from, double to);
  std::int64_t randi_range(std::int64_t from, std::int64_t to);
  double randfn(double mean = 0.0, double deviation = 1.0);

  // Fisher–Yates from the back: for i = n-1 down to 1, swap item i with item randi_range(0, i).
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      auto j = static_cast<std::size_t>(randi_range(0, static_cast<std::int64_t>(i - 1)));
      using std::swap;
      swap(items[i - 1], items[j]);
    }
  }

 private:
  std::uint64_t seed_ = 0;
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 0;
};

// The shared, unseeded generator for draws that need not repeat. Main thread only.
RandomNumberGenerator& global_rng();

}  // namespace eng
