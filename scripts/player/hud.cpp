/*
 * Builds the on-screen controls in code and keeps them in step with the game. _build runs once
 * from _ready; after that _process calls _kural, which takes a snapshot of the parent Main through
 * _ana and decides what is shown. Buttons mostly report through signals, while touches pass from
 * _input to _touch and _drag, where one finger may hold the stick and another the look: the stick
 * fills move and sprint, the look goes straight to the player. Controls placed by _place_kenar
 * remember their wanted offsets, so they can be placed again when the display changes. The drawn
 * pieces at the end only paint the state that the Hud writes into them.
 */
#include "scripts/player/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/strings.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/input/input_events.h"
#include "engine/os/os.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/text_case.h"
#include "common/catalog.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/oyuncu_ui.h"
#include "scripts/ui/ui.h"
#include "scripts/audio/voice.h"

namespace {

constexpr float PI = eng::PI<float>;

using eng::Color;
using eng::Vec2;

// A circular button and the parts its colour and look changes reach.
class Yuvarlak : public eng::Button {
 public:
  // The button's size in pixels, from which the insets of its parts are worked out. The pointers
  // below name children owned by the node tree; they are filled by _yuvarlak, and plate_label and
  // wave stay null on buttons without a text or a wave.
  float px = 0.0f;
  eng::Control* halo = nullptr;
  eng::Control* disc = nullptr;
  eng::Control* gloss = nullptr;
  eng::Control* icon = nullptr;
  eng::Label* plate_label = nullptr;
  eng::Control* wave = nullptr;
  bool sessiz = false;
};

// A control that only draws a style box over its whole rectangle.
class Kutu : public eng::Control {
 public:
  // Boxes lie on top of the button they decorate, so they must let the pointer through to it.
  Kutu() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  std::shared_ptr<eng::StyleBox> box;
  void set_box(std::shared_ptr<eng::StyleBox> b) {
    box = std::move(b);
    queue_redraw();
  }

 protected:
  void _draw() override {
    if (box) draw_style_box(*box, eng::Rect2(Vec2(0), get_size()));
  }
};

// Gives null for an empty name or a picture that cannot be had, and callers then simply show no
// icon. Expand mode IGNORE_SIZE lets the holder set the size instead of the texture.
std::unique_ptr<eng::Control> icon_of(const std::string& name, float px) {
  if (name.empty()) return nullptr;
  auto tex = UI::icon_texture(name, static_cast<int>(px));
  if (!tex) return nullptr;
  auto r = std::make_unique<eng::TextureRect>();
  r->set_texture(tex);
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
  r->set_mouse_filter(eng::MouseFilter::IGNORE);
  return r;
}

// Clears the holder first, so a name without a picture leaves it empty. The new picture fills the
// holder, whose own offsets give the icon its place and size on the button.
void set_icon(Yuvarlak* b, const std::string& name, float px) {
  if (!b || !b->icon) return;
  for (eng::Node* c : b->icon->get_children()) c->queue_free();
  if (auto ic = icon_of(name, px)) {
    ic->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    b->icon->add_child(std::move(ic));
  }
}

std::string lower(const std::string& s) { return eng::text_to_lower(s, eng::CaseRules::TURKISH); }
bool begins(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool has(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }

// Presets in the middle, such as CENTER_TOP, are on neither side, so _place_kenar leaves their x
// offset alone.
bool left_side(eng::LayoutPreset p) {
  using P = eng::LayoutPreset;
  return p == P::TOP_LEFT || p == P::BOTTOM_LEFT || p == P::CENTER_LEFT || p == P::LEFT_WIDE;
}
bool right_side(eng::LayoutPreset p) {
  using P = eng::LayoutPreset;
  return p == P::TOP_RIGHT || p == P::BOTTOM_RIGHT || p == P::CENTER_RIGHT || p == P::RIGHT_WIDE;
}

int count_nodes(const eng::Node* n) {
  int c = 1;
  for (const eng::Node* k : n->get_children()) c += count_nodes(k);
  return c;
}

// Asks for visibility through all parents, so a button under a hidden parent does not block
// touches.
bool shown(const eng::Control* c) { return c && c->is_visible_in_tree(); }

}  // namespace

// =============================================================================================
// The HUD itself
// =============================================================================================

Hud::Hud() : eng::CanvasLayer(1) {
  set_name("Hud");
  masaustu = !eng::OS::singleton().is_mobile();
}

void Hud::_ready() {
  if (!built_) _build();
}

// A fresh snapshot on each call, so callers take it once and read several fields from it. Without
// a Main as parent the result keeps its defaults, and for that reason the callers test net, voice
// and game_ui before use.
Hud::Ana Hud::_ana() const {
  Ana a;
  auto* m = dynamic_cast<Main*>(get_parent());
  if (!m) return a;
  a.net = m->net.get();
  a.voice = m->voice.get();
  a.game_ui = m->game_ui.get();
  a.account = m->account.get();
  a.phone_state = static_cast<int>(m->phone_state);
  a.phone_peer = m->phone_peer;
  a.game_on = m->game_on;
  a.in_lobby = m->in_lobby;
  a.playing = m->playing;
  a.online = m->online;
  a.current_target = m->current_target;
  a.hucre_var = m->cell_at(m->my_cell) != nullptr;
  return a;
}

bool Hud::_ana_kapat() {
  auto* m = dynamic_cast<Main*>(get_parent());
  if (!m) return false;
  m->_hang_up();
  return true;
}

// Without a net the message is dropped, not kept for later.
void Hud::_gonder(const Json& d) {
  if (Net* n = _ana().net) n->send(d);
}

Voice* Hud::_ses() const { return _ana().voice; }

// Unknown names give false, the same answer as a flag that is off.
bool Hud::_ana_bool(const std::string& ad) const {
  const Ana a = _ana();
  if (ad == "game_on") return a.game_on;
  if (ad == "in_lobby") return a.in_lobby;
  if (ad == "playing") return a.playing;
  if (ad == "online") return a.online;
  return false;
}

// Looks the text up before raising the case, because the table is asked with the text as written
// in the code.
std::string Hud::_buyuk(const std::string& s) { return Dil::buyuk(Dil::t(s)); }

Vec2 Hud::_view_size() const { return eng::root_area_size(); }

// --- placement ---------------------------------------------------------------------------------

void Hud::_place(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz) { UI::place(c, preset, ofs, sz); }

// Side controls are moved inward by the safe inset or HUD_KENAR, whichever is larger. With an
// inset of 50 as the larger one, an x offset of 16 on the left becomes 66 and -120 on the right
// becomes -170.
void Hud::_place_kenar(eng::Control* c, eng::LayoutPreset preset, Vec2 ofs, Vec2 sz) {
  if (!c) return;
  const UI::Insets in = UI::guvenli_pay();
  Vec2 o = ofs;
  if (left_side(preset)) o.x += std::max(in.left, HUD_KENAR);
  else if (right_side(preset)) o.x -= std::max(in.right, HUD_KENAR);
  _place(c, preset, o, sz);
  // Stores the offset as it was asked for, not the shifted one. Otherwise each new placing from
  // _guvenli_yenile would add the inset once more.
  c->set_extra("_kenar", Json::array({static_cast<int>(preset), ofs.x, ofs.y, sz.x, sz.y}));
  for (const auto& r : _kenar_ogeler)
    if (r.get() == c) return;
  _kenar_ogeler.emplace_back(c);
}

void Hud::_guvenli_yenile() {
  std::erase_if(_kenar_ogeler, [](const eng::Ref<eng::Control>& r) { return !r.valid(); });
  // Works on a copy, since _place_kenar goes through the same list and may append to it.
  const auto list = _kenar_ogeler;
  for (const auto& r : list) {
    eng::Control* c = r.get();
    // A stick under a finger stays put, because a jump would change the direction being held.
    // _joy_release puts it back later and reads the insets afresh.
    if (c == joy.get() && joy_index >= 0) continue;
    const Json k = c->get_extra("_kenar");
    if (!k.is_array() || k.size() != 5) continue;
    _place_kenar(c, static_cast<eng::LayoutPreset>(k[0].get<int>()), Vec2(k[1].get<float>(), k[2].get<float>()),
                 Vec2(k[3].get<float>(), k[4].get<float>()));
  }
}

// --- building blocks ---------------------------------------------------------------------------

std::shared_ptr<eng::StyleBoxFlat> Hud::_daire(const Color& c, const Color& kenar, float px, float glow,
                                               float kenar_px) {
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = c;
  s->border_color = kenar;
  // Without a given width the border is 3 % of the size, rounded down but at least 2: a size of
  // 180 gives 5, and 50 gives 2.
  s->set_border_width_all(kenar_px > 0 ? kenar_px : std::max(2.0f, std::floor(0.03f * px)));
  // A radius as large as the whole size is more than half of either side, which rounds the box
  // into a circle.
  s->set_corner_radius_all(px);
  s->anti_aliased = true;
  s->corner_detail = 16;
  if (glow > 0) {
    s->shadow_color = c.with_alpha(glow);
    s->shadow_size = std::max(6.0f, 0.12f * px);
  } else {
    s->shadow_size = 0;
  }
  return s;
}

std::unique_ptr<eng::PanelContainer> Hud::_plaka(const std::string& text, int size) {
  auto p = std::make_unique<eng::PanelContainer>();
  auto st = UI::flat(Color(0.04f, 0.05f, 0.05f, 0.78f), Color(1, 1, 1, 0.18f), 8);
  st->set_border_width_all(1);
  st->shadow_size = 0;
  st->set_content_margin(eng::SIDE_LEFT, 8);
  st->set_content_margin(eng::SIDE_RIGHT, 8);
  st->set_content_margin(eng::SIDE_TOP, 2);
  st->set_content_margin(eng::SIDE_BOTTOM, 2);
  p->add_theme_stylebox_override("panel", st);
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto l = UI::title(text, size, UI::METIN, true);
  l->set_auto_translate(false);
  // The label must stay the first child: _yuvarlak fetches it with get_child(0).
  l->set_name("Yazi");
  p->add_child(std::move(l));
  return p;
}

// A colour with zero alpha means no disc, and the gloss goes with it, since it would otherwise
// shine on the bare frame. The default colour of plain buttons takes this way.
void Hud::_disk_renk(eng::Button* b, const Color& c, float glow) {
  auto* y = dynamic_cast<Yuvarlak*>(b);
  if (!y || !y->disc) return;
  const bool on = c.a > 0.0f;
  y->disc->set_visible(on);
  if (y->gloss) y->gloss->set_visible(on);
  if (!on) return;
  auto* k = static_cast<Kutu*>(y->disc);
  // The disc is inset by 17 % on both sides, so 66 % of the button is left: 79.2 for one of 120.
  const float d = y->px * (1.0f - 2 * 0.17f);
  k->set_box(_daire(c, c.lightened(0.45f), d, glow, 3));
}

std::unique_ptr<eng::Button> Hud::_yuvarlak(float px, const std::string& icon_name, const std::string& yazi,
                                            const Color& disk) {
  // Children are drawn in the order they are added, so the numbered parts below go from the back
  // to the front. Moving one changes what covers what.
  auto b = std::make_unique<Yuvarlak>();
  b->px = px;
  b->set_focus_mode(eng::FocusMode::NONE);
  b->set_custom_minimum_size(Vec2(px, px));
  b->set_flat(true);
  auto empty = std::make_shared<eng::StyleBoxEmpty>();
  // Each state gets an empty box, so the button itself paints nothing and only its children are
  // seen.
  for (const char* s : {"normal", "hover", "pressed", "disabled", "focus", "hover_pressed"})
    b->add_theme_stylebox_override(s, empty);

  // Arguments are distances inward from the four edges, which is why right and bottom change sign;
  // negative values reach beyond the button. The preset comes first, as it resets the offsets set
  // after it.
  auto add_box = [&](float l, float t, float r, float btm) {
    auto k = std::make_unique<Kutu>();
    k->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    k->set_offset(eng::SIDE_LEFT, l);
    k->set_offset(eng::SIDE_TOP, t);
    k->set_offset(eng::SIDE_RIGHT, -r);
    k->set_offset(eng::SIDE_BOTTOM, -btm);
    return static_cast<Kutu*>(b->add_child(std::move(k)));
  };

  // 1. the halo, 7 % beyond each edge; hidden until the action button shows it.
  Kutu* halo = add_box(-0.07f * px, -0.07f * px, -0.07f * px, -0.07f * px);
  halo->hide();
  b->halo = halo;
  // 2. the frame picture, or a drawn dark disc.
  if (auto tex = UI::texture("btn_round", static_cast<int>(2 * px))) {
    auto r = std::make_unique<eng::TextureRect>();
    r->set_texture(tex);
    r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    r->set_mouse_filter(eng::MouseFilter::IGNORE);
    r->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    r->set_name("Cerceve");
    b->add_child(std::move(r));
  } else {
    Kutu* f = add_box(0, 0, 0, 0);
    f->set_name("Cerceve");
    f->set_box(_daire(Color(0.06f, 0.07f, 0.07f, 0.8f), Color(1, 1, 1, 0.5f), px));
  }
  // 3. the inner disc and 4. its gloss.
  b->disc = add_box(0.17f * px, 0.17f * px, 0.17f * px, 0.17f * px);
  // A patch in the upper half: for a button of 100 it leaves 44 in width and 26 in height,
  // starting 21 from the top.
  Kutu* g = add_box(0.28f * px, 0.21f * px, 0.28f * px, 0.53f * px);
  {
    auto s = std::make_shared<eng::StyleBoxFlat>();
    s->bg_color = Color(1, 1, 1, 0.16f);
    s->set_corner_radius_all(px);
    g->set_box(s);
  }
  b->gloss = g;
  // 5. the icon.
  const float half = yazi.empty() ? 0.28f * px : 0.25f * px;
  // With a plate the icon is smaller and sits 5 % higher, to leave room for the text.
  const float lift = yazi.empty() ? 0.0f : 0.05f * px;
  auto ic = std::make_unique<eng::Control>();
  ic->set_mouse_filter(eng::MouseFilter::IGNORE);
  ic->set_anchors_preset(eng::LayoutPreset::CENTER);
  ic->set_offset(eng::SIDE_LEFT, -half);
  ic->set_offset(eng::SIDE_RIGHT, half);
  ic->set_offset(eng::SIDE_TOP, -half - lift);
  ic->set_offset(eng::SIDE_BOTTOM, half - lift);
  ic->set_name("Ikon");
  b->icon = b->add_child(std::move(ic));
  set_icon(b.get(), icon_name, 0.5f * px);
  // 6. the plate.
  if (!yazi.empty()) {
    auto p = _plaka(yazi.empty() ? yazi : _buyuk(yazi), px < 130 ? 18 : 22);
    p->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
    p->set_h_grow_direction(eng::GrowDirection::BOTH);
    p->set_v_grow_direction(eng::GrowDirection::BEGIN);
    p->set_offset(eng::SIDE_LEFT, 0);
    p->set_offset(eng::SIDE_RIGHT, 0);
    // Top and bottom get the same offset, so the plate starts with no height and grows upward from
    // there to fit its text.
    p->set_offset(eng::SIDE_BOTTOM, -0.17f * px);
    p->set_offset(eng::SIDE_TOP, -0.17f * px);
    b->plate_label = static_cast<eng::Label*>(p->get_child(0));
    b->add_child(std::move(p));
  }
  _disk_renk(b.get(), disk);

  Yuvarlak* raw = b.get();
  // Scaling happens about the pivot; in the middle, the button shrinks in place. The tweens below
  // start from the present scale, so a quick second tap does not make it jump.
  raw->set_pivot_offset(Vec2(px * 0.5f, px * 0.5f));
  raw->button_down.connect(raw, [raw] {
    auto tw = raw->create_tween();
    tw->tween_method<Vec2>([raw](const Vec2& s) { raw->set_scale(s); }, raw->get_scale(), Vec2(0.9f), 0.06);
    if (!raw->sessiz) UI::tik(-13.0f);
  });
  raw->button_up.connect(raw, [raw] {
    auto tw = raw->create_tween();
    tw->set_trans(eng::Trans::BACK)->set_ease(eng::Ease::OUT);
    tw->tween_method<Vec2>([raw](const Vec2& s) { raw->set_scale(s); }, raw->get_scale(), Vec2(1.0f), 0.16);
  });
  return b;
}

// Fades a control in while it slides to where it stands now. The present offsets are read as the
// goal, so it must be placed before this call. Opposite sides move by the same amount, which keeps
// the size; a shift of 0 leaves that axis alone.
void Hud::_kay(eng::Control* c, float dx, float dy, double sure) {
  if (!c) return;
  Color m = c->get_modulate();
  m.a = 0;
  c->set_modulate(m);
  auto tw = c->create_tween();
  tw->set_parallel(true);
  tw->tween_method<float>(
      [c](const float& a) {
        Color k = c->get_modulate();
        k.a = a;
        c->set_modulate(k);
      },
      0.0f, 1.0f, 0.22);
  auto slide = [&](eng::Side s, float shift) {
    if (shift == 0) return;
    const float goal = c->get_offset(s);
    tw->tween_method<float>([c, s](const float& v) { c->set_offset(s, v); }, goal + shift, goal, sure)
        ->set_trans(eng::Trans::CUBIC)
        ->set_ease(eng::Ease::OUT);
  };
  slide(eng::SIDE_LEFT, dx);
  slide(eng::SIDE_RIGHT, dx);
  slide(eng::SIDE_TOP, dy);
  slide(eng::SIDE_BOTTOM, dy);
}

void Hud::_pop(eng::Control* c) {
  if (!c) return;
  c->set_pivot_offset(c->get_combined_minimum_size() * 0.5f);
  c->set_scale(Vec2(0.6f));
  auto tw = c->create_tween();
  tw->set_trans(eng::Trans::BACK)->set_ease(eng::Ease::OUT);
  tw->tween_method<Vec2>([c](const Vec2& s) { c->set_scale(s); }, Vec2(0.6f), Vec2(1.0f), 0.28);
}

void Hud::_goster(eng::Control* c, bool on) {
  // Acts only on a change. _kural calls this in each frame, and without the test the pop would
  // start over again and again.
  if (!c || c->is_visible() == on) return;
  c->set_visible(on);
  if (on) _pop(c);
}

// --- build -------------------------------------------------------------------------------------

void Hud::_build() {
  built_ = true;
  // 1.
  auto root = std::make_unique<eng::Control>();
  root->set_name("Kok");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The root covers the whole display; it must ignore the pointer or it would swallow taps meant
  // for what lies below.
  root->set_mouse_filter(eng::MouseFilter::IGNORE);
  _root = add_child(std::move(root));
  eng::Control* r = _root.get();
  if (eng::Gui* gui = eng::Gui::current()) {
    // The new placing waits for the end of the frame. By then the Hud may be gone, so both steps
    // check the Ref before using it.
    eng::Ref<Hud> self = this;
    gui->size_changed.connect(this, [self] {
      if (!self) return;
      if (eng::SceneTree* t = self->get_tree())
        t->at_frame_end([self] {
          if (self) self->_guvenli_yenile();
        });
    });
  }
  // 2.
  if (Net* n = _ana().net) {
    // After joining or coming back, a closed microphone is announced again, so that the state on
    // the other side matches.
    n->rejoined.connect(this, [this] { _mik_duyur(); });
    n->welcomed.connect(this, [this] { _mik_duyur(); });
  }
  // 3. settings.
  {
    auto b = _yuvarlak(AYAR_PX, "ayarlar", "");
    b->set_name("Ayarlar");
    b->pressed.connect(this, [this] { settings_pressed.emit(); });
    settings_btn = r->add_child(std::move(b));
    _place_kenar(settings_btn.get(), eng::LayoutPreset::TOP_LEFT, Vec2(16, 6), Vec2(AYAR_PX, AYAR_PX));
    // Controls in this list keep a touch on them from also starting the stick or the look; see
    // _on_button. A new button in the stick or look area needs an entry as well.
    _tap_blockers.emplace_back(settings_btn.get());
  }
  // 4. the microphone on its own layer, above the in-game windows.
  {
    // A layer of its own lets _kural lift the microphone above other layers without moving the
    // rest of the Hud.
    auto k = std::make_unique<eng::CanvasLayer>(MIK_KATMAN);
    k->set_name("MikKatman");
    _mik_kat = add_child(std::move(k));
    auto host = std::make_unique<eng::Control>();
    host->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    host->set_mouse_filter(eng::MouseFilter::IGNORE);
    eng::Control* h = _mik_kat->add_child(std::move(host));
    auto m = std::make_unique<Mik>();
    m->set_name("Mikrofon");
    m->hud = this;
    m->hide();
    mik = h->add_child(std::move(m));
    _place_kenar(mik.get(), eng::LayoutPreset::TOP_LEFT, MIK_OFS, Vec2(MIK_PX, MIK_PX));
    _tap_blockers.emplace_back(mik.get());
  }
  // 5. the connection indicator.
  {
    auto s = std::make_unique<Sinyal>();
    s->set_name("Baglanti");
    s->zemin = true;
    s->hide();
    _sinyal = r->add_child(std::move(s));
    _place_kenar(_sinyal.get(), eng::LayoutPreset::TOP_LEFT, Vec2(29, 188), Vec2(50, 50));
  }
  // 6. the frame counter.
  {
    auto l = UI::title("0 FPS", 18, UI::YESIL);
    l->set_name("FPS");
    l->set_auto_translate(false);
    l->hide();
    fps_label = r->add_child(std::move(l));
    _place_kenar(fps_label.get(), eng::LayoutPreset::TOP_LEFT, Vec2(100, 96), Vec2(120, 24));
  }
  // 7. the game timer.
  {
    auto p = std::make_unique<eng::PanelContainer>();
    p->set_name("Sure");
    p->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto l = UI::title("1:30", 32, UI::METIN, true);
    l->set_auto_translate(false);
    l->set_name("SureYazi");
    timer_label = p->add_child(std::move(l));
    timer_pill = r->add_child(std::move(p));
    _place(timer_pill.get(), eng::LayoutPreset::CENTER_TOP, SAYAC_OFS, SAYAC_PX);
    timer_pill->set_h_grow_direction(eng::GrowDirection::BOTH);
    timer_pill->set_v_grow_direction(eng::GrowDirection::BOTH);
    // _timer_style does nothing when the state is unchanged. Starting from the opposite state
    // forces the first call through, so the pill gets its calm look.
    urgent_ = true;
    _timer_style(false);
    _game_pills.emplace_back(timer_pill.get());
  }
  // The players' row and the gem count at the top right.
  {
    auto row = std::make_unique<eng::HBoxContainer>();
    row->set_name("OyuncuSirasi");
    row->set_mouse_filter(eng::MouseFilter::IGNORE);
    row->set_separation(6);
    row->set_alignment(eng::BoxAlignment::END);
    oyuncu_sirasi = r->add_child(std::move(row));
    // Placed one avatar wide at the right edge; the grow direction then makes the row spread to
    // the left as players are added.
    _place_kenar(oyuncu_sirasi.get(), eng::LayoutPreset::TOP_RIGHT, Vec2(-SIRA_AV, 14), Vec2(SIRA_AV, SIRA_AV));
    oyuncu_sirasi->set_h_grow_direction(eng::GrowDirection::BEGIN);
    _game_pills.emplace_back(oyuncu_sirasi.get());
    auto gem = UI::counter("elmas", Ekran::sayi(gems), 32);
    gem->set_name("ElmasSayac");
    gem->set_mouse_filter(eng::MouseFilter::IGNORE);
    elmas_sayac = r->add_child(std::move(gem));
    _place_kenar(elmas_sayac.get(), eng::LayoutPreset::TOP_RIGHT, Vec2(-120, 14 + SIRA_AV + 8), Vec2(120, 40));
    elmas_sayac->set_h_grow_direction(eng::GrowDirection::BEGIN);
    _game_pills.emplace_back(elmas_sayac.get());
  }
  // 8. the centre dot.
  {
    auto d = std::make_unique<Kutu>();
    d->set_name("Nokta");
    d->set_box(_daire(Color(1, 1, 1, 0.8f), Color(0.05f, 0.05f, 0.05f, 0.7f), 10, 0, 2));
    dot = r->add_child(std::move(d));
    _place(dot.get(), eng::LayoutPreset::CENTER, Vec2(-5, -5), Vec2(10, 10));
  }
  // 9. the stick.
  {
    auto j = std::make_unique<Joy>();
    j->set_name("Joystick");
    joy = r->add_child(std::move(j));
    _place_kenar(joy.get(), eng::LayoutPreset::BOTTOM_LEFT, JOY_HOME, Vec2(JOY_PX, JOY_PX));
    // Desktop play has no stick, and _touch does not give it a finger there either.
    joy->set_visible(!masaustu);
  }
  // 10. the action button.
  {
    auto b = _yuvarlak(EYLEM_PX, "el", "EYLEM", UI::AMBER);
    b->set_name("Eylem");
    static_cast<Yuvarlak*>(b.get())->halo->show();
    b->pressed.connect(this, [this] { action_pressed.emit(); });
    b->hide();
    // This button is not put into _tap_blockers; _on_button tests it separately as its last step.
    action_btn = r->add_child(std::move(b));
    _place_kenar(action_btn.get(), eng::LayoutPreset::BOTTOM_RIGHT, EYLEM_OFS, Vec2(EYLEM_PX, EYLEM_PX));
  }
  // 11. crouch and emote.
  {
    auto b = _yuvarlak(EGIL_PX, "egil", "EĞİL");
    b->set_name("Egil");
    b->pressed.connect(this, [this] { crouch_pressed.emit(); });
    b->hide();
    crouch_btn = r->add_child(std::move(b));
    _place_kenar(crouch_btn.get(), eng::LayoutPreset::BOTTOM_RIGHT, EGIL_OFS, Vec2(EGIL_PX, EGIL_PX));
    _tap_blockers.emplace_back(crouch_btn.get());

    auto e = _yuvarlak(HAREKET_PX, "emote", "HAREKET");
    e->set_name("Hareket");
    e->pressed.connect(this, [this] {
      _emote_ac(!(emote_panel && emote_panel->is_visible()));
      if (contacts) contacts->hide();
    });
    e->hide();
    emote_btn = r->add_child(std::move(e));
    _place_kenar(emote_btn.get(), eng::LayoutPreset::BOTTOM_RIGHT, HAREKET_OFS, Vec2(HAREKET_PX, HAREKET_PX));
    _tap_blockers.emplace_back(emote_btn.get());
  }
  // 12. push to talk, with its wave behind the face.
  {
    auto b = _yuvarlak(KONUS_PX, "mikrofon", "BAS KONUŞ", UI::ZEYTIN);
    b->set_name("BasKonus");
    auto* y = static_cast<Yuvarlak*>(b.get());
    // Leaves out the click that the shared button_down handler would play on pressing.
    y->sessiz = true;
    auto w = std::make_unique<Dalga>();
    w->renk = UI::YESIL;
    w->taban = 0.44f * KONUS_PX;
    w->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    Dalga* wave = y->add_child(std::move(w));
    // Index 0 is drawn first, so the wave spreads behind the face and does not cover it.
    y->move_child(wave, 0);
    y->wave = wave;
    y->button_down.connect(this, [this, y, wave] {
      ptt_changed.emit(true);
      wave->acik = true;
      _disk_renk(y, UI::YESIL, 0.7f);
    });
    y->button_up.connect(this, [this, y, wave] {
      ptt_changed.emit(false);
      // Once closed, the wave no longer asks for redraws itself, so one more is needed here to
      // wipe the last rings.
      wave->acik = false;
      wave->queue_redraw();
      _disk_renk(y, UI::ZEYTIN);
    });
    b->hide();
    ptt_btn = r->add_child(std::move(b));
    _place_kenar(ptt_btn.get(), eng::LayoutPreset::BOTTOM_RIGHT, KONUS_OFS, Vec2(KONUS_PX, KONUS_PX));
    _tap_blockers.emplace_back(ptt_btn.get());
  }
  // 13. the emote panel.
  {
    auto p = _emote_panel_build();
    p->hide();
    emote_panel = r->add_child(std::move(p));
    // Both places ask for a size of zero and let the panel grow to fit its content: on desktop
    // leftward from the middle of the right edge, on touch up and to the left from the lower
    // right.
    if (masaustu) {
      _place_kenar(emote_panel.get(), eng::LayoutPreset::CENTER_RIGHT, Vec2(0, -60), Vec2(0, 0));
      emote_panel->set_h_grow_direction(eng::GrowDirection::BEGIN);
      emote_panel->set_v_grow_direction(eng::GrowDirection::BOTH);
    } else {
      _place_kenar(emote_panel.get(), eng::LayoutPreset::BOTTOM_RIGHT, Vec2(-362, -14), Vec2(0, 0));
      emote_panel->set_h_grow_direction(eng::GrowDirection::BEGIN);
      emote_panel->set_v_grow_direction(eng::GrowDirection::BEGIN);
    }
    _tap_blockers.emplace_back(emote_panel.get());
  }
  // 14. the subtitle panel, the toast host (the lobby panel goes in right below it when first
  // needed), the contacts dialog, the phone layer with the call strip, the top host.
  {
    // The order of these calls is the drawing order on the root: toasts cover the subtitle, and
    // the top host comes last so that its windows cover both.
    _build_subtitle();
    _isaret_kur();
    auto t = std::make_unique<eng::Control>();
    t->set_name("Bildirimler");
    t->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    t->set_mouse_filter(eng::MouseFilter::IGNORE);
    _toast_host = r->add_child(std::move(t));
    _build_contacts();
    _build_phone_strip();
    auto u = std::make_unique<eng::Control>();
    u->set_name("Ust");
    u->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    u->set_mouse_filter(eng::MouseFilter::IGNORE);
    _ust = r->add_child(std::move(u));
  }
  // 15. the back key.
  UI::geri_tusu(r, [this] {
    // One press closes one thing, in this order: the emote panel, the contacts, then an in-game
    // window. geri_kapat does its closing inside the condition, so that branch is empty. With
    // nothing to close, the key opens the settings.
    if (emote_panel && emote_panel->is_visible()) {
      _emote_ac(false);
    } else if (contacts && contacts->is_visible()) {
      contacts->hide();
    } else if (GameUI* g = _ana().game_ui; g && g->geri_kapat()) {
    } else {
      settings_pressed.emit();
    }
  });
  // 16. the tips layer.
  {
    auto k = std::make_unique<eng::CanvasLayer>(IPUCU_KATMAN);
    k->set_name("Ipuclari");
    _ipucu_kat = add_child(std::move(k));
  }
  // 17. developer switches for the harness and pictures.
  if (eng::UserArgs::has("mik")) _mik_test = eng::UserArgs::get("mik");
  if (eng::UserArgs::has("ping")) {
    try {
      // Text that is no number, or one too large, throws and ends as -1, which _kural reads as no
      // override.
      _ping_test = std::stoi(eng::UserArgs::get("ping"));
    } catch (...) {
      _ping_test = -1;
    }
  }
  _ptt_test = eng::UserArgs::get("ptt") == "1";

  auto tik = std::make_unique<eng::AudioStreamPlayer>();
  tik->set_name("Tik");
  // Without the file the player node still exists but has no stream; _tik_cal checks for that
  // before it plays.
  if (auto path = eng::paths::asset_path("ses/tik_ui.ogg"); path && eng::paths::file_exists(*path))
    tik->set_stream(eng::AudioStreamOggVorbis::load_from_file(*path));
  _tik = add_child(std::move(tik));
}

std::unique_ptr<eng::PanelContainer> Hud::_emote_panel_build() {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("HareketPaneli");
  auto st = UI::flat(UI::YUZEY, UI::AMBER, UI::R_ORTA);
  st->set_content_margin_all(14);
  p->add_theme_stylebox_override("panel", st);
  auto sc = std::make_unique<eng::ScrollContainer>();
  // Only the vertical direction scrolls, so the width must fit all columns; set_emotes sets it to
  // match.
  sc->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  auto g = std::make_unique<eng::GridContainer>();
  g->set_columns(2);
  g->add_theme_constant_override("h_separation", EMOTE_GAP);
  g->add_theme_constant_override("v_separation", EMOTE_GAP);
  _emote_grid = sc->add_child(std::move(g));
  _emote_scroll = p->add_child(std::move(sc));
  UI::touch_scroll(_emote_scroll.get());
  return p;
}

// --- the frame step ----------------------------------------------------------------------------

void Hud::_process(double delta) {
  _t += delta;
  // 2. the phone layer follows the display.
  if (_tel) _tel->set_visible(is_visible());
  // 4. the frame counter.
  if (fps_label && fps_label->is_visible()) {
    double fps = 0;
    if (auto* loop = eng::MainLoop::instance()) fps = loop->measured_fps();
    char buf[64];
    std::snprintf(buf, sizeof buf, Dil::t("%d FPS").c_str(), static_cast<int>(std::lround(fps)));
    fps_label->set_text(buf);
  }
  // 5. the action halo breathes.
  if (auto* y = dynamic_cast<Yuvarlak*>(action_btn.get()); y && y->is_visible() && y->halo) {
    Color m = y->halo->get_modulate();
    // Swings the alpha between 0 and 0.7, once in about 1.6 seconds.
    m.a = 0.35f + 0.35f * std::sin(4.0f * static_cast<float>(_t));
    y->halo->set_modulate(m);
  }
  // 6.
  _kural();
  // 7. the objective marker; the call strip and the lobby's public countdown.
  _isaret_adim(delta);
  _update_ring();
  _strip_step(delta);
  _lobby_step(delta);
  // 8. an in-game window opening under a finger stops the walk and the look.
  if (joy_index >= 0 || look_index >= 0) {
    // Asked only while a finger is held. The fingers lose their roles at once, so the player does
    // not walk on behind the window.
    if (GameUI* g = _ana().game_ui; g && g->pencere_acik()) _release_all();
  }
}

// Runs in each frame and works out visibility from the present state alone, so nothing else has to
// tell the buttons when the phone, the seat or the lobby changes. Phone states from 2 up count as
// being on the phone here.
void Hud::_kural() {
  const Ana a = _ana();
  Voice* v = a.voice;
  const bool hud_on = is_visible();
  const bool seated = player && player->seated;
  const bool on_phone = a.phone_state >= 2;
  // 1. push to talk.
  const bool ptt = (_ptt_test || _ptt_zorla || (v && v->ptt_enabled && v->active)) && !(v && v->muted) && !mik_kapali;
  // Shown when forced, or when the voice is active in push-to-talk mode, but never while the
  // player is muted or has closed the microphone: holding it would then send nothing useful.
  _goster(ptt_btn.get(), ptt);
  if (ptt) ipucu("ptt", "Basılı tut ve konuş", "mikrofon", ptt_btn.get(), "ust", true);
  // 2. emotes.
  const bool emote_ok = !on_phone && !seated && !izleyici;
  _goster(emote_btn.get(), emote_ok && !masaustu);
  // Not tied to the button, which is hidden on desktop: there the panel can be opened by
  // emote_tusu and must still close on sitting down or taking a call.
  if (!emote_ok && emote_panel && emote_panel->is_visible()) _emote_ac(false);
  // 3. crouch.
  const bool lobi = lobby_panel && lobby_panel->is_visible();
  _goster(crouch_btn.get(), !masaustu && !seated && !izleyici && !lobi);
  // 4. the connection.
  int q = 0;
  // A test value of 0 or more replaces the measured quality. 0 hides the sign, 1 shows amber with
  // two bars, 2 and above red with one. The sign is repainted only when the value changes.
  if (_ping_test >= 0) q = _ping_test;
  else if (a.net) q = a.net->baglanti_kalitesi();
  if (_sinyal) {
    _sinyal->set_visible(q > 0 && hud_on);
    if (q != kalite_) {
      kalite_ = q;
      if (q == 1) {
        _sinyal->renk = UI::AMBER;
        _sinyal->seviye = 2;
      } else if (q >= 2) {
        _sinyal->renk = UI::KIRMIZI;
        _sinyal->seviye = 1;
      }
      _sinyal->queue_redraw();
    }
  }
  if (!mik) return;
  // The indicator's layer: above the call strip while the telephone is in use, else above the
  // in-game layer, so that a tap on it reaches it over every in-game window, card and board
  // (they keep its corner free).
  if (_mik_kat) _mik_kat->set_layer(a.phone_state > 0 ? IPUCU_KATMAN : MIK_KATMAN);
  // 5. a forced state for pictures.
  if (!_mik_test.empty()) {
    // The forced state skips the voice checks, so each look of the microphone can be shown without
    // a working voice.
    mik->set_visible(hud_on);
    mik->durum = _mik_test;
    mik->seviye = 0.55f;
    return;
  }
  // 6.
  const bool mik_on = v && v->active && hud_on;
  mik->set_visible(mik_on);
  if (!mik_on) return;
  // 7.
  if (a.game_on) ipucu("mik", "Mikrofonu kapatmak için dokun", "mikrofon", mik.get(), "sag", false);
  // 8.
  float target = 0.0f;
  // The first match wins: the player's own closing beats being muted, which beats waiting for the
  // talk button. Only the talking state sets a target level. v is not null here, since mik_on
  // asked for it above.
  if (mik_kapali) mik->durum = "kapali";
  else if (v->muted) mik->durum = "susturuldu";
  else if (v->ptt_enabled && !v->ptt_down) mik->durum = "bekle";
  else if (v->_open_left > 0) {
    mik->durum = "konusuyor";
    target = v->level;
  } else {
    mik->durum = "acik";
  }
  // Moves 30 % of the way in each frame, so the arcs fade out after speech instead of vanishing:
  // from 1 to 0.7, 0.49 and so on.
  mik->seviye += (target - mik->seviye) * 0.3f;
}

std::string Hud::mik_state() const {
  if (!mik || !mik->is_visible()) return "";
  return mik->durum;
}

// --- the microphone ------------------------------------------------------------------------------

void Hud::_mik_dokun() {
  // The clock can be replaced through saat. The _mik_dokundu flag makes the first tap count
  // whatever the clock reads; without it, a tap at a time below MIK_ARA_MS would be taken for a
  // repeat.
  const std::uint64_t now = saat ? saat() : eng::ticks_msec();
  // One tap may arrive as a touch and as a mouse press.
  if (_mik_dokundu && now - _mik_dokunus < MIK_ARA_MS) return;
  _mik_dokundu = true;
  _mik_dokunus = now;
  UI::tik(-12.0f);
  mik_kapat(!mik_kapali);
}

// The one place that opens or closes the microphone. The flag, the voice, the message to the net
// and the capture effects change together, so that what the icon shows is also what is sent.
void Hud::mik_kapat(bool on) {
  mik_kapali = on;
  muted = on;
  if (Voice* v = _ses()) v->kapali = on;
  _gonder({{"t", "mik"}, {"kapali", on}});
  eng::AudioServer& as = eng::AudioServer::get();
  const int bus = as.get_bus_index("Mikrofon");
  // Without that bus there is nothing to switch. Only capture effects are turned off; other
  // effects on the bus stay as they are.
  if (bus >= 0)
    for (int i = 0; i < as.get_bus_effect_count(bus); ++i)
      if (std::dynamic_pointer_cast<eng::AudioEffectCapture>(as.get_bus_effect(bus, i)))
        as.set_bus_effect_enabled(bus, i, !on);
  _toast_ver(on ? "Mikrofon kapalı" : "Mikrofon açık", on ? "hata" : "basari", "", "mik");
  // The own card's microphone mark follows at once.
  if (lobby_panel && lobby_panel->is_visible() && _lobby_son.var) {
    // Passes a copy, so the arguments hold still even if update_lobby stores its new values into
    // _lobby_son while it runs.
    const LobiSon son = _lobby_son;
    update_lobby(son.code, son.players, son.my_id, son.is_host);
  }
}

void Hud::_mik_duyur() {
  // Only the closed state is sent; an open microphone needs no word.
  if (mik_kapali) _gonder({{"t", "mik"}, {"kapali", true}});
}

// --- the action button ---------------------------------------------------------------------------

void Hud::set_action(const std::string& text, bool phone) {
  auto* b = dynamic_cast<Yuvarlak*>(action_btn.get());
  action_text = text;
  if (!b) return;
  // An empty text hides the button. The stored key is cleared too, so the same text later builds
  // the button afresh instead of hitting the early return below.
  if (text.empty()) {
    if (b->is_visible()) b->hide();
    _action_text.clear();
    if (_shake) _shake->kill();
    _shake = nullptr;
    b->set_rotation(0);
    return;
  }
  // The suffix keeps a phone action apart from another action with the same text, as icon and
  // colour differ. An unchanged key on a visible button returns early, so repeated calls with the
  // same action cost little and do not restart the shake.
  const std::string key = phone ? text + "#tel" : text;
  if (b->is_visible() && key == _action_text) return;
  const bool was_hidden = !b->is_visible();
  _action_text = key;
  ++action_builds_;
  b->show();
  if (b->plate_label) {
    b->plate_label->set_text(_buyuk(text));
    b->plate_label->set_font_size(22);
    UI::sigdir(b->plate_label, EYLEM_PX + 56);
  }
  // The longer phrase is tested before the shorter one: "tahtayı oku" also contains "tahta" and
  // would otherwise get the board icon. Matching uses the text as passed in, before _buyuk
  // translates it for the plate, so the language shown does not affect the icon.
  const std::string l = lower(text);
  std::string icon = "el";
  if (phone) icon = "telefon";
  else if (has(l, "tahtayı oku") || has(l, "sigorta")) icon = "sigorta";
  else if (has(l, "tahta") || has(l, "eşleştir") || begins(l, "oyla") || has(l, "sayı yaz")) icon = "tahta";
  else if (has(l, "dolab")) icon = "envanter";
  else if (has(l, "bilgisayar")) icon = "bilgisayar";
  else if (has(l, "otur") || has(l, "kalk")) icon = "sandalye";
  else if (has(l, "kapı")) icon = "kapi";
  action_icon_ = icon;
  set_icon(b, icon, 80);

  Color c = UI::AMBER;
  if (phone) c = begins(l, "kapat") ? UI::KIRMIZI : UI::YESIL;
  action_color_ = c;
  _disk_renk(b, c);
  if (b->halo) {
    auto ring = std::make_shared<eng::StyleBoxFlat>();
    ring->bg_color = Color(0, 0, 0, 0);
    ring->draw_center = false;
    ring->border_color = c.with_alpha(0.95f);
    ring->set_border_width_all(5);
    ring->set_corner_radius_all(90);
    static_cast<Kutu*>(b->halo)->set_box(ring);
  }
  // A shake stopped midway leaves the button tilted, hence the turn back to 0 below.
  if (_shake) _shake->kill();
  _shake = nullptr;
  b->set_pivot_offset(Vec2(EYLEM_PX * 0.5f));
  b->set_rotation(0);
  // Only a button that was hidden pops; a change of text on a visible one happens in place.
  if (was_hidden) {
    ++action_pops_;
    _pop(b);
  }
  // An incoming call rocks the button: six turns of 0.05 seconds and a rest of 0.5, so 0.8 per
  // round. The tween is kept in _shake so that the next change of action can stop it.
  if (phone && begins(l, "cevap")) {
    auto tw = b->create_tween();
    tw->set_loops(0);
    for (float a : {0.1f, -0.1f, 0.08f, -0.08f, 0.05f, 0.0f})
      tw->tween_property<float>([b] { return b->get_rotation(); }, [b](const float& v) { b->set_rotation(v); }, a,
                                0.05);
    tw->tween_interval(0.5);
    _shake = tw;
  }
  if (phone && begins(l, "ara")) ipucu("ara", "Birini aramak için dokun", "telefon", b);
  else if (phone && begins(l, "cevap")) ipucu("cevapla", "Cevaplamak için dokun", "telefon", b);
  else if (!phone) ipucu("eylem", "Kullanmak için dokun", "el", b);
}

std::string Hud::action_shown() const {
  auto* b = dynamic_cast<Yuvarlak*>(action_btn.get());
  if (!b || !b->is_visible() || !b->plate_label) return "";
  return b->plate_label->get_text();
}

bool Hud::action_shaking() const { return _shake && _shake->is_valid(); }

// --- timers --------------------------------------------------------------------------------------

void Hud::set_timer(double seconds) {
  // Rounds up, so 89.2 shows as 1:30 and 0:00 comes only when the time is over. The tiny amount
  // taken off keeps a value just above 90 from noise in the sum from showing 1:31. Negative times
  // print as 0:00.
  const int s = static_cast<int>(std::ceil(seconds - 1e-9));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", std::max(0, s) / 60, std::max(0, s) % 60);
  if (timer_label) timer_label->set_text(buf);
}

std::string Hud::timer_text() const { return timer_label ? timer_label->get_text() : ""; }

void Hud::_timer_style(bool urgent) {
  // The test against urgent_ avoids building a style on each timer update; _build relies on it
  // when it sets the first look.
  if (urgent == urgent_ || !timer_pill) return;
  urgent_ = urgent;
  std::shared_ptr<eng::StyleBoxFlat> st;
  if (urgent) {
    st = UI::flat(Color(0.32f, 0.04f, 0.03f, 0.88f), UI::KIRMIZI, UI::R_ORTA, UI::KIRMIZI.with_alpha(0.6f));
    if (timer_label) timer_label->set_font_color(Color(1.0f, 0.9f, 0.86f));
  } else {
    st = UI::flat(Color(0.03f, 0.04f, 0.04f, 0.62f), Color(1, 1, 1, 0.16f), UI::R_ORTA);
    if (timer_label) timer_label->set_font_color(UI::METIN);
  }
  st->set_content_margin(eng::SIDE_LEFT, 18);
  st->set_content_margin(eng::SIDE_RIGHT, 18);
  st->set_content_margin(eng::SIDE_TOP, 4);
  st->set_content_margin(eng::SIDE_BOTTOM, 4);
  timer_pill->add_theme_stylebox_override("panel", st);
}

void Hud::set_game_timer(double seconds) {
  set_timer(seconds);
  const int s = static_cast<int>(std::ceil(seconds - 1e-9));
  // Uses the same rounding as the text, so the red look starts exactly when 0:15 appears. At 0 the
  // pill is calm again.
  const bool urgent = s > 0 && s <= 15;
  _timer_style(urgent);
  eng::PanelContainer* p = timer_pill.get();
  if (!urgent) {
    if (p) p->set_scale(Vec2(1.0f));
    // -1 matches no urgent second, so the next countdown pulses and ticks from its first second.
    _last_sec = -1;
    pulse_to_ = 1.0f;
    return;
  }
  // Updates may come many times a second; pulse and tick belong to the shown number and run once
  // for each. The pulse takes 0.08 up and 0.28 down, so it is over before the next second.
  if (s == _last_sec) return;
  _last_sec = s;
  const bool last = s <= 5;
  pulse_to_ = last ? SAYAC_NABIZ : 1.16f;
  if (p) {
    p->set_pivot_offset(p->get_size() * 0.5f);
    auto tw = p->create_tween();
    const float to = pulse_to_;
    tw->tween_method<Vec2>([p](const Vec2& v) { p->set_scale(v); }, Vec2(1.0f), Vec2(to), 0.08);
    tw->tween_method<Vec2>([p](const Vec2& v) { p->set_scale(v); }, Vec2(to), Vec2(1.0f), 0.28)
        ->set_trans(eng::Trans::BACK)
        ->set_ease(eng::Ease::OUT);
  }
  _tik_cal(last ? 0.0f : -8.0f, last ? 1.25f : 1.0f);
}

void Hud::_tik_cal(float db, float pitch) {
  // Recorded before the stream is checked, so the list also holds ticks that could not be heard.
  ticks.push_back({db, pitch});
  if (_tik && _tik->get_stream()) {
    _tik->set_volume_db(db);
    _tik->set_pitch_scale(pitch);
    _tik->play();
  }
}

// --- the emote panel -----------------------------------------------------------------------------

void Hud::set_emotes(const std::vector<std::string>& owned_ids) {
  emotes = owned_ids;
  eng::GridContainer* g = _emote_grid.get();
  if (!g) return;
  // The children are copied first, because taking one out changes the list being walked.
  const std::vector<eng::Node*> old = g->get_children();
  for (eng::Node* c : old) g->remove_child(c);
  int n = 0;
  for (const auto& cat : Catalog::ITEMS) {
    // Goes through the catalogue and not through owned_ids, so the buttons keep the catalogue's
    // order, unknown ids are passed over and an id listed twice still gives one button.
    if (cat.key != "hareket") continue;
    for (const auto& it : cat.items) {
      const std::string id(it.id);
      if (std::find(owned_ids.begin(), owned_ids.end(), id) == owned_ids.end()) continue;
      auto b = UI::button(Dil::buyuk(Dil::t(std::string(it.name))), "ikincil", UI::BTN_H_KUCUK, 20, "", EMOTE_W);
      b->set_custom_minimum_size(Vec2(EMOTE_W, UI::BTN_H_KUCUK));
      b->set_name("Hareket_" + id);
      if (eng::Label* l = UI::label_of(b.get())) l->set_auto_translate(false);  // translated above
      b->pressed.connect(this, [this, id] {
        // The panel closes before the choice goes out, so listeners find it already shut.
        _emote_ac(false);
        emote_chosen.emit(id);
      });
      g->add_child(std::move(b));
      ++n;
    }
  }
  // Up to 8 emotes use two columns, more use three; the row count is rounded up. Nine give 3
  // columns and 3 rows, with a height of 3 * 72 - 8 = 208. Past six rows the height stays at 424
  // and the rest scrolls; with no emotes it is 0.
  const int cols = n <= 8 ? 2 : 3;
  g->set_columns(cols);
  const int rows = (n + cols - 1) / cols;
  if (_emote_scroll)
    _emote_scroll->set_custom_minimum_size(
        Vec2(cols * EMOTE_W + (cols - 1) * EMOTE_GAP, std::max(0, std::min(rows, 6) * 72 - 8)));
}

int Hud::emote_columns() const { return _emote_grid ? _emote_grid->get_columns() : 0; }

int Hud::emote_rows_shown() const {
  if (!_emote_scroll) return 0;
  // Undoes the height formula of set_emotes: 208 + 8 over 72 gives 3. The two must change
  // together.
  return static_cast<int>(std::lround((_emote_scroll->get_custom_minimum_size().y + 8) / 72.0f));
}

void Hud::_emote_ac(bool on) {
  eng::PanelContainer* p = emote_panel.get();
  if (!p || p->is_visible() == on) return;
  if (!on) {
    p->hide();
    return;
  }
  p->show();
  const Vec2 sz = p->get_combined_minimum_size();
  // The panel unfolds from the side it is fixed to: the middle of the right edge on desktop, the
  // lower right corner on touch.
  p->set_pivot_offset(masaustu ? Vec2(sz.x, sz.y * 0.5f) : sz);
  p->set_scale(Vec2(0.85f));
  Color m = p->get_modulate();
  m.a = 0;
  p->set_modulate(m);
  auto tw = p->create_tween();
  tw->set_parallel(true);
  tw->tween_method<Vec2>([p](const Vec2& s) { p->set_scale(s); }, Vec2(0.85f), Vec2(1.0f), 0.2)
      ->set_trans(eng::Trans::BACK)
      ->set_ease(eng::Ease::OUT);
  tw->tween_method<float>(
      [p](const float& a) {
        Color k = p->get_modulate();
        k.a = a;
        p->set_modulate(k);
      },
      0.0f, 1.0f, 0.14);
}

void Hud::emote_tusu() {
  const bool open = emote_panel && emote_panel->is_visible();
  const bool on_phone = _ana().phone_state >= 2;
  const bool seated = player && player->seated;
  // Only opening is refused on the phone, when seated or when watching; an open panel can be
  // closed in any state.
  if (!open && (on_phone || seated || izleyici)) return;
  _emote_ac(!open);
  if (contacts) contacts->hide();
}

// --- other operations ----------------------------------------------------------------------------

void Hud::set_fps_visible(bool on) {
  if (fps_label) fps_label->set_visible(on);
}

void Hud::set_ptt(bool on) {
  // Only sets the wish; _kural shows or hides the button in the next frame and still keeps it away
  // while the microphone is closed.
  _ptt_zorla = on;
  if (on) _emote_ac(false);
}

void Hud::refresh_gems(int n) {
  // Kept even before the counter exists, since _build reads it for the first text.
  gems = n;
  if (!elmas_sayac) return;
  if (auto* l = elmas_sayac->find_child_of_type<eng::Label>()) l->set_text(Ekran::sayi(n));
}

void Hud::set_players(const Json& list, int my_id) {
  eng::HBoxContainer* row = oyuncu_sirasi.get();
  if (!row) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : row->get_children()) row->remove_child(c);
  // The row has already been emptied, so anything but a list leaves no players shown. Below,
  // entries without a numeric id are skipped, and a missing name becomes "?".
  if (!list.is_array()) return;
  for (const Json& e : list) {
    if (!e.is_object()) continue;
    const Json idv = e.value("id", Json());
    if (!idv.is_number()) continue;
    // Read as a double first, so an id sent as 3.0 works as well as 3.
    const int id = static_cast<int>(idv.get<double>());
    const std::string name = e.value("name", Json()).is_string() ? e["name"].get<std::string>() : "?";
    auto av = OyuncuUI::avatar(name, SIRA_AV, id == my_id ? UI::AMBER : Color(0, 0, 0, 0));
    av->set_name("oyuncu_" + std::to_string(id));
    // The id travels with the avatar; set_alive and sira_idleri read it back from there.
    av->set_extra("oyuncu_id", id);
    av->set_mouse_filter(eng::MouseFilter::IGNORE);
    row->add_child(std::move(av));
  }
}

void Hud::set_alive(const std::vector<int>& ids) {
  if (!oyuncu_sirasi) return;
  for (eng::Node* c : oyuncu_sirasi->get_children()) {
    auto* av = dynamic_cast<eng::Control*>(c);
    if (!av || !av->has_extra("oyuncu_id")) continue;
    // Players not in the list are dimmed and not removed, so the row keeps its order. The mark in
    // "soluk" is set for both cases, so a later call can bring somebody back.
    const bool alive = std::find(ids.begin(), ids.end(), av->get_extra("oyuncu_id").get<int>()) != ids.end();
    av->set_extra("soluk", !alive);
    av->set_modulate(alive ? Color(1, 1, 1, 1) : Color(0.42f, 0.42f, 0.42f, 0.7f));
  }
}

std::vector<int> Hud::sira_idleri() const {
  std::vector<int> out;
  if (oyuncu_sirasi)
    for (eng::Node* c : oyuncu_sirasi->get_children())
      if (auto* av = dynamic_cast<eng::Control*>(c); av && !c->is_queued_for_deletion() && av->has_extra("oyuncu_id"))
        out.push_back(av->get_extra("oyuncu_id").get<int>());
  return out;
}

std::vector<int> Hud::sira_soluk() const {
  std::vector<int> out;
  if (oyuncu_sirasi)
    for (eng::Node* c : oyuncu_sirasi->get_children())
      if (auto* av = dynamic_cast<eng::Control*>(c);
          av && !c->is_queued_for_deletion() && av->has_extra("soluk") && av->get_extra("soluk").get<bool>())
        out.push_back(av->get_extra("oyuncu_id").get<int>());
  return out;
}

int Hud::node_count() const { return count_nodes(this); }

// =============================================================================================
// Touch input
// =============================================================================================

void Hud::_input(const eng::InputEvent& e) {
  if (!is_visible()) return;
  float k = 1.0f;
  // Brings event positions into the units of the controls, whose rectangles they are compared
  // with. At a content scale of 2, a touch at (800, 400) becomes (400, 200). Without a usable
  // scale they pass unchanged.
  if (eng::Gui* g = eng::Gui::current(); g && g->get_content_scale() > 0) k = 1.0f / g->get_content_scale();
  if (auto* t = dynamic_cast<const eng::InputEventScreenTouch*>(&e)) {
    // A cancelled touch counts as lifted, or its finger would keep the stick.
    _touch(t->index, t->position * k, t->pressed && !t->canceled);
  } else if (auto* d = dynamic_cast<const eng::InputEventScreenDrag*>(&e)) {
    _drag(d->index, d->position * k, d->relative * k);
  }
}

void Hud::_touch(int i, Vec2 p, bool pressed) {
  if (!is_visible()) return;
  // Lifting is handled before any area test: a finger gives up its role wherever it leaves the
  // screen. -1 stands for a free role.
  if (!pressed) {
    if (i == joy_index) _joy_release();
    if (i == look_index) look_index = -1;
    return;
  }
  if (!masaustu && joy_index < 0 && _joy_zone(p)) {
    joy_index = i;
    if (floating_joy && joy) {
      // The floating stick jumps so that its middle lies under the finger. Both sides of each axis
      // move by the same amount, which keeps the size, and _joy_from then starts from rest.
      const Vec2 home = joy->get_global_position();
      const Vec2 shift = p - (home + Vec2(JOY_PX * 0.5f));
      for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_RIGHT}) joy->set_offset(s, joy->get_offset(s) + shift.x);
      for (eng::Side s : {eng::SIDE_TOP, eng::SIDE_BOTTOM}) joy->set_offset(s, joy->get_offset(s) + shift.y);
    }
    _joy_from(p);
    return;
  }
  // Reached only if the finger did not take the stick. A second look finger is ignored. On touch
  // the look starts in the right 70 % of the view, past x = 300 of 1000; on desktop it starts
  // anywhere off the buttons.
  if (look_index < 0 && !_on_button(p) && (masaustu || p.x > 0.3f * _view_size().x)) look_index = i;
}

void Hud::_drag(int i, Vec2 p, Vec2 d) {
  if (!is_visible()) return;
  if (i == joy_index) _joy_from(p);
  else if (i == look_index && player) player->look(d);
}

bool Hud::_joy_zone(Vec2 p) const {
  // Buttons win over the stick. The floating stick may start in the left 42 % and lower 70 % of
  // the view; between 30 % and 42 % this overlaps the look area, and there the stick comes first
  // while it is free.
  if (_on_button(p)) return false;
  if (floating_joy) {
    const Vec2 v = _view_size();
    return p.x < 0.42f * v.x && p.y > 0.3f * v.y;
  }
  if (!joy) return false;
  const eng::Rect2 r = joy->get_global_rect();
  return p.x >= r.position.x - JOY_ERIM && p.x <= r.position.x + r.size.x + JOY_ERIM &&
         p.y >= r.position.y - JOY_ERIM && p.y <= r.position.y + r.size.y + JOY_ERIM;
}

bool Hud::_on_button(Vec2 p) const {
  // Open dialogs and windows block the whole view, so they are tested first and without looking at
  // the point. After them come the single controls, each by its own rectangle.
  if (contacts && contacts->is_visible()) return true;
  if (_ust && _ust->get_child_count() > 0) return true;
  if (_tel_kok) {
    // The phone layer's root holds only the call strip until its dialogs open.
    for (eng::Node* c : _tel_kok->get_children())
      if (c != _pill.get() && !c->is_queued_for_deletion()) return true;
  }
  GameUI* g = _ana().game_ui;
  if (g && g->pencere_acik()) return true;
  // Widens the rectangle by BUTON_PAY on each side, so a near miss does not turn the view. A null
  // or hidden control never matches, so callers need no test of their own.
  auto within = [p](const eng::Control* c) {
    if (!shown(c)) return false;
    eng::Rect2 r = c->get_global_rect();
    return p.x >= r.position.x - BUTON_PAY && p.x <= r.position.x + r.size.x + BUTON_PAY &&
           p.y >= r.position.y - BUTON_PAY && p.y <= r.position.y + r.size.y + BUTON_PAY;
  };
  for (const auto& c : _tap_blockers)
    if (c.valid() && within(c.get())) return true;
  if (g && g->is_visible()) {
    if (within(g->_write_btn.get()) || within(g->_banner.get())) return true;
  }
  return within(action_btn.get());
}

void Hud::_joy_from(Vec2 p) {
  if (!joy) return;
  const eng::Rect2 r = joy->get_global_rect();
  const Vec2 raw = p - (r.position + r.size * 0.5f);
  joy->active = true;
  // Judged by the raw finger offset and not by the knob, which is held within JOY_R below. The
  // finger must be far enough up and not too far to the side; y points down, hence the minus.
  sprint = raw.y < -KOS_CIZGI && std::abs(raw.x) < KOS_YAN;
  joy->sprint = sprint;
  Vec2 v = raw;
  const float len = glm::length(v);
  if (len > JOY_R) v = v / len * JOY_R;
  joy->knob = v;
  if (sprint) {
    // Running is straight ahead at full strength, whatever small sideways offset the finger has.
    move = Vec2(0.0f, -1.0f);
    joy->queue_redraw();
    return;
  }
  float m = glm::length(v) / JOY_R;
  // Below JOY_OLU the strength is 0, then it rises evenly and is 1 from JOY_TAM on. Starting the
  // ramp at the dead zone's edge avoids a jump there. The length test in the next line keeps a
  // centred knob from dividing by zero.
  m = m < JOY_OLU ? 0.0f : std::min(1.0f, (m - JOY_OLU) / (JOY_TAM - JOY_OLU));
  move = glm::length(v) > 0.0f ? v / glm::length(v) * m : Vec2(0.0f);
  joy->queue_redraw();
}

void Hud::_joy_release() {
  // The outputs are cleared before the test for the stick, so the walk ends even without one.
  // Placing it again below undoes the shift of the floating stick.
  joy_index = -1;
  sprint = false;
  move = Vec2(0.0f);
  if (!joy) return;
  joy->knob = Vec2(0.0f);
  joy->active = false;
  joy->sprint = false;
  _place_kenar(joy.get(), eng::LayoutPreset::BOTTOM_LEFT, JOY_HOME, Vec2(JOY_PX, JOY_PX));
  joy->queue_redraw();
}

void Hud::_release_all() {
  // The stick goes through _joy_release because it has outputs to zero and a home to return to;
  // the look holds nothing but its finger.
  if (joy_index >= 0) _joy_release();
  look_index = -1;
}

// =============================================================================================
// Drawn pieces
// =============================================================================================

Hud::Dalga::Dalga() { set_mouse_filter(eng::MouseFilter::IGNORE); }

void Hud::Dalga::_process(double delta) {
  // A closed wave asks for no redraw and its clock stands still, so it goes on where it stopped.
  if (!acik) return;
  saat += delta;
  queue_redraw();
}

void Hud::Dalga::_draw() {
  if (!acik) return;
  const Vec2 c = get_size() * 0.5f;
  for (int i = 0; i < 3; ++i) {
    // Three rings, a third of a cycle apart. Each grows from taban to 28 beyond it in about 1.1
    // seconds while its alpha falls from 0.8 to 0, so the jump back to the start is not seen.
    const double x = 0.9 * saat + i / 3.0;
    const float f = static_cast<float>(x - std::floor(x));
    draw_circle(c, taban + 28.0f * f, renk.with_alpha(0.8f * (1.0f - f)), false, 3.0f, true);
  }
}

Hud::Sinyal::Sinyal() : renk(UI::YESIL) { set_mouse_filter(eng::MouseFilter::IGNORE); }

void Hud::Sinyal::_draw() {
  const Vec2 sz = get_size();
  float s = std::min(sz.x, sz.y);
  const Vec2 c = sz * 0.5f;
  // On a backing disc the bars shrink to 62 % so that they fit inside its ring.
  if (zemin) {
    draw_circle(c, s / 2, Color(0.03f, 0.04f, 0.04f, 0.82f), true, -1, true);
    draw_circle(c, s / 2 - 1.5f, renk, false, 3.0f, true);
    s *= 0.62f;
  }
  // Four bars with gaps of 0.45 of a bar need 5.35 widths, a little less than the 5.5 available.
  // For a size of 55, each bar is 10 wide and the row 53.5.
  const float w = s / 5.5f;
  const float total = 3 * 1.45f * w + w;
  const float x0 = c.x - total / 2, bottom = c.y + s / 2 * 0.8f;
  for (int i = 0; i < 4; ++i) {
    // The bars rise from 0.38 to 0.8 of the size. They stand 0.4 below the middle, so the tallest
    // one is centred on it.
    const float h = s * (0.3f + 0.7f * (i + 1) / 4.0f) * 0.8f;
    const eng::Rect2 r(Vec2(x0 + i * 1.45f * w, bottom - h), Vec2(w, h));
    draw_rect(eng::Rect2(r.position - Vec2(1.5f), r.size + Vec2(3.0f)), Color(0.02f, 0.02f, 0.02f, 0.85f));
    draw_rect(r, i < seviye ? renk : Color(0.5f, 0.5f, 0.5f, 0.6f));
  }
  if (cizik) {
    draw_line(Vec2(0), sz, Color(0.02f, 0.02f, 0.02f, 0.9f), 6.0f, true);
    draw_line(Vec2(0), sz, Color::html("#ff5a4e"), 3.5f, true);
  }
}

Hud::Mik::Mik() { set_mouse_filter(eng::MouseFilter::STOP); }

void Hud::Mik::_process(double delta) {
  if (!is_visible()) return;
  // Redraws in each frame while visible, because _kural writes durum and seviye without asking for
  // a repaint.
  saat += delta;
  queue_redraw();
}

void Hud::Mik::_gui_input(const eng::GuiEvent& e) {
  // Touch and mouse both count, so one tap can arrive twice; _mik_dokun drops the second.
  // Accepting the event marks it as used.
  const bool press = (e.type == eng::GuiEvent::MOUSE_BUTTON && e.button == eng::MOUSE_BUTTON_LEFT && e.pressed) ||
                     (e.type == eng::GuiEvent::TOUCH && e.pressed);
  if (!press) return;
  e.accepted = true;
  if (hud) hud->_mik_dokun();
}

void Hud::Mik::_draw() {
  const Vec2 sz = get_size();
  const float side = std::min(sz.x, sz.y);
  const float r = 0.36f * side;
  const Vec2 c = sz * 0.5f;
  // The colours of the open state, kept for any state not named below.
  Color ring = UI::YESIL, fill(0.03f, 0.12f, 0.04f, 0.86f);
  bool strike = false, dim = false;
  if (durum == "bekle") {
    ring = Color(0.7f, 0.72f, 0.68f);
    fill = Color(0.04f, 0.04f, 0.04f, 0.8f);
    dim = true;
  } else if (durum == "konusuyor") {
    ring = UI::YESIL.lightened(0.2f);
    fill = Color(0.04f, 0.17f, 0.05f, 0.9f);
  } else if (durum == "kapali") {
    ring = Color::html("#ff5a4e");
    fill = Color(0.28f, 0.04f, 0.03f, 0.92f);
    strike = true;
  } else if (durum == "susturuldu") {
    ring = Color(0.62f, 0.64f, 0.62f);
    fill = Color(0.04f, 0.04f, 0.04f, 0.8f);
    strike = true;
  }
  draw_circle(c + Vec2(0, 3), r + 3, Color(0, 0, 0, 0.35f), true, -1, true);
  draw_circle(c, r, fill, true, -1, true);
  draw_circle(c, r - 2, ring, false, 4.0f, true);

  if (durum == "konusuyor") {
    // Louder speech lights more of the three arcs on each side. At level 0, k is 0.35 and the base
    // alphas are 0.49, 0.14 and 0; from about 0.41 on, k is 1 and they are 1, 1 and 0.7. The sine
    // lets them ripple outward.
    const float k = std::clamp(0.35f + 1.6f * seviye, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
      const float a = std::clamp(1.4f * k - 0.35f * i, 0.0f, 1.0f) *
                      (0.75f + 0.25f * std::sin(12.0f * static_cast<float>(saat) - i));
      const float rr = r + 6 + 6 * i;
      const Color col = ring.with_alpha(a);
      draw_arc(c, rr, -0.55f, 0.55f, 12, col, 3.0f, true);
      draw_arc(c, rr, PI - 0.55f, PI + 0.55f, 12, col, 3.0f, true);
    }
  }

  const Color cream(0.95f, 0.93f, 0.88f, strike ? 0.85f : 1.0f);
  if (!icon_read_) {
    // Set before the load, so a missing picture is not looked for again in each draw.
    icon_read_ = true;
    icon_ = UI::icon_texture("mikrofon", 96);
  }
  // Below a width of 56 the drawn shape is used even when the picture exists.
  if (icon_ && sz.x >= 56) {
    const float s = 1.3f * r;
    draw_texture_rect(icon_, eng::Rect2(c - Vec2(s / 2), Vec2(s)), false,
                      Color(1, 1, 1, (strike || dim) ? 0.6f : 1.0f));
  } else {
    // A drawn microphone: capsule, cradle, stem and base.
    const float u = r / 30.0f;
    // Coordinates are laid out for a radius of 30 and scaled by u: at r = 15 the capsule is 7 wide
    // and 11 high.
    const eng::Rect2 cap(c + Vec2(-7 * u, -17 * u), Vec2(14 * u, 22 * u));
    draw_circle(cap.position + Vec2(7 * u, 7 * u), 7 * u, cream, true, -1, true);
    draw_circle(cap.position + Vec2(7 * u, 15 * u), 7 * u, cream, true, -1, true);
    draw_rect(eng::Rect2(cap.position + Vec2(0, 7 * u), Vec2(14 * u, 8 * u)), cream);
    draw_arc(c + Vec2(0, -2 * u), 11 * u, 0.15f, PI - 0.15f, 12, cream, 2.5f * u, true);
    draw_line(c + Vec2(0, 9 * u), c + Vec2(0, 15 * u), cream, 2.5f * u, true);
    draw_line(c + Vec2(-6 * u, 15 * u), c + Vec2(6 * u, 15 * u), cream, 2.5f * u, true);
  }
  if (strike) {
    const float k = sz.x < 56 ? 1.0f : std::max(1.0f, sz.x / 76.0f);
    const float w1 = sz.x < 56 ? 5.0f : 7.0f * k, w2 = sz.x < 56 ? 3.0f : 4.0f * k;
    const Vec2 a = c + Vec2(-0.62f * r, -0.62f * r), b = c + Vec2(0.62f * r, 0.62f * r);
    // The wider dark line goes first and leaves an edge round the coloured one, so the stroke
    // stands out on the icon.
    draw_line(a, b, Color(0.05f, 0.02f, 0.02f, 0.95f), w1, true);
    draw_line(a, b, ring, w2, true);
  }
}

Hud::Joy::Joy() { set_mouse_filter(eng::MouseFilter::IGNORE); }

void Hud::Joy::_draw() {
  const Vec2 c = get_size() * 0.5f;
  const Color amber(1.0f, 0.69f, 0.13f);
  // 1. the base.
  draw_circle(c, 92, Color(0, 0, 0, 0.16f), true, -1, true);
  draw_circle(c, 86, Color(0.03f, 0.04f, 0.04f, 0.42f), true, -1, true);
  draw_circle(c, 86, Color(0.95f, 0.92f, 0.85f, 0.45f), false, 4, true);
  draw_circle(c, 62, Color(1, 1, 1, 0.08f), false, 2, true);
  // 2. arrowheads.
  const Color arrow = amber.with_alpha(active ? 0.8f : 0.5f);
  for (int i = 0; i < 4; ++i) {
    // Starts at the top, as y points down, and goes on clockwise by quarter turns. n is at right
    // angles to d and spreads the base of the arrowhead by 8 to each side.
    const float a = -PI / 2 + i * PI / 2;
    const Vec2 d(std::cos(a), std::sin(a)), n(-d.y, d.x);
    const Vec2 tip = c + d * 72.0f, base = c + d * 63.0f;
    draw_colored_polygon({tip, base + n * 8.0f, base - n * 8.0f}, arrow);
  }
  // 3. the sprint target while held.
  if (active) {
    // Drawn 225 above the middle, well outside the base of 92. It is a hint only: _joy_from
    // decides on running by its own limits.
    const Vec2 t = c + Vec2(0, -225);
    draw_circle(t, 42, amber.with_alpha(sprint ? 0.9f : 0.2f), true, -1, true);
    draw_circle(t, 42, Color(1.0f, 0.83f, 0.45f, 0.9f), false, 3, true);
    eng::FontPtr f = eng::Font::load(UI::TITLE_FONT);
    // Falls back to the default font; if that is missing too, the target is drawn without its
    // word.
    if (!f) f = eng::Font::get_default();
    if (f) {
      const std::string text = Dil::t("KOŞ");
      // The text box is 84 wide, the diameter of the target, so centring the word in it centres it
      // on the circle.
      const Vec2 base(t.x - 42, t.y + 8);
      if (sprint) {
        draw_string(f, base, text, eng::HAlign::CENTER, 84, 22, Color::html("#1a1206"));
      } else {
        draw_string_outline(f, base, text, eng::HAlign::CENTER, 84, 22, 4, Color(0.1f, 0.07f, 0.03f, 0.9f));
        draw_string(f, base, text, eng::HAlign::CENTER, 84, 22, Color(1, 1, 1));
      }
    }
    for (int i = 0; i < 2; ++i) {
      const float y = t.y - (i == 0 ? 52.0f : 64.0f);
      const Color cc(1, 1, 1, i == 0 ? 0.8f : 0.5f);
      draw_polyline({Vec2(t.x - 10, y + 6), Vec2(t.x, y - 4), Vec2(t.x + 10, y + 6)}, cc, 3, true);
    }
  }
  // 4. the knob.
  const Vec2 k = c + knob;
  // The knob comes last and so lies over the arrows. The shadow sits 4 lower and the lighter face
  // 4 higher, which makes it look raised.
  draw_circle(k + Vec2(0, 4), 38, Color(0, 0, 0, 0.3f), true, -1, true);
  draw_circle(k, 38, sprint ? Color::html("#ffb020") : Color(0.74f, 0.75f, 0.72f), true, -1, true);
  draw_circle(k + Vec2(0, -4), 31, sprint ? Color::html("#ffd36b") : Color(0.86f, 0.87f, 0.84f), true, -1, true);
  draw_circle(k, 38, Color(0.1f, 0.1f, 0.1f, 0.8f), false, 2, true);
  draw_circle(k, 9, sprint ? Color::html("#b86f00") : amber.with_alpha(active ? 0.9f : 0.6f), true, -1, true);
}
