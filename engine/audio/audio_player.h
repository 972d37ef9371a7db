#pragma once
// Audio players: nodes that play a stream on a bus. AudioStreamPlayer is heard the same
// everywhere; AudioStreamPlayer3D is placed in the world and heard from the listener the
// audio server holds (the current 3D camera sets it). Both share AudioPlayerCore, which is how
// code that routes "any audio player" finds them (dynamic_cast<AudioPlayerCore*>).
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/signal.h"

namespace eng {

class SceneTree;

class AudioPlayerCore {
 public:
  virtual ~AudioPlayerCore();

  void set_stream(std::shared_ptr<AudioStream> stream);
  const std::shared_ptr<AudioStream>& get_stream() const { return stream_; }
  void set_volume_db(float db);
  float get_volume_db() const { return volume_db_; }
  void set_pitch_scale(float p);
  float get_pitch_scale() const { return pitch_; }
  // A bus that does not exist plays on "Master".
  void set_bus(const std::string& bus);
  const std::string& get_bus() const { return bus_; }
  void set_autoplay(bool on) { autoplay_ = on; }
  bool is_autoplay_enabled() const { return autoplay_; }
  // Voices that may sound at once; a play beyond it cuts the oldest.
  void set_max_polyphony(int n) { max_polyphony_ = n < 1 ? 1 : n; }
  int get_max_polyphony() const { return max_polyphony_; }

  void play(double from_position = 0.0);
  void stop();
  bool is_playing() const;
  // Seconds into the newest voice's stream (0 when silent).
  double get_playback_position() const;
  void seek(double to_position);
  void set_stream_paused(bool on);
  bool get_stream_paused() const { return paused_; }
  // The newest voice's playback (a generator's is where frames are pushed).
  std::shared_ptr<AudioStreamPlayback> get_stream_playback() const;
  template <class T>
  std::shared_ptr<T> get_stream_playback_as() const {
    return std::dynamic_pointer_cast<T>(get_stream_playback());
  }
  bool has_stream_playback() const { return get_stream_playback() != nullptr; }

  virtual bool is_positional() const { return false; }

  // Main thread: follows the bus, level and position into the voices and notices the ends of
  // streams. Runs every frame while the player is in a tree; tests may call it directly.
  void poll();

  // The stream reached its end (not emitted by stop()).
  Signal<> finished;

 protected:
  // Linear gains of the two output channels.
  virtual void compute_gains(float& left, float& right) const;
  void attach(SceneTree* tree, const Object* owner);
  void detach();
  void push_settings();

 private:
  int bus_index() const;
  void drop_done();

  std::shared_ptr<AudioStream> stream_;
  float volume_db_ = 0.0f;
  float pitch_ = 1.0f;
  std::string bus_ = "Master";
  bool autoplay_ = false;
  int max_polyphony_ = 1;
  bool paused_ = false;
  std::vector<std::shared_ptr<AudioVoice>> voices_;
  SceneTree* tree_ = nullptr;
  ConnectionId frame_conn_ = 0;
};

class AudioStreamPlayer : public Node, public AudioPlayerCore {
 public:
  AudioStreamPlayer() : Node("AudioStreamPlayer") {}
  explicit AudioStreamPlayer(std::string name) : Node(std::move(name)) {}
  ~AudioStreamPlayer() override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
};

class AudioStreamPlayer3D : public Node3D, public AudioPlayerCore {
 public:
  enum AttenuationModel {
    ATTENUATION_INVERSE_DISTANCE,
    ATTENUATION_INVERSE_SQUARE_DISTANCE,
    ATTENUATION_LOGARITHMIC,
    ATTENUATION_DISABLED,
  };

  AudioStreamPlayer3D() : Node3D("AudioStreamPlayer3D") {}
  explicit AudioStreamPlayer3D(std::string name) : Node3D(std::move(name)) {}
  ~AudioStreamPlayer3D() override;

  // The distance at which the level is volume_db (louder nearer, quieter farther).
  void set_unit_size(float m) { unit_size_ = m > 0.01f ? m : 0.01f; }
  float get_unit_size() const { return unit_size_; }
  // The loudest it gets, however near.
  void set_max_db(float db) { max_db_ = db; }
  float get_max_db() const { return max_db_; }
  // Silent beyond this distance; 0 means no limit.
  void set_max_distance(float m) { max_distance_ = m < 0 ? 0 : m; }
  float get_max_distance() const { return max_distance_; }
  void set_attenuation_model(AttenuationModel m) { model_ = m; }
  AttenuationModel get_attenuation_model() const { return model_; }
  // 0 keeps the sound centred, 1 pans fully by direction.
  void set_panning_strength(float s) { panning_ = s < 0 ? 0 : s; }
  float get_panning_strength() const { return panning_; }

  bool is_positional() const override { return true; }

  // Level in dB of a source `distance` metres away, before the max_db cap.
  static float attenuation_db(AttenuationModel model, float distance, float unit_size);
  // The two channel gains for a source at `source` heard from `listener` (-Z forward, +X right).
  static Vec2 gains_for(const Transform3D& listener, const Vec3& source, float volume_db, float unit_size,
                        float max_db, float max_distance, AttenuationModel model, float panning_strength);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void compute_gains(float& left, float& right) const override;
  void _transform_changed() override;

 private:
  float unit_size_ = 10.0f;
  float max_db_ = 3.0f;
  float max_distance_ = 0.0f;
  AttenuationModel model_ = ATTENUATION_INVERSE_DISTANCE;
  float panning_ = 1.0f;
};

}  // namespace eng
