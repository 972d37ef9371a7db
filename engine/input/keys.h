#pragma once
// Key codes. Values are SDL's key codes, so a character key's code is its lower-case character
// and the others carry bit 30. Modifier keys have one code each (the left key's); which side was
// pressed is the event's `location`.
//
// An event carries two codes: `keycode`, what the key means on the active layout, and
// `physical_keycode`, what a key at that position means on a US layout. Game bindings use the
// physical code so W A S D sit under the same fingers on every layout.
#include <cstdint>
#include <string>

namespace eng {

enum Key : std::int32_t {
  KEY_NONE = 0,
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_SPACE = ' ',
  KEY_APOSTROPHE = '\'',
  KEY_COMMA = ',',
  KEY_MINUS = '-',
  KEY_PERIOD = '.',
  KEY_SLASH = '/',
  KEY_0 = '0', KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
  KEY_SEMICOLON = ';',
  KEY_EQUAL = '=',
  KEY_BRACKETLEFT = '[',
  KEY_BACKSLASH = '\\',
  KEY_BRACKETRIGHT = ']',
  KEY_QUOTELEFT = '`',
  KEY_A = 'a', KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
  KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
  KEY_DELETE = 127,

  KEY_CAPSLOCK = 0x40000039,
  KEY_F1 = 0x4000003A, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
  KEY_F11, KEY_F12,
  KEY_PRINT = 0x40000046,
  KEY_SCROLLLOCK = 0x40000047,
  KEY_PAUSE = 0x40000048,
  KEY_INSERT = 0x40000049,
  KEY_HOME = 0x4000004A,
  KEY_PAGEUP = 0x4000004B,
  KEY_END = 0x4000004D,
  KEY_PAGEDOWN = 0x4000004E,
  KEY_RIGHT = 0x4000004F,
  KEY_LEFT = 0x40000050,
  KEY_DOWN = 0x40000051,
  KEY_UP = 0x40000052,
  KEY_NUMLOCK = 0x40000053,
  KEY_KP_DIVIDE = 0x40000054,
  KEY_KP_MULTIPLY = 0x40000055,
  KEY_KP_SUBTRACT = 0x40000056,
  KEY_KP_ADD = 0x40000057,
  KEY_KP_ENTER = 0x40000058,
  KEY_KP_1 = 0x40000059, KEY_KP_2, KEY_KP_3, KEY_KP_4, KEY_KP_5, KEY_KP_6, KEY_KP_7, KEY_KP_8,
  KEY_KP_9, KEY_KP_0,
  KEY_KP_PERIOD = 0x40000063,
  KEY_MENU = 0x40000065,
  KEY_CTRL = 0x400000E0,
  KEY_SHIFT = 0x400000E1,
  KEY_ALT = 0x400000E2,
  KEY_META = 0x400000E3,
  // The phone's back button.
  KEY_BACK = 0x4000010E,
};

enum class KeyLocation { UNSPECIFIED, LEFT, RIGHT };

// The physical code of an SDL scancode (its meaning on a US layout), with the side of a modifier.
Key physical_key_from_scancode(int sdl_scancode, KeyLocation* location = nullptr);
// An SDL key code as one of ours: the two sides of a modifier become one code.
Key key_from_sdl_keycode(std::int32_t sdl_keycode, KeyLocation* location = nullptr);
// The SDL scancode of a physical code (the first one, for keys that exist twice); 0 when none.
int scancode_from_physical_key(Key key);

// Names as written in bindings and key hints: "W", "Shift", "Escape", "F11", "Space", "Tab".
// Matching is case-insensitive; KEY_NONE for an unknown name.
Key key_from_name(const std::string& name);
std::string key_name(Key key);

}  // namespace eng
