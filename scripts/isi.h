#pragma once
// The frame-rate governor: caps the frame rate to what the player's activity needs and lowers
// the render scale when frames run late.
#include "engine/core/node.h"

class Main;

class Isi : public eng::Node {
 public:
  Isi() : eng::Node("Isi") {}
  eng::Ref<Main> main;
};
