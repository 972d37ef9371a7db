#pragma once
// Control: the base of every interface element. A rectangle placed by anchors (fractions of the
// parent's size) plus offsets (pixels), kept at least its minimum size, with pivot, scale,
// rotation, size flags for containers, a mouse filter and focus.
#include <array>
#include <map>
#include <string>

#include "engine/ui/canvas_item.h"
#include "engine/ui/gui_event.h"
#include "engine/ui/style_box.h"
#include "engine/ui/theme.h"

namespace eng {

enum class LayoutPreset {
  TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, CENTER_LEFT, CENTER_TOP, CENTER_RIGHT, CENTER_BOTTOM, CENTER,
  LEFT_WIDE, TOP_WIDE, RIGHT_WIDE, BOTTOM_WIDE, VCENTER_WIDE, HCENTER_WIDE, FULL_RECT
};
enum class LayoutPresetMode { MINSIZE, KEEP_WIDTH, KEEP_HEIGHT, KEEP_SIZE };
enum class GrowDirection { BEGIN, END, BOTH };
enum class MouseFilter { STOP, PASS, IGNORE };
enum class FocusMode { NONE, CLICK, ALL };

enum SizeFlags : int {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

class Container;

class Control : public CanvasItem {
 public:
  Control();
  ~Control() override;

  // --- anchors and offsets ------------------------------------------------------------------
  void set_anchor(Side side, float anchor, bool keep_offset = false, bool push_opposite = true);
  float get_anchor(Side side) const { return anchor_[side]; }
  void set_offset(Side side, float offset);
  float get_offset(Side side) const { return offset_[side]; }
  void set_anchors_preset(LayoutPreset preset, bool keep_offsets = false);
  void set_offsets_preset(LayoutPreset preset, LayoutPresetMode mode = LayoutPresetMode::MINSIZE, int margin = 0);
  void set_anchors_and_offsets_preset(LayoutPreset preset, LayoutPresetMode mode = LayoutPresetMode::MINSIZE,
                                      int margin = 0);
  void set_h_grow_direction(GrowDirection d);
  void set_v_grow_direction(GrowDirection d);
  GrowDirection get_h_grow_direction() const { return grow_h_; }
  GrowDirection get_v_grow_direction() const { return grow_v_; }

  // --- rectangle ------------------------------------------------------------------------------
  Vec2 get_position() const { return pos_; }
  Vec2 get_size() const { return size_; }
  Rect2 get_rect() const { return Rect2(pos_, size_); }
  // Keeps the anchors: the offsets move.
  void set_position(Vec2 p);
  void set_size(Vec2 s);
  void set_rect(const Rect2& r) {
    set_position(r.position);
    set_size(r.size);
  }
  void set_global_position(Vec2 p);
  Vec2 get_global_position() const;
  // The bounds in canvas (layer) space.
  Rect2 get_global_rect() const;
  Vec2 get_parent_area_size() const;
  void set_pivot_offset(Vec2 p) { pivot_ = p; }
  Vec2 get_pivot_offset() const { return pivot_; }
  void set_scale(Vec2 s) { scale_ = s; }
  Vec2 get_scale() const { return scale_; }
  void set_rotation(float r) { rotation_ = r; }
  float get_rotation() const { return rotation_; }
  Transform2D get_transform() const override;

  // --- minimum size and container hints -------------------------------------------------------
  void set_custom_minimum_size(Vec2 s);
  Vec2 get_custom_minimum_size() const { return custom_min_; }
  // The content's own minimum (labels, buttons, containers override this).
  virtual Vec2 get_minimum_size() const { return Vec2(0); }
  // max(custom, content)
  Vec2 get_combined_minimum_size() const;
  // Content changed its minimum: parents re-sort, and this control grows if it is now too small.
  void update_minimum_size();
  void set_h_size_flags(int f);
  void set_v_size_flags(int f);
  int get_h_size_flags() const { return size_flags_h_; }
  int get_v_size_flags() const { return size_flags_v_; }
  void set_stretch_ratio(float r);
  float get_stretch_ratio() const { return stretch_ratio_; }

  // --- clipping, input, focus -------------------------------------------------------------------
  void set_clip_contents(bool on) { clip_contents_ = on; }
  bool is_clipping_contents() const { return clip_contents_; }
  void set_mouse_filter(MouseFilter f) { mouse_filter_ = f; }
  MouseFilter get_mouse_filter() const { return mouse_filter_; }
  void set_focus_mode(FocusMode m);
  FocusMode get_focus_mode() const { return focus_mode_; }
  void grab_focus();
  void release_focus();
  bool has_focus() const;
  // Whether a point in this control's space is inside it.
  virtual bool has_point(Vec2 local) const { return Rect2(Vec2(0), size_).has_point(local); }
  // Marks the event being delivered as handled (it goes no further).
  void accept_event();

  // --- looks ------------------------------------------------------------------------------------
  void add_theme_stylebox_override(const std::string& name, StyleBoxPtr s);
  void add_theme_color_override(const std::string& name, const Color& c);
  void add_theme_constant_override(const std::string& name, int v);
  void add_theme_font_size_override(const std::string& name, int v);
  void add_theme_font_override(const std::string& name, FontPtr f);
  void remove_theme_overrides();
  StyleBoxPtr get_theme_stylebox(const std::string& name) const;
  Color get_theme_color(const std::string& name, const Color& fallback = Color(1, 1, 1)) const;
  int get_theme_constant(const std::string& name, int fallback = 0) const;
  int get_theme_font_size(const std::string& name) const;
  FontPtr get_theme_font(const std::string& name) const;
  // A theme for this control and everything below it: looks are taken from the control's own
  // overrides, then the nearest theme up the tree that has them, then the default theme.
  void set_theme(ThemePtr t);
  const ThemePtr& get_theme() const { return theme_; }
  // The type name the theme looks things up under ("Button", "Label", ...).
  virtual std::string theme_type() const { return "Control"; }

  // --- string-keyed extras ------------------------------------------------------------------------
  void set_extra(const std::string& key, Json value) { extras_[key] = std::move(value); }
  Json get_extra(const std::string& key, const Json& fallback = Json()) const;
  bool has_extra(const std::string& key) const { return extras_.count(key) != 0; }

  // --- signals ----------------------------------------------------------------------------------
  Signal<> resized;
  Signal<> minimum_size_changed;
  Signal<> size_flags_changed;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<const GuiEvent&> gui_input;

  // Recomputes the rectangle from anchors and offsets against the parent's current size.
  void update_rect();

  // The GUI delivers events here (position already local).
  void deliver_gui_input(const GuiEvent& e);
  // Called by the GUI when the pointer enters / leaves, focus changes.
  void notify_mouse(bool entered);
  void notify_focus(bool gained);

 protected:
  virtual void _gui_input(const GuiEvent& e) {}
  virtual void _resized() {}
  virtual void _focus_changed(bool gained) {}
  virtual void _mouse_hover(bool entered) {}
  void _enter_tree() override;
  void _exit_tree() override;
  void _children_changed() override;
  void _visibility_changed() override;

  bool is_hovered() const { return hovered_; }

 private:
  friend class Container;
  void apply_rect(Vec2 pos, Vec2 size);
  void compute_offsets_for(Vec2 pos, Vec2 size);
  void notify_parent_min_changed();
  std::array<float, 4> anchor_{0, 0, 0, 0};
  std::array<float, 4> offset_{0, 0, 0, 0};
  GrowDirection grow_h_ = GrowDirection::END, grow_v_ = GrowDirection::END;
  Vec2 pos_{0, 0}, size_{0, 0};
  Vec2 pivot_{0, 0}, scale_{1, 1};
  float rotation_ = 0;
  Vec2 custom_min_{0, 0};
  int size_flags_h_ = SIZE_FILL, size_flags_v_ = SIZE_FILL;
  float stretch_ratio_ = 1;
  bool clip_contents_ = false;
  MouseFilter mouse_filter_ = MouseFilter::STOP;
  FocusMode focus_mode_ = FocusMode::NONE;
  bool hovered_ = false;
  bool in_update_ = false;
  ThemeOverrides overrides_;
  ThemePtr theme_;
  std::map<std::string, Json> extras_;
};

// The area controls at the root of a layer are anchored to: the GUI's visible rect when there is a
// GUI, else the 1280 x 720 design canvas.
Vec2 root_area_size();

// The control with the keyboard focus, or null.
Control* get_focus_owner();

// Runs every pending container sort (parents first) until the layout is settled. The GUI does
// this once a frame before drawing; tests call it after building a tree.
void flush_layout();

}  // namespace eng
