// A cell's live state: the door, the ringing telephone, the handset and its cord, the power and
// the fuse box, the chalkboard, the lamp flicker, the locker, the toilet of the great escape, the
// locking of unused cells, the reset after a match, and the per-frame step with its small effects.
// The cell is passive: callers poll its fields and call these operations.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/rng.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/font.h"
#include "scripts/world/cell.h"
#include "scripts/world/efekt.h"
#include "scripts/avatar/hats.h"
#include "scripts/core/main.h"
#include "scripts/world/mirror.h"
#include "scripts/player/player.h"
#include "scripts/audio/sfx.h"
#include "scripts/world/telefon.h"

using eng::Color;
using eng::Vec3;

namespace {

constexpr float PI = eng::PI<float>;
// The no-break space in UTF-8. fit_board measures it and set_board_text puts it before the title,
// so both must use the same character.
constexpr const char* NBSP = "\xC2\xA0";

float deg(float d) { return d * PI / 180.0f; }

// Loads each file once and keeps it for the whole run. A failed load is kept as null as well, so a
// missing file is not looked for again and callers must expect null.
std::shared_ptr<eng::AudioStream> ogg(const std::string& rel, bool loop = false) {
  static std::map<std::string, std::shared_ptr<eng::AudioStreamOggVorbis>> cache;
  auto it = cache.find(rel);
  if (it == cache.end()) {
    std::shared_ptr<eng::AudioStreamOggVorbis> s;
    if (auto f = eng::paths::resolve(rel); f && eng::paths::file_exists(*f)) s = eng::AudioStreamOggVorbis::load_from_file(*f);
    it = cache.emplace(rel, s).first;
  }
  // The cached stream is shared, so looping is switched on in a copy; otherwise the same sound
  // would loop for its other users too.
  if (it->second && loop) {
    auto copy = std::make_shared<eng::AudioStreamOggVorbis>(*it->second);
    copy->set_loop(true);
    return copy;
  }
  return it->second;
}

// The text split into whole UTF-8 characters.
std::vector<std::string> chars_of(const std::string& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: 0xC5 has the top bits 110 and so starts two bytes. A stray
    // byte counts as one character, which keeps the loop moving, and substr cuts a broken tail at
    // the end of the text.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Gives at least one line, even for an empty text; a newline at the end adds an empty last line.
// fit_board relies on this when it divides by the number of lines.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = s.find('\n', start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

void set_emission(const std::shared_ptr<eng::StandardMaterial3D>& m, float e) {
  if (m) m->emission_energy_multiplier = e;
}

}  // namespace

// Runs fn once after s seconds, or not at all when the cell is outside the tree. Nothing here
// cancels a waiting call when the state changes, so fn has to cope with the state it finds by
// then.
void Cell::_later(double s, std::function<void(Cell&)> fn) {
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  // Held weakly: a scene reload may free the cell before the time is up.
  eng::Ref<Cell> self = this;
  auto t = tree->create_timer(s);
  t->timeout.connect([self, fn = std::move(fn)] {
    if (Cell* c = self.get()) fn(*c);
  });
}

// --- door ------------------------------------------------------------------------------------------

const std::vector<eng::PortalRoom::Portal>& Cell::open_portals() const {
  // The door as it stands, whatever turned it: shut only when drawn and at rest in its frame.
  const eng::AnimatableBody3D* d = door_pivot.get();
  // Reads the angle and not door_open, because door_open flips before the swing starts. During the
  // whole swing the full portals are returned, so the view through the gap is not cut off.
  if (d && d->is_visible() && !window_portals_.empty() && std::fabs(d->get_rotation().y) < 1e-4f)
    return window_portals_;
  return portals;
}

// door_open changes at once, while door_busy stays true until the swing has ended. A call with the
// current value does nothing, not even finish a swing under way when instant is set.
void Cell::set_door(bool open, bool instant) {
  if (open == door_open) return;
  door_open = open;
  // Killed first, so that the end callback of the old swing cannot clear door_busy during the new
  // one.
  if (door_tw_) door_tw_->kill();
  door_tw_.reset();
  if (!door_pivot) {
    door_busy = false;
    return;
  }
  const float target = open ? deg(DOOR_OPEN_DEG) : 0.0f;
  // An instant change makes no sound, no dust and no entry in door_sounds.
  if (instant) {
    door_pivot->set_rotation(Vec3(0, target, 0));
    door_busy = false;
    return;
  }
  door_busy = true;
  Main* W = w.get();
  if (door_sfx[0] && W) {
    door_sfx[0]->set_stream(open ? W->snd_latch : W->snd_slam);
    door_sfx[0]->play();
  }
  // Noted even when there is no player to sound it, so the list shows what was asked for.
  door_sounds.push_back({0, open ? "latch" : "slam"});
  // The second sound follows the first: the creak 0.18 s after the latch when opening, the click
  // 0.84 s after the start when closing.
  _later(open ? 0.18 : 0.84, [open](Cell& c) {
    Main* m = c.w.get();
    if (c.door_sfx[1] && m) {
      c.door_sfx[1]->set_stream(open ? m->snd_creak : m->snd_click);
      c.door_sfx[1]->play();
    }
    c.door_sounds.push_back({1, open ? "creak" : "click"});
  });
  // Shutting also shakes a player near the door and raises dust, 0.72 s after the start.
  if (!open)
    _later(0.72, [](Cell& c) {
      if (Main* m = c.w.get())
        if (Player* p = m->player.get()) p->sars_yakin(c.door_world(), 0.035f, 0.3f, 4.5f);
      c._kapi_tozu();
    });
  // The tween callbacks hold references and test them, since the door or the cell may be freed
  // during the swing.
  eng::Ref<eng::AnimatableBody3D> pv = door_pivot;
  door_tw_ = create_tween();
  door_tw_->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
  door_tw_->tween_property<float>(
      [pv] { return pv ? pv->get_rotation().y : 0.0f; },
      [pv](const float& y) {
        if (pv) pv->set_rotation(Vec3(0, y, 0));
      },
      target, DOOR_SECONDS);
  eng::Ref<Cell> self = this;
  door_tw_->tween_callback([self] {
    if (Cell* c = self.get()) c->door_busy = false;
  });
}

void Cell::_kapi_tozu() {
  // Without a camera, or with one more than 12 units from the doorway, nobody would see the dust
  // and none is made.
  eng::Camera3D* cam = eng::viewport_of(this).get_camera_3d();
  if (!cam) return;
  const Vec3 p = to_global(Vec3(2.1f, 0, 0.5f));
  if (glm::length(cam->get_global_position() - p) > 12.0f) return;
  Efekt::toz(this, p, 2.2f);
}

// --- telephone -------------------------------------------------------------------------------------

void Cell::set_ringing(bool on) {
  // A repeated call must not set ring_t back, or the ring pattern would start over.
  if (on == ringing) return;
  ringing = on;
  ring_t = 0.0;
  if (on) {
    if (ring_player) ring_player->play();
  } else {
    if (ring_player) ring_player->stop();
    // The ringing may stop in mid-shake, so the handset is put back to its rest, the identity
    // transform under its parent. One that is off the hook is not touched.
    if (handset_home && handset) handset->set_transform(eng::Transform3D());
    if (phone_light) phone_light->light_energy = 0.0f;
  }
}

// There is one speaker, so a new sound cuts off the one before it. The request is noted even
// without a speaker.
void Cell::_phone_snd(const std::string& id, float db) {
  phone_sounds.push_back({id, db});
  if (!phone_speaker) return;
  phone_speaker->stop();
  phone_speaker->set_stream(Telefon::sound(id));
  phone_speaker->set_volume_db(db);
  phone_speaker->play();
}

void Cell::set_handset_lifted(bool lifted, eng::Node3D* holder) {
  // Ends a slide started by slip_handset; otherwise _phone_step would go on moving the handset.
  _slip_t = -1.0;
  eng::Node3D* own_end = handset ? dynamic_cast<eng::Node3D*>(handset->find_child("kablo_ucu", false)) : nullptr;
  if (lifted) {
    handset_home = false;
    if (handset) handset->set_visible(false);
    // The cord follows the "kablo_ucu" node in the holder. Without a holder or such a node it
    // falls back to the handset's own one.
    eng::Node3D* end = holder ? dynamic_cast<eng::Node3D*>(holder->find_child("kablo_ucu", true)) : nullptr;
    cord_end = end ? end : own_end;
    _phone_snd("catal", -4.0f);
  } else {
    if (handset) {
      handset->set_visible(true);
      handset->set_transform(eng::Transform3D());
    }
    cord_end = own_end;
    // Read before handset_home is set, so the sound comes only when the handset was really away;
    // putting it down twice is heard once.
    const bool was_away = !handset_home;
    handset_home = true;
    if (was_away) _phone_snd("klak", 0.0f);
  }
  _update_cord();
}

// Lets the handset slide back from a place in the world to its rest. This call sets the start;
// _phone_step moves it over SLIP_SECONDS and then hands over to set_handset_lifted(false).
void Cell::slip_handset(const eng::Transform3D& from_world) {
  handset_home = false;
  if (!handset) return;
  handset->set_visible(true);
  eng::Transform3D from = from_world;
  from.basis = eng::basis_orthonormalized(from.basis);
  eng::Node3D* hook = hook_ ? hook_.get() : dynamic_cast<eng::Node3D*>(handset->get_parent());
  // The start is stored relative to the hook, where the rest is the identity, so the slide stays
  // right if the cell moves meanwhile.
  _slip_from = hook ? hook->get_global_transform().affine_inverse() * from : from;
  // The inverse of the hook's transform can bring scale back in, and the step turns this basis
  // into a quaternion, which needs a pure rotation.
  _slip_from.basis = eng::basis_orthonormalized(_slip_from.basis);
  handset->set_transform(_slip_from);
  _slip_t = 0.0;
  cord_end = dynamic_cast<eng::Node3D*>(handset->find_child("kablo_ucu", false));
}

eng::Transform3D Cell::handset_rest_world() const {
  // At rest the handset has the identity transform, so its parent's transform is the answer, even
  // while the handset is away. Without a handset or a 3D parent the cell's own transform stands
  // in.
  if (handset)
    if (auto* hook = dynamic_cast<eng::Node3D*>(handset->get_parent())) return hook->get_global_transform();
  return get_global_transform();
}

void Cell::_update_cord() {
  if (!cord || !phone_jack || !cord_end) return;
  cord->update(phone_jack->get_global_position(), cord_end->get_global_position());
}

// Tells whether the cord is worth updating. Just the jack is tested, for distance and for being in
// view, not the whole cord. Without a camera the answer is yes.
bool Cell::_kablo_gorunur() const {
  eng::Camera3D* cam = eng::viewport_of(this).get_camera_3d();
  if (!cam) return true;
  if (!phone_jack) return false;
  const Vec3 j = phone_jack->get_global_position();
  return glm::length(cam->get_global_position() - j) <= PROP_RANGE && cam->is_position_in_frustum(j);
}

// Does three things in order: the ring pattern, the slide back to the hook, then the cord, which
// therefore follows the handset's position of this same step.
void Cell::_phone_step(double delta) {
  if (ringing) {
    ring_t += delta;
    // The bell sounds for the first RING_ON seconds of each RING_CYCLE.
    const bool on = std::fmod(ring_t, RING_CYCLE) < RING_ON;
    if (handset_home && _slip_t < 0 && handset) {
      if (on) {
        // Rocks the handset by up to 0.05 radians and lifts it by up to 0.003. The absolute value
        // keeps it from sinking into the hook.
        const float s = static_cast<float>(std::sin(70.0 * ring_t));
        eng::Transform3D t(eng::basis_from_euler(Vec3(0, 0, s * 0.05f)), Vec3(0, std::abs(s) * 0.003f, 0));
        handset->set_transform(t);
      } else {
        handset->set_transform(eng::Transform3D());
      }
    }
    // Pulses between 0.45 and 0.95 while the bell sounds, and holds a faint 0.12 in the pause.
    if (phone_light) phone_light->light_energy = on ? static_cast<float>(0.7 + 0.25 * std::sin(40.0 * ring_t)) : 0.12f;
  }
  if (_slip_t >= 0 && handset) {
    _slip_t += delta;
    const double k = std::clamp(_slip_t / SLIP_SECONDS, 0.0, 1.0);
    // Smoothstep, slow at both ends: k = 0.25 gives 0.0625 * 2.5, about 0.16, and k = 0.5 gives
    // 0.5.
    const float e = static_cast<float>(k * k * (3.0 - 2.0 * k));
    const eng::Quat q0 = eng::basis_to_quat(_slip_from.basis);
    const eng::Quat q = glm::slerp(q0, eng::Quat(1, 0, 0, 0), e);
    // Goes straight to the hook with a sag on top: the sine is 0 at both ends and takes 0.25 off
    // the height halfway.
    const Vec3 pos = _slip_from.origin * (1.0f - e) + Vec3(0, -static_cast<float>(std::sin(k * PI)) * 0.25f, 0);
    handset->set_transform(eng::Transform3D(glm::mat3_cast(q), pos));
    if (k >= 1.0) {
      // This also sets _slip_t to -1, which ends the slide.
      set_handset_lifted(false);
      // The put-down is heard once, louder than a hang-up by hand: it replaces that sound.
      _phone_snd("klak", 3.0f);
    }
  }
  const bool shown_or_away = (handset && handset->is_visible()) || !handset_home;
  // The cord is skipped while the phone rings at rest and out of view, when the shaking would cost
  // an update per step for nothing. A handset that is away or sliding is followed even out of
  // view.
  const bool skip = ringing && handset_home && _slip_t < 0 && !_kablo_gorunur();
  if (shown_or_away && !skip) _update_cord();
}

// --- power and the fuse box ------------------------------------------------------------------------

void Cell::set_power(bool on) {
  // The counter and the sound belong to a real change; the lines below run on each call and so
  // also restore lamps that were altered elsewhere.
  if (on != power) {
    ++power_requests;
    Sfx::elektrik(this, on);
  }
  power = on;
  if (emergency) emergency->set_visible(!on);
  set_emission(bulb_mat, on ? 6.0f : 0.0f);
  // No lamp level equals -1, so the next _lamp_step is sure to write the lights again.
  _son_k = -1.0;
  // A locked cell stays dark, so its mirror lamp is not switched on here.
  if (!locked) _set_mirror_lamp(on);
}

void Cell::_set_mirror_lamp(bool on) {
  if (mirror_light) mirror_light->set_visible(on);
  set_emission(mirror_bulb_mat, on ? 1.5f : 0.0f);
}

// Moves the fuse box to one of four states: "normal", "bozuk", "tamir" or "kilit". The state is
// stored even without a door, but then nothing is shown or heard. The previous state decides which
// sounds and swings apply.
void Cell::set_fuse(const std::string& state) {
  const std::string prev = fuse_state;
  fuse_state = state;
  if (!fuse_door) return;
  if (fuse_sparks) {
    // Undoes the single burst set up for "kilit" at the end of this method, so that the sparks can
    // run on again.
    if (state != "kilit" && fuse_sparks->one_shot) {
      fuse_sparks->one_shot = false;
      fuse_sparks->set_amount(40);
    }
    fuse_sparks->set_emitting(state == "bozuk");
  }
  const bool alarm = state != "normal";
  if (fuse_sign) fuse_sign->set_visible(alarm);
  if (fuse_lamp) fuse_lamp->set_visible(alarm);
  // In an alarm the door wears its own material, in "normal" the clean one. Without a clean one
  // nothing is swapped.
  if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(fuse_door.get()))
    if (fuse_door_clean) mi->material_override = alarm ? fuse_door_own : MaterialPtr(fuse_door_clean);

  if (fuse_tw_) fuse_tw_->kill();
  fuse_tw_.reset();
  eng::Ref<eng::Node3D> door = fuse_door;
  // Starts from the present angle, so a new state in mid-swing does not make the door jump.
  auto swing = [this, door](float to, double secs, eng::Trans tr, eng::Ease ez) {
    fuse_tw_ = create_tween();
    fuse_tw_->set_trans(tr)->set_ease(ez);
    fuse_tw_->tween_property<float>([door] { return door ? door->get_rotation().y : 0.0f; },
                                    [door](const float& y) {
                                      if (door) door->set_rotation(Vec3(0, y, 0));
                                    },
                                    to, secs);
  };
  // A plain copy, since the delayed closing sound uses it after this method has returned.
  const Vec3 snd_at = fuse_sfx ? fuse_sfx->get_position() : FUSE_POS;
  // The door springs open just on the way from "normal" to "bozuk"; from another state it is not
  // thrown open again.
  if (state == "bozuk" && prev == "normal") {
    fuse_sounds.push_back("sigorta_ac");
    Sfx::tek3d(this, snd_at, "sigorta_ac", -2.0f, 2.5f);
    swing(FUSE_AJAR, 0.55, eng::Trans::ELASTIC, eng::Ease::OUT);
  } else if (state == "normal") {
    // The sound waits 0.5 s to fall near the end of the 0.6 s swing. A repeated "normal" is
    // silent.
    if (prev != "normal")
      _later(0.5, [snd_at](Cell& c) {
        c.fuse_sounds.push_back("sigorta_kapa");
        Sfx::tek3d(&c, snd_at, "sigorta_kapa", -2.0f, 2.5f);
      });
    // Without a swing of its own, a state brings a door that stands wider than half of FUSE_AJAR
    // to FUSE_AJAR; a door nearer shut stays where it is.
    swing(0.0f, 0.6, eng::Trans::QUAD, eng::Ease::IN);
  } else if (fuse_door->get_rotation().y > FUSE_AJAR / 2) {
    swing(FUSE_AJAR, 0.3, eng::Trans::LINEAR, eng::Ease::IN_OUT);
  }

  if (fuse_lamp_mat) {
    // No brightness is set for "bozuk", because _lamp_step makes the lamp blink in that state.
    if (state == "bozuk") {
      fuse_lamp_mat->emission = Color::html("#ff2a1a");
      fuse_lamp_mat->albedo_color = Color::html("#d62828");
    } else if (state == "tamir") {
      fuse_lamp_mat->emission = Color::html("#3cff7a");
      fuse_lamp_mat->albedo_color = Color::html("#2a9d4b");
      fuse_lamp_mat->emission_energy_multiplier = 4.0f;
    } else if (state == "kilit") {
      fuse_lamp_mat->emission = Color::html("#ff2a1a");
      fuse_lamp_mat->emission_energy_multiplier = 5.0f;
    } else {
      fuse_lamp_mat->emission = Color::html("#3cff7a");
      fuse_lamp_mat->emission_energy_multiplier = 1.5f;
    }
  }
  if (state == "bozuk") {
    // The looping player is made the first time it is needed and then reused. A second "bozuk"
    // does not restart a sound that is still playing.
    if (!fuse_loop) {
      fuse_loop = make_child<eng::AudioStreamPlayer3D>("SigortaDongu");
      fuse_loop->set_position(snd_at);
      fuse_loop->set_unit_size(2.5f);
      fuse_loop->set_stream(ogg("assets/ses/ark_dongu.ogg", true));
      fuse_loop->set_volume_db(-6.0f);
      Sfx::yonlendir(fuse_loop.get());
    }
    if (!fuse_loop->is_playing()) fuse_loop->play();
  } else if (fuse_loop) {
    fuse_loop->stop();
  }
  // One burst of 80 sparks. The restart is needed because emission was switched off further up,
  // where just "bozuk" keeps it on.
  if (state == "kilit" && fuse_sparks) {
    fuse_sparks->one_shot = true;
    fuse_sparks->set_amount(80);
    fuse_sparks->restart();
  }
}

// The light stutters before it holds: on at 0.25 s, off at 0.33, on at 0.51, off at 0.57 and on
// for good at 0.69. Starting from a dark cell that makes five changes, each counted and heard by
// set_power. The fuse stays in "tamir"; these steps do not move it on.
void Cell::power_on_sequence() {
  set_fuse("tamir");
  struct Step {
    double at;
    bool on;
  };
  for (const Step s : {Step{0.25, true}, Step{0.33, false}, Step{0.51, true}, Step{0.57, false}, Step{0.69, true}})
    _later(s.at, [on = s.on](Cell& c) { c.set_power(on); });
}

// --- chalkboard ------------------------------------------------------------------------------------

Cell::BoardFit Cell::fit_board(const std::string& t) {
  // Finds the largest size up to 64 at which all lines fit into 690 by 425, along with the padding
  // for the title. The results are in font pixels; set_board_text turns them into lengths with
  // BOARD_PIXEL.
  BoardFit f;
  const auto lines = lines_of(t);
  auto font = eng::Font::load(CHALK_FONT);
  auto widest = [&](int fs) {
    float w = 0.0f;
    if (font)
      for (const auto& l : lines) w = std::max(w, font->get_string_size(l, fs).x);
    return w;
  };
  auto line_h = [&](int fs) { return font ? font->get_height(fs) : static_cast<float>(fs); };
  int fs = 64;
  float w = widest(fs);
  // The tighter of width and height decides. A widest line of 1380 gives 0.5 and five lines of
  // height 80 give 425 / 400 = 1.06, so the size becomes 64 * 0.5 = 32. The lower bound of 1
  // avoids a division by zero for empty lines.
  const double fit = std::min(690.0 / std::max(1.0f, w), 425.0 / (static_cast<double>(lines.size()) * line_h(fs)));
  if (fit < 1.0) {
    // Never below 1 px: a zero size is no size at all to the font engine.
    fs = std::max(1, static_cast<int>(std::floor(fs * fit)));
    // Measured again, because the size was rounded down and glyph widths need not shrink in exact
    // proportion.
    w = widest(fs);
  }
  f.font_size = fs;
  f.width = w;
  const float title_w = font && !lines.empty() ? font->get_string_size(lines[0], fs).x : 0.0f;
  const float space = std::max(1.0f, font ? font->get_string_size(NBSP, fs).x : 1.0f);
  // Centres the first line over a block aligned to the left: block 600, title 200 and space 10
  // give 400 / 2 / 10 = 20 spaces. A title as wide as the block gets none.
  f.pad = std::max(0, static_cast<int>(std::lround((w - title_w) / 2.0f / space)));
  f.block_h = static_cast<float>(lines.size()) * line_h(fs);
  return f;
}

void Cell::_chalk_play() {
  if (!chalk_sfx) return;
  chalk_sfx->play();
}

// board_text holds the full text at once and without padding, while the label fills up character
// by character. Without a label only the text is stored.
void Cell::set_board_text(const std::string& t) {
  board_text = t;
  if (!board_label) return;
  // Stopped before anything is written, or the old callbacks would put their text over the new
  // one.
  if (board_tw_) board_tw_->kill();
  board_tw_.reset();
  eng::Label3D* l = board_label.get();
  // Wipes the board at once, with no chalk sound.
  if (t.empty()) {
    l->text.clear();
    return;
  }
  // Built with the first text that is written. Missing files are left out, and with none at all
  // the player stays without a stream.
  if (!chalk_sfx) {
    auto r = std::make_shared<eng::AudioStreamRandomizer>();
    r->set_playback_mode(eng::AudioStreamRandomizer::PLAYBACK_RANDOM);
    r->set_random_pitch(1.15f);
    for (int i = 1; i <= 3; ++i)
      if (auto s = ogg("assets/ses/tebesir_" + std::to_string(i) + ".ogg")) r->add_stream(-1, s);
    chalk_sfx = make_child<eng::AudioStreamPlayer3D>("Tebesir");
    chalk_sfx->set_position(BOARD_POS);
    chalk_sfx->set_unit_size(3.0f);
    if (r->get_streams_count() > 0) chalk_sfx->set_stream(r);
    Sfx::yonlendir(chalk_sfx.get());
  }
  l->text.clear();
  const bool multi = t.find('\n') != std::string::npos;
  std::string text = t;
  const Vec3 base = BOARD_POS + Vec3(0, 0.02f, 0.03f);
  // A single line is centred at a fixed size and wrapped by the label; several lines are measured
  // and placed as a block.
  if (!multi) {
    l->font_size = static_cast<int>(BOARD_FONT);
    l->horizontal_alignment = eng::HorizontalAlignment::CENTER;
    l->vertical_alignment = eng::VerticalAlignment::CENTER;
    l->autowrap = true;
    l->width = 700.0f;
    l->set_position(base);
  } else {
    const BoardFit f = fit_board(t);
    std::string prefix;
    for (int i = 0; i < f.pad; ++i) prefix += NBSP;
    text = prefix + t;
    l->font_size = f.font_size;
    l->horizontal_alignment = eng::HorizontalAlignment::LEFT;
    l->vertical_alignment = eng::VerticalAlignment::TOP;
    l->autowrap = true;
    // The extra 12 leave some slack, so that rounding does not make the label wrap the widest
    // line.
    l->width = f.width + 12.0f;
    // The label hangs from its top left corner, so it is moved left by half the width and up by
    // half the height to centre the block on the board.
    l->set_position(base + Vec3(-(f.width + 12.0f) / 2.0f * BOARD_PIXEL, f.block_h / 2.0f * BOARD_PIXEL, 0));
  }
  // A short note of 10 characters takes 1.6 s; a block of 200 takes 7 s.
  _write_board(text, multi ? 0.035 : 0.16, multi);
}

// Queues the whole writing in advance, one callback and one pause per character. Each callback
// carries all the text shown so far, so it can set the label without reading it back. Splitting by
// whole characters avoids showing half of a UTF-8 sequence.
void Cell::_write_board(const std::string& text, double step, bool multi) {
  const auto cs = chars_of(text);
  eng::Ref<Cell> self = this;
  board_tw_ = create_tween();
  std::string shown;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    shown += cs[i];
    // In a block every fourth character sounds (0, 4, 8 and so on), since at 0.035 s per character
    // the strokes would run into one another.
    const bool sound = !multi || i % 4 == 0;
    board_tw_->tween_callback([self, shown, sound] {
      Cell* c = self.get();
      if (!c || !c->board_label) return;
      c->board_label->text = shown;
      if (sound) c->_chalk_play();
    });
    board_tw_->tween_interval(step);
  }
}

// --- lamp ------------------------------------------------------------------------------------------

void Cell::flicker() {
  // Blinks the lamp by switching visibility, while _lamp_step works on the brightness, so the two
  // do not overwrite each other. A locked cell does not blink.
  if (locked) return;
  for (auto& t : flicker_tw_)
    if (t) t->kill();
  flicker_tw_.clear();
  std::vector<eng::Ref<eng::Light3D>> lights;
  if (lamp_light && lamp_light->is_visible()) lights.push_back(lamp_light.get());
  if (lamp_fill && lamp_fill->is_visible()) lights.push_back(lamp_fill.get());
  flicker_left = FLICKER_SECONDS;
  auto tw = create_tween();
  auto set = [lights](bool on) {
    return [lights, on] {
      for (const auto& l : lights)
        if (l) l->set_visible(on);
    };
  };
  // Starting with off: 0.09 s dark, 0.06 lit, 0.35 dark, 0.08 lit, 0.12 dark, then lit for good
  // after 0.70 s in all.
  static const double STEPS[] = {0.09, 0.06, 0.35, 0.08, 0.12};
  bool on = false;
  for (double s : STEPS) {
    tw->tween_callback(set(on));
    tw->tween_interval(s);
    on = !on;
  }
  tw->tween_callback(set(true));
  flicker_tw_.push_back(tw);
}

// Scales both lights and the bulb together, with k = 1 as full light: k = 0.15 gives 0.825 for the
// main light and 0.9 for the bulb. The value is kept so that _lamp_step can tell when nothing has
// changed.
void Cell::_write_lamp(double k) {
  if (lamp_light) lamp_light->light_energy = static_cast<float>(5.5 * k);
  if (lamp_fill) lamp_fill->light_energy = static_cast<float>(0.45 * k);
  set_emission(bulb_mat, static_cast<float>(6.0 * k));
  _son_k = k;
}

void Cell::_lamp_step(double delta) {
  if (flicker_left > 0.0) flicker_left = std::max(0.0, flicker_left - delta);
  double k = 1.0;
  // The chance grows with delta, so the rate does not depend on the frame rate: about 0.12 per
  // second, or 0.002 in a step of 1/60 s. One episode lasts 0.2 to 0.5 s.
  if (_random_flicker <= 0.0 && rng_.randf() < 0.12 * delta) _random_flicker = rng_.randf_range(0.2, 0.5);
  if (_random_flicker > 0.0) {
    _random_flicker -= delta;
    // Within an episode each step picks dim or full light anew.
    k = rng_.randf() < 0.5 ? 0.15 : 1.0;
  }
  // Comes after the flicker, so a cell without power is dark whatever was drawn. The emergency
  // light swings between 0.4 and 1.8.
  if (!power) {
    k = 0.0;
    emergency_t += delta;
    if (emergency) emergency->light_energy = static_cast<float>(1.1 + 0.7 * std::sin(3.2 * emergency_t));
  }
  if (fuse_state == "bozuk" && fuse_lamp_mat)
    fuse_lamp_mat->emission_energy_multiplier = std::fmod(2.0 * emergency_t, 1.0) < 0.5 ? 4.0f : 0.3f;
  // The exact comparison is enough: k is 0, 0.15 or 1, and _son_k is a copy of an earlier k or the
  // forced -1.
  if (k != _son_k) _write_lamp(k);
}

// --- locker ----------------------------------------------------------------------------------------

void Cell::set_locker(bool open) {
  // locker_open flips at once and the door follows. A repeated value, or a cell without a locker
  // door, changes nothing.
  if (open == locker_open || !locker_door) return;
  locker_open = open;
  if (locker_sfx) {
    locker_sfx->set_stream(ogg(open ? "assets/ses/dolap.ogg" : "assets/ses/dolap_kapa.ogg"));
    locker_sfx->play();
  }
  if (locker_tw_) locker_tw_->kill();
  if (locker_light_tw_) locker_light_tw_->kill();
  eng::Ref<eng::Node3D> door = locker_door;
  // Runs from the present angle, so turning back in mid-swing does not make the door jump.
  locker_tw_ = create_tween();
  locker_tw_->set_trans(eng::Trans::BACK)->set_ease(eng::Ease::OUT);
  locker_tw_->tween_property<float>([door] { return door ? door->get_rotation().y : 0.0f; },
                                    [door](const float& y) {
                                      if (door) door->set_rotation(Vec3(0, y, 0));
                                    },
                                    open ? deg(-105.0f) : 0.0f, 0.6);
  if (!locker_light) return;
  // Shown before the fade-in, since a hidden light would brighten unseen. On closing it is hidden
  // after the fade-out, and by the value locker_open has at that time.
  if (open) locker_light->set_visible(true);
  eng::Ref<eng::OmniLight3D> light = locker_light;
  locker_light_tw_ = create_tween();
  locker_light_tw_->tween_property<float>([light] { return light ? light->light_energy : 0.0f; },
                                          [light](const float& e) {
                                            if (light) light->light_energy = e;
                                          },
                                          open ? 0.55f : 0.0f, 0.4);
  eng::Ref<Cell> self = this;
  if (!open)
    locker_light_tw_->tween_callback([self] {
      if (Cell* c = self.get())
        if (c->locker_light) c->locker_light->set_visible(c->locker_open);
    });
}

// Joins the boxes of all meshes below item, in the axes of its parent: item's rotation and scale
// count, its position does not. With no mesh to measure the result is an empty box.
eng::AABB Cell::_agac_kutusu(eng::Node3D* item) const {
  eng::AABB out;
  bool any = false;
  if (!item) return out;
  struct At {
    eng::Node* n;
    eng::Transform3D xf;
  };
  std::vector<At> stack{{item, eng::Transform3D(item->get_basis(), Vec3(0))}};
  while (!stack.empty()) {
    At a = stack.back();
    stack.pop_back();
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(a.n); mi && mi->get_mesh()) {
      const eng::AABB b = mi->get_aabb();
      // An empty box is left out, as merging it would stretch the result to that node's origin.
      if (b.size != Vec3(0)) {
        const eng::AABB t = b.transformed(a.xf);
        out = any ? out.merge(t) : t;
        any = true;
      }
    }
    // Transforms are multiplied on the way down. A child that is not 3D is skipped together with
    // all that hangs below it.
    for (eng::Node* c : a.n->get_children())
      if (auto* c3 = dynamic_cast<eng::Node3D*>(c)) stack.push_back({c, a.xf * c3->get_transform()});
  }
  return out;
}

// Replaces what lies in the locker; an empty style just clears it. The pointer is dropped at once
// because queue_free leaves the node alive for a moment longer.
void Cell::set_locker_item(const std::string& style) {
  if (locker_item) locker_item->queue_free();
  locker_item = nullptr;
  if (style.empty()) return;
  auto* item = make_child<eng::Node3D>("DolapEsya");
  auto* holder = item->make_child<eng::Node3D>("Tutucu");
  holder->set_scale(Vec3(1.7f));
  Hats::build(holder, style, eng::AABB());
  item->set_rotation(Vec3(0, PI / 2 + 0.35f, 0));
  // Measured after the rotation is set, since the box depends on it.
  const eng::AABB b = _agac_kutusu(item);
  constexpr float SHELF = 1.0125f;
  // Without a box the item goes to the shelf point as it is. Otherwise it is centred there and its
  // lowest point is set 0.004 above the shelf: a bottom at -0.05 raises the item to 1.0165 + 0.05
  // = 1.0665.
  if (b.size == Vec3(0))
    item->set_position(LOCKER_POS + Vec3(0.02f, SHELF, 0));
  else
    item->set_position(LOCKER_POS + Vec3(0.02f - b.get_center().x, SHELF + 0.004f - b.position.y, -b.get_center().z));
  locker_item = item;
}

// --- toilet ----------------------------------------------------------------------------------------

void Cell::klozet_ac(bool acik, bool anim) {
  // Nothing happens without a toilet or when it already has this state, even if it is still moving
  // there.
  if (!klozet || acik == klozet_acik) return;
  klozet_acik = acik;
  // The collision box takes its final size and place at once, even when the toilet itself takes
  // 0.9 s to get there.
  if (klozet_kutu) {
    if (auto box = std::dynamic_pointer_cast<eng::BoxShape3D>(klozet_kutu->get_shape()))
      box->set_size(acik ? KLOZET_KUTU_ACIK : KLOZET_KUTU_KAPALI);
    klozet_kutu->set_position(Vec3(acik ? KLOZET_KUTU_ACIK_KAYMA : 0.0f, 0.21f, 0));
  }
  const Vec3 shut = KLOZET_POS + Vec3(0, 0, 0.2f);
  const Vec3 to = acik ? shut + Vec3(-0.62f, 0, 0.18f) : shut;
  const float yaw = acik ? deg(-24.0f) : 0.0f;
  // The hole must be visible before the toilet uncovers it; on closing it is hidden only after the
  // toilet has covered it again.
  if (acik && klozet_delik) klozet_delik->set_visible(true);
  // Also drops the pending end callback, so opening again in mid-close does not hide the hole.
  if (klozet_tw_) klozet_tw_->kill();
  klozet_tw_.reset();
  if (!anim) {
    klozet->set_position(to);
    klozet->set_rotation(Vec3(0, yaw, 0));
    if (klozet_delik) klozet_delik->set_visible(acik);
    return;
  }
  eng::Ref<eng::Node3D> k = klozet;
  klozet_tw_ = create_tween();
  klozet_tw_->set_parallel(true)->set_trans(eng::Trans::QUAD)->set_ease(eng::Ease::OUT);
  klozet_tw_->tween_property<Vec3>([k] { return k ? k->get_position() : Vec3(0); },
                                   [k](const Vec3& p) {
                                     if (k) k->set_position(p);
                                   },
                                   to, 0.9);
  klozet_tw_->tween_property<float>([k] { return k ? k->get_rotation().y : 0.0f; },
                                    [k](const float& y) {
                                      if (k) k->set_rotation(Vec3(0, y, 0));
                                    },
                                    yaw, 0.9);
  if (!acik) {
    eng::Ref<Cell> self = this;
    // Back to sequence, so the callback waits for both the move and the turn.
    klozet_tw_->set_parallel(false);
    klozet_tw_->tween_callback([self] {
      if (Cell* c = self.get())
        if (c->klozet_delik) c->klozet_delik->set_visible(false);
    });
  }
}

// Shows the state with n screws out, counted from the front: n = 2 hides screws 0 and 1 and puts
// the others back in place. The rest positions, tweens and flags are indexed alongside, so they
// must be as long as klozet_vidalar.
void Cell::klozet_vida(int n) {
  for (int i = 0; i < static_cast<int>(klozet_vidalar.size()); ++i) {
    eng::Node3D* s = klozet_vidalar[i].get();
    if (!s) continue;
    if (i >= n) {
      // The tween has to stop before the screw is put back, or it would go on turning it and
      // finally hide it.
      if (vida_tw_[i]) vida_tw_[i]->kill();
      vida_tw_[i].reset();
      vida_sokuluyor_[i] = false;
      s->set_position(klozet_vida_rest[i]);
      s->set_rotation(Vec3(0));
      s->set_visible(true);
    } else if (!vida_sokuluyor_[i]) {
      s->set_visible(false);
    }
  }
  // With all screws back in, the loose copies on the floor are removed.
  if (n == 0) {
    for (auto& d : klozet_dusen)
      if (d) d->queue_free();
    klozet_dusen.clear();
  }
}

// Turns screw i out over sure seconds, then hides it and drops a copy. A bad index, a missing or
// hidden screw and one already on its way out are ignored, so a repeated call drops no second
// copy.
void Cell::klozet_vida_sok(int i, double sure) {
  if (i < 0 || i >= static_cast<int>(klozet_vidalar.size())) return;
  eng::Node3D* s = klozet_vidalar[i].get();
  if (!s || !s->is_visible() || vida_sokuluyor_[i]) return;
  vida_sokuluyor_[i] = true;
  eng::Ref<eng::Node3D> sr = s;
  const Vec3 p0 = s->get_position();
  const float y0 = s->get_rotation().y;
  auto tw = create_tween();
  tw->set_parallel(true);
  // Five full turns, while the tween beside it raises the screw by 0.055.
  tw->tween_method<float>([sr, y0](const float& a) {
    if (sr) sr->set_rotation(Vec3(0, y0 + a, 0));
  }, 0.0f, -10.0f * PI, sure);
  tw->tween_property<float>([sr] { return sr ? sr->get_position().y : 0.0f; },
                            [sr, p0](const float& y) {
                              if (sr) sr->set_position(Vec3(p0.x, y, p0.z));
                            },
                            p0.y + 0.055f, sure)
      ->set_trans(eng::Trans::SINE)
      ->set_ease(eng::Ease::IN);
  // Makes the callback wait until both the turn and the lift are done.
  tw->set_parallel(false);
  eng::Ref<Cell> self = this;
  tw->tween_callback([self, i] {
    Cell* c = self.get();
    if (!c) return;
    c->vida_sokuluyor_[i] = false;
    // Looked up again by index, as the screw may have gone during the turning.
    eng::Node3D* screw = c->klozet_vidalar[i].get();
    if (!screw) return;
    screw->set_visible(false);
    // A loose copy drops to the floor and lies on its side.
    auto copy = std::make_unique<eng::Node3D>("DusenVida");
    // Copies the direct mesh children of the screw and shares their meshes and materials. The
    // screw itself stays, hidden, for klozet_vida to put back.
    for (eng::Node* part : screw->get_children())
      if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(part)) {
        auto* m = copy->make_child<eng::MeshInstance3D>("Parca");
        m->set_mesh(mi->get_mesh());
        m->material_override = mi->material_override;
        m->set_transform(mi->get_transform());
      }
    eng::Node3D* d = c->add_child(std::move(copy));
    // Set after the copy has joined the cell, so that it starts where the screw ended and its
    // local position can serve as the start of the fall.
    d->set_global_transform(screw->get_global_transform());
    c->klozet_dusen.push_back(d);
    const Vec3 from = d->get_position();
    // Lands just above the cell floor, up to 0.12 to either side and 0.06 to 0.2 forward.
    const Vec3 to(from.x + static_cast<float>(c->rng_.randf_range(-0.12, 0.12)), 0.006f,
                  from.z + static_cast<float>(c->rng_.randf_range(0.06, 0.2)));
    const float yaw = static_cast<float>(c->rng_.randf_range(0.0, 2.0 * PI));
    eng::Ref<eng::Node3D> dr = d;
    auto fall = c->create_tween();
    fall->set_parallel(true);
    fall->tween_property<Vec3>([dr] { return dr ? dr->get_position() : Vec3(0); },
                               [dr](const Vec3& p) {
                                 if (dr) dr->set_position(p);
                               },
                               to, 0.32)
        ->set_trans(eng::Trans::BOUNCE)
        ->set_ease(eng::Ease::OUT);
    fall->tween_property<Vec3>([dr] { return dr ? dr->get_rotation() : Vec3(0); },
                               [dr](const Vec3& r) {
                                 if (dr) dr->set_rotation(r);
                               },
                               Vec3(PI / 2, yaw, 0), 0.25);
  });
  // Kept so that klozet_vida can stop the turning. The fall of the copy is not kept and runs to
  // its end.
  vida_tw_[i] = tw;
}

// --- locking, reset and detail ---------------------------------------------------------------------

void Cell::lock_empty() {
  // Darkens an unused cell and stops its step; mac_sonrasi takes this back. The lights are hidden,
  // not dimmed, so their brightness is kept.
  locked = true;
  flicker_left = 0.0;
  if (lamp_light) lamp_light->set_visible(false);
  if (lamp_fill) lamp_fill->set_visible(false);
  set_emission(bulb_mat, 0.0f);
  _set_mirror_lamp(false);
  set_process(false);
}

void Cell::mac_sonrasi() {
  // Unlocked first, because set_power leaves the mirror lamp off as long as locked is set.
  if (locked) {
    locked = false;
    if (lamp_light) lamp_light->set_visible(true);
    if (lamp_fill) lamp_fill->set_visible(true);
    set_process(true);
  }
  set_door(false, true);
  // set_door returns early when the door already counts as shut, even in mid-swing. These lines
  // therefore stop a running tween and put the door into its frame in either case.
  if (door_tw_) door_tw_->kill();
  door_tw_.reset();
  if (door_pivot) door_pivot->set_rotation(Vec3(0));
  door_busy = false;
  set_power(true);
  if (fuse_state != "normal") set_fuse("normal");
  set_board_text("");
  set_ringing(false);
  // Covers a handset in a hand as well as one still sliding back, and ends the slide.
  if (!handset_home) set_handset_lifted(false);
  if (locker_open) set_locker(false);
  set_locker_item("");
}

// Switches the costly parts: shadows, the moon and the dust. The flag also decides whether
// _efektler makes the sitting dust and the drips.
void Cell::set_detailed(bool on) {
  detailed = on;
  if (lamp_light) lamp_light->shadow_enabled = on;
  if (moon) moon->set_visible(on);
  if (dust) {
    dust->set_visible(on);
    dust->set_emitting(on);
  }
}

// --- per-frame step --------------------------------------------------------------------------------

void Cell::_efektler(double delta) {
  // Notices a new fuse state by comparing it with the last one seen here, so set_fuse need not
  // call this method. Changes between two steps count as one, and just the latest is seen.
  if (fuse_state != _efekt_sigorta) {
    if (fuse_state == "kilit" && fuse_sparks) {
      auto burst = [](Cell& c) {
        if (!c.fuse_sparks) return;
        ++c.spark_effects;
        Efekt::kivilcim(&c, c.fuse_sparks->get_global_position(),
                        glm::normalize(c.get_global_transform().xform_dir(Vec3(-1, 0.4f, 0))));
      };
      // Two bursts, the second 0.12 s later. The lambda tests the sparks itself because they may
      // be gone by then.
      burst(*this);
      _later(0.12, burst);
    }
    _efekt_sigorta = fuse_state;
    // At zero, so a box that has just turned "bozuk" sparks in this very step; after that the wait
    // is 0.35 to 1.6 s.
    _kiv_t = 0.0;
  }
  if (fuse_state == "bozuk" && fuse_sparks) {
    _kiv_t -= delta;
    if (_kiv_t <= 0.0) {
      _kiv_t = rng_.randf_range(0.35, 1.6);
      const eng::Transform3D g = get_global_transform();
      const Vec3 off(0, static_cast<float>(rng_.randf_range(-0.15, 0.15)), static_cast<float>(rng_.randf_range(-0.12, 0.12)));
      const Vec3 dir(-1, static_cast<float>(rng_.randf_range(-0.2, 0.6)), static_cast<float>(rng_.randf_range(-0.4, 0.4)));
      ++spark_effects;
      // Offset and direction are drawn in the cell's axes and turned into world axes, so the
      // sparks leave the box the same way in a rotated cell. The direction is normalised because
      // its random parts change its length.
      Efekt::kivilcim(this, fuse_sparks->get_global_position() + g.xform_dir(off), glm::normalize(g.xform_dir(dir)));
    }
  }
  // The sparks above appear in any cell that is stepped; what follows is kept for detailed ones.
  if (!detailed) return;
  Main* W = w.get();
  if (Player* p = W ? W->player.get() : nullptr) {
    const Vec3 chair = chair_world();
    // Dust rises at the moment of sitting down, not while seated: _oturuyor holds the value from
    // the step before. The distance of 1.3 picks out this cell's own chair.
    if (p->seated && !_oturuyor && glm::length(p->get_global_position() - chair) <= 1.3f)
      Efekt::toz(this, chair + Vec3(0, 0.38f, 0));
    _oturuyor = p->seated;
  }
  // Drips fall in even cells, the ones that get a second puddle in _lekeler, and not at a level
  // below 1.
  if (index % 2 == 0 && Dunya::seviye >= 1) {
    _damla_t -= delta;
    if (_damla_t <= 0.0) {
      _damla_t = rng_.randf_range(2.5, 6.0);
      Efekt::damla(this, to_global(DAMLA_UST), get_global_position().y);
    }
  }
}

void Cell::_process(double delta) {
  // Holds even if processing is switched on again while the cell is locked.
  if (locked) return;
  _phone_step(delta);
  _lamp_step(delta);
  _efektler(delta);
}
