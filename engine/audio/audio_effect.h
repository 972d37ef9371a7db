#pragma once
// Bus effects. An effect is a shared resource holding its parameters (set from the main thread
// at any time, read by the mixer without locks); each bus slot that uses it gets its own
// instance with its own state, made on the main thread when the slot is made. Parameter changes
// are smoothed inside the instances so they can change every frame without clicks.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/spsc_ring.h"
#include "engine/core/transform.h"

namespace eng {

class AudioEffectInstance {
 public:
  virtual ~AudioEffectInstance() = default;
  // In place on interleaved stereo frames. Audio thread: no locks, no allocation.
  virtual void process(float* stereo, int frames) = 0;
  // Forgets old state (the slot was switched back on).
  virtual void reset() {}
};

class AudioEffect {
 public:
  virtual ~AudioEffect() = default;
  virtual std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) = 0;
  virtual std::string get_class() const = 0;
};

// Gain in dB.
class AudioEffectAmplify : public AudioEffect {
 public:
  void set_volume_db(float db) { volume_db_ = db; }
  float get_volume_db() const { return volume_db_; }
  std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) override;
  std::string get_class() const override { return "AudioEffectAmplify"; }

 private:
  audio_detail::AtomicFloat volume_db_{0.0f};
};

// Low-, high- and band-pass filters with a choice of slope. A resonance of 0.5 is the flat
// (maximally smooth) response; higher values peak at the cutoff.
class AudioEffectFilter : public AudioEffect {
 public:
  enum Mode { LOWPASS, HIGHPASS, BANDPASS };
  enum FilterDB { FILTER_6DB, FILTER_12DB, FILTER_18DB, FILTER_24DB };

  explicit AudioEffectFilter(Mode mode) : mode_(mode) {}
  Mode get_mode() const { return mode_; }

  void set_cutoff(float hz) { cutoff_ = hz; }
  float get_cutoff() const { return cutoff_; }
  void set_resonance(float r) { resonance_ = r; }
  float get_resonance() const { return resonance_; }
  // Linear output gain.
  void set_gain(float g) { gain_ = g; }
  float get_gain() const { return gain_; }
  void set_db(FilterDB slope) { db_.store(static_cast<int>(slope), std::memory_order_relaxed); }
  FilterDB get_db() const { return static_cast<FilterDB>(db_.load(std::memory_order_relaxed)); }

  std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) override;
  std::string get_class() const override;

 private:
  friend class FilterInstance;
  Mode mode_;
  audio_detail::AtomicFloat cutoff_{2000.0f};
  audio_detail::AtomicFloat resonance_{0.5f};
  audio_detail::AtomicFloat gain_{1.0f};
  std::atomic<int> db_{FILTER_12DB};
};

class AudioEffectLowPassFilter : public AudioEffectFilter {
 public:
  AudioEffectLowPassFilter() : AudioEffectFilter(LOWPASS) {}
};
class AudioEffectHighPassFilter : public AudioEffectFilter {
 public:
  AudioEffectHighPassFilter() : AudioEffectFilter(HIGHPASS) {}
};
class AudioEffectBandPassFilter : public AudioEffectFilter {
 public:
  AudioEffectBandPassFilter() : AudioEffectFilter(BANDPASS) {}
};

// A comb-and-allpass room reverb with a pre-delay line in front.
class AudioEffectReverb : public AudioEffect {
 public:
  static constexpr float MAX_PREDELAY_MS = 500.0f;

  void set_room_size(float v) { room_size_ = v; }
  float get_room_size() const { return room_size_; }
  void set_damping(float v) { damping_ = v; }
  float get_damping() const { return damping_; }
  // 0 mono tail, 1 full stereo width.
  void set_spread(float v) { spread_ = v; }
  float get_spread() const { return spread_; }
  // 0..1: how much low end is cut from what enters the tail.
  void set_hpf(float v) { hpf_ = v; }
  float get_hpf() const { return hpf_; }
  void set_dry(float v) { dry_ = v; }
  float get_dry() const { return dry_; }
  void set_wet(float v) { wet_ = v; }
  float get_wet() const { return wet_; }
  void set_predelay_msec(float ms) { predelay_ms_ = ms; }
  float get_predelay_msec() const { return predelay_ms_; }
  void set_predelay_feedback(float v) { predelay_fb_ = v; }
  float get_predelay_feedback() const { return predelay_fb_; }

  std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) override;
  std::string get_class() const override { return "AudioEffectReverb"; }

 private:
  friend class ReverbInstance;
  audio_detail::AtomicFloat room_size_{0.8f};
  audio_detail::AtomicFloat damping_{0.5f};
  audio_detail::AtomicFloat spread_{1.0f};
  audio_detail::AtomicFloat hpf_{0.0f};
  audio_detail::AtomicFloat dry_{1.0f};
  audio_detail::AtomicFloat wet_{0.5f};
  audio_detail::AtomicFloat predelay_ms_{150.0f};
  audio_detail::AtomicFloat predelay_fb_{0.4f};
};

// A peak limiter: nothing leaves above the ceiling; levels above the threshold bend softly
// toward it (soft_clip_db wide), levels below pass untouched.
class AudioEffectLimiter : public AudioEffect {
 public:
  void set_ceiling_db(float db) { ceiling_db_ = db; }
  float get_ceiling_db() const { return ceiling_db_; }
  void set_threshold_db(float db) { threshold_db_ = db; }
  float get_threshold_db() const { return threshold_db_; }
  void set_soft_clip_db(float db) { soft_clip_db_ = db; }
  float get_soft_clip_db() const { return soft_clip_db_; }

  std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) override;
  std::string get_class() const override { return "AudioEffectLimiter"; }

 private:
  friend class LimiterInstance;
  audio_detail::AtomicFloat ceiling_db_{-0.1f};
  audio_detail::AtomicFloat threshold_db_{0.0f};
  audio_detail::AtomicFloat soft_clip_db_{2.0f};
};

// Copies what passes through the bus into a ring buffer that the main thread reads. It passes
// the sound on unchanged. One bus slot per capture effect (the ring has one writer).
class AudioEffectCapture : public AudioEffect {
 public:
  // Length of the ring in seconds; takes effect when the effect is next instantiated.
  void set_buffer_length(float seconds) { buffer_length_ = seconds; }
  float get_buffer_length() const { return buffer_length_; }

  // --- main thread -----------------------------------------------------------------------
  int get_frames_available() const;
  bool can_get_buffer(int frames) const { return frames >= 0 && get_frames_available() >= frames; }
  // The oldest `frames` frames, or empty when fewer are available.
  std::vector<Vec2> get_buffer(int frames);
  void clear_buffer();
  int get_buffer_length_frames() const;
  // Frames dropped because the ring was full.
  std::int64_t get_discarded_frames() const { return discarded_->load(std::memory_order_relaxed); }
  std::int64_t get_pushed_frames() const { return pushed_->load(std::memory_order_relaxed); }

  std::unique_ptr<AudioEffectInstance> instantiate(float mix_rate) override;
  std::string get_class() const override { return "AudioEffectCapture"; }

 private:
  float buffer_length_ = 0.1f;
  std::shared_ptr<audio_detail::SpscRing<Vec2>> ring_;
  std::shared_ptr<std::atomic<std::int64_t>> discarded_ = std::make_shared<std::atomic<std::int64_t>>(0);
  std::shared_ptr<std::atomic<std::int64_t>> pushed_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

// Decibels and linear gain.
inline float db_to_linear(float db) { return db <= -200.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }
inline float linear_to_db(float g) { return g <= 1e-10f ? -200.0f : 20.0f * std::log10(g); }

}  // namespace eng
