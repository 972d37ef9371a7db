#pragma once
// The inventory: what the player owns, to equip. Frees itself when closed.
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

class Profile;

class Envanter : public eng::CanvasLayer {
 public:
  Envanter() : eng::CanvasLayer(30) { set_name("Envanter"); }

  eng::Ref<Profile> profile;

  // The screen closed; `changed` is true when something was equipped.
  eng::Signal<bool> closed;
  // The player asked for the store (the character screen).
  eng::Signal<> open_store;
};
