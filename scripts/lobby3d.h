#pragma once
// The 3D waiting hall where a room's players gather before a match.
#include <string>

#include "engine/core/node3d.h"

class Main;

class Lobby3d : public eng::Node3D {
 public:
  Lobby3d() : eng::Node3D("Lobby3d") {}

  eng::Ref<Main> w;
  std::string code;
  int count = 0;
  int limit = 8;
  bool built = false;

  void build();
  void set_code(const std::string& c) { code = c; }
  void set_count(int n) { count = n; }
  eng::Vec3 spawn_point(int i) const;
};
