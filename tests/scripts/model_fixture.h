/*
 * Points the asset directory at the generated files, then gives each test an empty scene tree to
 * which add() attaches models. The tree owns them, so returned pointers end with it, and tests
 * advance time themselves through frame().
 */
#pragma once
// Character models built in a bare scene tree from the asset generator's small (--low) files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/tree.h"
#include "common/catalog.h"
#include "scripts/avatar/model_body.h"
#include "tests/tools/assetgen_fixture.h"
#include "tests/support/kept_env.h"

namespace volkaro::test {

struct ModelFixture : ::testing::Test {
  KeptEnv assets_env{"VOLKARO_ASSETS"};
  std::unique_ptr<eng::SceneTree> tree;
  void SetUp() override {
    setenv("VOLKARO_ASSETS", generated_assets().c_str(), 1);
    tree = std::make_unique<eng::SceneTree>();
  }
  void TearDown() override { tree.reset(); }
  void frame(double dt = 1.0 / 60.0) { tree->iteration(dt); }
  // A null look keeps the body's default; any other is sanitized first. Both settings are made
  // before the body enters the tree.
  ModelBody* add(const nlohmann::json& look = nullptr, bool hide_head = false) {
    auto m = std::make_unique<ModelBody>();
    if (!look.is_null()) m->look = Catalog::sanitize(look);
    m->hide_head = hide_head;
    return tree->get_root()->add_child(std::move(m));
  }
  // Matches part of a name among direct children only and returns the first hit.
  static eng::Node* child_named(eng::Node* parent, const std::string& part) {
    if (!parent) return nullptr;
    for (eng::Node* c : parent->get_children())
      if (c->get_name().find(part) != std::string::npos) return c;
    return nullptr;
  }
  static int count_of_type_skeleton(eng::Node* n) {
    int c = dynamic_cast<eng::Skeleton3D*>(n) ? 1 : 0;
    for (eng::Node* k : n->get_children()) c += count_of_type_skeleton(k);
    return c;
  }
};

}  // namespace volkaro::test
