#pragma once
// Local reminder notifications on phones. Lives under the tree root and outlives the root scene.
#include "engine/core/node.h"

class Profile;

class Bildirim : public eng::Node {
 public:
  Bildirim() : eng::Node("Bildirim") {}

  // The phone's notification scheduler finished its initialisation (never on a desktop system).
  bool ready = false;

  // Asks for the permission to post notifications, once in the player's history.
  void izin_iste(Profile* profile);
};
