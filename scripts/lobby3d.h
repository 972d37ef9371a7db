#pragma once
// The 3D waiting hall where a room's players gather before a match.
#include <string>

#include "engine/core/node3d.h"

namespace eng {
class Label3D;
}
class Main;

class Lobby3d : public eng::Node3D {
 public:
  Lobby3d() : eng::Node3D("Lobby3d") {}

  eng::Ref<Main> w;
  std::string code = "----";
  int count = 0;
  int limit = 8;
  bool built = false;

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

 private:
  eng::Ref<eng::Label3D> code_label_;
  eng::Ref<eng::Label3D> count_label_;
};
