/*
 * Input tests feed events through input() and then look in two places: the held state kept by
 * Input, and the copies in rec->seen. Input, InputMap and OS are shared by the whole process, so
 * they are reset both before and after each test to keep bindings and held keys from leaking into
 * the next. No game action is bound at the start; a test that needs them calls
 * register_game_actions first.
 */
#pragma once
// A scene tree with a node that records every event it is given, and a clean input state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/os/os.h"

namespace input_test {

using namespace eng;

struct Recorder : Node {
  std::vector<InputEventPtr> seen;  // copies of what _input got
  bool consume = false;
  void _input(const InputEvent& e) override {
    seen.push_back(copy(e));
    if (consume) get_tree()->set_input_as_handled();
  }
  // Tries each concrete type in turn. A type without a line here is cut down to a plain
  // InputEvent, and of<T>() will then not find it.
  static InputEventPtr copy(const InputEvent& e) {
    if (auto* k = dynamic_cast<const InputEventKey*>(&e)) return std::make_shared<InputEventKey>(*k);
    if (auto* b = dynamic_cast<const InputEventMouseButton*>(&e)) return std::make_shared<InputEventMouseButton>(*b);
    if (auto* m = dynamic_cast<const InputEventMouseMotion*>(&e)) return std::make_shared<InputEventMouseMotion>(*m);
    if (auto* t = dynamic_cast<const InputEventScreenTouch*>(&e)) return std::make_shared<InputEventScreenTouch>(*t);
    if (auto* d = dynamic_cast<const InputEventScreenDrag*>(&e)) return std::make_shared<InputEventScreenDrag>(*d);
    if (auto* x = dynamic_cast<const InputEventText*>(&e)) return std::make_shared<InputEventText>(*x);
    if (auto* a = dynamic_cast<const InputEventAction*>(&e)) return std::make_shared<InputEventAction>(*a);
    return std::make_shared<InputEvent>(e);
  }
  // Keeps arrival order, but an index into the result counts only events of type T, not positions
  // in seen.
  template <class T>
  std::vector<std::shared_ptr<T>> of() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& e : seen)
      if (auto t = std::dynamic_pointer_cast<T>(e)) out.push_back(t);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (auto& e : seen) out.push_back(event_text(*e));
    return out;
  }
};

class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    Input::singleton().reset();
    InputMap::singleton().reset();
    OS::singleton().reset();
    rec = tree.get_root()->make_child<Recorder>();
  }
  ~InputTest() override {
    Input::singleton().reset();
    InputMap::singleton().reset();
    OS::singleton().reset();
  }
  Input& input() { return Input::singleton(); }
  InputMap& map() { return InputMap::singleton(); }
  void next_frame() { tree.iteration(1.0 / 60.0); }

  // The game's walking, running, interaction and crouch actions.
  void register_game_actions() {
    // Only the first entry spells out std::pair: the list's element type is deduced from it, and
    // the bare braces convert to that type.
    for (auto [name, key] : {std::pair{"ileri", KEY_W}, {"geri", KEY_S}, {"sol", KEY_A}, {"sag", KEY_D},
                             {"kos", KEY_SHIFT}, {"etkilesim", KEY_E}, {"egil", KEY_C}}) {
      map().add_action(name);
      map().action_add_physical_key(name, key);
    }
  }

  SceneTree tree;
  Recorder* rec = nullptr;
};

}  // namespace input_test
