#pragma once
// Desktop controls: the window's title and icon, pointer capture for mouse look, the captured left
// click as the action button, the handful of keys the HUD and the root scene answer to, and the
// "TUŞLAR" panel that lists every desktop control. It holds no game state: everything goes
// through the root scene, the player and the HUD, read by name each time.
#include <string>

#include "engine/core/node.h"

namespace eng {
class CanvasLayer;
class Control;
class InputEvent;
}  // namespace eng
class Main;
class Settings;

class PcKontrol : public eng::Node {
 public:
  PcKontrol() : eng::Node("PcKontrol") {}

  // Factor on the mouse's motion in pixels before the player's look gets it.
  static constexpr float HASSAS = 0.8f;
  static constexpr const char* IKON = "assets/ui/uretim/uygulama_ikonu.png";
  static constexpr const char* BASLIK = "Volkaro";
  static constexpr int PANEL_KATMAN = 13;
  struct Tus {
    const char* tus;
    const char* eylem;
  };
  // The panel's rows in order: the key text shown as it stands, the action text translated.
  static const Tus TUSLAR[15];

  eng::Ref<Main> main;

  bool _kilit = false;   // the pointer is captured
  bool _ipucu = false;   // the key hint was shown this visit
  eng::Ref<eng::CanvasLayer> _panel_kat;
  eng::Ref<eng::Control> _panel;
  eng::Ref<eng::Control> _ipucu_toast;
  // What the driver reads: the actions sent from here, the hint toast on screen, the panel shown.
  int actions = 0;
  bool hint_shown() const { return static_cast<bool>(_ipucu_toast); }
  bool panel_shown() const;

  void _panel_kur();
  void _panel_ac_kapa();
  void _tam_ekran();
  Settings* _acik_ayarlar() const;
  void _ayarlar_ac_kapa();
  void _kilitle();
  void _birak();
  // Loads the icon and hands it to the window; false (and the window's own icon kept) when the
  // picture does not load.
  static bool ikon_kur(const std::string& path);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;
  void _input(const eng::InputEvent& e) override;

 private:
  void _tuket();
};
