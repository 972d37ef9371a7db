#pragma once
// The rooms screen. For now only the lobby card's room-info button lives here: the room's name and
// its player count against the room's limit, hidden until the room settings are known, refreshing
// itself when they change. A press does nothing yet (the room settings dialog comes with the
// screen).
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/ui/button.h"

class Hud;

class Odalar {
 public:
  using Json = nlohmann::json;
  Odalar() = delete;

  static std::unique_ptr<eng::Button> lobi_bilgi(Hud* hud);
  static void lobi_bilgi_guncelle(eng::Button* b, const Json& players, bool host);
};
