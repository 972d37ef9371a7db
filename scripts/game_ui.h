#pragma once
// The in-game UI controller: hands the game messages to the current mode's interface and runs
// the chalkboard and circuit tasks itself.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"

class Net;
class Main;
class MacSonu;

class GameUI : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  GameUI() : eng::CanvasLayer(15) { set_name("GameUI"); }

  eng::Ref<Net> net;
  eng::Ref<Main> world;
  int my_id = 0;
  eng::Ref<eng::Node> mod;
  Json state = Json::object();
  Json secret = Json::object();
  eng::Ref<eng::Control> _box;
  eng::Ref<eng::Control> _panel;
  // The main button and the top banner; none until the chalkboard task builds them.
  eng::Ref<eng::Control> _write_btn;
  eng::Ref<eng::Control> _banner;
  // The open match-end screen.
  eng::Ref<MacSonu> _mac_sonu;

  eng::Signal<Json> decided;
  eng::Signal<std::string> board_written;
  eng::Signal<std::string> devre_fx;
  eng::Signal<> leave_game;
  eng::Signal<> play_again;

  void on_state(const Json& d) { state = d; }
  void on_secret(const Json& d) { secret = d; }
  void on_result(const Json&) {}
  void on_over(const Json& d) { _mac_sonu_ac(d); }
  // The match-end hand-off (game_ui_mac_sonu.cpp): opening the screen, the player list while it
  // is open, and whether it is open.
  void _mac_sonu_ac(const Json& d);
  void on_event(const Json&) {}
  void on_written(const std::string&) {}
  void on_devre(const Json&) {}
  void on_devre_status(const Json&) {}
  void mac_sonu_oyuncular(const Json& players);
  bool mac_sonu_acik() const;
  void reset_after_match() {
    _mac_sonu_kapat();
    state = Json::object();
    secret = Json::object();
  }
  bool tahta_var() const { return false; }
  // Whether any in-game window (the box or the panel) is open while the controller shows, and
  // closing the topmost one for the back key.
  bool pencere_acik() const {
    return is_visible() && ((_box && _box->is_visible()) || (_panel && _panel->is_visible()));
  }
  bool geri_kapat() {
    for (eng::Control* w : {_panel.get(), _box.get()})
      if (is_visible() && w && w->is_visible()) {
        w->hide();
        return true;
      }
    return false;
  }
  void _mac_sonu_kapat();
  std::string tahta_yazisi() const { return "Tahtaya yaz"; }
  void open_board() {}
  void open_box() {}
  void show_help() {}
};
