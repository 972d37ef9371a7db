#pragma once
// What the synthesised world and music clips share: their sample rate, the form of a synthesis
// function, the click-free ends, noise and a decay envelope.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/math_constants.h"
#include "tools/assetgen/common.h"

namespace assetgen::synth {

constexpr int kRate = 22050;
constexpr double kTau = 2 * eng::PI<>;

using Synth = std::function<float(double t, Rand& r)>;

// Fades `ms` milliseconds in at the start and out at the end (each at most half the clip).
inline void fade_ends(std::vector<float>& s, int ms) {
  const int n = static_cast<int>(s.size());
  const int fade = std::min(n / 2, kRate * ms / 1000);
  for (int i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / fade;
    s[i] *= g;
    s[n - 1 - i] *= g;
  }
}

inline double noise(Rand& r) { return r.f() * 2.0 - 1.0; }
inline double env_exp(double t, double k) { return t < 0 ? 0 : std::exp(-k * t); }

}  // namespace assetgen::synth
