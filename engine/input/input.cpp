#include "engine/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <glm/geometric.hpp>

#include "engine/core/tree.h"

namespace eng {

Input& Input::singleton() {
  static Input input;
  return input;
}

SceneTree* Input::tree() const { return SceneTree::current(); }

std::uint64_t Input::frame() const {
  SceneTree* t = tree();
  return t ? t->get_frame() : 0;
}

// --- the event path ----------------------------------------------------------------------------

void Input::parse_input_event(const InputEventPtr& event) {
  if (!event) return;
  queue_.push_back(Pending{event, false});
  if (dispatching_) return;  // a handler fed it: delivered once the current event is done
  dispatching_ = true;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    Pending p = queue_[i];
    deliver(p.event, p.emulated);
  }
  queue_.clear();
  dispatching_ = false;
}

void Input::deliver(const InputEventPtr& event, bool emulated) {
  update_state(*event);
  if (SceneTree* t = tree()) t->push_input(*event);
  if (emulated) return;
  std::vector<InputEventPtr> extra;
  emulate_from(*event, extra);
  for (const InputEventPtr& e : extra) deliver(e, true);
}

void Input::emulate_from(const InputEvent& ev, std::vector<InputEventPtr>& out) const {
  if (emulate_touch_) {
    if (auto* b = dynamic_cast<const InputEventMouseButton*>(&ev); b && b->button_index == MOUSE_LEFT) {
      auto t = InputEventScreenTouch::make(0, b->position, b->pressed);
      t->canceled = b->canceled;
      t->double_tap = b->double_click;
      t->synthetic = ev.synthetic;
      out.push_back(t);
    } else if (auto* m = dynamic_cast<const InputEventMouseMotion*>(&ev);
               m && (m->button_mask & mouse_button_mask(MOUSE_LEFT))) {
      auto d = InputEventScreenDrag::make(0, m->position, m->relative);
      d->screen_relative = m->screen_relative;
      d->velocity = m->velocity;
      d->synthetic = ev.synthetic;
      out.push_back(d);
    }
  }
  if (emulate_mouse_) {
    if (auto* t = dynamic_cast<const InputEventScreenTouch*>(&ev); t && t->index == 0) {
      auto b = InputEventMouseButton::make(t->position, MOUSE_LEFT, t->pressed);
      b->canceled = t->canceled;
      b->double_click = t->double_tap;
      b->synthetic = ev.synthetic;
      out.push_back(b);
    } else if (auto* d = dynamic_cast<const InputEventScreenDrag*>(&ev); d && d->index == 0) {
      auto m = InputEventMouseMotion::make(d->position, d->relative, mouse_button_mask(MOUSE_LEFT));
      m->screen_relative = d->screen_relative;
      m->velocity = d->velocity;
      m->synthetic = ev.synthetic;
      out.push_back(m);
    }
  }
}

void Input::update_state(const InputEvent& ev) {
  if (auto* k = dynamic_cast<const InputEventKey*>(&ev)) {
    if (k->echo) return;  // the key is already held
    const Key code = k->physical_keycode != KEY_NONE ? k->physical_keycode : k->keycode;
    if (code == KEY_NONE) return;
    if (k->pressed)
      keys_[code] = std::make_shared<InputEventKey>(*k);
    else
      keys_.erase(code);
    update_actions(ev, "k" + std::to_string(static_cast<int>(code)));
  } else if (auto* b = dynamic_cast<const InputEventMouseButton*>(&ev)) {
    mouse_position_ = b->position;
    const bool wheel = b->button_index >= MOUSE_WHEEL_UP && b->button_index <= MOUSE_WHEEL_RIGHT;
    if (!wheel) {
      if (b->pressed)
        mouse_mask_ |= mouse_button_mask(b->button_index);
      else
        mouse_mask_ &= ~mouse_button_mask(b->button_index);
    }
    update_actions(ev, "m" + std::to_string(b->button_index));
  } else if (auto* m = dynamic_cast<const InputEventMouseMotion*>(&ev)) {
    mouse_position_ = m->position;
  } else if (auto* t = dynamic_cast<const InputEventScreenTouch*>(&ev)) {
    if (t->pressed)
      touches_[t->index] = t->position;
    else
      touches_.erase(t->index);
  } else if (auto* d = dynamic_cast<const InputEventScreenDrag*>(&ev)) {
    auto it = touches_.find(d->index);
    if (it != touches_.end()) it->second = d->position;
  } else if (auto* a = dynamic_cast<const InputEventAction*>(&ev)) {
    set_action_source(a->action, "a", a->pressed ? std::max(a->strength, 0.0f) : 0.0f);
  }
}

void Input::update_actions(const InputEvent& ev, const std::string& source) {
  for (const auto& [name, strength] : InputMap::singleton().event_actions(ev))
    set_action_source(name, source, ev.is_pressed() ? strength : 0.0f);
}

void Input::set_action_source(const std::string& action, const std::string& source, float strength) {
  ActionState& st = actions_[action];
  const bool was = !st.sources.empty();
  if (strength > 0.0f)
    st.sources[source] = std::min(strength, 1.0f);
  else
    st.sources.erase(source);
  const bool now = !st.sources.empty();
  if (!was && now) st.pressed_frame = frame();
  if (was && !now) st.released_frame = frame();
}

// --- injection ---------------------------------------------------------------------------------

void Input::fill_modifiers(InputEventWithModifiers& e) const {
  e.shift_pressed = keys_.count(KEY_SHIFT) != 0;
  e.ctrl_pressed = keys_.count(KEY_CTRL) != 0;
  e.alt_pressed = keys_.count(KEY_ALT) != 0;
  e.meta_pressed = keys_.count(KEY_META) != 0;
}

void Input::inject_key(Key physical_key, bool pressed, bool echo) {
  auto e = InputEventKey::physical(physical_key, pressed, echo);
  fill_modifiers(*e);
  // The modifier key itself counts while it goes down.
  if (physical_key == KEY_SHIFT) e->shift_pressed = pressed;
  if (physical_key == KEY_CTRL) e->ctrl_pressed = pressed;
  if (physical_key == KEY_ALT) e->alt_pressed = pressed;
  if (physical_key == KEY_META) e->meta_pressed = pressed;
  if (e->unicode >= 'a' && e->unicode <= 'z' && e->shift_pressed) e->unicode -= 'a' - 'A';
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_mouse_button(Vec2 position, int button, bool pressed) {
  auto e = InputEventMouseButton::make(position, button, pressed);
  fill_modifiers(*e);
  e->button_mask = pressed ? (mouse_mask_ | mouse_button_mask(button)) : (mouse_mask_ & ~mouse_button_mask(button));
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_mouse_motion(Vec2 position, Vec2 relative) {
  auto e = InputEventMouseMotion::make(position, relative, mouse_mask_);
  fill_modifiers(*e);
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_mouse_wheel(Vec2 position, float notches) {
  if (notches == 0.0f) return;
  const int button = notches > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
  for (bool pressed : {true, false}) {
    auto e = InputEventMouseButton::make(position, button, pressed);
    fill_modifiers(*e);
    e->button_mask = mouse_mask_ | (pressed ? mouse_button_mask(button) : 0);
    e->factor = std::abs(notches);
    e->synthetic = true;
    parse_input_event(e);
  }
}

void Input::inject_touch(int index, Vec2 position, bool pressed) {
  auto e = InputEventScreenTouch::make(index, position, pressed);
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_drag(int index, Vec2 position, Vec2 relative) {
  auto e = InputEventScreenDrag::make(index, position, relative);
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_text(const std::string& text) {
  auto e = InputEventText::make(text);
  e->synthetic = true;
  parse_input_event(e);
}

void Input::inject_action(const std::string& action, bool pressed, float strength) {
  auto e = InputEventAction::make(action, pressed, strength);
  e->synthetic = true;
  parse_input_event(e);
}

void Input::action_press(const std::string& action, float strength) {
  set_action_source(action, "a", std::clamp(strength, 0.0f, 1.0f));
}

void Input::action_release(const std::string& action) { set_action_source(action, "a", 0.0f); }

// --- state ---------------------------------------------------------------------------------------

bool Input::is_action_pressed(const std::string& action) const {
  auto it = actions_.find(action);
  return it != actions_.end() && !it->second.sources.empty();
}

bool Input::is_action_just_pressed(const std::string& action) const {
  // A press and release within one frame still counts as a press seen in that frame.
  auto it = actions_.find(action);
  return it != actions_.end() && it->second.pressed_frame == frame();
}

bool Input::is_action_just_released(const std::string& action) const {
  auto it = actions_.find(action);
  return it != actions_.end() && it->second.released_frame == frame() && it->second.sources.empty();
}

float Input::get_action_raw_strength(const std::string& action) const {
  auto it = actions_.find(action);
  if (it == actions_.end()) return 0.0f;
  float s = 0.0f;
  for (const auto& [src, v] : it->second.sources) s = std::max(s, v);
  return s;
}

float Input::get_action_strength(const std::string& action) const {
  const float s = get_action_raw_strength(action);
  return s < InputMap::singleton().action_get_deadzone(action) && s < 1.0f ? 0.0f : s;
}

float Input::get_axis(const std::string& negative, const std::string& positive) const {
  return get_action_strength(positive) - get_action_strength(negative);
}

Vec2 Input::get_vector(const std::string& neg_x, const std::string& pos_x, const std::string& neg_y,
                       const std::string& pos_y) const {
  Vec2 v(get_axis(neg_x, pos_x), get_axis(neg_y, pos_y));
  const float len = glm::length(v);
  return len > 1.0f ? v / len : v;
}

bool Input::is_physical_key_pressed(Key key) const { return keys_.count(key) != 0; }

bool Input::is_key_pressed(Key key) const {
  for (const auto& [code, ev] : keys_)
    if (ev->keycode == key) return true;
  return false;
}

bool Input::is_mouse_button_pressed(int button) const {
  return (mouse_mask_ & mouse_button_mask(button)) != 0;
}

std::optional<Vec2> Input::get_touch_position(int index) const {
  auto it = touches_.find(index);
  if (it == touches_.end()) return std::nullopt;
  return it->second;
}

std::vector<int> Input::get_pressed_touches() const {
  std::vector<int> out;
  for (const auto& [i, p] : touches_) out.push_back(i);
  return out;
}

// --- pointer -------------------------------------------------------------------------------------

void Input::set_mouse_mode(MouseMode mode) {
  const bool changed = mode != mouse_mode_;
  mouse_mode_ = mode;
  apply_mouse_mode();
  if (changed) mouse_mode_changed.emit(mode);
}

void Input::apply_mouse_mode() {
  // Without a video subsystem (unit tests, the server) the mode is only remembered; the event
  // pump applies it again once a window exists.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Window* w = SDL_GetKeyboardFocus();
  if (!w) w = SDL_GetMouseFocus();
  const bool captured = mouse_mode_ == MouseMode::CAPTURED;
  SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(mouse_mode_ == MouseMode::VISIBLE || mouse_mode_ == MouseMode::CONFINED ? SDL_ENABLE : SDL_DISABLE);
  if (w) SDL_SetWindowGrab(w, mouse_mode_ == MouseMode::CONFINED || captured ? SDL_TRUE : SDL_FALSE);
}

void Input::release_pressed_events() {
  std::vector<InputEventPtr> releases;
  for (const auto& [code, held] : keys_) {
    auto e = std::make_shared<InputEventKey>(*held);
    e->pressed = false;
    e->echo = false;
    releases.push_back(e);
  }
  int mask = mouse_mask_;
  for (int b = MOUSE_LEFT; b <= MOUSE_XBUTTON2; ++b) {
    if (!(mask & mouse_button_mask(b))) continue;
    mask &= ~mouse_button_mask(b);
    auto e = InputEventMouseButton::make(mouse_position_, b, false);
    e->button_mask = mask;
    e->canceled = true;
    releases.push_back(e);
  }
  for (const InputEventPtr& e : releases) parse_input_event(e);
  // Touches left after the mouse releases (which end the emulated touch 0).
  std::vector<std::pair<int, Vec2>> touches(touches_.begin(), touches_.end());
  for (const auto& [index, pos] : touches) {
    auto e = InputEventScreenTouch::make(index, pos, false);
    e->canceled = true;
    parse_input_event(e);
  }
  for (auto& [name, st] : actions_) {
    if (st.sources.empty()) continue;
    st.sources.clear();
    st.released_frame = frame();
  }
}

void Input::reset() {
  queue_.clear();
  dispatching_ = false;
  actions_.clear();
  keys_.clear();
  touches_.clear();
  mouse_mask_ = 0;
  mouse_position_ = Vec2(0.0f);
  mouse_mode_ = MouseMode::VISIBLE;
  emulate_touch_ = true;
  emulate_mouse_ = true;
  mouse_mode_changed.disconnect_all();
}

}  // namespace eng
