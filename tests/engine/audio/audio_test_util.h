/*
 * Test signals are made as float samples, packed into 16-bit clips and played through the one
 * process-wide server, whose offline output comes back as interleaved stereo floats. The measuring
 * functions take that buffer with ranges in frames, not in float indices. Since the server
 * outlives each test, the fixture resets it both before and after, so buses left by one test do
 * not reach the next.
 */
#pragma once
// Offline-render helpers: a fresh server per test and tone clips made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"

namespace audio_test {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { eng::AudioServer::get().reset(kRate); }
  void TearDown() override { eng::AudioServer::get().reset(kRate); }
  eng::AudioServer& server() { return eng::AudioServer::get(); }
  std::vector<float> render(double seconds) {
    return server().render_offline(static_cast<int>(seconds * kRate));
  }
};

// A 16-bit mono clip from float samples.
inline std::shared_ptr<eng::AudioStreamWAV> clip(const std::vector<float>& s, int rate = 48000) {
  std::vector<std::uint8_t> d(s.size() * 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Clamping comes first because a sample beyond full scale would not fit 16 bits: 1.5 becomes
    // 32767.
    auto v = static_cast<std::int16_t>(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
    // Low byte first: 0.5 becomes 16384, stored as 0x00 then 0x40.
    d[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
    d[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  auto w = std::make_shared<eng::AudioStreamWAV>();
  w->set_format(eng::AudioStreamWAV::FORMAT_16_BITS);
  w->set_mix_rate(rate);
  w->set_data(std::move(d));
  return w;
}

inline std::vector<float> sine(double hz, double seconds, float amp, int rate = 48000) {
  std::vector<float> s(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = amp * static_cast<float>(std::sin(2 * kPi * hz * i / rate));
  return s;
}

// A looping sine clip (a whole number of periods, so the loop is seamless).
inline std::shared_ptr<eng::AudioStreamWAV> tone(double hz, float amp) {
  // Rounding the period to whole frames may shift the pitch a little: 440 Hz gives 109 frames,
  // about 440.4 Hz.
  int period_frames = static_cast<int>(std::lround(48000.0 / hz));
  auto w = clip(sine(48000.0 / period_frames, period_frames * 40 / 48000.0, amp));
  w->set_loop_mode(eng::AudioStreamWAV::LOOP_FORWARD);
  return w;
}

// RMS of one channel (0 left, 1 right) of interleaved stereo, frames [from, to).
inline double rms(const std::vector<float>& st, int ch, std::size_t from, std::size_t to) {
  double acc = 0;
  to = std::min(to, st.size() / 2);
  // An empty range returns 0 here, which also avoids dividing by zero.
  if (to <= from) return 0;
  for (std::size_t i = from; i < to; ++i) acc += double(st[2 * i + ch]) * st[2 * i + ch];
  return std::sqrt(acc / double(to - from));
}

inline double peak(const std::vector<float>& st, int ch, std::size_t from, std::size_t to) {
  double p = 0;
  to = std::min(to, st.size() / 2);
  for (std::size_t i = from; i < to; ++i) p = std::max(p, double(std::abs(st[2 * i + ch])));
  return p;
}

// The floor keeps the logarithm finite: a ratio of 0 gives -240 dB, and 0.5 about -6.02 dB.
inline double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

}  // namespace audio_test
