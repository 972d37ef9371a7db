#pragma once
// The scaffold every full screen is built on (background, vignette, top bar with the back button,
// title and right-hand slot, a body inside the safe area), the entrance, exit and list animations
// all screens share, the number format of every count, and the composite widgets of the menus and
// the store: tiles, lettered avatars, rank badges and level shields, glows, vignettes, row boxes,
// pills, reward lines, the switch, the slider skin, the spinner, the status block and the halo.
//
// Stateless: each call builds new controls and hands them over; the caller owns them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "scripts/ui/ui.h"

class Ekran {
 public:
  Ekran() = delete;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;

  static constexpr int FS_BASLIK = 30;
  static const std::vector<Color>& AVATAR_RENK();
  static const std::vector<Color>& KURSU_RENK();

  // The screen record. `kok` is handed over in `sahip` until the caller adds it to its layer.
  struct Kayit {
    std::unique_ptr<eng::Control> sahip;
    eng::Control* kok = nullptr;
    eng::PanelContainer* bar = nullptr;
    eng::Button* geri = nullptr;
    eng::Label* baslik = nullptr;
    eng::HBoxContainer* bar_sag = nullptr;
    eng::Control* govde = nullptr;
  };

  class Anahtar;
  class Donen;

  static std::unique_ptr<eng::Button> tile(const std::string& text, const std::string& icon_name, float w = 128,
                                           float h = 116);
  static std::unique_ptr<eng::Control> avatar(const std::string& name, const std::string& key, float px = 52,
                                              const std::string& durum = "");
  // The key hash over code points and the colour and letter it gives.
  static int _anahtar_hash(const std::string& key);
  static Color avatar_renk(const std::string& key);
  static std::string avatar_harf(const std::string& name);
  static std::string rutbe(int seviye);
  static std::unique_ptr<eng::Control> level_shield(int seviye, float px = 56);
  static std::unique_ptr<eng::TextureRect> glow(const Color& color, float alpha = 0.5f);
  static std::unique_ptr<eng::TextureRect> vignette(float ic = 0.15f, float dis = 0.85f);
  static std::unique_ptr<eng::PanelContainer> row_box(const Color& accent = Color(0, 0, 0, 0),
                                                      UI::Pad pad = {16, 10, 16, 10});
  // The plain list row's panel: raised surface, thin line, a soft shadow below.
  static std::shared_ptr<eng::StyleBoxFlat> row_style();
  static std::unique_ptr<eng::PanelContainer> pill(const std::string& text, const Color& color, int size = 16);
  static std::unique_ptr<eng::HBoxContainer> reward(int n, float px = 30);
  static std::string sayi(std::int64_t n);
  static Kayit screen(const std::string& baslik, const std::string& icon_name, const std::string& bg = "bg_menu",
                      float dim = 0.7f);
  // The screen put under `host` (which then owns it), its back button calling `geri` while `host` lives.
  static Kayit screen_in(eng::Node* host, std::function<void()> geri, const std::string& baslik,
                         const std::string& icon_name, const std::string& bg = "bg_menu", float dim = 0.7f);
  static void intro(eng::Control* kok, eng::Control* govde = nullptr);
  static void outro(eng::Control* kok, std::function<void()> done);
  static void stagger(eng::Control* box, float adim = 0.045f);
  static void pulse(eng::Control* c, float olcek = 1.05f, float sure = 0.7f);
  static std::unique_ptr<Anahtar> switch_(bool on, std::function<void(bool)> on_change);
  static void style_slider(eng::HSlider* s);
  static std::unique_ptr<Donen> spinner(float px = 56, const Color& renk = UI::AMBER);
  static std::unique_ptr<eng::VBoxContainer> durum(const std::string& icon_name, const std::string& baslik,
                                                   const std::string& alt = "", bool yukleniyor = false,
                                                   const std::string& dugme = "",
                                                   std::function<void()> basinca = nullptr, float ikon_px = 104);
  static eng::TextureRect* halo(eng::Control* hedef, const Color& color);
  // The slider grabber picture (40 × 40): a cream disc in an amber ring.
  static eng::Image grabber_resmi();
};

// The on/off switch: draws its own track and knob; each press flips it.
class Ekran::Anahtar : public eng::Button {
 public:
  Anahtar();
  bool acik = false;
  std::function<void(bool)> on_change;
  float knob() const { return knob_; }
  void set_knob(float t);

 protected:
  void _enter_tree() override;
  void _draw() override;

 private:
  float knob_ = 0.0f;
};

// The spinner: a faint ring and an arc that turns and breathes, only while it is visible.
class Ekran::Donen : public eng::Control {
 public:
  Donen();
  Color renk = UI::AMBER;
  float aci = 0.0f;

 protected:
  void _process(double delta) override;
  void _draw() override;
};
