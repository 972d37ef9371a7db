// The root scene's per-frame step, the interaction target and the actions.
//
// Stand-in bodies: the target choice, the game timer and the voice mix come with their own unit of
// work; the HUD's stick already reaches the player.
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/player.h"

void Main::_process(double) {
  if (player && hud) {
    player->move_input = hud->move;
    player->sprint = hud->sprint;
  }
}

void Main::_unhandled_input(const eng::InputEvent&) {}

void Main::_do_action() {}

void Main::_shake(float strength, float seconds) {
  if (player) player->sars(strength, seconds);
}
