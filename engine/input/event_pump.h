#pragma once
// Turns SDL's events into the engine's: keys, mouse, touch and text go through
// Input::parse_input_event; window size and focus go to the window; application life events
// (background, foreground, low memory, the phone's back button) to OS; a close request to the
// main loop. Installed as the main loop's before-frame hook, so input arrives before the frame
// that reacts to it.
#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/transform.h"

union SDL_Event;

namespace eng {

class MainLoop;
class Window;

class EventPump {
 public:
  // With no window, the main window (when one is open) gets the window events.
  explicit EventPump(Window* window = nullptr);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Polls at the start of every frame of `loop` for as long as this pump lives.
  void install(MainLoop& loop);
  // Handles every pending SDL event; returns how many there were.
  int poll();
  // Handles one SDL event.
  void handle(const SDL_Event& event);

  // The touch index a finger got (-1 when it is not down).
  int finger_index(std::int64_t finger_id) const;

 private:
  Window* window() const;
  Vec2 finger_position(float x, float y) const;
  int take_finger_index(std::int64_t finger_id);
  // Pixels per second from one pointer's motion, smoothed over a few events.
  struct Track {
    std::uint32_t last_ms = 0;
    Vec2 velocity{0.0f};
  };
  static Vec2 track(Track& t, Vec2 relative, std::uint32_t timestamp_ms);

  Window* window_;
  std::shared_ptr<bool> alive_;
  std::map<std::int64_t, int> fingers_;  // SDL finger id → touch index
  std::map<std::int64_t, Track> finger_tracks_;
  Track mouse_track_;
  bool mode_applied_ = false;
};

}  // namespace eng
