// The music tracks and the prison's ambience, synthesised and written as Ogg Vorbis: seven short
// looping tracks under muzik/ (the victory sting plays once), the cell block's bed, its distant
// events and the lobby's dishes, and three looping positional layers under ses/. They stand in
// for recorded music and field recordings; fixed seeds write the same bytes on every run.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"

#include "tools/assetgen/assets.h"
#include "tools/assetgen/ogg.h"
#include "tools/assetgen/synth.h"

namespace assetgen {

namespace {

using namespace synth;

struct Clip {
  std::string path;  // under the asset tree, with ".ogg"
  double seconds;
  std::uint64_t seed;
  Synth synth;
  bool loop;  // a loop keeps its ends as they are, so that they meet
};

std::vector<float> render(const Clip& c) {
  Rand r(c.seed);
  const int n = static_cast<int>(c.seconds * kRate);
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = std::clamp(c.synth(static_cast<double>(i) / kRate, r), -1.0f, 1.0f);
  fade_ends(s, c.loop ? 3 : 8);
  return s;
}
double midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
// A soft rise and fall over [0, len]: zero at both ends.
double bell_env(double t, double len) { return t < 0 || t > len ? 0.0 : std::sin(eng::PI<> * t / len); }

// A one-pole low-pass over a noise source, kept between samples.
Synth low_noise(double cutoff_hz, double gain) {
  auto y = std::make_shared<double>(0.0);
  const double a = 1.0 - std::exp(-kTau * cutoff_hz / kRate);
  return [=](double, Rand& r) {
    *y += a * (noise(r) - *y);
    return static_cast<float>(*y * gain);
  };
}

// A chord pad: every note a few detuned sines, its level rising and falling within its bar, so
// that a loop made of whole bars meets at silence.
double pad(double t, const std::vector<std::vector<double>>& bars, double bar_len, double amp) {
  const int b = static_cast<int>(t / bar_len) % static_cast<int>(bars.size());
  const double u = std::fmod(t, bar_len);
  double v = 0;
  for (double n : bars[b]) {
    const double f = midi(n);
    v += std::sin(kTau * f * t) + 0.5 * std::sin(kTau * f * 1.003 * t) + 0.25 * std::sin(kTau * f * 2.0 * t);
  }
  return v * amp * bell_env(u, bar_len) / std::max<std::size_t>(1, bars[b].size());
}

// A plucked note started at `at`.
double pluck(double t, double at, double note, double decay, double amp) {
  const double d = t - at;
  if (d < 0) return 0;
  const double f = midi(note);
  return (std::sin(kTau * f * d) + 0.3 * std::sin(kTau * 2 * f * d)) * env_exp(d, decay) * amp * std::min(1.0, d * 400);
}

// A soft low drum hit started at `at`.
double thump(double t, double at, double f0, double amp) {
  const double d = t - at;
  if (d < 0 || d > 0.5) return 0;
  return std::sin(kTau * (f0 + 60 * env_exp(d, 30)) * d) * env_exp(d, 9) * amp;
}

// A metal knock: a thud and a ring of inharmonic partials.
double clank(double t, Rand& r, double f0, double ring, double amp) {
  if (t < 0) return 0;
  double v = std::sin(kTau * f0 * t) * env_exp(t, 28);
  v += (std::sin(kTau * f0 * 2.76 * t) * 0.5 + std::sin(kTau * f0 * 5.4 * t) * 0.3) * env_exp(t, ring) * 0.5;
  v += noise(r) * env_exp(t, 80) * 0.4;
  return v * amp;
}

std::vector<Clip> music() {
  std::vector<Clip> c;
  // The menu: a slow minor progression over a soft bass, two bars of 3 s each, twice.
  c.push_back({"muzik/menu.ogg", 12.0, 101, [](double t, Rand&) {
                 const std::vector<std::vector<double>> bars = {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
                 const double bass = std::sin(kTau * midi(std::vector<double>{45, 41, 43, 40}[static_cast<int>(t / 3) % 4]) * t) *
                                     bell_env(std::fmod(t, 3.0), 3.0) * 0.18;
                 return static_cast<float>(pad(t, bars, 3.0, 0.32) + bass);
               }, true});
  // Tension: a low ostinato of eighth notes with a held high note.
  c.push_back({"muzik/gerilim.ogg", 8.0, 102, [](double t, Rand&) {
                 double v = 0;
                 const double step = 0.25;
                 const int k = static_cast<int>(t / step);
                 const double notes[] = {40, 40, 43, 40, 41, 40, 43, 44};
                 v += pluck(t, k * step, notes[k % 8], 7, 0.32);
                 v += std::sin(kTau * midi(76) * t) * bell_env(std::fmod(t, 4.0), 4.0) * 0.06;
                 return static_cast<float>(v);
               }, true});
  // Pulse: a heartbeat drum at 120 beats a minute under a pulsing bass.
  c.push_back({"muzik/nabiz.ogg", 8.0, 103, [](double t, Rand&) {
                 const double beat = 0.5;
                 const int k = static_cast<int>(t / beat);
                 double v = thump(t, k * beat, 55, 0.55) + thump(t, k * beat + 0.16, 50, 0.3);
                 v += std::sin(kTau * midi(36 + (k / 4 % 2) * 3) * t) * (0.5 + 0.5 * std::sin(kTau * 2 * t)) * 0.12;
                 return static_cast<float>(v);
               }, true});
  // Ambient: a wide drone with slow movement.
  c.push_back({"muzik/ortam.ogg", 12.0, 104, [](double t, Rand&) {
                 const std::vector<std::vector<double>> bars = {{50, 57, 62}, {48, 55, 62}};
                 return static_cast<float>(pad(t, bars, 6.0, 0.3));
               }, true});
  // Fear: dissonant high tones beating against each other over a rumble.
  c.push_back({"muzik/korku.ogg", 8.0, 105, [rumble = low_noise(90, 1.6)](double t, Rand& r) {
                 const double hi = std::sin(kTau * 1244 * t) + std::sin(kTau * 1318 * t) * 0.8 + std::sin(kTau * 933 * t) * 0.5;
                 return static_cast<float>(hi * bell_env(std::fmod(t, 4.0), 4.0) * 0.05 + rumble(t, r));
               }, true});
  // Air: light plucks over a major pad.
  c.push_back({"muzik/hava.ogg", 8.0, 106, [](double t, Rand&) {
                 const std::vector<std::vector<double>> bars = {{60, 64, 67}, {65, 69, 72}};
                 const double notes[] = {72, 76, 79, 76, 77, 81, 84, 81};
                 const int k = static_cast<int>(t / 0.5);
                 return static_cast<float>(pad(t, bars, 4.0, 0.2) + pluck(t, k * 0.5, notes[k % 8], 6, 0.2));
               }, true});
  // Victory: a short rising fanfare that ends on a held chord.
  c.push_back({"muzik/zafer.ogg", 3.0, 107, [](double t, Rand&) {
                 double v = 0;
                 const double notes[] = {60, 64, 67, 72};
                 for (int i = 0; i < 4; ++i) {
                   const double at = 0.15 * i;
                   const double d = t - at;
                   if (d < 0) continue;
                   const double f = midi(notes[i]);
                   const double held = i == 3 ? env_exp(d, 1.2) : env_exp(d, 5);
                   v += (std::sin(kTau * f * d) + 0.4 * std::sin(kTau * 2 * f * d) + 0.2 * std::sin(kTau * 3 * f * d)) * held * 0.16;
                 }
                 return static_cast<float>(v);
               }, false});
  return c;
}

// A distant sound: its synthesis, a fixed length, heard through a dull low-pass.
Clip far(const std::string& name, double seconds, std::uint64_t seed, Synth s) {
  auto y = std::make_shared<double>(0.0);
  const double a = 1.0 - std::exp(-kTau * 1400.0 / kRate);
  return {"ses/" + name + ".ogg", seconds, seed, [=](double t, Rand& r) {
            *y += a * (s(t, r) - *y);
            return static_cast<float>(*y);
          }, false};
}

std::vector<Clip> ambience() {
  std::vector<Clip> c;
  // The bed: a low rumble of the building with a faint ventilation hiss.
  c.push_back({"ses/ortam_dongu.ogg", 8.0, 201,
               [rumble = low_noise(70, 2.4), hiss = low_noise(900, 0.08)](double t, Rand& r) {
                 return static_cast<float>(rumble(t, r) * (0.85 + 0.15 * std::sin(kTau * 0.25 * t)) + hiss(t, r));
               }, true});
  for (int i = 1; i <= 3; ++i)
    c.push_back(far("uzak_kapi_" + std::to_string(i), 1.6, 210 + i, [i](double t, Rand& r) {
      return static_cast<float>(clank(t, r, 60 + 12 * i, 5, 0.9) + clank(t - 0.09 * i, r, 140 + 20 * i, 9, 0.35));
    }));
  c.push_back(far("uzak_parmaklik", 1.4, 220, [](double t, Rand& r) {
    double v = 0;
    for (int k = 0; k < 6; ++k) v += clank(t - 0.07 * k, r, 300 + 37 * k, 14, 0.25);
    return static_cast<float>(v);
  }));
  for (int i = 1; i <= 3; ++i)
    c.push_back(far("uzak_oksuruk_" + std::to_string(i), 1.0, 230 + i, [i](double t, Rand& r) {
      // Two or three bursts of breathy noise through a vowel-like resonance.
      double v = 0;
      for (int k = 0; k < 1 + (i % 3 == 0 ? 2 : 1); ++k) {
        const double d = t - 0.28 * k;
        if (d < 0 || d > 0.25) continue;
        v += noise(r) * bell_env(d, 0.25) * (0.6 + 0.4 * std::sin(kTau * (180 + 30 * i) * d));
      }
      return static_cast<float>(v * 0.7);
    }));
  c.push_back(far("uzak_anahtar", 1.2, 240, [](double t, Rand& r) {
    double v = 0;
    for (int k = 0; k < 8; ++k) {
      const double d = t - 0.11 * k - 0.03 * (k % 3);
      if (d >= 0) v += std::sin(kTau * (2300 + 410 * (k % 4)) * d) * env_exp(d, 25) * 0.25;
    }
    return static_cast<float>(v + noise(r) * 0.01);
  }));
  c.push_back(far("uzak_boru", 1.5, 250, [](double t, Rand& r) {
    return static_cast<float>(clank(t, r, 95, 3, 0.8) + clank(t - 0.45, r, 95, 3, 0.5));
  }));
  c.push_back(far("uzak_bagiris", 1.1, 260, [](double t, Rand&) {
    // A shouted vowel: a falling saw through two formants.
    const double f = 260 - 60 * t;
    double saw = 0;
    for (int h = 1; h <= 12; ++h) {
      const double fh = f * h;
      const double formant = std::exp(-std::pow((fh - 700) / 180, 2)) + 0.7 * std::exp(-std::pow((fh - 1200) / 220, 2));
      saw += std::sin(kTau * fh * t) * formant / h;
    }
    return static_cast<float>(saw * bell_env(t, 1.0) * 0.9);
  }));
  for (int i = 1; i <= 3; ++i)
    c.push_back(far("uzak_telsiz_" + std::to_string(i), 1.3, 270 + i, [i](double t, Rand& r) {
      // Radio: a squelch burst, a garbled voice band and a closing beep.
      double v = 0;
      if (t < 0.08) v += noise(r) * 0.5;
      if (t >= 0.08 && t < 1.0)
        v += std::sin(kTau * (400 + 90 * std::sin(kTau * (5 + i) * t)) * t) * (0.5 + 0.5 * std::sin(kTau * (3 + i) * t)) * 0.3 +
             noise(r) * 0.08;
      if (t >= 1.05 && t < 1.2) v += std::sin(kTau * 1000 * t) * 0.3;
      return static_cast<float>(v);
    }));
  for (int i = 1; i <= 3; ++i)
    c.push_back(far("uzak_zincir_" + std::to_string(i), 1.4, 280 + i, [i](double t, Rand& r) {
      double v = 0;
      for (int k = 0; k < 10; ++k) v += clank(t - 0.05 * k - 0.02 * ((k * i) % 3), r, 700 + 53 * ((k + i) % 5), 30, 0.15);
      return static_cast<float>(v);
    }));
  for (int i = 1; i <= 4; ++i)
    c.push_back({"ses/lobi_tabak_" + std::to_string(i) + ".ogg", 0.9, 290 + static_cast<std::uint64_t>(i),
                 [i](double t, Rand& r) {
                   // A plate set down: a clink and its short ring.
                   double v = 0;
                   for (int k = 0; k < 1 + i % 2; ++k) {
                     const double d = t - 0.12 * k;
                     if (d < 0) continue;
                     v += (std::sin(kTau * (1700 + 230 * i) * d) + 0.5 * std::sin(kTau * (3900 + 170 * i) * d)) * env_exp(d, 14) * 0.3;
                     v += noise(r) * env_exp(d, 200) * 0.2;
                   }
                   return static_cast<float>(v);
                 },
                 false});
  // The layers, looping: wind at the corridor's ends, water in a pipe, the lobby's hum.
  c.push_back({"ses/ortam_ruzgar.ogg", 8.0, 301, [air = low_noise(350, 1.4)](double t, Rand& r) {
                 return static_cast<float>(air(t, r) * (0.6 + 0.4 * std::sin(kTau * 0.125 * t)));
               }, true});
  c.push_back({"ses/ortam_boru_su.ogg", 6.0, 302, [flow = low_noise(600, 0.8)](double t, Rand& r) {
                 // A trickle with bubbles: filtered noise and short rising blips.
                 const double d = std::fmod(t, 0.37);
                 const double blip = std::sin(kTau * (500 + 1800 * d) * d) * env_exp(d, 30) * 0.12;
                 return static_cast<float>(flow(t, r) + blip);
               }, true});
  c.push_back({"ses/lobi_ugultu.ogg", 8.0, 303, [murmur = low_noise(450, 0.9)](double t, Rand& r) {
                 const double hum = std::sin(kTau * 50 * t) * 0.08 + std::sin(kTau * 100 * t) * 0.05;
                 return static_cast<float>(hum + murmur(t, r) * (0.7 + 0.3 * std::sin(kTau * 0.5 * t)));
               }, true});
  return c;
}

}  // namespace

bool write_music(Ctx& ctx) {
  bool ok = true;
  for (const auto& list : {music(), ambience()})
    for (const auto& c : list)
      if (!write_ogg_mono(ctx.path(c.path), render(c), kRate)) {
        ctx.ok = false;
        ok = false;
      }
  return ok;
}

}  // namespace assetgen
