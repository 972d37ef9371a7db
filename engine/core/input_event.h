#pragma once
// The base of every input event. engine/input defines the concrete kinds (keys, mouse, touch);
// the scene tree only propagates them.
#include <memory>

namespace eng {

class InputEvent {
 public:
  virtual ~InputEvent() = default;
  // Events made by code (the developer harness) travel the same path as real ones.
  bool synthetic = false;
};

using InputEventPtr = std::shared_ptr<InputEvent>;

}  // namespace eng
