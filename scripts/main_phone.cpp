// The telephone state machine.
//
// Stand-in bodies: dialling, ringing and calls come with their own unit of work; the state the
// HUD and the modes read is kept idle.
#include "scripts/main.h"
#include "scripts/player.h"

void Main::_on_cord_snapped() { _hang_up(); }
void Main::_on_ringing(int) {}
void Main::_on_call_connected(int with_id) {
  phone_state = Phone::CALL;
  phone_peer = with_id;
  phone_t = 0.0;
}
void Main::_on_call_ended() { _hang_up(); }
void Main::_on_busy() {}
void Main::_dial(int) {}

void Main::_hang_up() {
  phone_state = Phone::IDLE;
  phone_peer = 0;
  phone_t = 0.0;
  if (player) player->hang_up_handset();
}
