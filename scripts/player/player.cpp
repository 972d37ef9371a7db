/*
 * Runs the first-person player: movement and collision in the physics step, and view, body, phone
 * and hands in the rendered frame. Input is gathered first and applied later: look adds to a
 * pending turn that _process eases in, and move_input and the keys become a smoothed velocity in
 * _physics_process. The flags seated, busy, emote_active and on_call gate nearly everything;
 * sitting, standing and reaching for the phone set busy while tweens move the player. Hand poses
 * are goals in camera space that _hands eases toward and passes to the AimMod on the body's
 * skeleton. reset_state cuts all of this short and restores the standing state.
 */
#include "scripts/player/player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio_player.h"
#include "engine/core/math_constants.h"
#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/input/input.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_settings.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/light3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/cell.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/avatar/model_body.h"
#include "scripts/audio/sfx.h"
#include "scripts/world/telefon.h"
#include "scripts/ui/titresim.h"

namespace {

constexpr float TAU = 2 * eng::PI<float>;
constexpr float DEG = eng::PI<float> / 180.0f;

// Clamped smoothstep, flat at both ends: 0.25 gives about 0.156, 0.5 gives 0.5.
float smooth01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The fraction a smoothed value moves toward its target this frame.
float ease(float rate, double dt) { return 1.0f - static_cast<float>(std::exp(-rate * dt)); }

// Visits the node itself before its children, through the whole subtree; null is allowed.
void each_node(eng::Node* n, const std::function<void(eng::Node*)>& fn) {
  if (!n) return;
  fn(n);
  for (eng::Node* c : n->get_children()) each_node(c, fn);
}

}  // namespace

// Builds the whole node tree in code: capsule, head with camera and fill light, body, two audio
// players and the hidden handset.
Player::Player() {
  set_name("Player");
  floor_snap_length = 0.2f;
  wall_min_slide_angle = 4.0f * DEG;
  safe_margin = 0.01f;
  gravity = eng::PhysicsSettings::gravity();

  capsule_ = std::make_shared<eng::CapsuleShape3D>(CAPSULE_R, CAPSULE_H);
  auto* c = make_child<eng::CollisionShape3D>(capsule_);
  c->set_name("Kapsul");
  // The player's origin is at the feet, so the capsule's centre sits at half its height.
  // _set_capsule keeps the same rule.
  c->set_position({0.0f, CAPSULE_H * 0.5f, 0.0f});
  col = c;

  auto* h = make_child<eng::Node3D>("Bas");
  h->set_position({0.0f, EYE_STAND, -0.16f});
  head = h;

  auto* cam = h->make_child<eng::Camera3D>("Camera");
  cam->fov = 72.0f;
  cam->near = 0.02f;
  // The mirror's twin of the player is for the mirror only.
  cam->cull_mask &= ~MIRROR_LAYER;
  camera = cam;

  // The own body, seen in first person: headless, a little behind the origin.
  auto b = std::make_unique<ModelBody>();
  b->hide_head = true;
  b->set_position({0.0f, 0.0f, 0.03f});
  body = add_child(std::move(b));

  // A soft light at the eye so the own hands and held things read in dark cells; it lights
  // nothing of the world.
  auto* fill = cam->make_child<eng::OmniLight3D>("DolguIsik");
  fill->set_position({0.05f, 0.18f, 0.05f});
  fill->light_color = eng::Color(1.0f, 0.88f, 0.76f);
  fill->light_energy = 0.55f;
  fill->omni_range = 1.1f;
  fill->omni_attenuation = 1.4f;
  fill->light_specular = 0.3f;
  fill->light_cull_mask = FP_LAYER;

  auto* steps = make_child<eng::AudioStreamPlayer>("Adim");
  // Two voices let the tail of one footstep ring on under the next.
  steps->set_max_polyphony(2);
  steps->set_stream(Sfx::adim_sesi(false, "beton"));
  footstep_player = steps;

  // The line's tones are heard in the ear, not from the wall.
  auto* line = make_child<eng::AudioStreamPlayer>("Hat");
  line->set_volume_db(-10.0f);
  line_player = line;

  _build_handset();
}

void Player::_ready() {
  if (camera) camera->make_current();
}

// --- look -------------------------------------------------------------------------------------

float Player::pitch() const { return head ? head->get_rotation().x : 0.0f; }

// Changes x alone, so the roll that _shake_tick writes to the same rotation survives.
void Player::set_pitch(float p) {
  if (!head) return;
  eng::Vec3 r = head->get_rotation();
  r.x = p;
  head->set_rotation(r);
}

// Queues the turn; _apply_look carries it out over the next frames. Input during a transition or
// an emote is dropped, not saved up.
void Player::look(eng::Vec2 delta_px, float sens) {
  if (busy || emote_active) return;
  const eng::Vec2 a = delta_px * sens * sensitivity;
  pending_.x += a.x;
  // Clamped so that applying all that is pending never leaves the pitch limits.
  const float p = pitch();
  // A positive y lowers the pitch, which is why the bounds appear swapped: a pending p - PITCH_MAX
  // lands exactly on PITCH_MAX.
  pending_.y = std::clamp(pending_.y + a.y, p - PITCH_MAX, p - PITCH_MIN);
}

// Takes an exponential share of the pending turn each frame, which makes the smoothing independent
// of the frame rate. With dt equal to BAKIS_YUMUSAK about 63 % is applied and 37 % stays pending.
void Player::_apply_look(double dt) {
  if (pending_.x == 0.0f && pending_.y == 0.0f) return;
  if (busy || emote_active) {
    pending_ = eng::Vec2(0.0f);
    return;
  }
  eng::Vec2 a = pending_;
  // A remainder below the threshold is applied whole; otherwise the pending turn would shrink
  // forever without reaching zero.
  if (std::abs(a.x) + std::abs(a.y) > 0.0004f) a *= 1.0f - static_cast<float>(std::exp(-dt / BAKIS_YUMUSAK));
  pending_ -= a;
  eng::Vec3 r = get_rotation();
  r.y -= a.x;
  // Yaw goes on the player, pitch on the head. Writing zeros for the other two axes keeps the
  // player node upright.
  set_rotation({0.0f, r.y, 0.0f});
  set_pitch(std::clamp(pitch() - a.y, PITCH_MIN, PITCH_MAX));
}

// --- stick shaping ----------------------------------------------------------------------------

eng::Vec2 Player::_joystick(eng::Vec2 v) {
  // Keeps the stick's direction and reshapes its length in three joined pieces: linear, smooth and
  // full.
  const float m = glm::length(v);
  // Also keeps a centred stick out of the division by m at the end.
  if (m <= OLU_BOLGE) return eng::Vec2(0.0f);
  // Rescales so that travel counts from the edge of the dead zone, not from the centre.
  const float y = std::min(1.0f, (m - OLU_BOLGE) / (1.0f - OLU_BOLGE));
  float h;
  if (y < YAVAS_ESIK) {
    // Jumps to a quarter of full speed right outside the dead zone, then climbs to YAVAS_HIZ,
    // where the next piece takes over without a step.
    h = 0.25f + (YAVAS_HIZ - 0.25f) * (y / YAVAS_ESIK);
  } else if (y < TAM_ESIK) {
    h = YAVAS_HIZ + (1.0f - YAVAS_HIZ) * smooth01((y - YAVAS_ESIK) / (TAM_ESIK - YAVAS_ESIK));
  } else {
    h = 1.0f;
  }
  return v / m * h;
}

eng::Vec2 Player::_keys() const {
  return eng::Input::singleton().get_vector("sol", "sag", "ileri", "geri");
}

// --- crouch -----------------------------------------------------------------------------------

float Player::capsule_height() const { return capsule_ ? capsule_->get_height() : CAPSULE_H; }

// Changes the shared shape in place and moves its centre along, so the feet stay on the floor at
// either height.
void Player::_set_capsule(float h) {
  if (capsule_) capsule_->set_height(h);
  if (col) col->set_position({0.0f, h * 0.5f, 0.0f});
}

// Refused while seated or busy, and standing up is refused under a low ceiling. Callers that must
// leave the crouch have to call this before they set those flags.
void Player::toggle_crouch() {
  if (seated || busy) return;
  if (crouched && alcak_tavan) return;
  crouched = !crouched;
  if (body) body->crouched = crouched;
  // The capsule changes at once, but the eye gets a new target that _camera_feel eases toward.
  eye_target_ = crouched ? EYE_CROUCH : EYE_STAND;
  _set_capsule(crouched ? CAPSULE_H_CROUCH : CAPSULE_H);
}

// --- the physics step -------------------------------------------------------------------------

void Player::_physics_process(double delta) {
  // Not seated in the model while it is still sitting down or already getting up.
  if (body) body->seated = seated && !sitting_ && !rising_;
  const eng::Vec2 keys = _keys();
  // Tested before the gate below, so the movement that ends an emote already counts in this same
  // step.
  if (emote_active && (glm::length(move_input) > 0.15f || glm::length(keys) > 0.1f)) stop_emote();
  if (seated || busy || emote_active) {
    velocity = eng::Vec3(0.0f);
    hvel_ = eng::Vec3(0.0f);
    speed_ = 0.0f;
    if (body) body->walk = 0.0f;
    return;
  }

  eng::Vec2 dir = _joystick(move_input);
  // Keys replace the stick entirely and skip its shaping.
  if (keys.x != 0.0f || keys.y != 0.0f) dir = keys;
  float factor = ((sprint || eng::Input::singleton().is_action_pressed("kos")) && !crouched) ? RUN_MULT : 1.0f;
  // Crouching overrides sprint rather than multiplying with it.
  if (crouched) factor = CROUCH_MULT;
  const eng::Vec3 target(dir.x * SPEED * factor, 0.0f, dir.y * SPEED * factor);

  const float tl = glm::length(target), hl = glm::length(hvel_);
  // IVME applies when the goal is faster and not against the current motion. From (0, 0, -2) to
  // (0, 0, -4) the dot product is 8 and IVME is used; to (0, 0, 4) it is -8 and FREN brakes.
  const float rate = (tl > hl && glm::dot(target, hvel_) >= 0.0f) ? IVME : FREN;
  hvel_ += (target - hvel_) * ease(rate, delta);
  // The easing alone would creep toward zero without reaching it, so the last remainder is cut
  // off.
  if (tl == 0.0f && glm::length(hvel_) < 0.03f) hvel_ = eng::Vec3(0.0f);

  const float yw = yaw();
  const float c = std::cos(yw), s = std::sin(yw);
  // Turns the local velocity into world axes by the yaw. At a yaw of 90 degrees, forward (0, 0,
  // -1) becomes (-1, 0, 0).
  velocity.x = hvel_.x * c + hvel_.z * s;
  velocity.z = -hvel_.x * s + hvel_.z * c;
  if (is_on_floor()) velocity.y = 0.0f;
  else velocity.y -= gravity * static_cast<float>(delta);

  // Has to come after the velocity is set and before the move, since it trims the velocity of this
  // very step.
  _leash(delta);
  const eng::Vec3 before = get_global_position();
  move_and_slide(delta);
  _stuck_check(before, delta);

  // Uses the speed actually reached, not the one wished for, so walking against a wall does not
  // play a full stride or footsteps.
  const eng::Vec3 rv = get_real_velocity();
  const float norm = glm::length(eng::Vec2(rv.x, rv.z)) / SPEED;
  if (body) body->walk = norm;
  speed_ = std::min(norm, 1.5f);
}

// --- stuck recovery ---------------------------------------------------------------------------

void Player::_stuck_check(const eng::Vec3& before, double dt) {
  // Compares the distance covered with the distance wanted. Free movement records good positions,
  // and a long blockage leads to _kurtar.
  const float fdt = static_cast<float>(dt);
  cooldown_ = std::max(0.0f, cooldown_ - fdt);
  const eng::Vec3 now = get_global_position();
  const float step = glm::length(eng::Vec2(now.x - before.x, now.z - before.z));
  // A step this long is taken as a jump to a new place, which becomes the good position at once.
  if (step > 0.5f) {
    good_pos_ = now;
    good_known_ = true;
    stuck_t_ = 0.0f;
    return;
  }
  const float want = glm::length(hvel_);
  // Counts as blocked below 15 % of the expected way: wanting 2.0 at 60 steps a second expects
  // 0.033, so less than 0.005 is blocked.
  if (want > 0.5f && step < 0.15f * want * fdt) {
    stuck_t_ += fdt;
  } else {
    stuck_t_ = 0.0f;
    good_timer_ -= fdt;
    // Refreshed at most about every 0.3 s and only on the floor, so a spot in mid-air is not
    // recorded here.
    if (good_timer_ <= 0.0f && is_on_floor()) {
      good_timer_ = 0.3f;
      good_pos_ = now;
      good_known_ = true;
    }
    return;
  }
  if (stuck_t_ >= TAKILMA_SURE && cooldown_ <= 0.0f) {
    stuck_t_ = 0.0f;
    // Walking into a wall is no reason to move anybody.
    if (_gomulu_mu() || _her_yon_kapali()) {
      // The pause starts even if no free spot is found, so the costly search does not run again at
      // once.
      cooldown_ = 2.0f;
      _kurtar();
    }
  }
}

// Tests the capsule at its present height, so a crouched player fits where a standing one would
// not. Without a physics world every place counts as free.
bool Player::_kapsul_bos(const eng::Vec3& p) {
  eng::PhysicsWorld* w = eng::PhysicsWorld::of(this);
  if (!w || !capsule_) return true;
  eng::ShapeQuery q;
  auto probe = std::make_shared<eng::CapsuleShape3D>(capsule_->get_radius(), capsule_->get_height());
  q.shape = probe;
  // Raised by 0.02 so that resting on the floor does not read as an overlap.
  q.transform.origin = p + eng::Vec3(0.0f, capsule_->get_height() * 0.5f + 0.02f, 0.0f);
  q.margin = 0.0f;
  q.exclude = {get_instance_id()};
  q.collide_with_bodies = true;
  q.collide_with_areas = false;
  return w->intersect_shape(q, 1).empty();
}

bool Player::_gomulu_mu() { return !_kapsul_bos(get_global_position()); }

// Tries eight directions 45 degrees apart, 0.12 each. One open direction is enough to say the
// player can still walk out.
bool Player::_her_yon_kapali() {
  const eng::Transform3D from = get_global_transform();
  for (int i = 0; i < 8; ++i) {
    const float a = i * TAU / 8.0f;
    if (!test_move(from, eng::Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.12f)) return false;
  }
  return true;
}

// Casts from 0.6 above the point to 0.6 below it. Without a physics world the answer is no, the
// opposite of _kapsul_bos.
bool Player::_zemin_var(const eng::Vec3& p) {
  eng::PhysicsWorld* w = eng::PhysicsWorld::of(this);
  if (!w) return false;
  eng::RayQuery q;
  q.from = p + eng::Vec3(0.0f, 0.6f, 0.0f);
  q.to = p - eng::Vec3(0.0f, 0.6f, 0.0f);
  q.exclude = {get_instance_id()};
  return w->intersect_ray(q).has_value();
}

// Prefers the last good position if it is closer than 8 and free. Otherwise it searches rings of
// 16 points from the inside out, so the player is moved as little as possible.
void Player::_kurtar() {
  const eng::Vec3 at = get_global_position();
  std::optional<eng::Vec3> target;
  if (good_known_ && glm::length(good_pos_ - at) < 8.0f && _kapsul_bos(good_pos_)) target = good_pos_;
  if (!target) {
    static constexpr float RINGS[] = {0.15f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f, 1.3f, 1.6f};
    for (float r : RINGS) {
      for (int i = 0; i < 16 && !target; ++i) {
        const float a = i * TAU / 16.0f;
        const eng::Vec3 p = at + eng::Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        // Free space alone is not enough; without the floor test the player could be put over a
        // drop.
        if (_kapsul_bos(p) && _zemin_var(p)) target = p;
      }
      if (target) break;
    }
  }
  // No spot found: the player stays where it is, and a later stuck check may try again.
  if (!target) return;
  set_global_position(*target);
  velocity = eng::Vec3(0.0f);
  hvel_ = eng::Vec3(0.0f);
  ++kurtarma_;
}

// --- the rendered frame -----------------------------------------------------------------------

void Player::_process(double delta) {
  // The order matters: the look moves the head, the body is aligned to the head, and the hands
  // come last because they read the camera's final frame.
  _emote_clock(delta);
  _apply_look(delta);
  _camera_feel(delta);
  // Hands, handset and emote view need the body's skeleton.
  if (!hand_mod()) return;
  _align_body(delta);
  _push_tick(delta);
  _phone_steps(delta);
  _hands(delta);
}

void Player::_camera_feel(double dt) {
  if (!head) return;
  eng::Vec3 hp = head->get_position();
  if (seated || busy) {
    // A transition is moving the head itself here. Following its height makes the easing resume
    // from the real value, without a jump.
    eye_smooth_ = hp.y;
    bob_gain_ = 0.0f;
    hp.x = 0.0f;
  } else {
    eye_smooth_ += (eye_target_ - eye_smooth_) * ease(GOZ_HIZI, dt);
    const float gain_target = head_bob ? std::min(speed_, 1.3f) : 0.0f;
    bob_gain_ += (gain_target - bob_gain_) * ease(6.0f, dt);
    if (speed_ > 0.1f) {
      const float before = bob_t;
      // One full turn of the phase is one step: at speed_ 1 it takes ADIM_ARALIK seconds, at a
      // higher speed less.
      bob_t += static_cast<float>(dt) * speed_ * TAU / static_cast<float>(Sfx::ADIM_ARALIK);
      // One footstep each time the head is at its lowest, bob or no bob; none in the air.
      if (std::floor(bob_t / TAU) > std::floor(before / TAU) && is_on_floor()) {
        Sfx::adim_cal(footstep_player.get(), speed_, crouched);
        ++adim_;
      }
      // The sway spans two steps; keep the phase small without breaking either wave.
      if (bob_t > 2.0f * TAU * 64.0f) bob_t -= 2.0f * TAU * 64.0f;
    }
    // The minus cosine is lowest at whole turns of the phase, the same moment the footstep is
    // played.
    hp.y = eye_smooth_ - std::cos(bob_t) * BOB_DIKEY * bob_gain_;
    // Half the frequency, so the head leans to one side on one step and to the other on the next.
    hp.x = std::sin(bob_t * 0.5f) * BOB_YAN * bob_gain_;
  }
  head->set_position(hp);

  float target = 0.0f;
  // Looking down pushes the body back: nothing at -30 degrees, half at -53, all of ASAGI_GERI from
  // -76 on. _align_body uses the result.
  if (!seated && !emote_active) target = ASAGI_GERI * smooth01((pitch() / DEG + 30.0f) / -46.0f);
  asagi_ += (target - asagi_) * ease(12.0f, dt);

  _shake_tick(dt);
}

// Fades the shake with the square of the time left, so halfway through a quarter of the strength
// remains.
void Player::_shake_tick(double dt) {
  if (shake_left_ <= 0.0) return;
  shake_left_ = std::max(0.0, shake_left_ - dt);
  shake_phase_ += dt;
  float g = 0.0f;
  if (shake_left_ > 0.0 && shake_len_ > 0.0) {
    const float f = static_cast<float>(shake_left_ / shake_len_);
    g = shake_ * f * f;
  } else {
    // The tick that uses up the time still runs on with g = 0, which puts the camera offsets and
    // the roll back to zero. Later ticks return at the top.
    shake_ = 0.0f;
  }
  const float f = static_cast<float>(shake_phase_);
  if (camera) {
    // Two sines of unrelated frequency keep the motion from looking regular. Their weights add up
    // to 1, so the offset stays within g.
    camera->h_offset = (0.6f * std::sin(71.0f * f) + 0.4f * std::sin(113.0f * f + 1.7f)) * g;
    camera->v_offset = (0.6f * std::sin(83.0f * f + 0.6f) + 0.4f * std::sin(127.0f * f + 2.9f)) * g;
  }
  if (head) {
    eng::Vec3 r = head->get_rotation();
    // The roll is capped at 0.03 radians, however strong the shake.
    r.z = std::sin(37.0f * f + 0.3f) * std::min(0.25f * g, 0.03f);
    head->set_rotation(r);
  }
}

// Shifts the body each frame so that its animated head bone stays behind the eye, whatever the
// clip does with it. Does nothing if the skeleton or the bone is absent.
void Player::_align_body(double dt) {
  if (!body || !head) return;
  eng::Skeleton3D* skel = body->_skel.get();
  if (!skel) return;
  const int bone = skel->find_bone("mixamorig_Head");
  if (bone < 0) return;
  // Goes through world space because the bone pose is given in the skeleton's space, while the
  // head position is in the player's.
  const eng::Vec3 b = to_local(skel->to_global(skel->get_bone_global_pose(bone).origin));
  const eng::Vec3 hp = head->get_position();
  const float wanted_z = hp.z + EYE_BEHIND + shift_ + asagi_;
  // Capped at 1 so that a long frame cannot overshoot the goal.
  const float k = std::min(1.0f, 12.0f * static_cast<float>(dt));
  const float wide = emote_active ? 0.45f : 0.0f;
  eng::Vec3 p = body->get_position();
  // The limits keep the model near the capsule; emotes get 0.45 more because their clips travel
  // further.
  p.x = std::clamp(p.x + (0.0f - b.x) * k, -0.2f - wide, 0.2f + wide);
  p.z = std::clamp(p.z + (wanted_z - b.z) * k, -0.3f - wide, 0.3f + wide);
  body->set_position(p);

  _emote_view(dt);

  if (camera) {
    // Raises the camera when the model's head comes out above the eye: a bone at 1.2 with the eye
    // at 1.1 lifts it by 0.175, at most 0.3. drop_ has just been updated by _emote_view.
    const float lift = (seated || crouched) ? std::clamp(b.y + 0.075f - hp.y, 0.0f, 0.3f) : 0.0f;
    eng::Vec3 cp = camera->get_position();
    cp.y += (lift + drop_ - cp.y) * std::min(1.0f, 6.0f * static_cast<float>(dt));
    camera->set_position(cp);
  }
}

// --- layers -----------------------------------------------------------------------------------

void Player::_fp_layers(eng::Node* node, bool world_too) {
  // Puts visuals on the own camera's layer; lights and decals keep their masks. With world_too, as
  // for held items and the handset, the existing layers stay as well.
  each_node(node, [world_too](eng::Node* n) {
    auto* v = dynamic_cast<eng::VisualInstance3D*>(n);
    if (!v || dynamic_cast<eng::Light3D*>(n) || dynamic_cast<eng::Decal*>(n)) return;
    std::uint32_t m = v->get_layer_mask() | FP_LAYER;
    // A character's visuals sit on the character layer instead of the world one; the player's
    // own camera alone must see them, the tattoo layer stays.
    if (!world_too) m &= ~(WORLD_LAYER | CHAR_LAYER);
    v->set_layer_mask(m);
  });
}

// --- shakes -----------------------------------------------------------------------------------

void Player::sars(float strength, float seconds, bool vibrate) {
  if (strength <= 0.0f || seconds <= 0.0f) return;
  float remaining = 0.0f;
  if (shake_left_ > 0.0 && shake_len_ > 0.0) {
    const float f = static_cast<float>(shake_left_ / shake_len_);
    remaining = f * f;
  }
  // A new shake takes over only if it is at least as strong as what is left of the old one. A
  // shake of 0.10 at half time counts as 0.025, so 0.03 replaces it and 0.02 does not.
  if (strength >= shake_ * remaining) {
    shake_ = strength;
    shake_len_ = seconds;
    shake_left_ = seconds;
  }
  // The vibration depends on the strength asked for, even when the camera shake itself was
  // outweighed.
  if (vibrate) Titresim::vur(strength >= 0.1f ? "guclu" : strength >= 0.04f ? "orta" : "hafif");
}

// Falls off linearly: 0.2 at half the range shakes with 0.1. The early return also keeps a zero
// range out of the division.
void Player::sars_yakin(const eng::Vec3& point, float strength, float seconds, float range, bool vibrate) {
  const float d = glm::length(get_global_position() - point);
  if (d >= range) return;
  sars(strength * (1.0f - d / range), seconds, vibrate);
}

// --- poses and constants ----------------------------------------------------------------------

namespace {

// Fills one table row. The direction is given either by f or by at, a point to aim at; the unused
// one is nullopt.
Player::HandPose pose(const char* obj, eng::Vec3 p, std::optional<eng::Vec3> f, std::optional<eng::Vec3> at,
                      eng::Vec3 u, eng::Vec3 e, std::array<float, 5> c, float r) {
  Player::HandPose out;
  out.obj = obj;
  out.p = p;
  out.f = f;
  out.at = at;
  out.u = u;
  out.e = e;
  out.c = c;
  out.r = r;
  return out;
}

constexpr std::array<float, 5> GUN_GRIP{0.95f, 0.55f, 1.0f, 1.0f, 1.0f};

// The eased yaw difference wrapped into [-pi, pi).
float wrap_pi(float a) {
  // fmod keeps the sign, so negative results are shifted up by a turn. For example 4.0 becomes
  // about -2.283, the same angle the short way round.
  a = std::fmod(a + eng::PI<float>, TAU);
  if (a < 0.0f) a += TAU;
  return a - eng::PI<float>;
}

// Orthonormalized first, because a scaled basis would not convert to a valid rotation.
eng::Quat quat_of(const eng::Basis& b) { return glm::normalize(eng::basis_to_quat(eng::basis_orthonormalized(b))); }

// A node queued for deletion still exists until it is freed, but already counts as gone.
bool alive(const eng::Ref<eng::Node3D>& n) { return n && !n->is_queued_for_deletion(); }

}  // namespace

// Positions and directions are in camera space with -z ahead. p places the item's frame when obj
// is set, otherwise the palm. r is the easing rate that _hands uses for the pose.
const std::map<std::string, Player::HandPose> Player::HAND_POSES = {
    {"ahize", pose("ahize", {0.08f, -0.07f, 0.025f}, eng::Vec3(1.0f, 0.1f, -0.25f), std::nullopt, {0.15f, 0.7f, 0.6f},
                   {0.3f, -1.0f, 0.35f}, {0.6f, 0.8f, 0.85f, 0.85f, 0.85f}, 7.0f)},
    {"itme", pose("", {0.11f, -0.1f, -0.44f}, eng::Vec3(-0.05f, 1.0f, -0.25f), std::nullopt, {-1.0f, 0.0f, 0.0f},
                  {0.5f, -1.0f, 0.2f}, {0.1f, 0.1f, 0.12f, 0.15f, 0.18f}, 16.0f)},
    {"silah", pose("silah", {0.15f, -0.14f, -0.5f}, eng::Vec3(-0.1f, -0.2f, -1.0f), std::nullopt, {0.0f, 1.0f, 0.0f},
                   {0.35f, -1.0f, 0.1f}, GUN_GRIP, 8.0f)},
    {"sakak", pose("silah", {0.228f, -0.035f, -0.195f}, std::nullopt, eng::Vec3(0.075f, -0.03f, 0.018f),
                   {0.0f, 1.0f, 0.2f}, {1.0f, -0.3f, 0.3f}, GUN_GRIP, 6.0f)},
    {"c4", pose("c4", {-0.1f, -0.165f, -0.38f}, eng::Vec3(0.12f, 0.6f, -1.0f), std::nullopt, {0.0f, 1.0f, 0.6f},
                {-0.7f, -1.0f, 0.2f}, {0.25f, 0.7f, 0.75f, 0.8f, 0.85f}, 8.0f)},
};

// Emotes that hide the own body from the start; the others hide it only if _emote_view finds the
// model in the way.
const std::set<std::string> Player::EMOTE_HIDE_BODY = {
    "takla", "bayil", "kalk", "ninja", "tamir", "comel", "sandik", "super", "isaret", "dans",
    "tuh",   "telefon", "agla", "firlat", "zombi", "kasin", "odun", "it", "gozcu"};

// The distance each bone has to keep behind the camera during an emote, read by _clearance.
const std::vector<std::pair<std::string, float>> Player::EMOTE_CLEAR = {
    {"mixamorig_Neck", 0.13f},         {"mixamorig_Spine2", 0.07f},   {"mixamorig_LeftShoulder", 0.06f},
    {"mixamorig_RightShoulder", 0.06f}, {"mixamorig_LeftArm", 0.02f}, {"mixamorig_RightArm", 0.02f}};

// The least step back for these emotes, applied even when the bones would not demand it.
const std::map<std::string, float> Player::EMOTE_SHIFT = {
    {"boks", 0.12f}, {"yumruk", 0.12f}, {"selamla", 0.2f}, {"kiz", 0.25f}};

// --- looks and emotes -------------------------------------------------------------------------

void Player::set_look(const nlohmann::json& look) {
  if (!body) return;
  body->set_look(look);
  // The mirror dresses its twin from this.
  body->set_meta("look", body->look);
}

bool Player::_holds_node(int side) const { return alive(hands_[side == 0 ? 0 : 1].node); }

// A phone step in progress counts too, so no emote can start while the hand is still reaching or
// putting back.
bool Player::hands_full() const {
  return _holds_node(0) || _holds_node(1) || (held_handset && held_handset->is_visible()) || !phone_step.empty();
}

bool Player::can_emote() const { return !seated && !busy && !on_call && !hands_full(); }

void Player::_hide_body(bool on) {
  emote_hidden_ = on;
  if (body) body->set_fp_hide(on);
}

void Player::play_emote(const std::string& id) {
  if (!can_emote() || !body) return;
  // Stands up first; under a low ceiling toggle_crouch refuses and the player stays crouched.
  if (crouched) toggle_crouch();
  body->play_emote(id);
  if (body->emote != id) return;  // no such clip
  emote_active = true;
  emote_t_ = 0.0;
  // The reference is taken in the first frame that shows the clip, so the view starts from a turn
  // of zero.
  head_ref_taken_ = false;
  show_delay_ = 0.0f;
  const auto it = EMOTE_SHIFT.find(id);
  shift_floor_ = it != EMOTE_SHIFT.end() ? it->second : 0.0f;
  _hide_body(EMOTE_HIDE_BODY.count(id) > 0);
  pending_ = eng::Vec2(0.0f);
}

// The body may stay hidden for EMOTE_SHOW_DELAY longer, so the blend out of the clip is not seen
// from inside. _emote_clock counts that down and shows it again.
void Player::stop_emote() {
  emote_active = false;
  if (body) body->stop_emote();
  show_delay_ = EMOTE_SHOW_DELAY;
  emote_stopped.emit();
}

// The natural end and the cap tell nobody: the other side's model ends the emote by itself.
void Player::_emote_clock(double dt) {
  if (emote_active) {
    emote_t_ += dt;
    if (!body || body->emote.empty() || emote_t_ > EMOTE_CAP) {
      emote_active = false;
      show_delay_ = EMOTE_SHOW_DELAY;
    }
  } else if (emote_hidden_) {
    show_delay_ -= static_cast<float>(dt);
    if (show_delay_ <= 0.0f) _hide_body(false);
  }
}

// Lets the camera follow a damped part of the clip's head motion, and hides the body when it would
// get into view. Without a visible emote, all offsets ease back to zero.
void Player::_emote_view(double dt) {
  eng::Skeleton3D* skel = body ? body->_skel.get() : nullptr;
  if (!skel || !camera) return;
  const float fdt = static_cast<float>(dt);
  eng::Vec2 turn_target(0.0f);
  float drop_target = 0.0f;
  if (emote_active && !emote_hidden_) {
    const int hb = skel->find_bone("mixamorig_Head");
    if (hb >= 0) {
      const eng::Transform3D hx =
          get_global_transform().affine_inverse() * skel->get_global_transform() * skel->get_bone_global_pose(hb);
      const eng::Quat q = quat_of(hx.basis);
      if (!head_ref_taken_) {
        head_ref_taken_ = true;
        head_ref_rot_ = q;
        head_ref_y_ = hx.origin.y;
      }
      // The rotation from the reference pose to the present one, so only the change since the
      // start turns the camera.
      const eng::Vec3 e = eng::basis_to_euler(glm::mat3_cast(glm::normalize(q * glm::inverse(head_ref_rot_))));
      turn_target.x = std::clamp(EMOTE_TURN * e.x, -EMOTE_TURN_MAX, EMOTE_TURN_MAX);
      turn_target.y = std::clamp(EMOTE_TURN * e.y, -EMOTE_TURN_MAX, EMOTE_TURN_MAX);
      const float dy = hx.origin.y - head_ref_y_;
      // Downward motion may use the full limit, upward motion half of it.
      drop_target = std::clamp(EMOTE_DROP * dy, -EMOTE_DROP_MAX, EMOTE_DROP_MAX * 0.5f);
      if (dy < -EMOTE_DIP) _hide_body(true);
    }
    // Asked again because the dip test just above may have hidden the body.
    if (!emote_hidden_) {
      _clearance(*skel, dt);
      if (_arm_near(*skel)) _hide_body(true);
    }
  } else {
    shift_ = std::max(0.0f, shift_ - 0.8f * fdt);
  }
  const float k = ease(5.0f, dt);
  turn_ += (turn_target - turn_) * k;
  drop_ += (drop_target - drop_) * k;
  camera->set_rotation({turn_.x, turn_.y, 0.0f});
}

// Keeps the shoulders and neck behind the camera: the body steps back as far as it must.
void Player::_clearance(eng::Skeleton3D& skel, double dt) {
  // The camera looks along -z, so a positive z lies behind it. A neck at 0.05 with a clearance of
  // 0.13 needs 0.08 more; the largest need among the bones decides.
  const float fdt = static_cast<float>(dt);
  const eng::Transform3D to_cam = camera->get_global_transform().affine_inverse() * skel.get_global_transform();
  bool any = false;
  float need = -1e9f;
  for (const auto& [name, clearance] : EMOTE_CLEAR) {
    const int b = skel.find_bone(name);
    if (b < 0) continue;
    any = true;
    need = std::max(need, clearance - to_cam.xform(skel.get_bone_global_pose(b).origin).z);
  }
  if (!any) return;
  // Steps back quickly, up to 0.5 in total. The way forward is limited to 0.3 a second and to the
  // spare room, so the body does not swing back and forth.
  if (need > 0.0f) shift_ = std::min(0.5f, shift_ + need * std::min(1.0f, 14.0f * fdt));
  else shift_ = std::max(0.0f, shift_ - std::min(0.3f * fdt, -need));
  // Approaches the emote's own minimum at 1.5 a second instead of jumping to it.
  if (shift_ < shift_floor_) shift_ = std::min(shift_floor_, shift_ + 1.5f * fdt);
}

// Tests forearm, hand and middle finger and the midpoints between them, so an arm crossing the
// view between two joints is noticed as well. A point must be both close and inside the frustum.
bool Player::_arm_near(eng::Skeleton3D& skel) const {
  const eng::Transform3D sg = skel.get_global_transform();
  const eng::Transform3D cam = camera->get_global_transform();
  const eng::Transform3D to_cam = cam.affine_inverse();
  auto near = [&](const eng::Vec3& w) {
    return glm::length(to_cam.xform(w)) < ARM_NEAR && camera->is_position_in_frustum(w);
  };
  for (const char* side : {"mixamorig_Left", "mixamorig_Right"}) {
    std::optional<eng::Vec3> prev;
    for (const char* part : {"ForeArm", "Hand", "HandMiddle1"}) {
      const int b = skel.find_bone(std::string(side) + part);
      if (b < 0) continue;
      const eng::Vec3 w = sg.xform(skel.get_bone_global_pose(b).origin);
      if (near(w) || (prev && near((w + *prev) * 0.5f))) return true;
      prev = w;
    }
  }
  return false;
}

// --- hands ------------------------------------------------------------------------------------

AimMod* Player::hand_mod() {
  ModelBody* b = body.get();
  eng::Skeleton3D* skel = b ? b->_skel.get() : nullptr;
  if (!skel || skel->is_queued_for_deletion()) return nullptr;
  // The cached modifier is kept only while it hangs on the current skeleton; a rebuilt body fails
  // this test and takes the slower path below.
  if (AimMod* m = mod_.get(); m && !m->is_queued_for_deletion() && m->get_parent() == skel) return m;
  AimMod* m = AimMod::of_body(b);
  if (!m || m->get_parent() != skel) return nullptr;
  mod_ = m;
  // A fresh skeleton means a fresh build: the whole body goes back on the own camera's layer,
  // once now and once more after the build's head and body props have landed at the end of its
  // frame.
  _fp_layers(b, false);
  // The deferred call holds a Ref and tests it, as the body may be replaced before it runs.
  eng::Ref<ModelBody> ref = b;
  call_deferred([ref] {
    if (ref) _fp_layers(ref.get(), false);
  });
  return m;
}

// A name not in the table, such as the empty one, clears the goal, and _hands then fades the hand
// back to the animation.
void Player::set_hand_pose(int side, const std::string& name) {
  Hand& h = hands_[side == 0 ? 0 : 1];
  const auto it = HAND_POSES.find(name);
  if (it == HAND_POSES.end()) {
    h.want.reset();
    h.want_name.clear();
    return;
  }
  h.want = it->second;
  h.want_name = name;
}

void Player::set_hand_pose(int side, const HandPose& p) {
  Hand& h = hands_[side == 0 ? 0 : 1];
  h.want = p;
  // Without a name, _push_tick cannot mistake this pose for its own "itme" and clear it.
  h.want_name.clear();
}

// Takes no ownership: the node stays with its parent, and null merely empties the hand.
void Player::hold_item(int side, eng::Node3D* node, const eng::Transform3D& offset) {
  Hand& h = hands_[side == 0 ? 0 : 1];
  if (node && emote_active) stop_emote();
  if (node) _fp_layers(node, true);
  h.node = node;
  h.offset = offset;
}

// This form takes ownership by making the node a child of the player, then holds it as above.
eng::Node3D* Player::hold_item(int side, std::unique_ptr<eng::Node3D> node, const eng::Transform3D& offset) {
  eng::Node3D* raw = node ? add_child(std::move(node)) : nullptr;
  hold_item(side, raw, offset);
  return raw;
}

// Falls back to the camera's frame, then to the player's, while no skeleton is ready.
eng::Transform3D Player::hand_frame(int side) {
  if (AimMod* m = hand_mod()) return m->frame(side);
  return camera ? camera->get_global_transform() : get_global_transform();
}

// Keeps an eased state per hand in camera space, so the hands follow the view without lag, and
// converts it to world space for the modifier at the end.
void Player::_hands(double dt) {
  AimMod* mod = mod_.get();
  if (!mod || !camera) return;
  eng::Transform3D C = camera->get_global_transform();
  C.basis = eng::basis_orthonormalized(C.basis);
  const eng::Transform3D to_cam = C.affine_inverse();
  // A breathing bob of about 3 s.
  const float breath = 0.003f * static_cast<float>(std::sin(0.0021 * static_cast<double>(eng::ticks_msec())));
  for (int side = 0; side < 2; ++side) {
    Hand& h = hands_[side];
    // An emote suspends the goal without clearing it, so the pose returns when the emote ends.
    const HandPose* want = (emote_active || !h.want) ? nullptr : &*h.want;
    const float k = ease(want ? want->r : 7.0f, dt);
    if (want) {
      eng::Vec3 p = want->p.value_or(eng::Vec3(0.15f, -0.2f, -0.35f));
      eng::Vec3 f = want->f.value_or(eng::Vec3(0.0f, 0.0f, -1.0f));
      eng::Vec3 u = want->u.value_or(eng::Vec3(0.0f, 1.0f, 0.0f));
      // Three sources for the goal, in order of precedence: a world frame to grip, a world point
      // to aim at, or a point relative to the camera.
      if (want->wxf) {
        eng::Transform3D l = to_cam * *want->wxf;
        l.basis = eng::basis_orthonormalized(l.basis);
        p = l.origin;
        f = -l.basis[2];
        u = l.basis[1];
      } else if (want->aim_at) {
        const eng::Vec3 t = to_cam.xform(*want->aim_at);
        const eng::Vec3 base(0.13f, -0.15f, 0.0f);
        const eng::Vec3 d = t - base;
        // Places the hand on the line from a point near the shoulder toward the target. A target
        // straight ahead of that point with a reach of 0.5 gives (0.13, -0.15, -0.5). A target on
        // the point itself falls back to straight ahead.
        p = base + want->reach * (glm::length(d) > 1e-6f ? glm::normalize(d) : eng::Vec3(0.0f, 0.0f, -1.0f));
        p.x = std::clamp(p.x, 0.12f, 0.24f);
        p.y = std::clamp(p.y, -0.24f, -0.1f);
        p.z = std::min(p.z, -0.4f);
        // Taken after the clamps, so the hand still points at the target from where it really ends
        // up.
        f = t - p;
      } else if (want->at) {
        f = *want->at - p;
      }
      // Shares the phase of the head's bob, so hands and view move in step, scaled by the walking
      // speed.
      p += eng::Vec3(0.01f * std::sin(bob_t * 0.5f), 0.012f * std::abs(std::cos(bob_t * 0.5f)), 0.0f) * speed_;
      p.y += breath;
      const eng::Basis rot = AimMod::_basis(f, u);
      if (h.w < 0.02f) {
        // Coming in: start at the goal and fade in rather than sweep across the view.
        h.xf = {rot, p};
        h.e = want->e;
        h.obj = want->obj;
      }
      if (h.obj != want->obj) {
        // Same palm, other item frame: the hand does not jump.
        if (!h.obj.empty()) h.xf = AimMod::hand_for_item(h.xf, h.obj, side);
        if (!want->obj.empty()) h.xf = h.xf * AimMod::item_offset(want->obj, side);
        h.obj = want->obj;
      }
      // The quaternion blend keeps the basis a pure rotation; blending matrix entries would shear
      // it.
      h.xf.basis = glm::mat3_cast(glm::normalize(glm::slerp(quat_of(h.xf.basis), quat_of(rot), k)));
      h.xf.origin += (p - h.xf.origin) * k;
      h.e += (want->e - h.e) * k;
      for (int i = 0; i < 5; ++i) h.c[i] += (want->c[i] - h.c[i]) * k;
    }
    h.w += ((want ? 1.0f : 0.0f) - h.w) * k;
    // Cuts off the tail of the fade, so an idle hand reaches a weight of exactly zero.
    if (!want && h.w < 0.01f) h.w = 0.0f;

    // While obj is set, xf describes the item and not the palm, so it is converted before it goes
    // to the modifier.
    const eng::Transform3D palm = h.obj.empty() ? h.xf : AimMod::hand_for_item(h.xf, h.obj, side);
    mod->set_hand(side, h.w, C.xform(palm.origin), C.basis * -palm.basis[2], C.basis * palm.basis[1], C.basis * h.e,
                  std::vector<float>(h.c.begin(), h.c.end()));
    if (!alive(h.node)) h.node = nullptr;
    mod->hold(side, h.node.get(), h.offset);
  }
  // Has to follow the loop, which has just assigned hand 1 its own node or null. An item in that
  // hand takes precedence over the handset.
  if (held_handset && held_handset->is_visible() && !_holds_node(1))
    mod->hold(1, held_handset.get(), AimMod::item_offset("ahize", 1));
}

// --- position transitions ---------------------------------------------------------------------

std::shared_ptr<eng::Tween> Player::_gecis() {
  // Finished tweens are dropped here so the list does not grow. The live ones stay listed so that
  // _gecisleri_kes can stop them.
  std::erase_if(gecisler_, [](const std::shared_ptr<eng::Tween>& t) { return !t || !t->is_valid(); });
  auto tw = create_tween();
  tw->set_parallel(true);
  tw->set_trans(eng::Trans::SINE);
  tw->set_ease(eng::Ease::IN_OUT);
  gecisler_.push_back(tw);
  return tw;
}

// Starts a numbered move from the present position. A newer move makes the older one's steps
// ineffective, so two tweens never pull at the position together. The tweener is returned so the
// caller can add a delay.
eng::PropertyTweener<float>* Player::_konum_gecis(const std::shared_ptr<eng::Tween>& tw, const eng::Vec3& to,
                                                  double t) {
  const int number = ++gecis_no_;
  const eng::Vec3 from = get_global_position();
  son_konum_ = from;
  eng::Ref<Player> self = this;
  return tw->tween_method<float>(
      [self, from, to, number](const float& k) {
        if (Player* p = self.get()) p->_konum_adim(from, to, number, k);
      },
      0.0f, 1.0f, t);
}

void Player::_konum_adim(const eng::Vec3& from, const eng::Vec3& to, int number, float k) {
  // A newer move or a cut has taken over; the rest of that old tween, its callbacks included,
  // still runs.
  if (number != gecis_no_) return;
  // Moved by something else (a mode's teleport): this and every older position step stop.
  if (son_konum_ && glm::length(get_global_position() - *son_konum_) > 0.6f) {
    ++gecis_no_;
    return;
  }
  const eng::Vec3 at = from + (to - from) * k;
  set_global_position(at);
  son_konum_ = at;
}

// Killing the tweens also skips their closing callbacks, so the caller has to restore flags such
// as busy and the collider itself.
void Player::_gecisleri_kes() {
  for (auto& t : gecisler_)
    if (t && t->is_valid()) t->kill();
  gecisler_.clear();
  ++gecis_no_;
  son_konum_.reset();
}

// Picks the equivalent angle nearest to the present yaw: from 3.0 to -3.0 it returns about 3.283,
// a turn of 0.283 instead of 6.
float Player::_turn_to(float y) const { return yaw() + wrap_pi(y - yaw()); }

void Player::_set_eye_height(float y) {
  if (!head) return;
  eng::Vec3 hp = head->get_position();
  hp.y = y;
  head->set_position(hp);
}

// --- seat and push ----------------------------------------------------------------------------

void Player::sit(const eng::Vec3& seat, float yaw_to) {
  // Emote and crouch have to end before seated and busy are set, because toggle_crouch refuses
  // once they are.
  if (emote_active) stop_emote();
  if (crouched) toggle_crouch();
  Sfx::tek(this, "koltuk_otur", -6.0f);
  seated = true;
  busy = true;
  // The capsule would collide with the seat; it stays off until stand has finished or reset_state
  // runs.
  if (col) col->set_disabled(true);
  hvel_ = eng::Vec3(0.0f);
  velocity.x = velocity.z = 0.0f;
  pending_ = eng::Vec2(0.0f);
  // Holds back the model's seated pose for the first 0.25 s, while the body is still on its way.
  sitting_ = true;

  eng::Ref<Player> self = this;
  auto tw = _gecis();
  _konum_gecis(tw, seat, 0.7);
  tw->tween_property<float>([this] { return yaw(); }, [this](const float& y) { set_rotation({0.0f, y, 0.0f}); },
                            _turn_to(yaw_to), 0.6);
  tw->tween_property<float>([this] { return eye(); }, [this](const float& y) { _set_eye_height(y); },
                            EYE_SEAT - 0.025f, 0.62)
      ->set_trans(eng::Trans::CUBIC)
      ->set_delay(0.08);
  tw->tween_property<float>([this] { return pitch(); }, [this](const float& a) { set_pitch(a); }, -4.0f * DEG, 0.7);
  tw->tween_callback([self] {
      if (self) self->sitting_ = false;
    })->set_delay(0.25);
  tw->chain();
  tw->tween_property<float>([this] { return eye(); }, [this](const float& y) { _set_eye_height(y); }, EYE_SEAT, 0.16)
      ->set_ease(eng::Ease::OUT);
  tw->chain();
  tw->tween_callback([self] {
    if (self) self->busy = false;
  });
}

void Player::stand(const eng::Vec3& to) {
  busy = true;
  sitting_ = false;
  // The model leaves its seated pose now, while seated stays set until the end and keeps normal
  // movement off.
  rising_ = true;
  pending_ = eng::Vec2(0.0f);
  Sfx::tek(this, "koltuk_kalk", -6.0f);
  eng::Ref<Player> self = this;
  auto tw = _gecis();
  tw->tween_property<float>([this] { return eye(); }, [this](const float& y) { _set_eye_height(y); }, EYE_STAND, 0.55)
      ->set_trans(eng::Trans::CUBIC);
  // With the delay this ends at 0.62 s, later than the eye. Only then does the callback below turn
  // the collider back on, clear of the seat.
  _konum_gecis(tw, to, 0.5)->set_delay(0.12);
  tw->chain();
  tw->tween_callback([self] {
    Player* p = self.get();
    if (!p) return;
    if (p->col) p->col->set_disabled(false);
    p->seated = false;
    p->busy = false;
    p->rising_ = false;
  });
}

// Ignored during a call or with an item in that hand, as it would take over the hand's pose.
void Player::push() {
  if (on_call || _holds_node(1)) return;
  set_hand_pose(1, "itme");
  push_t_ = 0.42f;
}

void Player::_push_tick(double dt) {
  if (push_t_ <= 0.0f) return;
  push_t_ = std::max(0.0f, push_t_ - static_cast<float>(dt));
  // Another pose may have been set since the push began; then it is left alone.
  if (push_t_ > 0.0f || hands_[1].want_name != "itme") return;
  set_hand_pose(1, on_call ? "ahize" : "");
}

// --- the telephone handset --------------------------------------------------------------------

void Player::_build_handset() {
  auto* holder = make_child<eng::Node3D>("TutulanAhize");
  eng::Node3D* model = Telefon::handset(holder);
  model->set_scale(eng::Vec3(Telefon::SCALE));
  // The cord hangs on a marker straight under the holder, where the cell looks for it.
  if (auto* end = dynamic_cast<eng::Node3D*>(model->find_child("kablo_ucu", false))) {
    // Computed before the node is taken out. The holder's transform cancels out below, leaving
    // model times end, so the marker keeps its place and scale under the new parent.
    const eng::Transform3D at = holder->get_transform().affine_inverse() * model->get_transform() * end->get_transform();
    // Ownership passes from the model to the holder; the cast restores the type that remove_child
    // gave up.
    std::unique_ptr<eng::Node> moved = model->remove_child(end);
    auto* e = holder->add_child(std::unique_ptr<eng::Node3D>(static_cast<eng::Node3D*>(moved.release())));
    e->set_transform(holder->get_transform() * at);
  }
  _fp_layers(holder, true);
  holder->set_visible(false);
  held_handset = holder;
}

// Begins the call: picks a standing place, moves there if needed and sends the hand to the hook.
// _phone_steps carries on from "uzan".
void Player::lift_handset(Cell* cell) {
  if (!cell) return;
  if (on_call && phone_cell.get() == cell) return;
  if (emote_active) stop_emote();
  phone_cell = cell;
  on_call = true;
  phone_step = "uzan";
  tel_t_ = 0.0;
  if (held_handset) held_handset->set_visible(false);

  const eng::Transform3D h = cell->handset_rest_world();
  eng::Vec3 n = -cell->get_global_transform().basis[0];
  n.y = 0.0f;
  n = glm::length(n) > 1e-6f ? glm::normalize(n) : eng::Vec3(-1.0f, 0.0f, 0.0f);
  const eng::Vec3 a = glm::cross(n, eng::Vec3(0.0f, 1.0f, 0.0f));
  // With n = (-1, 0, 0), a is (0, 0, -1) and the player faces (1, 0, -1), a yaw of -45 degrees.
  // The spot then lies 0.56 out from the handset along n and pay to the side, along +z.
  const eng::Vec3 face = glm::normalize(a - n);
  const float face_yaw = std::atan2(-face.x, -face.z);

  const eng::Vec3 here = get_global_position();
  eng::Vec3 spot = here;
  // Takes the first of three distances where the capsule fits; if none does, the player stays
  // where it is.
  for (float pay : {0.42f, 0.52f, 0.64f}) {
    eng::Vec3 s = h.origin + 0.56f * n - pay * a;
    s.y = here.y;
    if (_kapsul_bos(s)) {
      spot = s;
      break;
    }
  }
  if (!seated && (glm::length(spot - here) > 0.3f || std::abs(wrap_pi(face_yaw - yaw())) > 0.5f)) {
    busy = true;
    auto tw = _gecis();
    _konum_gecis(tw, spot, 0.32);
    tw->tween_property<float>([this] { return yaw(); }, [this](const float& y) { set_rotation({0.0f, y, 0.0f}); },
                              _turn_to(face_yaw), 0.32);
    tw->tween_property<float>([this] { return pitch(); }, [this](const float& v) { set_pitch(v); }, -12.0f * DEG,
                              0.32);
    // Starts the clock early by roughly the length of the move, so the hand closes on the handset
    // about 0.64 s after the call to this method.
    tel_t_ = -0.3;
  }

  HandPose reach;
  reach.obj = "ahize";
  // A world frame, so the hand stays aimed at the hook while the player is still moving.
  reach.wxf = h;
  reach.e = {0.8f, -1.0f, 0.3f};
  reach.c = {0.25f, 0.3f, 0.3f, 0.3f, 0.3f};
  reach.r = 11.0f;
  set_hand_pose(1, reach);
}

// Advances the timed stages: "uzan" reaches for the handset, "kulak" holds it at the ear with
// nothing left to time, and "birak" puts it back.
void Player::_phone_steps(double dt) {
  if (phone_step.empty()) return;
  tel_t_ += dt;
  Cell* cell = phone_cell.get();
  if (phone_step == "uzan") {
    if (tel_t_ >= 0.0) busy = false;
    if (tel_t_ <= 0.34) return;
    phone_step = "kulak";
    if (held_handset) {
      held_handset->set_visible(true);
      // Starts exactly where the hand grips.
      if (AimMod* m = mod_.get()) held_handset->set_global_transform(m->frame(1) * AimMod::item_offset("ahize", 1));
    }
    // The wall handset is switched over in the same frame the held one appears, so there are not
    // two to be seen.
    if (cell) cell->set_handset_lifted(true, held_handset.get());
    set_hand_pose(1, "ahize");
    if (!seated && cell) {
      eng::Vec3 n = -cell->get_global_transform().basis[0];
      n.y = 0.0f;
      if (glm::length(n) > 1e-6f) n = glm::normalize(n);
      auto tw = _gecis();
      tw->set_ease(eng::Ease::OUT);
      // Moves 0.32 out from the wall once the handset is taken.
      _konum_gecis(tw, get_global_position() + 0.32f * n, 0.55);
    }
  } else if (phone_step == "birak") {
    // Waits for the hand to reach the hook before the held handset disappears and the wall one
    // returns.
    if (tel_t_ <= 0.36) return;
    phone_step.clear();
    if (held_handset) held_handset->set_visible(false);
    if (cell) cell->set_handset_lifted(false);
    set_hand_pose(1, "");
  }
}

// Ends the call in one of three ways: nothing was lifted yet, the handset slips from the hand, or
// the hand puts it back. Does nothing without a call.
void Player::hang_up_handset(bool slip) {
  if (!on_call) return;
  on_call = false;
  line_tone("");
  Cell* cell = phone_cell.get();
  auto free_hand = [this] {
    if (held_handset) held_handset->set_visible(false);
    set_hand_pose(1, "");
    phone_step.clear();
  };
  if (!cell) return free_hand();
  if (phone_step == "uzan") {
    // The hand never took it: the wall handset is still on its hook.
    phone_step.clear();
    busy = false;
    set_hand_pose(1, "");
    return;
  }
  const eng::Transform3D h = cell->handset_rest_world();
  const eng::Vec3 d = get_global_position() - h.origin;
  // Putting it back needs a standing player closer than 1.0, measured horizontally. Otherwise the
  // handset drops from where it is now.
  if (slip || glm::length(eng::Vec2(d.x, d.z)) >= 1.0f || seated) {
    cell->slip_handset(held_handset ? held_handset->get_global_transform() : h);
    return free_hand();
  }
  // phone_cell stays set, because _phone_steps still needs it to hang up the wall handset.
  phone_step = "birak";
  tel_t_ = 0.0;
  HandPose back;
  back.obj = "ahize";
  back.wxf = h;
  back.e = {0.8f, -1.0f, 0.3f};
  back.c = {0.6f, 0.8f, 0.85f, 0.85f, 0.85f};
  back.r = 10.0f;
  set_hand_pose(1, back);
}

// An empty id stops the tone; any other id replaces the one playing.
void Player::line_tone(const std::string& id) {
  eng::AudioStreamPlayer* lp = line_player.get();
  if (!lp) return;
  if (id.empty()) {
    lp->stop();
    return;
  }
  lp->set_stream(Telefon::sound(id));
  lp->play();
}

// Slows the player as the cord tightens, judged by where this step would lead and not by the
// present position. The reach itself is exempt.
void Player::_leash(double dt) {
  cord_tension = 0.0f;
  Cell* cell = phone_cell.get();
  if (!on_call || !cell || phone_step == "uzan") return;
  const eng::Vec3 hook = cell->handset_rest_world().origin;
  const eng::Vec3 next = get_global_position() + velocity * static_cast<float>(dt);
  const eng::Vec2 off(next.x - hook.x, next.z - hook.z);
  const float d = glm::length(off);
  if (d <= LEASH_SOFT) return;
  cord_tension = std::clamp((d - LEASH_SOFT) / (LEASH_HARD - LEASH_SOFT), 0.0f, 1.0f);
  const eng::Vec2 r = off / d;
  const float out = velocity.x * r.x + velocity.z * r.y;
  // Trims the outward part alone, so walking along or back stays free. Halfway between the two
  // limits half the outward speed is kept, and never less than 12 %.
  if (out > 0.0f) {
    const float keep = std::clamp(1.0f - cord_tension, 0.12f, 1.0f);
    velocity.x -= r.x * out * (1.0f - keep);
    velocity.z -= r.y * out * (1.0f - keep);
  }
  // Only reports the overstretch; ending the call is up to whoever listens.
  if (d > LEASH_HARD) cord_snapped.emit();
}

// --- reset ------------------------------------------------------------------------------------

void Player::reset_state() {
  // Comes first, since a transition left running could move the player or change the flags after
  // the reset.
  _gecisleri_kes();
  if (emote_active || (body && !body->emote.empty())) stop_emote();
  // Cleared before the crouch is undone further down, as toggle_crouch does nothing while either
  // flag is set.
  seated = false;
  busy = false;
  if (col) col->set_disabled(false);
  if (crouched) toggle_crouch();
  eye_target_ = EYE_STAND;
  // Setting the smoothed height along with the target makes the view stand up at once instead of
  // easing.
  eye_smooth_ = EYE_STAND;
  if (head) {
    head->set_position({0.0f, EYE_STAND, head->get_position().z});
    head->set_rotation(eng::Vec3(0.0f));
  }
  hvel_ = eng::Vec3(0.0f);
  pending_ = eng::Vec2(0.0f);
  shake_left_ = 0.0;
  shake_ = 0.0f;
  sitting_ = rising_ = false;
  if (camera) {
    // With shake_left_ at zero _shake_tick returns early and would leave the last offset standing,
    // so it is cleared here.
    camera->h_offset = 0.0f;
    camera->v_offset = 0.0f;
  }
  for (int side = 0; side < 2; ++side) {
    // Clears the pose goals, but an item that still exists stays in its hand.
    set_hand_pose(side, "");
    if (!alive(hands_[side].node)) hands_[side].node = nullptr;
  }
}
