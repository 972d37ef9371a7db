#pragma once
// The loading curtain: a full-screen overlay with the splash picture and a thin progress bar that
// holds the game responsive while the world is built in code. Every long construction reports
// progress to it (`adim`) and lets it end the frame early once 25 ms of it are used (`nefes`).
// Before it lifts for the first time in a process it draws every material of the built world once
// in a small off-screen view, so the first frames of play do not stall on shader preparation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Control;
class ColorRect;
class Material;
}  // namespace eng

class Acilis : public eng::CanvasLayer {
 public:
  static inline const eng::Color ZEMIN = eng::Color::hex(0x0b0e0fff);
  static inline const eng::Color AMBER = eng::Color::hex(0xffb020ff);
  static constexpr float SPLASH_W = 1920.0f;
  static constexpr float SPLASH_H = 1080.0f;
  static constexpr const char* RESIM = "assets/ui/uretim/acilis_splash.png";
  static constexpr double SURE_DONUS = 0.35;
  static constexpr int ISIT_KARE = 4;
  static constexpr std::uint64_t DILIM_US = 25000;  // the time slice `nefes` measures

  // Process-wide: no curtain has lifted yet; the warm-up has run.
  static inline bool _ilk = true;
  static inline bool _isitildi = false;

  Acilis();

  // Fixed at creation.
  bool kademeli = true;
  std::string tur;  // "ilk", "donus" or "test"

  eng::NodeRef _host;
  double _oran = 0.0;
  double _hedef = 0.0;
  std::uint64_t _bas_ms = 0;
  std::uint64_t _kare_us = 0;
  std::uint64_t _adim_us = 0;
  std::vector<double> _tum_ms;

  // Raises the target; never yields.
  void ilerle(double oran);
  // A progress step: raises the target and, when staged, yields exactly one frame.
  eng::Task<void> adim(double oran);
  // Yields one frame once more than 25 ms of the current one are used (staged, not in test mode).
  eng::Task<void> nefes();
  // Runs the warm-up now when it is due; returns when it has ended.
  eng::Task<void> on_isit();
  // Completes the bar, fades out and frees the curtain. Started on the curtain, not awaited.
  eng::Task<void> bitir();

  // Every material under `host`: one per shader, standard materials always, in first-seen order.
  static std::vector<std::shared_ptr<eng::Material>> _malzemeler(eng::Node* host);

  // How a curtain created now would decide its staging and mode.
  static bool staged_now();
  static std::string mode_now(bool staged);

  // The bar's current width in design units (0 in test mode).
  float bar_width() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  eng::Task<void> _isit();
  bool warmup_due() const;
  void build_screen();

  bool entered_once_ = false;
  bool olc_ = false;
  bool bitiyor_ = false;
  float bw_ = 0.0f;
  eng::Ref<eng::Control> root_;
  eng::Ref<eng::ColorRect> bar_;
  std::uint64_t last_us_ = 0;
};
