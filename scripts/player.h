#pragma once
// The local first-person player: a kinematic body that slides along what it meets, the eye
// camera, the headless own body kept under the camera, the camera feel (eye height, head bob and
// footsteps, the look-down shift, shakes), crouching, the stuck recovery, and the operations the
// root scene, the cells and the modes call.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math_constants.h"
#include "engine/core/signal.h"
#include "engine/physics/character_body.h"

namespace eng {
class Camera3D;
class CollisionShape3D;
class CapsuleShape3D;
class AudioStreamPlayer;
class Node;
}  // namespace eng
class ModelBody;
class Cell;

class Player : public eng::CharacterBody3D {
 public:
  Player();

  // --- constants ----------------------------------------------------------------------------
  static constexpr float SPEED = 2.4f;
  static constexpr float RUN_MULT = 1.9f;
  static constexpr float CROUCH_MULT = 0.5f;
  static constexpr float EYE_STAND = 1.6f;
  static constexpr float EYE_CROUCH = 1.05f;
  static constexpr float EYE_SEAT = 1.05f;
  static constexpr float EYE_BEHIND = 0.11f;
  static constexpr std::uint32_t FP_LAYER = 1u << 16;
  static constexpr float OLU_BOLGE = 0.06f;
  static constexpr float YAVAS_ESIK = 0.55f;
  static constexpr float TAM_ESIK = 0.72f;
  static constexpr float YAVAS_HIZ = 0.45f;
  static constexpr float IVME = 9.0f;
  static constexpr float FREN = 18.0f;
  static constexpr float BAKIS_YUMUSAK = 0.016f;
  static constexpr float PITCH_MIN = -76.0f * eng::PI<float> / 180.0f;
  static constexpr float PITCH_MAX = 75.0f * eng::PI<float> / 180.0f;
  static constexpr float ASAGI_GERI = 0.2f;
  static constexpr float ASAGI_BASLA = -30.0f;
  static constexpr float BOB_DIKEY = 0.018f;
  static constexpr float BOB_YAN = 0.011f;
  static constexpr float GOZ_HIZI = 9.0f;
  static constexpr float TAKILMA_SURE = 0.8f;
  static constexpr float CAPSULE_R = 0.3f;
  static constexpr float CAPSULE_H = 1.7f;
  static constexpr float CAPSULE_H_CROUCH = 1.15f;
  static constexpr std::uint32_t WORLD_LAYER = 1u;
  static constexpr std::uint32_t CHAR_LAYER = 1u << 11;
  static constexpr std::uint32_t MIRROR_LAYER = 1u << 15;

  // --- pieces -------------------------------------------------------------------------------
  eng::Ref<eng::Node3D> head;
  eng::Ref<eng::Camera3D> camera;
  eng::Ref<eng::CollisionShape3D> col;
  eng::Ref<ModelBody> body;
  eng::Ref<eng::AudioStreamPlayer> footstep_player;

  // --- fields other parts write and read ----------------------------------------------------
  eng::Vec2 move_input{0.0f};
  bool sprint = false;
  float sensitivity = 1.0f;
  bool head_bob = true;
  bool seated = false;
  bool busy = false;
  bool crouched = false;
  bool alcak_tavan = false;
  bool emote_active = false;
  bool on_call = false;
  int phone_cell = -1;
  eng::Ref<eng::Node3D> held_handset;
  float cord_tension = 0.0f;
  float bob_t = 0.0f;
  float gravity = 9.8f;

  eng::Signal<> cord_snapped;
  eng::Signal<> emote_stopped;

  // --- operations ---------------------------------------------------------------------------
  void set_look(const nlohmann::json& look);
  // Look input in pixels (x right, y down); turned into radians by `sens` × `sensitivity`.
  void look(eng::Vec2 delta_px, float sens = 0.005f);
  void toggle_crouch();
  void play_emote(const std::string& id);
  bool hands_full() const;
  void sit(const eng::Vec3& point, float yaw);
  void stand(const eng::Vec3& to);
  void push();
  void lift_handset(Cell* cell);
  void hang_up_handset(bool slip = false);
  void line_tone(const std::string& id);
  void reset_state();
  void sars(float strength, float seconds, bool vibrate = false);
  void sars_yakin(const eng::Vec3& point, float strength, float seconds, float range = 5.0f, bool vibrate = false);
  // Puts every visual under `node` on the first-person layer; without `world_too` it is seen by
  // the player's own camera only (off the world and character layers, the tattoo layer kept).
  static void _fp_layers(eng::Node* node, bool world_too);
  // The stick vector shaped into a walking direction (dead zone, slow band, full speed).
  static eng::Vec2 _joystick(eng::Vec2 v);
  // The hand modifier of the first-person body; none until hands are built.
  eng::Node* hand_mod() const { return nullptr; }

  // The telephone sound playing on the earpiece ("" when none).
  std::string tone;
  bool holding_handset = false;

  // --- read by tests and the test driver ----------------------------------------------------
  float eye() const { return head ? head->get_position().y : EYE_STAND; }
  float pitch() const;
  float yaw() const { return get_rotation().y; }
  void set_pitch(float p);
  float target_eye() const { return eye_target_; }
  float speed_norm() const { return speed_; }
  eng::Vec3 hvel() const { return hvel_; }
  eng::Vec2 pending_look() const { return pending_; }
  float shake_strength() const { return shake_; }
  float shake_left() const { return static_cast<float>(shake_left_); }
  float look_down_shift() const { return asagi_; }
  int footsteps() const { return adim_; }
  int rescues() const { return kurtarma_; }
  eng::Vec3 good_position() const { return good_pos_; }
  float capsule_height() const;

  // Stuck-recovery queries (the physics world of the tree; free when there is none).
  bool _kapsul_bos(const eng::Vec3& p);
  bool _gomulu_mu();
  bool _her_yon_kapali();
  bool _zemin_var(const eng::Vec3& p);
  void _kurtar();

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;

 private:
  void _apply_look(double dt);
  void _camera_feel(double dt);
  void _shake_tick(double dt);
  void _align_body(double dt);
  void _stuck_check(const eng::Vec3& before, double dt);
  void _emote_clock();
  void _set_capsule(float h);
  eng::Vec2 _keys() const;

  float eye_target_ = EYE_STAND;
  float eye_smooth_ = EYE_STAND;
  float speed_ = 0.0f;
  eng::Vec3 hvel_{0.0f};
  eng::Vec2 pending_{0.0f};
  float bob_gain_ = 0.0f;
  float asagi_ = 0.0f;
  float shake_ = 0.0f;
  double shake_len_ = 0.0, shake_left_ = 0.0, shake_phase_ = 0.0;
  float stuck_t_ = 0.0f;
  bool good_known_ = false;
  eng::Vec3 good_pos_{0.0f};
  float good_timer_ = 0.0f;
  float cooldown_ = 0.0f;
  int adim_ = 0;
  int kurtarma_ = 0;
  std::shared_ptr<eng::CapsuleShape3D> capsule_;
};
