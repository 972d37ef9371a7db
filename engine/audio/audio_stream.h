#pragma once
// Streams are shared resources (the game caches and reuses them); a playback is one playing
// instance of a stream, made on the main thread and then run by the mixer on the audio thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/spsc_ring.h"
#include "engine/core/transform.h"

namespace eng {

class AudioStreamPlayback {
 public:
  virtual ~AudioStreamPlayback() = default;
  // Main thread, before the mixer sees the playback.
  virtual void start(double from_seconds) {}
  // Audio thread: writes up to `frames` interleaved stereo frames at get_mix_rate(). Returning
  // fewer than asked means the stream has ended. No locks, no allocation.
  virtual int mix(float* stereo, int frames) = 0;
  virtual float get_mix_rate() const = 0;
  // Seconds into the stream (kept by the audio thread, readable anywhere).
  virtual double get_playback_position() const { return 0.0; }
  // Fixed per playback: a randomiser's pick of pitch and level.
  virtual float pitch_factor() const { return 1.0f; }
  virtual float volume_factor() const { return 1.0f; }
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Main thread. Null when the stream has nothing to play.
  virtual std::shared_ptr<AudioStreamPlayback> instantiate_playback() = 0;
  // Seconds; 0 when unknown or endless.
  virtual double get_length() const { return 0.0; }
  virtual std::string get_class() const = 0;
};

// PCM sample data: 8-bit (signed) or 16-bit (signed little-endian), mono or stereo, at its own
// rate, with loop points in frames.
class AudioStreamWAV : public AudioStream {
 public:
  enum Format { FORMAT_8_BITS, FORMAT_16_BITS };
  enum LoopMode { LOOP_DISABLED, LOOP_FORWARD, LOOP_PINGPONG, LOOP_BACKWARD };

  void set_format(Format f);
  Format get_format() const { return format_; }
  void set_stereo(bool on);
  bool is_stereo() const { return stereo_; }
  void set_mix_rate(int hz) { mix_rate_ = hz > 0 ? hz : 44100; }
  int get_mix_rate() const { return mix_rate_; }
  void set_loop_mode(LoopMode m) { loop_mode_ = m; }
  LoopMode get_loop_mode() const { return loop_mode_; }
  // Frames. An end at or before the beginning (or past the data) means the end of the data.
  void set_loop_begin(int frame) { loop_begin_ = frame; }
  int get_loop_begin() const { return loop_begin_; }
  void set_loop_end(int frame) { loop_end_ = frame; }
  int get_loop_end() const { return loop_end_; }
  void set_data(std::vector<std::uint8_t> data);
  const std::vector<std::uint8_t>& get_data() const { return data_; }
  int get_frame_count() const;

  std::shared_ptr<AudioStreamPlayback> instantiate_playback() override;
  double get_length() const override;
  std::string get_class() const override { return "AudioStreamWAV"; }

  // RIFF WAVE: PCM 8/16/24/32-bit or 32-bit float, mono or stereo (wider files are mixed
  // down to stereo). A sampler chunk's first loop becomes a forward loop. Null when unreadable.
  static std::shared_ptr<AudioStreamWAV> load_from_buffer(const std::vector<std::uint8_t>& bytes);
  static std::shared_ptr<AudioStreamWAV> load_from_file(const std::string& path);

 private:
  const std::shared_ptr<const std::vector<float>>& decoded();

  Format format_ = FORMAT_16_BITS;
  bool stereo_ = false;
  int mix_rate_ = 44100;
  LoopMode loop_mode_ = LOOP_DISABLED;
  int loop_begin_ = 0;
  int loop_end_ = 0;
  std::vector<std::uint8_t> data_;
  std::shared_ptr<const std::vector<float>> pcm_;  // interleaved by channel count, made lazily
};

// An Ogg Vorbis file, decoded while it plays.
class AudioStreamOggVorbis : public AudioStream {
 public:
  void set_loop(bool on) { loop_ = on; }
  bool has_loop() const { return loop_; }
  // Seconds: where a loop starts again.
  void set_loop_offset(double s) { loop_offset_ = s < 0 ? 0 : s; }
  double get_loop_offset() const { return loop_offset_; }
  int get_channels() const { return channels_; }
  int get_sample_rate() const { return rate_; }

  std::shared_ptr<AudioStreamPlayback> instantiate_playback() override;
  double get_length() const override { return length_; }
  std::string get_class() const override { return "AudioStreamOggVorbis"; }

  // Null when the bytes are not a readable Vorbis stream.
  static std::shared_ptr<AudioStreamOggVorbis> load_from_buffer(std::vector<std::uint8_t> bytes);
  static std::shared_ptr<AudioStreamOggVorbis> load_from_file(const std::string& path);

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  bool loop_ = false;
  double loop_offset_ = 0.0;
  int channels_ = 0;
  int rate_ = 0;
  double length_ = 0.0;
  std::size_t alloc_hint_ = 192 * 1024;
};

// Frames pushed by the game (voice output, synthesis), played as they come.
class AudioStreamGenerator : public AudioStream {
 public:
  void set_mix_rate(float hz) { mix_rate_ = hz > 0 ? hz : 44100.0f; }
  float get_mix_rate() const { return mix_rate_; }
  // Seconds of frames the ring can hold.
  void set_buffer_length(float s) { buffer_length_ = s > 0.01f ? s : 0.01f; }
  float get_buffer_length() const { return buffer_length_; }

  std::shared_ptr<AudioStreamPlayback> instantiate_playback() override;
  std::string get_class() const override { return "AudioStreamGenerator"; }

 private:
  float mix_rate_ = 44100.0f;
  float buffer_length_ = 0.5f;
};

class AudioStreamGeneratorPlayback : public AudioStreamPlayback {
 public:
  AudioStreamGeneratorPlayback(float rate, float buffer_length);

  // --- main thread ------------------------------------------------------------------------
  bool push_frame(const Vec2& frame);
  bool can_push_buffer(int frames) const { return frames >= 0 && get_frames_available() >= frames; }
  // All of them or none.
  bool push_buffer(const std::vector<Vec2>& frames);
  bool push_buffer(const Vec2* frames, int count);
  // Free space in frames.
  int get_frames_available() const { return static_cast<int>(ring_.free_space()); }
  int get_buffer_capacity() const { return static_cast<int>(ring_.capacity()); }
  // Times the mixer found the ring empty while it wanted frames.
  std::int64_t get_skips() const { return skips_.load(std::memory_order_relaxed); }
  // Drops what is queued (done by the mixer at its next block).
  void clear_buffer() { clear_.store(true, std::memory_order_release); }

  // --- audio thread -----------------------------------------------------------------------
  int mix(float* stereo, int frames) override;
  float get_mix_rate() const override { return rate_; }
  double get_playback_position() const override;

 private:
  float rate_;
  audio_detail::SpscRing<Vec2> ring_;
  std::atomic<std::int64_t> skips_{0};
  std::atomic<std::int64_t> consumed_{0};
  std::atomic<bool> clear_{false};
};

// Picks one of several streams per play: no immediate repeat, random pitch and level.
class AudioStreamRandomizer : public AudioStream {
 public:
  enum PlaybackMode { PLAYBACK_RANDOM_NO_REPEATS, PLAYBACK_RANDOM, PLAYBACK_SEQUENTIAL };

  // At `index` (-1 appends).
  void add_stream(int index, std::shared_ptr<AudioStream> stream, float weight = 1.0f);
  void remove_stream(int index);
  int get_streams_count() const { return static_cast<int>(entries_.size()); }
  void set_stream(int index, std::shared_ptr<AudioStream> stream);
  std::shared_ptr<AudioStream> get_stream(int index) const;
  void set_stream_probability_weight(int index, float weight);
  // Pitch is picked between 1/p and p (p >= 1).
  void set_random_pitch(float p) { random_pitch_ = p < 1.0f ? 1.0f : p; }
  float get_random_pitch() const { return random_pitch_; }
  // Level is picked within ±v dB.
  void set_random_volume_offset_db(float v) { random_volume_db_ = v < 0 ? 0 : v; }
  float get_random_volume_offset_db() const { return random_volume_db_; }
  void set_playback_mode(PlaybackMode m) { mode_ = m; }
  PlaybackMode get_playback_mode() const { return mode_; }
  void set_seed(std::uint32_t seed) { rng_.seed(seed); }
  // Index of the stream chosen by the last instantiate_playback, -1 before.
  int get_last_pick() const { return last_; }

  std::shared_ptr<AudioStreamPlayback> instantiate_playback() override;
  std::string get_class() const override { return "AudioStreamRandomizer"; }

 private:
  struct Entry {
    std::shared_ptr<AudioStream> stream;
    float weight = 1.0f;
  };
  int pick();

  std::vector<Entry> entries_;
  float random_pitch_ = 1.1f;
  float random_volume_db_ = 0.0f;
  PlaybackMode mode_ = PLAYBACK_RANDOM_NO_REPEATS;
  int last_ = -1;
  std::mt19937 rng_{std::random_device{}()};
};

// The microphone: plays what the capture device records (see AudioServer).
class AudioStreamMicrophone : public AudioStream {
 public:
  std::shared_ptr<AudioStreamPlayback> instantiate_playback() override;
  std::string get_class() const override { return "AudioStreamMicrophone"; }
};

}  // namespace eng
