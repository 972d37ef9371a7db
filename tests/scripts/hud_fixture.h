#pragma once
// A heads-up display on a bare tree whose room client, voice, in-game windows and root scene are
// the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "common/catalog.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/audio/voice.h"
#include "tests/scripts/ui_fixture.h"

namespace volkaro::test {

// A display whose room client, voice and in-game windows are the test's own; messages go to a
// list while the room is "open" and are lost otherwise. With `kok` it has a root scene to hang up
// through, which counts the hang-ups.
class TestHud : public Hud {
 public:
  Ana ana;
  bool open = true;
  bool kok = false;
  int kapatilan = 0;
  std::vector<Json> sent;
  Ana _ana() const override { return ana; }
  void _gonder(const Json& d) override {
    if (open) sent.push_back(d);
  }
  bool _ana_kapat() override {
    if (!kok) return false;
    ++kapatilan;
    return true;
  }
};

struct HudTest : UiFixture {
  std::unique_ptr<Net> net = std::make_unique<Net>();
  std::unique_ptr<Voice> voice = std::make_unique<Voice>();
  GameUI* game_ui = nullptr;
  Player* player = nullptr;
  TestHud* hud = nullptr;
  std::uint64_t now = 10000;

  void SetUp() override {
    UiFixture::SetUp();
    Hud::saat = [this] { return now; };
  }
  void TearDown() override {
    Hud::saat = nullptr;
    UiFixture::TearDown();
  }
  // Built after the test's arguments and system are set, as the game builds it at start-up.
  void build(bool phone = false) {
    if (phone) eng::OS::singleton().set_overrides({.name = "Android"});
    game_ui = tree.get_root()->add_child(std::make_unique<GameUI>());
    auto h = std::make_unique<TestHud>();
    h->ana.net = net.get();
    h->ana.voice = voice.get();
    h->ana.game_ui = game_ui;
    hud = tree.get_root()->add_child(std::move(h));
    frames(1);
  }
  void with_player() {
    player = tree.get_root()->add_child(std::make_unique<Player>());
    hud->player = player;
  }
  static std::vector<std::string> emote_ids(int n) {
    std::vector<std::string> ids;
    for (const auto& cat : Catalog::ITEMS)
      if (cat.key == "hareket")
        for (const auto& it : cat.items)
          if (static_cast<int>(ids.size()) < n) ids.emplace_back(it.id);
    return ids;
  }
};

}  // namespace volkaro::test
