/*
 * Places interface rectangles from anchors and offsets, keeps them no smaller than their minimum
 * size, and handles focus, event delivery, theme lookup and container sorting. Position, size,
 * anchor and offset setters store their values and call update_rect, which passes a changed size
 * down to child controls through apply_rect. Minimum size changes travel upwards:
 * update_minimum_size tells a parent Container, which queues a sort and does the same for its own
 * parent. Queued sorts wait in a file-wide list until flush_layout runs them, so placement inside
 * containers is settled only after that call.
 */
#include "engine/ui/control.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/container.h"
#include "engine/ui/gui.h"

namespace eng {
namespace {

Ref<Control> g_focus;
// Set only while deliver_gui_input runs and null otherwise, which is how accept_event knows
// whether there is an event to mark.
const GuiEvent* g_current_event = nullptr;
std::vector<Ref<Container>> g_pending_sorts;

struct PresetAnchors {
  float l, t, r, b;
};

// Point presets give equal anchors on an axis and wide presets give 0 and 1. axis_offsets tells
// the two apart by that equality, and 0, 0.5 and 1 are exact as floats.
PresetAnchors anchors_of(LayoutPreset p) {
  switch (p) {
    case LayoutPreset::TOP_LEFT: return {0, 0, 0, 0};
    case LayoutPreset::TOP_RIGHT: return {1, 0, 1, 0};
    case LayoutPreset::BOTTOM_LEFT: return {0, 1, 0, 1};
    case LayoutPreset::BOTTOM_RIGHT: return {1, 1, 1, 1};
    case LayoutPreset::CENTER_LEFT: return {0, 0.5f, 0, 0.5f};
    case LayoutPreset::CENTER_TOP: return {0.5f, 0, 0.5f, 0};
    case LayoutPreset::CENTER_RIGHT: return {1, 0.5f, 1, 0.5f};
    case LayoutPreset::CENTER_BOTTOM: return {0.5f, 1, 0.5f, 1};
    case LayoutPreset::CENTER: return {0.5f, 0.5f, 0.5f, 0.5f};
    case LayoutPreset::LEFT_WIDE: return {0, 0, 0, 1};
    case LayoutPreset::TOP_WIDE: return {0, 0, 1, 0};
    case LayoutPreset::RIGHT_WIDE: return {1, 0, 1, 1};
    case LayoutPreset::BOTTOM_WIDE: return {0, 1, 1, 1};
    case LayoutPreset::VCENTER_WIDE: return {0.5f, 0, 0.5f, 1};
    case LayoutPreset::HCENTER_WIDE: return {0, 0.5f, 1, 0.5f};
    case LayoutPreset::FULL_RECT: return {0, 0, 1, 1};
  }
  return {0, 0, 0, 0};
}

// Offsets along one axis for an anchor pair, a size and a margin from the anchored edge.
void axis_offsets(float a0, float a1, float size, float margin, float& o0, float& o1) {
  // Equal anchors fix a point, so the size decides the second edge. At anchor 1 with size 100 and
  // margin 10 the offsets are -110 and -10.
  if (a0 == a1) {
    if (a0 <= 0.0f) {
      o0 = margin;
      o1 = margin + size;
    } else if (a0 >= 1.0f) {
      o0 = -margin - size;
      o1 = -margin;
    } else {
      // Between the edges the margin is not used. The floor keeps the begin offset on a whole
      // pixel: size 101 gives -50 and 51.
      o0 = -std::floor(size * 0.5f);
      o1 = o0 + size;
    }
  } else {
    // Different anchors stretch with the parent, so the size is ignored and the margin insets both
    // edges.
    o0 = margin;
    o1 = -margin;
  }
}

}  // namespace

Vec2 root_area_size() {
  if (Gui* g = Gui::current()) return g->get_visible_rect().size;
  return Vec2(Gui::DESIGN_WIDTH, Gui::DESIGN_HEIGHT);
}

Control* get_focus_owner() { return g_focus.get(); }

Control::Control() = default;

Control::~Control() {
  // Focus is dropped without notify_focus: the derived parts are already destroyed here, so their
  // hooks could no longer run.
  if (g_focus.get() == this) g_focus.reset();
}

// --- geometry ----------------------------------------------------------------------------------

Vec2 Control::get_parent_area_size() const {
  // Only the direct parent counts. Under a plain Node the control is anchored to the root area,
  // even if a Control sits higher up.
  if (auto* p = dynamic_cast<Control*>(get_parent())) return p->size_;
  return root_area_size();
}

void Control::update_rect() {
  // apply_rect runs resize hooks and signals that may call back into this control. The guard ends
  // that recursion; anchors or offsets stored by such a call take effect at the next update.
  if (in_update_) return;
  in_update_ = true;
  Vec2 P = get_parent_area_size();
  float l = anchor_[SIDE_LEFT] * P.x + offset_[SIDE_LEFT];
  float t = anchor_[SIDE_TOP] * P.y + offset_[SIDE_TOP];
  float r = anchor_[SIDE_RIGHT] * P.x + offset_[SIDE_RIGHT];
  float b = anchor_[SIDE_BOTTOM] * P.y + offset_[SIDE_BOTTOM];
  Vec2 pos(l, t), size(r - l, b - t);
  Vec2 min = get_combined_minimum_size();
  // The minimum wins over the offsets, and the grow direction picks the edge that stays put. With
  // width 50 and minimum 80, BEGIN moves the left edge by -30, BOTH by -15, and END leaves it. The
  // offsets are not changed.
  if (min.x > size.x) {
    if (grow_h_ == GrowDirection::BEGIN) pos.x += size.x - min.x;
    if (grow_h_ == GrowDirection::BOTH) pos.x += 0.5f * (size.x - min.x);
    size.x = min.x;
  }
  if (min.y > size.y) {
    if (grow_v_ == GrowDirection::BEGIN) pos.y += size.y - min.y;
    if (grow_v_ == GrowDirection::BOTH) pos.y += 0.5f * (size.y - min.y);
    size.y = min.y;
  }
  apply_rect(pos, size);
  in_update_ = false;
}

void Control::apply_rect(Vec2 pos, Vec2 size) {
  bool size_changed = size != size_;
  pos_ = pos;
  size_ = size;
  // Children are anchored to this control's size, not its position, so a plain move needs no work
  // below. Both fields are stored first because the hooks and child updates read the new size.
  if (!size_changed) return;
  queue_redraw();
  _resized();
  resized.emit();
  for (Node* c : get_children())
    if (auto* cc = dynamic_cast<Control*>(c)) cc->update_rect();
}

// Inverse of the edge formula in update_rect, for the current anchors. With a parent 800 wide,
// anchor 0.5 and a wanted left edge of 100, the offset becomes -300.
void Control::compute_offsets_for(Vec2 pos, Vec2 size) {
  Vec2 P = get_parent_area_size();
  offset_[SIDE_LEFT] = pos.x - anchor_[SIDE_LEFT] * P.x;
  offset_[SIDE_TOP] = pos.y - anchor_[SIDE_TOP] * P.y;
  offset_[SIDE_RIGHT] = pos.x + size.x - anchor_[SIDE_RIGHT] * P.x;
  offset_[SIDE_BOTTOM] = pos.y + size.y - anchor_[SIDE_BOTTOM] * P.y;
}

void Control::set_position(Vec2 p) {
  // The current size goes into the offsets as well, including any growth up to the minimum.
  compute_offsets_for(p, size_);
  update_rect();
}

void Control::set_size(Vec2 s) {
  compute_offsets_for(pos_, s);
  update_rect();
}

void Control::set_global_position(Vec2 p) {
  Transform2D parent_xf;
  if (CanvasItem* pi = get_parent_item()) parent_xf = pi->get_global_transform();
  set_position(parent_xf.affine_inverse().xform(p));
}

Vec2 Control::get_global_position() const { return get_global_transform().origin; }

Rect2 Control::get_global_rect() const { return get_global_transform().xform_rect(Rect2(Vec2(0), size_)); }

Transform2D Control::get_transform() const {
  if (rotation_ == 0 && scale_ == Vec2(1)) return Transform2D::translation(pos_);
  // Rotation and scale act around the pivot, which stays at pos_ + pivot_. With pivot (50, 50) and
  // scale 2 the origin lands at pos_ - (50, 50).
  Transform2D t = Transform2D::from_trs(pos_ + pivot_, rotation_, scale_);
  return t * Transform2D::translation(-pivot_);
}

void Control::set_anchor(Side side, float a, bool keep_offset, bool push_opposite) {
  Vec2 P = get_parent_area_size();
  float range = (side == SIDE_LEFT || side == SIDE_RIGHT) ? P.x : P.y;
  // Relies on the sides being numbered left, top, right, bottom from 0, the order used to fill
  // anchor_ and offset_ too.
  int opp = (side + 2) % 4;
  // Both edges are recorded before any anchor changes, so that the offsets can be rebuilt to leave
  // them where they are.
  float prev = offset_[side] + anchor_[side] * range;
  float prev_opp = offset_[opp] + anchor_[opp] * range;
  anchor_[side] = a;
  bool begin_side = side == SIDE_LEFT || side == SIDE_TOP;
  // Begin anchors may not pass end anchors. Either the opposite anchor is pushed along or the new
  // value stops at it.
  if ((begin_side && anchor_[side] > anchor_[opp]) || (!begin_side && anchor_[side] < anchor_[opp])) {
    if (push_opposite)
      anchor_[opp] = anchor_[side];
    else
      anchor_[side] = anchor_[opp];
  }
  if (!keep_offset) {
    // With range 800, moving a left anchor from 0 to 0.5 at offset 100 gives 100 - 400 = -300, the
    // same edge in pixels.
    offset_[side] = prev - anchor_[side] * range;
    if (push_opposite) offset_[opp] = prev_opp - anchor_[opp] * range;
  }
  update_rect();
}

void Control::set_offset(Side side, float v) {
  offset_[side] = v;
  update_rect();
}

void Control::set_anchors_preset(LayoutPreset preset, bool keep_offsets) {
  PresetAnchors a = anchors_of(preset);
  // set_anchor may push the right or bottom anchor here, but the later calls set those to the
  // preset's values, which are never below the begin ones.
  set_anchor(SIDE_LEFT, a.l, keep_offsets);
  set_anchor(SIDE_TOP, a.t, keep_offsets);
  set_anchor(SIDE_RIGHT, a.r, keep_offsets);
  set_anchor(SIDE_BOTTOM, a.b, keep_offsets);
}

// Computes offsets as if the preset's anchors were in place but does not set them, so the anchors
// should already match.
void Control::set_offsets_preset(LayoutPreset preset, LayoutPresetMode mode, int margin) {
  PresetAnchors a = anchors_of(preset);
  Vec2 min = get_combined_minimum_size();
  Vec2 s = size_;
  // Each KEEP mode keeps the named dimension and takes the other from the minimum; KEEP_SIZE
  // changes neither.
  if (mode == LayoutPresetMode::MINSIZE || mode == LayoutPresetMode::KEEP_HEIGHT) s.x = min.x;
  if (mode == LayoutPresetMode::MINSIZE || mode == LayoutPresetMode::KEEP_WIDTH) s.y = min.y;
  axis_offsets(a.l, a.r, s.x, float(margin), offset_[SIDE_LEFT], offset_[SIDE_RIGHT]);
  axis_offsets(a.t, a.b, s.y, float(margin), offset_[SIDE_TOP], offset_[SIDE_BOTTOM]);
  update_rect();
}

void Control::set_anchors_and_offsets_preset(LayoutPreset preset, LayoutPresetMode mode, int margin) {
  PresetAnchors a = anchors_of(preset);
  // Written directly rather than through set_anchor, so no update runs in between and size_ is
  // still the old size that the KEEP modes need.
  anchor_ = {a.l, a.t, a.r, a.b};
  set_offsets_preset(preset, mode, margin);
}

void Control::set_h_grow_direction(GrowDirection d) {
  grow_h_ = d;
  update_rect();
}

void Control::set_v_grow_direction(GrowDirection d) {
  grow_v_ = d;
  update_rect();
}

// --- minimum size --------------------------------------------------------------------------------

Vec2 Control::get_combined_minimum_size() const { return glm::max(custom_min_, get_minimum_size()); }

void Control::set_custom_minimum_size(Vec2 s) {
  custom_min_ = s;
  update_minimum_size();
}

void Control::notify_parent_min_changed() {
  // The climb goes on through update_minimum_size for as long as each parent is a Container, and
  // ends at the first that is not.
  if (auto* c = dynamic_cast<Container*>(get_parent())) {
    c->queue_sort();
    c->update_minimum_size();
  }
}

void Control::update_minimum_size() {
  minimum_size_changed.emit();
  // Re-placed from anchors and offsets either way: a control that grew to an old, larger minimum
  // goes back to the size its offsets give once the minimum shrinks.
  update_rect();
  notify_parent_min_changed();
}

void Control::set_h_size_flags(int f) {
  size_flags_h_ = f;
  size_flags_changed.emit();
  notify_parent_min_changed();
}

void Control::set_v_size_flags(int f) {
  size_flags_v_ = f;
  size_flags_changed.emit();
  notify_parent_min_changed();
}

void Control::set_stretch_ratio(float r) {
  stretch_ratio_ = r;
  notify_parent_min_changed();
}

// --- tree ------------------------------------------------------------------------------------------

void Control::_enter_tree() {
  CanvasItem::_enter_tree();
  update_rect();
}

void Control::_exit_tree() {
  // Focus is released and the GUI told before the base class handles the exit.
  if (g_focus.get() == this) release_focus();
  if (Gui* g = Gui::current()) g->control_leaving(this);
  CanvasItem::_exit_tree();
}

void Control::_visibility_changed() {
  // Containers leave hidden children out: the parent places the others again.
  if (!is_visible() && has_focus()) release_focus();
  if (is_visible()) update_rect();
  notify_parent_min_changed();
}

void Control::_children_changed() {
  for (Node* c : get_children())
    if (auto* cc = dynamic_cast<Control*>(c)) cc->update_rect();
}

// --- input and focus ----------------------------------------------------------------------------------

void Control::set_focus_mode(FocusMode m) {
  focus_mode_ = m;
  if (m == FocusMode::NONE && has_focus()) release_focus();
}

void Control::grab_focus() {
  if (focus_mode_ == FocusMode::NONE) return;
  Control* old = g_focus.get();
  if (old == this) return;
  // The new owner is stored before either control is notified, so handlers of the old one already
  // see has_focus() as false.
  g_focus.reset(this);
  if (old) old->notify_focus(false);
  notify_focus(true);
}

void Control::release_focus() {
  if (g_focus.get() != this) return;
  g_focus.reset();
  notify_focus(false);
}

bool Control::has_focus() const { return g_focus.get() == this; }

void Control::accept_event() {
  // Can be written through a const pointer because accepted is a mutable member.
  if (g_current_event) g_current_event->accepted = true;
}

void Control::deliver_gui_input(const GuiEvent& e) {
  // Delivery can nest when a handler delivers another event; restoring the previous pointer lets
  // the outer handler still accept its own.
  const GuiEvent* prev = g_current_event;
  g_current_event = &e;
  Ref<Control> self(this);
  _gui_input(e);
  // A handler may have freed the control (taken it out of the tree at once).
  if (self.valid()) gui_input.emit(e);
  g_current_event = prev;
}

void Control::notify_mouse(bool entered) {
  // Stored before the hook and signals, so is_hovered() is already right inside them.
  hovered_ = entered;
  _mouse_hover(entered);
  if (entered)
    mouse_entered.emit();
  else
    mouse_exited.emit();
}

void Control::notify_focus(bool gained) {
  queue_redraw();
  _focus_changed(gained);
  if (gained)
    focus_entered.emit();
  else
    focus_exited.emit();
}

// --- looks ---------------------------------------------------------------------------------------------

void Control::add_theme_stylebox_override(const std::string& n, StyleBoxPtr s) {
  overrides_.styles[n] = std::move(s);
  queue_redraw();
  update_minimum_size();
}
void Control::add_theme_color_override(const std::string& n, const Color& c) {
  overrides_.colors[n] = c;
  queue_redraw();
}
void Control::add_theme_constant_override(const std::string& n, int v) {
  overrides_.constants[n] = v;
  queue_redraw();
  update_minimum_size();
  // update_minimum_size queues a sort for the parent only. A container must also place its own
  // children again, since a constant may alter the layout inside it.
  if (auto* c = dynamic_cast<Container*>(this)) c->queue_sort();
}
void Control::add_theme_font_size_override(const std::string& n, int v) {
  overrides_.font_sizes[n] = v;
  queue_redraw();
  update_minimum_size();
}
void Control::add_theme_font_override(const std::string& n, FontPtr f) {
  overrides_.fonts[n] = std::move(f);
  queue_redraw();
  update_minimum_size();
}
void Control::remove_theme_overrides() {
  overrides_ = {};
  queue_redraw();
  update_minimum_size();
}

namespace {

// Walks the themes from `c` up to the top of its control tree.
// Controls that were given a theme (never decremented: a rough gate that spares the walk up
// the tree for the many screens that use the default theme only).
int g_themed_controls = 0;

// Calls f on each theme from c upwards until it returns true, which means the value was found. The
// walk ends at the first ancestor that is not a Control, so themes above a plain Node have no
// effect.
template <class F>
bool in_themes(const Control* c, F&& f) {
  if (g_themed_controls == 0) return false;
  for (const Node* n = c; n; n = n->get_parent()) {
    auto* ctl = dynamic_cast<const Control*>(n);
    if (!ctl) break;
    if (ctl->get_theme() && f(*ctl->get_theme())) return true;
  }
  return false;
}

// A theme reaches every control below through in_themes, so fonts and style boxes, and with them
// minimum sizes, may change in the whole subtree.
void redraw_tree(Control* c) {
  c->queue_redraw();
  c->update_minimum_size();
  for (Node* n : c->get_children())
    if (auto* k = dynamic_cast<Control*>(n)) redraw_tree(k);
}

}  // namespace

void Control::set_theme(ThemePtr t) {
  // Counted before redraw_tree runs, because the size queries it causes would otherwise skip the
  // new theme at the gate in in_themes.
  if (t) g_themed_controls++;
  theme_ = std::move(t);
  redraw_tree(this);
}

StyleBoxPtr Control::get_theme_stylebox(const std::string& n) const {
  if (auto it = overrides_.styles.find(n); it != overrides_.styles.end()) return it->second;
  StyleBoxPtr s;
  // Ancestor themes are asked with this control's own theme_type(), not that of the control
  // holding the theme.
  if (in_themes(this, [&](const Theme& t) { return t.find_stylebox(theme_type(), n, s); })) return s;
  return Theme::get_default().get_stylebox(theme_type(), n);
}
Color Control::get_theme_color(const std::string& n, const Color& fallback) const {
  if (auto it = overrides_.colors.find(n); it != overrides_.colors.end()) return it->second;
  Color c;
  if (in_themes(this, [&](const Theme& t) { return t.find_color(theme_type(), n, c); })) return c;
  return Theme::get_default().get_color(theme_type(), n, fallback);
}
int Control::get_theme_constant(const std::string& n, int fallback) const {
  if (auto it = overrides_.constants.find(n); it != overrides_.constants.end()) return it->second;
  int v = 0;
  if (in_themes(this, [&](const Theme& t) { return t.find_constant(theme_type(), n, v); })) return v;
  return Theme::get_default().get_constant(theme_type(), n, fallback);
}
int Control::get_theme_font_size(const std::string& n) const {
  if (auto it = overrides_.font_sizes.find(n); it != overrides_.font_sizes.end()) return it->second;
  int v = 0;
  if (in_themes(this, [&](const Theme& t) {
        if (t.find_font_size(theme_type(), n, v)) return true;
        // A theme's general size answers for names it lacks, and so hides themes further up: a
        // near theme with default size 18 wins over a specific 24 above it. The default theme is
        // left to the final lookup.
        if (&t != &Theme::get_default() && t.default_font_size > 0) {
          v = t.default_font_size;
          return true;
        }
        return false;
      }))
    return v;
  return Theme::get_default().get_font_size(theme_type(), n);
}
FontPtr Control::get_theme_font(const std::string& n) const {
  // A null font override counts as not set, whereas a null style box override is returned as it
  // is.
  if (auto it = overrides_.fonts.find(n); it != overrides_.fonts.end() && it->second) return it->second;
  FontPtr f;
  if (in_themes(this, [&](const Theme& t) {
        if (t.find_font(theme_type(), n, f)) return true;
        // A theme without a default font returns false here, and the walk goes on.
        f = t.default_font;
        return f != nullptr;
      }))
    return f;
  return Theme::get_default().get_font(theme_type(), n);
}

Json Control::get_extra(const std::string& key, const Json& fallback) const {
  auto it = extras_.find(key);
  return it == extras_.end() ? fallback : it->second;
}

// --- containers -------------------------------------------------------------------------------------

Container::Container() { set_mouse_filter(MouseFilter::PASS); }
Container::~Container() = default;

void Container::queue_sort() {
  // The flag keeps a container from being listed again while its sort is pending, however many
  // children change.
  if (sort_queued_) return;
  sort_queued_ = true;
  g_pending_sorts.push_back(Ref<Container>(this));
}

void Container::sort_now() {
  // Cleared first, so that a change made during the sort can queue the container again for the
  // next round.
  sort_queued_ = false;
  pre_sort_children.emit();
  _sort_children();
  sort_children.emit();
}

void Container::_children_changed() {
  Control::_children_changed();
  queue_sort();
  update_minimum_size();
}

// Direct children only; hidden ones and nodes that are not controls get no place in the layout.
std::vector<Control*> Container::get_sortable_children() const {
  std::vector<Control*> out;
  for (Node* n : get_children())
    if (auto* c = dynamic_cast<Control*>(n); c && c->is_visible()) out.push_back(c);
  return out;
}

void Container::fit_child_in_rect(Control* c, const Rect2& rect) {
  Vec2 min = c->get_combined_minimum_size();
  Rect2 r = rect;
  // Without SIZE_FILL the child gets its minimum, capped at the slot, and flags choose where it
  // sits. In a slot of 100 with minimum 31, centre moves it by 34 and end by 69. update_rect still
  // grows a child whose minimum exceeds the slot.
  auto place = [&](int flags, float& pos, float& size, float minv) {
    if (flags & SIZE_FILL) return;
    float s = std::min(minv, size);
    if (flags & SIZE_SHRINK_CENTER)
      pos += std::floor((size - s) * 0.5f);
    else if (flags & SIZE_SHRINK_END)
      pos += size - s;
    size = s;
  };
  place(c->size_flags_h_, r.position.x, r.size.x, min.x);
  place(c->size_flags_v_, r.position.y, r.size.y, min.y);
  // With all anchors at 0 the offsets are plain pixel edges in the container's space.
  c->anchor_ = {0, 0, 0, 0};
  c->offset_ = {r.position.x, r.position.y, r.end().x, r.end().y};
  c->update_rect();
}

// Ignores the child's size flags, unlike fit_child_in_rect, though the minimum size still applies
// in update_rect.
void Container::set_child_rect(Control* c, const Rect2& r) {
  c->anchor_ = {0, 0, 0, 0};
  c->offset_ = {r.position.x, r.position.y, r.end().x, r.end().y};
  c->update_rect();
}

void flush_layout() {
  // Sorting may queue more sorts (a child container resized, a wrapped label's height changed);
  // a bounded number of rounds settles any sane layout.
  for (int round = 0; round < 16 && !g_pending_sorts.empty(); ++round) {
    std::vector<Ref<Container>> batch;
    // Swapped out so that sorts queued during this round go to a fresh list instead of changing
    // the one being read. What is left after the last round waits for the next call.
    batch.swap(g_pending_sorts);
    std::vector<std::pair<int, Container*>> live;
    for (auto& r : batch) {
      // Skips containers that were freed or have been sorted since they were queued.
      if (Container* c = r.get(); c && c->sort_queued_) {
        int depth = 0;
        for (Node* n = c->get_parent(); n; n = n->get_parent()) ++depth;
        live.push_back({depth, c});
      }
    }
    // Parents go first because their sort sets the size that a child container then divides among
    // its own children.
    std::stable_sort(live.begin(), live.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [d, c] : live)
      if (c->sort_queued_) c->sort_now();
  }
}

}  // namespace eng
