#pragma once
// Music with the announcer and ducking, and the prison ambience.
#include <string>

#include "engine/core/node.h"

class Muzik : public eng::Node {
 public:
  Muzik() : eng::Node("Muzik") {}

  std::string track;  // the track playing ("" when silent)
  float volume = 1.0f;
  bool in_call = false;
  bool ortam = true;
  std::string last_announce;  // the announcer's last line

  void play(const std::string& t, double fade = 1.5);
  void play_game(const std::string& task);
  void announce(const std::string& line);
  void set_call(bool on) { in_call = on; }
  void set_volume(float v) { volume = v; }
  void set_efekt(float) {}
  void ortam_izin(bool on) { ortam = on; }

 protected:
  // The world bus and the deafening filter are laid out when the music enters the tree.
  void _enter_tree() override;
};
