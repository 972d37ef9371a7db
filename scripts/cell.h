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
  bool handset_home = true;
  bool power = true;
  std::string fuse_state = "normal";
  bool locker_open = false;
  bool locked = false;      // not used in this match
  bool detailed = false;    // the local player's own cell shows its extra detail
  std::string board_text;
  bool built = false;
  // Seconds left of the lamp's on-demand blackout pattern (0 when none runs).
  double flicker_left = 0.0;
  static constexpr double FLICKER_SECONDS = 0.70;

  // Builds the whole cell, yielding to the curtain when one is given.
  eng::Task<void> build(Acilis* perde = nullptr);

  eng::Vec3 spawn_world() const { return to_global(SPAWN_POS); }
  // The centre of the door in world coordinates (footsteps turn to metal there).
  eng::Vec3 door_world() const { return to_global(eng::Vec3(2.1f, 1.1f, 0.5f)); }
  // The lights' power; every change plays the electricity sound.
  void set_power(bool on);
  void set_door(bool open) { door_open = open; }
  void set_ringing(bool on) { ringing = on; }
  void set_board_text(const std::string& t);
  // The lamp goes dark in a fixed 0.70 s pattern (a locked cell's lamp is off and ignores it).
  void flicker();
  // Not used in this match: lights off, per-frame step off.
  void lock_empty();
  // Back to the rest state after a match, locked or not.
  void mac_sonrasi();
  void set_detailed(bool on);

 protected:
  void _process(double delta) override;
};
