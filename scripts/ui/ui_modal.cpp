// Modal dialogs, toasts, the safe-area insets, the one back-key stack and the small screen
// utilities (background, touch scrolling, text-field style, placement).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "engine/os/os.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/line_edit.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

// Changes alpha alone, so a tint already set on the item survives the fade.
void set_alpha(eng::CanvasItem* c, float a) {
  Color m = c->get_modulate();
  m.a = a;
  c->set_modulate(m);
}

// The getter and setter pair for alpha tweens. Both hold the bare pointer, so the tween must not
// outlive the item; here the tweens are created on the item's own ancestor.
std::function<float()> alpha_of(eng::CanvasItem* c) {
  return [c] { return c->get_modulate().a; };
}
std::function<void(const float&)> alpha_to(eng::CanvasItem* c) {
  return [c](const float& a) { set_alpha(c, a); };
}

}  // namespace

// --- dialog ---------------------------------------------------------------------------------

UI::Modal::Modal() { set_name("Modal"); }

// Builds the dialog once, before it enters the tree: the shade first, then the centred panel above
// it, with a header row and an empty body for the caller to fill. _enter_tree and close do nothing
// visible without the box and shade made here.
void UI::Modal::kur(const std::string& baslik, float w) {
  set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Nothing behind an open dialog can be touched.
  set_mouse_filter(eng::MouseFilter::STOP);

  auto* perde = make_child<eng::ColorRect>(PERDE);
  perde->set_name("perde");
  perde->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The shade is stretched past the dialog's own edges, so a dialog placed inside a safe-area
  // margin still darkens the border around it.
  tasir(perde);
  perde->gui_input.connect(this, [this](const eng::GuiEvent& e) {
    // Reacts to the press and not the release, so one tap counts once. perde_kapatir is read at
    // that moment, which lets the caller change it after the dialog is built.
    const bool press = (e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed;
    if (press && perde_kapatir) close();
  });
  perde_ = perde;

  auto* center = make_child<eng::CenterContainer>();
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The centring container covers the whole dialog, so it must let presses beside the panel
  // through to the shade.
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  box = center->add_child(panel(Vec2(w, 0), B_L));
  auto* col = box->make_child<eng::VBoxContainer>();
  col->set_separation(B_M);
  auto* top = col->make_child<eng::HBoxContainer>();
  top->set_separation(B_S);
  auto* hdr = top->add_child(header(baslik, 26));
  hdr->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  title_label = label_of(hdr);
  close_button = top->add_child(icon_button("kapat", "ikincil", DOKUNMA));
  close_button->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  close_button->pressed.connect(this, [this] { close(); });
  body = col->make_child<eng::VBoxContainer>();
  body->set_separation(B_M);

  // The handler becomes a child of the dialog, so it joins the back-key stack when the dialog
  // enters the tree and leaves with it.
  eng::Ref<Modal> self(this);
  geri_tusu(this, [self] {
    if (auto* m = self.get()) m->close();
  });
  eng::PanelContainer* b = box;
  // The panel grows with its content, so the pivot is updated on each resize to keep the opening
  // and closing scale centred.
  box->resized.connect(box, [b] { b->set_pivot_offset(b->get_size() / 2.0f); });
}

void UI::Modal::_enter_tree() {
  eng::Control::_enter_tree();
  // The opening runs once. A dialog moved to another parent does not play it again, and one that
  // is already closing does not start it.
  if (opened_ || _kapaniyor || !box || !perde_) return;
  opened_ = true;
  Sfx::arayuz("ui_ac");
  // The start values are set here, before the tween takes its first step, so the dialog isn't seen
  // at full strength first.
  set_alpha(perde_, 0);
  set_alpha(box, 0);
  box->set_scale(Vec2(0.86f, 0.86f));
  auto tw = create_tween();
  tw->set_parallel(true);
  tw->tween_property<float>(alpha_of(perde_), alpha_to(perde_), 1.0f, 0.18);
  tw->tween_property<float>(alpha_of(box), alpha_to(box), 1.0f, 0.16);
  eng::PanelContainer* b = box;
  tw->tween_property<Vec2>([b] { return b->get_scale(); }, [b](const Vec2& v) { b->set_scale(v); }, Vec2(1, 1), 0.26)
      ->set_trans(eng::Trans::BACK)
      ->set_ease(eng::Ease::OUT);
}

// Closes with a fade, then emits closed and frees the dialog. The flag makes repeated calls
// harmless: the close button, the shade, the back key and the caller may all ask, and closed is
// emitted once.
void UI::Modal::close() {
  if (_kapaniyor) return;
  _kapaniyor = true;
  // The back-key stack passes over a closing dialog.
  set_extra("_kapaniyor", true);
  Sfx::arayuz("ui_kapa");
  // A fading dialog takes no more presses: its buttons would still act, and a press meant for
  // what lies behind would land on the fading panel instead.
  std::vector<eng::Node*> open{this};
  while (!open.empty()) {
    eng::Node* n = open.back();
    open.pop_back();
    if (auto* c = dynamic_cast<eng::Control*>(n)) c->set_mouse_filter(eng::MouseFilter::IGNORE);
    for (eng::Node* k : n->get_children()) open.push_back(k);
  }
  // Outside the tree there is no animation to wait for, so the dialog finishes at once. Listeners
  // must be ready for closed to arrive before close() returns.
  if (!is_inside_tree() || !box || !perde_) {
    closed.emit();
    queue_free();
    return;
  }
  auto tw = create_tween();
  tw->set_parallel(true);
  tw->tween_property<float>(alpha_of(perde_), alpha_to(perde_), 0.0f, 0.18);
  tw->tween_property<float>(alpha_of(box), alpha_to(box), 0.0f, 0.16);
  eng::PanelContainer* b = box;
  tw->tween_property<Vec2>([b] { return b->get_scale(); }, [b](const Vec2& v) { b->set_scale(v); },
                           Vec2(0.88f, 0.88f), 0.18)
      ->set_trans(eng::Trans::BACK)
      ->set_ease(eng::Ease::IN);
  // The chained step waits for the longest parallel tween, 0.18 s. closed is emitted before
  // queue_free, so listeners still find the dialog and its children alive.
  tw->chain()->tween_callback([this] {
    closed.emit();
    queue_free();
  });
}

// Returns the dialog outside any tree. The caller fills body and connects closed first, then adds
// it to a parent, which starts the opening.
std::unique_ptr<UI::Modal> UI::modal(const std::string& title_text, float w) {
  auto m = std::make_unique<Modal>();
  m->kur(title_text, w);
  return m;
}

// --- toast ------------------------------------------------------------------------------------

eng::Control* UI::toast(const std::string& text, eng::Node* parent, float sure, const std::string& kind, float y) {
  const Color c = kind == "basari" ? YESIL : kind == "hata" ? KIRMIZI : AMBER;
  eng::Node* host = parent;
  eng::CanvasLayer* own_layer = nullptr;
  if (!host) {
    eng::SceneTree* tree = eng::SceneTree::current();
    if (!tree || !tree->get_root()) return nullptr;
    own_layer = tree->get_root()->make_child<eng::CanvasLayer>(120);
    own_layer->set_name("Toast");
    host = own_layer;
  }
  auto* root = host->make_child<eng::Control>();
  root->set_name("toast");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  root->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* p = root->make_child<eng::PanelContainer>();
  // Both side anchors sit in the middle with zero offsets, and the panel grows both ways, so it
  // stays centred whatever the length of the text.
  p->set_anchor(eng::SIDE_LEFT, 0.5f);
  p->set_anchor(eng::SIDE_RIGHT, 0.5f);
  p->set_anchor(eng::SIDE_TOP, 0);
  p->set_anchor(eng::SIDE_BOTTOM, 0);
  p->set_offset(eng::SIDE_LEFT, 0);
  p->set_offset(eng::SIDE_RIGHT, 0);
  p->set_h_grow_direction(eng::GrowDirection::BOTH);
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto s = flat(Color(0.05f, 0.06f, 0.06f, 0.95f), Color(c.r, c.g, c.b, 0.9f), R_BUYUK, Color(c.r, c.g, c.b, 0.22f));
  // The thick first side is a coloured bar that shows the kind of message; the other sides keep a
  // thin line.
  s->border_width = {8, 2, 2, 2};
  s->content_margin = {24, 12, 24, 12};
  p->add_theme_stylebox_override("panel", s);
  auto* l = p->add_child(label(text, FS_METIN, METIN, true));
  if (auto f = eng::Font::load(TITLE_FONT)) l->set_font(f);
  l->set_outline(4, Color(0, 0, 0, 0.8f));
  p->set_meta("label", eng::NodeRef(l));

  set_alpha(p, 0);
  auto slide = [p](const float& v) {
    p->set_offset(eng::SIDE_TOP, v);
    p->set_offset(eng::SIDE_BOTTOM, v);
  };
  // Starts 28 above the final place: with y = 100 it slides from 72 to 100.
  slide(y - 28);
  auto tw = root->create_tween();
  tw->tween_property<float>(alpha_of(p), alpha_to(p), 1.0f, 0.18);
  // Fade and slide start together, and the wait begins after the longer one. With sure = 2 the
  // message lives for 0.28 + 2 + 0.25 = 2.53 s.
  tw->parallel()->tween_method<float>(slide, y - 28, y, 0.28)->set_trans(eng::Trans::BACK)->set_ease(eng::Ease::OUT);
  tw->chain()->tween_interval(sure);
  tw->tween_property<float>(alpha_of(p), alpha_to(p), 0.0f, 0.25);
  // Frees whatever this call added: the whole layer if it made one, otherwise just the message
  // under the caller's parent. The Ref covers a parent that is gone before the tween ends.
  eng::Ref<eng::Node> gone = own_layer ? static_cast<eng::Node*>(own_layer) : static_cast<eng::Node*>(root);
  tw->tween_callback([gone] {
    if (auto* n = gone.get()) n->queue_free();
  });
  return root;
}

// --- safe area ----------------------------------------------------------------------------------

namespace {

struct TestInsets {
  // Kept apart from value, so that a missing or rejected argument is also remembered and not
  // parsed again on each call.
  bool read = false;
  std::optional<UI::Insets> value;
};
TestInsets& test_insets() {
  static TestInsets t;
  return t;
}

// Reads four comma-separated numbers in the order left, top, right, bottom. Any other count, or a
// negative first number, gives nullopt, and guvenli_pay then goes on as if no argument had been
// given.
std::optional<UI::Insets> parse_centik(const std::string& arg) {
  std::vector<std::string> parts;
  std::stringstream ss(arg);
  std::string part;
  while (std::getline(ss, part, ',')) parts.push_back(part);
  // getline does not report an empty last part, so it is added by hand: "10,0,20," becomes four
  // parts, with 0 at the bottom.
  if (arg.empty() || arg.back() == ',') parts.push_back("");
  if (parts.size() != 4) return std::nullopt;
  // Each part is read as a number the way a text converts to one: what does not read is 0.
  float v[4];
  for (int i = 0; i < 4; ++i) {
    // strtof takes the leading number and ignores the rest, so "12px" is 12 and "abc" is 0. It
    // also accepts "inf" and "nan", which the next line turns into 0.
    v[i] = std::strtof(parts[i].c_str(), nullptr);
    if (!std::isfinite(v[i])) v[i] = 0;
  }
  if (v[0] < 0) return std::nullopt;
  return UI::Insets{v[0], v[1], v[2], v[3]};
}

}  // namespace

// Clears both the value and the read flag, so the next guvenli_pay call looks at the argument
// again.
void UI::_centik_yeniden_oku() { test_insets() = TestInsets{}; }

// Returns how far content must stay from each edge, in interface units. A value from the argument
// wins on every platform and is used unscaled; otherwise the insets come from the device on mobile
// and are zero elsewhere, or when the window or safe area has no size.
UI::Insets UI::guvenli_pay() {
  TestInsets& t = test_insets();
  if (!t.read) {
    t.read = true;
    if (eng::UserArgs::has("centik")) t.value = parse_centik(eng::UserArgs::get("centik"));
  }
  if (t.value) return *t.value;
  if (!eng::OS::singleton().is_mobile() || !eng::SceneTree::current()) return {};
  eng::Gui* gui = eng::Gui::current();
  if (!gui) return {};
  const Vec2 win = gui->get_window_size();
  if (win.x <= 0) return {};
  const eng::Rect2 sa = gui->get_safe_area();
  if (sa.size.x <= 0 || sa.size.y <= 0) return {};
  // Converts window pixels to interface units by the width ratio, used for both axes. With a
  // window 2400 wide, a visible width of 1200 and a safe area from x = 100 to 2300, the factor is
  // 0.5 and left and right are both 50.
  const float s = gui->get_visible_rect().size.x / win.x;
  return {std::max(0.0f, sa.position.x * s), std::max(0.0f, sa.position.y * s),
          std::max(0.0f, (win.x - (sa.position.x + sa.size.x)) * s),
          std::max(0.0f, (win.y - (sa.position.y + sa.size.y)) * s)};
}

namespace {

void apply_guvenli(eng::Control* c, float min_yatay) {
  const eng::Json base = c->get_extra("_guvenli_taban");
  if (!base.is_array() || base.size() != 4) return;
  const UI::Insets in = UI::guvenli_pay();
  // Left and right take the larger of inset and min_yatay, not their sum: base 10, inset 50 and
  // minimum 24 give 60. Top and bottom use the inset alone. Right and bottom subtract, because
  // their offsets point inwards when negative.
  c->set_offset(eng::SIDE_LEFT, base[0].get<float>() + std::max(in.left, min_yatay));
  c->set_offset(eng::SIDE_TOP, base[1].get<float>() + in.top);
  c->set_offset(eng::SIDE_RIGHT, base[2].get<float>() - std::max(in.right, min_yatay));
  c->set_offset(eng::SIDE_BOTTOM, base[3].get<float>() - in.bottom);
}

}  // namespace

// Keeps a control inside the safe area and follows later size changes. The first call stores the
// offsets as the base, so they must be final by then: an offset changed by hand afterwards is lost
// on the next update.
void UI::guvenli(eng::Control* c, float min_yatay) {
  if (!c) return;
  // Offsets are always recomputed from the remembered base, so a second call adds nothing.
  const bool first = !c->has_extra("_guvenli_taban");
  if (first)
    c->set_extra("_guvenli_taban", eng::Json::array({c->get_offset(eng::SIDE_LEFT), c->get_offset(eng::SIDE_TOP),
                                                     c->get_offset(eng::SIDE_RIGHT), c->get_offset(eng::SIDE_BOTTOM)}));
  apply_guvenli(c, min_yatay);
  if (first)
    if (eng::Gui* gui = eng::Gui::current()) {
      // Connected on the first call alone, so repeated calls don't pile up handlers.
      eng::Ref<eng::Control> ref(c);
      gui->size_changed.connect(c, [ref, min_yatay] {
        if (auto* cc = ref.get()) apply_guvenli(cc, min_yatay);
      });
    }
}

// The reverse of guvenli: pushes a full-rect control past its parent's edges to cover the margins.
// Both sides use the larger horizontal inset, with KENAR_PAYI as the minimum and 8 spare. The
// offsets are worked out once and don't follow a size change.
void UI::tasir(eng::Control* c) {
  if (!c) return;
  const Insets in = guvenli_pay();
  const float m = std::max({in.left, in.right, KENAR_PAYI}) + 8;
  c->set_offset(eng::SIDE_LEFT, -m);
  c->set_offset(eng::SIDE_RIGHT, m);
  c->set_offset(eng::SIDE_TOP, -in.top - 8);
  c->set_offset(eng::SIDE_BOTTOM, in.bottom + 8);
}

// --- back key -----------------------------------------------------------------------------------

std::vector<eng::Ref<UI::GeriTusu>> UI::GeriTusu::yigin;
std::uint64_t UI::GeriTusu::son_kare = 0;
// Tells "nothing has run yet" from a run in frame 0.
bool UI::GeriTusu::son_kare_var = false;

void UI::GeriTusu::_enter_tree() {
  // A handler that enters again goes to the top again.
  std::erase_if(yigin, [this](const eng::Ref<GeriTusu>& r) { return !r.valid() || r.get() == this; });
  yigin.emplace_back(this);
  // Each handler in the tree hears the request, but just the top one acts. When its action closes
  // a dialog, the next handler can become the top during the same signal; the frame check in
  // _calis keeps that one from running too.
  back_conn_ = eng::OS::singleton().go_back_requested.connect(this, [this] {
    if (ust() == this) _calis();
  });
}

void UI::GeriTusu::_exit_tree() {
  std::erase_if(yigin, [this](const eng::Ref<GeriTusu>& r) { return !r.valid() || r.get() == this; });
  if (back_conn_) eng::OS::singleton().go_back_requested.disconnect(back_conn_);
  back_conn_ = 0;
}

// Decides whether a handler may take the back key, by walking from its owner, or its parent if the
// owner is gone, up to the root. One hidden item or layer on the way, or one closing dialog, rules
// it out.
bool UI::GeriTusu::gorunur() const {
  const eng::Node* start = sahip.valid() ? sahip.get() : get_parent();
  for (const eng::Node* n = start; n; n = n->get_parent()) {
    if (auto* ci = dynamic_cast<const eng::CanvasItem*>(n); ci && !ci->is_visible()) return false;
    if (auto* cl = dynamic_cast<const eng::CanvasLayer*>(n); cl && !cl->is_visible()) return false;
    if (auto* c = dynamic_cast<const eng::Control*>(n)) {
      const eng::Json k = c->get_extra("_kapaniyor", false);
      if (c->get_mouse_filter() == eng::MouseFilter::IGNORE && k.is_boolean() && k.get<bool>()) return false;
    }
  }
  return true;
}

// Searches from the newest entry down, skipping those that can't be seen, so the key goes to the
// topmost screen still showing. Gives nullptr if none qualifies.
UI::GeriTusu* UI::GeriTusu::ust() {
  for (auto it = yigin.rbegin(); it != yigin.rend(); ++it) {
    GeriTusu* g = it->get();
    if (g && g->is_inside_tree() && g->gorunur()) return g;
  }
  return nullptr;
}

void UI::GeriTusu::geri_istendi() {
  if (GeriTusu* g = ust()) g->_calis();
}

void UI::GeriTusu::_unhandled_input(const eng::InputEvent& e) {
  if (!eng::event_is_action_pressed(e, eng::InputMap::UI_CANCEL)) return;
  if (ust() != this) return;
  // Marked as handled before the action runs, because the action may take this node out of the
  // tree.
  if (eng::SceneTree* t = get_tree()) t->set_input_as_handled();
  _calis();
}

void UI::GeriTusu::_calis() {
  // One back press runs one action, even when it comes as both Escape and a go-back request.
  eng::SceneTree* t = get_tree();
  const std::uint64_t frame = t ? t->get_frame() : 0;
  if (son_kare_var && son_kare == frame) return;
  son_kare_var = true;
  // The frame is stored before the action, so a second request raised from inside it is stopped as
  // well. If Escape and go-back both come in frame 500, the second returns early; a press in frame
  // 501 runs again.
  son_kare = frame;
  if (geri) geri();
}

// Adds a handler as a child of sahip, which owns it and so decides how long it lives. It takes its
// place on the stack when it enters the tree, not when this is called.
UI::GeriTusu* UI::geri_tusu(eng::Node* sahip, std::function<void()> geri) {
  if (!sahip) return nullptr;
  auto g = std::make_unique<GeriTusu>();
  g->geri = std::move(geri);
  g->sahip = sahip;
  return sahip->add_child(std::move(g));
}

// --- screen utilities ---------------------------------------------------------------------------

std::unique_ptr<eng::Control> UI::background(const std::string& name, float dim) {
  auto c = std::make_unique<eng::Control>();
  c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (auto tex = texture(name, 0)) {
    auto* r = c->make_child<eng::TextureRect>();
    r->set_texture(tex);
    r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_COVERED);
    r->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    r->set_mouse_filter(eng::MouseFilter::IGNORE);
  } else {
    auto* r = c->make_child<eng::ColorRect>(ZEMIN);
    r->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    r->set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  auto* shade = c->make_child<eng::ColorRect>(Color(0.02f, 0.02f, 0.02f, dim));
  shade->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  shade->set_mouse_filter(eng::MouseFilter::IGNORE);
  return c;
}

namespace {

// Turns STOP into PASS through the whole subtree, so a drag that starts on a button also reaches
// the scroll container. Controls set to IGNORE are left as they are.
void pass_through(eng::Node* n) {
  if (auto* c = dynamic_cast<eng::Control*>(n); c && c->get_mouse_filter() == eng::MouseFilter::STOP)
    c->set_mouse_filter(eng::MouseFilter::PASS);
  for (eng::Node* k : n->get_children()) pass_through(k);
}

void hook_scroll(eng::ScrollContainer* sc) {
  eng::SceneTree* tree = sc->get_tree();
  if (!tree) return;
  for (eng::Node* k : sc->get_children()) pass_through(k);
  // Marks that the node_added handler is connected. touch_scroll may be called twice for one
  // container, and a second handler would be redundant.
  if (sc->get_meta("_dokunma_kanca", false).get<bool>()) return;
  sc->set_meta("_dokunma_kanca", true);
  // Controls added inside later pass their pointer input on too.
  eng::Ref<eng::ScrollContainer> ref(sc);
  const eng::ConnectionId id = tree->node_added.connect(sc, [ref](eng::Node* n) {
    eng::ScrollContainer* s = ref.get();
    // The signal covers the whole tree, so nodes outside this container are filtered out here.
    if (!s || n == s || !s->is_ancestor_of(n)) return;
    if (auto* c = dynamic_cast<eng::Control*>(n); c && c->get_mouse_filter() == eng::MouseFilter::STOP)
      c->set_mouse_filter(eng::MouseFilter::PASS);
  });
  // The handler hangs on the tree, so it is disconnected when the container leaves. Clearing the
  // mark lets the next tree_entered connect it again.
  sc->tree_exiting.connect(sc, [ref, tree, id] {
    tree->node_added.disconnect(id);
    if (auto* s = ref.get()) s->set_meta("_dokunma_kanca", false);
  }, eng::CONNECT_ONE_SHOT);
}

}  // namespace

void UI::touch_scroll(eng::ScrollContainer* sc) {
  if (!sc) return;
  // The container's own dead zone (14 px) tells a tap from a drag.
  sc->vertical_scroll_mode = eng::ScrollMode::SHOW_NEVER;
  sc->tree_entered.connect(sc, [sc] { hook_scroll(sc); });
  // A container already in the tree has had its tree_entered signal, so it is hooked right away.
  if (sc->is_inside_tree()) hook_scroll(sc);
}

void UI::style_edit(eng::LineEdit* e, int size) {
  if (!e) return;
  auto normal = flat(Color(0.03f, 0.035f, 0.035f, 0.95f), Color::html("#59625f"), R_KUCUK + 2);
  normal->set_border_width_all(2);
  normal->shadow_size = 0;
  normal->content_margin[eng::SIDE_LEFT] = 16;
  // The focus box repeats the normal one's border width and margins and differs in the border
  // colour, so the text does not shift when the field gains focus.
  auto focus = flat(Color(0.03f, 0.035f, 0.035f, 0.95f), AMBER, R_KUCUK + 2);
  focus->set_border_width_all(2);
  focus->shadow_size = 0;
  focus->content_margin[eng::SIDE_LEFT] = 16;
  e->add_theme_stylebox_override("normal", normal);
  e->add_theme_stylebox_override("focus", focus);
  e->add_theme_font_size_override("font_size", size);
  e->add_theme_color_override("font_placeholder_color", Color(METIN_SOLUK.r, METIN_SOLUK.g, METIN_SOLUK.b, 0.8f));
  e->add_theme_color_override("caret_color", AMBER);
  const Vec2 m = e->get_custom_minimum_size();
  // Raises the height to at least 54 and keeps a larger one; the width is left as set.
  e->set_custom_minimum_size(Vec2(m.x, std::max(m.y, 54.0f)));
}

// Sets position and size as offsets from the preset's anchors: ofs (10, 20) with sz (100, 50)
// gives right 110 and bottom 70. From a bottom-right anchor ofs has to be negative, so (-110, -70)
// with the same size ends at -10 and -20.
void UI::place(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz) {
  if (!c) return;
  c->set_anchors_preset(preset);
  c->set_offset(eng::SIDE_LEFT, ofs.x);
  c->set_offset(eng::SIDE_TOP, ofs.y);
  c->set_offset(eng::SIDE_RIGHT, ofs.x + sz.x);
  c->set_offset(eng::SIDE_BOTTOM, ofs.y + sz.y);
}

// --- a two-button question on its own layer --------------------------------------------------

UI::Modal* UI::iki_dugmeli(eng::Node* root, int layer, const std::string& title_text, const std::string& text,
                           const std::string& evet, std::function<void()> on_evet, std::unique_ptr<eng::Control> ust) {
  if (!root) return nullptr;
  auto* cl = root->make_child<eng::CanvasLayer>(layer);
  auto* m = cl->add_child(modal(title_text, 620.0f));
  eng::NodeRef layer_ref = cl;
  m->closed.connect(m, [layer_ref] {
    if (layer_ref) layer_ref->queue_free();
  });
  if (ust) m->body->add_child(std::move(ust));
  auto* l = m->body->add_child(label(text, FS_METIN, METIN, true));
  l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(B_M);
  auto* later = row->add_child(button("SONRA", "ikincil", BTN_H_KUCUK, FS_ORTA, "", 200.0f));
  auto* yes = row->add_child(button(evet, "ana", BTN_H_KUCUK, FS_ORTA, "", 260.0f));
  later->pressed.connect(m, [m] { m->close(); });
  yes->pressed.connect(m, [m, on_evet = std::move(on_evet)] {
    // The action runs before the dialog closes, so listeners of closed can rely on it having been
    // done. An empty on_evet just closes.
    if (on_evet) on_evet();
    m->close();
  });
  return m;
}
