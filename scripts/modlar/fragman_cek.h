#pragma once
// The trailer walk (pose fragman): solo play with the HUD hidden, the player carried from the cell
// door down the corridor, a frame at a time, so the walk can be filmed; the key-hint toast stays
// away for this pose (the desktop controls read the pose themselves).
#include <map>
#include <string>

#include "engine/core/task.h"

class Main;

class FragmanCek {
 public:
  static eng::Task<void> run(Main* main, std::map<std::string, std::string> args);
};
