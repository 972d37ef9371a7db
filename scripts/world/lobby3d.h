#pragma once
// The 3D waiting hall where a room's players gather before a match: a prison common room 14 m
// wide, 12 m deep and 3.6 m high with the chalkboard (room code and player count), five canteen
// tables with their seeded trays, a colour-cycling TV, a soda machine, barred windows and the exit
// gate, signs, pipes, a blinking security camera, decals and dust motes.
//
// Positions inside are in the hall's own frame: origin at the floor's centre, the board's wall at
// z = -6 (yaw 0 faces it), the windows at z = +6, the gate at x = -7, the TV at x = +7.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/color.h"
#include "engine/core/node3d.h"
#include "engine/core/rng.h"

namespace eng {
class Label3D;
class MeshInstance3D;
class OmniLight3D;
class StandardMaterial3D;
class SurfaceTool;
}  // namespace eng
class Main;

class Lobby3d : public eng::Node3D {
 public:
  static constexpr float W = 14.0f;
  static constexpr float D = 12.0f;
  static constexpr float H = 3.6f;
  static constexpr eng::Color CHALK{0.96f, 0.96f, 0.9f, 1.0f};

  Lobby3d();
  ~Lobby3d() override;

  eng::Ref<Main> w;
  std::string code = "----";
  int count = 0;
  int limit = 8;
  bool built = false;

  // Builds the whole hall under this node in one go; once, after `w` is set and the node is in
  // the tree.
  void build();
  // The board's code line shows `c`.
  void set_code(const std::string& c);
  // The board's count line shows "%d/%d oyuncu" with `n` and the room's player limit (8 until the
  // room's settings arrived).
  void set_count(int n);
  // World position of player slot `i`: two rows of four in front of the board.
  eng::Vec3 spawn_point(int i) const;
  // What the count line shows now.
  std::string count_text() const;

  // Appends a box of full size `s` centred on `xf`'s origin, or a cylinder about `xf`'s y axis
  // (smooth sides, a lightened top cap, no bottom), coloured `c`.
  static void _kutu(eng::SurfaceTool& st, const eng::Transform3D& xf, const eng::Vec3& s, const eng::Color& c);
  static void _silindir(eng::SurfaceTool& st, const eng::Transform3D& xf, float r, float h, int seg,
                        const eng::Color& c);
  // The layout seed of the table centred at `p`: whole part of (x * 10 + z * 100), plus 7.
  static std::int64_t masa_tohumu(const eng::Vec3& p);

  // The built pieces the per-frame step and tests reach.
  eng::Ref<eng::Label3D> _code;
  eng::Ref<eng::Label3D> _count;
  std::shared_ptr<eng::StandardMaterial3D> _tv_mat;
  eng::Ref<eng::OmniLight3D> _tv_light;
  float _tv_t = 0.0f;
  eng::Ref<eng::MeshInstance3D> _led;
  // The committed trays and cups: tin and food.
  eng::Ref<eng::MeshInstance3D> _tepsi_metal;
  eng::Ref<eng::MeshInstance3D> _tepsi_yemek;

  void _build_shell();
  void _build_board();
  eng::Label3D* _chalk_text(const std::string& text, int size, const eng::Vec3& pos, const eng::Color& color);
  void _table(const eng::Vec3& p);
  void _masa_ustu(const eng::Vec3& p);
  void _tepsi(const eng::Transform3D& xf, eng::RandomNumberGenerator& rng);
  void _tepsileri_kur();
  void _build_lights();
  void _build_tv();
  void _build_vending();
  void _build_windows();
  void _build_gate();
  void _build_details();
  void _build_probe();
  // One step of the TV and the camera LED.
  void _adim(double delta);

 protected:
  void _process(double delta) override;

 private:
  // The two builders live only while the tables are being laid.
  std::unique_ptr<eng::SurfaceTool> _st_metal, _st_yemek;
};
