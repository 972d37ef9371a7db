/*
 * Keeps the process-wide list of named actions with their dead zones and bound patterns, and
 * answers which actions an event triggers. Lookups go through find, a linear search by name, and
 * all comparisons of patterns go through event_matches. Editing bindings compares modifiers
 * exactly, while event_actions allows extra ones. The free functions at the end query the
 * singleton and add the press, echo and dead zone rules.
 */
#include "engine/input/input_map.h"

#include <algorithm>

namespace eng {

// Built on the first call, and the constructor runs reset, so the interface actions are there
// before any caller can look.
InputMap& InputMap::singleton() {
  static InputMap map;
  return map;
}

InputMap::InputMap() { reset(); }

void InputMap::reset() {
  // The list must be emptied first: add_action refuses existing names, so old bindings and dead
  // zones would otherwise survive.
  actions_.clear();
  add_action(UI_CANCEL);
  action_add_physical_key(UI_CANCEL, KEY_ESCAPE);
  add_action(UI_ACCEPT);
  action_add_physical_key(UI_ACCEPT, KEY_ENTER);
  action_add_physical_key(UI_ACCEPT, KEY_KP_ENTER);
  action_add_physical_key(UI_ACCEPT, KEY_SPACE);
}

// The pointer leads into actions_, so it must not be kept across a call that adds or erases
// actions.
InputMap::Action* InputMap::find(const std::string& name) {
  for (Action& a : actions_)
    if (a.name == name) return &a;
  return nullptr;
}

const InputMap::Action* InputMap::find(const std::string& name) const {
  for (const Action& a : actions_)
    if (a.name == name) return &a;
  return nullptr;
}

bool InputMap::has_action(const std::string& action) const { return find(action) != nullptr; }

bool InputMap::add_action(const std::string& action, float deadzone) {
  if (action.empty() || find(action)) return false;
  // The dead zone is clamped to 0..1, so a key press, with strength 1, reaches it whatever value
  // was asked for.
  actions_.push_back(Action{action, std::clamp(deadzone, 0.0f, 1.0f), {}});
  return true;
}

void InputMap::erase_action(const std::string& action) {
  std::erase_if(actions_, [&](const Action& a) { return a.name == action; });
}

std::vector<std::string> InputMap::get_actions() const {
  std::vector<std::string> out;
  for (const Action& a : actions_) out.push_back(a.name);
  return out;
}

float InputMap::action_get_deadzone(const std::string& action) const {
  const Action* a = find(action);
  // An unknown action reports the default dead zone rather than an error.
  return a ? a->deadzone : DEFAULT_DEADZONE;
}

void InputMap::action_set_deadzone(const std::string& action, float deadzone) {
  if (Action* a = find(action)) a->deadzone = std::clamp(deadzone, 0.0f, 1.0f);
}

// An unknown action or a null pattern is ignored, which lets the loops below dereference every
// stored pattern unchecked.
void InputMap::action_add_event(const std::string& action, InputEventPtr pattern) {
  Action* a = find(action);
  if (!a || !pattern) return;
  if (action_has_event(action, *pattern)) return;
  a->events.push_back(std::move(pattern));
}

void InputMap::action_add_physical_key(const std::string& action, Key key) {
  action_add_event(action, InputEventKey::physical(key));
}

void InputMap::action_erase_event(const std::string& action, const InputEvent& pattern) {
  Action* a = find(action);
  if (!a) return;
  // The stored binding acts as the pattern and the argument as the event. Modifiers must be equal
  // if the argument is a press; an argument built as a release removes bindings of that key with
  // any modifiers.
  std::erase_if(a->events, [&](const InputEventPtr& e) { return event_matches(*e, pattern, true); });
}

void InputMap::action_erase_events(const std::string& action) {
  if (Action* a = find(action)) a->events.clear();
}

bool InputMap::action_has_event(const std::string& action, const InputEvent& pattern) const {
  const Action* a = find(action);
  if (!a) return false;
  for (const InputEventPtr& e : a->events)
    if (event_matches(*e, pattern, true)) return true;
  return false;
}

std::vector<InputEventPtr> InputMap::action_get_events(const std::string& action) const {
  const Action* a = find(action);
  return a ? a->events : std::vector<InputEventPtr>{};
}

// The first binding that matches decides the strength. On false, `strength` is not written.
bool InputMap::event_is_action(const InputEvent& event, const std::string& action, bool exact,
                               float* strength) const {
  // An action event names its action directly, bound or not.
  if (auto* ae = dynamic_cast<const InputEventAction*>(&event)) {
    if (ae->action != action) return false;
    if (strength) *strength = ae->pressed ? ae->strength : 0.0f;
    return true;
  }
  const Action* a = find(action);
  if (!a) return false;
  for (const InputEventPtr& e : a->events)
    if (event_matches(*e, event, exact, strength)) return true;
  return false;
}

// An action event yields its own name even if the map doesn't hold it. Releases are listed too,
// with strength 0.
std::vector<std::pair<std::string, float>> InputMap::event_actions(const InputEvent& event) const {
  std::vector<std::pair<std::string, float>> out;
  if (auto* ae = dynamic_cast<const InputEventAction*>(&event)) {
    out.emplace_back(ae->action, ae->pressed ? ae->strength : 0.0f);
    return out;
  }
  for (const Action& a : actions_) {
    float s = 0.0f;
    for (const InputEventPtr& e : a.events) {
      if (event_matches(*e, event, false, &s)) {
        out.emplace_back(a.name, s);
        // One match is enough, so an action appears at most once per event even if several of its
        // bindings fit.
        break;
      }
    }
  }
  return out;
}

bool event_is_action_pressed(const InputEvent& event, const std::string& action, bool allow_echo, bool exact) {
  if (!event.is_pressed() || (event.is_echo() && !allow_echo)) return false;
  float s = 0.0f;
  if (!InputMap::singleton().event_is_action(event, action, exact, &s)) return false;
  // Action events count as pressed at any strength: one of 0.2 passes despite a dead zone of 0.5.
  return s >= InputMap::singleton().action_get_deadzone(action) || dynamic_cast<const InputEventAction*>(&event);
}

bool event_is_action_released(const InputEvent& event, const std::string& action, bool exact) {
  return !event.is_pressed() && InputMap::singleton().event_is_action(event, action, exact);
}

}  // namespace eng
