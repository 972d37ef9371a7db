#pragma once
// The quests and achievements screen.
//
// Stand-in until the store's progression screens are built: a screen with its title that closes.
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Control;
}
class Account;
class Profile;

class Gorevler : public eng::CanvasLayer {
 public:
  Gorevler() : eng::CanvasLayer(16) { set_name("Gorevler"); }
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  int tab = 0;  // 0 quests, 1 achievements
  eng::Signal<> closed;
  void _close();

 protected:
  void _enter_tree() override;

 private:
  eng::Control* _kok = nullptr;
};
