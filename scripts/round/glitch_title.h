#pragma once
// The flickering headline of a blackout: a red title glitching into cyan and red copies, small
// arcs crackling around it and an optional line below. Lets every click through and frees itself.
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rng.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"

class GlitchTitle : public eng::Control {
 public:
  using Vec2 = eng::Vec2;
  using Color = eng::Color;

  GlitchTitle();

  std::string text = "IŞIKLAR KESİLDİ";
  std::string sub;
  int font_size = 120;
  Color color = Color::html("#ff2a2a");
  float life = 3.2f;

  float clock = 0, glitch = 0, arc_left = 0;
  std::vector<std::vector<Vec2>> arcs;
  // The title's alpha at the current clock: fade times flicker.
  float fade() const;
  float flicker() const;
  void step(double delta);

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _draw() override;

 private:
  void _new_arcs();
  eng::FontPtr _font;
  std::string _shown, _sub_shown;
  eng::RandomNumberGenerator _rng;
};
