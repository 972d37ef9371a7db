// The circuit task's steps in the controller. For now the task shows its title and result
// sound only: the blackout, the fuse box, the schematic and the events come with the circuit game.
#include "scripts/game_ui.h"

void GameUI::_devre_reset() {
  _box_state = {{"plugged", Json::object()}, {"adim", 0}, {"status", "acik"}, {"hak", 3}};
}

void GameUI::_devre_phase(const std::string&) {}

void GameUI::_devre_secret() { _update_banner(); }

void GameUI::_devre_same_game() {}

void GameUI::_devre_card() {}

void GameUI::_devre_banner() {
  if (_write_btn) _write_btn->hide();
  if (_banner) _banner->hide();
}

std::optional<GameUI::Hedef> GameUI::_devre_hedef(bool) { return std::nullopt; }

void GameUI::_devre_open() {}

void GameUI::_devre_result(const Json&) {}

void GameUI::open_box() {}

void GameUI::on_devre(const Json&) {}

void GameUI::on_devre_status(const Json& d) {
  _devre_counts = d;
  _update_banner();
}
