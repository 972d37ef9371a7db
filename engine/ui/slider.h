#pragma once
// A horizontal slider: a value between min and max, snapped to a step, dragged by its grabber or
// set by pressing the track. Styles: "slider" (track), "grabber_area" (the filled part),
// "grabber" (the knob).
#include "engine/ui/control.h"

namespace eng {

class HSlider : public Control {
 public:
  HSlider();
  std::string theme_type() const override { return "HSlider"; }

  void set_min(double v);
  void set_max(double v);
  void set_step(double v);
  void set_value(double v);                // emits value_changed when it changes
  void set_value_no_signal(double v);
  double get_min() const { return min_; }
  double get_max() const { return max_; }
  double get_step() const { return step_; }
  double get_value() const { return value_; }
  double get_as_ratio() const;
  void set_editable(bool on) { editable_ = on; }
  bool is_editable() const { return editable_; }
  void set_grabber_size(Vec2 s) {
    grabber_size_ = s;
    update_minimum_size();
  }

  Signal<double> value_changed;
  Signal<> drag_started;
  Signal<bool> drag_ended;  // whether the value changed

  Vec2 get_minimum_size() const override;

 protected:
  void _draw() override;
  void _gui_input(const GuiEvent& e) override;

 private:
  double snapped(double v) const;
  double value_at(float x) const;
  double min_ = 0, max_ = 100, step_ = 1, value_ = 0;
  bool editable_ = true;
  bool dragging_ = false;
  double drag_start_value_ = 0;
  Vec2 grabber_size_{20, 20};
};

}  // namespace eng
