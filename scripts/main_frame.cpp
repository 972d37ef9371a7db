// The root scene's per-frame step, the interaction target and the actions.
//
// Stand-in bodies: the target choice, the game timer and the voice mix come with their own unit of
// work; the HUD's stick already reaches the player.
#include "scripts/account.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/player.h"
#include "scripts/profile.h"

void Main::_process(double delta) {
  if (player && hud) {
    player->move_input = hud->move;
    player->sprint = hud->sprint;
  }
  // The debounced profile upload.
  if (_push_t > 0.0) {
    _push_t -= delta;
    if (_push_t <= 0.0 && account && profile) account->push_profile(profile->to_cloud());
  }
}

void Main::_unhandled_input(const eng::InputEvent&) {}

void Main::_do_action() {}

