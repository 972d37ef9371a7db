/*
 * Computes sound clips from sine waves and moves audio players off the master bus. `bell` and
 * `ring` fill a float buffer at `RATE` and pass it to `_wav`, which packs it as 16-bit data. Both
 * keep the finished clip in a static, so callers share one object and a change to it reaches all
 * of them.
 */
#include "scripts/sfx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"

namespace {
constexpr double TAU = 6.283185307179586;
}

// A player whose bus was already chosen is left alone, and a null or non-audio node is ignored.
// The world bus is looked up on each call because it may not exist yet; until then positional
// players go to the effects bus.
void Sfx::yonlendir(eng::Node* node) {
  if (auto* p3 = dynamic_cast<eng::AudioStreamPlayer3D*>(node)) {
    if (p3->get_bus() != "Master") return;
    p3->set_bus(eng::AudioServer::get().get_bus_index(BUS_DUNYA) >= 0 ? BUS_DUNYA : BUS_EFEKT);
  } else if (auto* p = dynamic_cast<eng::AudioStreamPlayer*>(node)) {
    if (p->get_bus() == "Master") p->set_bus(BUS_EFEKT);
  }
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::_wav(const std::vector<float>& samples, bool loop) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (float s : samples) {
    // NaN clamps to nothing; it is silence.
    const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    // Low byte first: 0.5 becomes 16383, or 0x3FFF, stored as FF 3F. Scaling by 32767 keeps both 1
    // and -1 in range.
    const auto v = static_cast<std::int16_t>(c * 32767.0f);
    const auto u = static_cast<std::uint16_t>(v);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  auto w = std::make_shared<eng::AudioStreamWAV>();
  w->set_format(eng::AudioStreamWAV::FORMAT_16_BITS);
  w->set_stereo(false);
  w->set_mix_rate(RATE);
  w->set_data(std::move(bytes));
  if (loop) {
    w->set_loop_mode(eng::AudioStreamWAV::LOOP_FORWARD);
    w->set_loop_begin(0);
    // Counted in samples, not bytes; with one channel that is the size of the input.
    w->set_loop_end(static_cast<int>(samples.size()));
  }
  return w;
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::bell() {
  static const std::shared_ptr<eng::AudioStreamWAV> clip = [] {
    const int n = static_cast<int>(2.2 * RATE);
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / RATE;
      const double v = std::sin(TAU * 1180 * t) * 0.5 + std::sin(TAU * 2950 * t) * 0.25 +
                       std::sin(TAU * 4130 * t) * 0.12 + std::sin(TAU * 590 * t) * 0.2;
      // Rises to full level in 0.025 seconds, holds until 1.6 and then dies away.
      const double env = std::min(1.0, 40 * t) * (t < 1.6 ? 1.0 : std::exp(-6 * (t - 1.6)));
      // The absolute value doubles the rate, so 11 Hz gives 22 strokes a second, between 0.55 and
      // 1.
      const double hit = 0.55 + 0.45 * std::abs(std::sin(TAU * 11 * t));
      s[i] = static_cast<float>(v * env * hit * 0.55);
    }
    return _wav(s);
  }();
  return clip;
}

std::shared_ptr<eng::AudioStreamWAV> Sfx::ring(int kind) {
  static std::shared_ptr<eng::AudioStreamWAV> made[3];
  // Keeps the index inside the three-entry tables: 7 is treated as 2, -1 as 0.
  kind = std::clamp(kind, 0, 2);
  if (made[kind]) return made[kind];
  // Two bursts of a bell pair; the kinds differ in pitch and in how fast the clapper beats.
  static const double base[3] = {440.0, 523.0, 660.0};
  static const double beat[3] = {20.0, 25.0, 16.0};
  const int n = static_cast<int>(3.0 * RATE);
  std::vector<float> s(n, 0.0f);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const bool on = (t < 0.45) || (t >= 0.6 && t < 1.05);
    // The buffer starts as zeros, so skipped samples are the silence between bursts and before the
    // loop repeats.
    if (!on) continue;
    const double local = t < 0.45 ? t : t - 0.6;
    // Ramps each burst up and down over 5 ms, since a sudden start or stop would click.
    const double edge = std::min({1.0, local * 200.0, (0.45 - local) * 200.0});
    // Half of `beat` goes in because the absolute value doubles it again: 20 gives a 10 Hz sine
    // with 20 peaks a second.
    const double clap = 0.6 + 0.4 * std::abs(std::sin(TAU * beat[kind] * 0.5 * t));
    const double v = std::sin(TAU * base[kind] * t) * 0.5 + std::sin(TAU * base[kind] * 1.25 * t) * 0.35 +
                     std::sin(TAU * base[kind] * 2.0 * t) * 0.1;
    s[i] = static_cast<float>(v * clap * edge * 0.5);
  }
  made[kind] = _wav(s, true);
  return made[kind];
}
void Sfx::arayuz(const std::string&) {}

std::shared_ptr<eng::AudioStream> Sfx::adim_sesi(bool, const std::string&) { return nullptr; }

void Sfx::adim_cal(eng::AudioStreamPlayer*, float, bool) { ++adim_sayisi; }
