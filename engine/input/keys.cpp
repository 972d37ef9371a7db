/*
 * Translates between SDL's scancodes and keycodes, the engine's Key values and readable key names.
 * Letters and digits are computed from their ranges, and the remaining character keys and the
 * modifiers come from small tables. Anything else keeps SDL's own keycode, which is the scancode
 * with a marker bit set, so it can be turned back without a table. The tables are searched from
 * the top, so where a key appears twice, the order of its entries decides the reverse lookup.
 */
#include "engine/input/keys.h"

#include <SDL.h>

#include <cctype>
#include <utility>
#include "engine/core/strings.h"

namespace eng {

namespace {

// Scancodes of the keys that type a character, with the character a US layout gives them.
struct CharKey {
  SDL_Scancode scancode;
  Key key;
};
// Three scancodes share KEY_BACKSLASH. The plain backslash must stay first, because
// scancode_from_physical_key returns the first entry for a key.
constexpr CharKey kCharKeys[] = {
    {SDL_SCANCODE_RETURN, KEY_ENTER},          {SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},   {SDL_SCANCODE_TAB, KEY_TAB},
    {SDL_SCANCODE_SPACE, KEY_SPACE},           {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_EQUALS, KEY_EQUAL},          {SDL_SCANCODE_LEFTBRACKET, KEY_BRACKETLEFT},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_BRACKETRIGHT}, {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, KEY_BACKSLASH},   {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE}, {SDL_SCANCODE_GRAVE, KEY_QUOTELEFT},
    {SDL_SCANCODE_COMMA, KEY_COMMA},           {SDL_SCANCODE_PERIOD, KEY_PERIOD},
    {SDL_SCANCODE_SLASH, KEY_SLASH},           {SDL_SCANCODE_NONUSBACKSLASH, KEY_BACKSLASH},
    {SDL_SCANCODE_DELETE, KEY_DELETE},
};

struct ModKey {
  SDL_Scancode scancode;
  SDL_Keycode sdl_key;
  Key key;
  KeyLocation location;
};
// Left and right variants fold into one Key and differ only in location. Since the left one comes
// first, KEY_CTRL maps back to the left Ctrl scancode.
constexpr ModKey kModKeys[] = {
    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KEY_CTRL, KeyLocation::LEFT},
    {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KEY_CTRL, KeyLocation::RIGHT},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KEY_SHIFT, KeyLocation::LEFT},
    {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KEY_SHIFT, KeyLocation::RIGHT},
    {SDL_SCANCODE_LALT, SDLK_LALT, KEY_ALT, KeyLocation::LEFT},
    {SDL_SCANCODE_RALT, SDLK_RALT, KEY_ALT, KeyLocation::RIGHT},
    {SDL_SCANCODE_LGUI, SDLK_LGUI, KEY_META, KeyLocation::LEFT},
    {SDL_SCANCODE_RGUI, SDLK_RGUI, KEY_META, KeyLocation::RIGHT},
};

// key_name returns the first name listed for a key, while key_from_name accepts every one. Escape
// is therefore shown as "Escape", and the later "Esc" is only an extra spelling for input.
const std::pair<Key, const char*> kNames[] = {
    {KEY_BACKSPACE, "Backspace"}, {KEY_TAB, "Tab"},       {KEY_ENTER, "Enter"},
    {KEY_ESCAPE, "Escape"},       {KEY_SPACE, "Space"},   {KEY_DELETE, "Delete"},
    {KEY_APOSTROPHE, "'"},        {KEY_COMMA, ","},       {KEY_MINUS, "-"},
    {KEY_PERIOD, "."},            {KEY_SLASH, "/"},       {KEY_SEMICOLON, ";"},
    {KEY_EQUAL, "="},             {KEY_BRACKETLEFT, "["}, {KEY_BACKSLASH, "\\"},
    {KEY_BRACKETRIGHT, "]"},      {KEY_QUOTELEFT, "`"},   {KEY_CAPSLOCK, "CapsLock"},
    {KEY_PRINT, "Print"},         {KEY_SCROLLLOCK, "ScrollLock"}, {KEY_PAUSE, "Pause"},
    {KEY_INSERT, "Insert"},       {KEY_HOME, "Home"},     {KEY_PAGEUP, "PageUp"},
    {KEY_END, "End"},             {KEY_PAGEDOWN, "PageDown"}, {KEY_RIGHT, "Right"},
    {KEY_LEFT, "Left"},           {KEY_DOWN, "Down"},     {KEY_UP, "Up"},
    {KEY_NUMLOCK, "NumLock"},     {KEY_KP_ENTER, "Kp Enter"}, {KEY_MENU, "Menu"},
    {KEY_CTRL, "Ctrl"},           {KEY_SHIFT, "Shift"},   {KEY_ALT, "Alt"},
    {KEY_META, "Meta"},           {KEY_BACK, "Back"},     {KEY_ESCAPE, "Esc"},
};

std::string lower(std::string s) { return eng::str::to_lower_ascii(s); }

}  // namespace

// `location` may be null; otherwise it is always written, and stays UNSPECIFIED unless the key is
// a modifier. Scancodes out of range give KEY_NONE.
Key physical_key_from_scancode(int sc, KeyLocation* location) {
  if (location) *location = KeyLocation::UNSPECIFIED;
  if (sc <= SDL_SCANCODE_UNKNOWN || sc >= SDL_NUM_SCANCODES) return KEY_NONE;
  // SDL numbers the letters in alphabetical order, so W, 22 places after A, becomes 'a' + 22 =
  // 'w'.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<Key>('a' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<Key>('1' + (sc - SDL_SCANCODE_1));
  // SDL places 0 after 9, so it can't be part of the range above.
  if (sc == SDL_SCANCODE_0) return KEY_0;
  for (const CharKey& c : kCharKeys)
    if (c.scancode == sc) return c.key;
  for (const ModKey& m : kModKeys) {
    if (m.scancode == sc) {
      if (location) *location = m.location;
      return m.key;
    }
  }
  // Function keys, arrows, the keypad and the like keep their scancode with SDLK_SCANCODE_MASK
  // added, which keeps them apart from character values.
  return static_cast<Key>(SDL_SCANCODE_TO_KEYCODE(sc));
}

// Modifiers are looked up first because SDL has separate left and right codes for them, which must
// become a single Key. Codes that no rule covers pass through unchanged.
Key key_from_sdl_keycode(std::int32_t code, KeyLocation* location) {
  if (location) *location = KeyLocation::UNSPECIFIED;
  for (const ModKey& m : kModKeys) {
    if (m.sdl_key == code) {
      if (location) *location = m.location;
      return m.key;
    }
  }
  // Layouts that type upper-case letters report them as such on some systems.
  if (code >= 'A' && code <= 'Z') return static_cast<Key>(code - 'A' + 'a');
  return static_cast<Key>(code);
}

// Goes from Key back to scancode, with 0 (SDL_SCANCODE_UNKNOWN) when there is none. Keys that
// several scancodes produce give only one of them, so a round trip can end on a different physical
// key.
int scancode_from_physical_key(Key key) {
  if (key >= KEY_A && key <= KEY_Z) return SDL_SCANCODE_A + (key - KEY_A);
  if (key >= KEY_1 && key <= KEY_9) return SDL_SCANCODE_1 + (key - KEY_1);
  if (key == KEY_0) return SDL_SCANCODE_0;
  for (const CharKey& c : kCharKeys)
    if (c.key == key) return c.scancode;
  for (const ModKey& m : kModKeys)
    if (m.key == key) return m.scancode;
  if (key & SDLK_SCANCODE_MASK) {
    // Removing the marker bit leaves the scancode; the range check rejects values that SDL has no
    // key for.
    int sc = key & ~SDLK_SCANCODE_MASK;
    if (sc > 0 && sc < SDL_NUM_SCANCODES) return sc;
  }
  return 0;
}

Key key_from_name(const std::string& name) {
  if (name.empty()) return KEY_NONE;
  const std::string n = lower(name);
  if (n.size() == 1) {
    char c = n[0];
    // Other single characters, such as "-", fall through to the name table.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<Key>(c);
  }
  // Two or three characters starting with f are taken as a function key and never reach the table.
  // "F12" gives 1 * 10 + 2 = 12, while "F0", "F13" and "fn" give KEY_NONE. A lone "f" was already
  // returned as the letter.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
    int i = 0;
    for (std::size_t k = 1; k < n.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(n[k]))) return KEY_NONE;
      i = i * 10 + (n[k] - '0');
    }
    if (i >= 1 && i <= 12) return static_cast<Key>(KEY_F1 + (i - 1));
    return KEY_NONE;
  }
  for (const auto& [k, s] : kNames)
    if (lower(s) == n) return k;
  return KEY_NONE;
}

// Letters come out in upper case although their Key values are lower case. A key without a name
// gives an empty string, which event_text checks for.
std::string key_name(Key key) {
  if ((key >= KEY_A && key <= KEY_Z)) return std::string(1, static_cast<char>('A' + (key - KEY_A)));
  if (key >= KEY_0 && key <= KEY_9) return std::string(1, static_cast<char>(key));
  if (key >= KEY_F1 && key <= KEY_F12) return "F" + std::to_string(1 + (key - KEY_F1));
  for (const auto& [k, s] : kNames)
    if (k == key) return s;
  return {};
}

}  // namespace eng
