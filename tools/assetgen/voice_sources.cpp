// Recorded-voice stand-ins for the voice tests: a few seconds of a voiced, speech-like sound per
// speaker (a pulse train through three formants, in syllables with pauses), 16-bit mono at the
// voice engine's rate. The game loops one as its microphone with kaynak=<name>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

constexpr int RATE = 24000;
constexpr double PI = 3.14159265358979323846;

struct Speaker {
  const char* name;
  double pitch;       // Hz of the voice
  double syllable;    // seconds per syllable
  unsigned seed;
};

// One resonator of the formant filter.
struct Formant {
  double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
  void set(double f, double bw) {
    const double r = std::exp(-PI * bw / RATE);
    a1 = 2 * r * std::cos(2 * PI * f / RATE);
    a2 = -r * r;
    g = 1 - r;
  }
  double step(double x) {
    const double y = g * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

std::vector<std::int16_t> speak(const Speaker& s, double seconds) {
  const int n = static_cast<int>(seconds * RATE);
  std::vector<std::int16_t> out(static_cast<std::size_t>(n));
  unsigned rng = s.seed;
  auto next = [&rng] {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<double>(rng >> 8) / static_cast<double>(1u << 24);
  };
  // Vowel formants (Hz) the syllables move between.
  const double vowels[5][3] = {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};
  Formant f[3];
  double phase = 0;
  int syl = -1;
  int vowel = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / RATE;
    const int k = static_cast<int>(t / s.syllable);
    if (k != syl) {
      syl = k;
      vowel = static_cast<int>(next() * 5) % 5;
      for (int j = 0; j < 3; ++j) f[j].set(vowels[vowel][j], 80 + 40 * j);
    }
    // Every fifth syllable is a pause; the others rise and fall.
    const double in_syl = std::fmod(t, s.syllable) / s.syllable;
    const double env = k % 5 == 4 ? 0.0 : std::sin(PI * in_syl);
    const double vib = 1.0 + 0.03 * std::sin(2 * PI * 5.0 * t);
    phase += s.pitch * vib / RATE;
    double src = 0;
    if (phase >= 1.0) {
      phase -= 1.0;
      src = 1.0;
    }
    src += 0.02 * (next() - 0.5);
    double y = 0;
    for (auto& fm : f) y += fm.step(src);
    const double v = std::clamp(y * env * 9000.0, -32000.0, 32000.0);
    out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  }
  return out;
}

void put32(std::ofstream& o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::ofstream& o, std::uint16_t v) {
  o.put(static_cast<char>(v & 0xff));
  o.put(static_cast<char>(v >> 8));
}

bool write_wav(const std::string& path, const std::vector<std::int16_t>& pcm) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  if (!o) return false;
  const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  o.write("RIFF", 4);
  put32(o, 36 + bytes);
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);
  put16(o, 1);
  put32(o, RATE);
  put32(o, RATE * 2);
  put16(o, 2);
  put16(o, 16);
  o.write("data", 4);
  put32(o, bytes);
  for (std::int16_t v : pcm) put16(o, static_cast<std::uint16_t>(v));
  return static_cast<bool>(o);
}

}  // namespace

bool write_voice_sources(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  static const Speaker speakers[] = {
      {"ali", 118.0, 0.21, 11u}, {"ayse", 205.0, 0.18, 23u}, {"can", 140.0, 0.24, 37u}, {"ece", 225.0, 0.2, 41u}};
  bool ok = true;
  for (const auto& s : speakers) ok &= write_wav(dir + "/" + s.name + "_ham.wav", speak(s, 4.0));
  return ok;
}

}  // namespace assetgen
