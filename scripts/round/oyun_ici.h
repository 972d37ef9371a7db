#pragma once
// The overlays of a match: the game pill and the banner at the top, the role card that announces a
// round, the flash strip that shouts an event, the help dialog with up to three steps, the game
// titles' task ids and badges, and a one-shot sound player. Also the chalk kit: chalk labels and
// buttons, chalk pictograms drawn by `ChalkDraw`, and the blackboard overlay.
//
// Never instantiated; each call builds new controls and hands them over (or attaches them to the
// parent it is given).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rng.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "scripts/ui/cizim.h"
#include "scripts/ui/ui.h"

class OyunIci {
 public:
  OyunIci() = delete;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;

  // The room server's game titles and the task ids the client uses for badges, mode screens and
  // music. The nine ids are defined here once.
  static const std::vector<std::pair<std::string, std::string>>& GOREV();
  static const std::vector<std::string>& GOREVLER();
  static std::string gorev_of(const std::string& title);

  // A one-shot sound from assets/ses/<n>.ogg under `host`, freed when it ends; nothing when the
  // host is gone, not in the tree, or the file is missing.
  static void ses(eng::Node* host, const std::string& n, float vol = 0.0f, float pitch = 1.0f);

  static UI::TexturePtr rozet_tex(const std::string& task, int px);
  static std::unique_ptr<eng::Control> rozet(const std::string& task, float px, const Color& glow = Color(0, 0, 0, 0));
  static std::unique_ptr<eng::PanelContainer> hap();
  static void hap_ayarla(eng::Control* p, const std::string& title);
  class Bant;
  static std::unique_ptr<Bant> bant();
  static eng::Control* rol_karti(eng::Node* parent, const std::string& task, const std::string& title,
                                 const Color& col, const std::string& line,
                                 std::unique_ptr<eng::Control> extra = nullptr, float sure = 4.5f);
  static eng::Control* flash(eng::Node* host, const std::string& title, const std::string& sub, const Color& col,
                             float t = 1.6f);
  // The flash title's font size on a viewport `w` wide.
  static int flash_boyu(float w, const std::string& title);
  static std::unique_ptr<UI::Modal> yardim(const std::string& task, const std::string& title,
                                           const std::vector<std::pair<std::string, std::string>>& rows);

  // --- chalk kit ------------------------------------------------------------------------------
  static constexpr const char* CHALK_FONT = "assets/fonts/CabinSketch-Bold.ttf";
  static inline const Color CHALK = Color(0.95f, 0.96f, 0.9f);
  static inline const Color CHALK_YESIL = Color(0.72f, 1.0f, 0.78f);
  static inline const Color CHALK_SARI = Color(1.0f, 0.86f, 0.5f);
  static inline const Color CHALK_KIRMIZI = Color(1.0f, 0.62f, 0.56f);
  // The slate picture's part that is the board, and its aspect.
  static constexpr float TAHTA_W = 1476.0f, TAHTA_H = 905.0f;

  class ChalkDraw;
  // The board's four parts: the overlay (freeing it closes the board), the content box, the close
  // button and the board itself.
  struct Tahta {
    eng::Control* overlay = nullptr;
    eng::VBoxContainer* icerik = nullptr;
    eng::Button* kapat = nullptr;
    eng::Control* board = nullptr;
  };

  static std::unique_ptr<eng::Label> chalk_label(const std::string& text, int size, const Color& col = CHALK);
  static std::unique_ptr<ChalkDraw> chalk_draw(const std::string& kind, Vec2 sz, const Color& col = CHALK);
  static std::unique_ptr<eng::Button> chalk_button(const std::string& text, const std::string& icon_kind,
                                                   bool filled, float w, float h = 76, const Color& col = CHALK);
  static void chalk_set_text(eng::Button* b, const std::string& t);
  static void chalk_set_filled(eng::Button* b, bool on);
  static void _chalk_sigdir(eng::Label* l, float max_w);
  static Tahta chalk_board(eng::Control* parent, const std::string& title, const std::string& sub = "",
                           float bw = 1000.0f);
  // The board's size for a request of `bw` on a viewport `vh` high.
  static Vec2 tahta_boyu(float bw, float vh);
  // The underline's width under a board title.
  static float alti_genisligi(const std::string& title);
};

// The banner: checks its two texts each time it becomes visible and whenever they change while it
// is visible, and pops when they differ from the last check (never the first time).
class OyunIci::Bant : public eng::PanelContainer {
 public:
  Bant();
  eng::Label* tag = nullptr;
  eng::Label* info = nullptr;
  eng::Control* ayrac = nullptr;
  eng::Control* icon = nullptr;
  int pops() const { return pops_; }

 protected:
  void _process(double delta) override;

 private:
  void kontrol();
  std::string son_;
  bool ilk_ = true;
  bool gorunurdu_ = false;
  std::string son_tag_, son_info_;
  int pops_ = 0;
};

// A chalk pictogram or button box. Every drawing re-seeds the control's generator from the hash of
// `kind` and `tohum`, so a redraw is the same picture.
class OyunIci::ChalkDraw : public eng::Control {
 public:
  ChalkDraw();
  std::string kind = "cizgi";
  Color col = CHALK;
  int tohum = 7;
  bool basili = false;

  // The drawing at the current size, as the list of commands `_draw` paints.
  std::vector<Cizim> cizimler();

 protected:
  void _draw() override;
  void _resized() override { queue_redraw(); }

 private:
  float u(float a, float b) { return static_cast<float>(rng_.randf_range(a, b)); }
  void stroke(std::vector<Cizim>& out, Vec2 a, Vec2 b, float w, float alpha = 0.9f);
  void arc(std::vector<Cizim>& out, Vec2 c, Vec2 r, float a0, float a1, float w, float alpha = 0.9f);
  void line(std::vector<Cizim>& out, Vec2 a, Vec2 b, const Color& c, float w);
  void rect(std::vector<Cizim>& out, Vec2 pos, Vec2 size, const Color& c, Vec2 merkez = Vec2(0, 0), float don = 0);
  void kutu(std::vector<Cizim>& out);
  Color tone(float alpha) const { return Color(col.r, col.g, col.b, alpha); }
  eng::RandomNumberGenerator rng_;
};
