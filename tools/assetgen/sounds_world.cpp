// The world's short sound clips, synthesised and written as Ogg Vorbis under ses/: the cell
// door (latch, slam, click, two creaks), the locker, the electric arc loop, the fuse box, chalk
// strokes, the corridor buzz and the interface sounds. Noise comes from fixed seeds, so every
// run writes the same bytes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math_constants.h"

#include "tools/assetgen/assets.h"
#include "tools/assetgen/ogg.h"
#include "tools/assetgen/synth.h"

namespace assetgen {

namespace {

using namespace synth;

std::vector<float> render(double seconds, std::uint64_t seed, const Synth& f) {
  Rand r(seed);
  const int n = static_cast<int>(seconds * kRate);
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = f(static_cast<double>(i) / kRate, r);
  fade_ends(s, 3);  // keeps the clips free of clicks
  return s;
}

// One metal impact: a low thud, a ring of inharmonic partials and a noise burst.
double clank(double t, Rand& r, double f0, double ring, double body) {
  if (t < 0) return 0;
  double v = std::sin(kTau * f0 * t) * env_exp(t, 30) * body;
  v += (std::sin(kTau * f0 * 2.76 * t) * 0.5 + std::sin(kTau * f0 * 5.4 * t) * 0.3 + std::sin(kTau * f0 * 8.9 * t) * 0.2) *
       env_exp(t, ring) * 0.5;
  v += noise(r) * env_exp(t, 90) * 0.6;
  return v;
}

// A slow, scraping squeal of a hinge: a rising then falling pitch with a jittering bow.
Synth creak(double len, double f_lo, double f_hi, double wobble) {
  auto phase = std::make_shared<double>(0.0);
  return [=](double t, Rand& r) {
    const double u = t / len;
    const double f = f_lo + (f_hi - f_lo) * std::sin(eng::PI<> * u) + wobble * std::sin(kTau * 7.0 * t);
    *phase += kTau * f / kRate;
    const double stick = 0.6 + 0.4 * std::sin(kTau * 23.0 * t + 2.0 * std::sin(kTau * 3.0 * t));
    const double e = std::sin(eng::PI<> * std::min(1.0, u)) * stick;
    return static_cast<float>((0.45 * std::sin(*phase) + 0.25 * std::sin(2.01 * *phase) + 0.12 * std::sin(3.03 * *phase) +
                               0.06 * noise(r)) *
                              e * 0.6);
  };
}

// A chalk stroke: band-limited scratchy noise with a few stick-slip bursts.
Synth chalk(double len, double rate) {
  auto lp = std::make_shared<double>(0.0);
  return [=](double t, Rand& r) {
    *lp += (noise(r) - *lp) * 0.35;
    const double bursts = 0.55 + 0.45 * std::sin(kTau * rate * t) * std::sin(kTau * rate * 0.37 * t);
    const double e = std::min(1.0, t * 40) * std::min(1.0, (len - t) * 25);
    return static_cast<float>((*lp * 0.8 + noise(r) * 0.15) * bursts * e * 0.5);
  };
}

// A soft interface tone: sine partials with a quick attack and an exponential fall.
Synth tone(std::vector<std::pair<double, double>> notes, double decay, double level) {
  return [=](double t, Rand&) {
    double v = 0;
    for (const auto& [at, f] : notes) {
      const double d = t - at;
      if (d < 0) continue;
      v += (std::sin(kTau * f * d) + 0.3 * std::sin(kTau * 2 * f * d)) * std::min(1.0, d * 200) * env_exp(d, decay);
    }
    return static_cast<float>(v * level);
  };
}

struct Clip {
  const char* name;
  double seconds;
  std::uint64_t seed;
  Synth synth;
};

std::vector<Clip> clips() {
  std::vector<Clip> c;
  c.push_back({"kapi_kilit", 0.45, 1, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 420, 25, 0.4) * 0.5 + clank(t - 0.12, r, 610, 35, 0.3) * 0.6);
               }});
  c.push_back({"kapi_carp", 1.2, 2, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 70, 6, 1.0) * 0.7 + clank(t - 0.01, r, 180, 9, 0.5) * 0.3);
               }});
  c.push_back({"tik", 0.08, 3, [](double t, Rand& r) {
                 return static_cast<float>((noise(r) * 0.5 + std::sin(kTau * 2400 * t) * 0.5) * env_exp(t, 120) * 0.7);
               }});
  c.push_back({"kapi_gicirti_1", 0.9, 4, creak(0.9, 330, 520, 18)});
  c.push_back({"kapi_gicirti_2", 1.1, 5, creak(1.1, 280, 460, 26)});
  c.push_back({"dolap", 0.6, 6, [squeak = creak(0.6, 500, 700, 30)](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 260, 14, 0.4) * 0.35 + squeak(t, r) * 0.3);
               }});
  c.push_back({"dolap_kapa", 0.7, 7, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 150, 10, 0.8) * 0.6 + clank(t - 0.05, r, 380, 20, 0.2) * 0.3);
               }});
  // The arc: a mains hum with crackle; both ends meet (whole cycles of every partial over 2 s).
  c.push_back({"ark_dongu", 2.0, 8, [](double t, Rand& r) {
                 const double hum = std::sin(kTau * 100 * t) * 0.3 + std::sin(kTau * 200 * t) * 0.15 + std::sin(kTau * 300 * t) * 0.1;
                 const double crackle = r.f() < 0.02 ? noise(r) * 0.8 : noise(r) * 0.08;
                 return static_cast<float>((hum + crackle) * (0.7 + 0.3 * std::sin(kTau * 2 * t)) * 0.6);
               }});
  c.push_back({"sigorta_ac", 0.5, 9, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 900, 40, 0.2) * 0.5 +
                                           std::sin(kTau * 120 * t) * std::min(1.0, t * 10) * env_exp(t - 0.1, 6) * 0.25);
               }});
  c.push_back({"sigorta_kapa", 0.4, 10, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 700, 45, 0.3) * 0.5 + noise(r) * env_exp(t, 30) * 0.2);
               }});
  c.push_back({"tebesir_1", 0.35, 11, chalk(0.35, 31)});
  c.push_back({"tebesir_2", 0.45, 12, chalk(0.45, 27)});
  c.push_back({"tebesir_3", 0.3, 13, chalk(0.3, 37)});
  // The fluorescent tube's buzz: a harsh 100 Hz with sputtering.
  c.push_back({"cizirti", 0.8, 14, [](double t, Rand& r) {
                 const double buzz = std::tanh(std::sin(kTau * 100 * t) * 4.0) * 0.25 + std::sin(kTau * 1200 * t) * 0.03;
                 const double sputter = 0.5 + 0.5 * std::sin(kTau * 9 * t + 3 * std::sin(kTau * 2.3 * t));
                 return static_cast<float>((buzz + noise(r) * 0.06) * sputter * 0.7);
               }});
  c.push_back({"tik_ui", 0.06, 15, [](double t, Rand&) {
                 return static_cast<float>(std::sin(kTau * 1800 * t) * env_exp(t, 90) * 0.5);
               }});
  c.push_back({"ui_ac", 0.3, 16, tone({{0.0, 660}, {0.07, 990}}, 14, 0.25)});
  c.push_back({"ui_kapa", 0.3, 17, tone({{0.0, 880}, {0.07, 587}}, 14, 0.25)});
  c.push_back({"odul", 0.9, 18, tone({{0.0, 784}, {0.1, 988}, {0.2, 1175}, {0.3, 1568}}, 6, 0.18)});
  c.push_back({"seviye", 1.4, 19, tone({{0.0, 523}, {0.12, 659}, {0.24, 784}, {0.36, 1047}, {0.6, 1319}}, 4, 0.16)});
  c.push_back({"parilti", 0.7, 20, [](double t, Rand& r) {
                 // Glitter: short high pings at random moments.
                 const double base = std::sin(kTau * (2600 + 900 * std::sin(kTau * 5 * t)) * t) * env_exp(t, 5) * 0.15;
                 return static_cast<float>(base + (r.f() < 0.004 ? noise(r) * 0.4 : 0.0));
               }});
  c.push_back({"isinlan", 0.6, 21, [](double t, Rand& r) {
                 // A rising whoosh under airy noise, swelling and fading over its length.
                 const double sweep = std::sin(kTau * (300 + 1250 * t) * t) * 0.18;
                 return static_cast<float>((sweep + noise(r) * 0.1) * std::sin(kTau * 0.5 * t / 0.6));
               }});
  // The revolver of the roulette table and what goes with it.
  c.push_back({"horoz", 0.25, 22, [](double t, Rand& r) {
                 return static_cast<float>(clank(t, r, 1500, 60, 0.2) * 0.45 + clank(t - 0.07, r, 2100, 80, 0.25) * 0.55);
               }});
  c.push_back({"tambur", 0.7, 23, [](double t, Rand& r) {
                 // A ratchet: quick clicks slowing down.
                 const double rate = 38 - 30 * t;
                 const double ph = std::fmod(t * rate, 1.0);
                 return static_cast<float>(noise(r) * env_exp(ph / rate, 400) * 0.5 * (1.0 - t / 0.7));
               }});
  c.push_back({"tabanca", 1.1, 24, [lp = std::make_shared<double>(0.0)](double t, Rand& r) {
                 *lp += (noise(r) - *lp) * 0.25;
                 const double crack = noise(r) * env_exp(t, 45);
                 const double boom = (*lp * 1.6 + std::sin(kTau * 60 * t) * 0.6) * env_exp(t, 6);
                 return static_cast<float>(std::clamp(crack * 0.8 + boom * 0.7, -1.0, 1.0) * 0.9);
               }});
  c.push_back({"tabanca_uzak", 1.6, 25, [lp = std::make_shared<double>(0.0)](double t, Rand& r) {
                 *lp += (noise(r) - *lp) * 0.04;
                 return static_cast<float>(*lp * 3.0 * env_exp(t - 0.05, 3.5) * std::min(1.0, t * 30));
               }});
  c.push_back({"bos_tetik", 0.2, 26, [](double t, Rand& r) { return static_cast<float>(clank(t, r, 1900, 70, 0.15) * 0.6); }});
  c.push_back({"kalp", 0.9, 27, [](double t, Rand&) {
                 auto thump = [](double d) { return d < 0 ? 0.0 : std::sin(kTau * 52 * d) * std::exp(-18 * d); };
                 return static_cast<float>((thump(t) + 0.7 * thump(t - 0.28)) * 0.8);
               }});
  c.push_back({"carpma", 0.6, 29, [lp = std::make_shared<double>(0.0)](double t, Rand& r) {
                 *lp += (noise(r) - *lp) * 0.08;
                 return static_cast<float>((std::sin(kTau * 70 * t) * 0.7 + *lp * 2.0) * env_exp(t, 9) * 0.7);
               }});
  return c;
}

}  // namespace

const std::vector<std::string>& world_sound_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& c : clips()) v.push_back(c.name);
    return v;
  }();
  return names;
}

bool write_world_sounds(Ctx& ctx) {
  bool ok = true;
  for (const auto& c : clips()) {
    if (!write_ogg_mono(ctx.path(std::string("ses/") + c.name + ".ogg"), render(c.seconds, c.seed, c.synth), kRate)) {
      ctx.ok = false;
      ok = false;
    }
  }
  return ok;
}

}  // namespace assetgen
