#pragma once
// A root scene holding only the world kit: its material set and builders, in a bare scene tree,
// without the start-up (nothing else of the game is made).
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/tree.h"
#include "scripts/world/dunya.h"
#include "scripts/core/main.h"

namespace volkaro::test {

// The root scene without its start-up or per-frame step.
class KitWorld : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

struct KitTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  KitWorld* w = nullptr;
  void SetUp() override {
    Dunya::seviye = 1;
    Dunya::oto_carpan = 1.0;
    Dunya::golge_kapali = false;
    tree = std::make_unique<eng::SceneTree>();
    w = tree->get_root()->add_child(std::make_unique<KitWorld>());
    w->_make_materials();
  }
  void TearDown() override {
    tree.reset();
    Dunya::seviye = 1;
    Dunya::oto_carpan = 1.0;
    Dunya::golge_kapali = false;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree->iteration(1.0 / 60.0);
  }
};

}  // namespace volkaro::test
