#pragma once
// Named actions and the events bound to them. One map serves the process, as a project's input
// settings would: the game adds its actions at run time ("ileri" on W, ...) and reads them through
// Input (held state) or on the events themselves (event_is_action_pressed).
//
// Two interface actions exist from the start: "ui_cancel" (Escape), which drives the back key,
// and "ui_accept" (Enter, keypad Enter, Space).
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input_events.h"

namespace eng {

class InputMap {
 public:
  static constexpr const char* UI_CANCEL = "ui_cancel";
  static constexpr const char* UI_ACCEPT = "ui_accept";
  static constexpr float DEFAULT_DEADZONE = 0.5f;

  static InputMap& singleton();

  bool has_action(const std::string& action) const;
  // False (and nothing changes) when the name is empty or the action exists.
  bool add_action(const std::string& action, float deadzone = DEFAULT_DEADZONE);
  void erase_action(const std::string& action);
  // In the order they were added.
  std::vector<std::string> get_actions() const;

  float action_get_deadzone(const std::string& action) const;
  void action_set_deadzone(const std::string& action, float deadzone);

  // Binds an event pattern (a key by physical or layout code, a mouse button, an action event).
  // A pattern already bound (matching the same key or button) is not added twice.
  void action_add_event(const std::string& action, InputEventPtr pattern);
  // Shorthand: binds a key by its physical position.
  void action_add_physical_key(const std::string& action, Key key);
  void action_erase_event(const std::string& action, const InputEvent& pattern);
  void action_erase_events(const std::string& action);
  bool action_has_event(const std::string& action, const InputEvent& pattern) const;
  std::vector<InputEventPtr> action_get_events(const std::string& action) const;

  // Whether the event presses or releases the action; its strength (0..1) when it does.
  bool event_is_action(const InputEvent& event, const std::string& action, bool exact_match = false,
                       float* strength = nullptr) const;
  // Every action the event presses or releases, with the strength it gives.
  std::vector<std::pair<std::string, float>> event_actions(const InputEvent& event) const;

  // Back to the two interface actions only (tests).
  void reset();

 private:
  InputMap();
  struct Action {
    std::string name;
    float deadzone = DEFAULT_DEADZONE;
    std::vector<InputEventPtr> events;
  };
  Action* find(const std::string& name);
  const Action* find(const std::string& name) const;

  std::vector<Action> actions_;
};

// The event presses the action (echoes only with allow_echo).
bool event_is_action_pressed(const InputEvent& event, const std::string& action, bool allow_echo = false,
                             bool exact_match = false);
bool event_is_action_released(const InputEvent& event, const std::string& action, bool exact_match = false);

}  // namespace eng
