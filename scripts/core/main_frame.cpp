// The root scene's per-frame step, the one interaction target the action button offers, the
// actions behind it and the two keys handled when no interface took the input.
#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/input/input_map.h"
#include "engine/render/camera3d.h"
#include "scripts/online/account.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/core/puan.h"

using eng::Vec3;

namespace {

// Gives null when there is no game interface, when it holds no mod or when the mod is not a ModUI,
// so callers must test the result before using it.
ModUI* mode_of(const Main& m) { return m.game_ui ? dynamic_cast<ModUI*>(m.game_ui->mod.get()) : nullptr; }

// Gates the fifteen-second announcement in _process. A state that is not an object, or whose phase
// is absent or not a string, counts as no.
bool son_15_phase(const nlohmann::json& state) {
  if (!state.is_object()) return false;
  const auto it = state.find("phase");
  if (it == state.end() || !it->is_string()) return false;
  const std::string ph = it->get<std::string>();
  return ph == "telefon" || ph == "calisma" || ph == "yaz1" || ph == "oylama";
}

// An absent key or a value of another type reads as "", so the comparisons in _target_candidates
// simply fail instead of throwing.
std::string state_text(const nlohmann::json& state, const char* key) {
  if (!state.is_object()) return "";
  const auto it = state.find(key);
  return it != state.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void Main::_process(double delta) {
  // Rating minutes count in the menu too.
  _puan_dk_t += delta;
  // The timer restarts from zero, so time past the minute is dropped: one frame of 130 s would
  // count as a single minute.
  if (_puan_dk_t >= 60.0) {
    _puan_dk_t = 0.0;
    Puan::dakika(profile.get());
  }
  if (player && hud) {
    player->move_input = hud->move;
    player->sprint = hud->sprint;
  }
  // A positive _push_t is a pending save. It goes out once, on the frame the count crosses zero,
  // because the outer test fails from then on. If account or profile is null on that frame, the
  // push is dropped rather than retried.
  if (_push_t > 0.0) {
    _push_t -= delta;
    if (_push_t <= 0.0 && account && profile) account->push_profile(profile->to_cloud());
  }
  if (!playing) {
    if (eng::Camera3D* cam = menu_cam.get()) {
      _menu_t += delta;
      Vec3 p = cam->get_position();
      // fmod stays in [0, 14), so the camera glides from z = 20 towards 6 at 0.35 per second and
      // jumps back to the start every 40 s.
      p.z = static_cast<float>(20.0 - std::fmod(0.35 * _menu_t, 14.0));
      cam->set_position(p);
      Vec3 r = cam->get_rotation();
      r.y = static_cast<float>(0.08 * std::sin(0.15 * _menu_t));
      cam->set_rotation(r);
    }
    // In the menu nothing below runs: no target is offered, no state is sent and neither clock
    // moves.
    return;
  }
  if (in_lobby) {
    // The button is cleared only on the first lobby frame, since both remembered values are empty
    // afterwards. Emptying them also makes _update_target send its next offer to the HUD, because
    // it compares against these values.
    if (hud && (!_action_text.empty() || _action_phone)) hud->set_action("");
    _action_text.clear();
    _action_phone = false;
  } else {
    // The phone goes first because target choice reads phone_state: a change made here shows on
    // the button in the same frame.
    _update_phone(delta);
    _update_target();
  }
  _update_voice_space(delta);
  _update_remotes(delta);
  if (online) _send_state(delta);
  if (game_on) {
    if (ModUI* m = mode_of(*this)) m->process(delta);
    const double old = game_left;
    const double now = static_cast<double>(eng::ticks_msec());
    // Worked out from the end tick rather than by summing delta, so uneven frames cause no drift.
    // With the end at 100000 and now at 88500 it gives 11.5. Both are cast to double before
    // subtracting, so a passed end gives a negative number, which max turns into 0.
    game_left = std::max(0.0, (static_cast<double>(_game_end_tick) - now) / 1000.0);
    // Tests the crossing, not the value: going from 15.01 to 14.99 announces once, and later
    // frames fail the first test. A crossing in any other phase is skipped, not postponed.
    if (old > 15.0 && game_left <= 15.0 && game_ui && son_15_phase(game_ui->state) && muzik)
      muzik->announce("son_15");
    if (hud) hud->set_game_timer(game_left);
    if (game_left <= 0.0) {
      // Once the clock has stood at zero for more than 4 s, a "durum" message goes to the room,
      // and again after each further 4 s or so until game_left rises or the game ends.
      _stall_t += delta;
      if (_stall_t > 4.0) {
        _stall_t = 0.0;
        _room_send({{"t", "durum"}});
      }
    } else {
      _stall_t = 0.0;
    }
    if (Cell* own = cell_at(my_cell); own && player) {
      Vec3 a = player->get_global_position(), b = own->board_world();
      // Heights are dropped so that the distance is measured along the floor, whatever height the
      // board hangs at.
      a.y = 0.0f;
      b.y = 0.0f;
      const float d = glm::length(a - b);
      // Two thresholds keep the board from reopening while the player lingers at the edge. It
      // opens below 1.25 and is armed again only beyond 2.1; in between, _near_board keeps its
      // value, so a player who closes the board and stays there is left alone.
      if (d < 1.25f && !_near_board) {
        _near_board = true;
        if (game_ui) game_ui->open_board();
      } else if (d > 2.1f) {
        _near_board = false;
      }
    }
  } else {
    round_left -= delta;
    if (round_left <= 0.0) round_left = ROUND_TIME;
    if (hud) hud->set_timer(round_left);
  }
}

void Main::_unhandled_input(const eng::InputEvent& event) {
  if (!playing) return;
  const eng::InputMap& map = eng::InputMap::singleton();
  if (map.has_action("etkilesim") && eng::event_is_action_pressed(event, "etkilesim")) {
    _do_action();
  } else if (map.has_action("egil") && eng::event_is_action_pressed(event, "egil")) {
    if (player) player->toggle_crouch();
  }
}

// --- target choice --------------------------------------------------------------------------------

int Main::_nearest_cell() const {
  // Cell 0 lies at z = -3.5 spacings and each spacing adds one. At z = 0, also used when there is
  // no player, the sum is 3.5, which lround takes to 4.
  const float z = player ? player->get_global_position().z : 0.0f;
  const int n = static_cast<int>(std::lround(z / CELL_SPACING + 3.5f));
  // Standing beyond either end of the row still gives the end cell, so the index is always in
  // range.
  return std::clamp(n, 0, CELL_COUNT - 1);
}

// Without a mode the answer is no, so callers test game_on first; outside a game the doors are not
// held by this.
bool Main::_doors_free() const {
  ModUI* m = mode_of(*this);
  return m && m->doors_open();
}

// Gathers what could be offered, without looking at distance or view; _best_target does that.
// Order matters only for equal scores, where the earlier entry wins.
std::vector<Main::Aday> Main::_target_candidates() const {
  Cell* n = cell_at(_nearest_cell());
  Cell* o = cell_at(my_cell);
  std::vector<Aday> cands;
  ModUI* mode = game_on ? mode_of(*this) : nullptr;
  // When the mode gives no answer, the cell's own targets stay. When it answers true, only the
  // mode's targets at the end are listed.
  const bool only_mode = mode && mode->sadece_kendi().value_or(false);
  if (!only_mode && n) {
    cands.push_back({"chair", n->chair_world() + Vec3(0, 0.5f, 0), 2.0f, ""});
    cands.push_back({"door", n->door_world(), 2.2f, ""});
    const bool own = o && n == o;
    if (own && (phone_state == Phone::IDLE || phone_state == Phone::RINGING) && !(player && player->seated))
      cands.push_back({"phone", o->phone_world(), 1.7f, ""});
    if (own && game_on && game_ui && game_ui->tahta_var()) cands.push_back({"board", o->board_world(), 2.6f, ""});
    if (own && game_on && game_ui && state_text(game_ui->state, "task") == "devre" &&
        state_text(game_ui->state, "phase") == "calisma")
      cands.push_back({"kutu", o->fuse_world(), 2.2f, ""});
    if (own) cands.push_back({"pc", o->pc_world(), 2.0f, ""});
  }
  // The "m:" prefix keeps the mode's ids apart from the built-in ones. _do_action strips it before
  // handing the id back to the mode.
  if (mode)
    for (const ModUI::Target& t : mode->targets(_nearest_cell()))
      cands.push_back({"m:" + t.id, t.pos, t.max_dist, t.label});
  return cands;
}

// Returns an index into cands, or -1 when nothing is within reach and in view. f must have unit
// length, because its dot product is read as a cosine.
int Main::_best_target(const std::vector<Aday>& cands, const Vec3& c, const Vec3& f, bool ringing) {
  int best = -1;
  float best_score = 0.0f;
  for (std::size_t i = 0; i < cands.size(); ++i) {
    const Aday& k = cands[i];
    const Vec3 to = k.pos - c;
    const float dist = glm::length(to);
    if (dist > k.reach) continue;
    // A target at the camera's own position has no direction; it counts as straight ahead, which
    // avoids dividing by zero.
    const float facing = dist > 1e-6f ? glm::dot(f, to / dist) : 1.0f;
    // A cosine of 0.5 is 60 degrees, so anything further off the view axis is dropped.
    if (facing < 0.5f) continue;
    // Nearness trades against aim: a target straight ahead at distance 1 scores 0.85 and beats one
    // at 0.5 with facing 0.9, which scores 0.825.
    float score = facing - 0.15f * dist;
    // No other target can score above 1, so a ringing phone that passed both tests always wins.
    if (k.id == "phone" && ringing) score += 2.0f;
    if (best < 0 || score > best_score) {
      best_score = score;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The rules run in order and each works on the last one's result. Clearing the target for a locked
// seat comes before the call rule, so a player who cannot leave the seat can still hang up.
std::string Main::_target_override(std::string best) const {
  ModUI* mode = game_on ? mode_of(*this) : nullptr;
  if (player && player->seated && best != "phone") best = "chair";
  if (mode && mode->locks_seat()) best.clear();
  // During a call or dialling, the board, box, computer and mode targets stay usable; anything
  // else, including no target at all, becomes "hangup".
  if ((phone_state == Phone::CALL || phone_state == Phone::DIALING) && best != "board" && best != "kutu" &&
      best != "pc" && best.rfind("m:", 0) != 0)
    best = "hangup";
  if (best == "door" && game_on && !_doors_free()) best.clear();
  return best;
}

void Main::_update_target() {
  const int ni = _nearest_cell();
  Cell* n = cell_at(ni);
  Vec3 c(0.0f), f(0.0f, 0.0f, -1.0f);
  if (player && player->camera) {
    const eng::Transform3D t = player->camera->get_global_transform();
    c = t.origin;
    f = glm::normalize(t.basis * Vec3(0.0f, 0.0f, -1.0f));
  }
  const std::vector<Aday> cands = _target_candidates();
  const int bi = _best_target(cands, c, f, phone_state == Phone::RINGING);
  const std::string best = _target_override(bi >= 0 ? cands[bi].id : std::string());
  // The label belongs to the raw winner, not the overridden one. That is enough, since only the
  // "m:" branch reads it and no override rule produces such an id.
  const std::string best_label = bi >= 0 ? cands[bi].label : std::string();
  const bool ringing = phone_state == Phone::RINGING;
  // Stored before the early return below: walking from one chair to the next leaves the text
  // unchanged, but _do_action needs the new cell.
  current_target = best;
  current_cell = ni;

  std::string text;
  bool phone_style = false;
  if (best == "board") {
    text = game_ui ? game_ui->tahta_yazisi() : "";
  } else if (best == "kutu") {
    text = "Sigorta kutusu";
  } else if (best == "pc") {
    text = "Bilgisayar";
  } else if (best == "chair") {
    text = player && player->seated ? "Kalk" : "Otur";
  } else if (best == "door") {
    text = n && n->door_open ? "Kapıyı kapat" : "Kapıyı aç";
  } else if (best == "phone") {
    text = ringing ? "Cevapla" : "Ara";
    phone_style = true;
  } else if (best == "hangup") {
    text = "Kapat";
    phone_style = true;
  } else if (best.rfind("m:", 0) == 0) {
    text = best_label;
  }
  // The button changes only when the offer does.
  if (text == _action_text && phone_style == _action_phone) return;
  _action_text = text;
  _action_phone = phone_style;
  if (hud) hud->set_action(text, phone_style);
}

// --- actions --------------------------------------------------------------------------------------

void Main::_do_action() {
  if (!playing || (player && player->busy)) return;
  Cell* cell = current_cell >= 0 ? cell_at(current_cell) : cell_at(my_cell);
  const std::string& t = current_target;
  if (t == "chair") {
    if (!cell || !player) return;
    if (player->seated) {
      // A point 0.95 out from the chair along its yaw, in the cell's own space; to_global then
      // places it in the world.
      const Vec3 local = Cell::CHAIR_POS + 0.95f * Vec3(std::sin(Cell::CHAIR_YAW), 0.0f, std::cos(Cell::CHAIR_YAW));
      player->stand(cell->to_global(local));
    } else {
      player->sit(cell->chair_world(), eng::PI<float> + Cell::CHAIR_YAW);
    }
  } else if (t == "door") {
    // Checked again because the offer dates from an earlier _update_target, and the mode may have
    // shut the doors since.
    if (game_on && !_doors_free()) {
      if (hud) hud->show_toast(Dil::t("Kapılar kilitli. Telefonu kullan."));
      return;
    }
    if (!cell || cell->door_busy || cell->locked) return;
    const bool open = !cell->door_open;
    cell->set_door(open);
    if (player) player->push();
    // The message carries the resulting state, not a request to toggle.
    if (online) _room_send({{"t", "kapi"}, {"cell", cell->index}, {"open", open}});
  } else if (t == "phone") {
    if (phone_state == Phone::RINGING) _answer();
    else _open_contacts();
  } else if (t == "hangup") {
    _hang_up();
  } else if (t == "board") {
    if (game_ui) game_ui->open_board();
  } else if (t == "kutu") {
    if (game_ui) game_ui->open_box();
  } else if (t == "pc") {
    if (game_ui) game_ui->show_help();
  } else if (t.rfind("m:", 0) == 0) {
    if (ModUI* m = mode_of(*this)) m->do_action(t.substr(2));
  }
}

