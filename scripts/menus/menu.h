#pragma once
// The main menu: the hub every visit to a room starts from. Level, XP and gems on top; the play
// buttons, the four tiles and the status line in the centre; the player's card on the left with
// the character swinging on its stage; the friends card on the right. Every way into a room passes
// the play gate (an account, then the community rules accepted on this device). Shown or hidden,
// the menu keeps the account server told which room the player is in. It stands in front of a
// living picture of the block (drift, lamps, a flickering tube, fog, dust) and keeps the main
// view's 3D world from drawing while it covers the screen.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/online/account_records.h"
#include "scripts/ui/ui.h"

namespace eng {
class Button;
class CanvasMaterial;
class Control;
class CPUParticles2D;
class HBoxContainer;
class Node3D;
class SubViewport;
class TextureRect;
class Tween;
class VBoxContainer;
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
class ModelBody;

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
  static constexpr double DAVET_SURE = 15.0;
  static constexpr float DAVET_W = 620.0f;
  static constexpr float ROW_BTN_W = 100.0f;
  static constexpr double TITREME_ILK = 2.5;

  // One lamp of the background, in the picture's 1920 x 1080 design space.
  struct Isik {
    float x, y, r;
    const char* renk;
    float alpha;
    bool nabiz;  // pulses; lamp 0 is the tube that flickers instead
  };
  static const std::array<Isik, 8> ISIKLAR;

  // The sizes the adaptive layout gives, in interface units.
  struct Yerlesim {
    float kenar = 0, yer = 0, sol = 0, sol_min = 0, sag = 0, sag_min = 0, logo = 0, ust = 0;
  };
  static Yerlesim yerlesim_hesapla(float w, float h, const UI::Insets& pay);

  // What one friend row shows: the handle, the sub-line's text key and the button ("" for none).
  struct SosyalSatir {
    std::string handle, alt, dugme;
  };
  // Friends in the card's order: in a room first, then online, then by name (character codes).
  static std::vector<kayit::Arkadas> sirala(const Json& friends);
  static const char* alt_satir(const kayit::Arkadas& a);
  static const char* satir_dugmesi(const kayit::Arkadas& a);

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

  // --- the social layer ------------------------------------------------------------------------------
  void _refresh_friends();
  void _on_invited(const std::string& handle, const std::string& name, const std::string& code);
  void _on_reward(const Json& d);
  void _on_gift(const Json& d);
  void _close_toast(eng::Control* card);

  // --- ambience and layout ---------------------------------------------------------------------------
  void _yerlesim();
  void _yerlesim(float w, float h);
  void _klavye_kaydir(eng::Control* dialog, eng::Control* field, eng::Control* button);
  void _kaldirma_yaz(float v) { _kaldirma = v; }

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
  std::vector<SosyalSatir> sosyal_satirlar() const;
  int istek_sayisi() const;
  std::string davet_kodu() const;
  eng::Control* davet_karti() const { return _toast.get(); }
  int hediye_katmani() const;
  // Open gift layers whose item picture has arrived.
  int hediye_resimli() const;
  const Yerlesim& yerlesim() const { return _yer; }
  double titreme_sonraki() const { return _titreme_sonraki; }
  double ortam_t() const { return _ortam_t; }
  eng::Control* sis() const { return _sis_r; }
  eng::CPUParticles2D* toz() const { return _toz_p; }
  float kaldirma() const { return _kaldirma; }
  ModelBody* onizleme() const;
  eng::SubViewport* onizleme_vp() const;
  // How often the preview's model was given a new look.
  int look_verildi = 0;
  eng::VBoxContainer* friends_list = nullptr;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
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
  void _kur_arkadas(eng::Control* kok);
  std::unique_ptr<eng::Control> _friend_row(const kayit::Arkadas& a);
  void _ortam_kur();
  void _ortam_isle(double delta);
  void _sis(eng::Control* parent);
  void _toz(eng::Control* parent);
  void _toz_sigdir();
  void _titret();
  void _dunya_ciz();
  void _build_preview(eng::Control* stage);
  void _intro();
  int _kalite() const;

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

  // Social layer.
  eng::Control* _sag_kart = nullptr;
  eng::Control* _istek_satir = nullptr;
  eng::Control* _istek_rozet = nullptr;
  eng::Label* _cevrimici = nullptr;
  std::vector<SosyalSatir> _satirlar;
  eng::Ref<eng::Control> _toast;
  std::string _toast_kod;
  std::vector<eng::Ref<eng::CanvasLayer>> _hediyeler;

  // Layout.
  eng::Control* _alan = nullptr;
  eng::Control* _orta = nullptr;
  eng::Control* _sol_kart = nullptr;
  eng::Control* _ust_bar = nullptr;
  eng::Control* _logo = nullptr;
  Yerlesim _yer;
  float _kayma_sol = 0, _kayma_sag = 0;
  float _kaldirma = 0;

  // Ambience.
  struct Lamba {
    eng::Control* glow = nullptr;
    float alpha = 0;
    double faz = 0;
  };
  std::vector<Lamba> _lambalar;
  eng::Control* _ortam = nullptr;
  eng::Control* _bg_resim = nullptr;
  eng::Control* _bg_golge = nullptr;
  eng::Control* _sis_r = nullptr;
  std::shared_ptr<eng::CanvasMaterial> _sis_mat;
  double _sis_t = 0;
  eng::CPUParticles2D* _toz_p = nullptr;
  double _titreme_sonraki = TITREME_ILK;
  std::shared_ptr<eng::Tween> _titreme_tw;
  eng::RandomNumberGenerator _rng;
  bool _ilk_kare = true;

  // Preview.
  eng::Ref<eng::SubViewport> _vp;
  eng::Node3D* _donen_tabla = nullptr;
  eng::Ref<ModelBody> _model;
  Json _gosterilen_look;
};
