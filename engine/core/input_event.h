#pragma once
// The base of every input event. engine/input defines the concrete kinds (keys, mouse, touch,
// text, actions); the scene tree only propagates them.
#include <memory>

namespace eng {

class InputEvent {
 public:
  virtual ~InputEvent() = default;
  // Events made by code (the developer harness) travel the same path as real ones.
  bool synthetic = false;

  // A key, button, touch or action that went down (and has not come up) with this event.
  virtual bool is_pressed() const { return false; }
  // A key press repeated by the keyboard while held.
  virtual bool is_echo() const { return false; }
};

using InputEventPtr = std::shared_ptr<InputEvent>;

}  // namespace eng
