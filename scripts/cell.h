#pragma once
// One prison cell. Passive: it sends no message and emits no signal; the root scene, the player,
// the HUD, the music and the modes call its operations and poll its fields.
#include <string>

#include "engine/core/node3d.h"
#include "engine/core/task.h"

class Main;
class Acilis;

class Cell : public eng::Node3D {
 public:
  static inline const eng::Vec3 SPAWN_POS{0.0f, 0.0f, 1.9f};

  Cell() : eng::Node3D("Cell") {}

  eng::Ref<Main> w;
  int index = 0;
  int number = 11;

  // Live state as the callers poll it.
  bool door_open = false;
  bool ringing = false;
  std::string board_text;
  bool built = false;

  // Builds the whole cell, yielding to the curtain when one is given.
  eng::Task<void> build(Acilis* perde = nullptr);

  eng::Vec3 spawn_world() const { return to_global(SPAWN_POS); }
  void set_door(bool open) { door_open = open; }
  void set_ringing(bool on) { ringing = on; }
  void set_board_text(const std::string& t) { board_text = t; }
};
