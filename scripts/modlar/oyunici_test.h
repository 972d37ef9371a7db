#pragma once
// The in-game screen harness (pose oyunici): one screen of one game staged as if a match of four
// players were running. It fakes the room's player list, the game state and the private record of
// the chosen game, hands them to the in-game UI controller the way the room messages arrive, and
// opens the screen the arguments name: a role card, the help, a flash, the board, the next-game
// banner, or a mode's own panel or HUD. A mode with its own staging (`test_ekran`) stages its
// screens itself. Nothing is sent to any server.
#include <array>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/task.h"
#include "scripts/core/main_harness.h"

class Main;

class OyunIciTest {
 public:
  // The games' titles by task id.
  static inline const std::map<std::string, std::string> TITLES = {
      {"tahta", "KARA TAHTA"},   {"devre", "KISA DEVRE"},        {"kimkim", "KİM KİM?"},
      {"yalanci", "YALANCI"},    {"rulet", "RUS RULETİ"},        {"c4", "C4"},
      {"ortalama", "ORTALAMA SAYI"}, {"projektor", "PROJEKTÖR AVI"}, {"kacis", "BÜYÜK KAÇIŞ"}};
  // The fake room: the player is id 1 in cell 0; ids 2, 3 and 4 sit in cells 1, 2 and 3 under
  // these sample names.
  static constexpr int BEN = 1;
  static constexpr std::array<const char*, 3> ADLAR = {"Kerem", "Ayşe", "Mert"};

  // The room's player list: {id, name, cell} for ids 1 to 4.
  static nlohmann::json oda();
  // The game state "oyun" of the arguments: task from oyun ["tahta"], phase from faz ["telefon"],
  // the title from the table ("" for a task not in it) and the four players.
  static nlohmann::json durum(const harness::Args& a);
  // The private message "gizli" of the arguments' game.
  static nlohmann::json gizli(const harness::Args& a);
  // The average-number game's staged reveal: four numbers, their average, half of it (the target)
  // and the two closest to the target.
  static nlohmann::json ortalama_goster();

  // Awaited by the pose: returns once the screen is staged; a mode's own staging goes on by itself
  // with its timers while the pose waits for its picture.
  static eng::Task<void> run(Main* main, harness::Args args);
  // The staging itself, for the pose and the test driver alike. True when the screen was staged
  // (by the mode's own hook or by the table), false for a screen that the game does not have (a
  // mode's screen asked for another game stages nothing of that mode). A screen with a part to
  // await (the roulette aim) hands it to `bekle` when given, else starts it on the mode.
  static bool sahnele(Main& main, const harness::Args& args, eng::Task<void>* bekle = nullptr);
};
