// Menu, solo, lobby and match flow.
//
// Stand-in bodies: the flow between the menu, solo play, the lobby and a match comes with its own
// unit of work; these keep the state the rest of the root scene reads consistent.
#include "engine/core/log.h"
#include "engine/render/camera3d.h"
#include "scripts/game_ui.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/menu.h"
#include "scripts/net.h"
#include "scripts/profile.h"

void Main::_build_menu_scene() {
  auto* cam = make_child<eng::Camera3D>("MenuKamera");
  cam->set_position({3.9f, 1.7f, -20.0f});
  cam->look_at({3.0f, 1.4f, 0.0f});
  cam->make_current();
  menu_cam = cam;
}

void Main::_start_solo() {
  playing = true;
  online = false;
  if (menu) menu->hide();
  if (hud) hud->show();
}

void Main::open_character() {}
void Main::open_inventory() {}
void Main::open_friends() {}

void Main::_on_started() { game_on = false; }

void Main::_on_net_failed(const std::string& msg) {
  if (menu) menu->show_error(msg);
}

void Main::_on_reconnecting(double) {}
void Main::_on_rejoined() {}

void Main::_on_welcomed() {
  online = true;
  in_lobby = true;
  playing = true;
}

void Main::_tekrar_oyna() {}
void Main::_on_lobby_back() { game_on = false; }

void Main::_on_game_state(const Json& d) {
  game_on = true;
  if (game_ui) game_ui->on_state(d);
}

void Main::_on_game_result(const Json& d) {
  if (game_ui) game_ui->on_result(d);
}

void Main::_on_game_over(const Json& d) {
  game_on = false;
  if (game_ui) game_ui->on_over(d);
}

// The window's close request (and SIGTERM / SIGINT) ends the program: the profile is written first.
void Main::_on_close_request() {
  if (profile) profile->save();
}
