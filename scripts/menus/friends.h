#pragma once
// The friends screen: the friends list, requests, invitations and joining a friend's room. Closes
// and frees itself.
#include "engine/ui/canvas_layer.h"

class Account;
class Profile;
class Net;

class Friends : public eng::CanvasLayer {
 public:
  Friends() : eng::CanvasLayer(30) { set_name("Friends"); }

  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Ref<Net> net;
};
