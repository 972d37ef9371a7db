/*
 * Implements the generator on one 64-bit state that randi() alone advances while drawing. The
 * other draws are built from randi(), so how many calls they make, and in which order, is part of
 * the reproducible sequence. Both constructors end in seed(), which must set the increment before
 * its first step.
 */
#include "engine/core/rng.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/core/hash.h"
#include "engine/core/math_constants.h"

namespace eng {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
}

RandomNumberGenerator::RandomNumberGenerator() { randomize(); }

RandomNumberGenerator::RandomNumberGenerator(std::uint64_t seed, std::uint64_t stream) {
  this->seed(seed, stream);
}

void RandomNumberGenerator::seed(std::uint64_t seed, std::uint64_t stream) {
  seed_ = seed;
  // The increment must be odd for the full period. The shift drops the stream's top bit, so
  // streams s and s + 2^63 are the same.
  inc_ = (stream << 1u) | 1u;
  state_ = 0;
  randi();
  state_ += seed;
  randi();
}

void RandomNumberGenerator::randomize() {
  std::uint64_t s = 0;
  if (!secure_random_bytes(&s, sizeof s)) {
    s = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  // The drawn value is kept as the seed, so get_seed() can reproduce this run later.
  seed(s);
}

std::uint32_t RandomNumberGenerator::randi() {
  std::uint64_t old = state_;
  state_ = old * kMultiplier + inc_;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask matters when rot is 0: a shift by 32 would be undefined, while a shift by 0 gives the
  // value unchanged.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

double RandomNumberGenerator::randf() { return std::ldexp(static_cast<double>(randi()), -32); }

double RandomNumberGenerator::randf_range(double from, double to) {
  return from + (to - from) * randf();
}

std::int64_t RandomNumberGenerator::randi_range(std::int64_t from, std::int64_t to) {
  if (from > to) std::swap(from, to);
  // Span minus one, computed without signed overflow.
  const std::uint64_t span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  std::uint64_t r;
  if (span < 0xffffffffull) {
    const auto n = static_cast<std::uint32_t>(span + 1);
    // For n = 6 the threshold is 4: draws 0 to 3 are repeated, leaving 4294967292 values, a
    // multiple of 6.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;  // 2^32 mod n
    std::uint32_t x;
    do x = randi();
    while (x < threshold);
    r = x % n;
  } else if (span == 0xffffffffull) {
    r = randi();
  } else if (span == ~0ull) {
    // Two statements fix which draw is the high word; within one expression the order would be
    // unspecified.
    std::uint64_t hi = randi();
    r = (hi << 32) | randi();
  } else {
    const std::uint64_t n = span + 1;
    const std::uint64_t threshold = (0 - n) % n;  // 2^64 mod n
    std::uint64_t x;
    do {
      std::uint64_t hi = randi();
      x = (hi << 32) | randi();
    } while (x < threshold);
    r = x % n;
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + r);
}

double RandomNumberGenerator::randfn(double mean, double deviation) {
  const double u1 = 1.0 - randf();  // (0, 1]: log never sees 0
  const double u2 = randf();
  return mean + deviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * eng::PI<> * u2);
}

RandomNumberGenerator& global_rng() {
  static RandomNumberGenerator rng;
  return rng;
}

}  // namespace eng
