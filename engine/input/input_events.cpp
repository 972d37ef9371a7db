/*
 * Builds input events for code that injects or binds them, and decides whether an event fits a
 * binding pattern. Each factory returns a fresh shared event and leaves the fields it isn't given
 * at their defaults. event_matches picks its rule from the pattern's concrete type, requires the
 * event to be of the same type, and asks modifiers_match only about presses. event_text puts an
 * event into words. Nothing here keeps state between calls.
 */
#include "engine/input/input_events.h"

namespace eng {

// Called on the live event with the pattern as the argument, so the order matters. With Ctrl and S
// held, a pattern of plain S matches loosely but not exactly; a pattern that needs Shift fails in
// both modes.
bool InputEventWithModifiers::modifiers_match(const InputEventWithModifiers& o, bool exact) const {
  const bool mine[] = {shift_pressed, ctrl_pressed, alt_pressed, meta_pressed};
  const bool theirs[] = {o.shift_pressed, o.ctrl_pressed, o.alt_pressed, o.meta_pressed};
  for (int i = 0; i < 4; ++i) {
    if (theirs[i] && !mine[i]) return false;
    if (exact && mine[i] != theirs[i]) return false;
  }
  return true;
}

// Both codes are set, so the event can satisfy patterns bound by position and patterns bound by
// layout. A release is never marked as an echo, whatever the caller passes.
std::shared_ptr<InputEventKey> InputEventKey::physical(Key key, bool pressed, bool echo) {
  auto e = std::make_shared<InputEventKey>();
  e->keycode = key;
  e->physical_keycode = key;
  e->pressed = pressed;
  e->echo = echo && pressed;
  // Only printable ASCII (32 to 126) gets a character, and it is the key's own value without Shift
  // applied: 'w' stays 119.
  if (key >= 32 && key < 127) e->unicode = static_cast<char32_t>(key);
  return e;
}

// Leaving physical_keycode at KEY_NONE is what makes event_matches compare the layout code
// instead.
std::shared_ptr<InputEventKey> InputEventKey::logical(Key key, bool pressed) {
  auto e = std::make_shared<InputEventKey>();
  e->keycode = key;
  e->pressed = pressed;
  return e;
}

std::shared_ptr<InputEventMouseButton> InputEventMouseButton::make(Vec2 position, int button, bool pressed) {
  auto e = std::make_shared<InputEventMouseButton>();
  e->position = e->global_position = position;
  e->button_index = button;
  e->pressed = pressed;
  // Only this button's own bit is set, so button 3 gives 1 << 2 = 4. Other buttons held at the
  // time have to be added by the caller; a release starts with an empty mask.
  if (pressed) e->button_mask = mouse_button_mask(button);
  return e;
}

std::shared_ptr<InputEventMouseMotion> InputEventMouseMotion::make(Vec2 position, Vec2 relative, int mask) {
  auto e = std::make_shared<InputEventMouseMotion>();
  e->position = e->global_position = position;
  e->relative = e->screen_relative = relative;
  e->button_mask = mask;
  return e;
}

std::shared_ptr<InputEventScreenTouch> InputEventScreenTouch::make(int index, Vec2 position, bool pressed) {
  auto e = std::make_shared<InputEventScreenTouch>();
  e->index = index;
  e->position = position;
  e->pressed = pressed;
  return e;
}

std::shared_ptr<InputEventScreenDrag> InputEventScreenDrag::make(int index, Vec2 position, Vec2 relative) {
  auto e = std::make_shared<InputEventScreenDrag>();
  e->index = index;
  e->position = position;
  e->relative = e->screen_relative = relative;
  return e;
}

std::shared_ptr<InputEventText> InputEventText::make(std::string text) {
  auto e = std::make_shared<InputEventText>();
  e->text = std::move(text);
  return e;
}

std::shared_ptr<InputEventAction> InputEventAction::make(std::string action, bool pressed, float strength) {
  auto e = std::make_shared<InputEventAction>();
  e->action = std::move(action);
  e->pressed = pressed;
  // A release carries strength 0 even if the caller passed another value.
  e->strength = pressed ? strength : 0.0f;
  return e;
}

// Motion, touch, drag and text patterns reach none of the branches and so never match.
bool event_matches(const InputEvent& pattern, const InputEvent& event, bool exact, float* strength) {
  bool match = false;
  float s = event.is_pressed() ? 1.0f : 0.0f;
  if (auto* pk = dynamic_cast<const InputEventKey*>(&pattern)) {
    auto* ek = dynamic_cast<const InputEventKey*>(&event);
    if (!ek) return false;
    if (pk->physical_keycode != KEY_NONE)
      match = ek->physical_keycode == pk->physical_keycode;
    else
      match = pk->keycode != KEY_NONE && ek->keycode == pk->keycode;
    // A release always ends the action, whatever modifiers were let go first.
    if (match && ek->pressed) match = ek->modifiers_match(*pk, exact);
  } else if (auto* pb = dynamic_cast<const InputEventMouseButton*>(&pattern)) {
    auto* eb = dynamic_cast<const InputEventMouseButton*>(&event);
    if (!eb) return false;
    match = eb->button_index == pb->button_index;
    // As with keys, modifiers count only on the press; a release matches by button number alone.
    if (match && eb->pressed) match = eb->modifiers_match(*pb, exact);
  } else if (auto* pa = dynamic_cast<const InputEventAction*>(&pattern)) {
    auto* ea = dynamic_cast<const InputEventAction*>(&event);
    if (!ea) return false;
    match = ea->action == pa->action;
    // Action events can carry a partial strength, so it replaces the 1 or 0 set above.
    s = ea->pressed ? ea->strength : 0.0f;
  }
  // Without a match the caller's value is left untouched, so callers should initialise it.
  if (match && strength) *strength = s;
  return match;
}

std::string event_text(const InputEvent& e) {
  if (auto* k = dynamic_cast<const InputEventKey*>(&e)) {
    std::string n = key_name(k->physical_keycode != KEY_NONE ? k->physical_keycode : k->keycode);
    // A key without a name is shown by its number, taken from the same code that was looked up.
    if (n.empty()) n = std::to_string(static_cast<int>(k->physical_keycode != KEY_NONE ? k->physical_keycode : k->keycode));
    return "Key " + n;
  }
  if (auto* b = dynamic_cast<const InputEventMouseButton*>(&e)) return "Mouse " + std::to_string(b->button_index);
  if (dynamic_cast<const InputEventMouseMotion*>(&e)) return "Mouse motion";
  if (auto* t = dynamic_cast<const InputEventScreenTouch*>(&e)) return "Touch " + std::to_string(t->index);
  if (auto* d = dynamic_cast<const InputEventScreenDrag*>(&e)) return "Drag " + std::to_string(d->index);
  if (auto* x = dynamic_cast<const InputEventText*>(&e)) return "Text " + x->text;
  if (auto* a = dynamic_cast<const InputEventAction*>(&e)) return "Action " + a->action;
  return "Event";
}

}  // namespace eng
