#pragma once
// Pass-the-bomb ("c4"): the room server picks who holds the charge, decides every pass and when
// it goes off. This side shows the charge in the holder's hand (first person for the holder, in
// the avatar's left hand for everyone else), blinks and beeps it faster the longer one player
// keeps it, lets the holder pass it to a player close by, opens the cell doors while it is out,
// shows the explosion and brings everyone home afterwards.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "scripts/modlar/mod_ui.h"

namespace eng {
class AudioStreamPlayer;
class AudioStreamPlayer3D;
class CanvasMaterial;
class ColorRect;
}  // namespace eng

class C4UI : public ModUI {
 public:
  static constexpr float REACH = 2.1f;          // the pass target's reach
  static constexpr double PENDING_S = 2.0;      // a pass request locks further ones this long
  static constexpr float LED_ON = 0.14f;        // the LED's share of each beep period
  static constexpr double SCREEN_REFRESH_S = 0.09;
  static constexpr float HOME_FADE_M = 2.6f;    // farther from home than this: home with the fade
  static constexpr float HOME_MOVE_M = 1.0f;    // nearer than this: not moved at all
  static constexpr double HOME_AFTER_S = 1.6;   // from the result to the way home
  static constexpr float HOLD_BLEND = 3.0f;     // the remote hold pose blends in over 1/3 s

  C4UI();

  // Who holds the charge, as the server last said (0 = nobody).
  int holder = 0;
  bool _pending = false;
  double _pending_left = 0.0;
  bool _boomed = false;
  // The first-person charge (in the player's left hand) and the remote one (in the world, held by
  // the remote holder's avatar), each a holder node with the kit's charge under it.
  eng::Ref<eng::Node3D> _fp;
  eng::Ref<eng::Node3D> _remote;
  int _remote_id = 0;
  float _remote_w = 0.0f;
  eng::Ref<eng::AudioStreamPlayer3D> _remote_beep;
  eng::Ref<eng::AudioStreamPlayer> _beep;
  eng::Ref<eng::ColorRect> _vignette;
  std::shared_ptr<eng::CanvasMaterial> _vignette_mat;
  float _blink = 0.0f;
  double _screen_t = 0.0;
  // The beep period the time law gives this frame, in seconds.
  float _period = 1.0f;
  int _beeps = 0;
  eng::Ref<eng::Node3D> _explosion;
  double _home_left = -1.0;  // counting down to the way home after a round; below 0 when not

  void on_state(const Json& d, bool entered) override;
  void on_event(const Json& d) override;
  void on_result(const Json& d) override;
  std::pair<std::string, std::string> banner() override;
  Rows help_rows() override;
  void show_card() override;
  std::optional<Hedef> hedef(bool aradi) override;
  std::vector<Target> targets(int cell) override;
  void do_action(const std::string& name) override;
  bool doors_open() override;
  void process(double delta) override;
  void cleanup() override;

  // Shows the charge in the holder's hands: first person for the player, on the avatar otherwise.
  void _set_holder(int h);
  // The players still in the game ("players" of the state).
  std::vector<int> _players() const;
  bool _live_phase() const;
  void _show_fp(bool on);
  void _show_remote(int id);
  void _release_remote_arm();
  void _blink_step(double delta);
  void _explode(int kim);
  eng::Vec3 _blast_point(int kim) const;
  // The way home after a round: with the fade from afar, silently from nearby; then the unlocked
  // open doors shut.
  void _bring_home();
  // Puts the player on its cell's spawn point, turned to face -z.
  void _teleport(bool fade);
  void _move_home();
  float _home_distance() const;
  void _intro();

 protected:
  void _ready() override;

 private:
  // The charges under a holder node (every descendant carrying "led"), looked up once per node.
  const std::vector<eng::Ref<eng::Node3D>>& _charges(eng::Node3D* node);
  std::vector<eng::Ref<eng::Node3D>> _leds_fp, _leds_remote;
  eng::Node3D* _leds_fp_node = nullptr;
  eng::Node3D* _leds_remote_node = nullptr;
};
