#pragma once
// The concrete input events: keys, mouse buttons and motion, touches and touch drags, typed text
// and actions. The event pump makes them from SDL's events; code makes them to inject input
// (Input::parse_input_event), and the same events serve as the patterns an action is bound to.
//
// Positions are in window pixels from the top-left corner.
#include <memory>
#include <string>

#include "engine/core/input_event.h"
#include "engine/core/transform.h"
#include "engine/input/keys.h"

namespace eng {

// Button numbers of mouse events, the numbering the GUI uses too (right is 2, middle 3; the
// wheel reports as buttons 4 to 7).
enum MouseButtonId {
  MOUSE_NONE = 0,
  MOUSE_LEFT = 1,
  MOUSE_RIGHT = 2,
  MOUSE_MIDDLE = 3,
  MOUSE_WHEEL_UP = 4,
  MOUSE_WHEEL_DOWN = 5,
  MOUSE_WHEEL_LEFT = 6,
  MOUSE_WHEEL_RIGHT = 7,
  MOUSE_XBUTTON1 = 8,
  MOUSE_XBUTTON2 = 9,
};
// The bit of a button in a button mask.
constexpr int mouse_button_mask(int button) { return button > 0 ? 1 << (button - 1) : 0; }

struct InputEventWithModifiers : InputEvent {
  bool shift_pressed = false;
  bool ctrl_pressed = false;
  bool alt_pressed = false;
  bool meta_pressed = false;
  // Whether `other`'s modifiers are all held here (and, when exact, no more).
  bool modifiers_match(const InputEventWithModifiers& other, bool exact) const;
};

struct InputEventKey : InputEventWithModifiers {
  Key keycode = KEY_NONE;           // what the key means on the active layout
  Key physical_keycode = KEY_NONE;  // what a key at this position means on a US layout
  KeyLocation location = KeyLocation::UNSPECIFIED;
  char32_t unicode = 0;
  bool pressed = false;
  bool echo = false;

  bool is_pressed() const override { return pressed; }
  bool is_echo() const override { return echo; }

  // A key event by physical position (the layout code is taken to be the same).
  static std::shared_ptr<InputEventKey> physical(Key key, bool pressed = true, bool echo = false);
  // A binding pattern that matches by layout meaning instead.
  static std::shared_ptr<InputEventKey> logical(Key key, bool pressed = true);
};

struct InputEventMouse : InputEventWithModifiers {
  Vec2 position{0.0f};
  Vec2 global_position{0.0f};
  int button_mask = 0;  // mouse_button_mask bits of the buttons held
};

struct InputEventMouseButton : InputEventMouse {
  int button_index = MOUSE_NONE;
  bool pressed = false;
  bool double_click = false;
  // Wheel events: how far the wheel turned, in notches (1 for one click).
  float factor = 1.0f;
  // A press taken away (focus lost while held): forget it without acting.
  bool canceled = false;

  bool is_pressed() const override { return pressed; }

  static std::shared_ptr<InputEventMouseButton> make(Vec2 position, int button, bool pressed);
};

struct InputEventMouseMotion : InputEventMouse {
  // Motion since the last motion event; with the pointer captured this is all there is.
  Vec2 relative{0.0f};
  Vec2 screen_relative{0.0f};
  Vec2 velocity{0.0f};  // pixels per second, smoothed

  static std::shared_ptr<InputEventMouseMotion> make(Vec2 position, Vec2 relative, int button_mask = 0);
};

// A finger touching or leaving the screen. Fingers get the smallest free index, so the first
// finger down is 0 while it stays down.
struct InputEventScreenTouch : InputEvent {
  int index = 0;
  Vec2 position{0.0f};
  bool pressed = false;
  bool double_tap = false;
  // A touch taken away by the system (focus lost): forget it without acting.
  bool canceled = false;

  bool is_pressed() const override { return pressed; }

  static std::shared_ptr<InputEventScreenTouch> make(int index, Vec2 position, bool pressed);
};

struct InputEventScreenDrag : InputEvent {
  int index = 0;
  Vec2 position{0.0f};
  Vec2 relative{0.0f};
  Vec2 screen_relative{0.0f};
  Vec2 velocity{0.0f};

  static std::shared_ptr<InputEventScreenDrag> make(int index, Vec2 position, Vec2 relative);
};

// Text typed into the focused text field (UTF-8), after the layout and any input method.
struct InputEventText : InputEvent {
  std::string text;
  static std::shared_ptr<InputEventText> make(std::string text);
};

// An action pressed or released by name, without a device behind it.
struct InputEventAction : InputEvent {
  std::string action;
  bool pressed = false;
  float strength = 1.0f;

  bool is_pressed() const override { return pressed; }

  static std::shared_ptr<InputEventAction> make(std::string action, bool pressed, float strength = 1.0f);
};

// Whether `event` is a press/release of the same key, button or action as the binding `pattern`
// (pressed and echo are ignored). Key patterns with a physical code match by position, others
// by layout meaning. With `exact_modifiers` the held modifiers must be the pattern's exactly;
// otherwise extra modifiers are allowed. `strength` gets 1 for a press, 0 for a release.
bool event_matches(const InputEvent& pattern, const InputEvent& event, bool exact_modifiers = false,
                   float* strength = nullptr);

// A short description for logs and key hints: "Key W", "Mouse 3", "Touch 0", "Action ileri".
std::string event_text(const InputEvent& event);

}  // namespace eng
