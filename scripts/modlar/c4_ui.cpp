/*
 * Shows one player's view of the C4 round and turns that player's choice to pass the bomb into a
 * decision. State and event messages feed _set_holder, which shows the charge either in the
 * player's own hand or in a remote avatar's hand and hides the other. process then runs the
 * per-frame work: timeouts, the remote arm's blend and the blinking and beeping. An explosion sets
 * _boomed, which keeps the charge hidden and the prompts silent until a new round's "anons" phase
 * clears it. World, player and avatars may be absent at any moment, so they are looked up and
 * checked at each use.
 */
#include "scripts/modlar/c4_ui.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "engine/audio/audio_player.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/draw_list.h"
#include "protocol/modes.h"
#include "scripts/audio/sfx.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/props.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"

using eng::Vec3;

namespace {

const volkaro::protocol::ModeBook& book() { return volkaro::protocol::c4_book(); }

// Eases 0 to 1 with flat ends; input outside that range is clamped first.
float smoothstep01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

const eng::Color FLASH_RED(1.0f, 0.1f, 0.05f);

// The danger vignette: red towards the screen's edges, its strength `k`.
constexpr const char* VIGNETTE =
    "float d = length(SCREEN_UV - vec2(0.5));"
    "COLOR = vec4(0.9, 0.05, 0.02, smoothstep(0.35, 0.75, d) * k.x);";

}  // namespace

C4UI::C4UI() { set_name("C4UI"); }

void C4UI::_ready() {
  auto beep = std::make_unique<eng::AudioStreamPlayer>("Bip");
  beep->set_stream(GameUI::ses_akis("c4_bip"));
  beep->set_volume_db(-6.0f);
  _beep = add_child(std::move(beep));
  eng::Control* r = root();
  // Without a root control there is no vignette, so later code checks _vignette and _vignette_mat
  // before use.
  if (!r) return;
  auto* v = r->make_child<eng::ColorRect>(eng::Color(1, 1, 1, 1));
  v->set_name("C4Vinyet");
  v->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  v->set_mouse_filter(eng::MouseFilter::IGNORE);
  r->move_child(v, 0);  // behind the banner, cards and buttons
  _vignette_mat = std::make_shared<eng::CanvasMaterial>(VIGNETTE);
  _vignette_mat->set_param("k", 0.55f);
  // The material owns the function below. Capturing a shared pointer there would make the material
  // keep itself alive.
  std::weak_ptr<eng::CanvasMaterial> weak = _vignette_mat;
  _vignette_mat->cpu_fragment = [weak](const eng::Color&, eng::Vec2 uv, eng::Vec2) {
    auto m = weak.lock();
    const float k = m ? m->params["k"].x : 0.0f;
    // Computes the same value as the VIGNETTE text, so the two must change together: (d - 0.35) /
    // 0.4 is its 0.35 to 0.75 range. At d = 0.55 the alpha is half of k.
    const float d = glm::length(uv - eng::Vec2(0.5f));
    return eng::Color(0.9f, 0.05f, 0.02f, smoothstep01((d - 0.35f) / 0.4f) * k);
  };
  v->set_material(_vignette_mat);
  v->hide();
  _vignette = v;
}

// --- messages -----------------------------------------------------------------------------------

std::vector<int> C4UI::_players() const {
  std::vector<int> out;
  auto read = volkaro::protocol::read(book().oyun, state);
  // An unreadable state counts as one without players, which leaves no one to pass to.
  if (!read) return out;
  for (const auto& id : (*read)["players"])
    if (id.is_number_integer()) out.push_back(id.get<int>());
  return out;
}

// The phases in which someone can hold the charge; display, banner and blinking all depend on it.
bool C4UI::_live_phase() const {
  const std::string ph = phase();
  return ph == "anons" || ph == "bomba";
}

void C4UI::on_state(const Json& d, bool entered) {
  state = d.is_object() ? d : Json::object();
  auto read = volkaro::protocol::read(book().oyun, state);
  // If the message cannot be read or lacks the field, the known holder stays.
  const int h = read ? volkaro::protocol::int_of(*read, "bomba").value_or(holder) : holder;
  const std::string ph = phase();
  // Must come before _set_holder, which would keep the charge hidden while _boomed is still set
  // from the last round.
  if (entered && ph == "anons") {
    // A new round: its charge shows again.
    _boomed = false;
    _pending = false;
  }
  // Entering a phase also refreshes the display when the holder is unchanged, since the phase
  // itself decides whether the charge shows.
  if (h != holder || entered) _set_holder(h);
  if (!entered) return;
  if (ph == "anons") {
    _intro();
  } else if (ph == "bomba") {
    close_card();
    play("buzzer", 0.0f);
    if (w)
      for (const auto& c : w->cells)
        if (c && !c->locked && !c->door_open) c->set_door(true);
    if (holder != 0 && holder == me())
      flash("KAPILAR AÇIK", "Bombayı ver.", UI::KIRMIZI, 1.4f);
    else
      flash("KAPILAR AÇIK", GameUI::_fmt("%s kaç!", {abl(pname(holder))}), UI::AMBER, 1.4f);
  }
}

// Handles only events the mode book describes; unknown ones are dropped silently, malformed ones
// with a warning.
void C4UI::on_event(const Json& d) {
  const std::string tur = d.is_object() && d.contains("tur") && d["tur"].is_string() ? d["tur"].get<std::string>() : "";
  const volkaro::protocol::Message* desc = book().olay(tur);
  if (!desc) return;
  std::string why;
  auto read = volkaro::protocol::read(*desc, d, &why);
  if (!read) {
    ENG_WARN("c4: event {} dropped: {}", tur, why);
    return;
  }
  // Confirms this player's own pass: the wait ends and the player is taken home. The holder itself
  // changes only with "verdi".
  if (tur == "verdin") {
    _pending = false;
    play("odul", -4.0f);
    _teleport(true);
  } else if (tur == "verdi") {
    // Both values are dereferenced directly, which relies on the event's description requiring
    // them.
    const int kime = *volkaro::protocol::int_of(*read, "kime");
    const int kimden = *volkaro::protocol::int_of(*read, "kimden");
    // Keeps the stored state in step with holder until the next full state replaces it.
    state["bomba"] = kime;
    _set_holder(kime);
    if (kime == me()) {
      play("alarm", -2.0f);
      screen_flash(FLASH_RED, 0.5f, 0.05f, 0.4f);
      flash("BOMBA SENDE!", GameUI::_fmt("%s verdi!", {pname(kimden)}), UI::KIRMIZI, 1.4f);
    } else if (kimden != me() && w && w->hud) {
      w->hud->show_toast(GameUI::_fmt("Bomba artık %s!", {loc(pname(kime))}));
    }
  } else if (tur == "patlama") {
    _explode(*volkaro::protocol::int_of(*read, "kim"));
    // After _explode has set _boomed, so the banner comes out empty.
    if (g) g->_update_banner();
  }
}

void C4UI::on_result(const Json& d) {
  _show_fp(false);
  _show_remote(0);
  if (_vignette) _vignette->hide();
  // An unreadable result still opens the panel, with 0 passes and "?" as the name.
  auto read = volkaro::protocol::read(book().sonuc, d.is_object() ? d : Json::object());
  const Json r = read ? *read : Json::object();
  const int patlayan = volkaro::protocol::int_of(r, "patlayan").value_or(0);
  const std::string ad = r.value("patlayan_ad", std::string("?"));
  const int verilen = volkaro::protocol::int_of(r, "verilen").value_or(0);
  // Id 0 stands for nobody, so it must not match even if me() were 0.
  const bool ben = patlayan != 0 && patlayan == me();
  const std::string head =
      ben ? Dil::t("BOOM! SENİN ELİNDE PATLADI") : GameUI::_fmt("BOOM! %s ELİNDE PATLADI", {up(gen(ad))});
  result_modal(head, RED, {GameUI::_fmt("Bomba %d kez el değiştirdi", {std::to_string(verilen)})}, d, Json::array(),
               ben ? -1 : 1);
  // Starts the countdown that process runs before it calls _bring_home.
  _home_left = HOME_AFTER_S;
}

// --- what the controller and the root scene ask ---------------------------------------------------

std::pair<std::string, std::string> C4UI::banner() {
  // An empty pair means this mode has nothing to announce.
  if (_boomed || !_live_phase() || holder == 0) return {"", ""};
  if (holder == me()) return {"BOMBA SENDE", "Birine yaklaş, ver!"};
  return {GameUI::_fmt("BOMBA: %s", {up(pname(holder))}), "Ondan uzak dur!"};
}

ModUI::Rows C4UI::help_rows() {
  return {{"kasa", "Bir hücrede C4 belirir"}, {"kapi", "Kapılar açılır: koş!"}, {"el", "Bomba sendeyse birine ver"}};
}

void C4UI::show_card() {
  // _intro calls this 1.4 s late, by which time the phase may have moved on.
  if (!_live_phase()) return;
  if (holder != 0 && holder == me())
    role_card("BOMBA SENDE!", UI::KIRMIZI, Dil::t("Yaklaş, birine ver. Her an patlayabilir."));
  else
    role_card("UZAK DUR!", UI::AMBER, GameUI::_fmt("Bomba %s. Uzak dur.", {loc(pname(holder))}));
}

// Picks the one player to mark: the holder when someone else has the bomb, otherwise the nearest
// player this one could give it to.
std::optional<ModUI::Hedef> C4UI::hedef(bool) {
  if (phase() != "bomba" || _boomed || holder == 0) return std::nullopt;
  if (holder != me()) {
    if (!w) return std::nullopt;
    auto it = w->remotes.find(holder);
    if (it == w->remotes.end() || !it->second.root) return std::nullopt;
    return Hedef{"oyuncu:" + std::to_string(holder), "BOMBA", "rozet:c4", UI::KIRMIZI, true};
  }
  // While a pass awaits its answer no new receiver is suggested.
  if (_pending || !w || !w->player) return std::nullopt;
  const Vec3 at = w->player->get_global_position();
  int best = 0;
  float best_d = 0.0f;
  for (int id : _players()) {
    if (id == me()) continue;
    auto it = w->remotes.find(id);
    if (it == w->remotes.end() || !it->second.root) continue;
    const float d = glm::length(it->second.root->get_global_position() - at);
    // best == 0 means no candidate yet, so the first one is taken whatever its distance.
    if (best == 0 || d < best_d) {
      best = id;
      best_d = d;
    }
  }
  if (best == 0) return std::nullopt;
  return Hedef{"oyuncu:" + std::to_string(best), "VER", "el", UI::KIRMIZI, true};
}

std::vector<ModUI::Target> C4UI::targets(int) {
  std::vector<Target> out;
  if (holder == 0 || holder != me() || phase() != "bomba" || _pending || _boomed || !w) return out;
  for (int id : _players()) {
    if (id == me()) continue;
    auto it = w->remotes.find(id);
    if (it == w->remotes.end() || !it->second.root) continue;
    // The name carries the receiver's id, and do_action parses it back. The point sits 1.2 above
    // the avatar's position.
    out.push_back({"ver:" + std::to_string(id), it->second.root->get_global_position() + Vec3(0.0f, 1.2f, 0.0f), REACH,
                   GameUI::_fmt("Ver: %s", {pname(id)})});
  }
  return out;
}

void C4UI::do_action(const std::string& name) {
  // Checked again here, because the bomb may have changed hands since the target was offered.
  if (name.rfind("ver:", 0) != 0 || _pending || holder == 0 || holder != me()) return;
  int id = 0;
  const char* first = name.data() + 4;
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, id);
  // The whole rest must be one number: "ver:12" gives 12, while "ver:", "ver:12x" and "ver:0" are
  // refused.
  if (ec != std::errc() || end != last || id == 0) return;
  // Blocks a second pass until "verdin" arrives, a new round starts or PENDING_S runs out, so a
  // lost answer cannot lock the player out.
  _pending = true;
  _pending_left = PENDING_S;
  if (g) g->decided.emit(Json{{"ver", id}});
}

bool C4UI::doors_open() { return phase() == "bomba"; }

void C4UI::process(double delta) {
  if (_pending) {
    _pending_left -= delta;
    if (_pending_left <= 0.0) _pending = false;
  }
  // A negative value means no countdown is running.
  if (_home_left >= 0.0) {
    _home_left -= delta;
    if (_home_left < 0.0) _bring_home();
  }
  // A remote holder whose avatar appears late gets the charge as soon as it exists.
  if (_live_phase() && !_boomed && holder != 0 && holder != me() && !_remote) _show_remote(holder);
  if (_remote && w) {
    auto it = w->remotes.find(_remote_id);
    // Fetched each frame because a rebuilt avatar gets a new modifier, which must then be bound to
    // the charge again.
    AimMod* arm = it != w->remotes.end() && it->second.model ? AimMod::of_body(it->second.model.get()) : nullptr;
    if (arm) {
      // Grows from 0 to 1 and stops there, so the arm rises into the pose instead of jumping.
      _remote_w = std::min(1.0f, _remote_w + HOLD_BLEND * static_cast<float>(delta));
      arm->mode = "c4";
      arm->aim_l() = smoothstep01(_remote_w);
      if (arm->helds[0].get() != _remote.get()) arm->hold(0, _remote.get(), AimMod::item_offset("c4", 0));
      // By now the charge is bound to a hand, so it does not appear at the place where it was
      // created.
      _remote->show();
    }
  }
  if (_live_phase() && !_boomed) _blink_step(delta);
}

void C4UI::cleanup() {
  if (_explosion) _explosion->queue_free();
  _explosion = nullptr;
  _show_fp(false);
  _show_remote(0);
  if (_vignette) _vignette->queue_free();
  _vignette = nullptr;
  close_panel();
  close_card();
  // Leaving in the middle of a round means no result will start the countdown, so the player goes
  // home and the doors close now.
  if (_live_phase()) _bring_home();
}

// --- holding --------------------------------------------------------------------------------------

void C4UI::_set_holder(int h) {
  holder = h;
  const bool live = _live_phase() && !_boomed;
  _show_fp(live && h != 0 && h == me());
  _show_remote(live && h != 0 && h != me() ? h : 0);
  if (g) g->_update_banner();
}

// Repeating the same value changes nothing but the vignette, which is set to match whether the
// charge is in the hand.
void C4UI::_show_fp(bool on) {
  Player* p = w ? w->player.get() : nullptr;
  if (on && !_fp && p) {
    eng::Node3D* node = p->hold_item(0, std::make_unique<eng::Node3D>("BombaEl"), AimMod::item_offset("c4", 0));
    Props::c4(node);
    Player::_fp_layers(node, true);
    p->set_hand_pose(0, "c4");
    _fp = node;
  } else if (!on && _fp) {
    if (p) {
      // The hand may have taken another item meanwhile; only our own charge is removed from it.
      if (p->hand(0).node.get() == _fp.get()) p->hold_item(0, nullptr);
      p->set_hand_pose(0, "");
    }
    _fp->queue_free();
    _fp = nullptr;
  }
  if (_vignette) _vignette->set_visible(static_cast<bool>(_fp));
}

// Hands the left arm back to the animation: no mode, no weight and nothing held.
void C4UI::_release_remote_arm() {
  if (!w || _remote_id == 0) return;
  auto it = w->remotes.find(_remote_id);
  if (it == w->remotes.end() || !it->second.model) return;
  if (AimMod* arm = AimMod::of_body(it->second.model.get())) {
    arm->mode = "";
    arm->aim_l() = 0.0f;
    arm->hold(0, nullptr);
  }
}

void C4UI::_show_remote(int id) {
  // Already shown on that avatar. When no charge could be made, _remote is null and process comes
  // back here on the next frame.
  if (_remote && _remote_id == id) return;
  if (_remote) {
    // Has to run before _remote_id is cleared below, since it finds the avatar by that id.
    _release_remote_arm();
    _remote->queue_free();
    _remote = nullptr;
    _remote_beep = nullptr;
  }
  _remote_id = 0;
  _remote_w = 0.0f;
  if (id == 0 || !w) return;
  auto it = w->remotes.find(id);
  if (it == w->remotes.end() || !it->second.root || !it->second.model) return;  // tried again each frame
  // A child of the world, not of the avatar; the arm modifier moves it by setting its world
  // transform.
  auto* node = w->make_child<eng::Node3D>("UzakBomba");
  Props::c4(node);
  auto* beep = node->make_child<eng::AudioStreamPlayer3D>("Bip");
  beep->set_stream(GameUI::ses_akis("c4_bip"));
  beep->set_unit_size(2.5f);
  beep->set_max_distance(16.0f);
  beep->set_bus("Efekt");
  node->hide();  // shown once the hand holds it
  _remote = node;
  _remote_beep = beep;
  _remote_id = id;
}

// Collects the nodes with a "led" entry below a charge. Each of the two forms keeps its own list,
// rebuilt only when its node changes, so the tree is not walked every frame.
const std::vector<eng::Ref<eng::Node3D>>& C4UI::_charges(eng::Node3D* node) {
  const bool fp = node == _fp.get();
  auto& list = fp ? _leds_fp : _leds_remote;
  eng::Node3D*& of = fp ? _leds_fp_node : _leds_remote_node;
  if (of != node) {
    of = node;
    list.clear();
    std::function<void(eng::Node*)> walk = [&](eng::Node* n) {
      if (auto* c = dynamic_cast<eng::Node3D*>(n); c && c->has_meta("led")) list.emplace_back(c);
      for (eng::Node* k : n->get_children()) walk(k);
    };
    if (node) walk(node);
  }
  return list;
}

void C4UI::_blink_step(double delta) {
  // The rate in blinks per second: at 4 the period is 0.25 s, and a 0.016 s frame advances _blink
  // by 0.064.
  const float factor = Sfx::c4_hiz(this, holder, delta);
  _period = 1.0f / factor;
  _blink += static_cast<float>(delta) * factor;
  const bool wrapped = _blink >= 1.0f;
  // Keeps the remainder, so 1.03 goes on as 0.03 and the rhythm does not drift with the frame
  // rate.
  _blink -= std::floor(_blink);
  const bool on = _blink < LED_ON;
  const std::uint64_t ms = eng::ticks_msec();
  _screen_t += delta;
  const bool refresh = _screen_t > SCREEN_REFRESH_S;
  if (refresh) _screen_t = 0.0;
  for (eng::Node3D* node : {_fp.get(), _remote.get()}) {
    if (!node) continue;
    for (const auto& c : _charges(node)) {
      if (!c) continue;
      if (auto* led = dynamic_cast<eng::MeshInstance3D*>(c->get_meta_node("led")))
        if (auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(led->material_override))
          m->emission_energy_multiplier = on ? 9.0f : 0.2f;
      if (auto* l = dynamic_cast<eng::Light3D*>(c->get_meta_node("light"))) l->light_energy = on ? 1.4f : 0.0f;
      if (auto* e = dynamic_cast<eng::Label3D*>(c->get_meta_node("ekran"))) {
        e->modulate = eng::Color(1.0f, 0.18f, 0.1f, on ? 1.0f : 0.55f);
        // Within each 2400 ms the text is "ARM" for the first 450, sampled only at the refresh
        // interval.
        if (refresh) e->text = ms % 2400 < 450 ? "ARM" : "??:??";
      }
    }
  }
  // The beep falls on the wrap, where the lit part of the blink begins. The holder hears the flat
  // player, others the one placed at the charge.
  if (wrapped) {
    ++_beeps;
    if (holder != 0 && holder == me()) {
      if (_beep && _beep->get_stream()) _beep->play();
    } else if (_remote_beep && _remote_beep->get_stream()) {
      _remote_beep->play();
    }
  }
  if (_vignette_mat && _fp)
    _vignette_mat->set_param("k", 0.55f + 0.35f * static_cast<float>(std::sin(static_cast<double>(ms) / 160.0)));
}

// --- the explosion --------------------------------------------------------------------------------

eng::Vec3 C4UI::_blast_point(int kim) const {
  if (w && kim != 0 && kim == me() && w->player) {
    Player* p = w->player.get();
    Vec3 f = p->camera ? -p->camera->get_global_transform().basis[2] : Vec3(0.0f, 0.0f, -1.0f);
    f.y = 0.0f;
    // Looking straight up or down leaves no horizontal direction, so -z is used.
    f = glm::length(f) > 1e-4f ? glm::normalize(f) : Vec3(0.0f, 0.0f, -1.0f);
    return p->get_global_position() + Vec3(0.0f, 1.0f, 0.0f) + f * 1.2f;
  }
  if (w) {
    auto it = w->remotes.find(kim);
    if (it != w->remotes.end() && it->second.root) return it->second.root->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
    if (Cell* c = w->cell_at(0)) return c->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
  }
  return Vec3(0.0f, 1.0f, 0.0f);
}

void C4UI::_explode(int kim) {
  // Set first, so that neither process nor _set_holder brings the charge back.
  _boomed = true;
  const Vec3 at = _blast_point(kim);
  _show_fp(false);
  _show_remote(0);
  if (_vignette) _vignette->hide();
  if (_explosion) _explosion->queue_free();
  _explosion = w ? Props::explosion(w.get(), at, 0.0f) : nullptr;
  if (!w) return;
  if (kim == me()) {
    Sfx::patlama(w.get(), at, 0.0f, true);
    screen_flash(eng::Color(1, 1, 1), 1.0f, 0.02f, 0.35f);
    // The timer can fire after this object is gone, so the callback holds a Ref and checks it.
    eng::Ref<C4UI> self = this;
    if (eng::SceneTree* t = get_tree())
      t->create_timer(0.3)->timeout.connect([self] {
        if (C4UI* m = self.get()) m->screen_flash(eng::Color(1.0f, 0.42f, 0.1f), 0.8f, 0.05f, 1.6f);
      });
    w->_shake(1.6f, 0.22f);
    flash("BOOM!", "Elinde patladı.", RED, 2.2f);
  } else {
    const float d = w->player ? glm::length(w->player->get_global_position() - at) : 0.0f;
    // Fades with distance: at 11 it is 0.5, giving a flash of 0.325 and a shake of 0.06. From 19.8
    // on it stays at 0.1.
    const float k = std::clamp(1.0f - d / 22.0f, 0.1f, 1.0f);
    Sfx::patlama(w.get(), at, d);
    screen_flash(eng::Color(1.0f, 0.7f, 0.3f), 0.65f * k, 0.03f, 0.6f);
    w->_shake(0.9f, 0.12f * k);
    flash("BOOM!", GameUI::_fmt("%s elinde patladı!", {gen(pname(kim))}), eng::Color::html("#ff8a3a"), 2.0f);
  }
}

// --- the way home ---------------------------------------------------------------------------------

float C4UI::_home_distance() const {
  // With no player or cell the distance is 0, which callers treat as being home already.
  if (!w || !w->player) return 0.0f;
  Cell* c = w->cell_at(w->my_cell);
  if (!c) return 0.0f;
  return glm::length(w->player->get_global_position() - c->spawn_world());
}

void C4UI::_move_home() {
  if (!w || !w->player) return;
  Cell* c = w->cell_at(w->my_cell);
  if (!c) return;
  Player* p = w->player.get();
  if (p->seated) p->reset_state();  // stood up: collision back on, standing eye height
  p->busy = false;
  p->set_global_position(c->spawn_world());
  // Otherwise the speed from before the move would carry on at the spawn point.
  p->velocity = Vec3(0.0f);
  p->set_rotation(Vec3(0.0f));
}

// Without the fade the player moves only if farther than HOME_MOVE_M from the spawn point. With it
// the move is unconditional and hidden behind a coloured curtain.
void C4UI::_teleport(bool fade) {
  if (!fade) {
    if (_home_distance() > HOME_MOVE_M) _move_home();
    return;
  }
  play("isinlan", 0.0f);
  eng::Control* r = root();
  if (!r) {
    // There is nothing to draw a curtain on, but the move must still happen.
    _move_home();
    return;
  }
  auto* curtain = r->make_child<eng::ColorRect>(eng::Color(0.4f, 0.9f, 1.0f, 0.0f));
  curtain->set_name("IsinlanmaPerdesi");
  curtain->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  curtain->set_mouse_filter(eng::MouseFilter::IGNORE);
  eng::Ref<C4UI> self = this;
  eng::Ref<eng::ColorRect> ref = curtain;
  auto colour = [ref](const eng::Color& from, const eng::Color& to) {
    return [ref, from, to](const float& t) {
      if (ref) ref->set_color(from.lerp(to, t));
    };
  };
  const eng::Color clear(0.4f, 0.9f, 1.0f, 0.0f), white(0.85f, 0.97f, 1.0f, 1.0f),
      out(0.85f, 0.97f, 1.0f, 0.0f);
  auto tw = curtain->create_tween();
  tw->tween_method<float>(colour(clear, white), 0.0f, 1.0f, 0.22);
  // Runs when the curtain is opaque, 0.22 s in, so the jump is not seen. With the 0.12 s pause and
  // 0.4 s fade the whole takes 0.74 s.
  tw->tween_callback([self] {
    if (C4UI* m = self.get()) m->_move_home();
  });
  tw->tween_interval(0.12);
  tw->tween_method<float>(colour(white, out), 0.0f, 1.0f, 0.4);
  tw->tween_callback([ref] {
    // The curtain belongs to the root control, so it must remove itself at the end.
    if (ref) ref->queue_free();
  });
  flash("IŞINLANDIN", "", UI::MAVI, 1.0f);
}

void C4UI::_bring_home() {
  // Stops the countdown, so a direct call from cleanup is not repeated later.
  _home_left = -1.0;
  _teleport(_home_distance() > HOME_FADE_M);
  if (!w) return;
  // The counterpart of the opening in on_state: it shuts unlocked doors that stand open.
  for (const auto& c : w->cells)
    if (c && !c->locked && c->door_open) c->set_door(false);
}

void C4UI::_intro() {
  play("alarm", 0.0f);
  play("c4_kur", -2.0f);
  eng::Ref<C4UI> self = this;
  eng::SceneTree* t = get_tree();
  for (double at : {0.0, 0.55, 1.1}) {
    // The first flash is immediate. Without a scene tree there are no timers, so all three are
    // asked for at once and the card is left out.
    if (at == 0.0 || !t) {
      screen_flash(FLASH_RED, 0.45f, 0.08f, 0.35f);
      continue;
    }
    t->create_timer(at)->timeout.connect([self] {
      if (C4UI* m = self.get()) m->screen_flash(FLASH_RED, 0.45f, 0.08f, 0.35f);
    });
  }
  if (t)
    t->create_timer(1.4)->timeout.connect([self] {
      if (C4UI* m = self.get()) m->show_card();
    });
  if (w) w->_shake(0.4f, 0.03f);
}
