// A started game with the great escape made by the controller, on the frame clock: the mode's
// clock moves only when a test steps frames. The decisions the mode sends are kept.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/time.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/round/game_ui.h"
#include "tests/scripts/main_fixture.h"

namespace volkaro::test {

struct KacisStarted : StartedMain {
  std::vector<nlohmann::json> decisions;
  GameUI* g() { return main->game_ui.get(); }
  KacisUI* mod() { return dynamic_cast<KacisUI*>(g()->mod.get()); }
  // The game's "oyun" state for `players` (own id 1). With `own_cell` given the player first
  // stands in that cell with the player's camera, as a staged screen starts.
  void start_kacis(const nlohmann::json& players, int own_cell = -1) {
    eng::set_frame_clock(true);
    if (own_cell >= 0) {
      main->_begin(own_cell);
      main->my_cell = own_cell;
    }
    g()->my_id = 1;
    g()->on_state({{"t", "oyun"}, {"task", "kacis"}, {"phase", "kacis"}, {"title", "BÜYÜK KAÇIŞ"}, {"players", players}});
    ASSERT_NE(mod(), nullptr);
    g()->decided.connect(g(), [this](const nlohmann::json& v) { decisions.push_back(v); });
    frames(2);
  }
  void TearDown() override {
    eng::set_frame_clock(false);
    StartedMain::TearDown();
  }
};

}  // namespace volkaro::test
