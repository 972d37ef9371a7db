#pragma once
// The audio server: the bus list with its effect chains, the playing voices, the output device
// and the microphone. The game changes state on the main thread; the mix runs on the device's
// thread and learns of changes through lock-free queues and atomics only. Without a device the
// mix can be rendered offline, on the calling thread, into a buffer (tests and tools do).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/spsc_ring.h"
#include "engine/core/signal.h"
#include "engine/core/transform.h"

namespace eng {

namespace audio_detail {
struct Mixer;
}

// One playing instance of a stream on a bus. Players hold these; the server keeps each alive
// until the mixer has let go of it. Setters are safe from the main thread at any time.
class AudioVoice {
 public:
  static constexpr int SOURCE_CHUNK = 512;

  explicit AudioVoice(std::shared_ptr<AudioStreamPlayback> playback);

  void set_gain(float left, float right) {
    gain_l_ = left;
    gain_r_ = right;
  }
  void set_pitch_scale(float p) { pitch_ = p; }
  void set_paused(bool on) { paused_.store(on, std::memory_order_relaxed); }
  bool is_paused() const { return paused_.load(std::memory_order_relaxed); }
  void set_bus(int index) { bus_.store(index, std::memory_order_relaxed); }
  int get_bus() const { return bus_.load(std::memory_order_relaxed); }
  // Fades out over one mix block and ends.
  void stop() { stop_.store(true, std::memory_order_release); }

  // The mixer has let go of it (stopped, finished or never admitted).
  bool is_done() const { return done_.load(std::memory_order_acquire); }
  // It reached the end of its stream (not stopped).
  bool has_finished() const { return finished_.load(std::memory_order_acquire); }
  double get_playback_position() const { return position_.load(std::memory_order_relaxed); }
  const std::shared_ptr<AudioStreamPlayback>& get_playback() const { return playback_; }

 private:
  friend struct audio_detail::Mixer;
  friend class AudioServer;
  // Audio thread: renders `frames` stereo frames at `mix_rate`, returns false once ended.
  bool render(float* out, int frames, float mix_rate);
  bool next_source_frame(float& l, float& r);

  std::shared_ptr<AudioStreamPlayback> playback_;
  audio_detail::AtomicFloat gain_l_{1.0f}, gain_r_{1.0f}, pitch_{1.0f};
  std::atomic<int> bus_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> finished_{false};
  std::atomic<double> position_{0.0};

  // Mixer-only state.
  std::vector<float> src_;
  int src_len_ = 0, src_pos_ = 0;
  int want_ = 0;  // source frames this block still needs: reads stay small, so latency is too
  bool src_ended_ = false;
  int tail_ = 0;
  bool resampling_ = false;
  double frac_ = 0.0;
  float hist_[4][2] = {};
  float last_[2][2] = {};
  // The resampler's source window: the four frames it interpolates between, then the frames the
  // block goes on to, laid out one after another (interleaved stereo).
  std::vector<float> win_;
  // Appends source frames to the window (at most `room`), taking them from one fill of src_;
  // returns how many.
  int fill_window(float* dst, int room);
  audio_detail::Ramp gain_[2];
};

class AudioServer {
 public:
  static constexpr int BLOCK = 256;  // frames mixed at a time
  static constexpr int MAX_VOICES = 256;

  // The process's server. It starts offline at 48 kHz with the game's bus layout when the asset
  // folder has one (see load_default_bus_layout), else with one bus, "Master".
  static AudioServer& get();

  AudioServer();
  ~AudioServer();
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // Closes the devices, drops every voice and effect and the listener source, and leaves one
  // "Master" bus at `mix_rate`.
  void reset(float mix_rate = 48000.0f);

  // --- output device ---------------------------------------------------------------------
  // Opens SDL's default output, stereo float, asking for `rate` and taking the device's rate
  // when it differs. SDL_AUDIODRIVER=dummy works without a sound card.
  bool open_device(int rate = 48000);
  void close_device();
  bool has_device() const;
  float get_mix_rate() const { return mix_rate_.load(std::memory_order_relaxed); }

  // --- offline rendering (no device) ------------------------------------------------------
  // Mixes `frames` interleaved stereo frames into `out` on this thread. False while a device
  // runs (the device's thread owns the mix then).
  bool render_offline(float* out, int frames);
  std::vector<float> render_offline(int frames);

  // --- buses ------------------------------------------------------------------------------
  int get_bus_count() const;
  // Adds a bus named "Bus N" (renamed by the caller), at the end unless told otherwise.
  void add_bus(int at_position = -1);
  // Adds a bus with this name at the end; returns its index.
  int add_bus_named(const std::string& name);
  void remove_bus(int index);  // "Master" (index 0) stays
  void set_bus_name(int bus, const std::string& name);
  std::string get_bus_name(int bus) const;
  int get_bus_index(const std::string& name) const;  // -1 when missing
  void set_bus_volume_db(int bus, float db);
  float get_bus_volume_db(int bus) const;
  void set_bus_mute(int bus, bool on);
  bool is_bus_mute(int bus) const;
  void set_bus_bypass_effects(int bus, bool on);
  bool is_bus_bypassing_effects(int bus) const;
  // The bus this one's output goes to. A send to a missing bus, or to one that is not before
  // this one in the list, goes to "Master".
  void set_bus_send(int bus, const std::string& target);
  std::string get_bus_send(int bus) const;
  // Peak of the last mixed block after the bus volume, in dB (channel 0 left, 1 right).
  float get_bus_peak_volume_db(int bus, int channel) const;

  void add_bus_effect(int bus, std::shared_ptr<AudioEffect> effect, int at_position = -1);
  void remove_bus_effect(int bus, int effect_index);
  int get_bus_effect_count(int bus) const;
  std::shared_ptr<AudioEffect> get_bus_effect(int bus, int effect_index) const;
  void set_bus_effect_enabled(int bus, int effect_index, bool on);
  bool is_bus_effect_enabled(int bus, int effect_index) const;

  // Replaces the bus list with a layout: {"buses": [{"name", "volume_db", "mute",
  // "bypass_effects", "send", "effects": [{"type", "enabled", ...parameters}]}]}. The first bus
  // is always "Master". False (and the list unchanged) when the layout is not valid.
  bool load_bus_layout(const std::string& path);
  bool load_bus_layout_json(const nlohmann::json& layout);
  // The game's own layout, "audio/bus_layout.json" in the asset folder.
  bool load_default_bus_layout();
  static constexpr const char* DEFAULT_BUS_LAYOUT = "audio/bus_layout.json";

  // --- the listener of positional players --------------------------------------------------
  // Where positional players are heard from. The source, when set, is asked first (whoever owns
  // the cameras installs one that returns the current 3D camera's transform, so players follow
  // the camera without being told); when it has no listener, the fixed transform serves.
  using ListenerSource = std::function<bool(Transform3D&)>;
  void set_listener_source(ListenerSource source) { listener_source_ = std::move(source); }
  bool has_listener_source() const { return static_cast<bool>(listener_source_); }
  void set_listener_transform(const Transform3D& t) { listener_ = t; }
  Transform3D get_listener_transform() const;

  // --- microphone --------------------------------------------------------------------------
  // Opens SDL's default capture device (once; again when the open one has failed); its frames
  // feed microphone streams.
  bool start_microphone();
  void stop_microphone();
  bool is_microphone_running() const;
  // Feeds frames as if recorded (offline use, or when no capture device exists).
  void push_microphone_frames(const Vec2* frames, int count);
  // For the microphone stream: the ring (written by the capture thread) and its rate.
  audio_detail::SpscRing<Vec2>& microphone_ring() { return *mic_ring_; }
  float get_microphone_rate() const { return mic_rate_.load(std::memory_order_relaxed); }
  // The ring has one reader: the newest microphone playback claims it and any older one plays
  // silence from then on (a restarted microphone player must not split the frames with the
  // voice that is still fading out).
  std::uint64_t claim_microphone() { return mic_owner_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  bool owns_microphone(std::uint64_t claim) const {
    return mic_owner_.load(std::memory_order_acquire) == claim;
  }

  // --- voices (used by the players) -------------------------------------------------------
  // Starts a playback on a bus. The voice ends by itself or by stop(); null for no playback.
  std::shared_ptr<AudioVoice> start_voice(std::shared_ptr<AudioStreamPlayback> playback, int bus,
                                          float gain_l = 1.0f, float gain_r = 1.0f,
                                          float pitch_scale = 1.0f);
  int get_active_voice_count() const;

  // Main thread: frees what the mixer has let go of. Runs on its own inside most calls.
  void collect();

  // Buses were added, removed, renamed or re-sent: players look their bus up again.
  Signal<> bus_layout_changed;

  // The mix itself; the device callback and render_offline call it.
  void mix(float* out, int frames);

 private:
  struct BusModel;
  void publish();
  void flush_commands();
  void reinstantiate_effects();
  bool valid_bus(int b) const;

  std::atomic<float> mix_rate_{48000.0f};
  std::vector<BusModel> buses_;
  Transform3D listener_;
  std::unique_ptr<audio_detail::Mixer> mixer_;
  std::uint32_t device_ = 0;
  std::uint32_t mic_device_ = 0;
  std::unique_ptr<audio_detail::SpscRing<Vec2>> mic_ring_;
  std::atomic<float> mic_rate_{48000.0f};
  std::atomic<std::uint64_t> mic_owner_{0};
  ListenerSource listener_source_;
  bool sdl_audio_ = false;
};

}  // namespace eng
