// Menu, solo, lobby and match flow: the menu camera scene, solo play, the waiting hall, the match
// start into the own cell, the match messages, play again, leaving (a reload of the whole root
// scene), lost connections with the rejoin overlay, and the return from the background.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/gradient.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/core/bildirim.h"
#include "scripts/world/cell.h"
#include "scripts/store/character.h"
#include "scripts/ui/dil.h"
#include "scripts/world/dunya.h"
#include "scripts/store/envanter.h"
#include "scripts/menus/friends.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/core/puan.h"
#include "scripts/audio/sfx.h"
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"
#include "engine/core/math_constants.h"

namespace {

// Moves the root scene between menu, solo play, waiting hall and match, and handles a lost
// connection. _begin and _enter_lobby both make the player's camera current, drop the menu camera
// and place the player. A started match goes through _begin; the way back is _lobby_back, which
// clears the match state and then calls _enter_lobby. The flags playing, online and in_lobby
// decide how a network event is taken, so their order of change matters. Giving up on a connection
// ends in _reload.
constexpr float DEG = eng::PI<float> / 180.0f;
// How long a lost connection shows its text before the scene reloads to the menu.
constexpr double MENUYE_DONUS = 2.5;
// The rating prompt waits until the match-end screen has settled.
constexpr double PUAN_GECIKME = 5.0;
constexpr float BELL_DB = -4.0f;

// Frees the menu camera with its rig.
void drop_menu_camera(Main& m) {
  eng::Camera3D* cam = m.menu_cam.get();
  // Cleared before anything is queued, so a second call finds null and returns.
  m.menu_cam = nullptr;
  if (!cam) return;
  eng::Node* rig = cam->get_parent();
  // The parent goes too only if it is the rig by name and not the root scene; under another parent
  // the camera alone is freed.
  if (rig && rig != &m && rig->get_name() == "MenuKameraRayi") {
    rig->queue_free();
  } else {
    cam->queue_free();
  }
}

void player_camera_current(Main& m) {
  if (m.player && m.player->camera) m.player->camera->make_current();
}

// Velocity is zeroed so that motion from the previous place does not carry over, and physics
// processing is switched on in case it was off.
void place_player(Main& m, const eng::Vec3& at) {
  Player* p = m.player.get();
  if (!p) return;
  p->set_global_position(at);
  p->set_rotation({0.0f, 0.0f, 0.0f});
  p->velocity = eng::Vec3(0.0f);
  p->set_physics_process(true);
}

void hide_reconnect(Main& m) {
  if (m._reconnect) m._reconnect->hide();
}

// An entry without an id is kept as 0, so the result has as many items as the player list.
std::vector<int> player_ids(const Net& n) {
  std::vector<int> ids;
  for (const auto& p : n.players) ids.push_back(p.value("id", 0));
  return ids;
}

}  // namespace

// --- the menu scene ------------------------------------------------------------------------------

void Main::_build_menu_scene() {
  // drop_menu_camera recognises the rig by this name. Changed in one place only, the rig would
  // stay behind and just the camera would go.
  auto* rig = make_child<eng::Node3D>("MenuKameraRayi");
  rig->set_position({-0.55f, -0.45f, 0.0f});
  rig->set_rotation({0.0f, 0.0f, -1.2f * DEG});
  auto* cam = rig->make_child<eng::Camera3D>("MenuKamera");
  cam->fov = 58.0f;
  cam->set_position({3.9f, 1.75f, 20.0f});
  cam->set_rotation({1.5f * DEG, 0.0f, 0.0f});
  cam->make_current();
  menu_cam = cam;

  // Steam rising off the corridor floor; it stays after the menu camera is gone.
  auto mat = eng::StandardMaterial3D::create();
  mat->unshaded = true;
  mat->transparency = eng::Transparency::ALPHA;
  mat->albedo_color = eng::Color(0.95f, 0.82f, 0.62f, 0.2f);
  mat->albedo_texture = Dunya::_radial_tex();
  mat->vertex_color_use_as_albedo = true;
  mat->billboard_mode = eng::BillboardMode::PARTICLES;
  mat->proximity_fade_enabled = true;
  mat->proximity_fade_distance = 0.8f;
  auto quad = std::make_shared<eng::QuadMesh>();
  quad->set_size({1.6f, 1.6f});
  // The three emitters below share this quad, its material and the ramp, so a change to one of
  // them shows in all the steam.
  quad->set_material(mat);
  // Over a life of 6 s a puff is invisible at birth, strongest at 1.8 s and gone at the end. The
  // ramp multiplies the material's alpha, so the peak is 0.2, not 1.
  auto ramp = eng::Gradient::create({0.0f, 0.3f, 1.0f},
                                    {eng::Color(1, 1, 1, 0), eng::Color(1, 1, 1, 1), eng::Color(1, 1, 1, 0)});
  for (const eng::Vec3& at : {eng::Vec3(4.5f, 0.05f, 6.0f), eng::Vec3(4.5f, 0.05f, -2.0f), eng::Vec3(3.4f, 0.05f, 14.0f)}) {
    auto* p = make_child<eng::CPUParticles3D>("Buhar");
    p->mesh = quad;
    p->set_amount(14);
    p->lifetime = 6.0f;
    // Equal to the lifetime, so the steam is already fully developed when it first appears.
    p->preprocess = 6.0f;
    p->emission_shape = eng::CPUParticles3D::EmissionShape::BOX;
    p->emission_box_extents = {1.2f, 0.05f, 0.6f};
    p->direction = {0.0f, 1.0f, 0.0f};
    p->spread = 25.0f;
    p->initial_velocity_min = 0.15f;
    p->initial_velocity_max = 0.35f;
    p->gravity = eng::Vec3(0.0f);
    p->scale_amount_min = 0.8f;
    p->scale_amount_max = 1.8f;
    p->color_ramp = ramp;
    p->cast_shadow = eng::ShadowCasting::OFF;
    p->set_position(at);
  }
}

// --- solo play and the own cell ------------------------------------------------------------------

void Main::_start_solo() {
  // Must be cleared before _begin, which counts the network's players when online is set.
  online = false;
  _begin(0);
  if (hud) {
    Json list = Json::array();
    // Cells 0 and 1 are the two that _begin leaves open whatever the player count.
    list.push_back({{"id", 1}, {"name", Dil::t("Sen")}, {"cell", 0}});
    list.push_back({{"id", 2}, {"name", SOLO_PARTNER}, {"cell", 1}});
    hud->set_players(list, 1);
  }
}

// Makes the given cell the player's own. An index outside the list falls back to cell 0 with a
// warning instead of stopping the start.
void Main::_begin(int cell) {
  if (cell < 0 || cell >= static_cast<int>(cells.size())) {
    ENG_WARN("own cell {} out of range; cell 0 taken", cell);
    cell = 0;
  }
  // Needs the old my_cell, so it runs before the assignment; otherwise the previous cell would
  // keep its detail.
  if (my_cell != cell)
    if (Cell* old = cell_at(my_cell)) old->set_detailed(false);
  my_cell = cell;
  player_camera_current(*this);
  drop_menu_camera(*this);

  // Cells nobody uses go dark; the first two always stay open (solo play uses both).
  int used = std::max(cell + 1, 2);
  // The highest cell in use sets the limit. With the own cell 0 and players in 1 and 4, used goes
  // from 2 to 5: cells 5 and up are locked, while the unused 2 and 3 stay open.
  if (online && net)
    for (const auto& p : net->players) used = std::max(used, p.value("cell", 0) + 1);
  for (int k = used; k < static_cast<int>(cells.size()); ++k)
    if (Cell* c = cell_at(k)) c->lock_empty();

  // The default 1 holds when there is no profile, no settings object or no numeric value. A
  // fraction is cut, so 0.9 becomes 0 and the own cell stays without detail.
  int kalite = 1;
  if (profile && profile->settings.is_object()) {
    auto it = profile->settings.find("kalite");
    if (it != profile->settings.end() && it->is_number()) kalite = static_cast<int>(it->get<double>());
  }
  Cell* own = cell_at(cell);
  if (own && kalite >= 1) own->set_detailed(true);
  Dunya::golge_kes(this);

  if (own) place_player(*this, own->spawn_world());
  if (menu) menu->hide();
  if (hud) hud->show();
  playing = true;
}

// --- the lobby -----------------------------------------------------------------------------------

void Main::_enter_lobby() {
  in_lobby = true;
  online = true;
  playing = true;
  if (menu) menu->hide();
  player_camera_current(*this);
  drop_menu_camera(*this);
  // Without a network object the player takes spawn point 0.
  if (lobby) place_player(*this, lobby->spawn_point(net ? net->my_cell : 0));
  if (hud) {
    hud->show();
    hud->show_lobby(true);
  }
  if (lobby && net) lobby->set_code(net->room_code);
  _refresh_lobby();

  // Coming back to the game after the connection ended for good matters only once online.
  if (!has_meta("_devam_bagli")) {
    // This method runs again after each return to the hall; the meta mark keeps the handler from
    // being connected a second time.
    set_meta("_devam_bagli", Json(true));
    eng::OS::singleton().application_resumed.connect(this, [this] { _on_app_resumed(); });
  }
}

void Main::_refresh_lobby() {
  if (!net) return;
  if (hud) hud->update_lobby(net->room_code, net->players, net->my_id, net->is_host);
  if (lobby) lobby->set_count(static_cast<int>(net->players.size()));
}

void Main::_on_welcomed() {
  hide_reconnect(*this);
  // A welcome in the middle of an online match has to clear that match first. From the menu or the
  // hall there is nothing to reset, so the hall is entered directly.
  if (playing && online && !in_lobby) {
    _lobby_back();
  } else {
    _enter_lobby();
  }
}

// --- the match -----------------------------------------------------------------------------------

void Main::_on_started() {
  // Depends on in_lobby, which is cleared further down, so the countdown has to come first.
  if (in_lobby && hud) hud->geri_sayim(3);
  if (muzik) muzik->ortam_izin(true);
  if (telemetri) telemetri->event("mac_basla", {{"oyuncu", net ? static_cast<int>(net->players.size()) : 0}});
  if (muzik) {
    muzik->play("", 1.0);
    muzik->announce("mac_basliyor");
  }
  in_lobby = false;
  if (hud) hud->show_lobby(false);
  if (voice) voice->start();
  // Set before _begin so that the other players' cells are counted and not locked.
  online = true;
  _begin(net ? net->my_cell : my_cell);
  _on_players_changed();
  place_bots();
}

void Main::_on_game_state(const Json& d) {
  _on_game_music(d);
  game_on = true;
  // The room client read the times through their description: clamped to a day, left out when bad.
  game_left = d.value("kalan", 0.0);
  // The millisecond value wins over the whole field when both are present: 90500 gives 90.5 s
  // left.
  if (d.contains("kalan_ms")) game_left = d["kalan_ms"].get<double>() / 1000.0;
  // The end is kept as an absolute tick, so 90.5 s left puts it 90500 ms after now.
  _game_end_tick = eng::ticks_msec() + static_cast<std::uint64_t>(game_left * 1000.0);
  // Emptied first, so a state without a player list leaves nobody in it rather than the names of
  // the last state.
  game_alive.clear();
  // The room client made every entry an integer.
  if (d.contains("players")) game_alive = d["players"].get<std::vector<int>>();
  if (game_ui) game_ui->on_state(d);
}

void Main::_on_game_result(const Json& d) {
  // The bell rings once in a player of its own, freed when it ends.
  auto* bell = make_child<eng::AudioStreamPlayer>("Zil");
  bell->set_stream(Sfx::bell());
  bell->set_volume_db(BELL_DB);
  bell->finished.connect(bell, [bell] { bell->queue_free(); });
  bell->play();
  if (Cell* c = cell_at(my_cell)) c->flicker();
  if (game_ui) game_ui->on_result(d);
}

void Main::_on_game_over(const Json& d) {
  const int rounds = d.value("rounds", 0);
  if (telemetri) telemetri->event("mac_bitti", {{"oyun", rounds}});
  Puan::mac_bitti(profile.get());
  if (eng::SceneTree* tree = get_tree()) {
    // The timer belongs to the tree and fires 5 s later, when this scene may already have been
    // reloaded; the callback therefore asks the reference again.
    eng::Ref<Main> self = this;
    tree->create_timer(PUAN_GECIKME)->timeout.connect(this, [self] {
      if (Main* m = self.get()) Puan::dene(m->profile.get(), m->hud.get());
    });
    if (tree->get_root())
      if (auto* b = dynamic_cast<Bildirim*>(tree->get_root()->find_child("Bildirim", false)))
        b->izin_iste(profile.get());
  }
  if (muzik) {
    muzik->play("zafer", 0.5);
    muzik->announce("mac_bitti");
    muzik->ortam_izin(false);
  }
  game_on = false;
  if (game_ui) {
    game_ui->on_over(d);
    if (net) game_ui->mac_sonu_oyuncular(net->players);
  }
}

void Main::_tekrar_oyna() {
  // _lobby_back sets in_lobby through _enter_lobby, so a second press does nothing.
  if (in_lobby) return;
  // "tekrar" never goes over a dead connection: the way back is the menu.
  if (!net || !net->connected) {
    if (account) account->set_room("");
    if (net) net->leave();
    _reload();
    return;
  }
  if (telemetri) telemetri->event("tekrar_oyna", Json::object());
  net->send({{"t", "tekrar"}});
  // The return does not wait for an answer. When the room's own lobby message arrives,
  // _on_lobby_back finds in_lobby set and only refreshes the list.
  _lobby_back();
}

void Main::_on_lobby_back() {
  if (!in_lobby) {
    _lobby_back();
  } else if (playing) {
    _refresh_lobby();
  }
}

void Main::_lobby_back() {
  // The call is ended first, and the phone, voice and music fields are then set outright, so the
  // hall starts with no call whatever state the match ended in.
  _end_call_local();
  _mesgul_kalan = 0.0;
  phone_state = Phone::IDLE;
  if (voice) voice->phone_line = false;
  if (muzik) muzik->set_call(false);

  if (game_ui) game_ui->reset_after_match();
  if (voice) {
    voice->muted = false;
    voice->robot = false;
  }

  // These values belong to the finished match. The next _on_game_state fills the time, the end
  // tick and the alive list again.
  game_on = false;
  game_left = 0.0;
  _game_end_tick = 0;
  game_alive.clear();
  _music_task.clear();
  _near_board = false;
  _stall_t = 0.0;
  current_target.clear();

  for (auto& c : cells)
    if (c) c->mac_sonrasi();

  // The ids are copied out first so that no entry is removed while the map is being walked.
  std::vector<int> ids;
  for (const auto& [id, r] : remotes) ids.push_back(id);
  for (int id : ids) _remove_remote(id);

  if (player) {
    player->reset_state();
    player->velocity = eng::Vec3(0.0f);
  }
  if (hud) {
    hud->hide_call();
    hud->set_call_bar("");
    if (hud->ring_label) hud->ring_label->hide();
    if (hud->contacts) hud->contacts->hide();
    hud->set_action("");
    hud->set_ptt(false);
    // Everyone in the room counts as alive again.
    if (net) hud->set_alive(player_ids(*net));
  }
  if (muzik) {
    muzik->ortam_izin(true);
    muzik->play("menu", 1.5);
  }
  if (account && net) account->set_room(net->room_code, false);

  // Comes after the resets, because it places the player, shows the lobby on the cleared HUD and
  // sets in_lobby.
  _enter_lobby();
  if (voice) voice->start();
  _on_players_changed();
  place_bots();
}

// --- lost connections ----------------------------------------------------------------------------

void Main::_on_reconnecting(double left) {
  // The overlay is built on the first call and only hidden afterwards; later calls reuse it and
  // change the seconds.
  if (!_reconnect) {
    auto* layer = make_child<eng::CanvasLayer>(40);
    layer->set_name("YenidenBaglan");
    auto* dim = layer->make_child<eng::ColorRect>(eng::Color(0.0f, 0.0f, 0.02f, 0.72f));
    dim->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
    auto* centre = layer->make_child<eng::CenterContainer>();
    centre->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
    auto* col = centre->make_child<eng::VBoxContainer>();
    col->set_separation(10);
    auto* title = col->make_child<eng::Label>("BAĞLANTI KOPTU");
    title->set_font_size(46);
    title->set_font_color(eng::Color::html("#ffcf8a"));
    title->set_horizontal_alignment(eng::HAlign::CENTER);
    auto* label = col->make_child<eng::Label>();
    label->set_font_size(22);
    label->set_font_color(eng::Color(0.85f, 0.87f, 0.92f));
    label->set_horizontal_alignment(eng::HAlign::CENTER);
    // The text is composed here, already translated.
    label->set_auto_translate(false);
    _reconnect = layer;
    _reconnect_label = label;
  }
  _reconnect->show();
  // Rounded up, so 3.2 s left reads 4 and the count reaches 0 only when no time remains; a
  // negative value also reads 0.
  const int secs = static_cast<int>(std::ceil(std::max(0.0, left)));
  std::string text = Dil::t("Yeniden bağlanılıyor…  %d");
  // A translation without the placeholder is shown as it is.
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(secs));
  if (_reconnect_label) _reconnect_label->set_text(text);
  _end_call_local();
}

// Unlike a welcome, a rejoin keeps the match: nothing is reset, and the profile and two requests
// are sent over the restored connection.
void Main::_on_rejoined() {
  hide_reconnect(*this);
  if (hud) hud->show_toast(Dil::t("Geri döndün."));
  _send_profile();
  if (net) {
    net->send({{"t", "hatlar"}});
    net->send({{"t", "durum"}});
  }
  _on_players_changed();
}

// The message goes to a toast during online play and to the menu otherwise. The timed return
// starts only if the network object reports the connection as finished.
void Main::_on_net_failed(const std::string& msg) {
  hide_reconnect(*this);
  if (playing && online) {
    _end_call_local();
    if (hud) hud->_toast_ver(msg, "hata");
    if (net && net->baglanti_bitti()) _kopunca_menuye();
  } else if (menu) {
    menu->show_error(msg);
  }
}

void Main::_kopunca_menuye() {
  // An open match-end screen holds the return back, so the player can stay on it; _tekrar_oyna
  // deals with the dead connection from there. The flag keeps a failure and a resume from starting
  // two timers.
  const bool mac_sonu = game_ui && game_ui->mac_sonu_acik();
  if (_menuye_donuyor || mac_sonu) return;
  _menuye_donuyor = true;
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  eng::Ref<Main> self = this;
  tree->create_timer(MENUYE_DONUS)->timeout.connect(this, [self] {
    Main* m = self.get();
    if (!m) return;
    // Cleared before the checks, so that a return called off here can be started again by a later
    // loss.
    m->_menuye_donuyor = false;
    // Things may have changed during the 2.5 s: a live connection, play already left or a
    // match-end screen now open each cancel the return.
    if ((m->net && m->net->connected) || !m->playing) return;
    if (m->game_ui && m->game_ui->mac_sonu_acik()) return;
    if (m->account) m->account->set_room("");
    if (m->net) m->net->leave();
    m->_reload();
  });
}

void Main::_on_app_resumed() {
  // Coming back with the connection alive, or from the menu or solo play, changes nothing.
  if (!hazir_mi || !playing || !online || !net || !net->baglanti_bitti()) return;
  if (hud) hud->_toast_ver(Dil::t("Sunucuyla bağlantı koptu."), "hata");
  _kopunca_menuye();
}

// --- screens -------------------------------------------------------------------------------------

// Each screen is a child of the root scene and frees itself when closed.
Character* Main::open_character() {
  // The store builds itself as it enters the tree, from the fields set here.
  auto c = std::make_unique<Character>();
  c->profile = profile.get();
  c->account = account.get();
  c->closed.connect(this, [this](bool saved) { _on_character_closed(saved); });
  // The tree owns the screen from here on; the returned pointer is borrowed and ends with the
  // screen.
  return add_child(std::move(c));
}

Envanter* Main::open_inventory() {
  // The inventory builds itself as it enters the tree, from the profile set here.
  auto e = std::make_unique<Envanter>();
  e->profile = profile.get();
  // Something equipped counts as a saved look.
  e->closed.connect(this, [this](bool changed) { _on_character_closed(changed); });
  e->open_store.connect(this, [this] { open_character(); });
  return add_child(std::move(e));
}

void Main::open_friends() {
  // The screen reads its fields as it enters the tree.
  auto f = std::make_unique<Friends>();
  // Filled in before add_child for that reason; the pointers are borrowed from this scene.
  f->account = account.get();
  f->profile = profile.get();
  f->net = net.get();
  add_child(std::move(f));
}

void Main::_on_character_closed(bool saved) {
  // Closing without a change leaves the player, menu, HUD and room untouched.
  if (!saved || !profile) return;
  if (player) player->set_look(profile->look);
  if (menu) menu->refresh_profile();
  if (hud) hud->refresh_gems(profile->gems);
  // The other players learn of the new look through this message; solo play sends none.
  if (online && net) net->send({{"t", "profil"}, {"ad", profile->player_name()}, {"g", profile->look}});
}

// The window's close request (and SIGTERM / SIGINT) ends the program: the profile is written first.
void Main::_on_close_request() {
  if (profile) profile->save();
}
