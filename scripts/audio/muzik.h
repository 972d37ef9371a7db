#pragma once
// Music with the announcer and ducking, and the prison ambience. One long-lived node under the
// root scene: it crossfades one track at a time, lowers it under the announcer and during a call,
// lowers the music and ambience buses while someone else is heard talking, sets the effects level
// from the profile, and plays the cell block's bed, distant events and positional layers while the
// player is in the world. It reads what it needs from the root scene every frame and keeps running
// while the tree is paused.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/node.h"

namespace eng {
class AudioStreamPlayer;
class AudioStreamPlayer3D;
}  // namespace eng

class Main;

class Muzik : public eng::Node {
 public:
  Muzik() : eng::Node("Muzik") {}

  static const std::vector<std::string> TRACKS;
  static constexpr float BASE_DB = -9.0f;
  static constexpr float DUCK_MUZIK_DB = -6.0f;
  static constexpr float DUCK_ORTAM_DB = -8.0f;
  static constexpr const char* ORTAM_DONGU = "assets/ses/ortam_dongu.ogg";
  static constexpr float ORTAM_DB = -6.0f;
  static const std::vector<std::string> ORTAM_OLAY;
  static const std::vector<std::string> LOBI_OLAY;
  static constexpr float KORIDOR_X = 3.9f;
  static constexpr float KORIDOR_UC = 26.0f;
  static inline const eng::Vec3 LOBI_POS{-40.0f, 0.0f, 0.0f};
  struct Katman {
    const char* name;
    eng::Vec3 pos;
    float unit_size, db, pitch;
  };
  static const Katman KATMANLAR[4];

  // The track of a game's task ("ortam" for any task not in the table).
  static std::string game_track(const std::string& task);
  // The level of the current track for a volume and a duck factor, in dB.
  static float level_db(float volume, float duck);

  // --- state ----------------------------------------------------------------------------------
  std::string track;  // the current track id ("" when silent)
  float volume = 0.7f;
  float duck = 1.0f;
  float duck_target = 1.0f;
  float voice_duck = 0.0f;  // 0 to 1: how far the buses are lowered under remote speech
  float efekt_applied = -1.0f;
  float efekt = 1.0f;                  // the effects volume last given to set_efekt
  std::vector<std::string> announced;  // announcer lines asked for, oldest first (with or without a recording)
  bool ortam = true;  // the ambience's permission
  std::mt19937 rng{std::random_device{}()};

  // --- operations -----------------------------------------------------------------------------
  void play(const std::string& t, double fade = 1.5);
  void play_game(const std::string& task);
  void announce(const std::string& line);
  void set_call(bool on) { duck_target = on ? 0.12f : 1.0f; }
  void set_volume(float v);
  void set_efekt(float v);
  void ortam_izin(bool on) { ortam = on; }

  // --- what tests and the driver read ---------------------------------------------------------
  float target_db() const { return level_db(volume, duck); }
  eng::AudioStreamPlayer* current_player() const;
  eng::AudioStreamPlayer* announcer() const { return _anons.get(); }
  eng::AudioStreamPlayer* bed() const { return _bed.get(); }
  eng::AudioStreamPlayer3D* event_player() const { return _olay.get(); }
  const std::vector<eng::Ref<eng::AudioStreamPlayer3D>>& layers() const { return _katmanlar; }
  double event_timer() const { return _olay_sure; }
  const std::string& last_event() const { return _son_olay; }
  // The bed's level change for the own cell without power (−9 dB outside the lobby), else 0.
  float power_term() const;
  // One distant event: the name drawn (never the last one again) and its place around `p`.
  std::string _olay_adi(bool lobby);
  eng::Vec3 _olay_yeri(const std::string& name, const eng::Vec3& p, bool lobby);
  void _olay_cal();

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  // A level change of one player, linear in dB; `stop_at_end` stops the player when it is done.
  struct Fade {
    bool on = false;
    float from = -80.0f, to = -80.0f;
    double t = 0.0, dur = 0.0;
    bool stop_at_end = false;
  };
  struct Kanal {
    eng::Ref<eng::AudioStreamPlayer> p;
    Fade fade;
    double played = 0.0;  // seconds since this player's track started
  };

  Main* _root() const;
  void _fade_step(Kanal& k, double delta);
  bool _fading_in(const Kanal& k) const;
  void _bus_mix(double delta);
  void _ortam(double delta);
  void _dunya(double delta);
  void _bus_db(const char* bus, float db);

  Kanal _k[2];
  int _cur = 0;
  eng::Ref<eng::AudioStreamPlayer> _anons;
  eng::Ref<eng::AudioStreamPlayer> _bed;
  eng::Ref<eng::AudioStreamPlayer3D> _olay;
  std::vector<eng::Ref<eng::AudioStreamPlayer3D>> _katmanlar;
  std::vector<float> _katman_db;
  float _bed_db = -60.0f;
  bool _ortam_kuruldu = false;
  bool _katman_kuruldu = false;
  double _olay_sure = 6.0;
  std::string _son_olay;
  bool _comel = false;
};
