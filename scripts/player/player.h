#pragma once
// The local first-person player: a kinematic body that slides along what it meets, the eye
// camera, the headless own body kept under the camera, the camera feel (eye height, head bob and
// footsteps, the look-down shift, shakes), crouching, the stuck recovery, the hands and what they
// hold, the own emotes seen from inside, the seat, the door push and the telephone handset on its
// cord, and the operations the root scene, the cells and the modes call.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math_constants.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/transform.h"
#include "engine/physics/character_body.h"

namespace eng {
class Camera3D;
class CollisionShape3D;
class CapsuleShape3D;
class AudioStreamPlayer;
class Node;
class Tween;
class Skeleton3D;
template <class T>
class PropertyTweener;
}  // namespace eng
class ModelBody;
class Cell;
class AimMod;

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
  // The cord holds the player back from this far from the hook and snaps beyond the second.
  static constexpr float LEASH_SOFT = 1.7f;
  static constexpr float LEASH_HARD = 2.5f;

  // A hand's wanted pose, every position and direction in the camera's space (+x right, +y up,
  // -z ahead). `wxf` wins over `aim_at`, which wins over `at`, which wins over `f`.
  struct HandPose {
    std::string obj;                  // "ahize", "silah", "c4": the pose places that item's frame
    std::optional<eng::Vec3> p;       // (0.15, -0.2, -0.35) when missing
    std::optional<eng::Vec3> f;       // forward, the frame's -z; (0, 0, -1)
    std::optional<eng::Vec3> u;       // the frame's y; (0, 1, 0)
    std::optional<eng::Vec3> at;      // forward = at - position
    std::optional<eng::Transform3D> wxf;  // a world transform, kept in place while the view moves
    std::optional<eng::Vec3> aim_at;  // a world point to aim at from the aiming base
    float reach = 0.4f;
    eng::Vec3 e{0.0f};                // elbow pole; zero: the modifier's own
    std::array<float, 5> c{};         // finger curls, thumb to pinky
    float r = 7.0f;                   // follow rate per second
  };
  static const std::map<std::string, HandPose> HAND_POSES;

  // One hand: what it wants, where it is (the item's frame while an item kind is set, else the
  // palm frame, camera space) and the node it carries.
  struct Hand {
    std::optional<HandPose> want;
    std::string want_name;  // the named pose wanted, "" for a record or none
    float w = 0.0f;
    eng::Transform3D xf;
    eng::Vec3 e{0.0f};
    std::array<float, 5> c{};
    std::string obj;
    eng::Ref<eng::Node3D> node;
    eng::Transform3D offset;
  };

  // The own emote seen from inside.
  static const std::set<std::string> EMOTE_HIDE_BODY;
  static constexpr float EMOTE_TURN = 0.3f;
  static constexpr float EMOTE_TURN_MAX = 6.0f * eng::PI<float> / 180.0f;
  static constexpr float EMOTE_DROP = 0.4f;
  static constexpr float EMOTE_DROP_MAX = 0.1f;
  static constexpr float EMOTE_DIP = 0.2f;
  static constexpr float ARM_NEAR = 0.24f;
  static const std::vector<std::pair<std::string, float>> EMOTE_CLEAR;
  static const std::map<std::string, float> EMOTE_SHIFT;
  static constexpr float EMOTE_SHOW_DELAY = 0.4f;
  static constexpr float EMOTE_CAP = 12.0f;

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
  eng::Ref<Cell> phone_cell;
  eng::Ref<eng::Node3D> held_handset;
  float cord_tension = 0.0f;
  // "" (none), "uzan" (reaching for the hook), "kulak" (at the ear), "birak" (putting it back).
  std::string phone_step;
  eng::Ref<eng::AudioStreamPlayer> line_player;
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
  void stop_emote();
  bool hands_full() const;
  bool can_emote() const;
  // A name of HAND_POSES; "" or any other name frees the hand.
  void set_hand_pose(int side, const std::string& name);
  void set_hand_pose(int side, const HandPose& pose);
  // Puts a node in a hand (none empties it); `offset` is the node's place in the palm frame.
  void hold_item(int side, eng::Node3D* node, const eng::Transform3D& offset = eng::Transform3D());
  // A node without a parent: it becomes the player's child.
  eng::Node3D* hold_item(int side, std::unique_ptr<eng::Node3D> node,
                         const eng::Transform3D& offset = eng::Transform3D());
  // The palm frame in world space; the camera's transform while there is no hand modifier.
  eng::Transform3D hand_frame(int side);
  const Hand& hand(int side) const { return hands_[side == 0 ? 0 : 1]; }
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
  // The arm modifier of the first-person body, made anew when the body's skeleton changed; none
  // while the body has no live skeleton.
  AimMod* hand_mod();

  // Timed moves: `_gecis` starts one (sine ease-in-out, parallel), `_konum_gecis` adds a position
  // step to it, `_gecisleri_kes` cancels them all.
  std::shared_ptr<eng::Tween> _gecis();
  eng::PropertyTweener<float>* _konum_gecis(const std::shared_ptr<eng::Tween>& tw, const eng::Vec3& to, double t);
  void _gecisleri_kes();
  void _konum_adim(const eng::Vec3& from, const eng::Vec3& to, int number, float k);
  // The cord's hold on the player in one physics step, before the move.
  void _leash(double dt);
  // The target yaw of the shortest turn to `yaw`.
  float _turn_to(float yaw) const;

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
  float push_left() const { return push_t_; }
  double phone_clock() const { return tel_t_; }
  bool body_hidden() const { return emote_hidden_; }
  float back_shift() const { return shift_; }
  float camera_drop() const { return drop_; }
  bool sit_transition() const { return sitting_; }
  bool standing_up() const { return rising_; }

  // --- for measuring harnesses and benchmarks ------------------------------------------------
  // Stops the body where it stands: its velocity and its kept horizontal velocity are zeroed.
  void halt() {
    velocity = eng::Vec3(0.0f);
    hvel_ = eng::Vec3(0.0f);
  }
  // One per-frame step and one fixed-rate movement step, called directly.
  void frame_step(double delta) { _process(delta); }
  void move_step(double delta) { _physics_process(delta); }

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
  void _emote_clock(double dt);
  void _emote_view(double dt);
  void _clearance(eng::Skeleton3D& skel, double dt);
  bool _arm_near(eng::Skeleton3D& skel) const;
  void _push_tick(double dt);
  void _phone_steps(double dt);
  void _hands(double dt);
  void _build_handset();
  void _set_eye_height(float y);
  void _hide_body(bool on);
  bool _holds_node(int side) const;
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

  std::array<Hand, 2> hands_;
  eng::Ref<AimMod> mod_;
  float push_t_ = 0.0f;
  double tel_t_ = 0.0;
  bool sitting_ = false, rising_ = false;

  double emote_t_ = 0.0;
  bool emote_hidden_ = false;
  float show_delay_ = 0.0f;
  bool head_ref_taken_ = false;
  eng::Quat head_ref_rot_{1, 0, 0, 0};
  float head_ref_y_ = 0.0f;
  eng::Vec2 turn_{0.0f};  // the camera's own pitch and yaw inside the head
  float drop_ = 0.0f;
  float shift_ = 0.0f, shift_floor_ = 0.0f;

  std::vector<std::shared_ptr<eng::Tween>> gecisler_;
  int gecis_no_ = 0;
  std::optional<eng::Vec3> son_konum_;
};
