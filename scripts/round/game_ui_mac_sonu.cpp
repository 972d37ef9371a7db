// The in-game UI controller's hand-off to the match-end screen.
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/online/net.h"

void GameUI::_mac_sonu_ac(const Json& d) {
  _mac_sonu_kapat();
  auto screen = std::make_unique<MacSonu>();
  const Json players = net && net->players.is_array() ? net->players : Json::array();
  screen->setup(d, my_id, players);
  eng::Ref<GameUI> self = this;
  screen->back.connect(this, [self] {
    if (GameUI* g = self.get()) g->leave_game.emit();
  });
  screen->again.connect(this, [self] {
    if (GameUI* g = self.get()) g->play_again.emit();
  });
  // On the root, so the screen is the controller's overlay like every full-screen window.
  eng::Node* host = _root ? static_cast<eng::Node*>(_root.get()) : this;
  _mac_sonu = host->add_child(std::move(screen));
  _overlay = _mac_sonu.get();
  show();
}

void GameUI::mac_sonu_oyuncular(const Json& players) {
  if (MacSonu* m = _mac_sonu.get()) m->set_players(players);
}

bool GameUI::mac_sonu_acik() const {
  const MacSonu* m = _mac_sonu.get();
  return m && !m->is_queued_for_deletion();
}

void GameUI::_mac_sonu_kapat() {
  if (MacSonu* m = _mac_sonu.get()) m->queue_free();
  _mac_sonu = nullptr;
}
