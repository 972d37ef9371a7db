#pragma once
// Synthesised sound effects and the routing of audio players to their buses.
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Node;
class AudioStreamWAV;
class AudioStream;
class AudioStreamPlayer;
}  // namespace eng

class Sfx {
 public:
  Sfx() = delete;
  static constexpr int RATE = 22050;
  static constexpr const char* BUS_DUNYA = "Dunya";  // positional world sounds, made at run time
  static constexpr const char* BUS_EFEKT = "Efekt";
  // Moves an audio player still on the master bus to the world bus (positional players, when that
  // bus exists) or the effects bus.
  static void yonlendir(eng::Node* node);
  // A 16-bit mono clip at RATE; samples are clamped to -1..1. With `loop` the whole clip repeats.
  static std::shared_ptr<eng::AudioStreamWAV> _wav(const std::vector<float>& samples, bool loop = false);
  // The school bell rung on a round result, made once.
  static std::shared_ptr<eng::AudioStreamWAV> bell();
  // The telephone's ring for tone kind 0, 1 or 2: a 3.0 s loop that sounds from 0 to 0.45 s and
  // from 0.6 to 1.05 s, made once per kind.
  static std::shared_ptr<eng::AudioStreamWAV> ring(int kind = 0);
  // An interface sound ("ui_ac", "ui_kapa", ...) by name. Plays nothing yet.
  static void arayuz(const std::string& ad);
  // Footsteps: the step interval at normalised speed 1, the sound set of a floor kind for
  // walking or running, and one step on a sound player. Steps are counted; nothing plays yet.
  static constexpr double ADIM_ARALIK = 0.52;
  static std::shared_ptr<eng::AudioStream> adim_sesi(bool running, const std::string& floor = "beton");
  static void adim_cal(eng::AudioStreamPlayer* player, float speed, bool crouched);
  static inline int adim_sayisi = 0;
};
