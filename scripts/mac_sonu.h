#pragma once
// The match-end screen: covers the display after the match's last game and reports the player's
// choice through `back` (leave) and `again` (play again). For now it only keeps what it is given.
#include <nlohmann/json.hpp>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

class MacSonu : public eng::Control {
 public:
  using Json = nlohmann::json;
  MacSonu() {
    set_name("mac_sonu");
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    set_mouse_filter(eng::MouseFilter::STOP);
  }

  Json data = Json::object();
  int my_id = 0;
  Json players = Json::array();

  void setup(const Json& d, int me, const Json& list) {
    data = d;
    my_id = me;
    players = list;
  }
  void set_players(const Json& list) { players = list; }

  eng::Signal<> back;
  eng::Signal<> again;
};
