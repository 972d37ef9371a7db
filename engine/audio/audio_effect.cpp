/*
 * Processes interleaved stereo float blocks in place: gain, filtering, reverb and limiting, plus a
 * capture that copies the sound out and leaves it unchanged. An effect object holds the settings,
 * and its instantiate() makes an instance that holds the running state. The gain, filter, reverb
 * and limiter instances read the settings again at the start of each process() call through a
 * plain pointer, so the effect must outlive them. The capture instance instead shares a ring and
 * two counters with its effect, from which the reader takes the frames.
 */
#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/math_constants.h"

namespace eng {

namespace {


using audio_detail::Ramp;

}  // namespace

// --- amplify ---------------------------------------------------------------------------------

class AmplifyInstance : public AudioEffectInstance {
 public:
  explicit AmplifyInstance(const AudioEffectAmplify* fx) : fx_(fx) {}
  void process(float* s, int frames) override {
    // The target is read once per block and the ramp advances once per frame, so both channels get
    // the same gain.
    ramp_.set(db_to_linear(fx_->get_volume_db()));
    for (int i = 0; i < frames; ++i) {
      float g = ramp_.next();
      s[2 * i] *= g;
      s[2 * i + 1] *= g;
    }
  }

 private:
  const AudioEffectAmplify* fx_;
  Ramp ramp_;
};

std::unique_ptr<AudioEffectInstance> AudioEffectAmplify::instantiate(float) {
  return std::make_unique<AmplifyInstance>(this);
}

// --- filters ---------------------------------------------------------------------------------

std::string AudioEffectFilter::get_class() const {
  switch (mode_) {
    case LOWPASS: return "AudioEffectLowPassFilter";
    case HIGHPASS: return "AudioEffectHighPassFilter";
    case BANDPASS: return "AudioEffectBandPassFilter";
  }
  return "AudioEffectFilter";
}

namespace {

// Filter sections in the trapezoidal (zero-delay feedback) form: the same responses as the
// bilinear-transform designs, but their state stays consistent when the cutoff moves every few
// samples, so sweeps do not click.
struct Section {
  // ONE_POLE uses only G and s1; TWO_POLE uses k, a1 to a3 and both states.
  enum Kind { ONE_POLE, TWO_POLE } kind = TWO_POLE;
  AudioEffectFilter::Mode mode = AudioEffectFilter::LOWPASS;
  // one pole
  float G = 0;
  // two pole
  float k = 1.4142f, a1 = 0, a2 = 0, a3 = 0;
  // Filter memory, indexed by channel. Setting new coefficients leaves it alone, so the sound
  // carries on through a redesign.
  float s1[2] = {0, 0}, s2[2] = {0, 0};

  void set_one_pole(AudioEffectFilter::Mode m, double fc, double fs) {
    kind = ONE_POLE;
    mode = m;
    // The tangent makes the digital cutoff land exactly on fc, which must stay below fs / 2, where
    // it goes to infinity. At fc = fs / 4, g is 1 and G is 0.5.
    double g = std::tan(eng::PI<> * fc / fs);
    G = static_cast<float>(g / (1.0 + g));
  }
  void set_two_pole(AudioEffectFilter::Mode m, double fc, double fs, double q) {
    kind = TWO_POLE;
    mode = m;
    double g = std::tan(eng::PI<> * fc / fs);
    // Damping is the inverse of q: 0.7071 gives 1.4142, the flattest pass band. At fc = fs / 4
    // that makes a1, a2 and a3 all about 0.293.
    double kk = 1.0 / q;
    double A1 = 1.0 / (1.0 + g * (g + kk));
    k = static_cast<float>(kk);
    a1 = static_cast<float>(A1);
    a2 = static_cast<float>(g * A1);
    a3 = static_cast<float>(g * g * A1);
  }
  inline float run(int ch, float x) {
    if (kind == ONE_POLE) {
      // With G = 0.5 and empty state, an input of 1, 1 gives a low-pass output of 0.5, then 1, and
      // a high-pass output of 0.5, then 0.
      float v = (x - s1[ch]) * G;
      float lp = v + s1[ch];
      s1[ch] = lp + v;
      return mode == AudioEffectFilter::HIGHPASS ? x - lp : lp;
    }
    float v3 = x - s2[ch];
    // v1 is the band-pass part before scaling and v2 the low-pass part. The three outputs add up
    // to the input, which is how the high-pass is found by subtraction.
    float v1 = a1 * s1[ch] + a2 * v3;
    float v2 = s2[ch] + a2 * s1[ch] + a3 * v3;
    s1[ch] = 2.0f * v1 - s1[ch];
    s2[ch] = 2.0f * v2 - s2[ch];
    switch (mode) {
      case AudioEffectFilter::LOWPASS: return v2;
      case AudioEffectFilter::HIGHPASS: return x - k * v1 - v2;
      default: return k * v1;  // band-pass, 0 dB at the centre
    }
  }
  void clear() { s1[0] = s1[1] = s2[0] = s2[1] = 0; }

  // run() over n interleaved stereo frames, with the kind and mode chosen once.
  void run_block(float* p, int n) {
    // The arithmetic must stay the same as in run(). The state lives in locals during the loop and
    // is written back afterwards, so the next block continues from it.
    if (kind == ONE_POLE) {
      const bool hp = mode == AudioEffectFilter::HIGHPASS;
      float a = s1[0], b = s1[1];
      for (int i = 0; i < n; ++i) {
        const float x0 = p[2 * i], x1 = p[2 * i + 1];
        const float v0 = (x0 - a) * G, v1 = (x1 - b) * G;
        const float l0 = v0 + a, l1 = v1 + b;
        a = l0 + v0;
        b = l1 + v1;
        p[2 * i] = hp ? x0 - l0 : l0;
        p[2 * i + 1] = hp ? x1 - l1 : l1;
      }
      s1[0] = a;
      s1[1] = b;
      return;
    }
    float s10 = s1[0], s11 = s1[1], s20 = s2[0], s21 = s2[1];
    // Advances one channel by one sample: q1 and q2 are its state, v1 and v2 the band and low
    // parts. The loops below keep the right channel's parts in w1 and w2.
    auto step = [this](float x, float& q1, float& q2, float& v1, float& v2) {
      const float v3 = x - q2;
      v1 = a1 * q1 + a2 * v3;
      v2 = q2 + a2 * q1 + a3 * v3;
      q1 = 2.0f * v1 - q1;
      q2 = 2.0f * v2 - q2;
    };
    switch (mode) {
      case AudioEffectFilter::LOWPASS:
        for (int i = 0; i < n; ++i) {
          float v1, v2, w1, w2;
          step(p[2 * i], s10, s20, v1, v2);
          step(p[2 * i + 1], s11, s21, w1, w2);
          p[2 * i] = v2;
          p[2 * i + 1] = w2;
        }
        break;
      case AudioEffectFilter::HIGHPASS:
        for (int i = 0; i < n; ++i) {
          float v1, v2, w1, w2;
          const float x0 = p[2 * i], x1 = p[2 * i + 1];
          step(x0, s10, s20, v1, v2);
          step(x1, s11, s21, w1, w2);
          p[2 * i] = x0 - k * v1 - v2;
          p[2 * i + 1] = x1 - k * w1 - w2;
        }
        break;
      default:
        for (int i = 0; i < n; ++i) {
          float v1, v2, w1, w2;
          step(p[2 * i], s10, s20, v1, v2);
          step(p[2 * i + 1], s11, s21, w1, w2);
          p[2 * i] = k * v1;
          p[2 * i + 1] = k * w1;
        }
        break;
    }
    s1[0] = s10;
    s1[1] = s11;
    s2[0] = s20;
    s2[1] = s21;
  }
};

}  // namespace

// Chains up to three sections, followed by a gain. Cutoff and resonance glide toward the settings
// while sound runs through, and the sections are redesigned along the way.
class FilterInstance : public AudioEffectInstance {
 public:
  FilterInstance(const AudioEffectFilter* fx, float rate) : fx_(fx), rate_(rate) {}

  void process(float* s, int frames) override {
    float target_cut = clamp_cutoff(fx_->get_cutoff());
    float target_res = std::clamp(fx_->get_resonance(), 0.01f, 20.0f);
    int slope = std::clamp(static_cast<int>(fx_->get_db()), 0, 3);
    // The first block after creation or reset starts right at the settings, instead of gliding
    // from the member defaults.
    if (!primed_) {
      cut_ = target_cut;
      res_ = target_res;
      primed_ = true;
      design(slope);
    }
    // A new slope changes the number of sections, which cannot glide, so it takes effect at once.
    if (slope != slope_) design(slope);
    gain_.set(fx_->get_gain());
    // Parameters glide in small steps; coefficients follow every kStep frames.
    constexpr int kStep = 16;
    // Share of the remaining distance covered per step, for a time constant of 15 ms. At 48 kHz it
    // is 1 - exp(-16 / 720), about 0.022.
    const float k = 1.0f - std::exp(-static_cast<float>(kStep) / (0.015f * rate_));
    for (int at = 0; at < frames; at += kStep) {
      int n = std::min(kStep, frames - at);
      if (cut_ != target_cut || res_ != target_res) {
        // Cutoff glides on a log scale, so equal steps sound like equal intervals: the midpoint
        // between 1000 and 4000 Hz is 2000 Hz.
        float lc = std::log(cut_), lt = std::log(target_cut);
        float nl = lc + (lt - lc) * k;
        // Without the snap the value would only creep toward the target, and the sections would be
        // redesigned long after the change became inaudible.
        cut_ = std::abs(nl - lt) < 1e-4f ? target_cut : std::exp(nl);
        res_ = std::abs(res_ - target_res) < 1e-4f ? target_res : res_ + (target_res - res_) * k;
        design(slope);
      }
      float* p = s + 2 * at;
      // Section by section along the run (each section's two channels are independent chains).
      for (int j = 0; j < count_; ++j) sec_[j].run_block(p, n);
      // A steady gain needs no ramp, and at exactly 1 the multiplication is skipped altogether.
      if (gain_.settled()) {
        const float g = gain_.value;
        if (g != 1.0f)
          for (int i = 0; i < 2 * n; ++i) p[i] *= g;
      } else {
        for (int i = 0; i < n; ++i) {
          const float g = gain_.next();
          p[2 * i] *= g;
          p[2 * i + 1] *= g;
        }
      }
    }
  }

  void reset() override {
    for (auto& sec : sec_) sec.clear();
    primed_ = false;
  }

 private:
  // The upper limit stays below half the mix rate, where the tangent in the designs blows up; at
  // 48 kHz it is 23520 Hz.
  float clamp_cutoff(float c) const { return std::clamp(c, 10.0f, rate_ * 0.49f); }

  void design(int slope) {
    slope_ = slope;
    const auto mode = fx_->get_mode();
    const auto HP = AudioEffectFilter::HIGHPASS, LP = AudioEffectFilter::LOWPASS;
    // A resonance of 0.5 gives q = 0.7071, with no peak at the cutoff; 1.0 doubles that to 1.414.
    // The lower clamp on resonance keeps 1 / q finite.
    const double q = 0.70710678 * res_ / 0.5;
    const bool band = mode == AudioEffectFilter::BANDPASS;
    // Counted up again by each design. The largest case, band-pass at slope 2, takes all three
    // places in sec_.
    count_ = 0;
    // Band-pass slopes are made of a high-pass and a low-pass half around the centre.
    switch (slope) {
      // For low-pass and high-pass, slopes 0 to 3 use one to four poles, each adding 6 dB per
      // octave: 6, 12, 18 and 24.
      case 0:
        if (band) {
          sec_[count_++].set_one_pole(HP, cut_, rate_);
          sec_[count_++].set_one_pole(LP, cut_, rate_);
        } else {
          sec_[count_++].set_one_pole(mode, cut_, rate_);
        }
        break;
      case 1:
        sec_[count_++].set_two_pole(mode, cut_, rate_, q);
        break;
      case 2:
        sec_[count_++].set_two_pole(mode, cut_, rate_, q);
        if (band) {
          sec_[count_++].set_one_pole(HP, cut_, rate_);
          sec_[count_++].set_one_pole(LP, cut_, rate_);
        } else {
          sec_[count_++].set_one_pole(mode, cut_, rate_);
        }
        break;
      default:
        sec_[count_++].set_two_pole(mode, cut_, rate_, q);
        sec_[count_++].set_two_pole(mode, cut_, rate_, q);
        break;
    }
  }

  const AudioEffectFilter* fx_;
  float rate_;
  bool primed_ = false;
  float cut_ = 1000.0f, res_ = 0.5f;
  Ramp gain_;
  int slope_ = -1;
  Section sec_[3];
  int count_ = 1;
};

std::unique_ptr<AudioEffectInstance> AudioEffectFilter::instantiate(float mix_rate) {
  return std::make_unique<FilterInstance>(this, mix_rate);
}

// --- reverb ----------------------------------------------------------------------------------

namespace {

// The classic tuning at 44.1 kHz, scaled to the mix rate.
constexpr int kCombTuning[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[4] = {556, 441, 341, 225};
// Added to the right side's line lengths, so the two tails differ and the reverb sounds wide.
constexpr int kStereoSpread = 23;
// Kept small because the combs build up: with a feedback of 0.98, one comb raises a steady input
// 50 times.
constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;

// A damped feedback comb and a Schroeder allpass (run along a block in ReverbInstance).
struct Comb {
  std::vector<float> buf;
  // The slot read next and then overwritten, so the delay equals the buffer length.
  int idx = 0;
  // State of the low-pass inside the feedback loop, which makes high frequencies die away sooner.
  float store = 0;
};

struct Allpass {
  std::vector<float> buf;
  int idx = 0;
};

}  // namespace

// Input from both channels is summed, high-passed and pre-delayed into one mono feed. Each side
// runs it through eight parallel combs and then four allpasses in series, and the two tails are
// mixed with the dry signal.
class ReverbInstance : public AudioEffectInstance {
 public:
  ReverbInstance(const AudioEffectReverb* fx, float rate)
      : fx_(fx), rate_(rate), smooth_(1.0f - std::exp(-1.0f / (0.02f * rate))) {
    // Keeps the delay times the same at other rates: 1116 samples become 1214 at 48 kHz. A line
    // has at least one sample, since an empty one would give runs of length zero that never
    // advance.
    float scale = rate / 44100.0f;
    for (int ch = 0; ch < 2; ++ch) {
      int extra = ch ? kStereoSpread : 0;
      for (int i = 0; i < 8; ++i)
        comb_[ch][i].buf.assign(std::max(1, static_cast<int>((kCombTuning[i] + extra) * scale)), 0.0f);
      for (int i = 0; i < 4; ++i)
        ap_[ch][i].buf.assign(std::max(1, static_cast<int>((kAllpassTuning[i] + extra) * scale)), 0.0f);
    }
    // The spare frames keep the interpolated read clear of the write position at the longest
    // pre-delay.
    pre_.assign(static_cast<std::size_t>(rate * AudioEffectReverb::MAX_PREDELAY_MS / 1000.0f) + 4, 0.0f);
  }

  void process(float* s, int frames) override {
    float room = std::clamp(fx_->get_room_size(), 0.0f, 1.0f);
    float damp = std::clamp(fx_->get_damping(), 0.0f, 1.0f);
    float spread = std::clamp(fx_->get_spread(), 0.0f, 1.0f);
    float dry = std::max(0.0f, fx_->get_dry());
    float wet = std::max(0.0f, fx_->get_wet());
    float hpf = std::clamp(fx_->get_hpf(), 0.0f, 1.0f);
    float pre_ms = std::clamp(fx_->get_predelay_msec(), 0.0f, AudioEffectReverb::MAX_PREDELAY_MS);
    // Staying below 1 makes the repeats in the pre-delay line fade.
    float pre_fb = std::clamp(fx_->get_predelay_feedback(), 0.0f, 0.98f);
    float pre_target = pre_ms * rate_ / 1000.0f;
    // Starts at the current settings after creation or reset, so the first block has no glide.
    if (!primed_) {
      p_ = {room, damp, spread, dry, wet, pre_target};
      primed_ = true;
    }
    // Every parameter glides per sample (about 20 ms), so a change never clicks.
    const float k = smooth_;

    // High-pass on what feeds the tail: one pole, cutoff 20 Hz .. 20 kHz on a log scale.
    float hp_a = 0.0f;
    if (hpf > 0.0f) {
      // A setting of 0.5 gives 20 * 2^5 = 640 Hz. The cap keeps the cutoff below half of a low mix
      // rate.
      float fc = std::min(20.0f * std::pow(2.0f, hpf * 10.0f), rate_ * 0.45f);
      // Share of the old low-pass state kept per sample; zero leaves the high-pass off.
      hp_a = std::exp(-2.0f * eng::PI<float> * fc / rate_);
    }
    const int pre_len = static_cast<int>(pre_.size());
    // Block by block: the per-sample parameters go into small arrays first, then every comb and
    // allpass runs along the whole block on its own (the same sums in the same order as one
    // sample at a time, but each filter keeps its line and index in registers).
    constexpr int kChunk = 256;
    float feed_b[kChunk], fb_b[kChunk], dm_b[kChunk], wet1_b[kChunk], wet2_b[kChunk], dry_b[kChunk];
    float acc_b[2][kChunk];
    for (int at = 0; at < frames; at += kChunk) {
      const int n = std::min(kChunk, frames - at);
      float* blk = s + 2 * at;
      for (int i = 0; i < n; ++i) {
        p_.room += (room - p_.room) * k;
        p_.damp += (damp - p_.damp) * k;
        p_.wet += (wet - p_.wet) * k;
        p_.dry += (dry - p_.dry) * k;
        p_.spread += (spread - p_.spread) * k;
        // The pre-delay read point moves at most half a sample per sample (a jump would click).
        p_.pre += std::clamp(pre_target - p_.pre, -0.5f, 0.5f);
        // Runs from 0.7 to 0.98 with room size; it must stay below 1 for the tail to decay.
        fb_b[i] = 0.7f + 0.28f * p_.room;
        dm_b[i] = 0.4f * p_.damp;
        const float w = kWetScale * p_.wet;
        // At spread 1 each side hears only its own tail, as wet2 is 0. At spread 0 both weights
        // are w / 2 and the tail is mono.
        wet1_b[i] = w * (p_.spread * 0.5f + 0.5f);
        wet2_b[i] = w * ((1.0f - p_.spread) * 0.5f);
        dry_b[i] = p_.dry;
        const float delay = p_.pre;

        float in = (blk[2 * i] + blk[2 * i + 1]) * kInputGain;
        if (hp_a > 0.0f) {
          // y = x - lowpassed(x)
          hp_state_ = (1.0f - hp_a) * in + hp_a * hp_state_;
          in -= hp_state_;
        }
        // Pre-delay line with feedback, read with linear interpolation.
        float rp = static_cast<float>(pre_w_) - delay;
        while (rp < 0) rp += static_cast<float>(pre_len);
        // With a delay of 10.25, write slot 4 and 100 slots, rp is 93.75: a quarter of slot 93
        // plus three quarters of slot 94.
        int r0 = static_cast<int>(rp);
        if (r0 >= pre_len) r0 -= pre_len;  // rp is below pre_len but for rounding: no division
        float fr = rp - static_cast<float>(r0);
        int r1 = r0 + 1 >= pre_len ? 0 : r0 + 1;
        float feed;
        // Below one sample the interpolation would reach the slot about to be written, which still
        // holds the oldest sample. The input goes straight through instead, without feedback.
        if (delay < 1.0f) {
          feed = in;
          pre_[pre_w_] = in;
        } else {
          feed = pre_[r0] * (1.0f - fr) + pre_[r1] * fr;
          // Written only after the read, so the feedback uses the delayed signal.
          pre_[pre_w_] = in + feed * pre_fb;
        }
        if (++pre_w_ >= pre_len) pre_w_ = 0;
        feed_b[i] = feed;
      }
      for (int ch = 0; ch < 2; ++ch) {
        float* acc = acc_b[ch];
        std::fill(acc, acc + n, 0.0f);
        // Four combs at a time: four independent feedback chains keep the core busy, and the
        // sum is taken in the same order as comb by comb.
        for (int g = 0; g < 8; g += 4) {
          Comb* cs = &comb_[ch][g];
          float* buf[4];
          int len[4], idx[4];
          float store[4];
          // Indices and damping states are worked on in local copies and stored back after the
          // block.
          for (int q = 0; q < 4; ++q) {
            buf[q] = cs[q].buf.data();
            len[q] = static_cast<int>(cs[q].buf.size());
            idx[q] = cs[q].idx;
            store[q] = cs[q].store;
          }
          // In runs up to the next wrap of any of the four lines: no index checks inside.
          for (int i = 0; i < n;) {
            int run = n - i;
            // At least 1, because an index is kept below its length. A line at 1200 of 1214 limits
            // the run to 14 frames, after which its index wraps to 0.
            for (int q = 0; q < 4; ++q) run = std::min(run, len[q] - idx[q]);
            float* b0 = buf[0] + idx[0];
            float* b1 = buf[1] + idx[1];
            float* b2 = buf[2] + idx[2];
            float* b3 = buf[3] + idx[3];
            for (int r = 0; r < run; ++r, ++i) {
              const float d = dm_b[i], fb = fb_b[i], in = feed_b[i];
              const float o0 = b0[r], o1 = b1[r], o2 = b2[r], o3 = b3[r];
              // One-pole low-pass on the delayed sample: a larger d keeps more of the old state
              // and dulls the tail.
              store[0] = o0 * (1.0f - d) + store[0] * d;
              store[1] = o1 * (1.0f - d) + store[1] * d;
              store[2] = o2 * (1.0f - d) + store[2] * d;
              store[3] = o3 * (1.0f - d) + store[3] * d;
              // The slot has already been read into o0, so this value comes out again one full
              // line length later.
              b0[r] = in + store[0] * fb;
              b1[r] = in + store[1] * fb;
              b2[r] = in + store[2] * fb;
              b3[r] = in + store[3] * fb;
              // Adds the undamped delayed samples, so a comb stays silent until its line has gone
              // round once.
              acc[i] = acc[i] + o0 + o1 + o2 + o3;
            }
            for (int q = 0; q < 4; ++q) {
              idx[q] += run;
              if (idx[q] >= len[q]) idx[q] = 0;
            }
          }
          for (int q = 0; q < 4; ++q) {
            cs[q].idx = idx[q];
            cs[q].store = store[q];
          }
        }
        // In series: each allpass rewrites acc in place, and the next one takes that as its input.
        // They thicken the echoes without adding loops of combs.
        for (auto& a : ap_[ch]) {
          float* buf = a.buf.data();
          const int len = static_cast<int>(a.buf.size());
          int idx = a.idx;
          for (int i = 0; i < n;) {
            const int run = std::min(n - i, len - idx);
            float* bp = buf + idx;
            for (int r = 0; r < run; ++r, ++i) {
              // On an empty line, an input of 1 puts out -1 and stores 1. One line length later,
              // with silence coming in, 1 comes out and 0.5 is stored, so the echoes halve each
              // time round.
              const float b = bp[r];
              bp[r] = acc[i] + b * 0.5f;
              acc[i] = b - acc[i];
            }
            idx += run;
            if (idx >= len) idx = 0;
          }
          a.idx = idx;
        }
      }
      for (int i = 0; i < n; ++i) {
        // Both dry samples are read first, because the left output overwrites its slot before the
        // right one is computed.
        const float l = blk[2 * i], r = blk[2 * i + 1];
        blk[2 * i] = acc_b[0][i] * wet1_b[i] + acc_b[1][i] * wet2_b[i] + l * dry_b[i];
        blk[2 * i + 1] = acc_b[1][i] * wet1_b[i] + acc_b[0][i] * wet2_b[i] + r * dry_b[i];
      }
    }
    // Keep denormals out of the recirculating state.
    if (std::abs(hp_state_) < 1e-20f) hp_state_ = 0;
  }

  // The line indices can stay where they are, since a zeroed ring reads the same from every
  // position.
  void reset() override {
    for (auto& side : comb_)
      for (auto& c : side) {
        std::fill(c.buf.begin(), c.buf.end(), 0.0f);
        c.store = 0;
      }
    for (auto& side : ap_)
      for (auto& a : side) std::fill(a.buf.begin(), a.buf.end(), 0.0f);
    std::fill(pre_.begin(), pre_.end(), 0.0f);
    hp_state_ = 0;
    primed_ = false;
  }

 private:
  // The gliding values actually in use, as opposed to the settings they move toward; `pre` is in
  // samples.
  struct Params {
    float room, damp, spread, dry, wet, pre;
  };

  const AudioEffectReverb* fx_;
  float rate_;
  // Share of the remaining distance covered per frame, about 0.00104 at 48 kHz.
  float smooth_;
  Comb comb_[2][8];
  Allpass ap_[2][4];
  std::vector<float> pre_;
  int pre_w_ = 0;
  float hp_state_ = 0;
  bool primed_ = false;
  Params p_{};
};

std::unique_ptr<AudioEffectInstance> AudioEffectReverb::instantiate(float mix_rate) {
  return std::make_unique<ReverbInstance>(this, mix_rate);
}

// --- limiter ---------------------------------------------------------------------------------

class LimiterInstance : public AudioEffectInstance {
 public:
  LimiterInstance(const AudioEffectLimiter* fx, float rate)
      : fx_(fx), release_(std::exp(-1.0f / (0.08f * rate))) {}

  void process(float* s, int frames) override {
    float ceil = db_to_linear(std::min(fx_->get_ceiling_db(), 6.0f));
    // The threshold is not allowed above the ceiling.
    float thr_db = std::min(fx_->get_threshold_db(), fx_->get_ceiling_db());
    float knee_db = std::max(0.0f, fx_->get_soft_clip_db());
    // Below `knee` the curve is straight; above it bends toward the ceiling.
    float knee = std::min(db_to_linear(thr_db - knee_db), ceil * 0.999f);
    // Used as a divisor below; holding the knee at 99.9% of the ceiling or lower keeps it above
    // zero.
    float span = ceil - knee;
    for (int i = 0; i < frames; ++i) {
      // The louder channel decides the gain for both, so the stereo image does not shift.
      float peak = std::max(std::abs(s[2 * i]), std::abs(s[2 * i + 1]));
      float want = 1.0f;
      if (peak > knee) {
        // tanh does not exceed 1, so the result stops at the ceiling, and its slope of 1 at the
        // knee avoids a corner. With ceiling 1, knee 0.5 and peak 1, shaped is 0.5 + 0.5 *
        // tanh(1), about 0.88, and so is the gain.
        float shaped = knee + span * std::tanh((peak - knee) / span);
        want = shaped / peak;
      }
      // Instant attack, smooth release: the output never passes the curve.
      env_ = std::min(want, 1.0f - (1.0f - env_) * release_);
      if (env_ > want) env_ = want;
      s[2 * i] *= env_;
      s[2 * i + 1] *= env_;
    }
  }
  void reset() override { env_ = 1.0f; }

 private:
  const AudioEffectLimiter* fx_;
  // Share of the gain reduction kept per frame, for a time constant of 80 ms; at 48 kHz about
  // 0.99974.
  float release_;
  float env_ = 1.0f;
};

std::unique_ptr<AudioEffectInstance> AudioEffectLimiter::instantiate(float mix_rate) {
  return std::make_unique<LimiterInstance>(this, mix_rate);
}

// --- capture ---------------------------------------------------------------------------------

class CaptureInstance : public AudioEffectInstance {
 public:
  // Shared ownership keeps the ring and counters alive for this instance even if the effect goes
  // away or switches to another ring.
  CaptureInstance(std::shared_ptr<audio_detail::SpscRing<Vec2>> ring,
                  std::shared_ptr<std::atomic<std::int64_t>> discarded,
                  std::shared_ptr<std::atomic<std::int64_t>> pushed)
      : ring_(std::move(ring)), discarded_(std::move(discarded)), pushed_(std::move(pushed)) {}

  void process(float* s, int frames) override {
    // Frames are contiguous (l, r) pairs, the ring's own layout.
    auto* f = reinterpret_cast<const Vec2*>(s);
    // May take fewer frames than offered; the remainder is dropped and counted as discarded.
    std::size_t n = ring_->push_n(f, static_cast<std::size_t>(frames));
    // Relaxed order is enough for plain statistics: the counter does not signal that frames are
    // ready.
    pushed_->fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    if (n < static_cast<std::size_t>(frames))
      discarded_->fetch_add(static_cast<std::int64_t>(frames - n), std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<audio_detail::SpscRing<Vec2>> ring_;
  std::shared_ptr<std::atomic<std::int64_t>> discarded_;
  std::shared_ptr<std::atomic<std::int64_t>> pushed_;
};

static_assert(sizeof(Vec2) == 2 * sizeof(float), "capture relies on packed stereo frames");

std::unique_ptr<AudioEffectInstance> AudioEffectCapture::instantiate(float mix_rate) {
  std::size_t want = static_cast<std::size_t>(std::max(0.01f, buffer_length_) * mix_rate);
  // A ring of the right capacity is kept, so instantiating again leaves captured frames in place.
  // If it is replaced, an instance made earlier goes on filling the old ring, which the reader no
  // longer sees.
  if (!ring_ || ring_->capacity() != audio_detail::next_pow2(want))
    ring_ = std::make_shared<audio_detail::SpscRing<Vec2>>(want);
  return std::make_unique<CaptureInstance>(ring_, discarded_, pushed_);
}

int AudioEffectCapture::get_frames_available() const {
  return ring_ ? static_cast<int>(ring_->size()) : 0;
}

std::vector<Vec2> AudioEffectCapture::get_buffer(int frames) {
  std::vector<Vec2> out;
  // All or nothing: asking for 512 frames when 300 are available returns an empty vector and
  // leaves the 300 in the ring.
  if (!ring_ || frames <= 0 || get_frames_available() < frames) return out;
  out.resize(static_cast<std::size_t>(frames));
  // Trims the result to what was really taken out.
  out.resize(ring_->pop_n(out.data(), out.size()));
  return out;
}

void AudioEffectCapture::clear_buffer() {
  // Clears from the reading side of a single-consumer ring, so call it from the thread that calls
  // get_buffer().
  if (ring_) ring_->clear_from_consumer();
}

// The ring's real capacity, which can differ from the length asked for; 0 until the first
// instantiate().
int AudioEffectCapture::get_buffer_length_frames() const {
  return ring_ ? static_cast<int>(ring_->capacity()) : 0;
}

}  // namespace eng
