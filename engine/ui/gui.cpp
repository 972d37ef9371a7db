#include "engine/ui/gui.h"

#include <algorithm>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/display.h"
#include "engine/os/window.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/glyph_atlas.h"

namespace eng {
namespace {

Gui* g_current = nullptr;

struct WalkState {
  Transform2D xf;  // of the parent canvas item (or the layer)
  glm::vec4 modulate{1.0f};
  bool clipped = false;
  Rect2 clip;
  int layer = 0;
  std::uint64_t layer_order = 0;
  int z = 0;
  bool parent_is_item = false;
};

// Nodes known to hold no canvas node below them: skipped, or (`learn`) found and added.
struct Pruning {
  std::unordered_set<const Node*>* none = nullptr;
  bool learn = false;
};

// Answers whether `n` or a node below it is a canvas item or layer (hidden ones included).
bool walk(Node* n, const WalkState& st, std::vector<CanvasDrawItem>& out, const Pruning& pr) {
  if (pr.none && !pr.learn && pr.none->count(n)) return false;
  WalkState next = st;
  bool canvas = true;
  if (auto* layer = dynamic_cast<CanvasLayer*>(n)) {
    if (!layer->is_visible()) return true;
    next = WalkState{};
    next.xf = layer->get_transform();
    next.layer = layer->get_layer();
    next.layer_order = layer->creation_order();
  } else if (auto* ci = dynamic_cast<CanvasItem*>(n)) {
    if (!ci->is_visible()) return true;
    CanvasDrawItem d;
    d.item = ci;
    d.xform = (st.parent_is_item ? st.xf : st.xf) * ci->get_transform();
    glm::vec4 mod = st.modulate * ci->get_modulate().to_vec4();
    d.modulate = mod * ci->get_self_modulate().to_vec4();
    d.clipped = st.clipped;
    d.clip = st.clip;
    d.layer = st.layer;
    d.layer_order = st.layer_order;
    d.z = ci->is_z_relative() ? st.z + ci->get_z_index() : ci->get_z_index();
    d.sequence = out.size();
    out.push_back(d);
    next.xf = d.xform;
    next.modulate = mod;
    next.z = d.z;
    next.parent_is_item = true;
    if (auto* c = dynamic_cast<Control*>(ci); c && c->is_clipping_contents()) {
      Rect2 r = d.xform.xform_rect(Rect2(Vec2(0), c->get_size()));
      next.clip = st.clipped ? st.clip.intersection(r) : r;
      next.clipped = true;
    }
  } else {
    // A plain node breaks the item chain: items below it start from the layer's space.
    next.parent_is_item = false;
    canvas = false;
  }
  const std::size_t at = out.size();
  for (int i = 0, count = n->get_child_count(); i < count; ++i)
    if (walk(n->get_child(i), next, out, pr)) canvas = true;
  if (auto* ci = dynamic_cast<CanvasItem*>(n); ci && ci->draws_over_children() && at > 0 && out[at - 1].item == ci) {
    CanvasDrawItem over = out[at - 1];
    over.over = true;
    over.sequence = out.size();
    out.push_back(over);
  }
  if (pr.none && pr.learn && !canvas) pr.none->insert(n);
  return canvas;
}

// Whether `b` is the copy Input emulates from `a`: touch 0 from the left button and drag 0 from a
// motion with it held, or the other way round.
bool is_emulated_twin(const GuiEvent& a, const GuiEvent& b) {
  if (a.position != b.position) return false;
  auto left_button = [](const GuiEvent& e) { return e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT; };
  auto left_motion = [](const GuiEvent& e) { return e.type == GuiEvent::MOUSE_MOTION && (e.button_mask & 1); };
  auto touch0 = [](const GuiEvent& e) { return e.type == GuiEvent::TOUCH && e.index == 0; };
  auto drag0 = [](const GuiEvent& e) { return e.type == GuiEvent::DRAG && e.index == 0; };
  const Input& in = Input::singleton();
  if (in.is_emulating_touch_from_mouse()) {
    if (left_button(a) && touch0(b)) return a.pressed == b.pressed;
    if (left_motion(a) && drag0(b)) return a.relative == b.relative;
  }
  if (in.is_emulating_mouse_from_touch()) {
    if (touch0(a) && left_button(b)) return a.pressed == b.pressed;
    if (drag0(a) && left_motion(b)) return a.relative == b.relative;
  }
  return false;
}

}  // namespace

std::vector<CanvasDrawItem> collect_canvas_items(Node* root, const Pruning& pr) {
  std::vector<CanvasDrawItem> out;
  if (!root) return out;
  walk(root, WalkState{}, out, pr);
  std::stable_sort(out.begin(), out.end(), [](const CanvasDrawItem& a, const CanvasDrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.layer_order != b.layer_order) return a.layer_order < b.layer_order;
    if (a.z != b.z) return a.z < b.z;
    return a.sequence < b.sequence;
  });
  return out;
}

std::vector<CanvasDrawItem> collect_canvas_items(Node* root) { return collect_canvas_items(root, Pruning{}); }

void build_draw_list(const std::vector<CanvasDrawItem>& items, const Transform2D& to_target, DrawList& out) {
  for (const CanvasDrawItem& d : items) {
    const CanvasGeometry& geo = d.over ? d.item->get_over_geometry() : d.item->get_geometry();
    if (geo.empty()) continue;
    Rect2 clip;
    if (d.clipped) {
      clip = to_target.xform_rect(d.clip);
      if (clip.size.x <= 0 || clip.size.y <= 0) continue;
    }
    append_geometry(out, geo, to_target * d.xform, d.modulate, d.item->get_blend_mode(), d.item->get_material(),
                    d.clipped ? &clip : nullptr);
  }
  GlyphAtlas::instance().flush();
}

// --- Gui ------------------------------------------------------------------------------------------

Gui::Gui(SceneTree* tree) : tree_(tree), previous_(g_current) {
  g_current = this;
  if (tree_) {
    tree_->gui_input = [this](const InputEvent& ev) { return tree_input(ev); };
    seen_connection_ = tree_->input_event_seen.connect([this](const InputEvent& ev) { tree_event_seen(ev); });
    auto changed = [flag = std::weak_ptr<bool>(tree_changed_)](Node*) {
      if (auto f = flag.lock()) *f = true;
    };
    added_connection_ = tree_->node_added.connect(changed);
    removed_connection_ = tree_->node_removed.connect(changed);
  }
}

Gui::~Gui() {
  if (tree_ && SceneTree::current() == tree_) {
    tree_->gui_input = nullptr;
    tree_->input_event_seen.disconnect(seen_connection_);
    tree_->node_added.disconnect(added_connection_);
    tree_->node_removed.disconnect(removed_connection_);
  }
  if (g_current == this) g_current = previous_;
  set_text_oversampling(g_current ? g_current->scale_ : 1.0f);
}

Gui* Gui::current() { return g_current; }

void Gui::attach_window(Window* w) {
  window_ = w;
  if (!w) return;
  set_window_size(w->width(), w->height());
  w->size_changed.connect([this](int ww, int hh) { set_window_size(ww, hh); });
}

void Gui::set_window_size(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  const Vec2 ws{float(w), float(h)};
  // Keep the design canvas whole and widen (or heighten) it to the window's aspect.
  float k = std::min(ws.x / DESIGN_WIDTH, ws.y / DESIGN_HEIGHT);
  Vec2 vis = ws / k;
  bool changed = ws != window_size_ || vis != visible_;
  window_size_ = ws;
  bool rescaled = k != scale_;
  scale_ = k;
  visible_ = vis;
  if (!changed) return;
  if (rescaled) {
    set_text_oversampling(k);
    if (Node* r = get_root()) redraw_all(r);
  }
  if (Node* r = get_root()) relayout_roots(r);
  size_changed.emit();
}

void Gui::redraw_all(Node* n) {
  if (auto* ci = dynamic_cast<CanvasItem*>(n)) ci->queue_redraw();
  for (Node* c : n->get_children()) redraw_all(c);
}

void Gui::relayout_roots(Node* n) {
  for (Node* c : n->get_children()) {
    auto* ctl = dynamic_cast<Control*>(c);
    if (ctl && !dynamic_cast<Control*>(n)) {
      ctl->update_rect();
      continue;
    }
    if (!ctl) relayout_roots(c);
  }
}

Rect2 Gui::get_safe_area() const {
  if (safe_area_) return *safe_area_;
  DisplayRect d = Display::singleton().get_safe_area();
  if (window_ && d.w > 0 && d.h > 0) return Rect2(float(d.x), float(d.y), float(d.w), float(d.h));
  return Rect2(Vec2(0), window_size_);
}

int Gui::get_virtual_keyboard_height() const {
  return vk_height_ ? *vk_height_ : Display::singleton().get_virtual_keyboard_height();
}

std::string Gui::clipboard_get() const {
  if (window_ && window_->is_open()) return window_->clipboard_text();
  return clipboard_;
}

void Gui::clipboard_set(const std::string& text) {
  clipboard_ = text;
  if (window_ && window_->is_open()) window_->set_clipboard_text(text);
}

Node* Gui::get_root() const {
  if (root_override_) return root_override_;
  if (tree_) return tree_->get_root();
  if (SceneTree* t = SceneTree::current()) return t->get_root();
  return nullptr;
}

void Gui::update() {
  flush_layout();
}

void Gui::build_draw_list(DrawList& out) {
  update();
  out.clear();
  out.target_size = window_size_;
  // Only a tree that keeps the signals told about every node it gained or lost can skip.
  const bool prune = tree_ && get_root() == tree_->get_root();
  const bool learn = *tree_changed_ || !prune;
  if (learn) no_canvas_.clear();
  auto items = prune ? collect_canvas_items(get_root(), Pruning{&no_canvas_, learn}) : collect_canvas_items(get_root());
  *tree_changed_ = !prune;
  eng::build_draw_list(items, Transform2D::scaling(Vec2(scale_)), out);
}

Control* Gui::get_focus_owner() const { return eng::get_focus_owner(); }

void Gui::control_leaving(Control* c) {
  if (hovered_.get() == c) hovered_.reset();
  if (mouse_capture_.get() == c) mouse_capture_.reset();
  for (auto it = touch_capture_.begin(); it != touch_capture_.end();)
    it = it->second.get() == c ? touch_capture_.erase(it) : std::next(it);
  pick_items_.clear();
}

Transform2D Gui::canvas_xform_of(Control* c) const {
  Transform2D xf = c->get_global_transform();
  // Items under a layer live in its space; items under a plain node start from the layer too.
  if (CanvasLayer* l = c->get_canvas_layer()) xf = l->get_transform() * xf;
  return xf;
}

bool Gui::inside_clip(Control* c, Vec2 p) const {
  for (Node* n = c->get_parent(); n; n = n->get_parent()) {
    auto* pc = dynamic_cast<Control*>(n);
    if (!pc) break;
    if (pc->is_clipping_contents()) {
      Vec2 local = canvas_xform_of(pc).affine_inverse().xform(p);
      if (!Rect2(Vec2(0), pc->get_size()).has_point(local)) return false;
    }
  }
  return true;
}

Control* Gui::pick(Vec2 p) {
  // Collected afresh each time: handlers between two events show, hide and move controls.
  flush_layout();
  pick_items_ = collect_canvas_items(get_root());
  for (auto it = pick_items_.rbegin(); it != pick_items_.rend(); ++it) {
    auto* c = dynamic_cast<Control*>(it->item);
    if (!c || it->over || c->get_mouse_filter() == MouseFilter::IGNORE) continue;
    if (it->clipped && !it->clip.has_point(p)) continue;
    Vec2 local = it->xform.affine_inverse().xform(p);
    if (c->has_point(local)) return c;
  }
  return nullptr;
}

// Delivers to `target` and, while controls pass, to its parents. True when consumed.
bool Gui::deliver(Control* target, GuiEvent e, const Transform2D*) {
  // Wheel turns go on up past stopping controls until one takes them (a list of buttons in a
  // scroll container still scrolls under the wheel).
  const bool wheel = e.type == GuiEvent::MOUSE_BUTTON && e.pressed && is_wheel_button(e.button);
  Ref<Control> c(target);
  while (c.valid()) {
    Control* ctl = c.get();
    if (ctl->get_mouse_filter() != MouseFilter::IGNORE || !e.is_pointer()) {
      GuiEvent local = e;
      local.accepted = false;
      if (e.is_pointer()) local.position = canvas_xform_of(ctl).affine_inverse().xform(e.global_position);
      ctl->deliver_gui_input(local);
      if (local.accepted) return true;
      if (!c.valid()) return true;  // freed by its handler: the event was for it
      if (e.is_pointer() && !wheel && ctl->get_mouse_filter() == MouseFilter::STOP) return true;
    }
    c.reset(dynamic_cast<Control*>(ctl->get_parent()));
  }
  return false;
}

// Scroll containers above the pressed control watch its pointer; once one starts dragging it
// takes the pointer and the control is told its press was cancelled.
bool Gui::scroll_intercept(Ref<Control>& cap, const GuiEvent& e) {
  Control* from = cap.get();
  if (!from) return false;
  for (Node* n = from; n; n = n->get_parent()) {
    auto* sc = dynamic_cast<ScrollContainer*>(n);
    if (!sc) continue;
    bool was_dragging = sc->is_dragging();
    if (sc->intercept_pointer(e)) {
      if (!was_dragging) {
        GuiEvent cancel = e;
        cancel.type = e.type == GuiEvent::DRAG ? GuiEvent::TOUCH : GuiEvent::MOUSE_BUTTON;
        cancel.button = MOUSE_BUTTON_LEFT;
        cancel.pressed = false;
        cancel.canceled = true;
        cancel.global_position = Vec2(-1e9f);
        Control* old = cap.get();
        cap.reset(sc);
        if (old && old != sc) deliver(old, cancel);
      }
      return true;
    }
  }
  return false;
}

void Gui::tree_event_seen(const InputEvent& ev) {
  std::optional<GuiEvent> g = to_gui_event(ev);
  twin_now_ = g && last_tree_event_ && is_emulated_twin(*last_tree_event_, *g);
  twin_result_ = twin_now_ && last_tree_result_;
  // A twin pairs with nothing after it.
  last_tree_event_ = g && g->is_pointer() && !twin_now_ ? g : std::nullopt;
  // Stays false when a node's _input takes the event before the GUI is asked.
  last_tree_result_ = false;
}

bool Gui::tree_input(const InputEvent& ev) {
  std::optional<GuiEvent> g = to_gui_event(ev);
  if (!g) return false;
  if (twin_now_) {
    twin_now_ = false;
    // A release of the kind the GUI followed, coming second: Input lets go of a held touch
    // through the mouse button first (the window lost focus). It still ends that capture.
    const bool ends_capture =
        !g->pressed && ((g->type == GuiEvent::TOUCH && touch_capture_.count(g->index)) ||
                        (g->type == GuiEvent::MOUSE_BUTTON && g->button == MOUSE_BUTTON_LEFT && mouse_capture_.valid()));
    if (ends_capture) return input(*g) || twin_result_;
    event_seen.emit(to_canvas(*g));  // listeners still hear both kinds
    return twin_result_;
  }
  own_touch_emulation_ = !Input::singleton().is_emulating_touch_from_mouse();
  const bool used = input(*g);
  own_touch_emulation_ = true;
  last_tree_result_ = used;
  return used;
}

GuiEvent Gui::to_canvas(const GuiEvent& raw) const {
  GuiEvent e = raw;
  e.accepted = false;
  e.global_position = e.position = window_to_canvas(raw.position);
  e.relative = raw.relative / scale_;
  return e;
}

bool Gui::input(const GuiEvent& raw) {
  const GuiEvent e = to_canvas(raw);
  event_seen.emit(e);
  if (emulate_touch_from_mouse && own_touch_emulation_) {
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) {
      GuiEvent t = GuiEvent::touch(0, e.global_position, e.pressed);
      t.synthetic = true;
      event_seen.emit(t);
    } else if (e.type == GuiEvent::MOUSE_MOTION && (e.button_mask & 1)) {
      GuiEvent t = GuiEvent::drag(0, e.global_position, e.relative);
      t.synthetic = true;
      event_seen.emit(t);
    }
  }
  return dispatch(e);
}

bool Gui::dispatch(const GuiEvent& e) {
  const Vec2 p = e.global_position;
  switch (e.type) {
    case GuiEvent::MOUSE_BUTTON: {
      const bool wheel = is_wheel_button(e.button);
      if (e.pressed) {
        Control* target = mouse_capture_.get() ? mouse_capture_.get() : pick(p);
        if (!target) return false;
        if (!wheel) {
          if (!mouse_capture_.valid()) mouse_capture_.reset(target);
          mouse_buttons_ |= 1 << (e.button - 1);
          // A scroll view may take the press itself (the mouse on its bar).
          if (e.button == MOUSE_BUTTON_LEFT && scroll_intercept(mouse_capture_, e)) return true;
          if (target->get_focus_mode() != FocusMode::NONE) focus_by_pointer(target);
        }
        return deliver(target, e);
      }
      mouse_buttons_ &= ~(1 << (e.button - 1));
      Ref<Control> cap = mouse_capture_;
      if (mouse_buttons_ == 0) mouse_capture_.reset();
      if (!cap.valid()) {
        Control* t = pick(p);
        return t ? deliver(t, e) : false;
      }
      if (e.button == MOUSE_BUTTON_LEFT && scroll_intercept(cap, e)) return true;
      return deliver(cap.get(), e);
    }
    case GuiEvent::MOUSE_MOTION: {
      last_mouse_ = p;
      if (mouse_capture_.valid()) {
        if (scroll_intercept(mouse_capture_, e)) return true;
        return deliver(mouse_capture_.get(), e);
      }
      Control* over = pick(p);
      if (over != hovered_.get()) {
        Ref<Control> old = hovered_;
        hovered_.reset(over);
        if (old.valid()) old->notify_mouse(false);
        if (over) over->notify_mouse(true);
      }
      return over ? deliver(over, e) : false;
    }
    case GuiEvent::TOUCH: {
      if (e.pressed) {
        Control* target = pick(p);
        if (!target) return false;
        touch_capture_[e.index].reset(target);
        if (target->get_focus_mode() != FocusMode::NONE) focus_by_pointer(target);
        scroll_intercept(touch_capture_[e.index], e);
        return deliver(target, e);
      }
      auto it = touch_capture_.find(e.index);
      if (it == touch_capture_.end()) return false;
      Ref<Control> cap = it->second;
      touch_capture_.erase(it);
      if (!cap.valid()) return false;
      if (scroll_intercept(cap, e)) return true;
      return deliver(cap.get(), e);
    }
    case GuiEvent::DRAG: {
      auto it = touch_capture_.find(e.index);
      if (it == touch_capture_.end() || !it->second.valid()) return false;
      if (scroll_intercept(it->second, e)) return true;
      return deliver(it->second.get(), e);
    }
    case GuiEvent::KEY:
    case GuiEvent::TEXT: {
      Control* f = eng::get_focus_owner();
      if (f && f->is_visible_in_tree() && deliver(f, e)) return true;
      if (e.type == GuiEvent::KEY && e.pressed && e.keycode == GUI_KEY_TAB && !e.ctrl && !e.alt)
        return move_focus(!e.shift);
      return false;
    }
  }
  return false;
}

void Gui::focus_by_pointer(Control* c) {
  pointer_focusing_ = true;
  c->grab_focus();
  pointer_focusing_ = false;
}

bool Gui::move_focus(bool forward) {
  // Fields that take keyboard focus, in the order they are drawn (tree order within a layer),
  // kept to the layer of the current owner so a dialog's fields do not hand focus to the screen
  // beneath it. With nothing focused Tab is left to the game (a key of its own).
  Control* owner = eng::get_focus_owner();
  if (!owner || !owner->is_visible_in_tree()) return false;
  std::vector<CanvasDrawItem> items = collect_canvas_items(get_root());
  std::vector<Control*> ring;
  int layer = 0;
  std::uint64_t order = 0;
  bool have_layer = false;
  for (const CanvasDrawItem& d : items)
    if (d.item == owner && !d.over) {
      layer = d.layer;
      order = d.layer_order;
      have_layer = true;
    }
  if (!have_layer) return false;
  for (const CanvasDrawItem& d : items) {
    auto* c = dynamic_cast<Control*>(d.item);
    if (!c || d.over || d.layer != layer || d.layer_order != order) continue;
    if (c == owner || c->get_focus_mode() == FocusMode::ALL) ring.push_back(c);
  }
  if (ring.size() < 2) return false;  // the owner alone
  const std::size_t at = std::size_t(std::find(ring.begin(), ring.end(), owner) - ring.begin());
  Control* next = ring[(at + (forward ? 1 : ring.size() - 1)) % ring.size()];
  next->grab_focus();
  // A field scrolled out of sight is brought into view.
  for (Node* n = next->get_parent(); n; n = n->get_parent())
    if (auto* sc = dynamic_cast<ScrollContainer*>(n)) sc->ensure_control_visible(next);
  return true;
}

}  // namespace eng
