#pragma once
// The root scene as a bare world kit for the benchmarks: its builders and materials, without the
// start-up and without a per-frame step.
#include "scripts/core/main.h"

class BenchWorld : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};
