#pragma once
// The character and store screen: the wardrobe, buying and chests. Frees itself when closed.
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

class Account;
class Profile;

class Character : public eng::CanvasLayer {
 public:
  Character() : eng::CanvasLayer(30) { set_name("Character"); }

  eng::Ref<Profile> profile;
  eng::Ref<Account> account;

  // The screen closed; `saved` is true when the look was saved.
  eng::Signal<bool> closed;
};
