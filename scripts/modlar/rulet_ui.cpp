/*
 * Plays the client side of a roulette mode: the table scene, the revolver in hand or on the table,
 * aiming, shots and the seeded spin that passes the gun on. Messages go through read_as, _apply
 * copies them into fields, and _refresh brings chip, guns, corpses and aiming bar into line with
 * those fields. process() advances _clock_ms, on which the delayed steps in _later run, and drives
 * aim and spin. While busy (a shot) or _spinning is set the player cannot aim, and holder is 0
 * while the gun travels.
 */
#include "scripts/modlar/rulet_ui.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "protocol/mode_rulet.h"
#include "scripts/audio/sfx.h"
#include "scripts/audio/voice.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/props.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"
#include "scripts/world/efekt.h"

using eng::Color;
using eng::Vec2;
using eng::Vec3;
namespace proto = volkaro::protocol;

namespace {

constexpr float PI = eng::PI<float>;
constexpr float TAU = 2.0f * eng::PI<float>;

// Eases from 0 to 1 with no slope at either end; input outside the range is clamped first. An
// input of 0.25 gives 0.0625 * 2.5, about 0.156.
float smooth01(float x) {
  const float t = std::clamp(x, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
// Divides by b - a, so the two edges must differ.
float smoothstep(float a, float b, float x) { return smooth01((x - a) / (b - a)); }

// A horizontal unit vector, or zero when there is no direction to speak of.
Vec3 flat_unit(Vec3 v) {
  v.y = 0.0f;
  const float l = glm::length(v);
  // Below a hundredth of a millimetre the direction is noise and the division unstable, so callers
  // get the zero vector and must be ready for it.
  return l > 1e-5f ? v / l : Vec3(0.0f);
}

// Left, top, right and bottom offsets from the anchors.
void offsets(eng::Control* c, float l, float t, float r, float b) {
  c->set_offset(eng::SIDE_LEFT, l);
  c->set_offset(eng::SIDE_TOP, t);
  c->set_offset(eng::SIDE_RIGHT, r);
  c->set_offset(eng::SIDE_BOTTOM, b);
}

eng::Basis yaw_basis(float yaw) { return eng::basis_from_euler(Vec3(0.0f, yaw, 0.0f)); }

// Forgiving by design of its checks: anything but an array gives an empty list, and elements that
// are not integers, a 2.0 included, are left out. Order and duplicates are kept.
std::vector<int> int_list(const nlohmann::json& v) {
  std::vector<int> out;
  if (!v.is_array()) return out;
  for (const auto& e : v)
    if (e.is_number_integer()) out.push_back(e.get<int>());
  return out;
}

// Checks a message against its description. An unknown kind arrives as a null description and is
// dropped silently; a message that fails the check is dropped with a warning. Callers must stop,
// or go on without data, when nothing comes back.
std::optional<nlohmann::json> read_as(const proto::Message* m, const nlohmann::json& d) {
  if (!m) return std::nullopt;
  std::string why;
  auto r = proto::read(*m, d.is_object() ? d : nlohmann::json::object(), &why);
  if (!r) ENG_WARN("rulet: a message was dropped: {}", why);
  return r;
}

}  // namespace

// --- the drum ---------------------------------------------------------------------------------------

RuletUI::Drum::Drum() {
  set_name("Tambur");
  set_mouse_filter(eng::MouseFilter::IGNORE);
  set_custom_minimum_size(Vec2(112, 112));
}

void RuletUI::Drum::set_fields(int loaded_, float spin_, float hot_, float left_) {
  // process() calls this on each frame of a running turn, so unchanged values leave early and cost
  // no redraw.
  if (loaded_ == loaded && spin_ == spin && hot_ == hot && left_ == left) return;
  loaded = loaded_;
  spin = spin_;
  hot = hot_;
  left = left_;
  queue_redraw();
}

void RuletUI::Drum::_process(double) {
  // Two effects move without any field changing, so they ask for a redraw here: the glow after a
  // bang, and the timer's pulse, which _draw takes from the system clock during the last five
  // seconds.
  if (hot > 0.0f || (left > 0.0f && left <= 5.0f)) queue_redraw();
}

void RuletUI::Drum::_draw() {
  const Vec2 sz = get_size();
  const Vec2 c = sz * 0.5f;
  const float R = std::min(sz.x, sz.y) * 0.5f;
  const float r = 0.8f * R;
  draw_arc(c, R - 4, 0, TAU, 48, Color(1, 1, 1, 0.1f), 6, true);
  if (left > 0.0f) {
    // Share of the turn still left: 5 of 20 seconds gives a quarter ring. The lower bound on total
    // keeps the division defined.
    const float frac = std::clamp(left / std::max(total, 0.1f), 0.0f, 1.0f);
    Color col = Color::html("#ffb020");
    if (left <= 5.0f) {
      col = Color::html("#e0322a");
      // Opacity swings between 0.30 and 1.0, about once every 0.57 seconds.
      col.a = 0.65f + 0.35f * std::sin(static_cast<float>(eng::ticks_msec()) / 90.0f);
    }
    // The arc starts at the top, which is -PI/2, and spans only the remaining share, so it shrinks
    // as time runs out.
    draw_arc(c, R - 4, -PI / 2, -PI / 2 + frac * TAU, 48, col, 6, true);
  }
  draw_circle(c, r, Color(0.16f, 0.16f, 0.17f));
  draw_circle(c + Vec2(-0.12f * r, -0.14f * r), 0.8f * r, Color(0.26f, 0.26f, 0.27f));
  draw_arc(c, r, 0, TAU, 40, Color(0.5f, 0.5f, 0.52f), 1.5f, true);
  draw_arc(c, 0.93f * r, 0, TAU, 40, Color(0.4f, 0.4f, 0.42f), 1.0f, true);
  for (int i = 0; i < 6; ++i) {
    // Chambers are 60 degrees apart, and the quarter turn taken off puts number 0 at the top when
    // spin is 0. Loaded chambers are filled in order from number 0, so two loaded rounds are
    // neighbours.
    const float a = spin + i * TAU / 6 - PI / 2;
    const Vec2 p = c + Vec2(std::cos(a), std::sin(a)) * (0.58f * r);
    draw_circle(p, 0.25f * r, Color(0.62f, 0.62f, 0.64f));
    draw_circle(p, 0.22f * r, Color(0.05f, 0.05f, 0.06f));
    if (i < loaded) {
      draw_circle(p, 0.2f * r, Color::html("#c9962e"));
      draw_circle(p + Vec2(-0.05f * r, -0.05f * r), 0.1f * r, Color(1.0f, 0.85f, 0.5f, 0.8f));
      draw_circle(p, 0.06f * r, Color(0.55f, 0.4f, 0.15f));
    }
  }
  draw_circle(c, 0.13f * r, Color(0.5f, 0.5f, 0.52f));
  // Drawn last so that the glow lies over the whole drum, and slightly larger than the timer ring
  // so that it covers that as well.
  if (hot > 0.0f) draw_circle(c, 1.05f * R, Color(1.0f, 0.55f, 0.2f, hot * 0.5f));
}

// --- the aim overlay and the gun icons ----------------------------------------------------------------

RuletUI::AimOverlay::AimOverlay() {
  set_name("NisanKatmani");
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

void RuletUI::AimOverlay::_process(double delta) {
  t += delta;
  // The kick given when a target locks fades from 1 to 0 in a quarter of a second. The redraw
  // below is needed on each frame because the ring breathes and turns with t.
  pop = std::max(0.0f, pop - 4.0f * static_cast<float>(delta));
  queue_redraw();
}

void RuletUI::AimOverlay::_draw() {
  const Vec2 c = get_size() * 0.5f;
  // With the gun at the player's own head there is nothing to aim at, so the cross is left out.
  // Each stroke is drawn twice, a wide dark line under a thin bright one, so that it shows on
  // light and dark backgrounds.
  if (!self_mode) {
    const Color col = locked ? Color(1.0f, 0.3f, 0.24f, 0.95f) : Color(1, 1, 1, 0.8f);
    for (Vec2 d : {Vec2(1, 0), Vec2(-1, 0), Vec2(0, -1), Vec2(0, 1)}) {
      draw_line(c + d * 7.0f, c + d * 17.0f, Color(0, 0, 0, 0.45f), 4.5f, true);
      draw_line(c + d * 7.0f, c + d * 17.0f, col, 2.0f, true);
    }
    draw_circle(c, 2.5f, col);
  }
  if (ring_a > 0.01f) {
    const float tt = static_cast<float>(t);
    // A fresh lock swells the ring by up to 35 percent through pop; the sine adds a steady 3
    // percent breath.
    const float r = ring_r * (1.0f + 0.35f * pop + 0.03f * std::sin(5.0f * tt));
    draw_arc(ring_pos, r, 0, TAU, 48, Color(0, 0, 0, 0.35f * ring_a), 5, true);
    draw_arc(ring_pos, r, 0, TAU, 48, Color(1.0f, 0.16f, 0.12f, 0.9f * ring_a), 2, true);
    for (int i = 0; i < 4; ++i) {
      const float a = 0.8f * tt + i * PI / 2;
      const Vec2 d(std::cos(a), std::sin(a));
      draw_line(ring_pos + d * (r - 7), ring_pos + d * (r + 9), Color(1.0f, 0.16f, 0.12f, 0.9f * ring_a), 3, true);
    }
  }
}

RuletUI::GunIcon::GunIcon(std::string k) : kind(std::move(k)) {
  set_name(kind == "tetik" ? "TetikIkon" : "SakakIkon");
  set_mouse_filter(eng::MouseFilter::IGNORE);
}

void RuletUI::GunIcon::_draw() {
  const Vec2 sz = get_size();
  const float s = std::min(sz.x, sz.y);
  const Vec2 o = (sz - Vec2(s)) * 0.5f;
  // Maps unit coordinates onto the largest square that fits, centred in the control, so the icon
  // keeps its shape in a box that is not square.
  auto P = [&](float x, float y) { return o + Vec2(x, y) * s; };
  auto revolver = [&](Vec2 base, float k, bool mirror) {
    // Mirroring negates x, so base is then the gun's right edge instead of its left. The temple
    // icon uses this: from 0.98 with scale 0.56 the muzzle ends at 0.98 - 0.55 = 0.43, inside the
    // head circle.
    auto Q = [&](float x, float y) { return base + Vec2((mirror ? -x : x) * k, y * k) * s; };
    draw_colored_polygon({Q(0.30f, 0.28f), Q(0.98f, 0.28f), Q(0.98f, 0.40f), Q(0.30f, 0.40f)}, col);  // barrel
    draw_colored_polygon({Q(0.90f, 0.22f), Q(0.95f, 0.22f), Q(0.95f, 0.28f), Q(0.90f, 0.28f)}, col);  // sight
    draw_colored_polygon({Q(0.18f, 0.24f), Q(0.46f, 0.24f), Q(0.46f, 0.56f), Q(0.18f, 0.56f)}, col);  // frame, drum
    draw_colored_polygon({Q(0.10f, 0.18f), Q(0.20f, 0.26f), Q(0.16f, 0.30f)}, col);                   // hammer
    draw_colored_polygon({Q(0.18f, 0.50f), Q(0.32f, 0.52f), Q(0.20f, 0.92f), Q(0.04f, 0.88f)}, col);  // grip
    draw_arc(Q(0.36f, 0.60f), 0.08f * k * s, 0, PI, 12, col, std::max(1.5f, 0.03f * k * s));           // guard
    draw_line(Q(0.36f, 0.56f), Q(0.34f, 0.64f), col, std::max(1.5f, 0.025f * k * s));                 // trigger
    for (float x : {0.27f, 0.37f}) draw_line(Q(x, 0.27f), Q(x, 0.53f), cut, std::max(1.0f, 0.02f * k * s));
  };
  if (kind == "tetik") {
    revolver(o, 1.0f, false);
    return;
  }
  draw_circle(P(0.42f, 0.34f), 0.2f * s, col);
  draw_colored_polygon({P(0.10f, 1.0f), P(0.18f, 0.66f), P(0.66f, 0.66f), P(0.74f, 1.0f)}, col);
  revolver(P(0.98f, 0.10f), 0.56f, true);
}

// --- set-up and the hooks -------------------------------------------------------------------------------

RuletUI::RuletUI() { set_name("RuletUI"); }

// Queues a step on the mode's own clock, which moves only in process(), so steps stand still
// whenever the mode is not processed. Steps outlive the call that queued them: capture an eng::Ref
// and test it, never a bare pointer.
void RuletUI::_after(double seconds, std::function<void()> fn) {
  _later.push_back({_clock_ms + seconds * 1000.0, std::move(fn)});
}

Player* RuletUI::_player() const { return w ? w->player.get() : nullptr; }

RemoteEntry* RuletUI::_remote(int id) const {
  // Id 0 stands for nobody. An entry without a root node is treated as absent too, so callers may
  // use root without a test. The pointer leads into w->remotes; fetch it again in later steps
  // instead of keeping it.
  if (!w || id == 0) return nullptr;
  auto it = w->remotes.find(id);
  if (it == w->remotes.end() || !it->second.root) return nullptr;
  return &it->second;
}

bool RuletUI::_is_alive(int id) const { return std::find(alive.begin(), alive.end(), id) != alive.end(); }
bool RuletUI::_is_dead(int id) const { return std::find(dead.begin(), dead.end(), id) != dead.end(); }
bool RuletUI::_live() const { return phase() == "anons" || phase() == "oyun"; }

void RuletUI::_ready() {
  _build_chip();
  auto beat = std::make_unique<eng::AudioStreamPlayer>("Kalp");
  beat->set_stream(GameUI::ses_akis("kalp"));
  beat->set_volume_db(2.0f);
  _beat = add_child(std::move(beat));
}

void RuletUI::_build_chip() {
  eng::Control* r = root();
  // Does nothing without a root control or when the chip already exists, so a second call cannot
  // stack two chips.
  if (!r || _hud) return;
  auto* pnl = r->make_child<eng::PanelContainer>();
  pnl->set_name("RuletCip");
  pnl->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto st = std::make_shared<eng::StyleBoxFlat>();
  st->bg_color = Color(0.03f, 0.035f, 0.035f, 0.86f);
  st->border_width = {5, 0, 0, 0};
  st->border_color = Color(UI::KIRMIZI.r, UI::KIRMIZI.g, UI::KIRMIZI.b, 0.9f);
  st->set_corner_radius_all(UI::R_BUYUK);
  st->shadow_size = 10;
  st->shadow_color = Color(0, 0, 0, 0.45f);
  st->content_margin = {12, 8, 24, 8};
  pnl->add_theme_stylebox_override("panel", st);
  // Places the chip just to the right of the microphone button, from the HUD's own measures, so it
  // follows if those change.
  const float x = Hud::MIK_OFS.x + Hud::MIK_PX + 12 + Hud::HUD_KENAR;
  pnl->set_position(Vec2(x, 6));
  auto* row = pnl->make_child<eng::HBoxContainer>();
  row->set_separation(16);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  _drum = row->add_child(std::make_unique<Drum>());
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_separation(-4);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  _who = col->add_child(UI::title("SİLAH MASADA", 22, UI::METIN));
  _who->set_name("Kimde");
  auto* line = col->make_child<eng::HBoxContainer>();
  line->set_separation(12);
  line->set_mouse_filter(eng::MouseFilter::IGNORE);
  _pct = line->add_child(UI::title("%15", 52, Color::html("#ff5a4a")));
  _pct->set_name("Sans");
  _pct->set_auto_translate(false);
  line->add_child(UI::icon("arkadas", 34));
  _timer = line->add_child(UI::title("0", UI::FS_ORTA, UI::METIN_SOLUK));
  _timer->set_name("Hayatta");
  _timer->set_auto_translate(false);
  // Hidden from the start; _show_chip brings it up once a state arrives in a live phase.
  pnl->hide();
  _hud = pnl;
}

// The chip takes the corner where the controller keeps the game's title pill: while it shows,
// the pill moves down under it.
void RuletUI::_show_chip(bool on) {
  if (!_hud) return;
  _hud->set_visible(on);
  if (g) g->pill_below(on ? _hud->get_position().y + _hud->get_combined_minimum_size().y + 8.0f : 0.0f);
}

// Takes in a whole state. A spin it carries is registered before _apply, because _apply sends the
// turn to _spin_to only while _spinning is set; the other way round the gun would jump to its next
// holder before it had turned. The arena is built on the first live state and kept until cleanup.
void RuletUI::on_state(const Json& d, bool entered) {
  auto r = read_as(&proto::rulet_book().oyun, d);
  if (!r) return;
  state = *r;
  const std::string ph = phase();
  if (state.contains("cevir") && ph == "oyun" && !busy) {
    if (auto c = proto::read(proto::rulet_cevir(), state["cevir"])) {
      // kalan runs to the end of the spin and bas to its start, so their difference is the length:
      // bas 200 and kalan 4200 give 4000 ms, and _cevir_al adds the two up to the same end again.
      const int bas = (*c)["bas"].get<int>(), kalan = (*c)["kalan"].get<int>();
      _cevir_al(proto::int_of(state, "sira").value_or(0), bas, kalan - bas, (*c)["tohum"].get<int>());
    }
  }
  // A spin announced while the phase was still "anons" and dropped then: the phase is "oyun" now.
  if (ph == "oyun" && _spinning && !_spin_on && _start_pending < 0 && _spin_key >= 0) {
    // With time left, the spin plays squeezed into the remainder; when its end has already passed,
    // the gun goes straight to its new holder.
    if (_spin_end_ms > _clock_ms) _cevir_basla(_spin_key);
    else {
      // The clean-up leaves _spin_to as it is, which is why it can still be read on the next line.
      _cevir_temizle();
      holder = _spin_to;
      _spin_to = 0;
    }
  }
  _apply(state);
  if (_live() && !_arena) {
    // Building first matters: it freezes the seat order from which _seat_me then takes the
    // player's place.
    _build_arena();
    _seat_me();
    if (w && w->voice) w->voice->start();
  }
  // While nobody holds the gun, before the first turn or ahead of an announced spin, it lies on
  // the table. A spin that starts with the gun there needs no slide.
  if ((ph == "anons" || (_spinning && !_spin_on)) && _arena && holder == 0 && !_tgun) _tgun_make();
  if (entered && ph == "anons") {
    busy = false;
    play("horoz", 2.0f);
    flash("RUS RULETİ", "Son kalan kazanır!", Color::html("#ff4a3a"), 1.6f);
    eng::Ref<RuletUI> self = this;
    // The card waits 1.8 seconds so that it opens after the 1.6 second flash has gone. show_card
    // checks the phase again when the time comes.
    _after(1.8, [self] {
      if (self) self->show_card();
    });
  }
  _show_chip(_live());
  _refresh();
}

void RuletUI::on_event(const Json& d) {
  // A message without a text "tur" is looked up as the empty kind, which leaves the decision to
  // the message book.
  const std::string tur = d.is_object() && d.contains("tur") && d["tur"].is_string() ? d["tur"].get<std::string>() : "";
  auto r = read_as(proto::rulet_book().olay(tur), d);
  if (!r) return;
  if (tur == "sira") {
    // As in on_state, the spin must be known before _apply, or the new turn would take effect at
    // once.
    if (proto::flag_of(*r, "cevir"))
      _cevir_al(*proto::int_of(*r, "sira"), (*r)["cevir_bas"].get<int>(), (*r)["cevir_ms"].get<int>(),
                (*r)["tohum"].get<int>());
    _apply(*r);
    _refresh();
  } else if (tur == "atis") {
    // A shot can carry the spin that follows it. Registering it here means that _shot_end, which
    // applies the new turn later, finds _spinning set and files that turn as the landing place.
    if (proto::flag_of(*r, "cevir") && proto::int_of(*r, "sira"))
      _cevir_al(*proto::int_of(*r, "sira"), (*r)["cevir_bas"].get<int>(), (*r)["cevir_ms"].get<int>(),
                (*r)["tohum"].get<int>());
    _shot(*r);
  }
}

// Ends the round on screen: the spin is cancelled and the gun put away before the modal opens. A
// message that fails its check still leads to a modal, read as an empty result, which means no
// winner.
void RuletUI::on_result(const Json& d) {
  _cevir_iptal();
  _set_gun(false);
  _show_chip(false);
  auto r = read_as(&proto::rulet_book().sonuc, d);
  const Json res = r ? *r : Json::object();
  const int winner = proto::int_of(res, "kazanan").value_or(0);
  const std::vector<int> olen = int_list(res.value("olenler", Json::array()));
  // The mood given to the modal: 1 when this player won, -1 when this player is among the dead, 0
  // for the rest.
  const int mood = winner != 0 && winner == me() ? 1
                   : std::find(olen.begin(), olen.end(), me()) != olen.end() ? -1
                                                                             : 0;
  if (winner != 0) {
    const std::string who = winner == me() ? Dil::t("SEN") : up(res.value("kazanan_ad", std::string("?")));
    result_modal(GameUI::_fmt("SON KALAN: %s", {who}), GREEN, {}, d, Json::array(), mood);
  } else {
    std::string names;
    for (int id : int_list(res.value("hayatta", Json::array()))) names += (names.empty() ? "" : ", ") + pname(id);
    result_modal("SÜRE BİTTİ", GOLD, {GameUI::_fmt("Hayatta kalanlar: %s", {names})}, d, Json::array(), mood);
  }
}

std::pair<std::string, std::string> RuletUI::banner() {
  // Tested first, so a dead player reads the spectator line in any phase, even when the turn still
  // carries their id.
  if (_is_dead(me()) || _i_died) return {"İZLEYİCİSİN", ""};
  if (phase() == "anons") return {"SİLAH DOLDURULUYOR", ""};
  if (phase() == "oyun" && holder != 0 && holder == me()) return {"SIRA SENDE", ""};
  return {"", ""};
}

ModUI::Rows RuletUI::help_rows() {
  return {{"oyna", "Kendine sık ya da birine"}, {"kilit", "Boş çıkarsa şans artar"}, {"tac", "Son kalan kazanır"}};
}

void RuletUI::show_card() {
  // Not over a spin: the card would hide the gun the spin hands on.
  if (!_live() || _spin_on) return;
  role_card("RUS RULETİ", UI::KIRMIZI, Dil::t("Kendine sık ya da birine doğrult."));
}

bool RuletUI::locks_seat() {
  const std::string ph = phase();
  // Wider than _live(): the player also stays seated while the result is shown.
  return ph == "anons" || ph == "oyun" || ph == "sonuc";
}

void RuletUI::process(double delta) {
  // The clock moves first, so steps due within this frame run in it.
  _clock_ms += delta * 1000.0;
  // Scheduled steps whose time came, in order; a step may schedule more.
  for (size_t guard = 0; guard < 64; ++guard) {
    // Takes the earliest step; of two due at the same moment the one queued first goes first. The
    // loop's limit of 64 keeps a step that requeues itself without delay from holding up the
    // frame.
    auto it = std::min_element(_later.begin(), _later.end(), [](const Later& a, const Later& b) { return a.at_ms < b.at_ms; });
    if (it == _later.end() || it->at_ms > _clock_ms) break;
    // The step is moved out and its entry erased before the call, because the call may add to
    // _later, and that would invalidate the iterator.
    auto fn = std::move(it->fn);
    _later.erase(it);
    if (fn) fn();
  }
  // The drum's glow after a bang fades in 0.6 s.
  if (_drum && _drum->hot > 0.0f)
    _drum->set_fields(_drum->loaded, _drum->spin, std::max(0.0f, _drum->hot - static_cast<float>(delta) / 0.6f), _drum->left);
  _update_remote_gun(delta);
  _update_aim(delta);
  _cevir_isle(delta);
  // The turn's time stands still during a shot and from the announcement of a spin until it ends.
  if (phase() == "oyun" && !busy && !_spinning && turn_left > 0.0) {
    turn_left = std::max(0.0, turn_left - delta);
    if (_drum) _drum->set_fields(_drum->loaded, _drum->spin, _drum->hot, static_cast<float>(turn_left));
    // Rounding up makes 4.2 seconds count as 5, so the sound falls on the change of the whole
    // second. From 5 down to 1 that is one tick per second, and at 0 there is none.
    const int whole = static_cast<int>(std::ceil(turn_left));
    if (whole != _last_tick_s) {
      _last_tick_s = whole;
      if (holder != 0 && holder == me() && turn_left > 0.0 && turn_left <= 5.0) {
        ++_ticks;
        play("tik", -4.0f);
      }
    }
  }
}

// --- applying and the one reconciling rule -----------------------------------------------------------------

void RuletUI::_apply(const Json& d) {
  // Copies only the fields the message carries; the others keep their values. While a spin is
  // announced or the phase is "anons" the turn goes to _spin_to, so holder changes only when the
  // gun has arrived.
  if (auto s = proto::int_of(d, "sira")) {
    if (_spinning || phase() == "anons") _spin_to = *s;
    else holder = *s;
  }
  if (auto a = proto::int_of(d, "asama")) stage = *a;
  else if (auto y = proto::int_of(d, "yeni_sans")) {
    // "yeni_sans" gives the chance as a percentage; its place in CHANCES is the stage. A
    // percentage that is not in the table falls back to stage 0.
    auto it = std::find(CHANCES.begin(), CHANCES.end(), *y);
    stage = it == CHANCES.end() ? 0 : static_cast<int>(it - CHANCES.begin());
  }
  if (d.contains("hayatta")) alive = int_list(d["hayatta"]);
  if (d.contains("olenler")) dead = int_list(d["olenler"]);
  if (d.contains("sure") && d["sure"].is_number()) {
    const double s = d["sure"].get<double>();
    // Times under one second are ignored: 0.7 rounds down to 0 and leaves the running clock alone.
    if (std::floor(s) > 0) {
      turn_left = s;
      // Set to the starting second so that the first frame of a turn does not tick.
      _last_tick_s = static_cast<int>(std::ceil(s));
    }
  }
}

// The one test for showing the aiming bar. It also asks for a second living player, since
// otherwise there is nobody left to play against.
bool RuletUI::_mine() const {
  return phase() == "oyun" && holder != 0 && holder == me() && !busy && !_spinning && _is_alive(me()) &&
         alive.size() > 1;
}

void RuletUI::_refresh() {
  // Brings everything on screen into line with the fields. It may be called at any time and
  // repeatedly, since the parts it calls compare what is there with what should be there and act
  // only on a difference. New state should be set before the call, not after it.
  if (!_hud) return;
  const int i = std::clamp(stage, 0, 3);
  const bool own = holder != 0 && holder == me();
  if (_who) {
    std::string who = own ? "SİLAH SENDE" : holder != 0 ? up(pname(holder)) : _spin_on ? "SİLAH DÖNÜYOR…" : "SİLAH MASADA";
    // Fixed phrases go through translation, but a player's name must not, so translation is
    // switched off while a name is shown.
    _who->set_auto_translate(own || holder == 0);
    _who->set_text(who);
    _who->set_font_color(own ? UI::AMBER : UI::METIN);
    // A long line (a long name, or a language that says it at length) shrinks rather than widen
    // the chip over the game's centre line beside it.
    UI::sigdir(_who.get(), 210.0f);
  }
  if (_pct) _pct->set_text(GameUI::_fmt("%%%d", {std::to_string(CHANCES[i])}));
  if (_timer) _timer->set_text(std::to_string(alive.size()));
  // Zero hides the timer ring for as long as process() is not counting the turn down.
  const float left = phase() == "oyun" && !busy && !_spinning ? static_cast<float>(turn_left) : 0.0f;
  if (_drum) _drum->set_fields(LOADED[i], _drum->spin, _drum->hot, left);
  _set_gun(own && _is_alive(me()) && _live());
  // The gun in another player's hand is shown only while that other player holds it; id 0 clears
  // it. Own gun and remote gun thus exclude each other.
  _set_remote_gun(_live() && holder != 0 && !own ? holder : 0);
  // Catches deaths that came with a state and not with a shot seen here. Players already lying
  // down are skipped, so a corpse made by _bang is not made twice.
  for (int id : dead)
    if (id != me() && !_corpses.count(id)) _corpse(id);
  // The bar comes and goes with _mine(), so setting busy, _spinning or holder and calling _refresh
  // is enough to take it away.
  if (_mine() && !_bar) _build_bar();
  else if (!_mine() && _bar) _free_bar();
  if (_is_dead(me())) _show_dead();
  if (g) g->_update_banner();
}

// --- seats and the table scene --------------------------------------------------------------------------------

Vec3 RuletUI::_seat_of(int id) const {
  // Seats follow the player list frozen by _build_arena, so a player who leaves does not make the
  // others change stools. Before that the list in the state serves.
  std::vector<int> list = _seat_ids;
  if (list.empty()) list = int_list(state.value("players", Json::array()));
  auto it = std::find(list.begin(), list.end(), id);
  // An id that is not in the list gets the first seat, so the result is always a point at the
  // table.
  const int i = it == list.end() ? 0 : static_cast<int>(it - list.begin());
  // Seats share the circle evenly from an offset of 0.35: four players sit at about 0.35, 1.92,
  // 3.49 and 5.06 radians. The lower bound of 1 avoids dividing by an empty list.
  const float a = TAU * i / std::max<size_t>(1, list.size()) + 0.35f;
  return CENTER + Vec3(std::cos(a), 0.0f, std::sin(a)) * RADIUS;
}

float RuletUI::_chair_yaw(const Vec3& pos) {
  // The yaw that turns +z toward the table. Players and cameras look along -z, so code that seats
  // a body adds PI to it.
  const Vec3 d = CENTER - pos;
  return std::atan2(d.x, d.z);
}

eng::Transform3D RuletUI::_tgun_rest(float yaw) const {
  // The gun's resting place at a given yaw: the middle of the table, one millimetre above the top
  // so that the surfaces do not coincide.
  return eng::Transform3D(yaw_basis(yaw), Vec3(CENTER.x, _table_top + 0.001f, CENTER.z));
}

float RuletUI::_yaw_to(int id) const {
  // The yaw that points -z, the barrel's direction, from the table's centre to a seat. For a seat
  // toward +x it is -PI/2. The spin uses it as its final angle.
  const Vec3 d = _seat_of(id) - CENTER;
  return std::atan2(-d.x, -d.z);
}

void RuletUI::_build_arena() {
  if (!w) return;
  // Must be set before the first _seat_of below, which reads it.
  _seat_ids = int_list(state.value("players", Json::array()));
  auto* arena = w->make_child<eng::Node3D>("RuletMasasi");
  arena->set_position(CENTER);
  _arena = arena;
  eng::Node3D* table = w->model("round_wooden_table_01", Vec3(0.0f), 0.0f, 1.0f, NAN, arena);
  eng::AABB tb = table ? w->_bounds(table, arena) : eng::AABB();
  if (table && tb.size.x > 0.1f) {
    // Width and height are scaled apart: the larger side becomes 1.2 m, so a table 0.8 m wide is
    // scaled by 1.5, while the height is fitted to TABLE_TOP by itself. A model too flat to
    // measure uses the width's factor for both.
    const float s = 1.2f / std::max(tb.size.x, tb.size.z);
    const float sy = tb.size.y > 0.1f ? TABLE_TOP / tb.size.y : s;
    table->set_scale(Vec3(s, sy, s));
  } else {
    ENG_WARN("rulet: the table model is missing or too small; the table keeps its own size");
  }
  for (int id : _seat_ids) {
    // The arena node stands at CENTER, so the seat's world position is made relative to it.
    const Vec3 seat = _seat_of(id) - CENTER;
    eng::Node3D* stool = w->model("metal_stool_01", seat, _chair_yaw(_seat_of(id)), 1.0f, NAN, arena);
    if (!stool) continue;
    eng::AABB sb = w->_bounds(stool, arena);
    // Stretched only upward, so that the seat meets the height at which bodies sit without the
    // stool growing wider.
    if (sb.size.y > 0.1f) stool->set_scale(Vec3(1.0f, SEAT_TOP / sb.size.y, 1.0f));
  }
  // The lamp's shade sits round the spot: it must not shadow the light it holds.
  if (eng::Node3D* lamp = w->model("hanging_industrial_lamp", Vec3(0.0f, 2.25f, 0.0f), 0.0f, 1.0f, NAN, arena))
    _no_shadows(lamp);
  Props::_cyl(arena, 0.006f, 0.6f, Props::_mat("#1a1a1a", 0.8f), Vec3(0.0f, 2.95f, 0.0f))->set_name("Kablo");
  auto* spot = arena->make_child<eng::SpotLight3D>("MasaIsigi");
  spot->light_color = Color(1.0f, 0.82f, 0.55f);
  spot->light_energy = 3.5f;
  spot->spot_range = 5.0f;
  spot->spot_angle = 52.0f;
  spot->shadow_enabled = Dunya::seviye >= 1;
  spot->set_position(Vec3(0.0f, 2.3f, 0.0f));
  spot->set_rotation(Vec3(-PI / 2, 0.0f, 0.0f));
  auto* fill = arena->make_child<eng::OmniLight3D>("DolguIsigi");
  fill->light_color = Color(1.0f, 0.7f, 0.45f);
  // A soft fill for the seated bodies the spot above leaves in the dark; the table top under
  // both stays short of white.
  fill->light_energy = 0.8f;
  fill->omni_range = 4.0f;
  fill->set_position(Vec3(0.0f, 1.6f, 0.0f));
  // Bots are seated and labels adjusted once the arena stands; on_remote_added repeats both for
  // players who arrive later.
  _seat_bots();
  _labels(0.0011f);
  // Measured again because the scaling above changed the bounds. The spin, the camera and the
  // cases below all take their height from _table_top.
  if (table) tb = w->_bounds(table, arena);
  _table_top = table && tb.size.y > 0.1f ? tb.position.y + tb.size.y : 0.75f;
  auto brass = Props::_mat("#c9a24a", 0.3f, 1.0f);
  auto& rng = eng::global_rng();
  // Five spent cases scattered 5 to 30 cm from the centre. They are decoration drawn from the
  // global generator, unlike the spin, which must follow its seed.
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(rng.randf()) * TAU;
    const float dist = static_cast<float>(rng.randf_range(0.05, 0.3));
    Props::_cyl(arena, 0.0045f, 0.03f, brass, Vec3(std::cos(a) * dist, _table_top + 0.005f, std::sin(a) * dist),
                Vec3(PI / 2, static_cast<float>(rng.randf()) * TAU, 0.0f), 10);
  }
}

// Puts the player on the stool. Seated state and speed are cleared first so that nothing of the
// earlier movement carries over, and the body's physics is switched off; cleanup switches it on
// again.
void RuletUI::_seat_me() {
  Player* p = _player();
  if (!p) return;
  const Vec3 seat = _seat_of(me());
  p->seated = false;
  p->velocity = Vec3(0.0f);
  p->set_global_position(seat + (CENTER - seat) * 0.4f);
  p->set_physics_process(false);
  // PI is added because _chair_yaw turns +z to the table and a player looks along -z.
  p->sit(seat, PI + _chair_yaw(seat));
  play("isinlan", -6.0f);
}

void RuletUI::_seat_bots() {
  if (!w) return;
  for (int id : int_list(state.value("players", Json::array()))) {
    // Places bots only; this player is seated by _seat_me and other people are left alone.
    if (id == me() || !w->is_bot(id)) continue;
    RemoteEntry* e = _remote(id);
    if (!e) continue;
    const Vec3 seat = _seat_of(id);
    const float yaw = PI + _chair_yaw(seat);
    e->root->set_global_position(seat);
    // Position and target are set together, so the entry holds no older goal to move toward.
    e->target = seat;
    e->yaw = yaw;
    e->root->set_rotation(Vec3(0.0f, yaw, 0.0f));
    e->seated = true;
  }
}

// A positive px means seated labels, zero brings back the standing ones. Seated labels hang lower,
// at 1.4 instead of 2.05, and keep a fixed size on screen.
void RuletUI::_labels(float px) {
  if (!w) return;
  for (auto& [id, e] : w->remotes) {
    auto* l = dynamic_cast<eng::Label3D*>(e.name_label.get());
    if (!l) continue;
    // The engine keeps a label's world size: a seated label, seen from across the table, is made
    // about as big as a standing one seen from the corridor.
    l->fixed_size = px > 0.0f;
    l->pixel_size = px > 0.0f ? 2.0f * px : 0.004f;
    l->font_size = px > 0.0f ? 40 : 48;
    l->outline_size = px > 0.0f ? 6 : 8;
    l->set_position(Vec3(0.0f, px > 0.0f ? 1.4f : 2.05f, 0.0f));
  }
}

void RuletUI::_no_shadows(eng::Node* n) {
  if (auto* g3 = dynamic_cast<eng::GeometryInstance3D*>(n)) g3->cast_shadow = eng::ShadowCasting::OFF;
  for (eng::Node* c : n->get_children()) _no_shadows(c);
}

// Undoes the switching off done when the model was loaded, for the gun that lies on the table
// under the spot.
void RuletUI::_shadows(eng::Node* n) {
  if (auto* g3 = dynamic_cast<eng::GeometryInstance3D*>(n)) g3->cast_shadow = eng::ShadowCasting::ON;
  for (eng::Node* c : n->get_children()) _shadows(c);
}

// Builds three nested nodes so that motions do not mix: the outer one carries place and yaw,
// "Egim" the wobble and the roll of the spin, and "Yan" the fixed quarter turn that lays the gun
// on its side. Does nothing when the gun is already there.
void RuletUI::_tgun_make() {
  if (_tgun || !w) return;
  auto* g0 = w->make_child<eng::Node3D>("MasadakiSilah");
  g0->set_transform(_tgun_rest(static_cast<float>(eng::global_rng().randf()) * TAU));
  auto* tilt = g0->make_child<eng::Node3D>("Egim");
  auto* lying = tilt->make_child<eng::Node3D>("Yan");
  lying->set_rotation(Vec3(0.0f, 0.0f, PI / 2));
  Props::revolver(lying);
  _shadows(lying);
  eng::AABB b = w->_bounds(lying, g0);
  if (glm::length(b.size) > 0.01f) {
    const Vec3 c = b.position + b.size * 0.5f;
    // Shifts the gun so that its middle lies on the turning axis and its lowest point on the
    // table. Without this it would circle round the grip instead of spinning in place.
    lying->set_position(Vec3(-c.x, -b.position.y, -c.z));
  }
  _tgun = g0;
  _tilt = tilt;
}

// --- the gun in hand and aiming ----------------------------------------------------------------------------------

void RuletUI::_set_gun(bool on) {
  Player* p = _player();
  // Acts only on a change, so _refresh may ask for the gun each time without making a second one.
  if (on && !_gun && p) {
    eng::Node3D* node = p->hold_item(1, std::make_unique<eng::Node3D>("SilahEl"), AimMod::item_offset("silah", 1));
    Props::revolver(node);
    Player::_fp_layers(node, true);
    p->set_hand_pose(1, "silah");
    _gun = node;
    play("kumas", -6.0f);
  } else if (!on && _gun) {
    // The temple view hides the gun in hand and narrows the camera, so it is undone while _gun
    // still exists.
    _sakak_gorunum(false);
    if (p) {
      // The hand is emptied only if it still holds this very gun; something taken up since then
      // stays.
      if (p->hand(1).node.get() == _gun.get()) p->hold_item(1, nullptr);
      p->set_hand_pose(1, "");
    }
    _gun->queue_free();
    _gun = nullptr;
  }
}

void RuletUI::_build_bar() {
  eng::Control* r = root();
  if (!r || _bar) return;
  auto* bar = r->make_child<eng::Control>();
  bar->set_name("RuletKontrol");
  bar->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  bar->set_mouse_filter(eng::MouseFilter::IGNORE);
  _bar = bar;
  // Each bar starts without a target and out of self mode, so a choice from an earlier turn cannot
  // carry over.
  _aim_id = _aim_cand = 0;
  _aim_cand_t = 0.0;
  _self_mode = false;
  auto* ov = bar->add_child(std::make_unique<AimOverlay>());
  ov->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  _aim_ov = ov;
  Hud* hud = w ? w->hud.get() : nullptr;
  auto make_round = [&](float px, const Color& disk) {
    std::unique_ptr<eng::Button> b = hud ? hud->_yuvarlak(px, "", "", disk) : std::make_unique<eng::Button>();
    return b;
  };
  auto trig = make_round(146, Color::html("#c42a20"));
  trig->set_name("Tetik");
  trig->set_meta("sessiz", true);
  // Fires when the finger touches the button, not when it lifts.
  trig->set_action_mode(eng::Button::ActionMode::PRESS);
  auto* ti = trig->add_child(std::make_unique<GunIcon>("tetik"));
  ti->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  offsets(ti, 38, 38, -38, -38);
  eng::Ref<RuletUI> self = this;
  trig->pressed.connect(this, [self] {
    if (self) self->_tetik();
  });
  _trig = bar->add_child(std::move(trig));
  auto temple = make_round(96, Color(0, 0, 0, 0));
  temple->set_name("Sakak");
  auto* si = temple->add_child(std::make_unique<GunIcon>("sakak"));
  si->cut = Color(0.1f, 0.1f, 0.1f);
  si->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  offsets(si, 22, 20, -22, -24);
  temple->pressed.connect(this, [self] {
    // The same button turns self mode on and off again.
    if (self) self->_sakak_sec(!self->_self_mode);
  });
  // At a certainty the temple button is not offered; _sakak_sec refuses the choice as well, for
  // callers that do not go through the button.
  temple->set_visible(CHANCES[std::clamp(stage, 0, 3)] < 100);
  _temple = bar->add_child(std::move(temple));
  if (hud) {
    hud->_place_kenar(_trig.get(), eng::LayoutPreset::BOTTOM_RIGHT, Vec2(-200, -214), Vec2(146, 146));
    hud->_place_kenar(_temple.get(), eng::LayoutPreset::BOTTOM_RIGHT, Vec2(-330, -262), Vec2(96, 96));
    // Registered so that a tap on these buttons is not also taken as a tap on the scene. _free_bar
    // must take both out again.
    hud->_tap_blockers.emplace_back(_trig.get());
    hud->_tap_blockers.emplace_back(_temple.get());
  } else {
    _trig->set_anchors_and_offsets_preset(eng::LayoutPreset::BOTTOM_RIGHT);
    // Gives the same rectangle as the HUD branch: a left edge at -200 and a width of 146 put the
    // right edge at -54.
    offsets(_trig.get(), -200, -214, -54, -68);
    _temple->set_anchors_and_offsets_preset(eng::LayoutPreset::BOTTOM_RIGHT);
    offsets(_temple.get(), -330, -262, -234, -166);
  }
  // The swipe hint appears with the first bar of this object and goes after 3.2 seconds. The step
  // holds a reference to the icon alone, since the bar may be gone by then.
  if (!_ipucu_goruldu) {
    _ipucu_goruldu = true;
    auto hand = UI::icon("el", 78);
    hand->set_name("KaydirIpucu");
    hand->set_mouse_filter(eng::MouseFilter::IGNORE);
    hand->set_anchors_and_offsets_preset(eng::LayoutPreset::CENTER);
    offsets(hand.get(), -39, 34, 39, 112);
    hand->set_modulate(Color(1, 1, 1, 0.9f));
    eng::Ref<eng::Control> h = bar->add_child(std::move(hand));
    _after(3.2, [h] {
      if (h) h->queue_free();
    });
  }
  play("horoz", -6.0f);
  _trig_durum();
}

void RuletUI::_free_bar() {
  // The target's label gets its white back while _aim_id still says whose label it is.
  if (RemoteEntry* e = _remote(_aim_id))
    if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1, 1, 1, 1);
  if (Hud* hud = w ? w->hud.get() : nullptr) {
    auto& tb = hud->_tap_blockers;
    // Done before the buttons are released, because it finds its entries by comparing pointers.
    // Entries whose control has gone are cleared out in the same pass.
    tb.erase(std::remove_if(tb.begin(), tb.end(),
                            [&](const eng::Ref<eng::Control>& c) { return !c || c.get() == _trig.get() || c.get() == _temple.get(); }),
             tb.end());
  }
  if (_bar) _bar->queue_free();
  _bar = nullptr;
  _aim_ov = nullptr;
  _trig = _temple = nullptr;
  _aim_id = _aim_cand = 0;
  _self_mode = false;
}

// Those who can be aimed at: living, not this player, not already lying down, and with a body on
// this client. _corpses covers the time between the bang and the moment the lists are applied.
std::vector<int> RuletUI::_aim_ids() const {
  std::vector<int> out;
  for (int id : alive)
    if (id != me() && !_is_dead(id) && !_corpses.count(id) && _remote(id)) out.push_back(id);
  return out;
}

Vec3 RuletUI::_bone_world(int id, const std::string& bone) const {
  RemoteEntry* e = _remote(id);
  // The zero vector means that there is no body to measure; callers test the length and use their
  // own fallback. A skeleton without the named bone gives the skeleton's origin instead.
  if (!e || !e->model || !e->model->_skel) return Vec3(0.0f);
  eng::Skeleton3D* sk = e->model->_skel.get();
  const int b = sk->find_bone("mixamorig_" + bone);
  if (b < 0) return sk->get_global_position();
  return sk->get_global_transform().xform(sk->get_bone_global_pose(b).origin);
}

Vec3 RuletUI::_aim_point(int id) const {
  RemoteEntry* e = _remote(id);
  if (!e) return Vec3(0.0f);
  Vec3 p = _bone_world(id, "Head");
  // Without a skeleton the head is taken to be 1.15 m above the root, about the height of someone
  // seated.
  if (glm::length(p) < 1e-6f) p = e->root->get_global_position() + Vec3(0.0f, 1.15f, 0.0f);
  return p + Vec3(0.0f, 0.05f, 0.0f);
}

// Picks the player nearest to the middle of the view by angle, not by distance. For each, the
// smaller of two angles counts, to the head and to a point 0.3 m below it, so looking at the chest
// works too. Returns 0 when nobody is within the cone.
int RuletUI::_aim_candidate() const {
  Player* p = _player();
  if (!p || !p->camera) return 0;
  const eng::Transform3D cam = p->camera->get_global_transform();
  const Vec3 f = glm::normalize(-cam.basis[2]);
  int best = 0;
  float best_a = 1e9f;
  for (int id : _aim_ids()) {
    const Vec3 head = _aim_point(id);
    float a = 1e9f;
    for (Vec3 q : {head, head - Vec3(0.0f, 0.3f, 0.0f)}) {
      const Vec3 d = q - cam.origin;
      if (glm::length(d) < 1e-5f) continue;
      a = std::min(a, std::acos(std::clamp(glm::dot(f, glm::normalize(d)), -1.0f, 1.0f)));
    }
    // The target already locked is measured against AIM_KEEP and the others against AIM_CONE, so
    // holding a target and gaining one have limits of their own.
    const float cone = id == _aim_id ? AIM_KEEP : AIM_CONE;
    if (a < cone && a < best_a) {
      best = id;
      best_a = a;
    }
  }
  return best;
}

void RuletUI::_update_aim(double delta) {
  Player* p = _player();
  if (!_bar || !p) return;
  if (!_self_mode) {
    const int c = _aim_candidate();
    // A change of candidate restarts the wait. A new target must stay in view for AIM_HOLD and an
    // empty view must last for AIM_LOSE, so a short slip neither locks nor releases.
    if (c != _aim_cand) {
      _aim_cand = c;
      _aim_cand_t = 0.0;
    } else {
      _aim_cand_t += delta;
    }
    // The tiny tolerance lets a sum of frame times that falls just short of the limit through on
    // the intended frame.
    if (c != _aim_id && _aim_cand_t >= (c != 0 ? AIM_HOLD : AIM_LOSE) - 1e-9) _set_aim(c);
    if (_aim_id != 0) {
      // Written again on each frame while locked, because the head it points at moves.
      Player::HandPose pose;
      pose.obj = "silah";
      pose.aim_at = _aim_point(_aim_id);
      pose.u = Vec3(0, 1, 0);
      pose.e = Vec3(0.5f, -1.0f, 0.1f);
      pose.c = {0.6f, 0.45f, 1.0f, 1.0f, 1.0f};
      pose.r = 9.0f;
      p->set_hand_pose(1, pose);
    }
  }
  if (!_aim_ov) return;
  _aim_ov->locked = _aim_id != 0 && !_self_mode;
  _aim_ov->self_mode = _self_mode;
  float goal = 0.0f;
  // A point behind the camera has no sensible place on screen, so the ring fades out instead.
  if (_aim_ov->locked && p->camera && !p->camera->is_position_behind(_aim_point(_aim_id))) {
    const Vec3 at = _aim_point(_aim_id);
    const Vec3 right = p->camera->get_global_transform().basis[0];
    const Vec2 s = p->camera->unproject_position(at);
    // The ring's size comes from a second point 16 cm to the camera's right: the distance of both
    // on screen shrinks as the target gets farther away. The clamp keeps the ring readable from
    // afar and off the whole screen up close.
    const Vec2 s2 = p->camera->unproject_position(at + glm::normalize(right) * 0.16f);
    _aim_ov->ring_pos = s;
    _aim_ov->ring_r = std::clamp(glm::length(s2 - s), 22.0f, 110.0f);
    goal = 1.0f;
  }
  const float step = 6.0f * static_cast<float>(delta);
  // Moves the opacity toward its goal by at most 6 per second, so a full fade takes a sixth of a
  // second, or ten steps of 0.1 at 60 frames.
  _aim_ov->ring_a += std::clamp(goal - _aim_ov->ring_a, -step, step);
}

// Moves the lock: the old label turns white again before _aim_id is overwritten, then the new one
// is tinted. Id 0 releases the lock and returns the hand to its resting pose.
void RuletUI::_set_aim(int id) {
  if (RemoteEntry* e = _remote(_aim_id))
    if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1, 1, 1, 1);
  _aim_id = id;
  if (RemoteEntry* e = _remote(id))
    if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1.0f, 0.42f, 0.36f);
  if (id != 0) {
    if (_aim_ov) _aim_ov->pop = 1.0f;
    UI::tik(-16.0f);
  } else if (Player* p = _player()) {
    p->set_hand_pose(1, "silah");
  }
  _trig_durum();
}

void RuletUI::_sakak_sec(bool on) {
  // Refused while a shot is decided and, for switching on, at a chance of 100. Switching either
  // way drops the lock, so the trigger has one meaning at a time.
  if (!_bar || busy) return;
  if (on && CHANCES[std::clamp(stage, 0, 3)] >= 100) return;
  _self_mode = on;
  if (RemoteEntry* e = _remote(_aim_id))
    if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1, 1, 1, 1);
  _aim_id = _aim_cand = 0;
  _aim_cand_t = 0.0;
  if (Player* p = _player()) p->set_hand_pose(1, on ? "sakak" : "silah");
  _sakak_gorunum(on);
  if (_temple && w && w->hud) w->hud->_disk_renk(_temple.get(), on ? Color(UI::AMBER.r, UI::AMBER.g, UI::AMBER.b, 0.85f) : Color(0, 0, 0, 0));
  if (on) play("horoz", -10.0f);
  _trig_durum();
}

// The trigger works only with a target or in self mode. Call this after changing _self_mode or
// _aim_id, or the button keeps its old look.
void RuletUI::_trig_durum() {
  if (!_trig) return;
  const bool on = (_self_mode || _aim_id != 0) && !busy;
  _trig->set_disabled(!on);
  _trig->set_modulate(on ? Color(1, 1, 1, 1) : Color(0.62f, 0.6f, 0.6f, 0.55f));
}

// Checks the target again at the press, because it may have died after the lock was made.
void RuletUI::_tetik() {
  if (busy || !_bar) return;
  if (_self_mode) _fire("kendi");
  else if (_aim_id != 0 && _is_alive(_aim_id) && !_is_dead(_aim_id)) _fire(_aim_id);
}

void RuletUI::_fire(const Json& v) {
  if (busy) return;
  // Set before the decision goes out, so a second press cannot send another.
  busy = true;
  if (g) g->decided.emit(Json{{"atis", v}});
  _free_bar();
  // Each request has its number, and the timeout acts only while that number is still waiting.
  // _shot sets _istek to 0, so an answered request's timer finds nothing to do; without an answer
  // the turn is given back and the bar returns.
  const int n = ++_istek_no;
  _istek = n;
  eng::Ref<RuletUI> self = this;
  _after(DECISION_TIMEOUT, [self, n] {
    if (!self || !self->busy || self->_istek != n) return;
    self->_istek = 0;
    self->busy = false;
    self->_refresh();
  });
}

void RuletUI::_look_at(int id) {
  Player* p = _player();
  if (!p || !p->camera) return;
  // Runs twice because turning the body can move the camera; the second pass measures again from
  // where the first left it.
  for (int i = 0; i < 2; ++i) {
    const Vec3 d = _aim_point(id) - p->camera->get_global_position();
    p->set_rotation(Vec3(0.0f, std::atan2(-d.x, -d.z), 0.0f));
    p->set_pitch(std::atan2(d.y, std::hypot(d.x, d.z)));
  }
}

// Swaps the gun in hand for one held against the camera, and back. Asking for the state already
// shown does nothing, so callers need not keep track.
void RuletUI::_sakak_gorunum(bool on) {
  Player* p = _player();
  if (!p || !p->camera || on == static_cast<bool>(_sakak_gun)) return;
  if (on) {
    auto* node = p->camera->make_child<eng::Node3D>("SakakSilah");
    Props::revolver(node);
    Player::_fp_layers(node, false);
    eng::Basis b = eng::Transform3D::looking_at(Vec3(0.0f), glm::normalize(SAKAK_YON)).basis;
    b = b * eng::basis_from_axis_angle(Vec3(0, 0, 1), -12.0f * PI / 180.0f);
    node->set_transform(eng::Transform3D(b, SAKAK_ARKA));
    auto* light = node->make_child<eng::OmniLight3D>("SakakIsik");
    light->light_color = Color(1.0f, 0.85f, 0.65f);
    light->light_energy = 0.3f;
    light->omni_range = 0.8f;
    light->set_position(Vec3(-0.05f, 0.12f, 0.05f));
    // The normal gun and the player's own body are hidden so that they do not show through this
    // view; the other branch must undo both.
    if (_gun) _gun->hide();
    if (p->body) p->body->set_fp_hide(true);
    // Zero stands for nothing saved. Saving only then keeps the narrowed angle from being taken
    // for the original, which would shrink the view a little more each time.
    if (_fov_saved == 0.0f) _fov_saved = p->camera->fov;
    p->camera->fov = _fov_saved - 6.0f;
    _sakak_gun = node;
  } else {
    _sakak_gun->queue_free();
    _sakak_gun = nullptr;
    if (_gun) _gun->show();
    if (p->body) p->body->set_fp_hide(false);
    if (_fov_saved != 0.0f) {
      p->camera->fov = _fov_saved;
      _fov_saved = 0.0f;
    }
  }
}

void RuletUI::_sakak_tepme() {
  if (!_sakak_gun) return;
  eng::Transform3D xf = _sakak_gun->get_transform();
  eng::Ref<eng::Node3D> gun = _sakak_gun;
  // The kick is put on in one step and taken back after 0.18 seconds. The reference is tested
  // then, because the view may have been closed meanwhile.
  eng::Transform3D kicked(eng::basis_from_axis_angle(Vec3(0, 0, 1), -9.0f * PI / 180.0f) * xf.basis,
                          xf.origin + Vec3(0.03f, 0.025f, 0.01f));
  gun->set_transform(kicked);
  _after(0.18, [gun, xf] {
    if (gun) gun->set_transform(xf);
  });
}

// --- shots --------------------------------------------------------------------------------------------------------

std::unique_ptr<eng::Control> RuletUI::_vignette(const Color& colour, float strength, bool pulse) {
  auto v = std::make_unique<eng::ColorRect>(Color(1, 1, 1, 1));
  v->set_name("Vinyet");
  v->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  v->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto mat = std::make_shared<eng::CanvasMaterial>(VINYET_KOD);
  mat->set_param("tint", colour);
  mat->set_param("pulse", pulse ? 1.0f : 0.0f);
  mat->set_param("k", strength);
  mat->set_param("now", 0.0f);
  // The function is stored inside the material, so holding the material strongly would make it own
  // itself and never be freed.
  std::weak_ptr<eng::CanvasMaterial> weak = mat;
  mat->cpu_fragment = [weak](const Color&, Vec2 uv, Vec2) {
    auto m = weak.lock();
    if (!m) return Color(0, 0, 0, 0);
    const float k = m->params["k"].x;
    const glm::vec4 tint = m->params["tint"];
    const float beat = m->params["pulse"].x * (0.5f + 0.5f * std::sin(7.5f * m->params["now"].x));
    // x is stretched by 1.25, so the sides darken before top and bottom. In the middle the
    // distance is 0 and a faint 0.12 * k remains; in the corners it is about 0.80, past the outer
    // edge, and the tint reaches its full strength.
    const float d = glm::length(Vec2((uv.x - 0.5f) * 1.25f, uv.y - 0.5f));
    // The beat moves the inner edge from 0.28 to 0.22, so darkness closes in at each pulse.
    const float a = smoothstep(0.28f - 0.06f * beat, 0.78f, d);
    return Color(tint.r, tint.g, tint.b, std::clamp(a * k + 0.12f * k, 0.0f, 1.0f));
  };
  v->set_material(mat);
  return v;
}

eng::Control* RuletUI::_suspense(bool involved) {
  // A veil from an earlier shot is removed first, so that two never lie over each other.
  if (_sus) _sus->queue_free();
  _sus = nullptr;
  eng::Control* r = root();
  if (!r) return nullptr;
  auto* holder_c = r->make_child<eng::Control>();
  holder_c->set_name("Gerilim");
  holder_c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  holder_c->set_mouse_filter(eng::MouseFilter::IGNORE);
  holder_c->add_child(_vignette(Color(0.22f, 0.0f, 0.0f), involved ? 0.95f : 0.6f, involved));
  // First among the children means drawn first, so the veil stays behind the rest of the
  // interface.
  r->move_child(holder_c, 0);
  _sus = holder_c;
  _sus_strength = involved ? 0.95f : 0.6f;
  _sus_pulse = involved;
  return holder_c;
}

void RuletUI::_shot(const Json& d) {
  // Plays a shot as a timed sequence: hammer, drum, shot, lowering, end. busy is set before
  // _refresh so that the bar goes at once and the turn's clock stops, and the cleared _istek stops
  // the decision's timeout from breaking in.
  busy = true;
  _istek = 0;
  close_card();
  _refresh();
  const int shooter = proto::int_of(d, "atan").value_or(0);
  const int target = proto::int_of(d, "hedef").value_or(0);
  const bool self_shot = shooter == target;
  const bool involved = shooter == me() || target == me();
  _suspense(involved);
  _gun_sfx("horoz", shooter, 0.0f);
  if (shooter == me() && _gun) {
    if (self_shot) {
      // Covers a shot at oneself when the temple view is not open yet; if it is, the call changes
      // nothing.
      _sakak_gorunum(true);
      if (Player* p = _player()) p->set_hand_pose(1, "sakak");
    }
  } else if (shooter != me()) {
    _aim_remote(shooter, target);
  }
  for (eng::Node3D* gun : {_gun.get(), _remote_gun.get(), _sakak_gun.get()}) {
    if (!gun) continue;
    if (auto* drum = dynamic_cast<eng::Node3D*>(gun->find_child("tambur", true)))
      drum->set_rotation(Vec3(0.0f, 0.0f, TAU * 3.0f + static_cast<float>(eng::global_rng().randf()) * TAU));
  }
  eng::Ref<RuletUI> self = this;
  _after(SHOT_DRUM_S, [self, shooter] {
    if (!self) return;
    self->_gun_sfx("tambur", shooter, -2.0f);
    if (self->_drum) self->_drum->set_fields(self->_drum->loaded, TAU * 2.0f + static_cast<float>(eng::global_rng().randf()) * TAU, self->_drum->hot, self->_drum->left);
  });
  // The message is copied into the steps, because the caller's object is gone when they run.
  _after(SHOT_FIRE_S, [self, d, self_shot, shooter] {
    if (!self) return;
    if (shooter == self->me() && self_shot) self->_sakak_tepme();
    self->_shot_fire(d);
  });
  // Brings the shooter's normal view back a little after the shot. When the shooter has died by
  // then, _set_gun has already removed the gun and the pose is left alone.
  _after(SHOT_FIRE_S + 0.55, [self, shooter] {
    if (!self || shooter != self->me()) return;
    self->_sakak_gorunum(false);
    if (self->_gun)
      if (Player* p = self->_player()) p->set_hand_pose(1, "silah");
  });
  _after(SHOT_END_S, [self, d] {
    if (self) self->_shot_end(d);
  });
  if (involved && _beat && _beat->get_stream()) {
    _beat->set_pitch_scale(1.25f);
    _beat->play();
  }
  _beat_pitch = involved ? 1.25f : 0.0f;
}

void RuletUI::_shot_fire(const Json& d) {
  // The veil goes at the instant of the shot, whether it bangs or clicks.
  if (_sus) _sus->queue_free();
  _sus = nullptr;
  if (proto::flag_of(d, "patladi")) _bang(d);
  else _click();
}

void RuletUI::_shot_end(const Json& d) {
  // The new turn and the new lists take effect only here, so the chip does not give the outcome
  // away early. They come before busy is cleared, or _refresh would hand the bar to the old
  // holder.
  _apply(d);
  busy = false;
  _refresh();
}

// Shows the bang for three viewers: the victim gets a white flash and the fall into spectating,
// the shooter a stronger flash and shake than the onlookers, and the others see the body drop.
void RuletUI::_bang(const Json& d) {
  const int shooter = proto::int_of(d, "atan").value_or(0);
  // Without a named dead player, the target counts as the victim.
  const int victim = proto::int_of(d, "olen").value_or(proto::int_of(d, "hedef").value_or(0));
  _gun_sfx("tabanca", shooter, 1.0f);
  if (_drum) _drum->set_fields(_drum->loaded, _drum->spin, 1.0f, _drum->left);
  _muzzle(shooter);
  if (victim != 0 && victim == me()) {
    screen_flash(Color(1, 1, 1), 1.0f, 0.03f, 0.15f);
    _die_local();
    if (w) w->_shake(0.8f, 0.12f);
    flash("VURULDUN!", "Artık izleyicisin", UI::KIRMIZI, 2.0f);
  } else {
    const bool mine = shooter == me();
    screen_flash(Color(1.0f, 0.9f, 0.7f), mine ? 0.7f : 0.35f, 0.03f, 0.3f);
    if (w) w->_shake(0.4f, mine ? 0.05f : 0.025f);
    // The body falls now, ahead of the lists applied at the end of the shot; its entry in _corpses
    // keeps _refresh from making another.
    if (victim != 0) _corpse(victim, shooter);
  }
  if (shooter == me() && victim != me()) play("odul", -6.0f);
}

void RuletUI::_click() {
  // Shooter 0 stands for nobody, so the click has no place in the room and plays flat, at 4 - 3 =
  // 1 dB.
  _gun_sfx("bos_tetik", 0, 4.0f);
  _refresh();
}

// Finds where a shot sounds from, best source first: the visible gun's node, this player's camera,
// the shooter's right hand, a point above the root, and a point above the seat. Nothing comes back
// for someone who is not in the game, and callers must handle that.
std::optional<Vec3> RuletUI::_gun_pos(int shooter) const {
  if (_remote_gun && _remote_id == shooter && _remote_gun->is_inside_tree()) return _remote_gun->get_global_position();
  Player* p = _player();
  if (shooter == me() && p && p->camera) return p->camera->get_global_position();
  if (RemoteEntry* e = _remote(shooter)) {
    const Vec3 h = _bone_world(shooter, "RightHand");
    return glm::length(h) > 1e-6f ? h : e->root->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
  }
  const auto ps = int_list(state.value("players", Json::array()));
  if (std::find(ps.begin(), ps.end(), shooter) != ps.end()) return _seat_of(shooter) + Vec3(0.0f, 1.0f, 0.0f);
  return std::nullopt;
}

void RuletUI::_gun_sfx(const std::string& name, int shooter, float db) {
  // The player's own gun plays flat. After death the view leaves the seat, so sounds then take
  // their place in the room like anyone else's.
  if (shooter != 0 && shooter == me() && !_i_died) {
    play(name, db);
    return;
  }
  const auto at = _gun_pos(shooter);
  if (!at) {
    play(name, db - 3.0f);
    return;
  }
  _sfx3d(name, *at, db + 4.0f, 2.2f, 6.0f);
  // A second, quieter layer with a larger unit size carries the bang over a distance.
  if (name == "tabanca") _sfx3d("tabanca_uzak", *at, db - 8.0f, 14.0f, 0.0f);
}

void RuletUI::_sfx3d(const std::string& name, const Vec3& at, float db, float unit, float max_db) {
  if (!w) return;
  auto stream = GameUI::ses_akis(name);
  if (!stream) return;
  auto* s = w->make_child<eng::AudioStreamPlayer3D>("RuletSes");
  s->set_stream(stream);
  s->set_bus("Efekt");
  s->set_max_distance(60.0f);
  s->set_unit_size(unit);
  s->set_max_db(max_db);
  s->set_volume_db(db);
  s->set_global_position(at);
  // The node removes itself when its sound ends; the guarded reference covers the scene going
  // first.
  eng::Ref<eng::AudioStreamPlayer3D> ref = s;
  s->finished.connect(s, [ref] {
    if (ref) ref->queue_free();
  });
  s->play();
}

void RuletUI::_muzzle(int shooter) {
  // The gun against the camera comes first, because the one in hand is hidden behind it; another
  // shooter's gun counts only if it is the one shown now.
  eng::Node3D* gun = _sakak_gun ? _sakak_gun.get()
                     : shooter == me() ? _gun.get()
                     : _remote_id == shooter ? _remote_gun.get()
                                             : nullptr;
  if (!gun) return;
  auto* mark = dynamic_cast<eng::Node3D*>(gun->find_child("namlu_agzi", true));
  auto* light = (mark ? mark : gun)->make_child<eng::OmniLight3D>("NamluIsik");
  // The primitive revolver has no muzzle marker, so the light goes to a fixed point just beyond
  // its barrel. Position comes first, since the muzzle effect below takes the light's world
  // transform.
  if (!mark) light->set_position(Vec3(0.0f, 0.03f, -0.22f));
  light->light_color = Color(1.0f, 0.7f, 0.35f);
  light->light_energy = 8.0f;
  light->omni_range = 4.0f;
  if (w) Efekt::namlu(w.get(), light->get_global_transform(), false);
  eng::Ref<eng::OmniLight3D> ref = light;
  _after(0.18, [ref] {
    if (ref) ref->queue_free();
  });
}

void RuletUI::_set_remote_gun(int id) {
  // The same holder with a gun already made needs nothing. A holder whose gun could not be made is
  // tried again on later calls.
  if (_remote_gun && _remote_id == id) return;
  // The old holder's arm is lowered and let go of the gun before the gun is freed, so the arm is
  // not left pointing at a dead node.
  if (RemoteEntry* e = _remote(_remote_id))
    if (e->model)
      if (AimMod* arm = AimMod::of_body(e->model.get())) {
        arm->mode = "";
        arm->aim() = 0.0f;
        arm->hold(1, nullptr);
      }
  if (_remote_gun) _remote_gun->queue_free();
  _remote_gun = nullptr;
  _remote_id = id;
  _remote_mode = "silah";
  _remote_w = 0.0f;
  RemoteEntry* e = _remote(id);
  if (id == 0 || !e || !_is_alive(id) || !w) return;
  auto* node = w->make_child<eng::Node3D>("UzakSilah");
  Props::revolver(node);
  node->hide();
  _remote_gun = node;
  // A step of no time ties the gun to the hand but leaves the arm's weight at 0, so it stays
  // hidden until the next frame begins to raise it.
  _update_remote_gun(0.0);
}

void RuletUI::_update_remote_gun(double delta) {
  if (!_remote_gun) return;
  RemoteEntry* e = _remote(_remote_id);
  AimMod* arm = e && e->model ? AimMod::of_body(e->model.get()) : nullptr;
  // No arm to hold it, so the gun hides rather than hang in the air.
  if (!arm) {
    _remote_gun->hide();
    return;
  }
  // A dead holder stops aiming, but the gun stays shown.
  if (_corpses.count(_remote_id)) {
    arm->mode = "";
    arm->aim() = 0.0f;
  } else {
    // The arm rises to full weight in a third of a second; smooth01 rounds off both ends of the
    // movement.
    _remote_w = std::min(1.0f, _remote_w + 3.0f * static_cast<float>(delta));
    arm->mode = _remote_mode;
    if (_remote_mode == "hedef") {
      Player* p = _player();
      // Aimed at this player, the barrel follows the camera, since there is no remote body here
      // for one's own id.
      arm->mode_target = _remote_target == me() && p && p->camera ? p->camera->get_global_position()
                         : _remote(_remote_target)                 ? _aim_point(_remote_target)
                                                                   : Vec3(0.0f);
    }
    arm->aim() = smooth01(_remote_w);
  }
  // Attached again only when the arm holds something else, for instance after the body was
  // rebuilt.
  if (arm->helds[1].get() != _remote_gun.get()) arm->hold(1, _remote_gun.get(), AimMod::item_offset("silah", 1));
  if (_remote_w > 0.0f || _corpses.count(_remote_id)) _remote_gun->show();
}

void RuletUI::_aim_remote(int shooter, int target) {
  if (_remote_id != shooter) _set_remote_gun(shooter);
  _remote_target = target;
  _remote_mode = shooter == target ? "sakak" : "hedef";
  eng::Ref<RuletUI> self = this;
  // Returns to the resting pose after the shot has played, unless the gun has passed to someone
  // else by then.
  _after(2.45, [self, shooter] {
    if (self && self->_remote_id == shooter) self->_remote_mode = "silah";
  });
}

// --- the seeded spin ------------------------------------------------------------------------------------------------

RuletUI::SpinDraw RuletUI::_spin_draw(std::int64_t seed, bool slide) {
  // A generator of its own, seeded from the message, makes a given seed repeat its draws. The
  // order of the draws is part of the result: a0 is drawn only for a slide, so extra may differ
  // between the two cases for one seed.
  eng::RandomNumberGenerator rng(static_cast<std::uint64_t>(seed));
  SpinDraw out;
  if (slide) out.a0 = static_cast<float>(rng.randf()) * TAU;
  out.extra = static_cast<int>(rng.randi_range(0, 1));
  return out;
}

int RuletUI::_spin_turns(double don, int extra) {
  // Whole turns grow with the time spent turning: 2.4 seconds gives floor(3.5) = 3, plus 0 or 1
  // from the seed. The bounds keep at least one turn and at most six.
  return std::clamp(static_cast<int>(std::floor(don * 1.25 + 0.5)) + extra, 1, 6);
}

void RuletUI::_cevir_al(int landing, int bas_ms, int dur_ms, std::int64_t seed) {
  // The same spin can arrive by event and again by state. Its seed identifies it, so a repeat only
  // updates the landing place and does not start it afresh.
  if (seed == _spin_key) {
    if (_spinning) _spin_to = landing;
    return;
  }
  _spin_to = landing;
  _spin_key = seed;
  _spinning = true;
  // The end is fixed on the mode's clock here and the spin is later fitted to it: at 1000.6 with
  // bas 200 and a length of 4000 it is 5200. _cevir_isle does the starting.
  _spin_end_ms = std::floor(_clock_ms) + bas_ms + std::max(0, dur_ms);
  _start_pending = seed;
  // A start within 30 ms waits only for the end of this frame.
  _start_at_ms = bas_ms > 30 ? _clock_ms + bas_ms : _clock_ms;
}

void RuletUI::_cevir_basla(std::int64_t seed) {
  // A start for a spin that has been replaced or cancelled is ignored.
  if (seed != _spin_key || !_spinning) return;
  if (_start_pending == seed) _start_pending = -1;
  if (!_arena || phase() != "oyun") return;  // dropped: stays announced
  Spin s;
  // What is left until the fixed end, so a late start plays faster instead of ending late. The
  // floor of 0.4 seconds keeps the motion visible.
  s.T = std::max(0.4, (_spin_end_ms - _clock_ms) / 1000.0);
  const bool slide = !_tgun;
  if (slide) {
    s.has_from = true;
    // The starting point is read now because holder becomes 0 below and _refresh then frees the
    // remote gun. Without a visible gun it is a point near the holder's seat, and without a holder
    // one above the table.
    if (_remote_gun && _remote_gun->is_visible() && _remote_gun->is_inside_tree()) {
      s.from = _remote_gun->get_global_transform();
    } else if (holder != 0) {
      const Vec3 seat = _seat_of(holder);
      s.from = eng::Transform3D(yaw_basis(_yaw_to(holder) + PI), seat + (CENTER - seat) * 0.3f + Vec3(0.0f, 0.82f, 0.0f));
    } else {
      s.from = eng::Transform3D(eng::Basis(1.0f), Vec3(CENTER.x, _table_top + 0.25f, CENTER.z));
    }
  }
  _free_bar();
  close_card();
  // Cleared together with setting _spin_on, before _refresh, so that the guns in hand vanish and
  // the chip announces the spin.
  holder = 0;
  _spin_on = true;
  _refresh();
  _tgun_make();
  // Moves the new gun to its starting point at once, so it is not seen on the table before it
  // slides there.
  if (slide && _tgun) _tgun->set_global_transform(s.from);
  s.kay = slide ? s.T * SPIN_KAY : 0.0;
  // Without a slide its share of the time goes to turning, so in both cases the gun stops after T
  // * (SPIN_KAY + SPIN_DON).
  s.don = s.T * SPIN_DON + (s.T * SPIN_KAY - s.kay);
  s.bekle = s.T * SPIN_BEKLE;
  const SpinDraw dr = _spin_draw(seed, slide);
  s.a0 = slide ? dr.a0 : (_tgun ? eng::basis_to_euler(_tgun->get_global_transform().basis).y : 0.0f);
  s.turns = _spin_turns(s.don, dr.extra);
  s.hedef = _yaw_to(_spin_to);
  // Brings the difference into 0 to TAU so that the gun turns one way only. From 5.0 to 1.0 the
  // difference is -4, which becomes 2.28; three whole turns make 21.13 in total.
  float diff = std::fmod(s.hedef - s.a0, TAU);
  if (diff < 0) diff += TAU;
  s.total = diff + TAU * s.turns;
  _spin = s;
  ++_spins_played;
  _ses_kur();
  flash("SİLAH DÖNÜYOR…", "", UI::AMBER, static_cast<float>(std::clamp(s.don * 0.4, 0.7, 1.2)));
  if (_kamera_bizde()) {
    // Marks the camera as taken by the spin; _kamera_birak gives it back and clears the player's
    // busy flag only if this is set.
    _cam_held = true;
    if (Player* p = _player()) p->busy = true;
    _kamera_bak(Vec3(CENTER.x, _table_top, CENTER.z), std::min(0.7, s.kay + s.don * 0.2));
  }
}

void RuletUI::_cevir_isle(double delta) {
  if (_start_pending >= 0 && _clock_ms + 1e-6 >= _start_at_ms) {
    const std::int64_t k = _start_pending;
    // Cleared before the start, so a start is tried once. If it is dropped because the phase is
    // not ready, on_state picks it up later.
    _start_pending = -1;
    _cevir_basla(k);
  }
  if (!_spin_on || !_spin || !_tgun) return;
  Spin& s = *_spin;
  s.t += delta;
  const double t = s.t;
  // Slide: the gun flies from the hand to its place on the table, with a hop that is 8 cm high
  // halfway.
  if (t < s.kay) {
    const float u = smooth01(static_cast<float>(t / s.kay));
    eng::Transform3D xf = s.from.interpolate_with(_tgun_rest(s.a0), u);
    xf.origin.y += 0.08f * std::sin(u * PI);
    _tgun->set_global_transform(xf);
    _ses_hiz(0.0f);
    return;
  }
  if (t < s.kay + s.don) {
    // The knock of the gun touching down plays once, and only when it came by a slide.
    if (!s.indi) {
      s.indi = true;
      if (s.has_from) _ses_cal(_ses(1), -10.0f, 0.9f);
    }
    const float u = static_cast<float>((t - s.kay) / s.don);
    // Fast at first, slowing to a stop: at u = 1 the power term is 0 and the yaw is a0 + total,
    // which is the target plus whole turns. wv below is the derivative of this, in radians per
    // second, and drives the sounds.
    const float yaw = s.a0 + s.total * (1.0f - std::pow(1.0f - u, SPIN_US));
    const float wv = s.total * SPIN_US * std::pow(1.0f - u, SPIN_US - 1.0f) / static_cast<float>(s.don);
    _tgun->set_global_transform(_tgun_rest(yaw));
    // The rattle grows between 50 and 82 percent of the turn and is gone at the end, so the gun
    // comes to rest flat.
    const float k = smoothstep(0.5f, 0.82f, u) * (1.0f - smoothstep(0.9f, 1.0f, u));
    const float tt = static_cast<float>(t);
    if (_tilt)
      _tilt->set_transform(eng::Transform3D(eng::basis_from_euler(Vec3(k * 0.035f * std::sin(19 * tt), 0.0f, k * 0.07f * std::sin(31 * tt))),
                                            Vec3(0.0f, k * 0.004f * std::abs(std::sin(23 * tt)), 0.0f)));
    // Counts half turns: 7 radians is 2. A tick plays when the count goes up, at most one per
    // frame however far the gun moved.
    const int n = static_cast<int>((yaw - s.a0) / PI);
    if (n > s.yari) {
      s.yari = n;
      const float h = std::clamp(wv / 18.0f, 0.0f, 1.0f);
      // Slow ticks are louder and deeper: the level runs from -10 dB at full speed to -6 dB near
      // the stop.
      _ses_cal(_ses(0), -14.0f + 8.0f * (1.0f - h / 2.0f),
               static_cast<float>(eng::global_rng().randf_range(0.9, 1.1)) * (0.85f + 0.3f * h));
    }
    _ses_hiz(std::clamp(wv / 20.0f, 0.0f, 1.0f));
    return;
  }
  const double sx = t - s.kay - s.don;
  // Runs once, also after a long frame that jumped over the end of the turn. The gun is put on the
  // exact target angle, so the direction shown does not depend on the frame rate.
  if (!s.durdu) {
    s.durdu = true;
    _tgun->set_global_transform(_tgun_rest(s.hedef));
    _ses_hiz(0.0f);
    if (_scrape) _scrape->stop();
    _cevir_durdu();
  }
  if (sx < s.bekle) {
    // A small rocking that dies away; after 0.2 seconds about a ninth of it is left.
    if (_tilt) _tilt->set_rotation(Vec3(0.0f, 0.0f, 0.045f * std::sin(28.0f * static_cast<float>(sx)) * std::exp(-11.0f * static_cast<float>(sx))));
    return;
  }
  // The rest of the time goes to the hand-over, but at least 0.15 seconds, so that the gun does
  // not jump.
  const double al = std::max(0.15, s.T - s.kay - s.don - s.bekle);
  if (!s.alindi) {
    s.alindi = true;
    // Kept once as the fixed start of the hand-over; the goal below is worked out anew on each
    // frame, since the hand may move.
    s.al_from = _tgun->get_global_transform();
    if (_spin_to == me()) play("kumas", -6.0f);
    else if (_remote(_spin_to)) _sfx3d("kumas", _el_noktasi(_spin_to), -4.0f, 2.2f, 4.0f);
  }
  const float u2 = std::clamp(static_cast<float>((sx - s.bekle) / al), 0.0f, 1.0f);
  const float e = 3 * u2 * u2 - 2 * u2 * u2 * u2;
  eng::Transform3D xf = s.al_from.interpolate_with(eng::Transform3D(_el_basis(_spin_to), _el_noktasi(_spin_to)), e);
  xf.origin.y += 0.06f * std::sin(u2 * PI);
  _tgun->set_global_transform(xf);
  // Takes back the quarter turn of the gun lying on its side, so it arrives upright in the hand.
  if (_tilt) _tilt->set_rotation(Vec3(0.0f, 0.0f, -PI / 2 * e));
  // The second test ends the spin 300 ms after its announced end even if the animation lags. This
  // must stay the last statement: _cevir_bitti resets _spin, and s refers into it.
  if (u2 >= 1.0f || _clock_ms > _spin_end_ms + 300.0) _cevir_bitti();
}

void RuletUI::_cevir_durdu() {
  _ses_cal(_ses(1), -6.0f, 1.0f);
  // The gun has stopped but is not handed over yet, so holder is still 0 here. The result is
  // announced by flash, the new holder's label is tinted until _cevir_bitti, and a camera held by
  // the spin turns to the gun or to that player.
  if (_spin_to != 0 && _spin_to == me()) {
    flash("SİLAH SENDE!", "", UI::AMBER, 1.6f);
    if (_beat && _beat->get_stream()) {
      _beat->set_pitch_scale(1.15f);
      _beat->play();
    }
    _beat_pitch = 1.15f;
    if (_cam_held) _kamera_bak(Vec3(CENTER.x, _table_top + 0.35f, CENTER.z), 0.5);
  } else if (_spin_to != 0) {
    flash(GameUI::_fmt("SİLAH %s", {up(loc(pname(_spin_to)))}), "", Color::html("#ffd27a"), 1.6f);
    if (RemoteEntry* e = _remote(_spin_to))
      if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1.0f, 0.78f, 0.3f);
    if (_cam_held) _kamera_bak(_aim_point(_spin_to) - Vec3(0.0f, 0.25f, 0.0f), 0.5);
  }
}

void RuletUI::_cevir_bitti() {
  const int to = _spin_to;
  // The spin flags must be cleared before _refresh, which would otherwise give the new holder
  // neither the bar nor a running clock.
  _cevir_temizle();
  holder = to;
  _spin_to = 0;
  if (RemoteEntry* e = _remote(to))
    if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1, 1, 1, 1);
  _refresh();
  if (_remote_gun) {
    // The flying gun has just reached the hand, so the new arm starts well raised, at
    // smooth01(0.6) = 0.65, instead of climbing from rest. The update applies it within this
    // frame.
    _remote_w = 0.6f;
    _update_remote_gun(0.0);
  }
}

// Ends a spin in whatever state it is and may be called without one. _spin_to stays for the caller
// to read, and _spin_key stays so that a repeated message does not start the same spin again.
void RuletUI::_cevir_temizle() {
  _spinning = false;
  _spin_on = false;
  _start_pending = -1;
  _spin.reset();
  if (_tgun) _tgun->queue_free();
  _tgun = nullptr;
  _tilt = nullptr;
  if (_scrape) _scrape->queue_free();
  _scrape = nullptr;
  _kamera_birak();
}

void RuletUI::_cevir_iptal() {
  // Stops a spin without giving the gun to anybody; only the tinted label is put right.
  if (_spinning || _spin_on || _tgun) {
    const int to = _spin_to;
    _cevir_temizle();
    if (RemoteEntry* e = _remote(to))
      if (auto* l = dynamic_cast<eng::Label3D*>(e->name_label.get())) l->modulate = Color(1, 1, 1, 1);
  }
}

Vec3 RuletUI::_el_noktasi(int id) const {
  Player* p = _player();
  // For this player the goal is fixed to the view: a little right, below and in front of the
  // camera. For others it is the right hand's bone, or a point above the seat when there is no
  // body.
  if (id != 0 && id == me() && p && p->camera) return p->camera->get_global_transform().xform(Vec3(0.16f, -0.2f, -0.38f));
  const Vec3 h = _bone_world(id, "RightHand");
  if (glm::length(h) > 1e-6f) return h;
  return _seat_of(id) + Vec3(0.0f, 0.85f, 0.0f);
}

eng::Basis RuletUI::_el_basis(int id) const {
  // The gun arrives with its barrel turned toward the middle of the table.
  const Vec3 d = CENTER - _el_noktasi(id);
  return yaw_basis(std::atan2(-d.x, -d.z));
}

bool RuletUI::_kamera_bizde() const {
  Player* p = _player();
  // The camera is taken only from a living player who is seated; a spectator's view is left alone.
  return p && !_i_died && !_is_dead(me()) && _is_alive(me()) && p->seated;
}

void RuletUI::_kamera_bak(const Vec3& point, double) {
  Player* p = _player();
  if (!p || !p->camera) return;
  const Vec3 d = point - p->camera->get_global_position();
  const float yaw = std::atan2(-d.x, -d.z);
  // Pitch is kept between 55 degrees down and 30 up, whatever point is asked for.
  const float pitch = std::clamp(std::atan2(d.y, std::hypot(d.x, d.z)), -55.0f * PI / 180.0f, 30.0f * PI / 180.0f);
  p->set_rotation(Vec3(0.0f, p->_turn_to(yaw), 0.0f));
  p->set_pitch(pitch);
}

void RuletUI::_kamera_birak() {
  // Without this test a clean-up with no spin would clear a busy flag that something else had set.
  if (!_cam_held) return;
  _cam_held = false;
  Player* p = _player();
  if (!p) return;
  if (!_i_died) p->set_pitch(-6.0f * PI / 180.0f);
  p->busy = false;
}

void RuletUI::_ses_kur() {
  if (_scrape || !w) return;
  const Vec3 at(CENTER.x, _table_top + 0.02f, CENTER.z);
  auto make = [&](const char* name) {
    auto* s = w->make_child<eng::AudioStreamPlayer3D>(name);
    s->set_bus("Efekt");
    s->set_unit_size(2.5f);
    s->set_max_distance(30.0f);
    s->set_global_position(at);
    return s;
  };
  auto* sc = make("Surtunme");
  sc->set_stream(_ses(2));
  // Starts all but silent; _ses_hiz raises it with the speed of the gun.
  sc->set_volume_db(-60.0f);
  sc->play();
  _scrape = sc;
  // The tick players are kept from spin to spin, while the scrape is made anew each time. Players
  // freed with an earlier scene are dropped here, and a new set of four is made when none is left.
  _tick_pool.erase(std::remove_if(_tick_pool.begin(), _tick_pool.end(), [](const auto& r) { return !r; }), _tick_pool.end());
  if (_tick_pool.empty())
    for (int i = 0; i < 4; ++i) _tick_pool.emplace_back(make("TikHavuz"));
}

float RuletUI::_scrape_db_for(float k) {
  // Turns a share of full speed into decibels: 1 gives about -9.2 and 0 about -70. The floor under
  // the logarithm keeps it finite at a standstill.
  return 20.0f * std::log10(std::max(0.0005f, k * 0.55f)) - 4.0f;
}

void RuletUI::_ses_hiz(float k) {
  // The values are stored even when no scrape player exists, so they always tell the last speed
  // asked for.
  _scrape_db = _scrape_db_for(k);
  _scrape_pitch = 0.6f + 0.65f * k;
  if (!_scrape) return;
  _scrape->set_volume_db(_scrape_db);
  _scrape->set_pitch_scale(_scrape_pitch);
}

void RuletUI::_ses_cal(const std::shared_ptr<eng::AudioStreamWAV>& s, float db, float pitch) {
  if (_tick_pool.empty()) return;
  // Takes the players in turn, so a tick can ring out while the next ones start.
  auto& p = _tick_pool[static_cast<size_t>(_pool_i++ % static_cast<int>(_tick_pool.size()))];
  if (!p) return;
  if (_tgun) p->set_global_position(_tgun->get_global_position() + Vec3(0.0f, 0.02f, 0.0f));
  p->set_stream(s);
  p->set_volume_db(db);
  p->set_pitch_scale(pitch);
  p->play();
}

std::vector<float> RuletUI::_ses_tik_uret() {
  // A click of 70 ms: sharp noise that is gone almost at once, softer filtered noise, and three
  // fading tones, of which the low one at 310 Hz gives it body.
  const int n = static_cast<int>(RATE * 0.07);
  std::vector<float> out(static_cast<size_t>(n));
  auto& rng = eng::global_rng();
  float lp = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / RATE;
    const float x = static_cast<float>(rng.randf_range(-1.0, 1.0));
    lp += (x - lp) * 0.35f;
    out[static_cast<size_t>(i)] = 0.5f * x * std::exp(-900 * t) + 0.6f * lp * std::exp(-160 * t) +
                                  0.22f * std::sin(TAU * 2350 * t) * std::exp(-95 * t) +
                                  0.12f * std::sin(TAU * 3720 * t) * std::exp(-130 * t) +
                                  0.35f * std::sin(TAU * 310 * t) * std::exp(-70 * t);
  }
  return out;
}

std::vector<float> RuletUI::_ses_tok_uret() {
  // A knock of 180 ms. Its tones at 135 and 82 Hz lie lower and fade more slowly than the tick's,
  // so it reads as a heavy object on wood.
  const int n = static_cast<int>(RATE * 0.18);
  std::vector<float> out(static_cast<size_t>(n));
  auto& rng = eng::global_rng();
  float lp = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / RATE;
    const float x = static_cast<float>(rng.randf_range(-1.0, 1.0));
    lp += (x - lp) * 0.2f;
    out[static_cast<size_t>(i)] = 0.7f * std::sin(TAU * 135 * t) * std::exp(-34 * t) +
                                  0.4f * std::sin(TAU * 82 * t) * std::exp(-22 * t) + 0.5f * lp * std::exp(-60 * t) +
                                  0.12f * std::sin(TAU * 1900 * t) * std::exp(-120 * t);
  }
  return out;
}

std::vector<float> RuletUI::_ses_surtunme_uret() {
  const int n = RATE;
  std::vector<float> out(static_cast<size_t>(n));
  auto& rng = eng::global_rng();
  float lp = 0.0f, lp2 = 0.0f, hp = 0.0f, grain = 1.0f;
  // The first pass only runs the filters and writes nothing. The second then begins with filters
  // in full swing, so the repeating sound does not start each round from silence.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i) {
      // A new loudness every 180 samples gives the noise its grainy, scraping character.
      if (i % 180 == 0) grain = static_cast<float>(rng.randf_range(0.35, 1.0));
      const float x = static_cast<float>(rng.randf_range(-1.0, 1.0));
      lp += (x - lp) * 0.28f;
      lp2 += (lp - lp2) * 0.5f;
      // A slow follower of the signal; taking it off below removes the deepest part of the noise.
      hp += (lp2 - hp) * 0.02f;
      if (pass == 1) {
        // The level sinks to 0.6 at both ends and is full from 400 samples inward, which softens
        // the seam where the sound repeats.
        const float edge = 0.6f + 0.4f * std::min(1.0f, static_cast<float>(std::min(i, n - 1 - i)) / 400.0f);
        out[static_cast<size_t>(i)] = (lp2 - hp) * grain * 1.3f * edge;
      }
    }
  return out;
}

std::shared_ptr<eng::AudioStreamWAV> RuletUI::_ses(int which) {
  // The sounds are made on first use and kept for the run. which must be 0, 1 or 2: tick, knock or
  // scrape.
  static std::shared_ptr<eng::AudioStreamWAV> cache[3];
  if (!cache[which]) {
    if (which == 0) cache[0] = Sfx::_wav(_ses_tik_uret());
    else if (which == 1) cache[1] = Sfx::_wav(_ses_tok_uret());
    else cache[2] = Sfx::_wav(_ses_surtunme_uret(), true);
  }
  return cache[which];
}

// --- corpses and the spectator ------------------------------------------------------------------------------------------

Vec3 RuletUI::_fall_dir(int id, int shooter) const {
  RemoteEntry* e = _remote(id);
  if (!e) return Vec3(0.0f);
  const eng::Transform3D root = e->root->get_global_transform();
  // Gives the direction of the fall in the body's own frame. Without another shooter it is a fixed
  // sideways fall.
  if (shooter == 0 || shooter == id) return Vec3(-1.0f, 0.0f, 0.25f);
  Vec3 from = root.origin;
  Player* p = _player();
  if (shooter == me() && p) from = p->get_global_position();
  else if (RemoteEntry* s = _remote(shooter)) from = s->root->get_global_position();
  const Vec3 world = flat_unit(root.origin - from);  // zero when the shooter is nowhere to be seen
  // For a basis without scale the transpose is the inverse, so this carries the world direction
  // into the body's frame.
  Vec3 local = glm::transpose(eng::basis_orthonormalized(root.basis)) * world;
  local.y = 0.0f;
  return local;
}

void RuletUI::_corpse(int id, int shooter, bool instant) {
  // One corpse per id: _bang, _refresh and on_remote_added may all ask for it, and the entry in
  // _corpses lets only the first through.
  if (_corpses.count(id) || !w) return;
  RemoteEntry* e = _remote(id);
  if (!e) return;
  if (e->name_label) e->name_label->hide();
  const Vec3 local = _fall_dir(id, shooter);
  const eng::Transform3D root = e->root->get_global_transform();
  const Vec3 world_dir = eng::basis_orthonormalized(root.basis) * local;
  if (e->model) {
    // Model and animation are stopped so that they do not work against the slump; _revive_all
    // starts them again.
    e->model->set_process(false);
    if (e->model->_player) e->model->_player->set_process(false);
  }
  AimMod* arm = e->model ? AimMod::of_body(e->model.get()) : nullptr;
  if (arm) {
    arm->aim() = 0.0f;
    arm->slump_dir = world_dir;
    arm->slump = instant ? 1.0f : 0.0f;
  }
  auto img = eng::Image(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Distance from the middle of the picture, 0 there and 1 at the middle of an edge. The stain
      // is dense up to 0.7 and fades to nothing at 1.
      const float r = glm::length(Vec2((x + 0.5f) / 64.0f - 0.5f, (y + 0.5f) / 64.0f - 0.5f)) * 2.0f;
      Color c = r < 0.7f ? Color(0.32f, 0, 0, 0.95f).lerp(Color(0.25f, 0, 0, 0.85f), r / 0.7f)
                         : Color(0.25f, 0, 0, 0.85f).lerp(Color(0.2f, 0, 0, 0.0f), std::min(1.0f, (r - 0.7f) / 0.3f));
      img.set_pixel(x, y, c);
    }
  auto* decal = w->make_child<eng::Decal>("Kan");
  decal->texture_albedo = eng::ImageTexture::create(std::move(img));
  // The stain lies 35 cm from the body's root on the side it falls to.
  decal->set_global_position(root.origin + world_dir * 0.35f);
  const float start = instant ? 0.9f : 0.1f;
  decal->size = Vec3(start, 0.6f, start);
  _corpses[id] = decal;
  if (!instant) {
    play("carpma", -10.0f);
    eng::Ref<eng::Decal> ref = decal;
    eng::Ref<RuletUI> self = this;
    // The slump (0.45 s, a bouncing ease-out) and the spreading blood (7 s, ease-out), stepped by
    // the mode's clock.
    // Each step holds itself weakly; the pending timer holds the next one, so the chain frees
    // itself once it ends (or once the timers are dropped).
    auto step = std::make_shared<std::function<void(double)>>();
    std::weak_ptr<std::function<void(double)>> weak = step;
    *step = [self, ref, id, weak](double t) {
      if (!self || !ref) return;
      const float u = std::min(1.0f, static_cast<float>(t / 7.0));
      // Spreads fast and then slower: after 3.5 of 7 seconds u is 0.5 and the size is 0.1 + 0.8 *
      // 0.75 = 0.7 m.
      const float sz = 0.1f + 0.8f * (1.0f - (1.0f - u) * (1.0f - u));
      ref->size = Vec3(sz, 0.6f, sz);
      if (RemoteEntry* e2 = self->_remote(id))
        if (e2->model)
          if (AimMod* a = AimMod::of_body(e2->model.get())) {
            const float v = std::min(1.0f, static_cast<float>(t / 0.45));
            // bounce out
            float b;
            // The usual bounce in four arcs: at v = 0.5 the second one gives 0.766.
            if (v < 1 / 2.75f) b = 7.5625f * v * v;
            else if (v < 2 / 2.75f) b = 7.5625f * (v - 1.5f / 2.75f) * (v - 1.5f / 2.75f) + 0.75f;
            else if (v < 2.5f / 2.75f) b = 7.5625f * (v - 2.25f / 2.75f) * (v - 2.25f / 2.75f) + 0.9375f;
            else b = 7.5625f * (v - 2.625f / 2.75f) * (v - 2.625f / 2.75f) + 0.984375f;
            // Keeping the larger value lets the body fall but not rise: the dips between the
            // bounces are held at the depth already reached.
            a->slump = std::max(a->slump, std::min(1.0f, b));
          }
      if (u < 1.0f) {
        // The next step reads the time passed on the mode's clock, so that a step's timer firing a
        // frame late never stretches the fall or the spread.
        auto next = weak.lock();
        if (!next) return;
        const double begun = self->_clock_ms - t * 1000.0;
        self->_after(1.0 / 30.0, [self, next, begun] {
          if (self) (*next)((self->_clock_ms - begun) / 1000.0);
        });
      }
    };
    (*step)(0.0);
  }
}

void RuletUI::_die_local() {
  // Runs once per death. Silences the player's voice, takes the gun away and drops the head; the
  // later steps bring up the spectator overlay and then lift the view.
  if (_i_died) return;
  _i_died = true;
  if (w && w->voice) w->voice->muted = true;
  _set_gun(false);
  Player* p = _player();
  if (p) {
    p->set_hand_pose(0, "");
    p->set_hand_pose(1, "");
  }
  eng::Ref<RuletUI> self = this;
  if (p && p->head) {
    const Vec3 h0 = p->head->get_position();
    // The head sinks 32 cm and tips back and sideways at once, as the view of a falling body.
    p->head->set_position(h0 - Vec3(0.0f, 0.32f, 0.0f));
    p->head->set_rotation(Vec3(-55.0f * PI / 180.0f, 0.0f, 0.75f));
  }
  _after(0.45, [self] {
    if (self) self->_show_dead();
  });
  // After 4.25 seconds the view rises to 2.5 m and looks 40 degrees down, over the table. The step
  // that hides the name labels is queued after this one but runs before it, at 3.45 seconds,
  // because steps run by due time.
  _after(0.45 + 2.6 + 1.2, [self] {
    if (!self) return;
    Player* pp = self->_player();
    if (!pp || !pp->head) return;
    pp->head->set_position(Vec3(0.0f, 2.5f, 0.0f));
    pp->head->set_rotation(Vec3(-40.0f * PI / 180.0f, 0.0f, 0.0f));
  });
  _after(0.45 + 2.6 + 0.4, [self] {
    if (!self || !self->w) return;
    for (auto& [id, e] : self->w->remotes)
      if (e.name_label) e.name_label->hide();
  });
}

void RuletUI::_show_dead() {
  // _refresh asks for the overlay each time it finds the player dead, so an existing one is kept.
  if (_dead_ov) return;
  eng::Control* r = root();
  if (!r) return;
  auto* ov = r->make_child<eng::Control>();
  ov->set_name("Izleyici");
  ov->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  ov->set_mouse_filter(eng::MouseFilter::IGNORE);
  ov->add_child(_vignette(Color(0.28f, 0.0f, 0.0f), 0.85f, false));
  auto* pnl = ov->make_child<eng::PanelContainer>();
  auto st = std::make_shared<eng::StyleBoxFlat>();
  st->bg_color = Color(0.05f, 0.02f, 0.02f, 0.85f);
  st->set_border_width_all(2);
  st->border_color = Color(UI::KIRMIZI.r, UI::KIRMIZI.g, UI::KIRMIZI.b, 0.8f);
  st->set_corner_radius_all(UI::R_BUYUK);
  st->content_margin = {16, 4, 24, 4};
  pnl->add_theme_stylebox_override("panel", st);
  pnl->set_anchors_and_offsets_preset(eng::LayoutPreset::CENTER_BOTTOM);
  pnl->set_h_grow_direction(eng::GrowDirection::BOTH);
  pnl->set_v_grow_direction(eng::GrowDirection::BEGIN);
  offsets(pnl, 0, -40, 0, -40);
  auto* row = pnl->make_child<eng::HBoxContainer>();
  row->set_separation(12);
  row->add_child(UI::icon("engelle", 36));
  auto* l = row->add_child(UI::title("İZLEYİCİSİN", UI::FS_ORTA, Color(1.0f, 0.82f, 0.8f)));
  l->set_vertical_alignment(eng::VAlign::CENTER);
  // Put behind the other controls, so that the vignette does not cover them.
  r->move_child(ov, 0);
  _dead_ov = ov;
  if (w && w->hud) w->hud->izleyici = true;
  if (g) g->_update_banner();
}

// Fits a body that appears during the game into the scene: bots get their seat, labels their
// seated size. For a dead player the corpse is made again on the new body, without the fall.
void RuletUI::on_remote_added(int id) {
  if (!_arena || !_remote(id)) return;
  _seat_bots();
  _labels(0.0011f);
  RemoteEntry* e = _remote(id);
  if (_i_died && e->name_label) e->name_label->hide();
  if (_is_dead(id)) {
    if (e->name_label) e->name_label->hide();
    auto it = _corpses.find(id);
    // The old entry has to go, or _corpse would take the id for done and leave the new body
    // sitting upright.
    if (it != _corpses.end()) {
      if (it->second) it->second->queue_free();
      _corpses.erase(it);
    }
    eng::Ref<RuletUI> self = this;
    _after(0.4, [self, id] {
      if (self && self->_arena && self->_is_dead(id)) self->_corpse(id, 0, true);
    });
  }
}

void RuletUI::_revive_all() {
  for (auto& [id, decal] : _corpses) {
    // The stain goes even when its player has left; the rest applies only to bodies still here.
    if (decal) decal->queue_free();
    RemoteEntry* e = _remote(id);
    if (!e) continue;
    if (e->model) {
      if (AimMod* arm = AimMod::of_body(e->model.get())) {
        arm->slump = 0.0f;
        arm->aim() = 0.0f;
      }
      e->model->set_process(true);
      if (e->model->_player) e->model->_player->set_process(true);
    }
    if (e->name_label) e->name_label->show();
    e->seated = false;
  }
  _corpses.clear();
}

void RuletUI::cleanup() {
  // Takes the mode apart in an order that matters: the spin first, since it holds the camera and
  // the table gun, then the temple view, which needs the player's camera to restore its angle, and
  // then the guns.
  _cevir_iptal();
  if (_sus) _sus->queue_free();
  _sus = nullptr;
  _sakak_gorunum(false);
  _set_gun(false);
  _set_remote_gun(0);
  _revive_all();
  if (_arena) _arena->queue_free();
  _arena = nullptr;
  if (w) {
    w->place_bots();
    _labels(0.0f);
    for (auto& [id, e] : w->remotes)
      if (e.name_label) e.name_label->show();
  }
  if (Player* p = _player()) {
    p->seated = false;
    // Movement, head and hands go back to normal, undoing _seat_me and the fall in _die_local.
    // Physics is switched on only after the body has been moved to its cell.
    p->busy = false;
    p->reset_state();
    if (p->head) {
      p->head->set_position(Vec3(0.0f, Player::EYE_STAND, 0.0f));
      p->head->set_rotation(Vec3(0.0f));
    }
    if (Cell* c = w ? w->cell_at(w->my_cell) : nullptr) p->set_global_position(c->spawn_world());
    p->set_rotation(Vec3(0.0f));
    p->set_physics_process(true);
    p->set_hand_pose(0, "");
    p->set_hand_pose(1, "");
  }
  if (w && w->voice) {
    w->voice->muted = false;
    // Voice is stopped only when the phone is idle, since a call may still need it.
    if (w->phone_state == Phone::IDLE) w->voice->stop();
  }
  _free_bar();
  _show_chip(false);
  if (_hud) _hud->queue_free();
  _hud = nullptr;
  if (_dead_ov) _dead_ov->queue_free();
  _dead_ov = nullptr;
  if (w && w->hud) w->hud->izleyici = false;
  // Steps still waiting are dropped, so that none runs on a scene that no longer exists.
  _later.clear();
  close_panel();
  close_card();
}

// --- the harness's automatic hooks ----------------------------------------------------------------

eng::Task<void> RuletUI::auto_sira(ShotFn shot) {
  // Plays one turn by itself. The flag stops a second run from starting alongside, so each way out
  // has to clear it. After every wait the object is tested through self, because it may have gone
  // meanwhile.
  if (_auto_running) co_return;
  _auto_running = true;
  eng::Ref<RuletUI> self = this;
  if (!_bar) co_await eng::seconds(0.3);
  if (!self || !self->_bar) {
    if (self) self->_auto_running = false;
    co_return;
  }
  const int n = ++_auto_n;
  // Every second run chooses the temple, except at a chance of 100, where that choice is refused.
  const bool temple = n % 2 == 0 && CHANCES[std::clamp(stage, 0, 3)] < 100;
  if (temple) {
    _sakak_sec(true);
  } else {
    const auto ids = _aim_ids();
    if (ids.empty()) {
      _auto_running = false;
      co_return;
    }
    _look_at(ids[static_cast<size_t>(eng::global_rng().randi_range(0, static_cast<std::int64_t>(ids.size()) - 1))]);
  }
  // Gives the lock time to form, since a target must stay in view for a while before it counts.
  co_await eng::seconds(0.8);
  if (!self || !self->_bar || self->busy) {
    if (self) self->_auto_running = false;
    co_return;
  }
  if (shot) co_await shot(temple ? "rulet_sakak" : "rulet_sira_sende");
  if (!self) co_return;
  if (_bar && !busy) _tetik();
  _auto_running = false;
}

eng::Task<void> RuletUI::auto_cevir(Json d, ShotFn shot, std::function<void()> sonra) {
  const std::int64_t key = d.is_object() && d.contains("tohum") && d["tohum"].is_number_integer() ? d["tohum"].get<std::int64_t>() : 0;
  const int bas = d.is_object() && d.contains("cevir_bas") && d["cevir_bas"].is_number_integer() ? d["cevir_bas"].get<int>() : 0;
  eng::Ref<RuletUI> self = this;
  // Waits for the spin's start plus a tenth of a second, so that it has really begun before it is
  // followed.
  co_await eng::seconds(bas / 1000.0 + 0.1);
  static const std::pair<const char*, double> MOMENTS[] = {{"bas", 0.13}, {"orta", 0.42}, {"yavas", 0.66}, {"dur", 0.745}, {"al", 0.89}};
  for (const auto& [name, frac] : MOMENTS) {
    // Follows the spin's own time frame by frame until the given share of its length. The tests
    // for key and _spin_on come before _spin is read, because the spin may end or be replaced
    // between two frames.
    while (self && self->_spin_key == key && self->_spin_on && self->_spin && self->_spin->t < self->_spin->T * frac)
      co_await eng::next_frame();
    if (!self || self->_spin_key != key || !self->_spin_on) break;
    if (shot) co_await shot(std::string("rulet_donus_") + name);
  }
  while (self && self->_spin_key == key && self->_spinning) co_await eng::next_frame();
  if (!self) co_return;
  co_await eng::seconds(0.5);
  if (shot) co_await shot("rulet_donus_elde");
  if (sonra) sonra();
}

eng::Task<void> RuletUI::test_hedef(Json args) {
  auto arg = [&](const char* k, const std::string& def) {
    return args.is_object() && args.contains(k) && args[k].is_string() ? args[k].get<std::string>() : def;
  };
  auto num = [](const std::string& v, double def) {
    // A text that does not begin with a number, or gives an infinite one, yields the default.
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    return end && end != v.c_str() && std::isfinite(x) ? x : def;
  };
  eng::Ref<RuletUI> self = this;
  if (!w) co_return;
  // Everybody else is a bot, so that the table seats them.
  if (w->net && w->net->players.is_array())
    for (auto& p : w->net->players) {
      const int id = p.is_object() && p.contains("id") && p["id"].is_number_integer() ? p["id"].get<int>() : 0;
      if (id == 0 || id == me()) continue;
      p["bot"] = true;
      w->Main::_on_remote_state(id, {{"p", {0, 0}}, {"y", 0}, {"o", false}});
    }
  w->game_on = true;
  state["phase"] = "oyun";
  stage = static_cast<int>(num(arg("asama", "1"), 1));
  holder = me();
  alive = {1, 2, 3, 4};
  dead.clear();
  if (args.is_object() && args.contains("olu")) {
    const int o = static_cast<int>(num(arg("olu", "0"), 0));
    dead = {o};
    alive.erase(std::remove(alive.begin(), alive.end(), o), alive.end());
  }
  turn_left = 9.0;
  // Goes through the normal path, so arena and seats are built as in a real game.
  on_state(state, false);
  co_await eng::seconds(1.2);
  if (!self) co_return;
  _refresh();
  const std::string hedef = arg("hedef", "2");
  Player* p = _player();
  if (hedef == "kendi") _sakak_sec(true);
  else if (hedef == "0") {
    // With "0" the view is turned away by the given number of degrees, so that no target should be
    // in it.
    if (p) {
      p->set_rotation(Vec3(0.0f, p->yaw() + static_cast<float>(num(arg("don", "150"), 150)) * PI / 180.0f, 0.0f));
      p->set_pitch(0.0f);
    }
  } else {
    _look_at(static_cast<int>(num(hedef, 2)));
  }
  if (args.is_object() && args.contains("bak") && p) {
    const float pitch = static_cast<float>(num(arg("bak", "0"), 0)) * PI / 180.0f;
    p->set_pitch(pitch);
    co_await eng::seconds(0.6);
    if (!self) co_return;
    // Set a second time after the wait, in case something moved the view meanwhile.
    if (Player* pp = _player()) pp->set_pitch(pitch);
  }
  if (args.is_object() && args.contains("yakin")) {
    const int id = static_cast<int>(num(arg("yakin", "2"), 2));
    const Vec3 neck = _bone_world(id, "Neck");
    // The zero vector means there is no body, and then no camera is made. Otherwise it stands 55
    // cm from the neck, on this player's side.
    if (glm::length(neck) > 1e-6f && p) {
      Vec3 away = flat_unit(p->get_global_position() - neck);
      const Vec3 eye = neck + away * 0.55f + Vec3(0.0f, 0.08f, 0.0f);
      auto* cam = w->make_child<eng::Camera3D>("YakinKamera");
      cam->set_global_transform(eng::Transform3D::looking_at(eye, neck));
      cam->fov = 40.0f;
      cam->make_current();
    }
  }
  if (args.is_object() && args.contains("atis")) {
    _free_bar();
    const int target = _self_mode ? me() : _aim_id != 0 ? _aim_id : 2;
    on_event({{"t", "olay"}, {"task", "rulet"}, {"tur", "atis"}, {"atan", me()}, {"hedef", target}, {"patladi", false},
              {"olen", 0}, {"sira", me()}, {"hayatta", alive}, {"sure", 9}});
    co_return;
  }
  if (args.is_object() && args.contains("ipucu")) {
    if (_bar) {
      // Forgets that the hint was shown, so that the bar built next brings it up again.
      _ipucu_goruldu = false;
      _free_bar();
      _build_bar();
    }
    co_return;
  }
  co_await eng::seconds(num(arg("bekle", "3.2"), 3.2));
}
