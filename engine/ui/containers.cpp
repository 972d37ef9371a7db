/*
 * Measures and places the children of the UI containers. A container's minimum size is built from
 * its children's combined minimums, and its sort divides the real size among them; both must use
 * the same separations, margins and style boxes, or children would not fit the room that was asked
 * for. ScrollContainer adds state on top: drags, bar moves, the wheel and flings all change
 * scroll_, clamp it, then put the content at the negative offset. While a drag runs,
 * intercept_pointer adds up its movement and _process turns that into the speed of a later fling.
 */
#include "engine/ui/containers.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas_layer.h"

namespace eng {

// --- boxes ----------------------------------------------------------------------------------------

Vec2 BoxContainer::get_minimum_size() const {
  auto kids = get_sortable_children();
  float along = 0, across = 0;
  for (Control* c : kids) {
    Vec2 m = c->get_combined_minimum_size();
    along += vertical_ ? m.y : m.x;
    across = std::max(across, vertical_ ? m.x : m.y);
  }
  // Separations lie only between children, so a single child adds none. The test also keeps size()
  // - 1 from wrapping round when there are no children.
  if (kids.size() > 1) along += float(get_separation()) * float(kids.size() - 1);
  return vertical_ ? Vec2(across, along) : Vec2(along, across);
}

// Works in axis and cross terms so that one routine serves both directions: first minimums, then
// the sharing among expanding children, then alignment, then placement.
void BoxContainer::_sort_children() {
  auto kids = get_sortable_children();
  if (kids.empty()) return;
  const float sep = float(get_separation());
  const Vec2 sz = get_size();
  const float axis = vertical_ ? sz.y : sz.x, cross = vertical_ ? sz.x : sz.y;
  const std::size_t n = kids.size();
  std::vector<float> mins(n), finals(n);
  std::vector<bool> expand(n);
  // Room for expanding children: the axis without the gaps, less the minimum of each child that
  // does not expand. It can go negative when the box is too small; shares then fall below the
  // minimums and the children overflow at minimum size.
  float avail = axis - sep * float(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 m = kids[i]->get_combined_minimum_size();
    mins[i] = vertical_ ? m.y : m.x;
    int flags = vertical_ ? kids[i]->get_v_size_flags() : kids[i]->get_h_size_flags();
    expand[i] = (flags & SIZE_EXPAND) != 0;
    finals[i] = mins[i];
    if (!expand[i]) avail -= mins[i];
  }
  // Expanding children share what is left by their stretch ratios; one whose share would be
  // below its minimum keeps its minimum and leaves the sharing.
  bool any_expand = false;
  // Each child that drops out changes both the room and the ratio total, so the sharing starts
  // again after every drop and ends after at most one pass per child plus one. With 300 px,
  // separation 4, a fixed child of 50 and two equal expanders with minimums 200 and 20, avail is
  // 242 and each share 121. The first keeps its 200, avail becomes 42, and the second pass gives
  // the other 42: 50 + 200 + 42 + 8 = 300.
  for (bool changed = true; changed;) {
    changed = false;
    float ratio_total = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (expand[i]) ratio_total += std::max(0.0f, kids[i]->get_stretch_ratio());
    // Reset on each pass, so it ends up false when the last expander has dropped out and alignment
    // may then apply.
    any_expand = false;
    for (std::size_t i = 0; i < n && !changed; ++i) {
      if (!expand[i]) continue;
      any_expand = true;
      float share = ratio_total > 0 ? avail * kids[i]->get_stretch_ratio() / ratio_total : 0;
      if (share < mins[i]) {
        expand[i] = false;
        avail -= mins[i];
        finals[i] = mins[i];
        changed = true;
      } else {
        finals[i] = share;
      }
    }
  }
  float used = sep * float(n - 1);
  for (float f : finals) used += f;
  float start = 0;
  // Alignment matters only when nobody takes the spare room. An overfull box starts at 0 whatever
  // its alignment, so the overflow is at the far end.
  if (!any_expand && used < axis) {
    if (alignment_ == BoxAlignment::CENTER) start = std::floor((axis - used) * 0.5f);
    if (alignment_ == BoxAlignment::END) start = axis - used;
  }
  float acc = start;
  for (std::size_t i = 0; i < n; ++i) {
    // Rounds the two edges rather than the size, so fractions do not add up along the row. Three
    // shares of 33.33 without separation get edges 0, 33, 67 and 100, thus widths 33, 34 and 33.
    float a = std::round(acc), b = std::round(acc + finals[i]);
    Rect2 r = vertical_ ? Rect2(0, a, cross, b - a) : Rect2(a, 0, b - a, cross);
    fit_child_in_rect(kids[i], r);
    acc += finals[i] + sep;
  }
}

// --- grid -------------------------------------------------------------------------------------------

void GridContainer::measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
                            std::vector<bool>& row_x) const {
  auto kids = get_sortable_children();
  int cols = std::max(1, columns_);
  // Rounds up so that a part-filled last row counts: 7 children in 3 columns give (7 + 2) / 3 = 3
  // rows.
  int rows = int((kids.size() + cols - 1) / cols);
  // Columns that no child reaches are left out, so 2 children in a 3-column grid are measured as 2
  // columns with one gap.
  col_w.assign(std::size_t(std::min<int>(cols, int(kids.size()))), 0);
  row_h.assign(std::size_t(rows), 0);
  col_x.assign(col_w.size(), false);
  row_x.assign(row_h.size(), false);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    int c = int(i) % cols, r = int(i) / cols;
    Vec2 m = kids[i]->get_combined_minimum_size();
    col_w[c] = std::max(col_w[c], m.x);
    row_h[r] = std::max(row_h[r], m.y);
    // One expanding child is enough to make its whole column, or below its whole row, expand.
    if (kids[i]->get_h_size_flags() & SIZE_EXPAND) col_x[c] = true;
    if (kids[i]->get_v_size_flags() & SIZE_EXPAND) row_x[r] = true;
  }
}

Vec2 GridContainer::get_minimum_size() const {
  std::vector<float> cw, rh;
  std::vector<bool> cx, rx;
  measure(cw, rh, cx, rx);
  float hs = float(get_theme_constant("h_separation", 4)), vs = float(get_theme_constant("v_separation", 4));
  Vec2 s(0);
  for (float w : cw) s.x += w;
  for (float h : rh) s.y += h;
  if (cw.size() > 1) s.x += hs * float(cw.size() - 1);
  if (rh.size() > 1) s.y += vs * float(rh.size() - 1);
  return s;
}

void GridContainer::_sort_children() {
  std::vector<float> cw, rh;
  std::vector<bool> cx, rx;
  measure(cw, rh, cx, rx);
  if (cw.empty()) return;
  float hs = float(get_theme_constant("h_separation", 4)), vs = float(get_theme_constant("v_separation", 4));
  // Grows the expanding lines in place until the sizes fill `total`. With no such line, or no
  // spare room, the minimums stay as they are.
  auto spread = [](std::vector<float>& sizes, const std::vector<bool>& ex, float total) {
    float used = 0;
    int count = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      used += sizes[i];
      if (ex[i]) ++count;
    }
    if (count == 0 || total <= used) return;
    // Expanding lines end up the same size where their minimums allow.
    float left = total - used;
    std::vector<bool> grow = ex;
    for (int guard = 0; guard < 8; ++guard) {
      // The pool starts from the spare room alone and adds the sizes of lines still growing; the
      // others are already paid for in `used`. For minimums 150, 20 and a fixed 30 in 250, left is
      // 50 and the first pass offers 220 / 2 = 110. The 150 line is above that and drops out, and
      // the second pass gives the other 50 + 20 = 70, which makes 150 + 70 + 30 = 250.
      float pool = left;
      int k = 0;
      for (std::size_t i = 0; i < sizes.size(); ++i)
        if (grow[i]) {
          pool += sizes[i];
          ++k;
        }
      if (k == 0) return;
      float each = pool / float(k);
      bool redo = false;
      for (std::size_t i = 0; i < sizes.size(); ++i)
        if (grow[i] && sizes[i] > each) {
          grow[i] = false;
          redo = true;
        }
      if (redo) continue;
      for (std::size_t i = 0; i < sizes.size(); ++i)
        if (grow[i]) sizes[i] = each;
      return;
    }
  };
  // The gaps come off first, since spread knows only line sizes. The early return above guarantees
  // at least one column and one row here, so the size() - 1 terms cannot wrap.
  spread(cw, cx, get_size().x - hs * float(cw.size() - 1));
  spread(rh, rx, get_size().y - vs * float(rh.size() - 1));
  auto kids = get_sortable_children();
  int cols = std::max(1, columns_);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    int c = int(i) % cols, r = int(i) / cols;
    float x = 0, y = 0;
    for (int k = 0; k < c; ++k) x += cw[k] + hs;
    for (int k = 0; k < r; ++k) y += rh[k] + vs;
    fit_child_in_rect(kids[i], Rect2(x, y, cw[c], rh[r]));
  }
}

// --- margin, centre, panel ------------------------------------------------------------------------------

void MarginContainer::set_margins(int l, int t, int r, int b) {
  add_theme_constant_override("margin_left", l);
  add_theme_constant_override("margin_top", t);
  add_theme_constant_override("margin_right", r);
  add_theme_constant_override("margin_bottom", b);
}

Vec2 MarginContainer::get_minimum_size() const {
  Vec2 m(0);
  // Children share one rectangle and lie over each other, so the largest minimum on each axis
  // counts, not the sum.
  for (Control* c : get_sortable_children()) m = glm::max(m, c->get_combined_minimum_size());
  return m + Vec2(get_theme_constant("margin_left") + get_theme_constant("margin_right"),
                  get_theme_constant("margin_top") + get_theme_constant("margin_bottom"));
}

void MarginContainer::_sort_children() {
  float l = float(get_theme_constant("margin_left")), t = float(get_theme_constant("margin_top"));
  float r = float(get_theme_constant("margin_right")), b = float(get_theme_constant("margin_bottom"));
  Rect2 inner(l, t, get_size().x - l - r, get_size().y - t - b);
  for (Control* c : get_sortable_children()) fit_child_in_rect(c, inner);
}

Vec2 CenterContainer::get_minimum_size() const {
  // In this mode children hang around the corner, half of them outside the container, so they ask
  // for no room.
  if (use_top_left) return Vec2(0);
  Vec2 m(0);
  for (Control* c : get_sortable_children()) m = glm::max(m, c->get_combined_minimum_size());
  return m;
}

void CenterContainer::_sort_children() {
  for (Control* c : get_sortable_children()) {
    Vec2 m = c->get_combined_minimum_size();
    // Floors to whole pixels so children do not land on half ones: a 101 px child in 200 px starts
    // at 49. For the corner mode the half is floored before the sign is turned, which gives -50
    // and not -51.
    Vec2 p = use_top_left ? -glm::floor(m * 0.5f) : glm::floor((get_size() - m) * 0.5f);
    fit_child_in_rect(c, Rect2(p, m));
  }
}

Vec2 PanelContainer::get_minimum_size() const {
  Vec2 m(0);
  for (Control* c : get_sortable_children()) m = glm::max(m, c->get_combined_minimum_size());
  if (auto s = get_theme_stylebox("panel")) m += s->get_minimum_size();
  return m;
}

void PanelContainer::_sort_children() {
  Rect2 inner(Vec2(0), get_size());
  // The style box supplies the inset here and its minimum size in get_minimum_size; without a
  // "panel" box children fill the whole container.
  if (auto s = get_theme_stylebox("panel")) inner = s->content_rect(inner);
  for (Control* c : get_sortable_children()) fit_child_in_rect(c, inner);
}

void PanelContainer::_draw() {
  if (auto s = get_theme_stylebox("panel")) draw_style_box(*s, Rect2(Vec2(0), get_size()));
}

// --- scroll ---------------------------------------------------------------------------------------------

ScrollContainer::ScrollContainer() {
  // The content may be larger than the container and sit at negative offsets, so without clipping
  // it would draw over the neighbours.
  set_clip_contents(true);
  set_mouse_filter(MouseFilter::STOP);
}

Control* ScrollContainer::content() const {
  auto kids = get_sortable_children();
  return kids.empty() ? nullptr : kids.front();
}

// An axis that can scroll asks for nothing, which lets the container be smaller than its content.
// A disabled axis has to show the content whole and so passes its minimum on.
Vec2 ScrollContainer::get_minimum_size() const {
  Vec2 m(0);
  if (Control* c = content()) {
    Vec2 cm = c->get_combined_minimum_size();
    if (horizontal_scroll_mode == ScrollMode::DISABLED) m.x = cm.x;
    if (vertical_scroll_mode == ScrollMode::DISABLED) m.y = cm.y;
  }
  return m;
}

// Uses the content's placed size, not its minimum, so the result is current only once the content
// has been sorted. It is zero without content or where the content fits.
Vec2 ScrollContainer::get_max_scroll() const {
  Control* c = content();
  if (!c) return Vec2(0);
  return glm::max(Vec2(0), c->get_size() - get_size());
}

void ScrollContainer::clamp_scroll() {
  Vec2 mx = get_max_scroll();
  scroll_ = glm::clamp(scroll_, Vec2(0), mx);
  if (horizontal_scroll_mode == ScrollMode::DISABLED) scroll_.x = 0;
  if (vertical_scroll_mode == ScrollMode::DISABLED) scroll_.y = 0;
}

void ScrollContainer::_sort_children() {
  Control* c = content();
  if (!c) return;
  Vec2 m = c->get_combined_minimum_size();
  Vec2 s = get_size();
  // A scrolling axis gives the content at least the view's size, so short content still fills it.
  // The new extent is also what bounds the scroll below, because get_max_scroll would still see
  // the old size. With a view of 300 and a minimum of 1000 the limit is 700, and an old scroll of
  // 800 is pulled back to it.
  Vec2 cs(horizontal_scroll_mode == ScrollMode::DISABLED ? s.x : std::max(m.x, s.x),
          vertical_scroll_mode == ScrollMode::DISABLED ? s.y : std::max(m.y, s.y));
  // The content is placed by its flags only across a disabled axis; along a scrolling axis it
  // takes its full (minimum or larger) extent.
  Vec2 maxs = glm::max(Vec2(0), cs - s);
  scroll_ = glm::clamp(scroll_, Vec2(0), maxs);
  set_child_rect(c, Rect2(-scroll_, cs));
  queue_redraw();  // the bars follow
  // Any other children are ignored, as a scroll view shows one content.
}

// Scrolling only moves the content, without a new sort. Callers clamp first, so that the content
// never shows past its end.
void ScrollContainer::place_content() {
  if (Control* c = content()) c->set_position(-scroll_);
  queue_redraw();
}

bool ScrollContainer::is_bar_shown(bool vertical) const {
  ScrollMode m = vertical ? vertical_scroll_mode : horizontal_scroll_mode;
  if (m == ScrollMode::SHOW_ALWAYS) return true;
  if (m != ScrollMode::AUTO) return false;
  // Half a pixel of slack keeps a bar from appearing for an overflow that is only a fraction.
  Vec2 mx = get_max_scroll();
  return (vertical ? mx.y : mx.x) > 0.5f;
}

Rect2 ScrollContainer::track_rect(bool vertical) const {
  const float w = float(std::max(1, get_theme_constant("bar_width", 6)));
  const float m = float(std::max(0, get_theme_constant("bar_margin", 2)));
  const Vec2 s = get_size();
  // With both bars the corner is left to neither.
  const float corner = is_bar_shown(!vertical) ? w + m : 0;
  // In a 200 x 100 container with width 6, margin 2 and both bars shown, the vertical track is at
  // x 192, y 2 and is 100 - 4 - 8 = 88 long. It ends at 90, above the horizontal bar, which starts
  // at 92.
  if (vertical) return Rect2(s.x - w - m, m, w, std::max(0.0f, s.y - 2 * m - corner));
  return Rect2(m, s.y - w - m, std::max(0.0f, s.x - 2 * m - corner), w);
}

Rect2 ScrollContainer::get_grabber_rect(bool vertical) const {
  Rect2 t = track_rect(vertical);
  const int ax = vertical ? 1 : 0;
  Control* c = content();
  const float view = get_size()[ax];
  const float total = c ? std::max(c->get_size()[ax], view) : view;
  const float track = t.size[ax];
  // The grabber takes the same part of the track as the view takes of the content, but at least
  // three bar widths so that it can be grabbed, and at most the track. For a view of 300, content
  // of 1200 and a track of 296 it is 74 long. At scroll 450 of 900 it has moved half of the free
  // 222, which is 111.
  const float len = std::min(track, std::max(t.size[1 - ax] * 3, total > 0 ? track * view / total : track));
  const float mx = get_max_scroll()[ax];
  const float at = mx > 0 ? (track - len) * std::clamp(scroll_[ax] / mx, 0.0f, 1.0f) : 0;
  Rect2 g = t;
  g.position[ax] += at;
  g.size[ax] = len;
  return g;
}

void ScrollContainer::_draw_over() {
  for (bool vertical : {true, false}) {
    if (!is_bar_shown(vertical)) continue;
    if (StyleBoxPtr track = get_theme_stylebox("scroll")) draw_style_box(*track, track_rect(vertical));
    Rect2 g = get_grabber_rect(vertical);
    if (StyleBoxPtr grab = get_theme_stylebox("grabber"))
      draw_style_box(*grab, g);
    else
      draw_rect(g, get_theme_color("grabber_color", Color(1, 1, 1, 0.35f)));
  }
}

void ScrollContainer::set_h_scroll(float v) {
  scroll_.x = v;
  clamp_scroll();
  place_content();
}

void ScrollContainer::set_v_scroll(float v) {
  scroll_.y = v;
  clamp_scroll();
  place_content();
}

// Compares the target with the visible window from scroll_ to scroll_ + view and moves only the
// edge that is passed. A row at 500, 40 high, in a 300 px view at scroll 0 gives 540 - 300 = 240.
// When the target starts before the window, its start wins even if its end is also outside.
void ScrollContainer::ensure_control_visible(Control* target) {
  Control* c = content();
  if (!c || !target || !c->is_ancestor_of(target)) return;
  // The target's rect in the content's space.
  Transform2D xf = Transform2D();
  // Stops below the content itself: the content's position holds -scroll_, and including it would
  // make the rectangle depend on the current scroll.
  for (Control* n = target; n && n != c; n = dynamic_cast<Control*>(n->get_parent())) xf = n->get_transform() * xf;
  Rect2 r = xf.xform_rect(Rect2(Vec2(0), target->get_size()));
  Vec2 s = scroll_;
  Vec2 view = get_size();
  if (r.position.y < s.y) s.y = r.position.y;
  else if (r.end().y > s.y + view.y) s.y = r.end().y - view.y;
  if (r.position.x < s.x) s.x = r.position.x;
  else if (r.end().x > s.x + view.x) s.x = r.end().x - view.x;
  scroll_ = s;
  clamp_scroll();
  place_content();
}

// Builds the transform from local to canvas space, with the layer's own transform outermost, and
// inverts it. Bar hits and drags therefore work in the same space as track_rect.
Vec2 ScrollContainer::canvas_to_local(Vec2 canvas) const {
  Transform2D xf = get_global_transform();
  if (CanvasLayer* l = get_canvas_layer()) xf = l->get_transform() * xf;
  return xf.affine_inverse().xform(canvas);
}

// The reverse of get_grabber_rect: the grabber's place in its free track becomes a part of the
// maximum scroll. With 222 px free and a maximum of 900, a grabber start of 111 gives scroll 450.
void ScrollContainer::bar_drag_to(Vec2 canvas) {
  const int ax = bar_axis_;
  const Rect2 t = track_rect(ax == 1);
  const float len = get_grabber_rect(ax == 1).size[ax];
  const float room = t.size[ax] - len;
  const float mx = get_max_scroll()[ax];
  // A bar that is always shown may have nothing to scroll or no free track; this also keeps the
  // division below from being by zero.
  if (room <= 0 || mx <= 0) return;
  // The grabber keeps the point where it was taken under the pointer.
  const float at = canvas_to_local(canvas)[ax] - t.position[ax] - bar_grab_;
  Vec2 s = scroll_;
  s[ax] = std::clamp(at / room, 0.0f, 1.0f) * mx;
  scroll_to(s);
}

// Handles three cases in order: a bar already held, a mouse press on a bar, then a press that may
// turn into a content drag. Returning false leaves the event to the control under the pointer.
bool ScrollContainer::intercept_pointer(const GuiEvent& e) {
  bool press = (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) || e.type == GuiEvent::TOUCH;
  int id = e.type == GuiEvent::TOUCH || e.type == GuiEvent::DRAG ? e.index : -1;
  // The mouse may take a shown bar by its grabber (or jump there on its track). Fingers never
  // do: a thin bar at the edge would steal taps from the rows under it.
  if (bar_axis_ >= 0) {
    if (e.type == GuiEvent::MOUSE_MOTION) {
      bar_drag_to(e.global_position);
      return true;
    }
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT && !e.pressed) {
      bar_axis_ = -1;
      pressing_ = dragging_ = false;
      return true;
    }
    return false;
  }
  if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT && e.pressed && !pressing_) {
    const Vec2 local = canvas_to_local(e.global_position);
    for (bool vertical : {true, false}) {
      // The track is widened by 2 px on each side to make a thin bar easier to hit. The vertical
      // bar is tried first.
      if (!is_bar_shown(vertical) || !track_rect(vertical).grow(2).has_point(local)) continue;
      const int ax = vertical ? 1 : 0;
      Rect2 g = get_grabber_rect(vertical);
      bar_axis_ = ax;
      // Off the grabber: it jumps to centre on the pointer, then follows it.
      bar_grab_ = g.grow(2).has_point(local) ? local[ax] - g.position[ax] : g.size[ax] * 0.5f;
      if (!g.grow(2).has_point(local)) bar_drag_to(e.global_position);
      flinging_ = false;
      velocity_ = Vec2(0);
      // Both flags are set at once, since a held bar needs no dead zone. is_dragging then reports
      // true, and _process does not fling.
      pressing_ = dragging_ = true;
      pointer_ = -1;
      return true;
    }
  }
  if (press) {
    // pressing_ belongs to the first pointer. A second finger fails this test, and its release
    // fails the id test below, so it can neither restart nor end the drag.
    if (e.pressed && !pressing_) {
      // A touch stops a fling.
      flinging_ = false;
      velocity_ = Vec2(0);
      drag_moved_ = Vec2(0);
      pressing_ = true;
      dragging_ = false;
      pointer_ = id;
      press_pos_ = e.global_position;
      press_scroll_ = scroll_;
    } else if (!e.pressed && pressing_ && id == pointer_) {
      pressing_ = false;
      // Only a press that became a drag keeps its release. A plain tap falls through to false and
      // stays with the control under it.
      if (dragging_) {
        dragging_ = false;
        flinging_ = inertia && glm::length(velocity_) > 1.0f;
        if (!flinging_) velocity_ = Vec2(0);
        scroll_ended.emit();
        return true;
      }
    }
    return false;
  }
  bool move = (e.type == GuiEvent::MOUSE_MOTION && pointer_ == -1 && (e.button_mask & 1)) ||
              (e.type == GuiEvent::DRAG && id == pointer_);
  if (!move || !pressing_) return false;
  Vec2 d = e.global_position - press_pos_;
  // Only an axis with something to scroll claims the drag: a sideways drag on a slider in a
  // list that scrolls up and down stays the slider's.
  const Vec2 mx = get_max_scroll();
  // Dropped before the dead zone is measured, so movement along an axis that cannot scroll never
  // starts a drag.
  if (horizontal_scroll_mode == ScrollMode::DISABLED || mx.x <= 0) d.x = 0;
  if (vertical_scroll_mode == ScrollMode::DISABLED || mx.y <= 0) d.y = 0;
  if (!dragging_) {
    if (glm::length(d) < SCROLL_DEADZONE) return false;
    dragging_ = true;
    // Scrolling starts from where the pointer is now, so the content does not jump.
    press_pos_ = e.global_position;
    d = Vec2(0);
    scroll_started.emit();
  }
  // Canvas-space movement to this container's space (undo its scale).
  Vec2 k = get_global_transform().get_scale();
  Vec2 before = scroll_;
  // Counted from the start of the drag, not from the last event, so clamping at an end does not
  // lose track of the pointer. At scale 2, a 40 px drag scrolls by 20. The lower bound avoids
  // dividing by a zero scale.
  scroll_ = press_scroll_ - d / glm::max(k, Vec2(1e-4f));
  clamp_scroll();
  // Adds what really moved after clamping, so pulling against an end builds up no fling speed.
  // Several events in one frame are summed until _process reads them.
  drag_moved_ += scroll_ - before;
  place_content();
  return true;
}

void ScrollContainer::scroll_to(Vec2 s) {
  scroll_ = s;
  clamp_scroll();
  place_content();
}

void ScrollContainer::_process(double delta) {
  if (delta <= 0) return;
  const float dt = float(delta);
  // Runs on frames without movement too: each one halves the speed, so a pointer that rests before
  // letting go hardly flings.
  if (dragging_) {
    // The drag's speed, smoothed over a few frames, is what a release hands to the fling.
    velocity_ = glm::mix(velocity_, drag_moved_ / dt, 0.5f);
    drag_moved_ = Vec2(0);
    return;
  }
  if (!flinging_) return;
  Vec2 before = scroll_;
  scroll_to(scroll_ + velocity_ * dt);
  // Exponential decay by elapsed time, so the slowing does not depend on the frame rate. At
  // friction 5 a speed of 1000 falls to the stop limit of 5 in about ln(200) / 5 = 1.06 seconds.
  velocity_ *= std::exp(-std::max(0.0f, inertia_friction) * dt);
  // Stops at an end, or once it is too slow to see.
  if (scroll_ == before || glm::length(velocity_) < 5.0f) {
    flinging_ = false;
    velocity_ = Vec2(0);
  }
}

void ScrollContainer::_gui_input(const GuiEvent& e) {
  if (e.type != GuiEvent::MOUSE_BUTTON || !e.pressed || !is_wheel_button(e.button)) return;
  const Vec2 mx = get_max_scroll();
  // Room to scroll matters as well as the mode, so a wheel turn can go sideways when the vertical
  // axis has nothing to move.
  const bool can_v = vertical_scroll_mode != ScrollMode::DISABLED && mx.y > 0;
  const bool can_h = horizontal_scroll_mode != ScrollMode::DISABLED && mx.x > 0;
  bool sideways = e.button == MOUSE_BUTTON_WHEEL_LEFT || e.button == MOUSE_BUTTON_WHEEL_RIGHT;
  // The vertical wheel turns a row that can only scroll sideways (a tab bar), and Shift turns
  // any row sideways.
  if (!sideways && can_h && (e.shift || !can_v)) sideways = true;
  const bool back = e.button == MOUSE_BUTTON_WHEEL_UP || e.button == MOUSE_BUTTON_WHEEL_LEFT;
  // An event without a positive factor counts as one full notch.
  const float notches = e.factor > 0 ? e.factor : 1.0f;
  const Vec2 before = scroll_;
  if (sideways) {
    // A notch moves an eighth of the view but at least 40 px: 50 for a view of 400, and 40 for one
    // of 200.
    float step = std::max(40.0f, get_size().x / 8.0f) * notches;
    set_h_scroll(scroll_.x + (back ? -step : step));
  } else {
    float step = std::max(40.0f, get_size().y / 8.0f) * notches;
    set_v_scroll(scroll_.y + (back ? -step : step));
  }
  // At an end the turn goes on to an outer scroll view.
  if (scroll_ != before) accept_event();
}

// --- aspect ratio -------------------------------------------------------------------------------------------

Vec2 AspectRatioContainer::get_minimum_size() const {
  Vec2 m(0);
  for (Control* c : get_sortable_children()) m = glm::max(m, c->get_combined_minimum_size());
  return m;
}

void AspectRatioContainer::_sort_children() {
  Vec2 s = get_size();
  // Keeps the divisions by the ratio below from being by zero.
  float r = std::max(ratio, 1e-4f);
  Vec2 cs = s;
  switch (stretch) {
    case Stretch::WIDTH_CONTROLS_HEIGHT: cs = Vec2(s.x, s.x / r); break;
    case Stretch::HEIGHT_CONTROLS_WIDTH: cs = Vec2(s.y * r, s.y); break;
    // Compares the container's shape with the wanted one. At 400 x 200 and ratio 1 the container
    // is too wide, so FIT takes the height and gives 200 x 200; COVER takes the width and gives
    // 400 x 400, which overhangs by 100 above and below.
    case Stretch::FIT: cs = (s.x / s.y > r) ? Vec2(s.y * r, s.y) : Vec2(s.x, s.x / r); break;
    case Stretch::COVER: cs = (s.x / s.y > r) ? Vec2(s.x, s.x / r) : Vec2(s.y * r, s.y); break;
  }
  for (Control* c : get_sortable_children()) {
    Vec2 m = c->get_combined_minimum_size();
    // A child's minimum goes before the ratio, so a child with a large minimum may leave the
    // wanted shape; it is still centred.
    Vec2 sz = glm::max(cs, m);
    fit_child_in_rect(c, Rect2(glm::floor((s - sz) * 0.5f), sz));
  }
}

}  // namespace eng

// --- flow -----------------------------------------------------------------------------------------------

namespace eng {

// Fills lines greedily in child order. With limit 100 and separation 4, widths 40, 40 and 30 give
// 84 for the first two; the third would make 118, so it opens a new line.
std::vector<FlowContainer::Line> FlowContainer::make_lines(float limit) const {
  const float sep_along = float(get_theme_constant(vertical_ ? "v_separation" : "h_separation", 4));
  std::vector<Line> lines;
  for (Control* c : get_sortable_children()) {
    Vec2 m = c->get_combined_minimum_size();
    float a = vertical_ ? m.y : m.x, x = vertical_ ? m.x : m.y;
    // Only a line that already has a child can be too full, so a child longer than the limit gets
    // a line of its own instead of an endless run of empty ones.
    if (lines.empty() || (!lines.back().kids.empty() && lines.back().along + sep_along + a > limit)) lines.emplace_back();
    Line& l = lines.back();
    l.along += (l.kids.empty() ? 0 : sep_along) + a;
    l.across = std::max(l.across, x);
    l.kids.push_back(c);
  }
  return lines;
}

// Wraps afresh at the current size, so the count follows a resize even before the next sort.
int FlowContainer::get_line_count() const {
  Vec2 s = get_size();
  return int(make_lines(vertical_ ? s.y : s.x).size());
}

Vec2 FlowContainer::get_minimum_size() const {
  const float sep_across = float(get_theme_constant(vertical_ ? "h_separation" : "v_separation", 4));
  float widest = 0;
  for (Control* c : get_sortable_children()) {
    Vec2 m = c->get_combined_minimum_size();
    widest = std::max(widest, vertical_ ? m.y : m.x);
  }
  Vec2 s = get_size();
  // Before the first layout the size may be zero, so the widest child is the least limit. Only
  // that child's length is asked for along the line, which leaves a parent free to narrow the
  // container and make it wrap more.
  float limit = std::max(widest, vertical_ ? s.y : s.x);
  float across = 0;
  auto lines = make_lines(limit);
  for (std::size_t i = 0; i < lines.size(); ++i) across += lines[i].across + (i ? sep_across : 0);
  return vertical_ ? Vec2(across, widest) : Vec2(widest, across);
}

void FlowContainer::_sort_children() {
  const float sep_along = float(get_theme_constant(vertical_ ? "v_separation" : "h_separation", 4));
  const float sep_across = float(get_theme_constant(vertical_ ? "h_separation" : "v_separation", 4));
  const Vec2 s = get_size();
  const float limit = vertical_ ? s.y : s.x;
  float across_pos = 0;
  for (const Line& l : make_lines(limit)) {
    // Clamped because a single child may be longer than the limit; it then overflows and does not
    // shrink.
    float left = std::max(0.0f, limit - l.along);
    float ratio_total = 0;
    for (Control* c : l.kids)
      if ((vertical_ ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) ratio_total += c->get_stretch_ratio();
    float pos = 0;
    if (ratio_total <= 0) {
      if (alignment_ == BoxAlignment::CENTER) pos = std::floor(left * 0.5f);
      if (alignment_ == BoxAlignment::END) pos = left;
    }
    for (Control* c : l.kids) {
      Vec2 m = c->get_combined_minimum_size();
      float a = vertical_ ? m.y : m.x;
      // The share comes on top of the minimum, unlike in BoxContainer, where the share is the
      // whole size. Two expanding children of 40 with separation 4 in 100 px have 16 left and get
      // 48 each.
      if (ratio_total > 0 && ((vertical_ ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND))
        a += left * c->get_stretch_ratio() / ratio_total;
      Rect2 r = vertical_ ? Rect2(across_pos, pos, l.across, a) : Rect2(pos, across_pos, a, l.across);
      fit_child_in_rect(c, r);
      pos += a + sep_along;
    }
    across_pos += l.across + sep_across;
  }
  // The minimum height follows the width: parents re-place this when the line count changed.
  update_minimum_size();
}

}  // namespace eng
