#pragma once
// Synthesised sound effects and the routing of audio players to their buses.
namespace eng {
class Node;
}

class Sfx {
 public:
  Sfx() = delete;
  static constexpr int RATE = 22050;
  static constexpr const char* BUS_DUNYA = "Dunya";  // positional world sounds, made at run time
  static constexpr const char* BUS_EFEKT = "Efekt";
  // Moves an audio player still on the master bus to the world bus (positional players, when that
  // bus exists) or the effects bus.
  static void yonlendir(eng::Node* node);
};
