#pragma once
// The main menu: the hub every visit to a room starts from. Level, XP and gems on top; the play
// buttons, the four tiles and the status line in the centre; the player's card on the left. Every
// way into a room passes the play gate (an account, then the community rules accepted on this
// device). Shown or hidden, the menu keeps the account server told which room the player is in.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class HBoxContainer;
class Label;
class LineEdit;
class PanelContainer;
}  // namespace eng

class Net;
class Account;
class Profile;
class Odalar;
class Liderlik;
class SeviyeYolu;

class Menu : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  Menu() : eng::CanvasLayer(10) { set_name("Menu"); }

  static constexpr int BAR_H = 80;
  static constexpr int ORTA_W = 560;
  static constexpr int SOL_W = 290;
  static constexpr int SAG_W = 312;
  static constexpr int KENAR = 16;
  static constexpr int LOGO_H = 200;
  static constexpr int TILE_H = 112;
  static constexpr double MESGUL_SURE = 20.0;

  eng::Ref<Net> net;
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;

  // The developer harness starts solo play through it; the menu has no button for it.
  eng::Signal<> solo;
  eng::Signal<> open_character;
  eng::Signal<> open_inventory;
  // The store, opened on the tab named (the level road's chest button asks for "sandik").
  eng::Signal<std::string> open_store_tab;
  eng::Signal<> open_settings;
  eng::Signal<> open_friends;

  void refresh_profile();
  void show_error(const std::string& msg);
  void _show(eng::Control* box);
  void _open_gorevler(int tab);
  eng::Node* _open_yol();
  Liderlik* _open_liderlik();

  std::string _player_name() const;
  bool _hesap_var();
  void _on_quick();
  void _on_create();
  void _oda_kur_penceresi();
  void _oda_kur(const Json& ayar);
  Odalar* _open_odalar();
  void _on_join(const std::string& raw);
  void _set_status(const std::string& text, bool hata = true);
  eng::Control* _kod_penceresi(const std::string& hata = "", const std::string& kod = "");
  void _cikis_onayi();

  // The rarity tier of a look: 0 none or common, 1 rare, 2 epic, 3 legendary.
  static int nadirlik(const Json& look);
  // The tier of one item's price (0 for a free item).
  static int _kademe(int fiyat);

  // --- what tests and the driver read -------------------------------------------------------------
  double mesgul() const { return _mesgul; }
  const std::string& son_kod() const { return _son_kod; }
  std::string durum_metni() const;
  bool durum_hata() const { return _hata; }
  eng::Control* kod_modal() const;
  eng::Control* cikis_modal() const;
  Odalar* odalar() const;
  eng::Button* play_button() const { return _oyna; }
  eng::HBoxContainer* play_box = nullptr;
  // How often the menu redrew itself from the profile.
  int refreshes = 0;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _kur();
  void _kur_ust(eng::Control* kok);
  void _kur_orta(eng::Control* kok);
  void _kur_kart(eng::Control* kok);
  void _kapi(eng::Node* host, std::function<void()> eylem);
  void _salla(eng::Control* box);
  void _durum_guncelle();
  eng::Node* _ana() const;

  double _mesgul = 0.0;
  bool _hata = false;
  std::string _son_kod;
  double _ortam_t = 0.0;
  bool _kuruldu = false;
  eng::Ref<Odalar> _odalar;
  eng::Ref<eng::Control> _kod_modal;
  eng::Ref<eng::Control> _cikis_modal;

  eng::Control* _kok = nullptr;
  eng::Label* _seviye = nullptr;
  eng::Control* _kalkan = nullptr;
  eng::Control* _xp = nullptr;
  eng::Label* _elmas = nullptr;
  eng::Control* _yol_rozet = nullptr;
  eng::Button* _oyna = nullptr;
  eng::Control* _parilti = nullptr;
  std::vector<eng::Button*> _oyun_dugmeleri;
  eng::Button* _magaza = nullptr;
  eng::Button* _gorev = nullptr;
  eng::Button* _basarim = nullptr;
  eng::Control* _magaza_rozet = nullptr;
  eng::Control* _gorev_rozet = nullptr;
  eng::Control* _basarim_rozet = nullptr;
  eng::Control* _hale = nullptr;
  eng::PanelContainer* _durum = nullptr;
  eng::Label* _durum_yazi = nullptr;
  eng::Control* _donen = nullptr;
  eng::Control* _uyari = nullptr;
  eng::Label* _ad = nullptr;
  eng::Label* _ad_alt = nullptr;
  eng::PanelContainer* _nadir = nullptr;
};
