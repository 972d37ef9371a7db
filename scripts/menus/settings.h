#pragma once
// The settings screen: in the menu a full screen with a rail of five tabs (profile, sound, display,
// controls, account); in the lobby hall and in a match a narrow panel along the right edge over the
// running game, with the settings that matter while playing and a way out of the room. Every
// change is written into the profile's settings record and saved at once.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class AudioStreamPlayer;
class Button;
class Control;
class HSlider;
class Label;
class ScrollContainer;
class VBoxContainer;
}  // namespace eng

class Main;
class Profile;
class Account;
class Voice;
class Thumbs;

class Settings : public eng::CanvasLayer {
 public:
  Settings() : eng::CanvasLayer(15) { set_name("Settings"); }

  static inline const std::vector<std::pair<std::string, std::string>> SEKMELER = {
      {"PROFİL", "profile"}, {"SES", "ses"}, {"GÖRÜNTÜ", "graphics"}, {"KONTROLLER", "controls"}, {"HESAP", "kilit"}};
  static constexpr float PANEL_W = 580.0f;
  // How long a deletion waits for the server before it gives up and leaves everything as it was.
  static constexpr double SILME_SURE = 4.0;
  static constexpr const char* CEVRIMDISI = "Sunucuya bağlı değilsin, internetini kontrol et.";
  // The account tab's second footer line: where the build's pictures, sounds and fonts come from.
  static constexpr const char* KUNYE =
      "Resimler, modeller, animasyonlar ve sesler: oyunun kendi üreticisi · Yazı tipleri: DejaVu, Comic Neue";
  static inline const std::vector<std::string> RINGS = {"Klasik çan", "Eski telefon", "Modern"};
  static inline const std::vector<std::string> KALITE = {"Pil dostu", "Yüksek", "Ultra", "Otomatik"};

  eng::Ref<Profile> profile;
  eng::Ref<Account> account;
  eng::Ref<Voice> voice;
  int sekme = 0;
  std::string baglam;

  eng::Signal<> closed;
  eng::Signal<> open_character;
  eng::Signal<> leave_room;

  bool oyun_ici() const { return baglam == "lobi" || baglam == "mac"; }
  void _close();
  void _sec(int i);
  void _dil_degisti();
  static bool mikrofon_acik(Voice* v);
  static void mikrofon_ayarla(Voice* v, bool on);

  // --- parts the tests and the driver reach -----------------------------------------------------
  int _kalite_idx() const;
  void _kalite_sec(int i);
  void _uygula(const std::string& key, double v);
  void _toggle_mic();
  void _play_ring(int kind);
  void _cikis_onayi();
  // --- the account tab
  void _fill_blocks();
  void _ad_degistir_ac();
  void _confirm_delete();
  void _after_delete();
  bool silindi() const { return _silindi; }
  // The web site's legal page at `path`, in the interface's language.
  static std::string yasal_adres(const std::string& path);
  // The text a slider shows for a value: the format applied to the value times the factor.
  static std::string _gosterim(const std::string& format, double v, double factor);
  // The win rate as shown under "KAZANMA" ("—" without a match).
  static std::string _kazanma(long long mac, long long galibiyet);
  eng::VBoxContainer* rows() const { return _rows; }
  eng::Control* panel() const { return _panel; }
  eng::Button* mic_button() const { return _mic_btn; }
  eng::Control* mic_bar() const { return _mic_bar; }
  eng::AudioStreamPlayer* preview() const { return _onizleme.get(); }
  eng::Label* version_label() const { return _surum; }
  bool closing() const { return _kapaniyor; }
  int stagger_count() const { return _stagger_sayisi; }

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  Main* _root() const;
  void _baglam_bul();
  void _kur_tam();
  void _kur_panel();
  void _build();
  void _build_profil();
  void _build_ses();
  void _build_goruntu();
  void _build_kontroller();
  void _build_hesap();
  void _build_panel();
  void _restyle_tabs();
  void _stop_mic_test();
  void _muzik_varsayilan();
  void _save();
  void _open_login(const std::string& ilk_ekran);
  std::unique_ptr<eng::Control> _link_btn(const std::string& path);

  // `translate` false: the title is shown as it stands (the bilingual language row).
  eng::Control* _row(const std::string& title, const std::string& hint, std::unique_ptr<eng::Control> control,
                     bool stretch, bool translate = true);
  void _baslik(const std::string& text);
  eng::Control* _prow(const std::string& title, std::unique_ptr<eng::Control> control, bool to_end = false);
  void _pbaslik(const std::string& icon, const std::string& text);
  std::unique_ptr<eng::Control> _slider(double lo, double hi, const std::string& key, const std::string& format,
                                        double factor, double step);
  std::unique_ptr<eng::Control> _choice(const std::vector<std::string>& options, int current,
                                        std::function<void(int)> on_pick, bool translate = true);
  std::unique_ptr<eng::Control> _switch(const std::string& key, bool missing);
  std::unique_ptr<eng::Control> _mic_anahtar();
  std::unique_ptr<eng::Control> _istatistik(const std::string& icon, const std::string& caption,
                                            const std::string& value);

  eng::Control* _kok = nullptr;
  eng::Control* _panel = nullptr;
  eng::VBoxContainer* _rows = nullptr;
  eng::ScrollContainer* _scroll = nullptr;
  std::vector<eng::Button*> _tabs;
  eng::Label* _surum = nullptr;
  eng::Button* _mic_btn = nullptr;
  eng::Control* _mic_bar = nullptr;
  eng::Ref<eng::AudioStreamPlayer> _onizleme;
  eng::Ref<Thumbs> _thumbs;
  bool _kapaniyor = false;
  bool _kuruldu = false;
  int _stagger_sayisi = 0;
  eng::Ref<eng::VBoxContainer> _engel_liste;
  bool _silindi = false;     // the local wipe has run
  int _silme_nobeti = 0;     // the deletion attempt an answer or the time-out belongs to
  bool _hesap_arg_bitti = false;
};
