// What the liveliness modifier does every frame: nearness, blinking, talking levels, breathing,
// gaze targets, saccades and idle gestures in the per-frame step; head, eyes, lids, jaw and the
// body motions in the skeleton's modifier pass.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/gtx/quaternion.hpp>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/time.h"
#include "engine/render/camera3d.h"
#include "engine/render/viewport.h"
#include "scripts/avatar/canlilik.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"

namespace {

using eng::Quat;
using eng::Vec2;
using eng::Vec3;

constexpr float kPi = eng::PI<float>;
constexpr float kDeg = kPi / 180.0f;
const Vec3 kUp(0, 1, 0);
const Quat kId(1, 0, 0, 0);

// Eases from 0 at a to 1 at b, with zero slope at both ends; a and b must differ, since their
// difference is the divisor.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
// Share of the remaining gap to close in this step. The exponential gives the same easing over a
// second at different frame rates; rate 4 with dt 0.016 closes about 6%.
float toward(float rate, float dt) { return 1.0f - std::exp(-dt * rate); }

eng::RandomNumberGenerator& rng() {
  static eng::RandomNumberGenerator r;
  return r;
}
float uniform(float a, float b) { return static_cast<float>(rng().randf_range(a, b)); }
bool chance(float p) { return rng().randf() < p; }

// Scale and shear are removed first, so the result is a unit quaternion that can be multiplied and
// inverted with other bone rotations.
Quat rot_of(const eng::Basis& b) { return glm::normalize(eng::basis_to_quat(eng::basis_orthonormalized(b))); }
Quat axis_angle(const Vec3& axis, float radians) { return glm::angleAxis(radians, glm::normalize(axis)); }
// The share w of a rotation, by slerp from identity; from 0.999 up the rotation is returned whole.
Quat part_of(const Quat& r, float w) { return w >= 0.999f ? r : glm::normalize(glm::slerp(kId, r, w)); }

// Brings an angle difference back into -pi..pi so a turn takes the short way round: 3.5 rad
// becomes about -2.78.
float wrap_pi(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

double ms(std::uint64_t us, int frames) { return frames > 0 ? static_cast<double>(us) / 1000.0 / frames : 0.0; }

}  // namespace

// --- queries ------------------------------------------------------------------------------------

bool Canlilik::_olu() const {
  // The arm modifier can already be gone, so slump is read through the reference and the emote
  // test still decides alone.
  if (AimMod* a = _aim.get())
    if (a->slump > 0.3f) return true;
  const ModelBody* b = body();
  return b && b->emote == "bayil";
}

// An empty mode with either arm weighted above 0.05 reports "el", so callers see a busy arm even
// when no mode is named.
std::string Canlilik::_mod() const {
  AimMod* a = _aim.get();
  if (!a) return "";
  if (!a->mode.empty()) return a->mode;
  if (a->weights[0] > 0.05f || a->weights[1] > 0.05f) return "el";
  return "";
}

// Side 0 is left, 1 is right. Without an arm modifier both hands count as free.
bool Canlilik::_el_bos(int side) const {
  AimMod* a = _aim.get();
  return !a || a->weights[std::clamp(side, 0, 1)] < 0.02f;
}

bool Canlilik::_bos_mu() const {
  const ModelBody* b = body();
  return b && b->emote.empty() && b->walk < 0.05f && !b->crouched && _mod().empty() && _konus < 0.2f && !_olu();
}

// Also stores the camera distance in _mesafe, which the pass reads to decide on breathing. An
// early return leaves the previous distance in place.
bool Canlilik::_yakin_mi() {
  ModelBody* b = body();
  if (!b || !b->is_inside_tree() || !b->is_visible_in_tree()) return false;
  if (!b->_player || !b->_player->is_active()) return false;
  eng::Camera3D* cam = eng::viewport_of(b).get_camera_3d();
  if (!cam) return false;
  _mesafe = glm::length(cam->get_global_position() - b->get_global_position());
  return _mesafe < MESAFE;
}

void Canlilik::_aim_bul() {
  _aim = nullptr;
  if (eng::Skeleton3D* s = get_skeleton())
    for (eng::Node* c : s->get_children())
      if (auto* a = dynamic_cast<AimMod*>(c)) {
        _aim = a;
        break;
      }
  // Remembers that a modifier was found, so a reference that later turns null is told apart from a
  // skeleton that had none, and triggers an immediate new search.
  aim_vardi_ = static_cast<bool>(_aim);
}

float Canlilik::_kirp_egri(float t) {
  if (t < 0.06f) return smoothstep(0.0f, 1.0f, t / 0.06f);
  if (t < 0.09f) return 1.0f;
  return 1.0f - smoothstep(0.0f, 1.0f, (t - 0.09f) / 0.09f);
}

// --- the per-frame step -------------------------------------------------------------------------

void Canlilik::_process(double delta) {
  const bool olc = !_ayar("canli_olc").empty();
  Olcum& o = _olc();
  // Only the first registered modifier counts frames, so a frame counts once however many
  // characters there are. The times are summed over all of them, and the print shows the cost per
  // frame for the whole group.
  if (olc && !_hepsi.empty() && _hepsi.front() == this) {
    ++o.kare;
    ++o.toplam_kare;
    if (++kare_ % 120 == 0) {
      int etkin = 0;
      for (const Canlilik* c : _hepsi) etkin += c->is_active() ? 1 : 0;
      char line[160];
      std::snprintf(line, sizeof line, "[canli_olc] kare başına: düzenleyici %.3f ms, süreç %.3f ms (%d canlı, %d etkin)",
                    ms(o.uygula_us, o.kare), ms(o.surec_us, o.kare), static_cast<int>(_hepsi.size()), etkin);
      eng::log_info_text(line);
      o.uygula_us = o.surec_us = 0;
      o.kare = 0;
    }
  }
  const std::uint64_t t0 = olc ? eng::ticks_usec() : 0;
  _surec(delta);
  if (olc) {
    const std::uint64_t us = eng::ticks_usec() - t0;
    o.surec_us += us;
    o.toplam_surec_us += us;
  }
}

void Canlilik::_surec(double delta) {
  ModelBody* b = body();
  if (!b) return;
  // The step is capped at 50 ms so a long frame can't make timers and eased values jump. The
  // modifier pass uses this same _dt.
  _dt = std::min(static_cast<float>(delta), 0.05f);
  _uyanik += _dt;

  _kontrol -= _dt;
  if (_kontrol <= 0.0f) {
    // Nearness is tested every 0.25 to 0.35 s; the random part keeps characters from all testing
    // on the same frame.
    _kontrol = 0.25f + uniform(0.0f, 0.1f);
    _yakin = _uyanik > 0.4f && _yakin_mi();
    if (_yakin != is_active()) {
      set_active(_yakin);
      // The early return below skips the visibility updates for a distant character, so its lid
      // and mouth meshes must be hidden here.
      if (!_yakin) {
        if (auto* k = Kapak.get()) k->hide();
        if (auto* m = AgizIci.get()) m->hide();
      }
    }
    // 0.3 stands for the average time between checks. From 1.0 the timer falls below zero on the
    // fourth check, so the arm modifier is searched for about once a second.
    _aim_t -= 0.3f;
    if (_aim_t <= 0.0f || (aim_vardi_ && !_aim)) {
      _aim_t = 1.0f;
      _aim_bul();
    }
  }
  // Beyond this point a distant character is frozen: blink, gaze and gesture timers resume where
  // they stopped. _uyanik has already advanced above.
  if (!_yakin) return;
  _t += _dt;
  const bool olu = _olu();
  _olu_simdi = olu;

  // Talk levels: a fast envelope of the voice and a slow "is talking" state.
  float lvl = std::clamp(b->talk, 0.0f, 1.0f);
  // A setting that replaces the real voice with a synthetic one, speaking 3.6 s out of every 5.
  // "1" applies it to every character, another non-empty value only to those with an even instance
  // id; the others are silenced.
  if (const std::string k = _ayar("canli_konus"); !k.empty()) {
    lvl = 0.0f;
    if (k == "1" || get_instance_id() % 2 == 0)
      if (std::fmod(_t, 5.0f) < 3.6f)
        lvl = std::clamp(0.55f + 0.45f * std::sin(9 * _t + _faz.x) * std::sin(2.3f * _t + _faz.y), 0.0f, 1.0f);
  }
  // Rises faster (22) than it falls (10), so the jaw reacts at once to a syllable and closes more
  // softly.
  _konus_hizli += (lvl - _konus_hizli) * toward(lvl > _konus_hizli ? 22.0f : 10.0f, _dt);
  const bool talking = lvl > 0.06f;
  // The slow state builds at rate 4 and decays at 1.2, so short pauses between words don't stop
  // the talking gestures.
  _konus += ((talking ? 1.0f : 0.0f) - _konus) * toward(talking ? 4.0f : 1.2f, _dt);

  // The phase is accumulated rather than computed from time, so a change of pace never makes the
  // chest jump. The pace runs from 0.26 breaths a second at rest to 0.49 when talking and walking
  // fully.
  _nefes += _dt * 2 * kPi * (0.26f + 0.08f * _konus + 0.15f * std::clamp(b->walk, 0.0f, 1.0f));

  // Eyelids.
  const std::string kirp = _ayar("canli_kirp");
  if (olu) {
    // Death closes the lids from fully open in a quarter of a second, and they stay shut while the
    // character is dead.
    kapali = std::min(1.0f, kapali + 4.0f * _dt);
  } else if (!kirp.empty()) {
    kapali = std::clamp(static_cast<float>(std::atof(kirp.c_str())), 0.0f, 1.0f);
  } else {
    _kirp_bekle -= _dt;
    if (_kirp_t < 0.0f && _kirp_bekle <= 0.0f) {
      _kirp_t = 0.0f;
      _kirp_cift = chance(0.15f);
      // The wait is drawn when the blink starts. Its minimum of 2 s far exceeds even a double
      // blink of about 0.36 s, so blinks don't overlap.
      _kirp_bekle = uniform(2.0f, 6.0f);
    }
    if (_kirp_t >= 0.0f) {
      _kirp_t += _dt;
      if (_kirp_t > 0.18f) {
        // A double blink clears its flag and restarts the curve once; otherwise -1 marks that no
        // blink is running.
        if (_kirp_cift) {
          _kirp_cift = false;
          _kirp_t = 0.0f;
        } else {
          _kirp_t = -1.0f;
        }
        kapali = 0.0f;
      } else {
        kapali = _kirp_egri(_kirp_t);
      }
    } else {
      kapali = 0.0f;
    }
  }
  const bool cene = !_ayar("canli_cene").empty();
  if (auto* k = Kapak.get()) k->set_visible(kapali > 0.02f);
  // A jaw angle set by hand shows the mouth interior even on a dead character, matching the jaw
  // step of the pass.
  if (auto* m = AgizIci.get()) m->set_visible(cene || (_konus_hizli > 0.03f && !olu));

  // Gaze target; a new one often comes with a blink.
  _hedef_sec -= _dt;
  if (_hedef_sec <= 0.0f) {
    _hedef_sec = uniform(1.2f, 2.8f);
    const HedefTur tur = _hedef_tur;
    const Canlilik* kim = _hedef_kim.get();
    const Vec3 nokta = _hedef;
    _hedef_sec_et();
    const bool changed = tur != _hedef_tur || kim != _hedef_kim.get() || nokta != _hedef;
    // The blink is only brought forward when none is running and the next is more than 0.6 s away,
    // so a gaze change doesn't stack blinks.
    if (changed && chance(0.4f) && _kirp_t < 0.0f && _kirp_bekle > 0.6f) _kirp_bekle = 0.05f;
  }

  _sakkad_t -= _dt;
  if (_sakkad_t <= 0.0f) {
    _sakkad_t = uniform(0.6f, 2.2f);
    // Radians. Forced and aimed looks get half the wander: at most about 2.6 degrees of yaw
    // instead of 5.2.
    const float s = _hedef_tur == HedefTur::ZORLA || _hedef_tur == HedefTur::NISAN ? 0.045f : 0.09f;
    const float yaw = uniform(-1.0f, 1.0f), pitch = uniform(-0.6f, 0.6f);
    _sakkad = Vec2(yaw, pitch) * s;
  }

  // Idle gestures.
  const bool idle = _bos_mu();
  _bos = idle ? _bos + _dt : 0.0f;
  if (!_jest.empty()) {
    _jest_t += _dt;
    // Leaving idle cuts the gesture to at most 0.5 s more. The first cut holds, because later
    // frames only propose a later end; "omuz" plays out.
    if (!idle && _jest != "omuz") _jest_len = std::min(_jest_len, _jest_t + 0.5f);
    if (_jest_t >= _jest_len) _jest.clear();
  } else if (idle && _bos > _jest_bekle) {
    // Idle time restarts at the gesture's start. The longest gesture (3.6 s) is shorter than the
    // shortest wait (7 s), so a pause follows each one.
    _bos = 0.0f;
    _jest_bekle = uniform(7.0f, 15.0f);
    std::vector<const char*> list = {"omuz"};
    // Listed twice to double its odds: standing with the right hand free, it is picked 2 times in
    // 4. It is left out when seated.
    if (!b->seated) list.insert(list.end(), {"agirlik", "agirlik"});
    if (_el_bos(1)) list.push_back("ense");
    _jest_baslat(list[static_cast<std::size_t>(rng().randi_range(0, static_cast<std::int64_t>(list.size()) - 1))]);
  }
}

void Canlilik::_jest_baslat(const std::string& id) {
  _jest = id;
  _jest_t = 0.0f;
  _jest_len = id == "omuz" ? 1.3f : id == "agirlik" ? 3.6f : id == "ense" ? 3.4f : 2.0f;
  _jest_yon = chance(0.5f) ? -1.0f : 1.0f;
}

// Picks by priority: a forced point, the aim point, another character, then the camera. The old
// target is cleared first, so falling through means no target. A zero vector means that no point
// is set.
void Canlilik::_hedef_sec_et() {
  ModelBody* b = body();
  _hedef_kim = nullptr;
  _hedef = Vec3(0.0f);
  _hedef_tur = HedefTur::YOK;
  if (!b) return;
  if (!is_zero(b->bakis)) {
    _hedef_tur = HedefTur::ZORLA;
    _hedef = b->bakis;
    return;
  }
  if (AimMod* a = _aim.get())
    if (_mod() == "hedef" && !is_zero(a->mode_target)) {
      _hedef_tur = HedefTur::NISAN;
      _hedef = a->mode_target;
      return;
    }
  const eng::Transform3D gt = b->get_global_transform();
  const Vec3 own = gt.origin;
  Vec3 fwd = -gt.basis[2];
  fwd.y = 0.0f;
  fwd = glm::length(fwd) > 1e-6f ? glm::normalize(fwd) : Vec3(0, 0, -1);
  // Returns zero for a point straight above or below, so its dot product with fwd is 0: that
  // passes the character test but fails the camera test.
  auto horizontal_dir = [](Vec3 d) {
    d.y = 0.0f;
    const float l = glm::length(d);
    return l > 1e-6f ? d / l : Vec3(0.0f);
  };
  float best = 0.0f;
  Canlilik* pick = nullptr;
  for (Canlilik* o : _hepsi) {
    if (o == this || !o->_yakin) continue;
    const Vec3 d = o->bas_dunya - own;
    const float dist = glm::length(d);
    // The -0.2 limit accepts characters up to about 101 degrees from the front, slightly behind
    // the shoulder.
    if (dist > 5.0f || dist < 0.3f || glm::dot(horizontal_dir(d), fwd) < -0.2f) continue;
    const std::string m = o->_mod();
    // The three named modes score 3, a talker 2 plus its voice level, others 0. As only scores
    // above the best so far win, quiet characters are never picked and ties keep the earlier one.
    const float score = m == "silah" || m == "sakak" || m == "hedef" ? 3.0f : o->_konus > 0.3f ? 2.0f + o->_konus_hizli : 0.0f;
    if (score > best) best = score, pick = o;
  }
  if (pick) {
    _hedef_tur = HedefTur::KARAKTER;
    _hedef_kim = pick;
    return;
  }
  if (eng::Camera3D* cam = eng::viewport_of(b).get_camera_3d()) {
    const Vec3 d = cam->get_global_position() - own;
    const float dist = glm::length(d);
    // The camera must lie within about 70 degrees of the front. One time in four it is passed
    // over, leaving no target until the next pick.
    if (dist > 0.45f && dist < 4.5f && glm::dot(horizontal_dir(d), fwd) > 0.35f && chance(0.75f))
      _hedef_tur = HedefTur::KAMERA;
  }
}

// Gives the target's current world position. Characters and the camera are followed live between
// picks, while forced and aimed points stay as they were when picked. A character that is gone
// drops the target to YOK.
bool Canlilik::_hedef_noktasi(Vec3& out) {
  switch (_hedef_tur) {
    case HedefTur::ZORLA:
    case HedefTur::NISAN:
      out = _hedef;
      return true;
    case HedefTur::KAMERA:
      if (ModelBody* b = body())
        if (eng::Camera3D* cam = eng::viewport_of(b).get_camera_3d()) {
          out = cam->get_global_position();
          return true;
        }
      return false;
    case HedefTur::KARAKTER:
      if (Canlilik* o = _hedef_kim.get()) {
        out = o->bas_dunya;
        return true;
      }
      _hedef_tur = HedefTur::YOK;
      return false;
    case HedefTur::YOK:
      break;
  }
  return false;
}

// --- the modification pass ----------------------------------------------------------------------

void Canlilik::_process_modification(eng::Skeleton3D& skeleton, double) {
  const bool olc = !_ayar("canli_olc").empty();
  const std::uint64_t t0 = olc ? eng::ticks_usec() : 0;
  _uygula(skeleton);
  if (olc) {
    const std::uint64_t us = eng::ticks_usec() - t0;
    _olc().uygula_us += us;
    _olc().toplam_uygula_us += us;
  }
}

// Order matters: body motions come first, then the head is turned from the pose they leave, then
// the eyes from the turned head. Lids and jaw are written last from their rest rotations.
void Canlilik::_uygula(eng::Skeleton3D& skel) {
  ModelBody* b = body();
  if (!b || !_g || _kemik[HEAD] < 0) return;
  // The bone helpers work on this pointer and do nothing, or return zero, while it is null; it is
  // cleared at the end of the pass.
  skel_ = &skel;
  const Geo& g = *_g;
  right_ = _gpos(_kemik[R_ARM]) - _gpos(_kemik[L_ARM]);
  right_.y = 0.0f;
  // When the arm bones are missing or nearly coincide, the fallback of -x is used, which gives +z
  // as forward.
  right_ = glm::length(right_) < 0.01f ? Vec3(-1, 0, 0) : glm::normalize(right_);
  fwd_ = glm::cross(kUp, right_);
  const bool olu = _olu();

  if (!olu) {
    if (_mesafe < 4.0f) _nefes_uygula();
    _jest_uygula();
    _konus_uygula();
  }

  const int head = _kemik[HEAD];
  const Vec3 mid = 0.5f * (g.goz[0] + g.goz[1]);
  const eng::Transform3D head_pose = skel.get_bone_global_pose(head);
  // hb takes the eye midpoint from mesh space to head-bone space, and the head pose takes it on to
  // skeleton space. The world position is stored even when dead, since other characters look at
  // it.
  const Vec3 mid_s = (head_pose * g.hb).xform(mid);
  const eng::Transform3D skel_world = skel.get_global_transform();
  bas_dunya = skel_world.xform(mid_s);

  Vec3 point_w(0.0f);
  bool has_point = !olu && _hedef_noktasi(point_w);
  Vec3 point(0.0f);
  if (has_point) point = skel_world.affine_inverse().xform(point_w);

  // frac is the head's share of the turn; the eyes cover what is left. A mode overrides the forced
  // share but keeps its wider limits, an emote sets it to zero, and full walking halves it.
  float frac = 0.55f, lim_yaw = 24.0f * kDeg, lim_pitch = 14.0f * kDeg;
  if (_hedef_tur == HedefTur::ZORLA) frac = 0.9f, lim_yaw = 45.0f * kDeg, lim_pitch = 35.0f * kDeg;
  const std::string mod = _mod();
  if (mod == "ahize" || mod == "sakak") frac = 0.06f;
  else if (mod == "silah" || mod == "hedef" || mod == "c4" || mod == "el") frac = 0.3f;
  if (!b->emote.empty()) frac = 0.0f;
  frac *= 1.0f - 0.5f * std::clamp(b->walk, 0.0f, 1.0f);
  // Fades head turning in between 0.4 and 1.4 s of _uyanik, so a character that has just appeared
  // doesn't snap to its target.
  frac *= std::clamp(_uyanik - 0.4f, 0.0f, 1.0f);

  const Vec3 f = rot_of(head_pose.basis) * rot_of(g.hb.basis) * Vec3(0, 0, 1);
  Vec2 req(0.0f);
  if (has_point) {
    const Vec3 d = point - mid_s;
    const float ty = std::atan2(d.x, d.z), tp = std::atan2(d.y, std::hypot(d.x, d.z));
    // The angle is measured from the skeleton's forward axis, not from the current face. Past 75
    // degrees the point is dropped for head and eyes alike.
    if (std::abs(ty) >= 75.0f * kDeg) {
      has_point = false;
    } else {
      const float fy = std::atan2(f.x, f.z), fp = std::atan2(f.y, std::hypot(f.x, f.z));
      // The request is the remaining angle times frac, then limited. With the defaults, 40 degrees
      // of yaw asks for 22, while 60 would ask for 33 and is held at 24.
      req = Vec2(std::clamp(wrap_pi(ty - fy) * frac, -lim_yaw, lim_yaw), std::clamp((tp - fp) * frac, -lim_pitch, lim_pitch));
    }
  }
  _istek = req;
  _nokta = point_w;
  _nokta_var = has_point;
  // Eased even without a target, when the request is zero, so the head drifts back instead of
  // snapping.
  _bak += (req - _bak) * toward(4.0f, _dt);
  if (glm::length(_bak) > 0.001f) {
    // For a face along +z this axis is -x, so positive pitch raises the face, the same sign as the
    // pitch computed above.
    Vec3 axis = glm::cross(f, kUp);
    axis = glm::length(axis) > 1e-6f ? glm::normalize(axis) : Vec3(1, 0, 0);
    const Quat R = glm::angleAxis(_bak.x, kUp) * glm::angleAxis(_bak.y, axis);
    // The neck must turn first. The head inherits that 0.4 and adds its own 0.6, so together they
    // make the whole of R.
    _global_dondur(_kemik[NECK], part_of(R, 0.4f));
    _global_dondur(head, part_of(R, 0.6f));
  }

  // Eyes: the saccade plus the target, within the eyeball's reach.
  const float eye_share = std::clamp((_uyanik - 0.4f) / 0.6f, 0.0f, 1.0f);
  for (int e = 0; e < 2; ++e) {
    if (_goz[e] < 0) continue;
    Vec2 want = olu ? Vec2(0.0f) : _sakkad;
    if (has_point) {
      // The target in the eye bone's own space, read after neck and head have turned, so only the
      // angle they left over is added to the saccade.
      const Vec3 q = skel.get_bone_global_pose(_goz[e]).affine_inverse().xform(point);
      want += Vec2(std::atan2(q.x, q.z), std::atan2(q.y, std::hypot(q.x, q.z))) * eye_share;
    }
    want = glm::clamp(want, Vec2(-0.38f, -0.24f), Vec2(0.38f, 0.24f));
    // Rate 18 against the head's 4 lets the eyes arrive first and the head follow. The minus on
    // pitch is needed because a positive turn about +x points +z downward.
    _goz_bak[e] += (want - _goz_bak[e]) * toward(18.0f, _dt);
    skel.set_bone_pose_rotation(_goz[e], glm::normalize(_goz_rest[e] * glm::angleAxis(_goz_bak[e].x, Vec3(0, 1, 0)) *
                                                        glm::angleAxis(-_goz_bak[e].y, Vec3(1, 0, 0))));
  }

  // The rest rotation is the closed lid; opening rolls it back. kapali 0.5 gives -44 degrees, and
  // 0 the full -88.
  if (_kapak_kemik >= 0)
    skel.set_bone_pose_rotation(_kapak_kemik, glm::normalize(_kapak_rest * glm::angleAxis(-KAPAK_ACIK * kDeg * (1.0f - kapali),
                                                                                          Vec3(1, 0, 0))));

  if (_cene >= 0) {
    float open = 0.0f;
    if (const std::string c = _ayar("canli_cene"); !c.empty()) {
      open = static_cast<float>(std::atof(c.c_str())) * kDeg;
    } else if (!olu && _konus_hizli > 0.03f) {
      // Two nested sines give an uneven opening between 0.1 and 1. With _konus_hizli at 0.5 and
      // _sakal at 0 the jaw moves between 0.48 and 4.8 degrees; _sakal at 1 lowers the 6 degree
      // peak to 4.
      const float syllable = 0.55f + 0.45f * std::sin(15 * _t + 2 * std::sin(3.7f * _t));
      open = std::clamp(1.6f * _konus_hizli, 0.0f, 1.0f) * syllable * (6.0f - 2.0f * _sakal) * kDeg;
    }
    skel.set_bone_pose_rotation(_cene, glm::normalize(_cene_rest * glm::angleAxis(open, Vec3(1, 0, 0))));
  }

  if (_ayar("canli_log") == "1" && ++log_kare_ % 30 == 0) {
    // Indexed by the target kind, so the names must keep the order of HedefTur.
    const char* kim[] = {"yok", "karakter", "kamera", "zorla", "nisan"};
    const std::string govde = b->look.is_object() && b->look.contains("govde") && b->look["govde"].is_string()
                                  ? b->look["govde"].get<std::string>()
                                  : "?";
    char line[256];
    std::snprintf(line, sizeof line, "[canli] %s kim=%s istek=(%.3f, %.3f) bak=(%.3f, %.3f) nokta=%s(%.2f, %.2f, %.2f)",
                  govde.c_str(), kim[static_cast<int>(_hedef_tur)], _istek.x, _istek.y, _bak.x, _bak.y,
                  _nokta_var ? "" : "yok ", _nokta.x, _nokta.y, _nokta.z);
    eng::log_info_text(line);
  }
  skel_ = nullptr;
}

// --- bone operations ----------------------------------------------------------------------------

void Canlilik::_global_dondur(int bone, const Quat& r) {
  if (!skel_ || bone < 0) return;
  const int p = skel_->get_bone_parent(bone);
  const Quat parent = p >= 0 ? rot_of(skel_->get_bone_global_pose(p).basis) : kId;
  const Quat cur = rot_of(skel_->get_bone_global_pose(bone).basis);
  skel_->set_bone_pose_rotation(bone, glm::normalize(glm::inverse(parent) * r * cur));
}

// The axis is in the bone's own space because the turn is multiplied on the right.
void Canlilik::_yerel_dondur(int bone, const Vec3& axis, float degrees) {
  if (!skel_ || bone < 0 || std::abs(degrees) < 0.001f) return;
  skel_->set_bone_pose_rotation(bone, glm::normalize(skel_->get_bone_pose_rotation(bone) * axis_angle(axis, degrees * kDeg)));
}

// Turns a bone so that its child lies along dir, by the shortest arc, which adds no twist of its
// own. Points that coincide give no direction and are skipped.
void Canlilik::_yonelt(int bone, int child, const Vec3& dir, float w) {
  if (!skel_ || bone < 0 || child < 0 || w <= 0.001f) return;
  const Vec3 cur = _gpos(child) - _gpos(bone);
  if (glm::length(cur) < 0.00001f || glm::length(dir) < 0.00001f) return;
  const Quat arc = glm::rotation(glm::normalize(cur), glm::normalize(dir));
  _global_dondur(bone, part_of(arc, std::min(w, 1.0f)));
}

Vec3 Canlilik::_gpos(int bone) const {
  if (!skel_ || bone < 0) return Vec3(0.0f);
  return skel_->get_bone_global_pose(bone).origin;
}

void Canlilik::_nefes_uygula() {
  const float n = std::sin(_nefes);
  _yerel_dondur(_kemik[SPINE1], Vec3(1, 0, 0), -0.5f * n);
  _yerel_dondur(_kemik[SPINE2], Vec3(1, 0, 0), -0.7f * n);
  // The neck turns the other way and takes back 0.9 of the 1.2 degrees added by the two spine
  // bones, so the head stays nearly level.
  _yerel_dondur(_kemik[NECK], Vec3(1, 0, 0), 0.9f * n);
  // Remapped to 0..0.012, so breathing lifts the shoulders but never pushes them below the
  // animated pose.
  const float k = 0.012f * (0.5f * n + 0.5f);
  _omuz_kaldir(0, k, 1.0f);
  _omuz_kaldir(1, k, 1.0f);
}

void Canlilik::_omuz_kaldir(int side, float k, float w) {
  const int s = _kemik[side ? R_SHOULDER : L_SHOULDER], a = _kemik[side ? R_ARM : L_ARM],
            f = _kemik[side ? R_FOREARM : L_FOREARM];
  if (s < 0 || a < 0 || f < 0) return;
  // The upper arm's direction is saved before the shoulder moves and restored afterwards, so the
  // arm rises with the shoulder instead of swinging out. k is added to a unit vector: 0.32 tilts a
  // level shoulder by about 18 degrees.
  const Vec3 upper = _gpos(f) - _gpos(a);
  const Vec3 to_arm = _gpos(a) - _gpos(s);
  if (glm::length(to_arm) < 0.00001f) return;
  _yonelt(s, a, glm::normalize(to_arm) + k * kUp, w);
  _yonelt(a, f, upper, 1.0f);
}

void Canlilik::_konus_uygula() {
  if (_konus < 0.01f) return;
  ModelBody* b = body();
  const float k = _konus, t = _t, h = _konus_hizli;
  // The sines run at unrelated speeds with per-character phases, so the nod, tilt and turn don't
  // visibly repeat together.
  _yerel_dondur(_kemik[HEAD], Vec3(1, 0, 0), k * (1.6f * std::sin(2.3f * t + _faz.x) + 0.8f * std::sin(5.1f * t + _faz.y) * h));
  _yerel_dondur(_kemik[HEAD], Vec3(0, 0, -1), k * 1.2f * std::sin(1.3f * t + _faz.z));
  _yerel_dondur(_kemik[NECK], Vec3(0, 1, 0), k * 1.5f * std::sin(0.9f * t + _faz.w));
  if (!b || b->walk > 0.3f || !b->emote.empty()) return;
  for (int side : {1, 0}) {
    if (!_el_bos(side)) continue;
    const float p = side == 1 ? _faz.x : _faz.z;
    const int fore = _kemik[side ? R_FOREARM : L_FOREARM], hand = _kemik[side ? R_HAND : L_HAND];
    if (fore < 0) continue;
    // At full talk the lift stays between -2 and 14 degrees, mostly upward.
    const float lift = k * (6.0f + 5.0f * std::sin(1.7f * t + p) + 3.0f * std::sin(4.3f * t + 2 * p) * h);
    _global_dondur(fore, axis_angle(right_, lift * kDeg));
    // Measured after the forearm has been lifted, so the hand twists about the forearm's new line.
    const Vec3 axis = _gpos(hand) - _gpos(fore);
    if (hand >= 0 && glm::length(axis) > 0.00001f)
      _global_dondur(hand, axis_angle(axis, k * 12.0f * std::sin(2.1f * t + p) * kDeg));
  }
}

void Canlilik::_jest_uygula() {
  if (_jest.empty()) return;
  const float t = _jest_t, T = _jest_len;
  if (_jest == "omuz") {
    // Rises over 0.25 s and falls over the last 0.55 s before T, so the pose is back to the
    // animation when the gesture ends.
    const float e = smoothstep(0.0f, 0.25f, t) * (1.0f - smoothstep(T - 0.55f, T, t));
    _omuz_kaldir(0, 0.32f, e);
    _omuz_kaldir(1, 0.32f, e);
    _yerel_dondur(_kemik[HEAD], Vec3(0, 0, -1), 5.0f * e * _jest_yon);
  } else if (_jest == "agirlik") {
    const float e = smoothstep(0.0f, 0.9f, t) * (1.0f - smoothstep(T - 1.0f, T, t));
    const float a = 2.6f * kDeg * e * _jest_yon;
    const Quat R = glm::angleAxis(a, fwd_);
    _global_dondur(_kemik[HIPS], R);
    // The thighs undo the hip roll so the legs keep their angle. Further up the turns add: the
    // chest keeps 0.1 of a and the head ends at 0.5, which at the 2.6 degree peak is 0.26 and 1.3
    // degrees.
    _global_dondur(_kemik[L_UPLEG], glm::inverse(R));
    _global_dondur(_kemik[R_UPLEG], glm::inverse(R));
    _global_dondur(_kemik[SPINE1], glm::angleAxis(-0.9f * a, fwd_));
    _global_dondur(_kemik[HEAD], glm::angleAxis(0.4f * a, fwd_));
  } else if (_jest == "ense") {
    _ense(smoothstep(0.0f, 0.75f, t) * (1.0f - smoothstep(T - 0.8f, T, t)));
  }
}

// Two-bone reach of the right hand to the back of the neck, blended by e. The free-hand test is
// repeated each pass, so the reach stops as soon as the arm modifier takes the hand.
void Canlilik::_ense(float e) {
  const int arm = _kemik[R_ARM], fore = _kemik[R_FOREARM], hand = _kemik[R_HAND];
  if (arm < 0 || fore < 0 || hand < 0 || !_el_bos(1) || e <= 0.001f) return;
  // A 12 mm rub at 3.2 strokes a second that only starts once e passes 0.7, when the hand is
  // nearly there.
  const float offset = 0.012f * std::sin(2 * kPi * 3.2f * _jest_t) * smoothstep(0.7f, 1.0f, e);
  const Vec3 neck = _gpos(_kemik[NECK]);
  const Vec3 W = neck + 0.085f * right_ + (0.05f + offset) * kUp - 0.1f * fwd_;
  const Vec3 S = _gpos(arm), E = _gpos(fore), Hj = _gpos(hand);
  const float l1 = glm::length(S - E), l2 = glm::length(E - Hj);
  if (l1 < 1e-5f || l2 < 1e-5f || glm::length(W - S) < 1e-5f) return;
  // Keeps the triangle solvable: never folded past the difference of the two lengths, never quite
  // straight. Lengths of 0.28 and 0.25 allow 0.05 to 0.525.
  const float dist = std::clamp(glm::length(W - S), std::abs(l1 - l2) + 0.02f, l1 + l2 - 0.005f);
  const Vec3 n = glm::normalize(W - S);
  Vec3 pole = glm::normalize(0.75f * right_ + 0.25f * kUp + 0.35f * fwd_);
  // Removes the part of the pole along the reach line, so the elbow offset is perpendicular and
  // the upper arm keeps its length.
  pole -= n * glm::dot(pole, n);
  pole = glm::length(pole) > 1e-6f ? glm::normalize(pole) : kUp;
  // Law of cosines for the angle at the shoulder. With l1 0.3, l2 0.25 and dist 0.4, c is 0.78,
  // putting the elbow 0.234 along the line and about 0.187 off it.
  const float c = std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.0f, 1.0f);
  const Vec3 elbow = S + n * l1 * c + pole * l1 * std::sqrt(1 - c * c);
  _yonelt(arm, fore, elbow - S, e);
  // The forearm's start is read again because turning the upper arm has just moved it. It aims at
  // the clamped point, not at W, which may be out of reach.
  _yonelt(fore, hand, S + n * dist - _gpos(fore), e);
  if (parmak_ >= 0) _yonelt(hand, parmak_, neck + 0.05f * kUp - 0.06f * fwd_ - _gpos(hand), 0.8f * e);
  _yerel_dondur(_kemik[HEAD], Vec3(1, 0, 0), 7.0f * e);
}
