#pragma once
// Music with the announcer and ducking, and the prison ambience.
#include <string>
#include <vector>

#include "engine/core/node.h"

class Muzik : public eng::Node {
 public:
  Muzik() : eng::Node("Muzik") {}

  std::string track;  // the track playing ("" when silent)
  float volume = 1.0f;
  bool in_call = false;
  bool ortam = true;
  float efekt = 1.0f;          // the effects bus level last asked for
  std::vector<std::string> announced;  // announcer lines asked for, oldest first

  void play(const std::string& t, double fade = 1.5);
  void play_game(const std::string& task);
  void announce(const std::string& line);
  void set_call(bool on) { in_call = on; }
  void set_volume(float v) { volume = v; }
  void set_efekt(float v) { efekt = v; }
  void ortam_izin(bool on) { ortam = on; }

 protected:
  // The world bus and the deafening filter are laid out when the music enters the tree.
  void _enter_tree() override;
};
