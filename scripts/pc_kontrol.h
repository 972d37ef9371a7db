#pragma once
// Desktop controls: Tab for the settings, Q to hang up, a click as the action button.
#include "engine/core/node.h"

class Main;

class PcKontrol : public eng::Node {
 public:
  PcKontrol() : eng::Node("PcKontrol") {}
  eng::Ref<Main> main;
};
