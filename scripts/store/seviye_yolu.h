#pragma once
// The level road screen.
//
// Stand-in until the store's progression screens are built: a screen with its title that closes.
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"

namespace eng {
class Control;
}
class Account;
class Profile;

class SeviyeYolu : public eng::CanvasLayer {
 public:
  SeviyeYolu() : eng::CanvasLayer(21) { set_name("SeviyeYolu"); }
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Signal<> closed;
  void _close();

 protected:
  void _enter_tree() override;

 private:
  eng::Control* _kok = nullptr;
};
