#pragma once
// The new-content tour (pose dizi): solo play, then the cell's new content seen in turn from the
// places a player stands, so that one picture after the tour shows the last view.
#include <map>
#include <string>

#include "engine/core/task.h"

class Main;

class YeniIcerikTest {
 public:
  static eng::Task<void> run(Main* main, std::map<std::string, std::string> args);
};
