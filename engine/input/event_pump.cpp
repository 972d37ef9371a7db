#include "engine/input/event_pump.h"

#include <SDL.h>

#include "engine/core/main_loop.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/os.h"
#include "engine/os/window.h"

namespace eng {

namespace {

int button_from_sdl(int b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MOUSE_LEFT;
    case SDL_BUTTON_RIGHT: return MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE: return MOUSE_MIDDLE;
    case SDL_BUTTON_X1: return MOUSE_XBUTTON1;
    case SDL_BUTTON_X2: return MOUSE_XBUTTON2;
    default: return MOUSE_NONE;
  }
}

int mask_from_sdl(std::uint32_t state) {
  int mask = 0;
  for (int b = SDL_BUTTON_LEFT; b <= SDL_BUTTON_X2; ++b)
    if (state & SDL_BUTTON(b)) mask |= mouse_button_mask(button_from_sdl(b));
  return mask;
}

void set_modifiers(InputEventWithModifiers& e, std::uint16_t mod) {
  e.shift_pressed = (mod & KMOD_SHIFT) != 0;
  e.ctrl_pressed = (mod & KMOD_CTRL) != 0;
  e.alt_pressed = (mod & KMOD_ALT) != 0;
  e.meta_pressed = (mod & KMOD_GUI) != 0;
}

void request_close() {
  if (MainLoop* loop = MainLoop::instance())
    loop->request_close();
  else if (SceneTree* t = SceneTree::current())
    t->quit(0);
}

}  // namespace

EventPump::EventPump(Window* window) : window_(window), alive_(std::make_shared<bool>(true)) {
  // The phone's back button comes to us as a key (turned into the go-back request) instead of
  // ending the activity behind the game's back.
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
}

EventPump::~EventPump() = default;

Window* EventPump::window() const { return window_ ? window_ : Window::main_window(); }

void EventPump::install(MainLoop& loop) {
  std::weak_ptr<bool> alive = alive_;
  loop.add_frame_hook(MainLoop::Phase::BEFORE_FRAME, [alive, this](double) {
    if (alive.lock()) poll();
  });
}

int EventPump::poll() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
  Window* w = window();
  if (!mode_applied_ && w && w->is_open()) {
    // A pointer mode chosen before the window opened takes effect now.
    Input::singleton().set_mouse_mode(Input::singleton().get_mouse_mode());
    mode_applied_ = true;
  }
  SDL_Event e;
  int n = 0;
  while (SDL_PollEvent(&e)) {
    handle(e);
    ++n;
  }
  return n;
}

int EventPump::finger_index(std::int64_t finger_id) const {
  auto it = fingers_.find(finger_id);
  return it == fingers_.end() ? -1 : it->second;
}

int EventPump::take_finger_index(std::int64_t finger_id) {
  if (auto it = fingers_.find(finger_id); it != fingers_.end()) return it->second;
  int index = 0;
  for (bool used = true; used; ++index) {
    used = false;
    for (const auto& [id, i] : fingers_) used = used || i == index;
    if (!used) break;
  }
  fingers_[finger_id] = index;
  return index;
}

Vec2 EventPump::track(Track& t, Vec2 relative, std::uint32_t timestamp_ms) {
  // A pause longer than a tenth of a second starts the pointer's motion afresh.
  const std::uint32_t dt_ms = timestamp_ms - t.last_ms;
  const bool fresh = t.last_ms == 0 || dt_ms > 100;
  t.last_ms = timestamp_ms ? timestamp_ms : 1;
  const Vec2 now = relative * (1000.0f / static_cast<float>(dt_ms < 1 || fresh ? 16 : dt_ms));
  t.velocity = fresh ? now : t.velocity * 0.5f + now * 0.5f;
  return t.velocity;
}

Vec2 EventPump::finger_position(float x, float y) const {
  Window* w = window();
  if (!w || w->width() <= 0 || w->height() <= 0) return Vec2(x, y);
  return Vec2(x * w->width(), y * w->height());
}

void EventPump::handle(const SDL_Event& e) {
  Input& input = Input::singleton();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& ks = e.key.keysym;
      KeyLocation loc = KeyLocation::UNSPECIFIED;
      const Key physical = physical_key_from_scancode(ks.scancode, &loc);
      if (ks.sym == SDLK_AC_BACK || physical == KEY_BACK) {
        // The phone's back button is a request, not a key.
        if (e.type == SDL_KEYDOWN && !e.key.repeat) OS::singleton().notify_go_back();
        return;
      }
      auto k = std::make_shared<InputEventKey>();
      k->physical_keycode = physical;
      k->keycode = key_from_sdl_keycode(ks.sym);
      if (k->keycode == KEY_NONE) k->keycode = physical;
      k->location = loc;
      k->pressed = e.type == SDL_KEYDOWN;
      k->echo = k->pressed && e.key.repeat != 0;
      set_modifiers(*k, ks.mod);
      if (k->keycode >= 32 && k->keycode < 127) {
        char32_t c = static_cast<char32_t>(k->keycode);
        const bool upper = k->shift_pressed != ((ks.mod & KMOD_CAPS) != 0);
        if (upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
        k->unicode = c;
      }
      input.parse_input_event(k);
      return;
    }
    case SDL_TEXTINPUT:
      input.parse_input_event(InputEventText::make(e.text.text));
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL's own mouse-from-touch copies: touch is emulated here, by Input.
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      const int button = button_from_sdl(e.button.button);
      if (button == MOUSE_NONE) return;
      const bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
      auto b = InputEventMouseButton::make(Vec2(e.button.x, e.button.y), button, pressed);
      int mask = input.get_mouse_button_mask();
      b->button_mask = pressed ? mask | mouse_button_mask(button) : mask & ~mouse_button_mask(button);
      b->double_click = pressed && e.button.clicks >= 2;
      set_modifiers(*b, static_cast<std::uint16_t>(SDL_GetModState()));
      input.parse_input_event(b);
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      auto m = InputEventMouseMotion::make(Vec2(e.motion.x, e.motion.y), Vec2(e.motion.xrel, e.motion.yrel),
                                           mask_from_sdl(e.motion.state));
      m->velocity = track(mouse_track_, m->relative, e.motion.timestamp);
      set_modifiers(*m, static_cast<std::uint16_t>(SDL_GetModState()));
      input.parse_input_event(m);
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      const float y = e.wheel.preciseY * flip, x = e.wheel.preciseX * flip;
      const Vec2 at(e.wheel.mouseX, e.wheel.mouseY);
      auto send = [&](int button, float amount) {
        for (bool pressed : {true, false}) {
          auto b = InputEventMouseButton::make(at, button, pressed);
          b->button_mask = input.get_mouse_button_mask() | (pressed ? mouse_button_mask(button) : 0);
          b->factor = amount;
          set_modifiers(*b, static_cast<std::uint16_t>(SDL_GetModState()));
          input.parse_input_event(b);
        }
      };
      if (y != 0.0f) send(y > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN, std::abs(y));
      if (x != 0.0f) send(x > 0 ? MOUSE_WHEEL_RIGHT : MOUSE_WHEEL_LEFT, std::abs(x));
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      const bool pressed = e.type == SDL_FINGERDOWN;
      int index = pressed ? take_finger_index(e.tfinger.fingerId) : finger_index(e.tfinger.fingerId);
      if (index < 0) return;  // a lift we never saw go down
      if (!pressed) fingers_.erase(e.tfinger.fingerId);
      finger_tracks_.erase(e.tfinger.fingerId);
      input.parse_input_event(InputEventScreenTouch::make(index, finger_position(e.tfinger.x, e.tfinger.y), pressed));
      return;
    }
    case SDL_FINGERMOTION: {
      const int index = finger_index(e.tfinger.fingerId);
      if (index < 0) return;
      const Vec2 rel = finger_position(e.tfinger.dx, e.tfinger.dy);
      auto d = InputEventScreenDrag::make(index, finger_position(e.tfinger.x, e.tfinger.y), rel);
      d->velocity = track(finger_tracks_[e.tfinger.fingerId], rel, e.tfinger.timestamp);
      input.parse_input_event(d);
      return;
    }
    case SDL_WINDOWEVENT: {
      Window* w = window();
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (w) w->notify_resized(e.window.data1, e.window.data2);
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (w) w->notify_focus(true);
          OS::singleton().notify_focus(true);
          return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (w) w->notify_focus(false);
          // Keys let go while another window had the focus would otherwise stay held.
          input.release_pressed_events();
          fingers_.clear();
          finger_tracks_.clear();
          OS::singleton().notify_focus(false);
          return;
        default:
          return;
      }
    }
    case SDL_APP_WILLENTERBACKGROUND:
      OS::singleton().notify_paused();
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      OS::singleton().notify_resumed();
      return;
    case SDL_APP_LOWMEMORY:
      OS::singleton().notify_low_memory();
      return;
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      request_close();
      return;
    default:
      return;
  }
}

}  // namespace eng
