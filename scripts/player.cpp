/*
 * Moves the local player in the physics step and shapes what the camera shows in the rendered
 * frame. In physics, stick or keys become a smoothed local velocity, hvel_, which is turned by the
 * yaw and slid through the world; the motion that results feeds the stuck check and speed_. The
 * frame step uses speed_ for head bob and footsteps, spends the pending look, and then pulls the
 * body model under the eye. The flags seated, busy and emote_active hold back both paths, and
 * operations that change them depend on order, since toggle_crouch refuses while seated or busy.
 */
#include "scripts/player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/anim/skeleton.h"
#include "engine/audio/audio_player.h"
#include "engine/core/math_constants.h"
#include "engine/input/input.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_settings.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/light3d.h"
#include "engine/render/visual_instance.h"
#include "scripts/cell.h"
#include "scripts/model_body.h"
#include "scripts/sfx.h"
#include "scripts/titresim.h"

namespace {

constexpr float TAU = 2 * eng::PI<float>;
constexpr float DEG = eng::PI<float> / 180.0f;

// A cubic ramp, flat at both ends. The clamp lets callers pass values outside 0 to 1: -0.4 gives
// 0, 0.25 gives 0.156, 0.5 gives 0.5 and 3 gives 1.
float smooth01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The fraction a smoothed value moves toward its target this frame.
float ease(float rate, double dt) { return 1.0f - static_cast<float>(std::exp(-rate * dt)); }

void each_node(eng::Node* n, const std::function<void(eng::Node*)>& fn) {
  if (!n) return;
  fn(n);
  for (eng::Node* c : n->get_children()) each_node(c, fn);
}

}  // namespace

Player::Player() {
  set_name("Player");
  floor_snap_length = 0.2f;
  wall_min_slide_angle = 4.0f * DEG;
  safe_margin = 0.01f;
  gravity = eng::PhysicsSettings::gravity();

  capsule_ = std::make_shared<eng::CapsuleShape3D>(CAPSULE_R, CAPSULE_H);
  auto* c = make_child<eng::CollisionShape3D>(capsule_);
  c->set_name("Kapsul");
  // The capsule is centred on its own origin, so raising it by half its height, 0.85 for 1.7, puts
  // the feet at the player's origin.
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
  steps->set_max_polyphony(2);
  steps->set_stream(Sfx::adim_sesi(false, "beton"));
  footstep_player = steps;
}

void Player::_ready() {
  if (camera) camera->make_current();
}

// --- look -------------------------------------------------------------------------------------

float Player::pitch() const { return head ? head->get_rotation().x : 0.0f; }

void Player::set_pitch(float p) {
  if (!head) return;
  eng::Vec3 r = head->get_rotation();
  // Only x changes here: z carries the shake roll from _shake_tick and must survive a look.
  r.x = p;
  head->set_rotation(r);
}

// Input is only collected here and _apply_look spends it over the next frames. With the default
// factors, 100 pixels to the right add 0.5 radians.
void Player::look(eng::Vec2 delta_px, float sens) {
  if (busy || emote_active) return;
  const eng::Vec2 a = delta_px * sens * sensitivity;
  pending_.x += a.x;
  // Clamped so that applying all that is pending never leaves the pitch limits.
  const float p = pitch();
  // The pitch loses y when it is applied, which turns the limits round: at a pitch of 70 degrees,
  // pending y may lie between -5 (up to 75) and 146 (down to -76).
  pending_.y = std::clamp(pending_.y + a.y, p - PITCH_MAX, p - PITCH_MIN);
}

void Player::_apply_look(double dt) {
  if (pending_.x == 0.0f && pending_.y == 0.0f) return;
  // What was pending before the player got busy is dropped, or the view would turn by itself
  // afterwards.
  if (busy || emote_active) {
    pending_ = eng::Vec2(0.0f);
    return;
  }
  eng::Vec2 a = pending_;
  // A frame of 16 ms applies about 63 % of what is pending. A rest of 0.0004 radians or less goes
  // in whole, so pending_ reaches exact zero and the early return takes effect.
  if (std::abs(a.x) + std::abs(a.y) > 0.0004f) a *= 1.0f - static_cast<float>(std::exp(-dt / BAKIS_YUMUSAK));
  pending_ -= a;
  eng::Vec3 r = get_rotation();
  r.y -= a.x;
  // The player node turns about y alone; the pitch sits on the head, so the capsule stays upright.
  set_rotation({0.0f, r.y, 0.0f});
  set_pitch(std::clamp(pitch() - a.y, PITCH_MIN, PITCH_MAX));
}

// --- stick shaping ----------------------------------------------------------------------------

eng::Vec2 Player::_joystick(eng::Vec2 v) {
  // The length past the dead zone is stretched to 0..1 and mapped to a share of the speed, which
  // starts at 0.25, climbs to 0.45 over the slow band and is 1 from 0.72 on. A stick length of
  // 0.53 gives y = 0.5 and a share of about 0.43.
  const float m = glm::length(v);
  if (m <= OLU_BOLGE) return eng::Vec2(0.0f);
  const float y = std::min(1.0f, (m - OLU_BOLGE) / (1.0f - OLU_BOLGE));
  float h;
  if (y < YAVAS_ESIK) {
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

void Player::_set_capsule(float h) {
  // Height and centre change together so that the feet stay where they are.
  if (capsule_) capsule_->set_height(h);
  if (col) col->set_position({0.0f, h * 0.5f, 0.0f});
}

// Under a low ceiling the player may go down but not up again. The capsule changes at once, while
// the eye only gets a new target that _camera_feel eases toward.
void Player::toggle_crouch() {
  if (seated || busy) return;
  if (crouched && alcak_tavan) return;
  crouched = !crouched;
  if (body) body->crouched = crouched;
  eye_target_ = crouched ? EYE_CROUCH : EYE_STAND;
  _set_capsule(crouched ? CAPSULE_H_CROUCH : CAPSULE_H);
}

// --- the physics step -------------------------------------------------------------------------

void Player::_physics_process(double delta) {
  if (body) body->seated = seated;
  const eng::Vec2 keys = _keys();
  // Movement input ends an emote. The flag is cleared before the signal, so listeners find the
  // emote over, and the same step goes on to walk unless the player is seated or busy.
  if (emote_active && (glm::length(move_input) > 0.15f || glm::length(keys) > 0.1f)) {
    if (body) body->stop_emote();
    emote_active = false;
    emote_stopped.emit();
  }
  if (seated || busy || emote_active) {
    velocity = eng::Vec3(0.0f);
    hvel_ = eng::Vec3(0.0f);
    speed_ = 0.0f;
    if (body) body->walk = 0.0f;
    return;
  }

  eng::Vec2 dir = _joystick(move_input);
  if (keys.x != 0.0f || keys.y != 0.0f) dir = keys;
  // Crouching beats running: the walking speed of 2.4 becomes 4.56 in a run and 1.2 when crouched,
  // even with sprint held.
  float factor = ((sprint || eng::Input::singleton().is_action_pressed("kos")) && !crouched) ? RUN_MULT : 1.0f;
  if (crouched) factor = CROUCH_MULT;
  const eng::Vec3 target(dir.x * SPEED * factor, 0.0f, dir.y * SPEED * factor);

  const float tl = glm::length(target), hl = glm::length(hvel_);
  // The gentler rate is for speeding up without turning back; slowing, stopping and reversing use
  // the brake rate. At 60 steps a second they close about 14 % and 26 % of the gap per step.
  const float rate = (tl > hl && glm::dot(target, hvel_) >= 0.0f) ? IVME : FREN;
  hvel_ += (target - hvel_) * ease(rate, delta);
  if (tl == 0.0f && glm::length(hvel_) < 0.03f) hvel_ = eng::Vec3(0.0f);

  const float yw = yaw();
  const float c = std::cos(yw), s = std::sin(yw);
  // Turns the local vector into the world: at a yaw of 90 degrees, forward (0, 0, -1) becomes (-1,
  // 0, 0).
  velocity.x = hvel_.x * c + hvel_.z * s;
  velocity.z = -hvel_.x * s + hvel_.z * c;
  if (is_on_floor()) velocity.y = 0.0f;
  else velocity.y -= gravity * static_cast<float>(delta);

  const eng::Vec3 before = get_global_position();
  move_and_slide(delta);
  _stuck_check(before, delta);

  const eng::Vec3 rv = get_real_velocity();
  // Measured from the motion after the slide and not from the wish, so pushing against a wall does
  // not count as walking. The result is a share of SPEED: the model gets it whole, speed_ stops at
  // 1.5.
  const float norm = glm::length(eng::Vec2(rv.x, rv.z)) / SPEED;
  if (body) body->walk = norm;
  speed_ = std::min(norm, 1.5f);
}

// --- stuck recovery ---------------------------------------------------------------------------

void Player::_stuck_check(const eng::Vec3& before, double dt) {
  const float fdt = static_cast<float>(dt);
  cooldown_ = std::max(0.0f, cooldown_ - fdt);
  const eng::Vec3 now = get_global_position();
  const float step = glm::length(eng::Vec2(now.x - before.x, now.z - before.z));
  // No walk covers half a metre in one step (a run at 60 steps a second makes 0.076), so the place
  // arrived at is simply taken as good.
  if (step > 0.5f) {
    good_pos_ = now;
    good_known_ = true;
    stuck_t_ = 0.0f;
    return;
  }
  const float want = glm::length(hvel_);
  // Stuck means wanting to move but covering less than 15 % of the wanted distance: at 2.4 and 60
  // steps a second, under 6 mm per step.
  if (want > 0.5f && step < 0.15f * want * fdt) {
    stuck_t_ += fdt;
  } else {
    stuck_t_ = 0.0f;
    good_timer_ -= fdt;
    // The timer runs only in steps that are not stuck, so this branch stores a place on the floor
    // at most every 0.3 seconds and none while jammed.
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
      cooldown_ = 2.0f;
      _kurtar();
    }
  }
}

bool Player::_kapsul_bos(const eng::Vec3& p) {
  // Probes with a copy of the current capsule, so a crouched player needs less room. The extra
  // 0.02 of height keeps the floor underfoot from counting as a hit.
  eng::PhysicsWorld* w = eng::PhysicsWorld::of(this);
  if (!w || !capsule_) return true;
  eng::ShapeQuery q;
  auto probe = std::make_shared<eng::CapsuleShape3D>(capsule_->get_radius(), capsule_->get_height());
  q.shape = probe;
  q.transform.origin = p + eng::Vec3(0.0f, capsule_->get_height() * 0.5f + 0.02f, 0.0f);
  q.margin = 0.0f;
  q.exclude = {get_instance_id()};
  q.collide_with_bodies = true;
  q.collide_with_areas = false;
  return w->intersect_shape(q, 1).empty();
}

bool Player::_gomulu_mu() { return !_kapsul_bos(get_global_position()); }

// Tries eight pushes of 12 cm, 45 degrees apart. One that gets through is enough: the player can
// then walk out without help.
bool Player::_her_yon_kapali() {
  const eng::Transform3D from = get_global_transform();
  for (int i = 0; i < 8; ++i) {
    const float a = i * TAU / 8.0f;
    if (!test_move(from, eng::Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.12f)) return false;
  }
  return true;
}

// Without a world the answer is no, the opposite of _kapsul_bos, so the ring search in _kurtar
// then finds nothing.
bool Player::_zemin_var(const eng::Vec3& p) {
  eng::PhysicsWorld* w = eng::PhysicsWorld::of(this);
  if (!w) return false;
  eng::RayQuery q;
  q.from = p + eng::Vec3(0.0f, 0.6f, 0.0f);
  q.to = p - eng::Vec3(0.0f, 0.6f, 0.0f);
  q.exclude = {get_instance_id()};
  return w->intersect_ray(q).has_value();
}

void Player::_kurtar() {
  const eng::Vec3 at = get_global_position();
  std::optional<eng::Vec3> target;
  if (good_known_ && glm::length(good_pos_ - at) < 8.0f && _kapsul_bos(good_pos_)) target = good_pos_;
  if (!target) {
    // Used when the last good place is unknown, 8 m or more away, or blocked. The rings go from
    // the inside out, so the move is to the smallest ring with a free spot over ground; if there
    // is none, the player stays and the rescue is not counted.
    static constexpr float RINGS[] = {0.15f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f, 1.3f, 1.6f};
    for (float r : RINGS) {
      for (int i = 0; i < 16 && !target; ++i) {
        const float a = i * TAU / 16.0f;
        const eng::Vec3 p = at + eng::Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        if (_kapsul_bos(p) && _zemin_var(p)) target = p;
      }
      if (target) break;
    }
  }
  if (!target) return;
  set_global_position(*target);
  velocity = eng::Vec3(0.0f);
  hvel_ = eng::Vec3(0.0f);
  ++kurtarma_;
}

// --- the rendered frame -----------------------------------------------------------------------

void Player::_process(double delta) {
  // The order counts: an emote that has ended frees the look in the same frame, and _align_body
  // needs the head position and asagi_ that _camera_feel has just set.
  _emote_clock();
  _apply_look(delta);
  _camera_feel(delta);
  if (!body || !body->_skel) return;
  _align_body(delta);
}

// Until the emote view comes, the own emote runs as long as the model plays it.
void Player::_emote_clock() {
  if (!emote_active || !body) return;
  if (body->emote.empty()) {
    emote_active = false;
    emote_stopped.emit();
  }
}

void Player::_camera_feel(double dt) {
  if (!head) return;
  eng::Vec3 hp = head->get_position();
  if (seated || busy) {
    // Follows the head while something else places it, so that the easing later goes on from the
    // real height.
    eye_smooth_ = hp.y;
    bob_gain_ = 0.0f;
    hp.x = 0.0f;
  } else {
    eye_smooth_ += (eye_target_ - eye_smooth_) * ease(GOZ_HIZI, dt);
    const float gain_target = head_bob ? std::min(speed_, 1.3f) : 0.0f;
    bob_gain_ += (gain_target - bob_gain_) * ease(6.0f, dt);
    if (speed_ > 0.1f) {
      const float before = bob_t;
      // At speed_ 1 the phase makes one turn, and so one step, every ADIM_ARALIK seconds; at half
      // that speed steps come half as often.
      bob_t += static_cast<float>(dt) * speed_ * TAU / static_cast<float>(Sfx::ADIM_ARALIK);
      // One footstep each time the head is at its lowest, bob or no bob; none in the air.
      if (std::floor(bob_t / TAU) > std::floor(before / TAU) && is_on_floor()) {
        Sfx::adim_cal(footstep_player.get(), speed_, crouched);
        ++adim_;
      }
      // The sway spans two steps; keep the phase small without breaking either wave.
      if (bob_t > 2.0f * TAU * 64.0f) bob_t -= 2.0f * TAU * 64.0f;
    }
    hp.y = eye_smooth_ - std::cos(bob_t) * BOB_DIKEY * bob_gain_;
    hp.x = std::sin(bob_t * 0.5f) * BOB_YAN * bob_gain_;
  }
  head->set_position(hp);

  float target = 0.0f;
  // Looking down past -30 degrees draws the body back, by 0.1 at -53 and the full 0.2 at -76.
  // Above -30 the argument is negative and smooth01 gives 0.
  if (!seated && !emote_active) target = ASAGI_GERI * smooth01((pitch() / DEG + 30.0f) / -46.0f);
  asagi_ += (target - asagi_) * ease(12.0f, dt);

  _shake_tick(dt);
}

void Player::_shake_tick(double dt) {
  if (shake_left_ <= 0.0) return;
  shake_left_ = std::max(0.0, shake_left_ - dt);
  shake_phase_ += dt;
  float g = 0.0f;
  // The strength falls with the square of the time left, so halfway through a quarter remains. In
  // the last tick g is 0, which puts the camera offsets and the roll back to rest before the early
  // return takes over.
  if (shake_left_ > 0.0 && shake_len_ > 0.0) {
    const float f = static_cast<float>(shake_left_ / shake_len_);
    g = shake_ * f * f;
  } else {
    shake_ = 0.0f;
  }
  const float f = static_cast<float>(shake_phase_);
  if (camera) {
    camera->h_offset = (0.6f * std::sin(71.0f * f) + 0.4f * std::sin(113.0f * f + 1.7f)) * g;
    camera->v_offset = (0.6f * std::sin(83.0f * f + 0.6f) + 0.4f * std::sin(127.0f * f + 2.9f)) * g;
  }
  if (head) {
    eng::Vec3 r = head->get_rotation();
    r.z = std::sin(37.0f * f + 0.3f) * std::min(0.25f * g, 0.03f);
    head->set_rotation(r);
  }
}

void Player::_align_body(double dt) {
  if (!body || !head) return;
  eng::Skeleton3D* skel = body->_skel.get();
  if (!skel) return;
  const int bone = skel->find_bone("mixamorig_Head");
  if (bone < 0) return;
  const eng::Vec3 b = to_local(skel->to_global(skel->get_bone_global_pose(bone).origin));
  const eng::Vec3 hp = head->get_position();
  const float wanted_z = hp.z + EYE_BEHIND + asagi_;
  const float k = std::min(1.0f, 12.0f * static_cast<float>(dt));
  const float wide = emote_active ? 0.45f : 0.0f;
  eng::Vec3 p = body->get_position();
  p.x = std::clamp(p.x + (0.0f - b.x) * k, -0.2f - wide, 0.2f + wide);
  p.z = std::clamp(p.z + (wanted_z - b.z) * k, -0.3f - wide, 0.3f + wide);
  body->set_position(p);

  if (camera) {
    // A bent pose can hold the head bone above the eye. With the bone at 1.10 and the eye at 1.05
    // the camera rises by 0.125; standing brings the target back to 0.
    const float lift = (seated || crouched) ? std::clamp(b.y + 0.075f - hp.y, 0.0f, 0.3f) : 0.0f;
    eng::Vec3 cp = camera->get_position();
    cp.y += (lift - cp.y) * std::min(1.0f, 6.0f * static_cast<float>(dt));
    camera->set_position(cp);
  }
}

// --- layers -----------------------------------------------------------------------------------

void Player::_fp_layers(eng::Node* node, bool world_too) {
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
  // A new shake wins only if it is at least as strong as what is left of the old one: 0.1 at half
  // time counts as 0.025, so 0.03 replaces it and 0.02 does not.
  if (strength >= shake_ * remaining) {
    shake_ = strength;
    shake_len_ = seconds;
    shake_left_ = seconds;
  }
  if (vibrate) Titresim::vur(strength >= 0.1f ? "guclu" : strength >= 0.04f ? "orta" : "hafif");
}

void Player::sars_yakin(const eng::Vec3& point, float strength, float seconds, float range, bool vibrate) {
  const float d = glm::length(get_global_position() - point);
  // Leaving here also covers a range of 0, which the division below could not take. At half the
  // range half the strength is left.
  if (d >= range) return;
  sars(strength * (1.0f - d / range), seconds, vibrate);
}

// --- looks, emotes, seat and handset ----------------------------------------------------------

void Player::set_look(const nlohmann::json& look) {
  if (!body) return;
  body->set_look(look);
  body->set_meta("look", body->look);
}

void Player::play_emote(const std::string& id) {
  if (seated || busy || hands_full() || !body) return;
  if (crouched) toggle_crouch();
  body->play_emote(id);
  // Follows what the model took on, so an id that starts nothing leaves the look and the walk
  // free.
  emote_active = !body->emote.empty();
  if (emote_active) pending_ = eng::Vec2(0.0f);
}

bool Player::hands_full() const { return holding_handset; }

// The seat moves teleport until the seat choreography comes.
void Player::sit(const eng::Vec3& point, float yaw_to) {
  // Must come before seated is set, because toggle_crouch does nothing for a seated player.
  if (crouched) toggle_crouch();
  set_global_position(point);
  set_rotation({0.0f, yaw_to, 0.0f});
  seated = true;
  if (head) {
    eng::Vec3 hp = head->get_position();
    hp.y = EYE_SEAT;
    head->set_position(hp);
  }
}

void Player::stand(const eng::Vec3& to) {
  set_global_position(to);
  seated = false;
  // The eye rises from seat height over the next frames instead of jumping to eye_target_.
  eye_smooth_ = EYE_SEAT;
}

void Player::push() {}

void Player::lift_handset(Cell* cell) {
  if (!cell) return;
  holding_handset = true;
}

void Player::hang_up_handset(bool) {
  holding_handset = false;
  cord_tension = 0.0f;
  tone = "";  // a handset put down ends its line tone
}

void Player::line_tone(const std::string& id) { tone = id; }

void Player::reset_state() {
  if (emote_active || (body && !body->emote.empty())) {
    if (body) body->stop_emote();
    emote_active = false;
    emote_stopped.emit();
  }
  // Both flags are cleared before toggle_crouch below, which would otherwise refuse to stand the
  // player up.
  seated = false;
  busy = false;
  if (col) col->set_disabled(false);
  if (crouched) toggle_crouch();
  eye_target_ = EYE_STAND;
  eye_smooth_ = EYE_STAND;
  if (head) {
    head->set_position({0.0f, EYE_STAND, head->get_position().z});
    head->set_rotation(eng::Vec3(0.0f));
  }
  hvel_ = eng::Vec3(0.0f);
  pending_ = eng::Vec2(0.0f);
  // With no time left _shake_tick returns at once and no longer writes the camera, so the offsets
  // have to be zeroed by hand below.
  shake_left_ = 0.0;
  shake_ = 0.0f;
  if (camera) {
    camera->h_offset = 0.0f;
    camera->v_offset = 0.0f;
  }
}
