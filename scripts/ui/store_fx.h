#pragma once
// Celebration effects of the 2D screens: turning light rays behind a prize, a chest that draws
// itself without pictures and opens as its owner sets `lid`, confetti bursts, and the full-screen
// reward pop-up of a newly gained item.
//
// Stateless: two control classes and two functions; the caller owns what it creates.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/ui/control.h"
#include "scripts/ui/cizim.h"

class StoreFx {
 public:
  StoreFx() = delete;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;

  class Rays;
  class Chest;

  static constexpr int CONFETTI_ADET = 40;
  // One burst of 40 per colour at `at` in `parent`; each frees itself when its last piece has died.
  static void confetti(eng::Node* parent, Vec2 at, const std::vector<Color>& colors);
  static eng::Control* reward_popup(eng::Node* layer, const std::string& title, const std::string& name,
                                    const std::string& tier_name, const Color& tier_color,
                                    std::unique_ptr<eng::Control> pic);
};

// Fourteen wedges and six discs about the centre, reaching as far as the control's larger side.
class StoreFx::Rays : public eng::Control {
 public:
  Rays();
  Color color = Color::html("#ffcf8a");
  float spin = 0.0f;
  std::vector<Cizim> cizimler() const;

 protected:
  void _process(double delta) override;
  void _draw() override;
};

// The wooden or gold chest: the pictures when they exist, else drawn from its fields.
class StoreFx::Chest : public eng::Control {
 public:
  Chest();
  float lid = 0.0f;
  float glow = 0.0f;
  bool gold = false;
  std::vector<Cizim> cizimler() const;

 protected:
  void _draw() override;
};
