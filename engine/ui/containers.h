#pragma once
// The standard containers: boxes, grid, margin, centre, panel, scroll and aspect ratio.
#include "engine/ui/container.h"

namespace eng {

enum class BoxAlignment { BEGIN, CENTER, END };

class BoxContainer : public Container {
 public:
  explicit BoxContainer(bool vertical) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  void set_alignment(BoxAlignment a) {
    alignment_ = a;
    queue_sort();
  }
  BoxAlignment get_alignment() const { return alignment_; }
  // Pixels between children ("separation" theme constant).
  void set_separation(int px) { add_theme_constant_override("separation", px); }
  int get_separation() const { return get_theme_constant("separation", 4); }
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;

 private:
  bool vertical_;
  BoxAlignment alignment_ = BoxAlignment::BEGIN;
};

class HBoxContainer : public BoxContainer {
 public:
  HBoxContainer() : BoxContainer(false) {}
  std::string theme_type() const override { return "HBoxContainer"; }
};

class VBoxContainer : public BoxContainer {
 public:
  VBoxContainer() : BoxContainer(true) {}
  std::string theme_type() const override { return "VBoxContainer"; }
};

class GridContainer : public Container {
 public:
  void set_columns(int c) {
    columns_ = std::max(1, c);
    queue_sort();
    update_minimum_size();
  }
  int get_columns() const { return columns_; }
  std::string theme_type() const override { return "GridContainer"; }
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;

 private:
  void measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
               std::vector<bool>& row_x) const;
  int columns_ = 1;
};

// Insets children by the "margin_left/top/right/bottom" constants.
class MarginContainer : public Container {
 public:
  void set_margins(int l, int t, int r, int b);
  void set_margin_all(int m) { set_margins(m, m, m, m); }
  std::string theme_type() const override { return "MarginContainer"; }
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;
};

// Centres children at their minimum size (or puts their centre at the top-left corner).
class CenterContainer : public Container {
 public:
  bool use_top_left = false;
  std::string theme_type() const override { return "CenterContainer"; }
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;
};

// Draws the "panel" style box and fits children inside its content margins.
class PanelContainer : public Container {
 public:
  std::string theme_type() const override { return "PanelContainer"; }
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;
  void _draw() override;
};

enum class ScrollMode { DISABLED, AUTO, SHOW_ALWAYS, SHOW_NEVER };

// Scrolls one content child. Dragging by touch or mouse scrolls once the pointer has moved
// SCROLL_DEADZONE pixels; until then the press belongs to the control under it. Thin bars over
// the content's edges show where the view is: always with SHOW_ALWAYS, while the content
// overflows with AUTO, never with SHOW_NEVER (still scrolling) or DISABLED. They take no room
// from the content; the mouse can drag a bar by its grabber or jump along its track, fingers
// scroll by dragging the content. Looks: "grabber" (and an optional "scroll" track)
// style boxes, "bar_width" and "bar_margin" constants.
class ScrollContainer : public Container {
 public:
  static constexpr float SCROLL_DEADZONE = 14.0f;
  ScrollContainer();
  std::string theme_type() const override { return "ScrollContainer"; }

  ScrollMode horizontal_scroll_mode = ScrollMode::AUTO;
  ScrollMode vertical_scroll_mode = ScrollMode::AUTO;
  void set_h_scroll(float v);
  void set_v_scroll(float v);
  float get_h_scroll() const { return scroll_.x; }
  float get_v_scroll() const { return scroll_.y; }
  Vec2 get_max_scroll() const;
  // Scrolls the least needed to show `c` (a descendant of the content).
  void ensure_control_visible(Control* c);
  bool is_dragging() const { return dragging_; }
  Vec2 get_minimum_size() const override;
  // Whether the vertical (or horizontal) bar is drawn now, and where its grabber is.
  bool is_bar_shown(bool vertical) const;
  Rect2 get_grabber_rect(bool vertical) const;
  bool draws_over_children() const override { return true; }

  // Pointer events of descendants pass through here first (the GUI calls it). Returns true once
  // the pointer is taken over as a scroll drag.
  bool intercept_pointer(const GuiEvent& e);

  // A drag let go while moving keeps scrolling, slowing by `inertia_friction` (a fraction of the
  // speed lost per second, exponential) until it stops or meets an end. Off by default.
  bool inertia = false;
  float inertia_friction = 5.0f;
  Vec2 get_fling_velocity() const { return velocity_; }

  Signal<> scroll_started;
  Signal<> scroll_ended;

 protected:
  void _sort_children() override;
  void _gui_input(const GuiEvent& e) override;
  void _process(double delta) override;
  void _draw_over() override;

 private:
  Control* content() const;
  void place_content();
  Rect2 track_rect(bool vertical) const;
  Vec2 canvas_to_local(Vec2 canvas) const;
  void bar_drag_to(Vec2 canvas);
  int bar_axis_ = -1;    // 1 vertical, 0 horizontal: the bar the mouse holds
  float bar_grab_ = 0;   // where along the grabber it was taken
  void clamp_scroll();
  void scroll_to(Vec2 s);
  Vec2 velocity_{0, 0};     // canvas units per second: of the drag, then of the fling
  Vec2 drag_moved_{0, 0};   // scroll moved by the drag since the last frame
  bool flinging_ = false;
  Vec2 scroll_{0, 0};
  bool pressing_ = false;
  bool dragging_ = false;
  int pointer_ = -1;  // touch index, or -1 for the mouse
  Vec2 press_pos_{0, 0};
  Vec2 press_scroll_{0, 0};
};

// Places children in lines that wrap at the container's width (horizontal flow) or height
// (vertical flow), like words in a paragraph: chips, badges, tag lists. Children keep their
// minimum size along the line; expanding ones share what a line leaves over. Separations are the
// "h_separation" and "v_separation" constants.
class FlowContainer : public Container {
 public:
  explicit FlowContainer(bool vertical) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  void set_alignment(BoxAlignment a) {
    alignment_ = a;
    queue_sort();
  }
  int get_line_count() const;
  // Wider than its widest child; as tall as its lines at the current width (horizontal flow).
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;

 private:
  struct Line {
    std::vector<Control*> kids;
    float along = 0;   // sum of minimums plus separations
    float across = 0;  // the tallest child
  };
  std::vector<Line> make_lines(float limit) const;
  bool vertical_;
  BoxAlignment alignment_ = BoxAlignment::BEGIN;
};

class HFlowContainer : public FlowContainer {
 public:
  HFlowContainer() : FlowContainer(false) {}
  std::string theme_type() const override { return "HFlowContainer"; }
};

class VFlowContainer : public FlowContainer {
 public:
  VFlowContainer() : FlowContainer(true) {}
  std::string theme_type() const override { return "VFlowContainer"; }
};

// Keeps children at a width:height ratio inside the container.
class AspectRatioContainer : public Container {
 public:
  float ratio = 1.0f;
  enum class Stretch { WIDTH_CONTROLS_HEIGHT, HEIGHT_CONTROLS_WIDTH, FIT, COVER } stretch = Stretch::FIT;
  Vec2 get_minimum_size() const override;

 protected:
  void _sort_children() override;
};

}  // namespace eng
