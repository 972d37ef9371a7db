// The renderer's lists of a tree: what a frame gathers follows the tree as nodes enter, leave,
// hide, change world and change material, and a frame with nothing changed reads nothing again.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/core/tree.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_gather.h"
#include "engine/render/render_lists.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"

using namespace eng;

namespace {

// The tree all the steps act on: under the root, G holds A and Lamp, B stands alone, H is hidden
// and empty, and SV has a world of its own. The tree owns the nodes; the pointers here are
// borrowed and hold only while their node lives.
struct Scene {
  SceneTree tree;
  Node3D* group = nullptr;
  Node3D* hidden = nullptr;
  MeshInstance3D* a = nullptr;
  OmniLight3D* lamp = nullptr;
  SubViewport* sv = nullptr;
  std::shared_ptr<StandardMaterial3D> red = StandardMaterial3D::create(), blue = StandardMaterial3D::create();

  // Meshes start out with the same red object as override, so giving one of them another material
  // swaps its pointer and leaves the others red.
  MeshInstance3D* mesh(Node* parent, const char* name) {
    auto* mi = parent->make_child<MeshInstance3D>(name);
    mi->set_mesh(std::make_shared<BoxMesh>());
    mi->material_override = red;
    return mi;
  }
  Scene() {
    Node* root = tree.get_root();
    group = root->make_child<Node3D>("G");
    a = mesh(group, "A");
    mesh(root, "B");
    lamp = group->make_child<OmniLight3D>("Lamp");
    hidden = root->make_child<Node3D>("H");
    // Hidden while still empty, so a later step can take C out of sight purely by moving it here.
    hidden->hide();
    sv = root->make_child<SubViewport>("SV");
    sv->own_world_3d = true;
  }
};

// Sets of names make the comparison independent of the order in which the renderer lists things.
struct Gathered {
  std::set<std::string> items, lights;
  std::shared_ptr<Material> a_material;
};

// Starts from an empty RenderGather on each call, so nothing from an earlier gather can slip into
// the result.
Gathered gather(Node* world, const Scene& s) {
  RenderGather g;
  gather_world(world, nullptr, 1.0f, g);
  Gathered out;
  for (const DrawItem& d : g.items) {
    out.items.insert(d.instance->get_name());
    // Matched by node pointer; a_material stays null when A was not gathered.
    if (d.instance == s.a) out.a_material = d.material;
  }
  for (const LightItem& l : g.lights) out.lights.insert(l.light->get_name());
  return out;
}

}  // namespace

TEST(RenderLists, WhatAFrameGathersFollowsNodesEnteringLeavingHidingAndChangingMaterial) {
  Scene s;
  using Set = std::set<std::string>;
  // The sets name everything expected, so an item that lingers after leaving fails a step just as
  // a missing one does.
  struct Step {
    const char* what;
    std::function<void(Scene&)> act;
    Set main_items, main_lights, sub_items;
    bool a_red;  // when A is drawn in the main world
  };
  // In this order: each step starts from the one before.
  const Step steps[] = {
      {"as built", [](Scene&) {}, {"A", "B"}, {"Lamp"}, {}, true},
      {"its group hidden", [](Scene& s) { s.group->hide(); }, {"B"}, {}, {}, true},
      {"its group shown again", [](Scene& s) { s.group->show(); }, {"A", "B"}, {"Lamp"}, {}, true},
      {"C enters under the group", [](Scene& s) { s.mesh(s.group, "C"); }, {"A", "B", "C"}, {"Lamp"}, {}, true},
      {"B leaves", [](Scene& s) { auto gone = s.tree.get_root()->remove_child(s.tree.get_root()->find_child("B", false)); },
       {"A", "C"}, {"Lamp"}, {}, true},
      {"A changes material", [](Scene& s) { s.a->material_override = s.blue; }, {"A", "C"}, {"Lamp"}, {}, false},
      {"C moves under a hidden node", [](Scene& s) { s.group->find_child("C", false)->reparent(s.hidden); },
       {"A"}, {"Lamp"}, {}, false},
      {"the lamp hides itself", [](Scene& s) { s.lamp->hide(); }, {"A"}, {}, {}, false},
      {"the hidden node is shown", [](Scene& s) { s.hidden->show(); }, {"A", "C"}, {}, {}, false},
      {"A moves into the sub-viewport's own world", [](Scene& s) { s.a->reparent(s.sv); }, {"C"}, {}, {"A"}, false},
      {"the sub-viewport shares the main world", [](Scene& s) { s.sv->own_world_3d = false; }, {"A", "C"}, {},
       {}, false},
      {"a hidden branch enters at once",
       [](Scene& s) {
         auto branch = std::make_unique<Node3D>("E");
         // Hidden before it joins the tree, so D must stay out of this step's gather and first
         // appear when E is shown.
         branch->hide();
         auto* d = branch->make_child<MeshInstance3D>("D");
         d->set_mesh(std::make_shared<BoxMesh>());
         s.tree.get_root()->add_child(std::move(branch));
       },
       {"A", "C"}, {}, {}, false},
      {"and is shown", [](Scene& s) { static_cast<Node3D*>(s.tree.get_root()->find_child("E", false))->show(); },
       {"A", "C", "D"}, {}, {}, false},
      {"the group leaves with its lamp", [](Scene& s) { auto gone = s.tree.get_root()->remove_child(s.group); },
       {"A", "C", "D"}, {}, {}, false},
  };
  for (const Step& st : steps) {
    st.act(s);
    // One gather after each change, so a change the lists miss shows up at its own step and is not
    // covered by the next.
    const Gathered main = gather(s.tree.get_root(), s);
    EXPECT_EQ(main.items, st.main_items) << st.what;
    EXPECT_EQ(main.lights, st.main_lights) << st.what;
    // Without A among the items there is no material to compare.
    if (main.items.count("A")) {
      EXPECT_EQ(main.a_material, st.a_red ? s.red : s.blue) << st.what;
    }
    // Once SV shares the main world, A is expected among the main items instead.
    if (s.sv->own_world_3d) {
      EXPECT_EQ(gather(s.sv, s).items, st.sub_items) << st.what;
    }
  }
}

TEST(RenderLists, AFrameWithNothingChangedReadsNothingAgain) {
  Scene s;
  RenderLists& lists = RenderLists::of(s.tree);
  // The first gather has to read the tree, so the baseline is taken only after it.
  gather(s.tree.get_root(), s);
  const auto before = lists.refreshes();
  for (int i = 0; i < 3; ++i) gather(s.tree.get_root(), s);
  // Moving and recolouring is read from the nodes at each gather, not news for the lists.
  s.a->set_position(Vec3(1, 2, 3));
  s.a->material_override = s.blue;
  gather(s.tree.get_root(), s);
  EXPECT_EQ(lists.refreshes(), before);
  // One hide counts as one refresh, although both A and Lamp sit under the group.
  s.group->hide();
  gather(s.tree.get_root(), s);
  EXPECT_EQ(lists.refreshes(), before + 1);
}
