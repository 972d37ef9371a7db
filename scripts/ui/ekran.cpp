// The screen scaffold, the animations every screen shares, the number format and the composite
// widgets of the menus and the store.
#include "scripts/ui/ekran.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/render/texture.h"
#include "engine/ui/gradient.h"
#include "engine/ui/text_case.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr float TAU = 2 * eng::PI<float>;

Color with_alpha(const Color& c, float a) { return Color(c.r, c.g, c.b, a); }

// For parts that only show something, so that they do not take presses meant for the control they
// lie on.
void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }

// With `three`, alpha runs from a0 at the centre through a_mid at 45% of the radius to clear at
// the end. Without it there are two stops and a_mid is the alpha at the outer end. `from` is the
// centre and `to` a point on the outer circle, both as fractions of the texture.
std::shared_ptr<eng::ImageTexture> radial(const Color& c, float a0, float a_mid, int size, Vec2 from, Vec2 to,
                                          bool three) {
  eng::Gradient g;
  if (three)
    g.set_points({{0.0f, with_alpha(c, a0)}, {0.45f, with_alpha(c, a_mid)}, {1.0f, with_alpha(c, 0.0f)}});
  else
    g.set_points({{0.0f, with_alpha(c, a0)}, {1.0f, with_alpha(c, a_mid)}});
  return eng::make_gradient_texture(g, size, size, eng::GradientFill::RADIAL, from, to);
}

std::unique_ptr<eng::TextureRect> stretched(std::shared_ptr<eng::Texture> tex) {
  auto r = std::make_unique<eng::TextureRect>();
  r->set_texture(std::move(tex));
  // The texture's own size does not count towards the minimum size, so a 256-pixel glow can sit in
  // a much smaller control.
  r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  r->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  ignore(r.get());
  return r;
}

// An endless breathing of a control's opacity between two values, sine in and out.
void breathe(eng::CanvasItem* c, float low, float high, double each) {
  // The two steps run one after the other, so a full breath takes twice `each`. The first step
  // starts from the opacity the control has at that moment, not from `high`.
  auto tw = c->create_tween();
  tw->set_loops(0);
  anim::alpha(tw, c, low, each)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
  anim::alpha(tw, c, high, each)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
}

}  // namespace

// --- tables -----------------------------------------------------------------------------------

const std::vector<Color>& Ekran::AVATAR_RENK() {
  // avatar_renk picks from this table with a fixed modulus of 8, so the number of entries and that
  // modulus must change together. Reordering the entries gives existing keys other colours.
  static const std::vector<Color> v = {Color::html("#e0822a"), Color::html("#3fa8ff"), Color::html("#4cc23a"),
                                       Color::html("#b05cff"), Color::html("#e0322a"), Color::html("#d4a020"),
                                       Color::html("#2bb3a3"), Color::html("#d0558a")};
  return v;
}

const std::vector<Color>& Ekran::KURSU_RENK() {
  static const std::vector<Color> v = {Color::html("#ffc23a"), Color::html("#c9d2da"), Color::html("#d0874a")};
  return v;
}

// --- numbers, hashes, names ---------------------------------------------------------------------

std::string Ekran::sayi(std::int64_t n) {
  // The magnitude as unsigned, so the most negative value needs no negation that overflows.
  const std::uint64_t mag = n < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(mag);
  const char sep = Dil::tr_mi() ? '.' : ',';
  std::string out;
  // The first group takes what is left over after groups of three, or a full three, so no number
  // starts with a separator. 1234567 has seven digits: lead is 1, and the loop adds 234 and 567,
  // giving "1.234.567" in Turkish and "1,234,567" in English.
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(sep);
    out.append(digits, i, 3);
  }
  return n < 0 ? "-" + out : out;
}

int Ekran::_anahtar_hash(const std::string& key) {
  std::int64_t h = 7;
  // Works on code points, not bytes. The remainder is taken at each step, so h stays between 0 and
  // 100002 and the product is far from overflowing. For "a" (97) the result is 7 * 31 + 97 = 314.
  for (char32_t c : eng::str::utf8_decode(key)) h = (h * 31 + static_cast<std::int64_t>(c)) % 100003;
  return static_cast<int>(h);
}

// The hash is never negative, so the remainder is a valid index. Key "a" hashes to 314 and takes
// entry 2; an empty key keeps the starting value 7 and takes entry 7.
Color Ekran::avatar_renk(const std::string& key) { return AVATAR_RENK()[_anahtar_hash(key) % 8]; }

std::string Ekran::avatar_harf(const std::string& name) {
  // Decoded before the first letter is taken, so a letter of several bytes stays whole: " çınar"
  // gives "Ç". A name that is empty or only blanks gives "?".
  const std::u32string t = eng::str::utf8_decode(eng::str::trim(name));
  if (t.empty()) return "?";
  // The plain rule, not the Turkish one: "i" shows "I".
  return eng::str::utf8_encode(eng::text_to_upper(std::u32string_view(t.data(), 1), eng::CaseRules::DEFAULT));
}

std::string Ekran::rutbe(int seviye) {
  // Tested from the highest limit down, so the order matters: 30 stops here, 29 falls to the next
  // line, and anything below 5, zero and negative levels included, ends at the last return.
  if (seviye >= 30) return "rozet_efsane";
  if (seviye >= 15) return "rozet_patron";
  if (seviye >= 5) return "rozet_kidemli";
  return "rozet_caylak";
}

// --- composite widgets --------------------------------------------------------------------------

std::unique_ptr<eng::Button> Ekran::tile(const std::string& text, const std::string& icon_name, float w, float h) {
  auto b = std::make_unique<eng::Button>();
  b->set_custom_minimum_size(Vec2(w, h));
  b->set_focus_mode(eng::FocusMode::NONE);
  const std::string pic = std::string(UI::KIT) + "btn_ikincil";
  // When the kit gives no box for the normal look, the whole tile uses one flat style instead. A
  // missing pressed box alone falls back to the normal one.
  if (auto normal = UI::kit_sbox(pic, 76, "btn", {0, 0, 0, 0})) {
    auto pressed = UI::kit_sbox(pic + "_basili", 76, "btn", {0, 0, 0, 0});
    for (const char* look : {"normal", "hover", "focus", "disabled"}) b->add_theme_stylebox_override(look, normal);
    b->add_theme_stylebox_override("pressed", pressed ? pressed : normal);
  } else {
    auto s = UI::flat(UI::YUZEY_2, UI::CIZGI, UI::R_ORTA);
    for (const char* look : {"normal", "hover", "focus", "disabled", "pressed"}) b->add_theme_stylebox_override(look, s);
  }
  auto* stack = b->make_child<eng::VBoxContainer>();
  stack->set_name("row");
  stack->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The content is inset by 8 above and 12 below, so it is centred 2 units above the tile's
  // middle: at a height of 100 it spans 8 to 88.
  stack->set_offset(eng::SIDE_TOP, 8);
  stack->set_offset(eng::SIDE_BOTTOM, -12);
  stack->set_alignment(eng::BoxAlignment::CENTER);
  stack->set_separation(0);
  // The stack covers the whole button, so it must let presses through to it.
  ignore(stack);
  // A tile 100 high gets an icon of 52; from a height of about 123 on the limit of 64 holds.
  auto* ic = stack->add_child(UI::icon(icon_name, std::min(64.0f, 0.52f * h)));
  ic->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* l = stack->add_child(UI::title(text, 18, UI::METIN, true));
  UI::sigdir(l, w - 10);
  // The metas let a caller reach the label, icon and stack later without searching the children.
  b->set_meta("label", eng::NodeRef(l));
  b->set_meta("icon", eng::NodeRef(ic));
  b->set_meta("row", eng::NodeRef(stack));
  UI::_basma_hissi(b.get(), stack);
  return b;
}

std::unique_ptr<eng::Control> Ekran::avatar(const std::string& name, const std::string& key, float px,
                                            const std::string& durum) {
  const Color kc = avatar_renk(key);
  auto p = std::make_unique<eng::Panel>();
  p->set_custom_minimum_size(Vec2(px, px));
  ignore(p.get());
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = kc.darkened(0.15f);
  s->border_color = kc.lightened(0.35f);
  s->set_border_width_all(3);
  // Half the width rounds the square into a circle; the cast drops the fraction, so 45 gives a
  // radius of 22.
  s->set_corner_radius_all(static_cast<float>(static_cast<int>(px / 2)));
  s->shadow_color = Color(0, 0, 0, 0.5f);
  s->shadow_size = 4;
  s->shadow_offset = Vec2(0, 2);
  p->add_theme_stylebox_override("panel", s);
  // The letter is a name's, never looked up in the translation tables.
  auto* l = p->add_child(UI::title("", static_cast<int>(0.46f * px), Color(1, 1, 1), true));
  // Switched off while the label is still empty, before the letter is set.
  l->set_auto_translate(false);
  l->set_text(avatar_harf(name));
  l->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  p->set_meta("label", eng::NodeRef(l));
  if (!durum.empty()) {
    const float ds = 0.3f * px;
    auto* dot = p->make_child<eng::Panel>();
    dot->set_name("durum");
    ignore(dot);
    auto ds_box = std::make_shared<eng::StyleBoxFlat>();
    // Any state text other than "acik" and "oda" gives the grey dot; an empty one gives no dot at
    // all.
    ds_box->bg_color = durum == "acik" ? UI::YESIL : durum == "oda" ? UI::AMBER : Color::html("#5d6563");
    ds_box->border_color = UI::ZEMIN;
    ds_box->set_border_width_all(3);
    ds_box->set_corner_radius_all(ds / 2);
    dot->add_theme_stylebox_override("panel", ds_box);
    // The dot hangs over the lower right corner by a tenth of its size. For px 100 it is 30 wide,
    // starts at 73 and ends at 103.
    dot->set_position(Vec2(px - 0.9f * ds, px - 0.9f * ds));
    dot->set_size(Vec2(ds, ds));
  }
  return p;
}

std::unique_ptr<eng::Control> Ekran::level_shield(int seviye, float px) {
  auto c = std::make_unique<eng::Control>();
  c->set_custom_minimum_size(Vec2(px, px));
  ignore(c.get());
  // Without a badge picture for the rank, the plain XP icon takes its place under the number.
  if (auto tex = UI::texture(rutbe(seviye), static_cast<int>(2 * px))) {
    auto* r = c->add_child(stretched(tex));
    // Replaces the SCALE mode set by stretched, which would distort a badge that is not square.
    r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
    r->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  } else {
    auto* ic = c->add_child(UI::icon("xp", px));
    ic->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  }
  auto* l = c->add_child(UI::title(std::to_string(seviye), static_cast<int>(0.4f * px), Color(1, 1, 1), true));
  l->set_auto_translate(false);
  // The outline grows with the shield but is never thinner than 5: a px of 64 gives 8, while 24
  // still gives 5.
  l->set_outline(std::max(5, static_cast<int>(px / 8)), Color(0.06f, 0.05f, 0.03f, 0.92f));
  l->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Only the top edge moves, so the centred number sinks by half of this, 3 units for a px of 100.
  l->set_offset(eng::SIDE_TOP, 0.06f * px);
  l->set_vertical_alignment(eng::VAlign::CENTER);
  c->set_meta("label", eng::NodeRef(l));
  return c;
}

std::unique_ptr<eng::TextureRect> Ekran::glow(const Color& color, float alpha) {
  // The circle ends at the middle of the right edge, so the glow has faded out before it reaches
  // the corners. An alpha of 0.55 gives about 0.19 at 45% of the radius.
  return stretched(radial(color, alpha, 0.35f * alpha, 256, Vec2(0.5f, 0.5f), Vec2(1.0f, 0.5f), true));
}

std::unique_ptr<eng::TextureRect> Ekran::vignette(float ic, float dis) {
  // `ic` is the darkness at the centre, `dis` at the outer circle. The centre lies a little above
  // the middle and the circle ends beyond the lower right corner, so that corner gets about 91% of
  // the way: with 0.1 and 0.8 its alpha is about 0.74.
  auto r = stretched(radial(Color(0, 0, 0), ic, dis, 128, Vec2(0.5f, 0.45f), Vec2(1.05f, 1.05f), false));
  r->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  return r;
}

std::shared_ptr<eng::StyleBoxFlat> Ekran::row_style() {
  // A new box on each call, so a caller such as row_box may change its copy without touching other
  // rows.
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = with_alpha(UI::YUZEY_2, 0.92f);
  s->border_color = with_alpha(UI::CIZGI, 0.9f);
  s->set_border_width_all(2);
  s->set_corner_radius_all(UI::R_ORTA);
  s->shadow_color = Color(0, 0, 0, 0.35f);
  s->shadow_size = 4;
  s->shadow_offset = Vec2(0, 2);
  return s;
}

std::unique_ptr<eng::PanelContainer> Ekran::row_box(const Color& accent, UI::Pad pad) {
  auto p = std::make_unique<eng::PanelContainer>();
  auto s = row_style();
  s->content_margin = {pad[0], pad[1], pad[2], pad[3]};
  // An accent with zero alpha means no accent: the row then keeps the plain border of 2 on its
  // left side too.
  if (accent.a > 0) {
    s->border_color = with_alpha(accent, 0.75f);
    s->border_width[eng::SIDE_LEFT] = 6;
  }
  p->add_theme_stylebox_override("panel", s);
  return p;
}

std::unique_ptr<eng::PanelContainer> Ekran::pill(const std::string& text, const Color& color, int size) {
  auto p = std::make_unique<eng::PanelContainer>();
  ignore(p.get());
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = with_alpha(color.darkened(0.75f), 0.92f);
  s->border_color = color;
  s->set_border_width_all(2);
  s->set_corner_radius_all(40);
  s->shadow_size = 0;
  s->content_margin = {12, 2, 12, 2};
  p->add_theme_stylebox_override("panel", s);
  auto* l = p->add_child(UI::title(text, size, color.lightened(0.15f), true));
  l->set_outline(3, Color(0.06f, 0.05f, 0.03f, 0.92f));
  l->set_vertical_alignment(eng::VAlign::CENTER);
  p->set_meta("label", eng::NodeRef(l));
  return p;
}

std::unique_ptr<eng::HBoxContainer> Ekran::reward(int n, float px) {
  auto row = std::make_unique<eng::HBoxContainer>();
  row->set_separation(4);
  ignore(row.get());
  auto* ic = row->add_child(UI::icon("elmas", px));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* l = row->add_child(UI::title("+" + std::to_string(n), static_cast<int>(0.75f * px), UI::ELMAS));
  // The text is a number, not a key of the translation tables.
  l->set_auto_translate(false);
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  return row;
}

eng::TextureRect* Ekran::halo(eng::Control* hedef, const Color& color) {
  // A null target gets no halo and the result is null. Otherwise the target owns the halo and the
  // returned pointer is only borrowed. Each call adds another one.
  if (!hedef) return nullptr;
  auto* g = hedef->add_child(glow(color, 0.55f));
  g->set_name("halo");
  // First child: under the target's content. (A lower z would sink it under the screen's
  // background too.)
  g->set_anchors_preset(eng::LayoutPreset::FULL_RECT);
  // The glow reaches past the target by 26 at the sides and 22 above and below, so a target of 100
  // by 60 gets a glow of 152 by 104.
  g->set_offset(eng::SIDE_LEFT, -26);
  g->set_offset(eng::SIDE_RIGHT, 26);
  g->set_offset(eng::SIDE_TOP, -22);
  g->set_offset(eng::SIDE_BOTTOM, 22);
  hedef->move_child(g, 0);
  // This moves the control's opacity, which comes on top of the 0.55 already in the texture.
  breathe(g, 0.35f, 1.0f, 0.8);
  return g;
}

// --- screen scaffold ------------------------------------------------------------------------------

Ekran::Kayit Ekran::screen_in(eng::Node* host, std::function<void()> geri, const std::string& baslik,
                              const std::string& icon_name, const std::string& bg, float dim) {
  Kayit k = screen(baslik, icon_name, bg, dim);
  // The host takes over the tree, so k.sahip is empty in the returned record. The other pointers
  // stay valid because the move does not relocate the controls; they live as long as the tree
  // does.
  host->add_child(std::move(k.sahip));
  k.geri->pressed.connect(host, std::move(geri));
  return k;
}

Ekran::Kayit Ekran::screen(const std::string& baslik, const std::string& icon_name, const std::string& bg,
                           float dim) {
  Kayit k;
  auto root = std::make_unique<eng::Control>();
  root->set_name("Ekran");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The root covers the whole screen and takes the presses that its children leave, so they do not
  // reach what lies beneath.
  root->set_mouse_filter(eng::MouseFilter::STOP);
  // Children are drawn in the order they are added: background, vignette, body, then the bar on
  // top.
  root->add_child(UI::background(bg, dim));
  root->add_child(vignette(0.1f, 0.8f));
  auto* govde = root->make_child<eng::Control>();
  govde->set_name("govde");
  govde->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  govde->set_offset(eng::SIDE_TOP, UI::UST_BAR_H + 8);
  ignore(govde);
  auto* bar = root->add_child(UI::top_bar());
  auto* row = dynamic_cast<eng::Control*>(UI::row_of(bar));
  // The bar's contents go into its own row when it has one; otherwise a row is made in the bar, so
  // the code below works on `holder` in both cases.
  eng::Node* holder = row ? static_cast<eng::Node*>(row) : static_cast<eng::Node*>(bar);
  if (!row) {
    auto* r = bar->make_child<eng::HBoxContainer>();
    r->set_separation(UI::B_M);
    holder = r;
  }
  auto* geri = holder->add_child(UI::icon_button("geri", "ikincil", UI::DOKUNMA));
  geri->set_name("geri");
  geri->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  if (!icon_name.empty()) {
    auto* ic = holder->add_child(UI::icon(icon_name, 44));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }
  auto* t = holder->add_child(UI::title(baslik, FS_BASLIK, UI::METIN));
  t->set_name("baslik");
  t->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The title takes the free width and so pushes bar_sag to the right end of the bar.
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  t->set_vertical_alignment(eng::VAlign::CENTER);
  auto* sag = holder->make_child<eng::HBoxContainer>();
  sag->set_name("bar_sag");
  sag->set_separation(UI::B_M);
  sag->set_alignment(eng::BoxAlignment::END);
  sag->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  UI::guvenli(govde, UI::KENAR_PAYI - 16);
  // A Ref, because the key handler may outlive the button; it then does nothing.
  eng::Ref<eng::Button> gref(geri);
  // The back key emits the button's own signal, so whatever is connected to the button, as in
  // screen_in, serves both.
  UI::geri_tusu(root.get(), [gref] {
    if (auto* g = gref.get()) g->pressed.emit();
  });
  // The plain pointers are noted before the root is moved into sahip. Until the caller gives sahip
  // to a parent, the record owns the whole tree, and dropping it frees the controls these pointers
  // name.
  k.kok = root.get();
  k.bar = bar;
  k.geri = geri;
  k.baslik = t;
  k.bar_sag = sag;
  k.govde = govde;
  k.sahip = std::move(root);
  return k;
}

void Ekran::intro(eng::Control* kok, eng::Control* govde) {
  if (!kok) return;
  anim::set_alpha(kok, 0);
  auto tw = kok->create_tween();
  // The fade and the slide run together, not one after the other.
  tw->set_parallel(true);
  anim::alpha(tw, kok, 1.0f, 0.2);
  if (govde) {
    // The offsets at this moment are taken as the resting place, so the body must already be where
    // it belongs. With a top of 100 it starts at 130 and ends at 100; moving both edges by the
    // same amount keeps the height.
    const float top = govde->get_offset(eng::SIDE_TOP), bottom = govde->get_offset(eng::SIDE_BOTTOM);
    eng::Ref<eng::Control> g(govde);
    auto slide = [g, top, bottom](const float& d) {
      if (auto* c = g.get()) {
        c->set_offset(eng::SIDE_TOP, top + d);
        c->set_offset(eng::SIDE_BOTTOM, bottom + d);
      }
    };
    // Applied at once, so the body is not seen in its resting place before the tween's first step.
    slide(30);
    anim::out(tw->tween_method<float>(slide, 30.0f, 0.0f, 0.32), eng::Trans::CUBIC);
  }
}

void Ekran::outro(eng::Control* kok, std::function<void()> done) {
  // With a null root `done` is not called, so a caller that frees its screen there must pass a
  // real one.
  if (!kok) return;
  // The fading screen keeps taking presses, so they do not land on what is under it.
  kok->set_mouse_filter(eng::MouseFilter::STOP);
  auto tw = kok->create_tween();
  anim::alpha(tw, kok, 0.0f, 0.16);
  // Tween steps run in order, so `done` comes after the fade has finished. An empty function is
  // allowed.
  tw->tween_callback([done = std::move(done)] {
    if (done) done();
  });
}

void Ekran::stagger(eng::Control* box, float adim) {
  if (!box) return;
  int i = 0;
  for (eng::Node* n : box->get_children()) {
    auto* c = dynamic_cast<eng::Control*>(n);
    // Skipped children do not advance i, so they leave no pause in the row of entrances.
    if (!c || !c->is_visible()) continue;
    anim::set_alpha(c, 0);
    c->set_scale(Vec2(0.96f, 0.96f));
    // The pivot is the middle of the bottom edge, computed from the current size, so the box must
    // have been laid out before this is called.
    c->set_pivot_offset(Vec2(c->get_size().x / 2, c->get_size().y));
    auto tw = c->create_tween();
    tw->set_parallel(true);
    // With an adim of 0.05 the first visible child starts at once, the second after 0.05 and the
    // third after 0.10.
    anim::alpha(tw, c, 1.0f, 0.18)->set_delay(i * adim);
    anim::out(anim::scale(tw, c, Vec2(1, 1), 0.26), eng::Trans::BACK)->set_delay(i * adim);
    ++i;
  }
}

void Ekran::pulse(eng::Control* c, float olcek, float sure) {
  if (!c) return;
  // The pivot comes from the size at the time of the call, so the control should be laid out
  // first.
  anim::pivot_centre(c);
  auto tw = c->create_tween();
  // Endless, like breathe: growing and shrinking take `sure` each, so one beat lasts twice that.
  tw->set_loops(0);
  anim::scale(tw, c, Vec2(olcek, olcek), sure)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
  anim::scale(tw, c, Vec2(1, 1), sure)->set_trans(eng::Trans::SINE)->set_ease(eng::Ease::IN_OUT);
}

// --- switch ---------------------------------------------------------------------------------------

Ekran::Anahtar::Anahtar() {
  set_name("Anahtar");
  set_focus_mode(eng::FocusMode::NONE);
  set_custom_minimum_size(Vec2(104, 64));
  set_h_size_flags(eng::SIZE_SHRINK_END);
  set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The button's own boxes are blank because _draw paints the track and the knob itself.
  auto empty = std::make_shared<eng::StyleBoxEmpty>();
  for (const char* look : {"normal", "hover", "pressed", "focus", "disabled"}) add_theme_stylebox_override(look, empty);
  pressed.connect(this, [this] {
    // The state flips before the animation starts, and on_change is told right away, not when the
    // knob arrives.
    acik = !acik;
    UI::tik();
    auto tw = create_tween();
    // Starts from where the knob is now, so a second press in mid-slide turns it back without a
    // jump.
    tw->tween_method<float>([this](const float& t) { set_knob(t); }, knob_, acik ? 1.0f : 0.0f, 0.16)
        ->set_trans(eng::Trans::CUBIC)
        ->set_ease(eng::Ease::IN_OUT);
    if (on_change) on_change(acik);
  });
}

void Ekran::Anahtar::set_knob(float t) {
  knob_ = t;
  queue_redraw();
}

void Ekran::Anahtar::_enter_tree() {
  eng::Button::_enter_tree();
  // `acik` may be set directly before the switch enters the tree, as switch_ does; the knob is
  // then placed at the matching end without an animation.
  set_knob(acik ? 1.0f : 0.0f);
}

void Ekran::Anahtar::_draw() {
  const Vec2 s = get_size();
  const Vec2 tsz(96, 44);
  // The track has a fixed size and is centred in the control: at the minimum size of 104 by 64 it
  // starts at (4, 10).
  const Vec2 o((s.x - tsz.x) / 2, (s.y - tsz.y) / 2);
  const float t = knob_;
  eng::StyleBoxFlat track;
  // t blends the colours along with the knob, from grey at 0 to green at 1.
  track.bg_color = Color::html("#2a302e").lerp(Color::html("#2f8a24"), t);
  track.border_color = Color::html("#4d5653").lerp(Color::html("#8ff07a"), t);
  track.set_border_width_all(2);
  track.set_corner_radius_all(22);
  track.shadow_color = Color(0, 0, 0, 0.5f);
  track.shadow_size = 3;
  track.shadow_offset = Vec2(0, 2);
  draw_style_box(track, eng::Rect2(o, tsz));
  // The knob's centre keeps 22, half the track's height, from either end, which leaves 52 to
  // travel. At the minimum size its x goes from 26 when off to 78 when on.
  const Vec2 k(o.x + 22 + (tsz.x - 44) * t, o.y + tsz.y / 2);
  draw_circle(k + Vec2(0, 2), 17, Color(0, 0, 0, 0.4f), true, -1, true);
  draw_circle(k, 17, Color::html("#f3ead8"), true, -1, true);
  draw_circle(k, 11, Color::html("#d9cfba"), true, -1, true);
}

std::unique_ptr<Ekran::Anahtar> Ekran::switch_(bool on, std::function<void(bool)> on_change) {
  auto a = std::make_unique<Anahtar>();
  // Sets the first state silently: on_change is called for presses, not for this value.
  a->acik = on;
  a->on_change = std::move(on_change);
  return a;
}

// --- slider skin ----------------------------------------------------------------------------------

eng::Image Ekran::grabber_resmi() {
  eng::Image img(40, 40, Color(0, 0, 0, 0));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The 40 pixels run from 0 to 39, so 19.5 is their middle and the disc is symmetrical.
      const float d = std::hypot(x - 19.5f, y - 19.5f);
      if (d > 17) continue;
      Color c = d < 12 ? Color::html("#fff4dc") : Color::html("#c98a1a");
      // Softens the last pixel of the rim: alpha is 1 up to a distance of 16, 0.5 at 16.5 and 0 at
      // 17.
      c.a = std::clamp(17 - d, 0.0f, 1.0f);
      img.set_pixel(x, y, c);
    }
  return img;
}

void Ekran::style_slider(eng::HSlider* s) {
  if (!s) return;
  auto track = std::make_shared<eng::StyleBoxFlat>();
  track->bg_color = Color(0.02f, 0.025f, 0.025f, 0.95f);
  track->border_color = UI::CIZGI;
  track->set_border_width_all(2);
  track->set_corner_radius_all(10);
  track->content_margin[eng::SIDE_TOP] = 9;
  track->content_margin[eng::SIDE_BOTTOM] = 9;
  auto fill = std::make_shared<eng::StyleBoxFlat>();
  fill->bg_color = UI::AMBER;
  fill->set_corner_radius_all(10);
  // The same margins as the track's, so the filled part is as thick as the track.
  fill->content_margin[eng::SIDE_TOP] = 9;
  fill->content_margin[eng::SIDE_BOTTOM] = 9;
  fill->shadow_color = with_alpha(UI::AMBER, 0.35f);
  fill->shadow_size = 6;
  s->add_theme_stylebox_override("slider", track);
  s->add_theme_stylebox_override("grabber_area", fill);
  s->add_theme_stylebox_override("grabber_area_highlight", fill);
  // One picture per styled slider.
  auto grab = std::make_shared<eng::StyleBoxTexture>();
  grab->texture = eng::ImageTexture::create(grabber_resmi());
  s->add_theme_stylebox_override("grabber", grab);
  s->add_theme_stylebox_override("grabber_highlight", grab);
  s->set_grabber_size(Vec2(40, 40));
  const Vec2 m = s->get_custom_minimum_size();
  // Raises the height to the touch size if it is smaller; a larger height and the width stay as
  // they were.
  s->set_custom_minimum_size(Vec2(m.x, std::max(m.y, static_cast<float>(UI::DOKUNMA))));
}

// --- spinner --------------------------------------------------------------------------------------

Ekran::Donen::Donen() {
  set_name("Donen");
  set_mouse_filter(eng::MouseFilter::IGNORE);
  set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  set_v_size_flags(eng::SIZE_SHRINK_CENTER);
}

void Ekran::Donen::_process(double delta) {
  // While hidden the angle stands still and no redraw is asked for.
  if (!is_visible_in_tree()) return;
  // 5.2 radians per second is a full turn in about 1.2 seconds. The remainder keeps the angle from
  // growing without end and losing precision.
  aci = std::fmod(aci + 5.2f * static_cast<float>(delta), TAU);
  // fmod keeps the sign of its first operand, so a negative angle is brought back into the range
  // from 0 to TAU.
  if (aci < 0) aci += TAU;
  queue_redraw();
}

void Ekran::Donen::_draw() {
  const Vec2 s = get_size();
  const float r = std::min(s.x, s.y) / 2;
  // The stroke is a fifth of the radius but at least 3: a size of 100 gives 10, a size of 20 gives
  // 3 instead of 2.
  const float k = std::max(3.0f, 0.2f * r);
  const Vec2 c = s / 2.0f;
  // Half the stroke is taken off the radius so that its outer edge stays within the control.
  draw_arc(c, r - k / 2, 0, TAU, 48, with_alpha(renk, 0.18f * renk.a), k, true);
  // The arc's length goes from 1.2 up to 2.1 radians and back during a turn. aci / 2 runs from 0
  // to pi, where the sine is 0 at both ends, so the length does not jump when the angle wraps.
  draw_arc(c, r - k / 2, aci, aci + 1.2f + 0.9f * std::sin(aci / 2), 32, renk, k, true);
}

std::unique_ptr<Ekran::Donen> Ekran::spinner(float px, const Color& renk) {
  auto d = std::make_unique<Donen>();
  d->renk = renk;
  d->set_custom_minimum_size(Vec2(px, px));
  return d;
}

// --- status block ---------------------------------------------------------------------------------

std::unique_ptr<eng::VBoxContainer> Ekran::durum(const std::string& icon_name, const std::string& baslik,
                                                 const std::string& alt, bool yukleniyor, const std::string& dugme,
                                                 std::function<void()> basinca, float ikon_px) {
  auto box = std::make_unique<eng::VBoxContainer>();
  box->set_name("durum");
  box->set_alignment(eng::BoxAlignment::CENTER);
  box->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  box->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  box->set_separation(UI::B_S);
  box->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* area = box->make_child<eng::Control>();
  area->set_name("resim");
  area->set_custom_minimum_size(Vec2(0, ikon_px + 16));
  ignore(area);
  // Anchors the control to the middle of the area and spreads the offsets evenly, so it stays
  // centred however wide the area becomes.
  auto place_centred = [](eng::Control* c, Vec2 sz) {
    c->set_anchors_preset(eng::LayoutPreset::CENTER);
    c->set_offset(eng::SIDE_LEFT, -sz.x / 2);
    c->set_offset(eng::SIDE_RIGHT, sz.x / 2);
    c->set_offset(eng::SIDE_TOP, -sz.y / 2);
    c->set_offset(eng::SIDE_BOTTOM, sz.y / 2);
  };
  auto* g = area->add_child(glow(UI::AMBER, 0.3f));
  // Larger than the area on purpose of its layout: for an icon of 100 the area is 116 high and the
  // glow 170, so it shows 27 past the top and bottom.
  place_centred(g, Vec2(2 * ikon_px, 1.7f * ikon_px));
  auto* ic = area->add_child(UI::icon(icon_name, ikon_px));
  ic->set_name("ikon");
  place_centred(ic, Vec2(ikon_px, ikon_px));
  if (yukleniyor) {
    anim::set_alpha(ic, 0.55f);
    auto* sp = area->add_child(spinner(1.25f * ikon_px));
    place_centred(sp, Vec2(1.25f * ikon_px, 1.25f * ikon_px));
    // The first target is the brighter value, so the icon rises from 0.55 to 0.85 before it dims
    // to 0.45.
    breathe(ic, 0.85f, 0.45f, 0.7);
  }
  auto* t = box->add_child(UI::title(baslik, UI::FS_ORTA, UI::METIN, true));
  t->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  box->set_meta("baslik", eng::NodeRef(t));
  // Without a second text no label is made, so no empty line takes up room in the box.
  if (!alt.empty()) {
    auto* a = box->add_child(UI::label(alt, UI::FS_METIN - 2, UI::METIN_SOLUK, true));
    a->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  }
  if (!dugme.empty()) {
    auto* b = box->add_child(UI::button(dugme, "ikincil", UI::BTN_H_KUCUK, UI::FS_METIN + 2, "", 260));
    b->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    // The function may be empty; the button then shows but does nothing more when pressed.
    b->pressed.connect(b, [basinca = std::move(basinca)] {
      if (basinca) basinca();
    });
    // Set only when there is a button, so a caller must check for this meta before using it.
    box->set_meta("dugme", eng::NodeRef(b));
  }
  return box;
}
