#pragma once
// The interface toolkit every screen is built with: the design tokens (palette, type scale,
// spacing, radii, standard sizes, button kinds, nine-slice cuts, icon and rarity tables), the
// picture pipeline that turns assets/ui pictures into cached textures and nine-slice boxes, the
// widget builders, dialogs, toasts, the safe area and the one back-key stack.
//
// Never instantiated. Builders hand back ordinary controls, already styled, with the inner parts
// callers need hung on them as named extras (`label`, `row`, `kind`, `max_w`, `fs0`, `rarity`...).
// Every builder draws without pictures: kit picture, then an older picture, then a flat box.
//
// Definitions by concern: ui_tokens.cpp (tables), ui_textures.cpp (pictures), ui_builders.cpp
// (text, icons, buttons), ui_panels.cpp (panels, tabs, bars, cards, badges), ui_modal.cpp
// (dialogs, toasts, safe area, back key, screen utilities), ui_board.cpp (the design board).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"

namespace eng {
class LineEdit;
class ScrollContainer;
class AudioStreamPlayer;
}  // namespace eng

class UI {
 public:
  UI() = delete;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;
  using TexturePtr = std::shared_ptr<eng::Texture>;

  // --- palette ------------------------------------------------------------------------------
  static inline const Color ZEMIN = Color::html("#0b0e0f");
  static inline const Color YUZEY = Color::html("#161b19");
  static inline const Color YUZEY_2 = Color::html("#212826");
  static inline const Color CIZGI = Color::html("#3a4240");
  static inline const Color ZEYTIN = Color::html("#4b5a3c");
  static inline const Color AMBER = Color::html("#ffb020");
  static inline const Color AMBER_KOYU = Color::html("#b86f00");
  static inline const Color TEHLIKE_SARI = Color::html("#f5c518");
  static inline const Color KIRMIZI = Color::html("#e0322a");
  static inline const Color YESIL = Color::html("#4cc23a");
  static inline const Color MAVI = Color::html("#3fa8ff");
  static inline const Color ELMAS = Color::html("#5ff0ff");
  static inline const Color METIN = Color::html("#f3ead8");
  static inline const Color METIN_SOLUK = Color(0.66f, 0.68f, 0.64f);
  static inline const Color METIN_KOYU = Color::html("#1a1206");
  static inline const Color PERDE = Color(0, 0, 0, 0.72f);
  static inline const Color ORANGE = Color::html("#ff7a1a");
  static inline const Color TEAL = Color::html("#5ff0ff");
  static inline const Color CREAM = Color::html("#f3e6d0");
  static inline const Color MUTED = Color(0.72f, 0.74f, 0.8f);

  // Rarity key -> colour, and every accepted spelling -> key.
  static const std::map<std::string, Color>& NADIRLIK();
  static const std::map<std::string, std::string>& NADIRLIK_ESLE();

  // --- fonts and type scale -----------------------------------------------------------------
  static constexpr const char* TITLE_FONT = "assets/fonts/RussoOne-Regular.ttf";
  static constexpr const char* METIN_FONT = "assets/fonts/metin";
  static constexpr int FS_KUCUK = 16, FS_METIN = 20, FS_ORTA = 24, FS_BUYUK = 32, FS_DEV = 44;

  // --- spacing, radii, standard sizes -------------------------------------------------------
  static constexpr int B_XS = 8, B_S = 12, B_M = 16, B_L = 24, B_XL = 32;
  static constexpr int R_KUCUK = 8, R_ORTA = 14, R_BUYUK = 22;
  static constexpr int DOKUNMA = 64;
  static constexpr int BTN_H = 76, BTN_H_KUCUK = 64, BTN_H_BUYUK = 92;
  static constexpr int IKON_KUCUK = 24, IKON_ORTA = 40, IKON_BUYUK = 64, IKON_DEV = 120;
  static constexpr int UST_BAR_H = 72;
  static constexpr float KENAR_PAYI = 32.0f;

  // --- button kinds -------------------------------------------------------------------------
  // Accepted kind name -> skin (`ana`, `ikincil`, `tehlike`, `yesil`).
  static const std::map<std::string, std::string>& TUR_ESLE();
  struct TurRenk {
    Color fill, border, outline;
  };
  static const std::map<std::string, TurRenk>& TUR_RENK();
  // Any unknown kind name wears `ikincil`.
  static std::string _tur(const std::string& kind);

  // --- nine-slice cuts: fractions of the picture's width (left, right) and height (top, bottom)
  struct Kesim {
    float left, top, right, bottom;
  };
  static const std::map<std::string, Kesim>& KESIM();

  // --- icon tables --------------------------------------------------------------------------
  static const std::map<std::string, std::string>& IKON_KIT();  // English name -> kit stem
  struct EskiIkon {
    std::string picture;  // older English picture name
    std::string kind;     // drawn fallback kind
  };
  static const std::map<std::string, EskiIkon>& IKON_ESKI();  // Turkish name -> older picture
  static const std::vector<std::string>& KIT_IKONLAR();        // the 19 kit icons in display order
  static Color icon_color(const std::string& kind);            // ICON_COLORS, #ffcf8a otherwise

  // --- picture pipeline ---------------------------------------------------------------------
  static constexpr const char* DIR = "assets/ui/";
  static constexpr const char* KIT = "kit/";
  static constexpr const char* HAZIR = "assets/ui/hazir/";
  static constexpr const char* ANAHTAR_DOSYASI = "ui_anahtar.txt";
  // Texture key -> texture, for the whole process (outlives reloads of the root scene).
  static std::map<std::string, TexturePtr> _tex;

  static bool has(const std::string& name);
  static TexturePtr texture(const std::string& name, int h = 0);
  static std::optional<eng::Image> isle(const std::string& name, int h = 0);
  static std::optional<eng::Image> gri_isle(const std::string& name, int h);
  static std::string hazir_yolu(const std::string& key);
  using Pad = std::array<float, 4>;  // left, top, right, bottom
  static std::shared_ptr<eng::StyleBoxTexture> sbox(const std::string& name, int nominal_h, float frac = 0.3f,
                                                    Pad pad = {24, 12, 24, 12});
  static std::shared_ptr<eng::StyleBoxTexture> kit_sbox(const std::string& name, int nominal_h,
                                                        const std::string& kesim, Pad pad = {16, 8, 16, 8},
                                                        bool gri = false);
  static TexturePtr _hazir(const std::string& key);
  static TexturePtr _gri(const std::string& name, int h);
  // The two switches (`ui_kayit=1`, `ui_hazir=0`) are read at first use; tests read them again.
  static void _anahtarlari_yeniden_oku();

  // --- text, icons and buttons --------------------------------------------------------------
  // Plays interface sounds (click, dialog sounds); nothing in the game turns it off.
  static inline bool ses_acik = true;
  static constexpr const char* TIK_SES = "assets/ses/tik_ui.ogg";

  static std::shared_ptr<eng::StyleBoxFlat> flat(const Color& bg, const Color& border, float radius = 16,
                                                 const Color& glow = Color(0, 0, 0, 0));
  static std::unique_ptr<eng::Label> label(const std::string& text, int size = 22, const Color& color = CREAM,
                                           bool center = false);
  static std::unique_ptr<eng::Label> title(const std::string& text, int size = 34, const Color& color = CREAM,
                                           bool center = false);
  static void sigdir(eng::Label* l, float max_w);
  static void sigdir_hepsi(eng::Node* n);
  static TexturePtr icon_texture(const std::string& name, int px = 64);
  static std::unique_ptr<eng::Control> icon(const std::string& name, float px);
  static std::unique_ptr<eng::Control> gem(float px);
  static void tik(float vol_db = -7.0f);
  static std::unique_ptr<eng::Button> button(const std::string& text, const std::string& kind = "normal",
                                             float h = 72, int font = 28, const std::string& icon_name = "",
                                             float w = 0.0f);
  static void set_button_kind(eng::Button* b, const std::string& kind);
  static void _basma_hissi(eng::Button* b, eng::Control* row);
  static void set_button_text(eng::Button* b, const std::string& text);
  static std::unique_ptr<eng::Button> icon_button(const std::string& icon_name, const std::string& kind = "ikincil",
                                                  float px = 64);
  // Inner parts are hung on a control as node metadata under their extra's name (`label`, `row`,
  // `icon`); plain values (`kind`, `max_w`, `fs0`, `sessiz`, `rarity`) are its extras.
  static eng::Node* part(const eng::Node* c, const std::string& name);
  static eng::Label* label_of(const eng::Node* c);
  static eng::Control* row_of(const eng::Node* c);

  class DrawnIcon;

  // --- panels, tabs, bars, cards and badges -------------------------------------------------
  static std::unique_ptr<eng::PanelContainer> panel(Vec2 min_size = Vec2(0, 0), float pad = 30);
  static std::unique_ptr<eng::PanelContainer> header(const std::string& text, int font = 30);
  static std::unique_ptr<eng::Button> tab(const std::string& text, bool on, const std::string& icon_name = "");
  static std::unique_ptr<eng::PanelContainer> top_bar(float h = UST_BAR_H);
  static std::unique_ptr<eng::PanelContainer> counter(const std::string& icon_name, const std::string& text,
                                                      float px = 40);
  static std::string rarity_key(const std::string& rarity);
  static Color rarity_color(const std::string& rarity);
  static std::unique_ptr<eng::PanelContainer> card_frame(const std::string& rarity = "",
                                                         Vec2 min_size = Vec2(150, 206));
  class Cubuk;
  static std::unique_ptr<Cubuk> progress(float value = 0.0f, float w = 320.0f, float h = 34,
                                         const std::string& text = "");
  static std::unique_ptr<eng::PanelContainer> badge(int n, float px = 30);
  static void set_badge(eng::Control* b, int n);
  static eng::PanelContainer* badge_on(eng::Control* target, int n, float px = 28);

  // --- dialogs, toasts, safe area, back key -------------------------------------------------
  class Modal;
  class GeriTusu;
  static std::unique_ptr<Modal> modal(const std::string& title_text, float w = 640.0f);
  // A question on a layer of its own under `root` (freed when the dialog closes): a dialog 620 wide
  // with a centred text and the buttons "SONRA" (closes) and `evet` (runs `on_evet`, then closes).
  // `ust` goes above the text when given (a row of stars, say).
  static Modal* iki_dugmeli(eng::Node* root, int layer, const std::string& title_text, const std::string& text,
                            const std::string& evet, std::function<void()> on_evet,
                            std::unique_ptr<eng::Control> ust = nullptr);
  // Parent null: a layer of its own (order 120) under the tree's root.
  static eng::Control* toast(const std::string& text, eng::Node* parent = nullptr, float sure = 2.2f,
                             const std::string& kind = "bilgi", float y = 92.0f);
  struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
  };
  static Insets guvenli_pay();
  static void guvenli(eng::Control* c, float min_yatay = 0.0f);
  static void tasir(eng::Control* c);
  static GeriTusu* geri_tusu(eng::Node* sahip, std::function<void()> geri);
  static std::unique_ptr<eng::Control> background(const std::string& name, float dim = 0.35f);
  static void touch_scroll(eng::ScrollContainer* sc);
  static void style_edit(eng::LineEdit* e, int size = 22);
  static void place(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz);
  static std::unique_ptr<eng::Control> kit_board();
  // The `centik=` test insets are fixed at the first call; tests forget them here.
  static void _centik_yeniden_oku();
};

// A fallback icon drawn within the control's size by its kind.
class UI::DrawnIcon : public eng::Control {
 public:
  DrawnIcon() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  std::string kind;
  Color color{1, 1, 1, 1};

 protected:
  void _draw() override;
};

// The progress bar: a track, a fill laid out from `value` and an optional caption.
class UI::Cubuk : public eng::Control {
 public:
  Cubuk();
  void kur(float h);
  float value() const { return value_; }
  // Clamped to 0..1; lays the fill out again.
  void set_value(float v);
  const std::string& text() const { return text_; }
  void set_text(const std::string& t);
  void animate_to(float v, float sure = 0.45f);
  Vec2 inset() const { return inset_; }
  eng::Control* fill() const { return fill_; }
  eng::Label* caption() const { return caption_; }

 protected:
  void _resized() override { _yerlestir(); }

 private:
  void _yerlestir();
  float value_ = 0.0f;
  std::string text_;
  Vec2 inset_{0, 0};
  eng::Control* track_ = nullptr;
  eng::Control* fill_ = nullptr;
  eng::Label* caption_ = nullptr;
};

// The dialog: a dimmed curtain over everything, a centred panel with a header strip and a close
// button, and `body` for the caller's content. Closes once, with its animation, then frees itself.
class UI::Modal : public eng::Control {
 public:
  Modal();
  void kur(const std::string& baslik, float w);
  void close();
  bool kapaniyor() const { return _kapaniyor; }

  eng::VBoxContainer* body = nullptr;
  eng::PanelContainer* box = nullptr;
  eng::Label* title_label = nullptr;
  eng::Button* close_button = nullptr;
  bool perde_kapatir = true;
  eng::Signal<> closed;

  eng::Control* perde() const { return perde_; }

 protected:
  void _enter_tree() override;

 private:
  eng::Control* perde_ = nullptr;
  bool _kapaniyor = false;
  bool opened_ = false;
};

// One back-key handler. The stack (`yigin`) holds the handlers now in the tree in the order they
// entered it; the back key (Escape's `ui_cancel`, or the phone's go-back request) runs the most
// recent visible one, at most once per frame.
class UI::GeriTusu : public eng::Node {
 public:
  GeriTusu() : eng::Node("GeriTusu") {}
  std::function<void()> geri;
  // The owner the visibility check starts from (the node it was added under).
  eng::Ref<eng::Node> sahip;

  static std::vector<eng::Ref<GeriTusu>> yigin;
  static std::uint64_t son_kare;
  static bool son_kare_var;

  // The handler that acts now, or null.
  static GeriTusu* ust();
  bool gorunur() const;
  // The go-back request (or a test) presses the back key.
  static void geri_istendi();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _unhandled_input(const eng::InputEvent& e) override;

 private:
  void _calis();
  eng::ConnectionId back_conn_ = 0;
};
