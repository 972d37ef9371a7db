/*
 * Starts voices for a stream and keeps them in step with the player's settings. play makes a
 * playback, works out the gains and hands both to the audio server; the voices it gets back are
 * kept oldest first. Setters, transform changes and the per-frame poll go through push_settings,
 * so a moved listener or a changed bus order reaches voices already sounding. poll also drops
 * ended voices and emits finished. Entering a tree connects it; leaving one stops the voices, then
 * disconnects.
 */
#include "engine/audio/audio_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/tree.h"

namespace eng {

// --- the shared part -----------------------------------------------------------------------------

AudioPlayerCore::~AudioPlayerCore() {
  // The server holds its own reference to a voice, so this only asks for a fade-out and the voice
  // may outlive the player.
  for (auto& v : voices_) v->stop();
}

void AudioPlayerCore::set_stream(std::shared_ptr<AudioStream> stream) {
  // A new stream ends what the old one was playing.
  if (stream != stream_) stop();
  stream_ = std::move(stream);
}

void AudioPlayerCore::set_volume_db(float db) {
  if (!std::isfinite(db)) return;
  volume_db_ = db;
  push_settings();
}

void AudioPlayerCore::set_pitch_scale(float p) {
  if (!std::isfinite(p) || p <= 0.0f) return;
  pitch_ = p;
  push_settings();
}

void AudioPlayerCore::set_bus(const std::string& bus) {
  bus_ = bus;
  push_settings();
}

int AudioPlayerCore::bus_index() const {
  int b = AudioServer::get().get_bus_index(bus_);
  return b < 0 ? 0 : b;
}

void AudioPlayerCore::compute_gains(float& left, float& right) const { left = right = db_to_linear(volume_db_); }

void AudioPlayerCore::push_settings() {
  if (voices_.empty()) return;
  float l, r;
  compute_gains(l, r);
  int bus = bus_index();
  for (auto& v : voices_) {
    v->set_gain(l, r);
    v->set_pitch_scale(pitch_);
    v->set_bus(bus);
  }
}

void AudioPlayerCore::drop_done() {
  std::erase_if(voices_, [](const std::shared_ptr<AudioVoice>& v) { return v->is_done(); });
}

void AudioPlayerCore::play(double from_position) {
  if (!stream_) return;
  drop_done();
  // Makes room before the new voice exists: with a limit of 2 and two voices sounding, the front
  // one, the oldest, is stopped.
  while (static_cast<int>(voices_.size()) >= max_polyphony_) {
    voices_.front()->stop();
    voices_.erase(voices_.begin());
  }
  auto pb = stream_->instantiate_playback();
  if (!pb) return;
  pb->start(std::max(0.0, from_position));
  float l, r;
  compute_gains(l, r);
  auto v = AudioServer::get().start_voice(std::move(pb), bus_index(), l, r, pitch_);
  if (!v) return;
  v->set_paused(paused_);
  voices_.push_back(std::move(v));
}

void AudioPlayerCore::stop() {
  for (auto& v : voices_) v->stop();
  voices_.clear();
}

bool AudioPlayerCore::is_playing() const {
  for (auto& v : voices_)
    if (!v->is_done()) return true;
  return false;
}

double AudioPlayerCore::get_playback_position() const {
  for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
    if (!(*it)->is_done()) return (*it)->get_playback_position();
  return 0.0;
}

void AudioPlayerCore::seek(double to_position) {
  // A seek is a new play from the given position, so it does nothing while the player is silent.
  if (is_playing()) play(to_position);
}

void AudioPlayerCore::set_stream_paused(bool on) {
  paused_ = on;
  for (auto& v : voices_) v->set_paused(on);
}

std::shared_ptr<AudioStreamPlayback> AudioPlayerCore::get_stream_playback() const {
  for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
    if (!(*it)->is_done()) return (*it)->get_playback();
  return nullptr;
}

void AudioPlayerCore::poll() {
  bool had = !voices_.empty();
  bool ended = false;
  // Checked before drop_done, which throws away the voices that carry the flag. finished goes out
  // only when the last voice is gone and one of those just dropped ran to its end; stop empties
  // the list itself, so nothing is left here to report.
  for (auto& v : voices_)
    if (v->is_done() && v->has_finished()) ended = true;
  drop_done();
  push_settings();
  if (had && ended && voices_.empty()) finished.emit();
}

void AudioPlayerCore::attach(SceneTree* tree, const Object* owner) {
  detach();
  if (!tree) return;
  tree_ = tree;
  frame_conn_ = tree->process_frame.connect(owner, [this](double) { poll(); });
  if (autoplay_) play();
}

void AudioPlayerCore::detach() {
  if (tree_) tree_->process_frame.disconnect(frame_conn_);
  tree_ = nullptr;
  frame_conn_ = 0;
}

// --- the plain player ----------------------------------------------------------------------------

AudioStreamPlayer::~AudioStreamPlayer() { detach(); }

void AudioStreamPlayer::_enter_tree() { attach(get_tree(), this); }

void AudioStreamPlayer::_exit_tree() {
  stop();
  detach();
}

// --- the positional player -----------------------------------------------------------------------

AudioStreamPlayer3D::~AudioStreamPlayer3D() { detach(); }

void AudioStreamPlayer3D::_enter_tree() { attach(get_tree(), this); }

void AudioStreamPlayer3D::_exit_tree() {
  stop();
  detach();
}

void AudioStreamPlayer3D::_transform_changed() { push_settings(); }

float AudioStreamPlayer3D::attenuation_db(AttenuationModel model, float distance, float unit_size) {
  constexpr float eps = 1e-5f;
  float d = std::max(distance, 0.0f) / std::max(unit_size, 0.01f);
  switch (model) {
    // With unit_size 10 and distance 20, d is 2: this gives about -6 dB, the squared model -12 dB
    // and the logarithmic one, which uses the natural log, about -13.9 dB. At distance 0, eps
    // keeps the result finite (100 dB here) and gains_for caps it.
    case ATTENUATION_INVERSE_DISTANCE: return linear_to_db(1.0f / (d + eps));
    case ATTENUATION_INVERSE_SQUARE_DISTANCE: return linear_to_db(1.0f / (d * d + eps));
    case ATTENUATION_LOGARITHMIC: return -20.0f * std::log(d + eps);
    case ATTENUATION_DISABLED: return 0.0f;
  }
  return 0.0f;
}

Vec2 AudioStreamPlayer3D::gains_for(const Transform3D& listener, const Vec3& source, float volume_db,
                                    float unit_size, float max_db, float max_distance, AttenuationModel model,
                                    float panning_strength) {
  Vec3 local = listener.affine_inverse().xform(source);
  float dist = glm::length(local);
  if (max_distance > 0.0f && dist > max_distance) return Vec2(0.0f);
  float db = std::min(attenuation_db(model, dist, unit_size) + volume_db, max_db);
  float g = db_to_linear(db);
  float pan = 0.0f;
  // local.x / dist is 1 for a source directly to the right and 0 straight ahead or behind. At
  // almost no distance there is no direction to divide out, so the sound stays centred.
  if (dist > 1e-4f) pan = std::clamp(local.x / dist * panning_strength, -1.0f, 1.0f);
  // Equal power, unity at the centre; the far ear keeps a little even at the side.
  pan *= 0.8f;
  // The squares of the two gains add up to twice g squared at any pan. Fully right, pan is 0.8:
  // left gets 0.447 g and right 1.342 g.
  return Vec2(g * std::sqrt(1.0f - pan), g * std::sqrt(1.0f + pan));
}

void AudioStreamPlayer3D::compute_gains(float& left, float& right) const {
  Vec2 g = gains_for(AudioServer::get().get_listener_transform(), get_global_position(), get_volume_db(),
                     unit_size_, max_db_, max_distance_, model_, panning_);
  left = g.x;
  right = g.y;
}

}  // namespace eng
