/*
 * A canvas layer created at 30 that holds references to three forward-declared classes and reports
 * through signals without arguments.
 */
#pragma once
// The settings screen.
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

class Profile;
class Account;
class Voice;

class Settings : public eng::CanvasLayer {
 public:
  Settings() : eng::CanvasLayer(30) { set_name("Settings"); }

  eng::Ref<Profile> profile;
  eng::Ref<Account> account;
  eng::Ref<Voice> voice;

  eng::Signal<> closed;
  eng::Signal<> open_character;
  eng::Signal<> leave_room;
};
