#pragma once
// The GUI: the 1280 x 720 design canvas widened to the window's aspect, the draw order of canvas
// layers and items, and input to controls (mouse, touch, focus, enter/exit, scroll drags).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/gui_event.h"

namespace eng {

class SceneTree;
class Window;

// One canvas item in draw order, with what the walk worked out for it.
struct CanvasDrawItem {
  CanvasItem* item = nullptr;
  Transform2D xform;          // item space to canvas space (layer transform included)
  glm::vec4 modulate{1.0f};   // inherited modulate times own modulate and self-modulate
  bool clipped = false;
  Rect2 clip;                 // canvas space
  int layer = 0;
  std::uint64_t layer_order = 0;
  int z = 0;
  std::size_t sequence = 0;
  bool over = false;          // the item's drawing over its children (drawn, never picked)
};

// Every visible canvas item under `root`, sorted for drawing (layer, then z, then tree order).
std::vector<CanvasDrawItem> collect_canvas_items(Node* root);
// Appends the items to a draw list; `to_target` maps canvas space to the list's pixels.
void build_draw_list(const std::vector<CanvasDrawItem>& items, const Transform2D& to_target, DrawList& out);

class Gui {
 public:
  static constexpr float DESIGN_WIDTH = 1280.0f;
  static constexpr float DESIGN_HEIGHT = 720.0f;

  // Installs itself as the tree's GUI input hook when given a tree.
  explicit Gui(SceneTree* tree = nullptr);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;
  // The most recently created live GUI.
  static Gui* current();

  // --- window and canvas ------------------------------------------------------------------------
  // Follows a window's size and uses its clipboard.
  void attach_window(Window* w);
  void set_window_size(int w, int h);
  Vec2 get_window_size() const { return window_size_; }
  // Window pixels per design unit.
  float get_content_scale() const { return scale_; }
  // The canvas in design units: 1280 x 720 widened (or heightened) to the window's aspect.
  Rect2 get_visible_rect() const { return Rect2(Vec2(0), visible_); }
  Vec2 window_to_canvas(Vec2 px) const { return px / scale_; }
  Signal<> size_changed;

  // Height in window pixels covered by the on-screen keyboard: the display's (0 on desktop)
  // unless set here (tests).
  void set_virtual_keyboard_height(int px) { vk_height_ = std::max(0, px); }
  int get_virtual_keyboard_height() const;
  // The part of the window free of notches and rounded corners, in window pixels: the
  // display's (the whole window on desktop) unless set here (tests).
  void set_safe_area(const Rect2& px) { safe_area_ = px; }
  Rect2 get_safe_area() const;
  std::string clipboard_get() const;
  void clipboard_set(const std::string& text);

  // --- frames -----------------------------------------------------------------------------------
  Node* get_root() const;
  void set_root(Node* root) { root_override_ = root; }
  // Settles layout (pending container sorts).
  void update();
  // The frame's draw list in window pixels.
  void build_draw_list(DrawList& out);

  // --- input ------------------------------------------------------------------------------------
  // Positions in window pixels. Returns true when a control consumed the event.
  bool input(const GuiEvent& e);
  // Every event, in canvas units, before any control sees it (a HUD listens to touches here).
  Signal<const GuiEvent&> event_seen;
  // Desktop: left-button presses and drags are also reported as touch 0 to `event_seen`. For a
  // GUI fed directly; events through the scene tree already bring Input's own touch 0 when it
  // emulates touch from the mouse, and this then adds nothing.
  bool emulate_touch_from_mouse = false;
  Control* get_hovered() const { return hovered_.get(); }
  Control* get_focus_owner() const;
  // Key events the focused control leaves: Tab / Shift+Tab move the focus to the next / previous
  // control with FocusMode::ALL on the same canvas layer. Without a focused control Tab is not
  // used (the game binds it).
  // True while a press is giving a control the focus (the press itself follows): a text field
  // then waits for the release before asking for the keyboard, so a press that turns into a
  // scroll drag brings no keyboard up.
  bool is_focusing_by_pointer() const { return pointer_focusing_; }
  // The control under a canvas point (mouse filter respected), or null.
  Control* pick(Vec2 canvas_pos);
  // A control leaving the tree loses hover, capture and touch focus.
  void control_leaving(Control* c);

 private:
  // The tree's hook. Input hands an emulated twin (touch 0 of a left click, the left button of
  // touch 0) to the tree right after the event it copies; controls act on the first of the pair
  // only, and the twin gets the same answer, so a click is neither acted on twice nor leaks to
  // unhandled input as a touch.
  bool tree_input(const InputEvent& ev);
  void tree_event_seen(const InputEvent& ev);
  GuiEvent to_canvas(const GuiEvent& raw) const;
  bool dispatch(const GuiEvent& e);
  // Tab and Shift+Tab: the next or previous control that takes keyboard focus.
  bool move_focus(bool forward);
  void focus_by_pointer(Control* c);
  bool deliver(Control* target, GuiEvent e, const Transform2D* xf_hint = nullptr);
  bool pointer_to_captured(Ref<Control>& cap, const GuiEvent& e, bool release);
  bool scroll_intercept(Ref<Control>& cap, const GuiEvent& e);
  void relayout_roots(Node* n);
  static void redraw_all(Node* n);
  Transform2D canvas_xform_of(Control* c) const;
  bool inside_clip(Control* c, Vec2 canvas_pos) const;

  SceneTree* tree_ = nullptr;
  std::uint64_t seen_connection_ = 0;
  // Nodes whose subtrees hold no canvas item or layer at all: the draw list's walk skips them
  // until the tree gains or loses a node (then it walks everything once more to learn them).
  // The flag is shared with the tree's handlers, which may outlive this object.
  std::unordered_set<const Node*> no_canvas_;
  std::shared_ptr<bool> tree_changed_ = std::make_shared<bool>(true);
  std::uint64_t added_connection_ = 0, removed_connection_ = 0;
  std::optional<GuiEvent> last_tree_event_;  // the tree's previous event, when it can have a twin
  bool last_tree_result_ = false;            // what the GUI answered for it
  bool twin_now_ = false;                    // the tree's current event is the twin of the previous
  bool twin_result_ = false;
  bool own_touch_emulation_ = true;
  bool pointer_focusing_ = false;
  Window* window_ = nullptr;
  Node* root_override_ = nullptr;
  Gui* previous_ = nullptr;
  Vec2 window_size_{DESIGN_WIDTH, DESIGN_HEIGHT};
  Vec2 visible_{DESIGN_WIDTH, DESIGN_HEIGHT};
  float scale_ = 1.0f;
  std::optional<int> vk_height_;
  std::optional<Rect2> safe_area_;
  std::string clipboard_;
  Ref<Control> hovered_;
  Ref<Control> mouse_capture_;
  int mouse_buttons_ = 0;
  std::map<int, Ref<Control>> touch_capture_;
  Vec2 last_mouse_{0, 0};
  std::vector<CanvasDrawItem> pick_items_;
};

}  // namespace eng
