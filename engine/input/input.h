#pragma once
// The input state of the process and the one path every event takes. parse_input_event updates
// what is held (keys by physical code, mouse buttons, touches, actions), hands the event to the
// current scene tree (SceneTree::push_input: _input, the GUI, _unhandled_input) and then the
// events emulated from it: touch 0 from the left mouse button on desktop, and the left mouse
// button from touch 0 on phones. Real events (the event pump) and events made by code (the
// developer harness, tests: the inject_* helpers) are treated alike.
//
// "Just pressed" and "just released" hold during the tree frame in which the event arrived.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/input/input_events.h"
#include "engine/input/input_map.h"

namespace eng {

class SceneTree;

class Input {
 public:
  enum class MouseMode {
    VISIBLE,   // shown and free
    HIDDEN,    // free but not drawn
    CAPTURED,  // hidden, held in the window, only relative motion reported (mouse look)
    CONFINED,  // shown, kept inside the window
  };

  static Input& singleton();

  // --- the event path ------------------------------------------------------------------------
  // Events fed while another is being delivered wait until it has been.
  // They go to the current scene tree (SceneTree::current()), when there is one.
  void parse_input_event(const InputEventPtr& event);

  // Synthetic events (flagged `synthetic`) through the same path, with the modifiers and buttons
  // now held filled in.
  void inject_key(Key physical_key, bool pressed, bool echo = false);
  void inject_mouse_button(Vec2 position, int button, bool pressed);
  void inject_mouse_motion(Vec2 position, Vec2 relative);
  void inject_mouse_wheel(Vec2 position, float notches);  // positive is away from the user
  void inject_touch(int index, Vec2 position, bool pressed);
  void inject_drag(int index, Vec2 position, Vec2 relative);
  void inject_text(const std::string& text);
  void inject_action(const std::string& action, bool pressed, float strength = 1.0f);

  // Presses or releases an action's state directly (no event reaches the tree).
  void action_press(const std::string& action, float strength = 1.0f);
  void action_release(const std::string& action);

  // --- what is held --------------------------------------------------------------------------
  bool is_action_pressed(const std::string& action) const;
  bool is_action_just_pressed(const std::string& action) const;
  bool is_action_just_released(const std::string& action) const;
  // 0..1, 0 below the action's dead zone.
  float get_action_strength(const std::string& action) const;
  float get_action_raw_strength(const std::string& action) const;
  // positive − negative strength.
  float get_axis(const std::string& negative, const std::string& positive) const;
  // (x, y) from four actions, at most length 1.
  Vec2 get_vector(const std::string& neg_x, const std::string& pos_x, const std::string& neg_y,
                  const std::string& pos_y) const;

  bool is_physical_key_pressed(Key key) const;
  bool is_key_pressed(Key key) const;  // by layout meaning
  bool is_mouse_button_pressed(int button) const;
  int get_mouse_button_mask() const { return mouse_mask_; }
  Vec2 get_mouse_position() const { return mouse_position_; }
  bool is_touch_pressed(int index) const { return touches_.count(index) != 0; }
  // Any key, mouse button or touch held down now.
  bool is_anything_pressed() const { return !keys_.empty() || mouse_mask_ != 0 || !touches_.empty(); }
  std::optional<Vec2> get_touch_position(int index) const;
  std::vector<int> get_pressed_touches() const;

  // --- pointer -------------------------------------------------------------------------------
  void set_mouse_mode(MouseMode mode);
  MouseMode get_mouse_mode() const { return mouse_mode_; }
  // Desktop: a left-button press, drag and release also arrive as touch 0 (on by default).
  void set_emulate_touch_from_mouse(bool on) { emulate_touch_ = on; }
  bool is_emulating_touch_from_mouse() const { return emulate_touch_; }
  // Phones: touch 0 also arrives as the left mouse button (on by default).
  void set_emulate_mouse_from_touch(bool on) { emulate_mouse_ = on; }
  bool is_emulating_mouse_from_touch() const { return emulate_mouse_; }

  // Lets go of everything held (the window lost focus): a release event for every held key,
  // mouse button (canceled) and touch (canceled), and every action's state cleared.
  void release_pressed_events();

  // Forgets all state and restores the defaults (tests).
  void reset();

  Signal<MouseMode> mouse_mode_changed;

 private:
  Input() = default;
  struct ActionState {
    // What holds the action pressed ("k" + key, "m" + button, "a" for action events), with
    // the strength each gives; the action is held while any is.
    std::map<std::string, float> sources;
    std::uint64_t pressed_frame = UINT64_MAX;
    std::uint64_t released_frame = UINT64_MAX;
  };
  struct Pending {
    InputEventPtr event;
    bool emulated;
  };

  std::uint64_t frame() const;
  SceneTree* tree() const;
  void deliver(const InputEventPtr& event, bool emulated);
  void update_state(const InputEvent& event);
  void update_actions(const InputEvent& event, const std::string& source);
  void set_action_source(const std::string& action, const std::string& source, float strength);
  void emulate_from(const InputEvent& event, std::vector<InputEventPtr>& out) const;
  void fill_modifiers(InputEventWithModifiers& e) const;
  void apply_mouse_mode();

  bool dispatching_ = false;
  std::vector<Pending> queue_;

  std::map<std::string, ActionState> actions_;
  std::map<Key, std::shared_ptr<InputEventKey>> keys_;  // held, by physical code
  std::map<int, Vec2> touches_;
  int mouse_mask_ = 0;
  Vec2 mouse_position_{0.0f};
  MouseMode mouse_mode_ = MouseMode::VISIBLE;
  bool emulate_touch_ = true;
  bool emulate_mouse_ = true;
};

}  // namespace eng
