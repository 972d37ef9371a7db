// The game program: the engine's main loop around the scene tree.
#include "engine/core/main_loop.h"

int main(int argc, char** argv) {
  eng::MainLoop loop(argc, argv);
  loop.set_max_fps(60);
  return loop.run();
}
