// Panels, header strips, tabs, the screen top bar, counters, rarity cards, progress bars and
// count badges. Each tries its kit picture, then an older picture, then a flat box.
#include <algorithm>
#include <cmath>

#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/gui.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

// Counts code points rather than bytes by skipping UTF-8 continuation bytes (binary 10xxxxxx).
// "Ödül" takes 6 bytes but counts as 4, so tab() doesn't reserve extra width for accented letters.
int count_chars(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Color lifted(const Color& c, float f) { return Color(c.r + (1 - c.r) * f, c.g + (1 - c.g) * f, c.b + (1 - c.b) * f, c.a); }

}  // namespace

std::unique_ptr<eng::PanelContainer> UI::panel(Vec2 min_size, float pad) {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_custom_minimum_size(min_size);
  // The picture is rendered at a height that keeps its corners in proportion to the padding.
  const int nominal = pad < 16 ? 300 : std::clamp(static_cast<int>((pad - 8) * 8.7f), 110, 300);
  // The cut margins are fractions of the picture, so a lower nominal height gives smaller corners.
  // Pad 24 gives (24 - 8) * 8.7 = 139, pad 16 gives 69 and is raised to 110, and pads from about
  // 42.5 up stop at 300. Pads below 16 skip the formula and take 300.
  eng::StyleBoxPtr s = kit_sbox(std::string(KIT) + "panel", nominal, "panel", {pad, pad, pad, pad});
  if (!s) s = sbox("panel", 300, 0.16f, {pad, pad - 4, pad, pad});
  if (!s) s = flat(Color(YUZEY.r, YUZEY.g, YUZEY.b, 0.95f), CIZGI, R_BUYUK);
  p->add_theme_stylebox_override("panel", s);
  return p;
}

std::unique_ptr<eng::PanelContainer> UI::header(const std::string& text, int font) {
  auto p = std::make_unique<eng::PanelContainer>();
  // The strip is twice the font size but at least 56 high: font 24 gives 56, font 34 gives 68. The
  // side padding follows this height, so a taller strip also keeps its text further from the ends.
  const int hh = std::max(56, font * 2);
  p->set_custom_minimum_size(Vec2(0, static_cast<float>(hh)));
  const float side = hh * 0.9f;
  eng::StyleBoxPtr s = kit_sbox(std::string(KIT) + "panel_baslik", hh, "panel_baslik", {side, 2, side, 4});
  if (!s) s = sbox("panel_header", 74, 0.3f, {40, 8, 40, 10});
  if (!s) s = flat(Color::html("#262a33"), AMBER, 12);
  p->add_theme_stylebox_override("panel", s);
  auto* l = p->add_child(title(text, font, METIN, true));
  l->set_name("label");
  l->set_vertical_alignment(eng::VAlign::CENTER);
  // The panel owns the label once it is added. This reference lets code that holds just the panel
  // reach the text later.
  p->set_meta("label", eng::NodeRef(l));
  return p;
}

std::unique_ptr<eng::Button> UI::tab(const std::string& text, bool on, const std::string& icon_name) {
  auto b = std::make_unique<eng::Button>();
  b->set_focus_mode(eng::FocusMode::NONE);
  // The width is estimated from the character count, not measured. "Mağaza" with an icon gives 72
  // + 12 * 6 + 40 = 184. A change to the font size, the icon size or the separation below needs
  // these constants checked too.
  const float w = 72.0f + 12.0f * count_chars(text) + (icon_name.empty() ? 0.0f : 40.0f);
  b->set_custom_minimum_size(Vec2(w, DOKUNMA));
  eng::StyleBoxPtr s = kit_sbox(std::string(KIT) + (on ? "sekme_secili" : "sekme"), 64, "sekme", {16, 6, 16, 2});
  if (!s) s = sbox(on ? "tab_on" : "tab_off", 64, 0.3f, {16, 4, 16, 4});
  if (!s) s = on ? flat(AMBER, Color::html("#ffd36b"), R_ORTA) : flat(Color::html("#262a2a"), CIZGI, R_ORTA);
  // All five states share one box, so hovering or pressing doesn't swap the picture. The selected
  // look comes from `on` alone and is fixed when the tab is built.
  for (const char* state : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(state, s);
  auto* row = b->make_child<eng::HBoxContainer>();
  row->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Both offsets are positive, so the row moves down 6 pixels as a whole and keeps its height; a
  // negative bottom offset would shrink it instead.
  row->set_offset(eng::SIDE_TOP, 6);
  row->set_offset(eng::SIDE_BOTTOM, 6);
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(6);
  // The row covers the whole button, so it has to let the mouse through or it would take the
  // presses meant for the tab.
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  if (!icon_name.empty()) row->add_child(icon(icon_name, 34))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* l = row->add_child(title(text, 19, on ? Color(1, 1, 1) : METIN_SOLUK));
  l->set_name("label");
  l->set_vertical_alignment(eng::VAlign::CENTER);
  if (on) l->add_theme_color_override("font_outline_color", Color::html("#5a3300"));
  b->set_meta("label", eng::NodeRef(l));
  _basma_hissi(b.get(), nullptr);
  return b;
}

// Builds a bar of height h across the top of its parent and leaves an empty row inside for the
// caller to fill, found by the name "row" or through the meta entry. It stops the mouse so that
// presses on the bar don't reach what lies behind it.
std::unique_ptr<eng::PanelContainer> UI::top_bar(float h) {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_anchors_and_offsets_preset(eng::LayoutPreset::TOP_WIDE);
  p->set_offset(eng::SIDE_BOTTOM, h);
  p->set_custom_minimum_size(Vec2(0, h));
  p->set_mouse_filter(eng::MouseFilter::STOP);
  std::shared_ptr<eng::StyleBox> s = kit_sbox(std::string(KIT) + "ust_bar", static_cast<int>(h), "ust_bar",
                                              {h * 0.95f, 4, h * 0.95f, 10});
  if (!s) {
    // The flat box is held by its own type first, because its margins are edited before it is
    // handed on as the general style box.
    auto f = flat(Color(YUZEY.r, YUZEY.g, YUZEY.b, 0.95f), AMBER_KOYU, 0);
    f->content_margin[eng::SIDE_TOP] = 10;
    f->content_margin[eng::SIDE_BOTTOM] = 10;
    s = f;
  }
  p->add_theme_stylebox_override("panel", s);
  // The side margins keep the bar's content clear of notches, on every resize.
  eng::PanelContainer* self = p.get();
  // The lambda shares ownership of the style box but holds the bar as a plain pointer, which must
  // not be used after the bar is gone. Each side takes the larger of two needs: with h = 80 the
  // normal margin is 76, and a left inset of 90 raises it to 102. kit_sbox makes a new box on each
  // call, so these edits don't reach other bars using the same picture.
  auto margins = [self, s, h] {
    const Insets in = guvenli_pay();
    s->content_margin[eng::SIDE_LEFT] = std::max(h * 0.95f, in.left + 12);
    s->content_margin[eng::SIDE_RIGHT] = std::max(h * 0.95f, in.right + 12);
    // The margins are changed inside an existing box, so the bar is told explicitly to recompute
    // its size and redraw.
    self->update_minimum_size();
    self->queue_redraw();
  };
  // Run once by hand so that the margins are right before the first resize signal arrives.
  margins();
  p->resized.connect(self, margins);
  auto* row = p->make_child<eng::HBoxContainer>();
  row->set_name("row");
  row->set_separation(16);
  row->set_alignment(eng::BoxAlignment::BEGIN);
  p->set_meta("row", eng::NodeRef(row));
  return p;
}

std::unique_ptr<eng::PanelContainer> UI::counter(const std::string& icon_name, const std::string& text, float px) {
  auto p = std::make_unique<eng::PanelContainer>();
  auto s = flat(Color(0, 0, 0, 0.5f), Color(1, 1, 1, 0.1f), R_BUYUK);
  // The box is a translucent pill, and the uneven side margins leave 4 pixels before the icon and
  // 16 after the text.
  s->shadow_size = 0;
  s->content_margin = {4, 0, 16, 0};
  p->add_theme_stylebox_override("panel", s);
  auto* row = p->make_child<eng::HBoxContainer>();
  row->set_separation(6);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  row->add_child(icon(icon_name, px))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* l = row->add_child(title(text, FS_ORTA, METIN));
  l->set_name("label");
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  p->set_meta("label", eng::NodeRef(l));
  return p;
}

std::unique_ptr<eng::PanelContainer> UI::card_frame(const std::string& rarity, Vec2 min_size) {
  auto p = std::make_unique<eng::PanelContainer>();
  const std::string r = rarity_key(rarity);
  // Frames lower than 160 still ask for a 160-high picture. The padding is worked out from this
  // height rather than from the real one: at 220, a rarity card gets 22 at the sides and 16.5
  // above and below.
  const int n = static_cast<int>(std::max(min_size.y, 160.0f));
  const float fn = static_cast<float>(n);
  eng::StyleBoxPtr s;
  // An unknown rarity gives an empty key, which skips the rarity picture and goes on to the plain
  // card. A known rarity whose picture is missing ends up there as well.
  if (!r.empty())
    s = kit_sbox("uretim/kart_" + r, n, "kart_nadirlik", {fn * 0.1f, fn * 0.075f, fn * 0.1f, fn * 0.075f});
  if (!s) s = kit_sbox(std::string(KIT) + "kart", n, "kart", {fn * 0.075f, fn * 0.06f, fn * 0.075f, fn * 0.06f});
  if (!s) {
    const Color c = r.empty() ? CIZGI : rarity_color(r);
    s = flat(YUZEY_2, c, R_ORTA, r.empty() ? Color(0, 0, 0, 0) : Color(c.r, c.g, c.b, 0.35f));
  }
  p->add_theme_stylebox_override("panel", s);
  p->set_custom_minimum_size(min_size);
  // Stores the canonical key and not the caller's spelling, so "legendary" is kept as "efsane" and
  // an unknown rarity as an empty string.
  p->set_extra("rarity", r);
  return p;
}

// --- progress bar ---------------------------------------------------------------------------

UI::Cubuk::Cubuk() { set_mouse_filter(eng::MouseFilter::IGNORE); }

// Builds the track, the fill and the caption, in that order, so that the fill lies over the track
// and the text over both. Call it once per bar: a second call would add another set of children.
// Values and text set earlier are kept in the members and picked up here.
void UI::Cubuk::kur(float h) {
  set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* track = make_child<eng::Panel>();
  track->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  track->set_mouse_filter(eng::MouseFilter::IGNORE);
  eng::StyleBoxPtr ts = kit_sbox(std::string(KIT) + "cubuk_bos", static_cast<int>(h), "cubuk_bos", {0, 0, 0, 0});
  if (!ts) {
    auto f = flat(Color(0.02f, 0.02f, 0.02f, 0.9f), CIZGI, static_cast<float>(static_cast<int>(h) / 2));
    f->shadow_size = 0;
    ts = f;
  }
  track->add_theme_stylebox_override("panel", ts);
  track_ = track;

  // The gap between track and fill scales with the height. For h = 40 it is 13 by 11, which leaves
  // a fill 40 - 22 = 18 high. The fill picture is never requested below 4 pixels.
  inset_ = Vec2(std::round(h * 0.32f), std::round(h * 0.28f));
  const int fh = std::max(4, static_cast<int>(h - 2 * inset_.y));
  auto* fill = make_child<eng::Panel>();
  fill->set_mouse_filter(eng::MouseFilter::IGNORE);
  eng::StyleBoxPtr fs = kit_sbox(std::string(KIT) + "cubuk_dolu", fh, "cubuk_dolu", {0, 0, 0, 0});
  if (!fs) {
    auto f = flat(AMBER, lifted(AMBER, 0.3f), static_cast<float>(fh / 2));
    f->shadow_size = 0;
    fs = f;
  }
  fill->add_theme_stylebox_override("panel", fs);
  fill_ = fill;

  auto* cap = add_child(title(text_, std::max(FS_KUCUK, static_cast<int>(h * 0.55f)), Color(1, 1, 1), true));
  cap->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  cap->set_vertical_alignment(eng::VAlign::CENTER);
  cap->set_visible(!text_.empty());
  caption_ = cap;
  _yerlestir();
}

void UI::Cubuk::set_value(float v) {
  // NaN is caught first because clamp would let it through: its comparisons with NaN are false.
  value_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  _yerlestir();
}

void UI::Cubuk::set_text(const std::string& t) {
  text_ = t;
  // Before kur() there is no caption yet, so the text is just stored and kur() creates the caption
  // from it.
  if (caption_) {
    caption_->set_text(t);
    caption_->set_visible(!t.empty());
  }
}

void UI::Cubuk::animate_to(float v, float sure) {
  auto tw = create_tween();
  // Starts from the value shown now and sends each step through set_value, so a target such as 1.4
  // stops at a full bar.
  tw->tween_method<float>([this](const float& x) { set_value(x); }, value_, v, sure)
      ->set_trans(eng::Trans::CUBIC)
      ->set_ease(eng::Ease::OUT);
}

// Places the fill from the current size and value. With a 200 by 40 bar and an inset of 13 by 11,
// the inner width is 174: value 0.5 gives 87 pixels, while 0.05 would give 8.7 and is widened to
// the fill height, 18. Before kur() there is nothing to place, and with a zero size the inner
// width is negative, so the fill stays hidden.
void UI::Cubuk::_yerlestir() {
  if (!fill_) return;
  const Vec2 size = get_size();
  const float inner = size.x - 2 * inset_.x;
  const bool shown = value_ > 0.001f && inner > 0;
  fill_->set_visible(shown);
  if (!shown) return;
  // A small value still shows a whole rounded cap.
  const float fh = size.y - 2 * inset_.y;
  fill_->set_anchors_preset(eng::LayoutPreset::TOP_LEFT);
  fill_->set_position(inset_);
  fill_->set_size(Vec2(std::max(inner * value_, fh), fh));
}

std::unique_ptr<UI::Cubuk> UI::progress(float value, float w, float h, const std::string& text) {
  auto c = std::make_unique<Cubuk>();
  c->set_custom_minimum_size(Vec2(w, h));
  c->kur(h);
  c->set_value(value);
  c->set_text(text);
  return c;
}

// --- badges -----------------------------------------------------------------------------------

std::unique_ptr<eng::PanelContainer> UI::badge(int n, float px) {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_custom_minimum_size(Vec2(px, px));
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  eng::StyleBoxPtr s = kit_sbox(std::string(KIT) + "rozet", static_cast<int>(px), "rozet", {px * 0.24f, 0, px * 0.24f, 0});
  if (!s) {
    auto f = flat(KIRMIZI, Color::html("#ffd0c8"), static_cast<float>(static_cast<int>(px) / 2));
    f->shadow_size = 2;
    f->content_margin[eng::SIDE_TOP] = 0;
    f->content_margin[eng::SIDE_BOTTOM] = 0;
    s = f;
  }
  p->add_theme_stylebox_override("panel", s);
  auto* l = p->add_child(title("", static_cast<int>(px * 0.58f), Color(1, 1, 1), true));
  l->set_name("label");
  l->set_vertical_alignment(eng::VAlign::CENTER);
  l->set_auto_translate(false);
  l->set_outline(std::max(3, static_cast<int>(px) / 8), Color::html("#4a0806"));
  l->set_shadow(Color(0, 0, 0, 0.55f), Vec2(0, 1));
  p->set_meta("label", eng::NodeRef(l));
  // Must come after the label is in place, since set_badge looks it up to write the number and
  // also decides whether the badge shows.
  set_badge(p.get(), n);
  return p;
}

// Zero and negative counts hide the badge, and counts above 99 read "99+". A null control is
// ignored, and one without a label still has its visibility set.
void UI::set_badge(eng::Control* b, int n) {
  if (!b) return;
  if (auto* l = label_of(b)) l->set_text(n > 99 ? "99+" : std::to_string(n));
  b->set_visible(n > 0);
}

// Pins the badge to the target's top right corner with a quarter of it hanging over each edge: for
// px = 32 the offsets are -24, 8, -8 and 24. The target owns the badge; the returned pointer is
// for later set_badge calls.
eng::PanelContainer* UI::badge_on(eng::Control* target, int n, float px) {
  if (!target) return nullptr;
  auto* b = target->add_child(badge(n, px));
  b->set_anchor(eng::SIDE_LEFT, 1);
  b->set_anchor(eng::SIDE_RIGHT, 1);
  b->set_anchor(eng::SIDE_TOP, 0);
  b->set_anchor(eng::SIDE_BOTTOM, 0);
  b->set_offset(eng::SIDE_LEFT, -0.75f * px);
  b->set_offset(eng::SIDE_RIGHT, 0.25f * px);
  b->set_offset(eng::SIDE_TOP, -0.25f * px);
  b->set_offset(eng::SIDE_BOTTOM, 0.75f * px);
  // Wider text such as "99+" then extends the badge to the left, over the target, instead of
  // further past its right edge.
  b->set_h_grow_direction(eng::GrowDirection::BEGIN);
  return b;
}
