#pragma once
// The close-up of the chalkboard in the circuit task: another player's wiring drawn in chalk, one
// row per cable, told by socket number or symbol. It only shows; the owner of that box hears it
// read out over the telephone.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/font.h"
#include "scripts/round/game_ui.h"

class DevreSema : public eng::Control, public Kapanir {
 public:
  using Json = nlohmann::json;
  using Vec2 = eng::Vec2;
  using Color = eng::Color;

  static constexpr float W = 1080, H = 680, WAVE_W = 156, ARROW_W = 108;
  static constexpr float KAPAT_X = 1060, KAPAT_Y = 20;

  DevreSema();

  std::string kimin = "?";
  Json rows = Json::array();


  // The layout of n rows: where row i's line sits, the target radius and the "NO" size.
  struct Dizilim {
    float first = 0, spacing = 0, radius = 34;
    int no_size = 20;
    float y(int i) const { return first + i * spacing; }
  };
  static Dizilim layout(int n);
  // A row's target as shown: numbers whole, anything else as its text.
  static std::string target_text(const Json& t);
  float scale() const;
  Vec2 origin() const;
  Vec2 to_design(Vec2 local) const;
  void press(Vec2 design);
  std::uint64_t seed = 0;
  float clock = 0;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _draw() override;
  void _gui_input(const eng::GuiEvent& e) override;

 private:
  void _chalk_line(const std::vector<Vec2>& pts, const Color& col, float w);
  void _shape(const std::string& sym, Vec2 c, float r);
  void _text(const std::string& t, Vec2 baseline_left, int size, const Color& col);
  eng::FontPtr _font;
  std::shared_ptr<eng::Texture> _board, _phone;
  std::vector<eng::CanvasVertex> _dust_v;
  std::vector<std::uint32_t> _dust_i;
};
