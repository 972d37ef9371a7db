#pragma once
// The input a control sees: one flat event with positions already in the control's own space.
// The GUI makes these from the engine's input events (or tests make them directly).
#include <optional>
#include <string>

#include "engine/core/input_event.h"
#include "engine/ui/ui_types.h"

namespace eng {

enum MouseButton { MOUSE_BUTTON_NONE = 0, MOUSE_BUTTON_LEFT = 1, MOUSE_BUTTON_RIGHT = 2, MOUSE_BUTTON_MIDDLE = 3,
                   MOUSE_BUTTON_WHEEL_UP = 4, MOUSE_BUTTON_WHEEL_DOWN = 5, MOUSE_BUTTON_WHEEL_LEFT = 6,
                   MOUSE_BUTTON_WHEEL_RIGHT = 7 };
inline bool is_wheel_button(int b) { return b >= MOUSE_BUTTON_WHEEL_UP && b <= MOUSE_BUTTON_WHEEL_RIGHT; }

// Keys a control acts on (SDL keycode values for the named ones).
enum GuiKeyCode {
  GUI_KEY_BACKSPACE = 8, GUI_KEY_TAB = 9, GUI_KEY_ENTER = 13, GUI_KEY_ESCAPE = 27, GUI_KEY_DELETE = 127,
  GUI_KEY_RIGHT = 0x4000004F, GUI_KEY_LEFT = 0x40000050, GUI_KEY_DOWN = 0x40000051, GUI_KEY_UP = 0x40000052,
  GUI_KEY_HOME = 0x4000004A, GUI_KEY_END = 0x4000004D, GUI_KEY_KP_ENTER = 0x40000058,
  GUI_KEY_A = 'a', GUI_KEY_C = 'c', GUI_KEY_V = 'v', GUI_KEY_X = 'x',
};

struct GuiEvent : InputEvent {
  enum Type { MOUSE_BUTTON, MOUSE_MOTION, TOUCH, DRAG, KEY, TEXT } type = MOUSE_MOTION;
  Vec2 position{0, 0};         // in the receiving control's space (canvas space when sent to the GUI)
  Vec2 global_position{0, 0};  // canvas (design) space
  Vec2 relative{0, 0};         // motion since the last event of this pointer
  int button = MOUSE_BUTTON_NONE;
  int button_mask = 0;         // bit (button - 1) per held button
  bool pressed = false;
  bool double_click = false;
  float factor = 1.0f;         // wheel turns: notches (fractions from touchpads)
  int index = 0;               // touch finger
  int keycode = 0;
  bool echo = false, shift = false, ctrl = false, alt = false;
  std::string text;            // TEXT: typed text (UTF-8)
  // A press taken away (a scroll drag began): the control should forget it without acting.
  bool canceled = false;
  // Set by a handler to stop the event here.
  mutable bool accepted = false;

  bool is_pointer() const { return type == MOUSE_BUTTON || type == MOUSE_MOTION || type == TOUCH || type == DRAG; }
  bool is_pressed() const override { return pressed && (type == MOUSE_BUTTON || type == TOUCH || type == KEY); }
  bool is_echo() const override { return echo; }

  static GuiEvent mouse_button(Vec2 pos, int button, bool pressed) {
    GuiEvent e;
    e.type = MOUSE_BUTTON;
    e.position = e.global_position = pos;
    e.button = button;
    e.pressed = pressed;
    if (pressed) e.button_mask = 1 << (button - 1);
    return e;
  }
  static GuiEvent mouse_motion(Vec2 pos, Vec2 rel = Vec2(0), int mask = 0) {
    GuiEvent e;
    e.type = MOUSE_MOTION;
    e.position = e.global_position = pos;
    e.relative = rel;
    e.button_mask = mask;
    return e;
  }
  static GuiEvent touch(int index, Vec2 pos, bool pressed) {
    GuiEvent e;
    e.type = TOUCH;
    e.index = index;
    e.position = e.global_position = pos;
    e.pressed = pressed;
    return e;
  }
  static GuiEvent drag(int index, Vec2 pos, Vec2 rel) {
    GuiEvent e;
    e.type = DRAG;
    e.index = index;
    e.position = e.global_position = pos;
    e.relative = rel;
    return e;
  }
  static GuiEvent key(int keycode, bool pressed, bool ctrl = false, bool shift = false) {
    GuiEvent e;
    e.type = KEY;
    e.keycode = keycode;
    e.pressed = pressed;
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
  }
  static GuiEvent typed(std::string t) {
    GuiEvent e;
    e.type = TEXT;
    e.text = std::move(t);
    return e;
  }
};

// The GUI's form of an engine input event (mouse, touch, key, typed text); nothing for kinds
// controls do not take (actions). Positions stay in window pixels.
std::optional<GuiEvent> to_gui_event(const InputEvent& ev);

}  // namespace eng
