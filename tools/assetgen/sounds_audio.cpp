// Synthesised stand-ins for the recorded one-shots that the sound library, the voice line, the
// circuit box, the round and match screens play from assets/ses/: explosions, the ear ringing,
// the lights' electricity, cloth, chair, footsteps on five floors and gaits, the telephone line's
// hum and the screens' short cues. Every clip is made from a fixed seed, so the bytes repeat.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/ogg.h"

namespace assetgen {

namespace {

// Builds a table of named recipes and, for each one to be written, renders mono float samples and
// encodes them under ses/. The listing call reads only the names, so no audio is computed for it;
// the writing call runs each recipe and passes the samples straight to the encoder. All recipes go
// through one sampling loop, which owns the random source and hands the recipe the time in
// seconds. Filters and phases live inside the recipes and advance one step per sample, so each
// render must start with fresh ones and run in time order.
constexpr int kRate = 22050;
constexpr float kTau = 2.0f * kPi;

// A one-pole low-pass and high-pass, enough to colour noise.
struct Lp {
  // y is the previous output and carries over between calls, so a filter has to be called once per
  // sample, in order. The coefficient comes from the cutoff: 900 Hz at 22050 samples a second
  // gives a of about 0.23, so each call moves y 23% of the way to the input.
  float a, y = 0;
  explicit Lp(float hz) : a(1.0f - std::exp(-kTau * hz / kRate)) {}
  float operator()(float x) { return y += (x - y) * a; }
};
struct Hp {
  float a, y = 0, px = 0;
  explicit Hp(float hz) : a(1.0f / (1.0f + kTau * hz / kRate)) {}
  float operator()(float x) {
    // The difference x - px must use the previous input, so px is updated only afterwards. A
    // constant input gives a difference of zero and y then shrinks by the factor a on each call.
    y = a * (y + x - px);
    px = x;
    return y;
  }
};

// Calls fn once per sample in rising time order, which the stateful filters depend on, and does so
// before returning, so fn may hold references to the caller's locals. The sample count is
// truncated, and seconds must not be negative.
std::vector<float> make(float seconds, std::uint64_t seed, const std::function<float(float t, Rand& r)>& fn) {
  Rand r(seed);
  const int n = static_cast<int>(seconds * kRate);
  std::vector<float> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = fn(static_cast<float>(i) / kRate, r);
  // A short fade at both ends keeps the clip free of clicks.
  const int f = std::min(n / 4, 64);
  // The gain starts at 0, so the first and last samples become exactly zero. 64 samples last about
  // 2.9 ms. A clip of fewer than four samples gives f = 0, and the loop is skipped before it could
  // divide by zero.
  for (int i = 0; i < f; ++i) {
    const float g = static_cast<float>(i) / f;
    s[static_cast<std::size_t>(i)] *= g;
    s[static_cast<std::size_t>(n - 1 - i)] *= g;
  }
  return s;
}

float noise(Rand& r) { return r.range(-1.0f, 1.0f); }
// Linear rise over attack seconds, multiplied by a fall to 1/e every decay seconds. It is meant
// for t >= 0: a negative t gives a large negative value, for example env(-0.14, 0.001, 0.03) is
// about -15000, so callers with a delayed onset must multiply by a zero gate until then.
float env(float t, float attack, float decay) { return std::min(1.0f, t / attack) * std::exp(-t / decay); }

// A footstep: a low thump of filtered noise, coloured by the floor; running is shorter and harder.
std::vector<float> step(const std::string& floor, bool run, int k) {
  // The seed depends on take, gait and floor, so a given footstep always renders the same.
  // Changing any of these constants changes the written audio.
  const std::uint64_t seed = 9000 + static_cast<std::uint64_t>(k) * 31 + (run ? 7 : 0) +
                             (floor == "metal" ? 100 : floor == "ahsap" ? 200 : 0);
  const float len = run ? 0.22f : 0.3f;
  // The take number k raises the pitch a little so that repeated steps differ: on metal, k = 0 to
  // 5 gives 420 to 595 Hz. A floor name other than metal or ahsap falls through to the concrete
  // values.
  const float tone = floor == "metal" ? 420.0f + 35.0f * k : floor == "ahsap" ? 180.0f + 12.0f * k : 95.0f + 6.0f * k;
  Lp lp(floor == "ahsap" ? 1400.0f : 900.0f);
  Lp lp2(2600.0f);
  // The filters are captured by reference, which holds only because make finishes before this
  // function returns.
  return make(len, seed, [&, tone, run](float t, Rand& r) {
    const float e = env(t, 0.004f, run ? 0.035f : 0.05f);
    float v = lp(noise(r)) * 2.2f * e + std::sin(kTau * tone * t) * env(t, 0.002f, 0.03f) * 0.35f;
    // Metal adds an overtone at 2.7 times the base, not a whole multiple, whose 0.12 s decay
    // outlasts the 0.03 s thump and leaves a ring.
    if (floor == "metal") v += std::sin(kTau * tone * 2.7f * t) * env(t, 0.001f, 0.12f) * 0.18f;
    v += lp2(noise(r)) * env(t, 0.001f, 0.012f) * (run ? 0.5f : 0.3f);  // the scuff
    return v * (run ? 0.85f : 0.7f);
  });
}

struct Sound {
  // Not owned: the characters must outlive the entry, so this points to a literal or into the
  // static names list in table().
  const char* name;
  // Deferred rendering: nothing is synthesised until this is called, and each call creates its
  // filters anew, so a second call gives the same samples.
  std::function<std::vector<float>()> make;
};

// Each call rebuilds the static footstep names, which invalidates the name pointers in tables
// returned earlier. Finish with one table before asking for another.
std::vector<Sound> table() {
  std::vector<Sound> t;
  auto add = [&](const char* n, std::function<std::vector<float>()> f) { t.push_back({n, std::move(f)}); };
  add("c4_patlama", [] {
    Lp lp(500.0f);
    // The filter is copied into the inner lambda, which must be mutable because every sample
    // updates that copy.
    return make(1.6f, 11, [lp](float t, Rand& r) mutable {
      // Multiplying a moving frequency by t does not sound at that frequency; the pitch heard is
      // the derivative of the product. Here it starts at 105 Hz, passes 45 Hz at 0.125 s, dips
      // below that and settles back towards 45 Hz.
      const float boom = std::sin(kTau * (45.0f + 60.0f * std::exp(-8.0f * t)) * t) * env(t, 0.003f, 0.35f);
      // The sum can go well beyond full scale, so tanh bends it into the range -1 to 1 instead of
      // cutting it off.
      return std::tanh(1.8f * (lp(noise(r)) * 3.0f * env(t, 0.002f, 0.25f) + boom + noise(r) * env(t, 0.001f, 0.05f)));
    });
  });
  add("c4_uzak", [] {
    Lp lp(180.0f);
    return make(2.4f, 12, [lp](float t, Rand& r) mutable {
      return std::tanh(4.0f * lp(noise(r)) * env(t, 0.02f, 0.7f)) * 0.9f;
    });
  });
  add("cinlama", [] {
    return make(3.0f, 13, [](float t, Rand&) {
      // The two tones are 110 Hz apart and beat against each other at that rate, which roughens
      // the ringing.
      return (std::sin(kTau * 3600.0f * t) * 0.25f + std::sin(kTau * 3710.0f * t) * 0.12f) * env(t, 0.08f, 1.1f);
    });
  });
  add("floresan_yan", [] {
    return make(0.9f, 14, [](float t, Rand& r) {
      // Bursts of 10 ms start at 0, 0.13, 0.26 and 0.39 s; the 0.45 s limit stops the one due at
      // 0.52 s.
      const float ping = (std::fmod(t, 0.13f) < 0.01f && t < 0.45f) ? noise(r) * 0.6f : 0.0f;
      const float hum = (std::sin(kTau * 100.0f * t) + 0.5f * std::sin(kTau * 200.0f * t) + 0.3f * std::sin(kTau * 300.0f * t));
      return ping + hum * 0.12f * std::min(1.0f, t / 0.4f) * std::exp(-std::max(0.0f, t - 0.6f) * 8.0f);
    });
  });
  add("elektrik_kes", [] {
    return make(0.55f, 15, [](float t, Rand& r) {
      const float f = 120.0f * std::exp(-3.0f * t);
      // The second draw happens only on a hit, so changing the threshold also shifts every later
      // random value in the clip.
      const float crack = r.f() < 0.04f ? noise(r) : 0.0f;
      return (std::sin(kTau * f * t) * 0.3f + crack * 0.7f) * env(t, 0.002f, 0.18f);
    });
  });
  for (int k = 1; k <= 3; ++k) {
    // The names are picked from literals because Sound keeps only the pointer; a string built here
    // would be gone before the table is used.
    add(k == 1 ? "kumas_1" : k == 2 ? "kumas_2" : "kumas_3", [k] {
      Lp lp(2400.0f + 500.0f * k);
      Hp hp(600.0f);
      return make(0.32f + 0.04f * k, 20 + static_cast<std::uint64_t>(k), [lp, hp](float t, Rand& r) mutable {
        // The clamp holds the sine at its end, practically zero, once t passes 0.34 s. Without it
        // the longer takes, up to 0.44 s, would swing negative and grow loud again.
        const float swell = std::sin(kPi * std::min(1.0f, t / 0.34f));
        return hp(lp(noise(r))) * swell * 1.4f;
      });
    });
  }
  // The great escape: screws, the toilet, digging, rock, the count bell and tired breathing.
  add("kacis/vida", [] {
    return make(1.1f, 301, [](float t, Rand& r) {
      // With a 0.16 s period in a 1.1 s clip this gives seven ticks, the last at 0.96 s.
      const float tick = std::fmod(t, 0.16f) < 0.012f ? noise(r) * 0.8f : 0.0f;
      return tick + std::sin(kTau * 2200.0f * t) * 0.05f * (std::fmod(t, 0.16f) < 0.05f ? 1.0f : 0.0f);
    });
  });
  add("kacis/vida_dus", [] {
    return make(0.5f, 302, [](float t, Rand& r) {
      float s = 0.0f;
      // The gate on t >= at cancels the huge negative values env gives before each onset. The sine
      // runs on t, not t - at, but env is zero at the onset, so no jump is heard.
      for (float at : {0.0f, 0.14f, 0.25f}) s += std::sin(kTau * 3100.0f * t) * env(t - at, 0.001f, 0.03f) * (t >= at ? 1.0f : 0.0f);
      return s * 0.6f + noise(r) * env(t, 0.001f, 0.01f) * 0.3f;
    });
  });
  add("kacis/klozet_cek", [] {
    Lp lp(300.0f);
    return make(1.2f, 303, [lp](float t, Rand& r) mutable {
      const float scrape = lp(noise(r)) * 2.5f * std::sin(kPi * std::min(1.0f, t / 0.9f));
      // The closing knock starts at 0.9 s, just as the scrape's half sine reaches zero.
      return std::tanh(scrape + std::sin(kTau * 70.0f * t) * env(t - 0.9f, 0.005f, 0.12f) * (t > 0.9f ? 0.8f : 0.0f));
    });
  });
  add("kacis/toprak_dokul", [] {
    Lp lp(900.0f);
    return make(0.9f, 304, [lp](float t, Rand& r) mutable {
      return lp(noise(r)) * 1.8f * env(t, 0.03f, 0.35f) * (r.f() < 0.5f ? 1.0f : 0.6f);
    });
  });
  add("kacis/tugla", [] {
    Lp lp(1200.0f);
    return make(0.6f, 305, [lp](float t, Rand& r) mutable {
      return std::tanh(2.0f * (lp(noise(r)) * env(t, 0.002f, 0.08f) * 2.0f + std::sin(kTau * 160.0f * t) * env(t, 0.002f, 0.1f)));
    });
  });
  for (int k = 1; k <= 4; ++k) {
    add(k == 1 ? "kacis/kurek_1" : k == 2 ? "kacis/kurek_2" : k == 3 ? "kacis/kurek_3" : "kacis/kurek_4", [k] {
      Lp lp(700.0f + 90.0f * k);
      return make(0.35f, 310 + static_cast<std::uint64_t>(k), [lp](float t, Rand& r) mutable {
        return std::tanh(2.2f * lp(noise(r)) * env(t, 0.004f, 0.09f) * 2.0f);
      });
    });
  }
  for (int k = 1; k <= 3; ++k) {
    add(k == 1 ? "kacis/kasik_1" : k == 2 ? "kacis/kasik_2" : "kacis/kasik_3", [k] {
      Hp hp(900.0f);
      return make(0.22f, 320 + static_cast<std::uint64_t>(k), [hp, k](float t, Rand& r) mutable {
        return hp(noise(r)) * env(t, 0.002f, 0.05f) * 1.2f + std::sin(kTau * (2600.0f + 200.0f * k) * t) * env(t, 0.001f, 0.03f) * 0.2f;
      });
    });
  }
  for (int k = 1; k <= 2; ++k) {
    add(k == 1 ? "kacis/kaya_1" : "kacis/kaya_2", [k] {
      return make(0.4f, 330 + static_cast<std::uint64_t>(k), [k](float t, Rand& r) {
        return std::tanh(3.0f * (std::sin(kTau * (1800.0f + 500.0f * k) * t) * env(t, 0.001f, 0.06f) + noise(r) * env(t, 0.001f, 0.02f)));
      });
    });
  }
  add("kacis/tas_toprak", [] {
    Lp lp(1500.0f);
    return make(0.8f, 340, [lp](float t, Rand& r) mutable {
      const float pebble = r.f() < 0.01f ? noise(r) : 0.0f;
      return lp(noise(r)) * env(t, 0.01f, 0.3f) * 1.5f + pebble * env(t, 0.01f, 0.5f);
    });
  });
  add("kacis/sayim_zili", [] {
    return make(1.8f, 341, [](float t, Rand&) {
      // Six rings fill the 1.8 s: 0.22 s on and 0.08 s off, under one common decay.
      const float ring = std::fmod(t, 0.3f) < 0.22f ? 1.0f : 0.0f;
      return (std::sin(kTau * 880.0f * t) + 0.5f * std::sin(kTau * 1320.0f * t)) * 0.35f * ring * std::exp(-t * 0.8f);
    });
  });
  // Underground: a low rumble with slow swells and now and then a trickle of earth; a whole number
  // of swells so that it loops without a seam.
  add("kacis/tunel_ortam", [] {
    Lp lp(220.0f);
    Lp trickle(1800.0f);
    return make(8.0f, 343, [lp, trickle](float t, Rand& r) mutable {
      // The level moves between 0.2 and 1.0 over 4 s, so the 8 s clip holds exactly two swells.
      // Keep the length a multiple of the period.
      const float swell = 0.6f + 0.4f * std::sin(kTau * t / 4.0f);
      const float bits = r.f() < 0.002f ? noise(r) : 0.0f;
      // The trickle filter is fed on every sample, zeros included, because its tail after a hit is
      // what turns a single-sample spike into a soft drop.
      return lp(noise(r)) * 1.6f * swell + trickle(bits) * 0.5f;
    });
  });
  // The wall's siren: a slow rise and fall.
  add("projektor/siren", [] {
    float phase = 0.0f;
    return make(3.5f, 344, [phase](float t, Rand&) mutable {
      // The quarter-turn offset starts the sweep at its lowest point: 260 Hz at 0 s, 780 Hz at
      // 1.75 s and 260 Hz again at 3.5 s.
      const float f = 520.0f + 260.0f * std::sin(kTau * t / 3.5f - kPi * 0.5f);
      // Adding up the phase step by step makes the pitch heard equal f at each moment, which
      // sin(kTau * f * t) would not do while f moves. It relies on one call per sample.
      phase += kTau * f / kRate;
      const float fade = std::min(1.0f, t / 0.2f) * std::min(1.0f, (3.5f - t) / 0.5f);
      return (std::sin(phase) + 0.3f * std::sin(2.0f * phase)) * 0.35f * fade;
    });
  });
  add("kacis/nefes", [] {
    Lp lp(1100.0f);
    Hp hp(200.0f);
    return make(2.4f, 342, [lp, hp](float t, Rand& r) mutable {
      // One breath takes 1.2 s, so the clip holds two; squaring the half sine gives softer starts
      // and ends.
      const float breath = std::pow(std::max(0.0f, std::sin(kPi * std::fmod(t, 1.2f) / 1.2f)), 2.0f);
      return hp(lp(noise(r))) * breath * 0.9f;
    });
  });
  // A hat pulled on: a longer cloth rustle that settles with a soft pat.
  add("kumas", [] {
    Lp lp(2600.0f);
    Hp hp(500.0f);
    Lp pat_lp(500.0f);
    return make(0.55f, 24, [lp, hp, pat_lp](float t, Rand& r) mutable {
      const float swell = std::sin(kPi * std::min(1.0f, t / 0.42f));
      const float pat = pat_lp(noise(r)) * env(t - 0.4f, 0.004f, 0.05f) * (t > 0.4f ? 1.6f : 0.0f);
      return hp(lp(noise(r))) * swell * 1.3f + pat;
    });
  });
  for (int up = 0; up < 2; ++up) {
    add(up ? "koltuk_kalk" : "koltuk_otur", [up] {
      Lp lp(700.0f);
      return make(0.45f, 30 + static_cast<std::uint64_t>(up), [lp, up](float t, Rand& r) mutable {
        const float creak = std::sin(kTau * (up ? 240.0f + 180.0f * t : 320.0f - 200.0f * t) * t) *
                            (0.5f + 0.5f * std::sin(kTau * 31.0f * t)) * env(t, 0.03f, 0.18f);
        // Sitting down delays the thump by 0.12 s after the creak begins, while standing up has it
        // at once. The gate keeps env's negative-time values out.
        const float thump = lp(noise(r)) * env(t - (up ? 0.0f : 0.12f), 0.004f, 0.06f) * (t > (up ? 0.0f : 0.12f) ? 2.0f : 0.0f);
        return creak * 0.3f + thump;
      });
    });
  }
  // The telephone line's hum: whole periods of 50 Hz, so the loop is seamless.
  add("telefon/hat", [] {
    Lp lp(900.0f);
    std::vector<float> s = make(2.0f, 40, [lp](float t, Rand& r) mutable {
      return std::sin(kTau * 50.0f * t) * 0.25f + std::sin(kTau * 150.0f * t) * 0.12f + lp(noise(r)) * 0.08f;
    });
    return s;
  });
  // The screens' cues.
  add("hata", [] {
    return make(0.4f, 50, [](float t, Rand&) {
      const float f = t < 0.18f ? 330.0f : 247.0f;
      // The remainder restarts the envelope at 0.18 s, where the pitch drops to 247 Hz, and once
      // more at 0.36 s for a last 40 ms. Each restart begins at zero, which hides the phase jump.
      return std::tanh(3.0f * std::sin(kTau * f * t)) * 0.3f * env(std::fmod(t, 0.18f), 0.005f, 0.09f);
    });
  });
  add("sec", [] {
    // The pitch heard climbs by 3600 Hz per second, twice the written slope, from 900 to about
    // 1330 Hz at the end.
    return make(0.12f, 51, [](float t, Rand&) { return std::sin(kTau * (900.0f + 1800.0f * t) * t) * env(t, 0.002f, 0.04f) * 0.5f; });
  });
  add("anons", [] {
    return make(0.9f, 52, [](float t, Rand&) {
      float v = 0;
      const float notes[3] = {523.0f, 659.0f, 784.0f};
      for (int i = 0; i < 3; ++i) {
        // Each note runs on its own clock, so its sine and envelope both start from zero. Three
        // notes at 0.22 can never add up to more than 0.66, so no limiter is needed.
        const float s = t - 0.12f * i;
        if (s > 0) v += std::sin(kTau * notes[i] * s) * env(s, 0.005f, 0.3f) * 0.22f;
      }
      return v;
    });
  });
  add("kilit", [] {
    Hp hp(1500.0f);
    return make(0.35f, 53, [hp](float t, Rand& r) mutable {
      return hp(noise(r)) * env(t, 0.001f, 0.02f) + std::sin(kTau * 1900.0f * t) * env(t, 0.001f, 0.08f) * 0.3f +
             std::sin(kTau * 2650.0f * t) * env(t, 0.001f, 0.05f) * 0.2f;
    });
  });
  auto buzz = [](float len, std::uint64_t seed) {
    return make(len, seed, [](float t, Rand& r) {
      const float saw = 2.0f * std::fmod(120.0f * t, 1.0f) - 1.0f;
      // The saw starts at -1, so the 10 ms ramp removes the jump. There is no decay; the end is
      // closed by the fade in make.
      return (saw * 0.3f + noise(r) * 0.05f) * std::min(1.0f, t / 0.01f);
    });
  };
  // buzz is captured by value because it is a local of table() and this entry is called after
  // table() has returned.
  add("vizilti", [buzz] { return buzz(0.5f, 54); });
  add("guc_geldi", [] {
    return make(1.0f, 55, [](float t, Rand&) {
      const float f = 60.0f + 180.0f * t;
      return (std::sin(kTau * f * t) + 0.4f * std::sin(kTau * 2.0f * f * t)) * 0.25f * std::min(1.0f, t / 0.3f) *
             std::exp(-std::max(0.0f, t - 0.7f) * 10.0f);
    });
  });
  add("ciglik", [] {
    return make(0.9f, 56, [](float t, Rand& r) {
      // The 5 Hz wobble is multiplied by t in the sine, so the swing heard widens through the
      // clip: at 0.4 s f is 780 Hz, but the momentary pitch is about 1920 Hz.
      const float f = 900.0f + 500.0f * std::sin(kTau * 5.0f * t) * 0.2f - 300.0f * t;
      return (std::sin(kTau * f * t) * 0.35f + noise(r) * 0.05f) * env(t, 0.05f, 0.5f);
    });
  });
  add("kivilcim", [] {
    Hp hp(2500.0f);
    return make(0.5f, 57, [hp](float t, Rand& r) mutable {
      const float c = r.f() < 0.08f ? noise(r) : 0.0f;
      return hp(c) * 1.5f * env(t, 0.001f, 0.2f);
    });
  });
  add("simsek", [] {
    Lp lp(1200.0f);
    Lp low(120.0f);
    return make(2.0f, 58, [lp, low](float t, Rand& r) mutable {
      // One draw feeds both filters, so the crack and the rumble come from the same noise. The 120
      // Hz filter passes far less of it, hence the larger gain.
      const float n = noise(r);
      return std::tanh(2.5f * (lp(n) * env(t, 0.002f, 0.12f) * 2.0f + low(n) * env(t, 0.05f, 0.8f) * 5.0f));
    });
  });
  // The circuit box, under devre/.
  add("devre/kapak", [] {
    Lp lp(1100.0f);
    return make(0.4f, 60, [lp](float t, Rand& r) mutable {
      return lp(noise(r)) * env(t, 0.002f, 0.05f) * 2.0f + std::sin(kTau * 720.0f * t) * env(t, 0.001f, 0.1f) * 0.25f;
    });
  });
  add("devre/tut", [] {
    Lp lp(3000.0f);
    return make(0.1f, 61, [lp](float t, Rand& r) mutable { return lp(noise(r)) * env(t, 0.001f, 0.015f) * 1.2f; });
  });
  add("devre/klik", [] {
    Hp hp(2000.0f);
    return make(0.06f, 62, [hp](float t, Rand& r) mutable {
      // The 0.5 ms attack is shorter than the 2.9 ms fade in make, so the fade sets how fast the
      // click really starts.
      return hp(noise(r)) * env(t, 0.0005f, 0.006f) + std::sin(kTau * 3200.0f * t) * env(t, 0.0005f, 0.01f) * 0.4f;
    });
  });
  add("devre/bip", [] {
    return make(0.15f, 63, [](float t, Rand&) { return std::sin(kTau * 1760.0f * t) * env(t, 0.003f, 0.06f) * 0.4f; });
  });
  add("devre/vizilti", [buzz] { return buzz(0.45f, 64); });
  add("devre/salter", [] {
    Lp lp(600.0f);
    return make(0.5f, 65, [lp](float t, Rand& r) mutable {
      return lp(noise(r)) * env(t, 0.002f, 0.08f) * 3.0f + std::sin(kTau * 140.0f * t) * env(t, 0.002f, 0.12f) * 0.4f;
    });
  });
  add("devre/guc", [] {
    return make(0.9f, 66, [](float t, Rand&) {
      const float f = 80.0f + 260.0f * t;
      return std::sin(kTau * f * t) * 0.3f * std::min(1.0f, t / 0.2f) * std::exp(-std::max(0.0f, t - 0.6f) * 12.0f);
    });
  });
  add("devre/carpma", [] {
    return make(0.6f, 67, [](float t, Rand& r) {
      // The pitch heard falls from 1800 Hz to zero at exactly 0.6 s, the clip's length; a longer
      // clip would make it rise again. The strong tanh squares off the wave.
      const float zap = std::tanh(5.0f * std::sin(kTau * (1800.0f - 1500.0f * t) * t));
      return (zap * 0.3f + (r.f() < 0.1f ? noise(r) : 0.0f) * 0.6f) * env(t, 0.001f, 0.25f);
    });
  });
  add("devre/sigorta", [] {
    Lp lp(1800.0f);
    return make(0.3f, 68, [lp](float t, Rand& r) mutable { return lp(noise(r)) * env(t, 0.0005f, 0.03f) * 2.5f; });
  });
  // Footsteps: five sets of six (concrete walk and run, metal, wood walk and run).
  struct Set {
    const char* pattern;
    const char* floor;
    bool run;
  } sets[] = {{"adim_", "beton", false}, {"kos_", "beton", true}, {"adim_metal_", "metal", false},
              {"adim_ahsap_", "ahsap", false}, {"kos_ahsap_", "ahsap", true}};
  // Static so that the pointers handed out below stay valid after table() returns.
  static std::vector<std::string> names;
  names.clear();
  names.reserve(30);
  for (const auto& s : sets)
    for (int k = 0; k < 6; ++k) names.push_back(std::string(s.pattern) + std::to_string(k));
  int at = 0;
  for (const auto& s : sets)
    for (int k = 0; k < 6; ++k) {
      const std::string floor = s.floor;
      const bool run = s.run;
      // Pointers are taken only now that all names are in place, since growth of the vector could
      // move them. This loop must visit sets and takes in the same order as the one that filled
      // names. The recipe copies floor, run and k, which end with the loop.
      t.push_back({names[static_cast<std::size_t>(at++)].c_str(), [floor, run, k] { return step(floor, run, k); }});
    }
  return t;
}

}  // namespace

// Built on the first call and kept as owned strings, so later table() calls cannot affect it. It
// lists every entry, including any that the writer would skip because the world makes it.
const std::vector<std::string>& audio_sound_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Sound& s : table()) v.emplace_back(s.name);
    return v;
  }();
  return names;
}

bool write_audio_sounds(Ctx& ctx) {
  bool ok = true;
  const auto& world = world_sound_names();
  for (const Sound& s : table()) {
    // A clip the world's set also makes is written once, by the world.
    if (std::find(world.begin(), world.end(), s.name) != world.end()) continue;
    const std::string rel = std::string("ses/") + s.name + ".ogg";
    if (!write_ogg_mono(ctx.path(rel), s.make(), kRate)) {
      // A failed clip is recorded in the shared context and in the return value, and the loop goes
      // on to write the rest.
      ctx.ok = false;
      ok = false;
    }
  }
  return ok;
}

}  // namespace assetgen
