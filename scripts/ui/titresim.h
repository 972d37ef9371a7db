#pragma once
// The short vibrations of the interface: three pulse strengths and the ring pattern of an
// incoming call, all switched by the player's vibration setting.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Profile;

class Titresim {
 public:
  Titresim() = delete;

  struct Tip {
    std::string ad;
    int ms;
    float guc;
  };
  // `hafif` is every toolkit button press and the default.
  static const std::vector<Tip>& TIPLER();
  static constexpr int ZIL_MS = 420;
  static constexpr float ZIL_GUC = 0.8f;
  static constexpr double ZIL_ARA = 0.75;
  // A weaker pulse within this many milliseconds of a stronger one is dropped.
  static constexpr std::uint64_t ARA_MS = 60;

  // The `titresim` setting of the running root scene's profile; on when there is none.
  static bool acik();
  static void vur(const std::string& tip = "hafif");
  static void zil();

  // The clock (milliseconds since start) and the profile lookup; tests put their own in.
  static inline std::function<std::uint64_t()> saat;
  static inline std::function<const Profile*()> profil;
  // The last pulse given: starts 1000 ms before the clock's zero, strength 0.
  static void _sifirla();

 private:
  static std::uint64_t _simdi();
  static inline std::int64_t son_ms_ = -1000;
  static inline float son_guc_ = 0.0f;
};
