#pragma once
// The touch-control measurements (pose kontrol): touches, drags and releases injected as the
// platform delivers them, the HUD and the player left to react, and what came out printed as
// "[kontrol]" lines: speeds, turns, stops, slides along a wall, door passages, eye jumps, camera
// shake and the cost of a call. Finger 0 works the joystick, finger 1 looks and presses buttons.
#include <string>
#include <vector>

#include "engine/core/transform.h"
#include "engine/core/task.h"
#include "scripts/core/main_harness.h"

class Main;
class Player;

class KontrolTest {
 public:
  // The walking speed the measurements compare with (the player's full walk, no sprint).
  static constexpr float YURUME = 2.4f;
  // A full joystick push: straight up from the joystick's centre by this many pixels.
  static constexpr float TAM_ITIS_PX = 85.0f;

  // The steps by their keys, in the order they run.
  static const std::vector<std::string> ADIMLAR;

  static eng::Task<void> run(Main* main, harness::Args args);

  // Whether `adim` selects the step `key`: "hepsi" selects every step, else `adim` is a
  // comma-separated list and a piece selects the step whose whole key it is.
  static bool _secili(const std::string& adim, const std::string& key);
  // The yaw that faces `heading` degrees inside a cell of yaw `cell_yaw` (radians): heading 0
  // faces the cell's −z, a positive heading turns to the right (towards +x).
  static float _yon(float cell_yaw, float heading_deg);
  // The door step's closing line; the time is averaged over at least one pass.
  static std::string _kapi_ozet(int passes, int walks, double total_s);

  // The steps.
  static eng::Task<void> _ivme();
  static eng::Task<void> _bakis();
  static eng::Task<void> _iki_parmak();
  static eng::Task<void> _dugme();
  static eng::Task<void> _titreme();
  static eng::Task<void> _duvar();
  static eng::Task<void> _kapi();
  static eng::Task<void> _egil();
  static eng::Task<void> _sars();
  static eng::Task<void> _olcum();
  static eng::Task<void> _egim();

  // Small operations.
  static eng::Task<void> _bekle(double seconds);
  // The HUD's visible size.
  static eng::Vec2 _vs();
  // Touch events at a point in the HUD's pixels.
  static void _dokun(int finger, eng::Vec2 point, bool pressed);
  static void _surukle(int finger, eng::Vec2 point, eng::Vec2 relative);
  // Places the player at a point of the first cell facing `heading` degrees, stopped, head level.
  static void _yer(const eng::Vec3& local, float heading_deg);
  static eng::Vec2 _joy_merkez();
  // The length of the player's horizontal velocity.
  static float _hiz();

 private:
  static Main* main_;
  static Player* player_;
};
