/*
 * Turns presses, drags, wheel steps and arrow keys into a bounded, snapped value. Pointer
 * positions pass through value_at to set_value, which snaps them and emits only if the result
 * differs; _draw maps the value back to a position through get_as_ratio. The drag state lives from
 * press to release.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace eng {

HSlider::HSlider() { set_focus_mode(FocusMode::ALL); }

// Steps count from min_, not from zero: with min 5 and step 10, 22 becomes 25. The second clamp is
// needed because rounding can overshoot: in 0 to 10 with step 4, 10 rounds to 12 and is cut back
// to 10. A max_ below min_ pins the value to min_.
double HSlider::snapped(double v) const {
  v = std::clamp(v, min_, std::max(min_, max_));
  if (step_ > 0) v = min_ + std::round((v - min_) / step_) * step_;
  return std::clamp(v, min_, std::max(min_, max_));
}

void HSlider::set_min(double v) {
  min_ = v;
  // Fits the old value to the new bound, which emits value_changed if it moves.
  set_value(value_);
  queue_redraw();
}
void HSlider::set_max(double v) {
  max_ = v;
  set_value(value_);
  queue_redraw();
}
void HSlider::set_step(double v) {
  // Zero turns snapping off; negative steps count as zero.
  step_ = std::max(0.0, v);
  set_value(value_);
}

void HSlider::set_value_no_signal(double v) {
  value_ = snapped(v);
  queue_redraw();
}

void HSlider::set_value(double v) {
  double nv = snapped(v);
  // Compared after snapping, so moves within one step emit nothing.
  if (nv == value_) return;
  value_ = nv;
  queue_redraw();
  value_changed.emit(value_);
}

double HSlider::get_as_ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0; }

Vec2 HSlider::get_minimum_size() const {
  float track = 4;
  if (auto s = get_theme_stylebox("slider")) track = std::max(track, s->get_minimum_size().y);
  return Vec2(grabber_size_.x, std::max(track, grabber_size_.y));
}

// The grabber's centre can't reach the ends: at width 220 with a grabber of 20, x = 110 gives (110
// - 10) / 200 = 0.5. The floor of 1 avoids dividing by zero in a narrow control.
double HSlider::value_at(float x) const {
  float usable = std::max(1.0f, get_size().x - grabber_size_.x);
  double ratio = std::clamp((x - grabber_size_.x * 0.5f) / usable, 0.0f, 1.0f);
  return min_ + ratio * (max_ - min_);
}

void HSlider::_gui_input(const GuiEvent& e) {
  if (!editable_) return;
  bool press = (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) || e.type == GuiEvent::TOUCH;
  if (press) {
    if (e.pressed) {
      dragging_ = true;
      // Kept so that drag_ended can report whether the whole drag changed the value.
      drag_start_value_ = value_;
      drag_started.emit();
      set_value(value_at(e.position.x));
    } else if (dragging_) {
      dragging_ = false;
      // A canceled release still ends the drag but leaves the value from the last motion.
      if (!e.canceled) set_value(value_at(e.position.x));
      drag_ended.emit(value_ != drag_start_value_);
    }
    accept_event();
  } else if ((e.type == GuiEvent::MOUSE_MOTION || e.type == GuiEvent::DRAG) && dragging_) {
    set_value(value_at(e.position.x));
    accept_event();
  } else if (e.type == GuiEvent::MOUSE_BUTTON && e.pressed &&
             (e.button == MOUSE_BUTTON_WHEEL_UP || e.button == MOUSE_BUTTON_WHEEL_DOWN)) {
    // Without a step, one notch moves a twentieth of the range, 5 for 0 to 100.
    double st = step_ > 0 ? step_ : (max_ - min_) / 20;
    set_value(value_ + (e.button == MOUSE_BUTTON_WHEEL_UP ? st : -st));
    accept_event();
  } else if (e.type == GuiEvent::KEY && e.pressed && (e.keycode == GUI_KEY_LEFT || e.keycode == GUI_KEY_RIGHT)) {
    double st = step_ > 0 ? step_ : (max_ - min_) / 20;
    set_value(value_ + (e.keycode == GUI_KEY_RIGHT ? st : -st));
    accept_event();
  }
}

void HSlider::_draw() {
  Vec2 s = get_size();
  float track_h = 4;
  StyleBoxPtr track = get_theme_stylebox("slider");
  if (track) track_h = std::max(track_h, track->get_minimum_size().y);
  float ty = std::floor((s.y - track_h) * 0.5f);
  Rect2 tr(0, ty, s.x, track_h);
  if (track) draw_style_box(*track, tr);
  // The grabber's left edge, the reverse of value_at; the filled part ends at the grabber's
  // centre.
  float gx = float(get_as_ratio()) * std::max(0.0f, s.x - grabber_size_.x);
  if (auto fill = get_theme_stylebox("grabber_area")) draw_style_box(*fill, Rect2(0, ty, gx + grabber_size_.x * 0.5f, track_h));
  Rect2 gr(gx, std::floor((s.y - grabber_size_.y) * 0.5f), grabber_size_.x, grabber_size_.y);
  if (auto g = get_theme_stylebox("grabber")) draw_style_box(*g, gr);
}

}  // namespace eng
