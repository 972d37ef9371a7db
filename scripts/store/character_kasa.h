#pragma once
// The drawn parts of the store's chests: the odds bar of a chest card, the widening ring of the
// opening show, the reel's item card and the reel's centre pointer.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/basic_controls.h"
#include "scripts/store/character.h"

// Segments in proportion to the weights, each 2 px short of its share, over a dark backing.
class Character::OddsBar : public eng::Control {
 public:
  OddsBar() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  std::vector<double> weights;
  std::vector<Color> colors;
  // The segments as [x, width] in a bar `w` wide.
  static std::vector<std::pair<float, float>> segments(const std::vector<double>& weights, float w);

 protected:
  void _draw() override;
  void _resized() override { queue_redraw(); }
};

// An outline circle about the control's position that widens to `max_r`, fades and frees itself.
class Character::Ring : public eng::Control {
 public:
  Ring() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  Color color{1, 1, 1, 1};
  float max_r = 300.0f;
  float width = 16.0f;
  double dur = 0.7;
  double p = 0.0;

 protected:
  void _process(double delta) override;
  void _draw() override;
};

// An item card of the reel: its frame picture or a dark box, the picture, the name, and a glow
// the reveal raises.
class Character::LootCard : public eng::Control {
 public:
  LootCard();
  Color accent{1, 1, 1, 1};
  float glow = 0.0f;
  eng::TextureRect* thumb = nullptr;
  eng::Control* holder = nullptr;
  eng::Label* name_label = nullptr;
  eng::Control* skin_bg = nullptr;
  std::shared_ptr<eng::StyleBox> frame;
  Json item;
  void set_glow(float g) {
    glow = g;
    queue_redraw();
  }
  void lay_out();

 protected:
  void _process(double delta) override;
  void _draw() override;
  void _resized() override { lay_out(); }
};

// The pointer over the reel: a glowing line with a triangle at each end, flashing at each tick.
class Character::ReelPointer : public eng::Control {
 public:
  ReelPointer() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  float band_top = 26.0f;
  float band_h = 248.0f;
  float flash = 0.0f;
  Color color = Color::html("#ffd23a");
  void set_flash(float f) {
    flash = f;
    queue_redraw();
  }

 protected:
  void _process(double delta) override;
  void _draw() override;
};
