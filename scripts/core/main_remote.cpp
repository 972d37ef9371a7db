// Remote players and the position stream: every other player of the room is an avatar that glides
// toward the last relayed position, with its name, ready label, badges and, during a call, the
// handset in its hand; the own state goes out at most every 0.12 s when it changed, with a
// heartbeat every ninth tick.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/image.h"
#include "engine/render/label3d.h"
#include "engine/render/sprite3d.h"
#include "engine/render/texture.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/audio/sfx.h"
#include "scripts/world/telefon.h"
#include "scripts/ui/ui.h"
#include "scripts/audio/voice.h"

using eng::Color;
using eng::Vec3;

namespace {

constexpr float SEND_EVERY = 0.12f;
// A gap larger than this is taken as a teleport: the avatar is set down at the target instead of
// gliding there.
constexpr float JUMP_M = 3.0f;
constexpr float NAME_Y = 2.05f;
constexpr float READY_Y = 2.25f;
const Color KIRMIZI_ROZET = Color::html("#ff5a4e");
const char* const TELEFONDA = "  (telefonda)";

double r2(double x) { return std::round(x * 100.0) / 100.0; }

bool finite_number(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// A relayed record is trusted only as far as its shape: a mode's own records come this way too.
bool konum_gecerli(const nlohmann::json& d) {
  // The position must be exactly two finite numbers. The other keys may be missing, but if present
  // they need the right type; a null is refused. _on_remote_state relies on this when it reads the
  // numbers without further checks.
  if (!d.is_object()) return false;
  auto p = d.find("p");
  if (p == d.end() || !p->is_array() || p->size() != 2 || !finite_number((*p)[0]) || !finite_number((*p)[1]))
    return false;
  for (const char* k : {"y", "h"})
    if (auto it = d.find(k); it != d.end() && !finite_number(*it)) return false;
  for (const char* k : {"o", "c", "k"})
    if (auto it = d.find(k); it != d.end() && !it->is_boolean()) return false;
  return true;
}

// A missing key or a value that is not a boolean reads as false.
bool flag(const nlohmann::json& d, const char* k) {
  auto it = d.find(k);
  return it != d.end() && it->is_boolean() && it->get<bool>();
}

// Gives the shorter way round, between -pi and pi, so an avatar does not spin almost a full circle
// at the wrap. From 3.0 to -3.0 the plain difference is -6.0; adding a full turn gives about 0.28.
float angle_diff(float from, float to) {
  float d = std::fmod(to - from, (2.0f * eng::PI<float>));
  if (d > eng::PI<float>) d -= (2.0f * eng::PI<float>);
  if (d < -eng::PI<float>) d += (2.0f * eng::PI<float>);
  return d;
}

eng::Label3D* as_label(const eng::Ref<eng::Node3D>& n) { return dynamic_cast<eng::Label3D*>(n.get()); }

// The disc both badges stand on: 72 x 72, centre (36, 36), pixel centres at half offsets; the ring
// beyond radius 30 is red, the inside `inner`.
eng::Image badge_disc(const Color& inner) {
  eng::Image img(72, 72, Color(0, 0, 0, 0));
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 72; ++x) {
      const float d = std::hypot(x + 0.5f - 36.0f, y + 0.5f - 36.0f);
      // Pixels outside the disc keep the transparent fill, which the badge sprite then discards.
      if (d > 34.5f) continue;
      img.set_pixel(x, y, d > 30.0f ? KIRMIZI_ROZET : inner);
    }
  return img;
}

// The slash from top left to bottom right: a dark edge first, then the red stroke over it.
void badge_slash(eng::Image& img) {
  for (int pass = 0; pass < 2; ++pass) {
    // Half widths in pixels. The red pass is narrower, so 1.8 pixels of the dark edge remain on
    // each side of it.
    const float w = pass == 0 ? 4.6f : 2.8f;
    const Color c = pass == 0 ? Color(0, 0, 0, 0.85f) : KIRMIZI_ROZET;
    for (int y = 0; y < 72; ++y)
      for (int x = 0; x < 72; ++x) {
        const float px = x + 0.5f - 36.0f, py = y + 0.5f - 36.0f;
        if (std::hypot(px, py) > 24.0f) continue;
        // The distance from the pixel to the diagonal x = y; the test above ends the stroke inside
        // the red ring.
        if (std::abs(px - py) / std::sqrt(2.0f) > w) continue;
        img.set_pixel(x, y, c);
      }
  }
}

// Projects the point on the line from a to b and clamps to the ends, which gives the capsule its
// round caps. The two ends must differ, since their squared distance is the divisor.
float seg_dist(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

}  // namespace

std::shared_ptr<eng::ImageTexture> Main::_kopuk_doku() {
  // Painted once, at the first call, and then shared by every avatar that shows this badge.
  // Changing the returned texture would change it for all of them.
  static std::shared_ptr<eng::ImageTexture> tex = [] {
    eng::Image img = badge_disc(Color(0.06f, 0.07f, 0.07f, 0.94f));
    const Color bar(0.75f, 0.77f, 0.75f);
    for (int i = 0; i < 4; ++i) {
      // Four signal bars on a common base at row 51: the first starts at column 17 and is 10 high,
      // the last starts at column 47 and is 31 high.
      const int left = 17 + 10 * i, h = 10 + 7 * i;
      for (int y = 52 - h; y < 52; ++y)
        for (int x = left; x < left + 7; ++x) img.set_pixel(x, y, bar);
    }
    badge_slash(img);
    return eng::ImageTexture::create(std::move(img));
  }();
  return tex;
}

std::shared_ptr<eng::ImageTexture> Main::_mik_kapali_doku() {
  static std::shared_ptr<eng::ImageTexture> tex = [] {
    eng::Image img = badge_disc(Color(0.28f, 0.04f, 0.03f, 0.94f));
    const Color mic(0.95f, 0.93f, 0.88f);
    for (int y = 0; y < 72; ++y)
      for (int x = 0; x < 72; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const bool capsule = seg_dist(px, py, 36, 20, 36, 32) <= 8.0f;
        // The lower half of a ring around the capsule's bottom end, radius 13 and 4 pixels thick.
        // The stem starts at y 45, where that ring has its lowest point.
        const bool cradle = py <= 32.0f + 13.0f && py >= 32.0f && std::abs(std::hypot(px - 36, py - 32) - 13.0f) <= 2.0f;
        const bool stem = std::abs(px - 36) <= 2.0f && py >= 45.0f && py <= 54.0f;
        const bool foot = std::abs(px - 36) <= 9.0f && py >= 52.0f && py <= 56.0f;
        if (capsule || cradle || stem || foot) img.set_pixel(x, y, mic);
      }
    badge_slash(img);
    return eng::ImageTexture::create(std::move(img));
  }();
  return tex;
}

// --- the player list ------------------------------------------------------------------------------

void Main::_on_players_changed() {
  // Voice hears only the room's players, and sends the fallback form too while any player who is
  // not a bot speaks an older voice version (a missing version counts as 1).
  if (voice && net && net->players.is_array()) {
    // This block stands before the playing check, so the voice side gets the room's ids even while
    // no avatars are kept.
    std::vector<int> ids;
    bool eski = false;
    for (const Json& p : net->players) {
      if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) continue;
      ids.push_back(p["id"].get<int>());
      const bool bot = p.value("bot", false);
      int sv = 1;
      if (auto it = p.find("sv"); it != p.end() && it->is_number()) sv = it->get<int>();
      if (!bot && sv < 5) eski = true;
    }
    voice->eski_var = eski;
    voice->set_room_ids(ids, net->my_id);
  }
  if (!playing) return;
  if (!net) return;
  if (game_ui && game_ui->mac_sonu_acik()) game_ui->mac_sonu_oyuncular(net->players);
  if (hud) hud->set_players(net->players, net->my_id);
  if (in_lobby) _refresh_lobby();
  if (!game_on) place_bots();

  std::vector<int> listed;
  for (const Json& p : net->players) {
    if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) continue;
    const int id = p["id"].get<int>();
    listed.push_back(id);
    // A known avatar gets its name, look, cell and labels refreshed, while its position is left to
    // the position stream.
    if (remotes.count(id)) {
      _apply_remote_profile(id);
      continue;
    }
    // The own player has no avatar, and bots are set up by place_bots.
    if (id == net->my_id || p.value("bot", false)) continue;
    const int c = p.value("cell", 0);
    Vec3 at(0.0f);
    if (in_lobby || !game_on) {
      if (lobby) at = lobby->spawn_point(c);
    } else if (Cell* cl = cell_at(c)) {
      at = cl->spawn_world();
    }
    _on_remote_state(id, {{"p", {at.x, at.z}}, {"y", in_lobby ? 0.0 : eng::PI<double>}, {"o", false}});
  }
  // The ids are collected first because _remove_remote erases from remotes, which would invalidate
  // the loop's iterator.
  std::vector<int> gone;
  for (const auto& [id, r] : remotes)
    if (std::find(listed.begin(), listed.end(), id) == listed.end()) gone.push_back(id);
  for (int id : gone) _remove_remote(id);
  // Forgetting the last sent text makes the next tick send the own state even if the player stands
  // still, so newcomers need not wait for the heartbeat.
  _last_sent.clear();
}

// --- receiving ------------------------------------------------------------------------------------

void Main::_on_remote_state(int id, const Json& d) {
  // The first valid record of an id creates its avatar; each later one just sets the target, yaw
  // and flags that _update_remotes works from. Records of the own id are ignored.
  if (!playing) return;
  if (net && id == net->my_id) return;
  if (!konum_gecerli(d)) {
    ENG_WARN("position record of player {} dropped: {}", id, d.dump());
    return;
  }
  const double px = d["p"][0].get<double>(), pz = d["p"][1].get<double>();
  bool fresh = false;
  auto it = remotes.find(id);
  if (it == remotes.end()) {
    fresh = true;
    auto* root = make_child<eng::AnimatableBody3D>();
    root->set_name("Uzak" + std::to_string(id));
    root->set_sync_to_physics(false);
    auto* col = root->make_child<eng::CollisionShape3D>(std::make_shared<eng::CapsuleShape3D>(0.3f, 1.7f));
    col->set_position(Vec3(0, 0.85f, 0));
    auto* body = root->make_child<ModelBody>();
    auto* name = root->make_child<eng::Label3D>("Ad");
    name->font_size = 48;
    name->pixel_size = 0.004f;
    name->outline_size = 8;
    name->billboard = eng::BillboardMode::ENABLED;
    name->set_position(Vec3(0, NAME_Y, 0));
    name->text = net ? net->player_name(id) : "?";
    name->auto_translate = false;  // a player's name
    auto* ready = root->make_child<eng::Label3D>("Hazir");
    ready->font_size = 40;
    ready->pixel_size = 0.004f;
    ready->outline_size = 10;
    ready->outline_modulate = Color(0.04f, 0.03f, 0.02f, 0.95f);
    ready->font = UI::TITLE_FONT;
    ready->billboard = eng::BillboardMode::ENABLED;
    ready->set_position(Vec3(0, READY_Y, 0));
    ready->hide();
    // Set down at the first known place, with the target equal to it, so a new avatar does not
    // glide in from the origin.
    root->set_position(Vec3(static_cast<float>(px), 0.0f, static_cast<float>(pz)));
    RemoteEntry r;
    r.root = root;
    r.model = body;
    r.name_label = name;
    r.ready_label = ready;
    r.target = root->get_position();
    // The entry has to be in the map before the profile call, which looks it up by id and returns
    // at once when it finds none.
    it = remotes.emplace(id, std::move(r)).first;
    _apply_remote_profile(id);
  }
  RemoteEntry& r = it->second;
  double h = 0.0;
  // The height is sent just when a player is well below the floor, so a missing value means 0.
  // Values outside -10 to 0 are clamped: 2 becomes 0.
  if (auto hi = d.find("h"); hi != d.end()) h = std::clamp(hi->get<double>(), -10.0, 0.0);
  r.target = Vec3(static_cast<float>(px), static_cast<float>(h), static_cast<float>(pz));
  if (r.root && glm::length(r.root->get_position() - r.target) > JUMP_M) r.root->set_position(r.target);
  // A record without a yaw keeps the last one, whereas a missing flag below resets that flag to
  // false.
  if (auto yi = d.find("y"); yi != d.end()) r.yaw = static_cast<float>(yi->get<double>());
  r.seated = flag(d, "o");
  if (r.model) r.model->crouched = flag(d, "k");
  r.in_call = flag(d, "c");
  if (auto* l = as_label(r.name_label))
    l->text = (net ? net->player_name(id) : std::string("?")) + (r.in_call ? Dil::t(TELEFONDA) : "");
  // Told last, when the entry already holds its position, flags and labels.
  if (fresh && game_ui)
    if (auto* m = dynamic_cast<ModUI*>(game_ui->mod.get())) m->on_remote_added(id);
}

void Main::_remove_remote(int id) {
  // Voice data may exist for a player without an avatar, so it is dropped before the early return.
  if (voice) voice->forget(id);
  auto it = remotes.find(id);
  if (it == remotes.end()) return;
  RemoteEntry& r = it->second;
  if (r.handset) {
    int c = r.cell;
    // The cell's handset must be marked as back in place before the copy in the avatar's hand
    // goes. The cell kept in the entry comes first, as a player who has left is no longer in the
    // list.
    if (!cell_at(c)) c = _player_entry(id).is_object() ? _player_entry(id).value("cell", -1) : -1;
    if (Cell* cl = cell_at(c)) cl->set_handset_lifted(false);
    r.handset->queue_free();
  }
  if (r.root) r.root->queue_free();
  remotes.erase(it);
}

// --- the player entry -----------------------------------------------------------------------------

void Main::_apply_remote_profile(int id) {
  auto it = remotes.find(id);
  if (it == remotes.end()) return;
  RemoteEntry& r = it->second;
  const Json p = _player_entry(id);
  const bool known = p.is_object();
  Json g = Json::object();
  if (known)
    if (auto gi = p.find("g"); gi != p.end() && gi->is_object()) g = *gi;
  const std::string look = g.dump();
  // The look is compared as text, so the model is dressed again just when it changed and not at
  // every list update.
  if (look != r.look) {
    r.look = look;
    if (r.model) r.model->set_look(g);
  }
  if (auto* l = as_label(r.name_label))
    l->text = (known ? p.value("name", std::string("?")) : std::string("?")) + (r.in_call ? Dil::t(TELEFONDA) : "");
  // Overwritten only by a valid number; otherwise the last known cell stays, which _remove_remote
  // and _remote_phone need.
  if (known)
    if (auto ci = p.find("cell"); ci != p.end() && ci->is_number_integer()) r.cell = ci->get<int>();
  _remote_etiket(r, p);
}

void Main::_remote_etiket(RemoteEntry& r, const Json& p) {
  const bool known = p.is_object();
  if (auto* ready = as_label(r.ready_label)) {
    ready->set_visible(in_lobby && known);
    // The "ms" flag overrides readiness: a player with both "r" and "ms" set is shown as not
    // ready.
    const bool hazir = known && p.value("r", false) && !p.value("ms", false);
    ready->text = Dil::t(hazir ? "HAZIR" : "HAZIR DEĞİL");
    ready->auto_translate = false;  // translated above
    ready->modulate = hazir ? UI::YESIL.lightened(0.15f) : KIRMIZI_ROZET;
  }
  // The "kopuk" state wins over the closed microphone, since one sprite serves both badges. It
  // also greys the name below.
  const bool kopuk = known && p.value("kopuk", false);
  const bool mik = known && p.value("mk", false) && !kopuk;
  // The sprite is made when a badge is first needed; afterwards it is hidden and shown, not
  // created again.
  if ((kopuk || mik) && !r.mik && r.root) {
    auto* s = r.root->make_child<eng::Sprite3D>("Rozet");
    s->pixel_size = 0.0042f;
    s->alpha_cut = eng::AlphaCutMode::DISCARD;
    s->modulate = Color(1.35f, 1.35f, 1.35f, 1.0f);
    s->billboard = eng::BillboardMode::ENABLED;
    r.mik = s;
  }
  if (auto* s = dynamic_cast<eng::Sprite3D*>(r.mik.get())) {
    s->texture = kopuk ? _kopuk_doku() : _mik_kapali_doku();
    s->set_visible(kopuk || mik);
    // The height depends on whether the ready label is visible, so this must follow the
    // set_visible call above.
    s->set_position(Vec3(0, _etiket_ust(r), 0));
  }
  if (auto* l = as_label(r.name_label)) l->modulate = kopuk ? Color(0.6f, 0.6f, 0.6f, 1.0f) : Color(1, 1, 1, 1);
}

// Keeps the badge clear of the labels: with the name at 2.05 it sits at 2.31, or at 2.51 while the
// ready label shows.
float Main::_etiket_ust(const RemoteEntry& r) const {
  const float name_y = r.name_label ? r.name_label->get_position().y : NAME_Y;
  const bool ready_shown = r.ready_label && r.ready_label->is_visible();
  return name_y + (ready_shown ? 0.46f : 0.26f);
}

// --- moving the avatars ---------------------------------------------------------------------------

void Main::_update_remotes(double delta) {
  // The loop runs over a copy of the ids and looks each one up again, so an entry that vanishes
  // during the pass is skipped.
  std::vector<int> ids;
  ids.reserve(remotes.size());
  for (const auto& [id, r] : remotes) ids.push_back(id);
  for (int id : ids) {
    auto it = remotes.find(id);
    if (it == remotes.end()) continue;
    RemoteEntry& r = it->second;
    if (!r.root) continue;
    // The share of the remaining way covered this frame: about a sixth at 60 frames per second.
    // The cap keeps a frame longer than 0.1 s from overshooting the target.
    const float k = std::min(1.0f, 10.0f * static_cast<float>(delta));
    const Vec3 before = r.root->get_position();
    r.root->set_position(before + (r.target - before) * k);
    Vec3 rot = r.root->get_rotation();
    rot.y += angle_diff(rot.y, r.yaw) * k;
    r.root->set_rotation(rot);
    const Vec3 moved = r.root->get_position() - before;
    // Speed comes from the distance really glided, so the legs match the visible motion. The floor
    // on delta avoids a division by zero. At 1.2 m/s the walk value is 0.5.
    const float speed = std::hypot(moved.x, moved.z) / std::max(static_cast<float>(delta), 0.001f);
    bool crouched = false;
    if (r.model) {
      r.model->walk = std::clamp(speed / 2.4f, 0.0f, 1.0f);
      r.model->seated = r.seated;
      crouched = r.model->crouched;
    }
    Sfx::uzak_adim(r, r.root.get(), speed / 2.4f, crouched, r.seated, delta);
    _remote_phone(id, r, delta);
  }
}

void Main::_remote_phone(int id, RemoteEntry& r, double delta) {
  const bool on = r.in_call && !in_lobby;
  // After a call ends the handset still exists, so the steps below go on running until the arm is
  // down and it is released.
  if (!on && !r.handset) return;
  AimMod* arm = r.model ? AimMod::of_body(r.model.get()) : nullptr;
  if (!arm) return;
  int c = r.cell;
  if (!cell_at(c)) {
    const Json p = _player_entry(id);
    c = p.is_object() ? p.value("cell", -1) : -1;
  }
  Cell* cell = cell_at(c);
  if (on && !r.handset) {
    if (!arm->mode.empty()) return;  // busy with another hold: try again next frame
    auto* holder = make_child<eng::Node3D>("UzakAhize");
    if (eng::Node3D* model = Telefon::handset(holder)) {
      model->set_scale(Vec3(Telefon::SCALE));
      if (auto* end = model->find_child("kablo_ucu", true)) end->reparent(holder);
    }
    r.handset = holder;
    r.call_w = 0.0f;
    arm->mode = "ahize";
    arm->hold(1, holder, AimMod::item_offset("ahize", 1));
    holder->hide();
    if (cell && cell->handset_home) cell->set_handset_lifted(true, holder);
  }
  // The weight needs 0.4 s for the full way up or down. If the call state flips midway, it turns
  // back from where it is, without a jump.
  const float step = 2.5f * static_cast<float>(delta);
  r.call_w = on ? std::min(1.0f, r.call_w + step) : std::max(0.0f, r.call_w - step);
  if (arm->mode == "ahize") {
    // Smooth start and stop: a weight of 0.25 gives 0.156, and 0.5 gives 0.5.
    const float t = r.call_w;
    arm->aim() = t * t * (3.0f - 2.0f * t);
  }
  if (on) {
    if (r.handset) r.handset->show();
    return;
  }
  if (r.call_w <= 0.0f) {
    // The arm is released only if it still holds the handset; a mode that another hold has set
    // meanwhile is left as it is.
    if (arm->mode == "ahize") {
      arm->mode = "";
      arm->aim() = 0.0f;
      arm->hold(1, nullptr);
    }
    // The cell receives the handset's last place in the world, so this has to come before the node
    // is freed.
    if (cell && r.handset) cell->slip_handset(r.handset->get_global_transform());
    if (r.handset) r.handset->queue_free();
    r.handset = eng::Ref<eng::Node3D>();
  }
}

// --- sending --------------------------------------------------------------------------------------

void Main::_send_state(double delta) {
  _send_t += delta;
  // The tiny tolerance keeps rounding in the summed deltas from pushing a due tick to the next
  // frame.
  if (_send_t < SEND_EVERY - 1e-9) return;
  _send_t = 0.0;
  if (!player) return;
  const Vec3 pos = player->get_global_position();
  Json d = {{"t", "konum"},
            {"p", {r2(pos.x), r2(pos.z)}},
            {"y", r2(player->yaw())},
            {"o", player->seated},
            {"c", phone_state == Phone::CALL},
            {"k", player->crouched}};
  // Shallow dips are not sent; the receiver then takes the height as 0.
  if (pos.y < -0.5f) d["h"] = r2(pos.y);
  // The text for the comparison is taken before the door list is added. Otherwise each heartbeat
  // would differ from the tick after it and cause a needless send.
  const std::string s = d.dump();
  // Grows on each tick, sent or not. Eight ticks make 0.96 and the ninth 1.08, which passes the
  // limit.
  _nabiz_t += SEND_EVERY;
  const bool nabiz = _nabiz_t >= 1.0 - 1e-9;
  if (s == _last_sent && !nabiz) return;
  _last_sent = s;
  if (nabiz) {
    _nabiz_t = 0.0;
    Json kp = Json::array();
    // The open doors go along as cell indices, and with the heartbeat alone, so a door change by
    // itself does not trigger a send.
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (cells[i] && cells[i]->door_open) kp.push_back(static_cast<int>(i));
    d["kp"] = kp;
  }
  _room_send(d);
}

void Main::_room_send(const Json& d) {
  // Without a connection the message is dropped silently, so callers need no check of their own.
  if (net) net->send(d);
}

// --- bots -----------------------------------------------------------------------------------------

void Main::place_bots() {
  if (!playing || !net) return;
  for (const Json& p : net->players) {
    if (!p.is_object() || !p.value("bot", false) || !p.contains("id") || !p["id"].is_number_integer()) continue;
    const int id = p["id"].get<int>();
    const int c = p.value("cell", 0);
    Vec3 at(0.0f);
    if (in_lobby) {
      if (lobby) at = lobby->spawn_point(c);
    } else if (Cell* cl = cell_at(c)) {
      at = cl->spawn_world() + Vec3(0.3f, 0.0f, -0.6f);
    }
    const float yaw = in_lobby ? 0.0f : eng::PI<float>;
    // The avatar is created the same way as a player's. Its place is then written directly to both
    // target and node, so a bot stands there at once instead of gliding, with the spot's own
    // height, which the record leaves out.
    if (!remotes.count(id)) _on_remote_state(id, {{"p", {at.x, at.z}}, {"y", yaw}, {"o", false}});
    auto it = remotes.find(id);
    if (it == remotes.end()) continue;
    it->second.target = at;
    if (it->second.root) it->second.root->set_position(at);
    it->second.yaw = yaw;
  }
}

// Returns a copy, or a null value when there is no list or no match, so callers test is_object
// before reading. Changing the result does not change the list.
Main::Json Main::_player_entry(int id) const {
  if (!net || !net->players.is_array()) return Json();
  for (const Json& p : net->players)
    if (p.is_object() && p.value("id", 0) == id) return p;
  return Json();
}

// An id that is not in the list counts as no bot.
bool Main::is_bot(int id) const {
  const Json p = _player_entry(id);
  return p.is_object() && p.value("bot", false);
}
