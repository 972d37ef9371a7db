// The fuse box's model, pointer input, decisions and the server's verdicts. It keeps only what it
// needs to draw and to refuse moves that cannot be made; the room server judges every plug.
#include "scripts/round/devre_box.h"

#include <algorithm>
#include <cmath>

#include "engine/core/i18n.h"
#include "engine/core/tree.h"
#include "engine/input/keys.h"
#include "engine/os/os.h"
#include "engine/ui/gui_event.h"
#include "engine/audio/audio_player.h"
#include "scripts/round/game_ui.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

float dist(Vec2 a, Vec2 b) { return glm::length(a - b); }

}  // namespace

Color DevreBox::color_of(const std::string& name) {
  // The names are matched exactly, capitals and Turkish letters included, and the map is built
  // once, on the first call.
  static const std::map<std::string, Color> colors = {
      {"KIRMIZI", Color::html("#d8262a")}, {"MAVİ", Color::html("#1f6fe0")}, {"SARI", Color::html("#f2c514")},
      {"YEŞİL", Color::html("#23a63c")},   {"MOR", Color::html("#8a3fc4")},  {"TURUNCU", Color::html("#f07a0a")}};
  const auto it = colors.find(name);
  return it == colors.end() ? Color::html("#888888") : it->second;
}

DevreBox::DevreBox() {
  set_name("devre_box");
  set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  set_mouse_filter(eng::MouseFilter::STOP);
  _make_layers();
}

// Caps the count at the four entries of ROWS, so a row index from here is valid for both wires and
// ROWS; with six wires the last two get no row.
int DevreBox::rows() const { return static_cast<int>(std::min<std::size_t>(wires.size(), ROWS.size())); }

// done_steps comes from the server's verdicts, so a plug still waiting for its answer does not
// bring the lever closer to being usable.
bool DevreBox::ready() const { return status == "acik" && done_steps >= steps; }

// A null or non-object progress record reads as nothing connected.
bool DevreBox::is_connected(const std::string& renk) const {
  return connected && connected->is_object() && connected->contains(renk);
}

int DevreBox::wire_index(const std::string& renk) const {
  for (int i = 0; i < rows(); ++i)
    if (wires[i] == renk) return i;
  return -1;
}

int DevreBox::socket_of(const std::string& sym) const {
  const int n = static_cast<int>(std::min<std::size_t>(symbols.size(), ROWS.size()));
  for (int j = 0; j < n; ++j)
    if (symbols[j] == sym) return j;
  return -1;
}

// A socket is taken as soon as a plug is sent, before the verdict, through _pending. An index out
// of range reads as not busy, so _drop checks the range first.
bool DevreBox::_sock_busy(int j) const {
  if (j < 0 || j >= static_cast<int>(symbols.size())) return false;
  const std::string& s = symbols[j];
  if (_pending && _pending->second == s) return true;
  if (connected && connected->is_object())
    for (const auto& [k, v] : connected->items())
      if (v.is_string() && v.get<std::string>() == s) return true;
  return false;
}

// Finds the nearest loose plug closer than TUT_R, or -1. Connected and pending cables cannot be
// grabbed.
int DevreBox::_plug_at(Vec2 p) const {
  int best = -1;
  float best_d = TUT_R;
  for (int i = 0; i < rows(); ++i) {
    const std::string& w = wires[i];
    if (is_connected(w) || (_pending && _pending->first == w)) continue;
    const auto it = _ropes.find(w);
    if (it == _ropes.end()) continue;
    // A plug can be caught at its tip or at a point 118 * 0.4 = 47.2 units along its direction;
    // the nearer of the two counts.
    const Vec2 grip = it->second.end + it->second.dir * (PLUG_LEN * 0.4f);
    const float d = std::min(dist(p, grip), dist(p, it->second.end));
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Busy sockets are passed over, so a point beside a filled one can resolve to a free neighbour: at
// (690, 210) with r = 118, socket 0 is 14 away and socket 1 is 110 away, so socket 1 is returned
// when 0 is taken.
int DevreBox::_socket_at(Vec2 p, float r) const {
  const int n = static_cast<int>(std::min<std::size_t>(symbols.size(), ROWS.size()));
  for (int j = 0; j < n; ++j)
    if (dist(p, socket_pos(j)) < r && !_sock_busy(j)) return j;
  return -1;
}

// _blown holds the clock time from which a fuse shows blown. That time may lie ahead, for a
// delayed failure, or be -100, for a fuse that was gone before the box opened.
bool DevreBox::fuse_blown(int i) const {
  const auto it = _blown.find(i);
  return it != _blown.end() && clock >= it->second;
}

// --- opening -------------------------------------------------------------------------------------

void DevreBox::_enter_tree() {
  eng::Control::_enter_tree();
  _open();
}

// Lays the rope straight and at rest, with no velocity and prev equal to pts. The fraction runs
// from 0/17 to 17/17, so the first point sits on the anchor and the last on the end; the float
// cast keeps integer division from collapsing the points between them.
void DevreBox::_lay_rope(int i, Vec2 end) {
  Rope& r = _ropes[wires[i]];
  r.end = end;
  r.vel = Vec2(0, 0);
  r.dir = glm::normalize(Vec2(1, 0.15f));
  const Vec2 a = anchor(i);
  for (int k = 0; k < N; ++k) {
    r.pts[k] = a + (end - a) * (static_cast<float>(k) / (N - 1));
    r.prev[k] = r.pts[k];
  }
}

void DevreBox::_open() {
  // Entering the tree again must not lay the ropes anew or replay the opening.
  if (_opened) return;
  _opened = true;
  for (const char* t : TEXTURES) {
    const std::string name = std::string("devre/") + t;
    if (UI::has(name)) _tex[t] = UI::texture(name);
  }
  _font = eng::Font::load(UI::TITLE_FONT);
  _close_icon = UI::icon_texture("kapat", 48);
  // Fuses are lost from the highest index down, matching _blow_fuse: with lives = 1, fuses 1 and 2
  // start blown.
  for (int i = 0; i < 3; ++i)
    if (i >= lives) _blown[i] = -100;
  for (int i = 0; i < rows(); ++i) {
    const std::string& w = wires[i];
    int j = -1;
    // Progress made before opening is restored from the shared record. A connected cable whose
    // symbol has no socket here falls back to its resting place.
    if (is_connected(w) && (*connected)[w].is_string()) j = socket_of((*connected)[w].get<std::string>());
    if (j >= 0) {
      _lay_rope(i, socket_pos(j));
      _lit[j] = -100;
    } else {
      _lay_rope(i, rest(i));
    }
  }
  // A box that opens already repaired starts with power at 10, while a fresh repair verdict starts
  // it at 0.
  if (status == "tamir") {
    lever = 1;
    power = 10;
  } else if (status == "kilit") {
    // A locked box shows all three fuses blown, whatever lives says.
    for (int i = 0; i < 3; ++i) _blown[i] = -100;
  }
  _play("kapak", -4);
  set_process(true);
}

// --- pointer input -------------------------------------------------------------------------------

void DevreBox::_gui_input(const eng::GuiEvent& e) {
  // A first finger counts as the pointer, whichever of the pair reaches the box.
  const bool finger = e.index == 0 && (e.type == eng::GuiEvent::TOUCH || e.type == eng::GuiEvent::DRAG);
  if (e.type == eng::GuiEvent::MOUSE_MOTION || (finger && e.type == eng::GuiEvent::DRAG)) {
    motion(to_design(e.position));
    e.accepted = true;
  } else if (e.type == eng::GuiEvent::MOUSE_BUTTON || finger) {
    // Finger drags were taken by the branch above, so a finger here is a touch going down or up.
    // Other mouse buttons leave the event unaccepted.
    if (!finger && e.button != eng::MOUSE_BUTTON_LEFT) return;
    if (e.pressed) press(to_design(e.position));
    else release(to_design(e.position));
    e.accepted = true;
  }
}

// Turns the pointer's height into a lever position, 0 at LEVER_BOT and 1 at LEVER_TOP: y = 446
// gives (540 - 446) / 188 = 0.5. A repaired box keeps its lever where it is.
void DevreBox::_lever_follow() {
  if (status == "tamir") return;
  const float y = std::clamp(_pointer.y - _grab_dy, LEVER_TOP, LEVER_BOT);
  float pos = (LEVER_BOT - y) / (LEVER_BOT - LEVER_TOP);
  // Until the steps are done the lever gives only about 15 units (0.08 * 188), enough to feel
  // stuck and far below the 0.75 a pull needs.
  if (!ready()) pos = std::min(pos, 0.08f);
  lever = pos;
}

void DevreBox::motion(Vec2 p) {
  _pointer = p;
  if (_lever_drag) _lever_follow();
}

void DevreBox::press(Vec2 p) {
  _pointer = p;
  idle = 0;
  // Tested before the door, so the box can be closed while it is still opening.
  if (dist(p, Vec2(KAPAT_X, KAPAT_Y)) < KAPAT_R + 18) {
    closed.emit();
    return;
  }
  if (door < 0.9f) return;
  const float hy = handle_y(lever);
  if (p.x >= LEVER_X - 80 && p.x <= LEVER_X + 80 && p.y >= hy - 80 && p.y <= hy + 50) {
    _lever_drag = true;
    // Remembering where the handle was caught keeps it from jumping to the pointer on the first
    // move.
    _grab_dy = p.y - hy;
    return;
  }
  // One plug may await its verdict at a time; set_result clears _pending and lets the next one go.
  // The lever is handled above, so this does not block it.
  if (status != "acik" || _pending) return;
  const int hit = _plug_at(p);
  if (hit >= 0) {
    _drag = hit;
    _press_p = p;
    _play("tut", -10);
    _vibrate(15);
    return;
  }
  // Second half of tap-to-place: a cable picked by a tap goes to the free socket tapped next. The
  // pick is dropped even when the tap hits no socket.
  if (_picked >= 0) {
    const int j = _socket_at(p, MIKNATIS_R);
    const int c = _picked;
    _picked = -1;
    if (j >= 0) _drop(c, j);
  }
}

void DevreBox::release(Vec2 p) {
  _pointer = p;
  idle = 0;
  if (_lever_drag) {
    _lever_drag = false;
    _release_lever();
    return;
  }
  if (_drag < 0) return;
  const int c = _drag;
  _drag = -1;
  // Travel of up to 12 units counts as a tap and picks the cable; a longer one is a drag, which
  // connects only over a hovered socket.
  if (dist(p, _press_p) <= 12) {
    _picked = c;
  } else if (_hover >= 0) {
    _drop(c, _hover);
  } else {
    _play("klik", -14);
  }
  _hover = -1;
}

// --- decisions -----------------------------------------------------------------------------------

void DevreBox::_drop(int cable, int sock) {
  // The range check has to come before the next line, which indexes wires.
  if (cable < 0 || cable >= rows() || sock < 0 || sock >= static_cast<int>(symbols.size())) return;
  if (status != "acik" || is_connected(wires[cable]) || _sock_busy(sock)) return;
  _try_connect(cable, symbols[sock]);
}

void DevreBox::_try_connect(int cable, const std::string& sym) {
  if (status != "acik" || cable < 0 || cable >= rows()) return;
  const std::string& renk = wires[cable];
  if (is_connected(renk)) return;
  if (connected && connected->is_object())
    for (const auto& [k, v] : connected->items())
      if (v.is_string() && v.get<std::string>() == sym) return;
  // Set before the emit below: a listener that answers at once through set_result clears _pending,
  // and setting it afterwards would leave it standing and block further plugs. The cable enters
  // the connected record only with the verdict.
  _pending = std::make_pair(renk, sym);
  _picked = -1;
  _play("klik", -2);
  _vibrate(25);
  const int j = socket_of(sym);
  if (j >= 0) _burst(socket_pos(j), 10, Color(1, 0.85f, 0.5f), 260);
  action.emit(Json{{"islem", "bagla"}, {"renk", renk}, {"sembol", sym}});
}

void DevreBox::_release_lever() {
  // The handle must be let go above 0.75, that is higher than y = 540 - 141 = 399. _lever_sent is
  // 0 while no pull is out.
  if (ready() && lever > 0.75f && _lever_sent == 0) {
    pull_lever();
  } else if (!ready() && status == "acik") {
    _play("vizilti", -12);
  }
}

void DevreBox::pull_lever() {
  // Checked again because this method is public and can be called without a drag.
  if (!ready() || _lever_sent != 0) return;
  lever = 1;
  // A pull in the very first frame must still count as marked.
  _lever_sent = std::max(clock, 1e-6f);
  _play("salter", 0);
  shake = std::max(shake, 0.25f);
  _vibrate(60);
  _burst(Vec2(LEVER_X, LEVER_TOP - 20), 26, Color(1, 0.9f, 0.55f), 420);
  action.emit(Json{{"islem", "salter"}});
}

// --- verdicts ------------------------------------------------------------------------------------

void DevreBox::set_result(const std::string& olay, int adim, std::string renk, std::string sembol, int hak) {
  // Stored first, so the ready() call further down already sees the new count.
  done_steps = adim;
  // A verdict that names no colour is taken to be about the pending plug.
  if (renk.empty() && _pending) {
    renk = _pending->first;
    sembol = _pending->second;
  }
  // Compared before lives is overwritten. With lives = 3, hak = 2 is a loss, while the default -1
  // means no news and leaves lives alone.
  const bool lost = hak >= 0 && hak < lives;
  if (hak >= 0) lives = hak;
  const int cable = wire_index(renk);
  if (olay == "adim") {
    if (cable >= 0 && connected) {
      (*connected)[renk] = sembol;
      const int j = socket_of(sembol);
      if (j >= 0) {
        _lit[j] = clock;
        _ropes[renk].end = socket_pos(j);
        _burst(socket_pos(j), 18, Color(0.55f, 1.0f, 0.6f), 300);
        _yazi("DOĞRU!", socket_pos(j) - Vec2(0, 70), Color::html("#5be37d"));
      }
      _play("klik", 0);
      _play("bip", -14);
      _vibrate(35);
    }
    if (ready()) _play("salter", -14);
  } else if (olay == "tamir") {
    // The repair verdict may be the first to confirm a plug, so it is recorded here if no step
    // verdict did so.
    if (cable >= 0 && connected && !is_connected(renk)) (*connected)[renk] = sembol;
    status = "tamir";
    lever = 1;
    power = 0;
    _play("guc", 0);
  } else if (olay == "yanlis" || olay == "kilit") {
    // _shock blows the fuse itself, so the other branch covers a life lost without a loose cable
    // to blame.
    if (cable >= 0 && !is_connected(renk)) _shock(sembol, cable);
    else if (lost) _blow_fuse();
    if (olay == "kilit") {
      // Fuses still whole follow a quarter of a second later; one that has just blown keeps its
      // own time.
      for (int i = 0; i < 3; ++i)
        if (!_blown.count(i)) _blown[i] = clock + 0.25f;
      status = "kilit";
      banner = 0;
      _play("vizilti", -4);
    }
  }
  // Any verdict ends the wait. The colour and symbol were copied out above, so clearing the pair
  // is harmless to them.
  _pending.reset();
  queue_redraw();
}

void DevreBox::_shock(const std::string& sym, int cable) {
  const int j = socket_of(sym);
  const Vec2 at = j >= 0 ? socket_pos(j) : rest(cable);
  if (j >= 0) _wrong[j] = clock;
  _yazi("YANLIŞ PRİZ!", at - Vec2(0, 74), Color::html("#ff4a3d"), 40);
  flash = 1.0f;
  flash_col = Color(0.85f, 0.92f, 1.0f);
  shake = std::max(shake, 0.55f);
  _burst(at, 70, Color(1, 0.92f, 0.6f), 900);
  _burst(at, 30, Color(0.6f, 0.85f, 1.0f), 600);
  _puffs(at, false);
  Rope& r = _ropes[wires[cable]];
  // Negative x and y throw the plug left and up, away from the sockets, since y grows downwards
  // here.
  r.vel = Vec2(static_cast<float>(_rng.randf_range(-1400, -1000)), static_cast<float>(_rng.randf_range(-700, -300)));
  _blow_fuse();
  _play("carpma", 2);
  _vibrate(400);
}

void DevreBox::_blow_fuse() {
  // lives has already been reduced by set_result, so it is the index of the fuse to burn: going
  // from 3 to 2 burns fuse 2. The clamp keeps the index inside FUSE_X.
  const int i = std::clamp(lives, 0, 2);
  if (_blown.count(i)) return;
  _blown[i] = clock;
  const Vec2 at(FUSE_X[i], FUSE_Y);
  _yazi("-1 SİGORTA", at + Vec2(0, 66), Color::html("#ffb020"), 30);
  _burst(at, 40, Color(1, 0.75f, 0.35f), 520);
  _glass(at);
  _puffs(at, true);
  // Without a tree there is no timer, so the sound is logged at once in the form _play would give
  // it.
  eng::SceneTree* tree = get_tree();
  if (!tree) {
    sounds.push_back("sigorta 0");
    return;
  }
  eng::Ref<DevreBox> self = this;
  tree->create_timer(0.12)->timeout.connect([self] {
    if (self && !self->is_queued_for_deletion()) self->_play("sigorta", 0);
  });
}

// --- sounds and vibration ------------------------------------------------------------------------

void DevreBox::_play(const std::string& n, float db) {
  // Logged before the tree check, so requests are visible even when nothing can play. The level is
  // rounded: -4 dB on "kapak" gives "kapak -4".
  sounds.push_back(n + " " + std::to_string(static_cast<int>(std::lround(db))));
  if (!is_inside_tree()) return;
  // The box's own recordings come before the shared ones of the same name.
  auto stream = GameUI::ses_akis("devre/" + n);
  if (!stream) stream = GameUI::ses_akis(n);
  if (!stream) return;
  // Each sound gets its own player, so a new one does not cut off the last; the player frees
  // itself when finished.
  auto* p = make_child<eng::AudioStreamPlayer>("ses_" + n);
  p->set_stream(stream);
  p->set_volume_db(db);
  p->set_bus(Sfx::BUS_EFEKT);
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
}

void DevreBox::_vibrate(int ms) {
  // Recorded on every platform, though only a mobile device is asked to vibrate.
  vibrations.push_back(ms);
  // Straight to the device, whatever the vibration setting: the box is felt, not heard.
  eng::OS& os = eng::OS::singleton();
  if (os.is_mobile()) os.vibrate_handheld(ms);
}
