/*
 * Keeps the menu layer's links to network, account and profile, offers the player's choices as
 * signals, and records refresh requests and the last error text in public fields.
 */
#pragma once
// The main menu.
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

class Net;
class Account;
class Profile;

class Menu : public eng::CanvasLayer {
 public:
  Menu() : eng::CanvasLayer(20) { set_name("Menu"); }

  eng::Ref<Net> net;
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;

  eng::Signal<> solo;
  eng::Signal<> open_character;
  eng::Signal<> open_inventory;
  eng::Signal<> open_settings;
  eng::Signal<> open_friends;

  void refresh_profile();
  void show_error(const std::string& msg);

  int refreshes = 0;
  std::string status_error;
};
