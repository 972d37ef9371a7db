#pragma once
// The frame-rate governor: caps the frame rate to what the player's activity needs (always a whole
// divisor of the display's refresh rate, so frames stay even) and, with automatic quality, lowers
// the 3D render scale step by step when frames run late during play.
#include <array>
#include <string>

#include "engine/core/node.h"

class Main;

class Isi : public eng::Node {
 public:
  static constexpr int FPS_AKTIF = 60;
  static constexpr int FPS_SAKIN = 30;
  static constexpr int FPS_ARKA = 15;
  static constexpr double SAKIN_BEKLEME = 1.2;
  static constexpr std::array<double, 6> OLCEK_KADEMELERI = {1.0, 0.9, 0.8, 0.8, 0.7, 0.6};
  static constexpr int GOLGE_KADEMESI = 3;
  static constexpr double PENCERE = 5.0;
  static constexpr int KOTU_PENCERE_SAYISI = 2;
  static constexpr double TOLERANS = 0.85;
  static constexpr double KARENCE = 4.0;

  Isi() : eng::Node("Isi") {}

  // Stops governing for good and lifts the cap, so frames run as fast as the machine runs them
  // (a scripted run on the fixed-step clock): the governor would otherwise set its cap again.
  void serbest_birak();

  eng::Ref<Main> main;
  bool devre_disi = false;
  bool log_ac = false;
  bool arka = false;
  int kademe = 0;

  // The cap for a wanted rate on a display of `yenileme` Hz: the divisor of the refresh rate
  // (1 to 8) nearest in ratio, a tie keeping the smaller divisor.
  static int sinir_sec(int istenen, int yenileme);
  int istenen_fps() const;
  void arka_plan(bool b);
  bool asagi();
  void ornekle(double delta);

  // The governor's own clock: seconds of frames it has seen (also while paused).
  double saat() const { return _saat; }

  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& event) override;

 private:
  void _uygula_sinir(bool zorla);
  void _ayarlari_izle();
  void _olcegi_yumusat(double delta);
  bool _olcuyor() const;

  double _saat = 0.0;
  double _son_giris = -100.0;
  int _istenen = -1;
  double _kontrol_t = 0.0;
  double _pencere_t = 0.0;
  int _pencere_n = 0;
  int _kotu = 0;
  double _bekle = KARENCE;
  double _carpan_hedef = 1.0;
  double _olcek_t = 0.0;
  std::string _ayar_imza;
};
