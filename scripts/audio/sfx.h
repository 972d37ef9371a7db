#pragma once
// The sound-effects library: synthesised clips (ring tones, the round bell, a click), the world
// bus with its zone reverb and the deafening filter, the routing of audio players to their buses,
// recorded one-shots in 2D and 3D, the explosion, the bomb's tick speed, the cells' electricity,
// interface sounds, footsteps, cloth and chair sounds. Everything is static; the shared state
// (clips, the world reverb, the deafening filter, the interface player) lives for the process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"

namespace eng {
class Node;
class Node3D;
class AudioStream;
class AudioStreamWAV;
class AudioStreamRandomizer;
class AudioEffectReverb;
class AudioEffectLowPassFilter;
class AudioPlayerCore;
class AudioStreamPlayer;
class AudioStreamPlayer3D;
}  // namespace eng
class Cell;
struct RemoteEntry;

class Sfx {
 public:
  Sfx() = delete;
  static constexpr int RATE = 22050;
  static constexpr const char* BUS_EFEKT = "Efekt";
  static constexpr const char* BUS_ORTAM = "Ortam";
  static constexpr const char* BUS_DUNYA = "Dunya";  // positional world sounds, made at run time
  static constexpr const char* SES = "ses/";        // under the asset tree: a name n is n + ".ogg" there
  static constexpr double ADIM_ARALIK = 0.52;        // seconds between footsteps at walking speed

  // The world reverb by zone: room size, damping, wet, pre-delay in ms.
  struct Yanki {
    const char* yer;
    float oda, sonum, islak, on_gecikme;
  };
  static const Yanki YANKI[3];
  // Footstep files by floor: walking and running patterns (one %d, 0 to 5) and a level offset.
  struct ZeminSes {
    const char* zemin;
    const char* yuru;
    const char* kos;
    float db;
  };
  static const ZeminSes ZEMIN_SES[3];
  // The level of an interface sound (-6 dB for names the table does not hold).
  static float arayuz_db(const std::string& ad);

  // --- synthesised clips -------------------------------------------------------------------
  // A 16-bit mono clip at RATE; samples are clamped to -1..1 and cut toward zero. With `loop`
  // the whole clip repeats.
  static std::shared_ptr<eng::AudioStreamWAV> _wav(const std::vector<float>& samples, bool loop = false);
  // The 3 s looping ring tone: 0 "Klasik çan", 1 "Eski telefon", 2 "Modern"; any other kind sounds
  // as 0 and is cached under its own kind.
  static std::shared_ptr<eng::AudioStreamWAV> ring(int kind = 0);
  // The school bell rung on a round result, made once.
  static std::shared_ptr<eng::AudioStreamWAV> bell();
  // A new click clip (random noise, so every call makes its own).
  static std::shared_ptr<eng::AudioStreamWAV> click();

  // --- buses ---------------------------------------------------------------------------------
  // Moves an audio player still on the master bus to the world bus (positional players, when that
  // bus exists) or the effects bus.
  static void yonlendir(eng::Node* node);
  // Makes the world bus with its reverb and the shared deafening low-pass; safe to repeat.
  static void ses_duzeni_kur();
  // Moves the world reverb toward a zone's preset by the weight k.
  static void yanki_ayarla(const std::string& yer, float k);
  // Deafens music, voice and ambience for a moment (strength 0..1).
  static void sagirlas(float k);
  // The world reverb and the deafening filter, when made (tests and the harness read them).
  static std::shared_ptr<eng::AudioEffectReverb> dunya_yankisi();
  static std::shared_ptr<eng::AudioEffectLowPassFilter> sagirlik_filtresi();
  // Whether the deafening filter is switched on on its buses.
  static bool sagir_mi();

  // --- one-shots -----------------------------------------------------------------------------
  // The recorded sound `ad` (cached; null when the file is missing).
  static std::shared_ptr<eng::AudioStream> kayit(const std::string& ad);
  static eng::AudioStreamPlayer* tek(eng::Node* parent, const std::string& ad, float db = 0.0f, float pitch = 1.0f);
  static eng::AudioStreamPlayer3D* tek3d(eng::Node* parent, const eng::Vec3& pos, const std::string& ad,
                                         float db = 0.0f, float unit = 3.0f);
  // The explosion's two layers, the ear ringing and the deafening.
  static void patlama(eng::Node* world, const eng::Vec3& pos, float dist, bool elimde = false);
  // The tick-speed factor of the held bomb; `n` keeps the holder and the time held in its meta.
  static float c4_hiz(eng::Node* n, int holder, double delta);
  // The electricity sound of a cell's lights (at most once per 1.5 s of quiet per cell).
  static void elektrik(Cell* cell, bool on);
  // An interface sound on the shared player.
  static void arayuz(const std::string& ad);

  // --- footsteps -------------------------------------------------------------------------------
  static std::shared_ptr<eng::AudioStreamRandomizer> adim_sesi(bool kos, const std::string& zemin_adi = "beton");
  // The six file names of a floor's walk or run (a floor not in the table counts as "beton").
  static std::vector<std::string> adim_dosyalari(bool kos, const std::string& zemin_adi);
  // "ahsap" in the lobby, "metal" in a cell doorway, else "beton".
  static std::string zemin(eng::Node* node);
  // The file pattern and level one step would use: (stream key, dB).
  static std::pair<std::string, float> adim_secimi(const std::string& zemin_adi, float hiz, bool comel);
  // `p` is a step player (plain or positional).
  static void adim_cal(eng::Node* p, float hiz, bool comel);
  static void kumas(eng::Node* parent, float db = -6.0f);
  static void uzak_adim(RemoteEntry& r, eng::Node3D* root, float hiz, bool comel, bool oturuyor, double delta);

  // The time source of the throttles, in ms (tests step it).
  static std::uint64_t (*saat)();
};
