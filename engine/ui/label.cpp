/*
 * Shows a text by laying it out lazily and keeping the result until something it depends on
 * changes. Two layouts are cached: one at the current width, used for drawing and wrapped height,
 * and one at width 0 for the minimum size. Setters that alter the lines go through changed(),
 * which drops both, while font, size, spacing and width are compared by key at each use.
 */
#include "engine/ui/label.h"

#include <cmath>

#include "engine/core/i18n.h"
#include "engine/ui/text_case.h"

namespace eng {

Label::Label() {
  set_mouse_filter(MouseFilter::IGNORE);
}

// The cache keys hold no text, wrap mode, trimming, case or line limit, so a setter for one of
// these must call this or a stale layout stays in use.
void Label::changed() {
  cache_.reset();
  natural_.reset();
  queue_redraw();
  update_minimum_size();
}

void Label::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  changed();
}

std::string Label::get_displayed_text() const {
  // A label out of the tree is only being measured: what it shows is looked up (and a missing
  // text recorded) once it is in the tree, where its caches are laid out afresh.
  std::string t = auto_translate_ ? TranslationServer::get().translate(text_, {}, is_inside_tree()) : text_;
  // Upper-casing comes after the lookup, because the translation is found by the text as it was
  // set.
  if (uppercase_) t = text_to_upper(t, case_rules_for_locale(TranslationServer::get().get_locale()));
  return t;
}

void Label::set_outline(int size, const Color& c) {
  add_theme_constant_override("outline_size", size);
  add_theme_color_override("font_outline_color", c);
}

void Label::set_shadow(const Color& c, Vec2 offset, int outline) {
  add_theme_color_override("font_shadow_color", c);
  // Offsets are stored as whole numbers: 1.9 becomes 1.
  add_theme_constant_override("shadow_offset_x", int(offset.x));
  add_theme_constant_override("shadow_offset_y", int(offset.y));
  add_theme_constant_override("shadow_outline_size", outline);
}

// Alignment only places finished lines in the rectangle, so a redraw is enough and the layouts
// stay.
void Label::set_horizontal_alignment(HAlign a) {
  halign_ = a;
  queue_redraw();
}
void Label::set_vertical_alignment(VAlign a) {
  valign_ = a;
  queue_redraw();
}
void Label::set_autowrap_mode(AutowrapMode m) {
  autowrap_ = m;
  changed();
}
void Label::set_text_overrun_behavior(OverrunBehavior o) {
  overrun_ = o;
  changed();
}
void Label::set_uppercase(bool on) {
  uppercase_ = on;
  changed();
}
void Label::set_max_lines_visible(int n) {
  max_lines_ = n;
  changed();
}
void Label::set_auto_translate(bool on) {
  // Marked as data after it was built and added: what it was looked up for is no miss.
  if (auto_translate_ && !on) TranslationServer::get().forget_missing(text_);
  auto_translate_ = on;
  changed();
}

void Label::_enter_tree() {
  Control::_enter_tree();
  if (auto_translate_) changed();
  // A label can enter the tree more than once; the flag keeps it to one connection, so a locale
  // change does not run changed() several times.
  if (!locale_hooked_) {
    locale_hooked_ = true;
    TranslationServer::get().locale_changed.connect(this, [this] { changed(); });
  }
}

Label::LayoutKey Label::key_for(float width) const {
  FontPtr f = get_font();
  return LayoutKey{f, get_font_size(), float(get_theme_constant("line_spacing", 3)), width};
}

TextLayout Label::layout_for(float width) const {
  TextLayoutParams p;
  p.size = get_font_size();
  p.width = width;
  p.autowrap = autowrap_;
  p.overrun = overrun_;
  p.max_lines = max_lines_;
  p.line_spacing = float(get_theme_constant("line_spacing", 3));
  FontPtr f = get_font();
  // Without a font the layout is empty, which callers can still measure and draw.
  if (!f) return TextLayout{};
  return layout_text(*f, get_displayed_text(), p);
}

// Lays out at the width inside the style box: a label 200 wide whose box takes 16 wraps at 184.
// The reference points into the cache, so it holds only until the next changed() or a call that
// finds a different key.
const TextLayout& Label::get_layout() const {
  float w = get_size().x;
  if (auto s = get_theme_stylebox("normal")) w -= s->get_minimum_size().x;
  LayoutKey k = key_for(w);
  if (!cache_ || !(cache_key_ == k)) {
    cache_ = layout_for(w);
    cache_key_ = k;
  }
  return *cache_;
}

int Label::get_line_count() const { return get_layout().total_lines; }
int Label::get_visible_line_count() const { return int(get_layout().lines.size()); }
float Label::get_line_height() const {
  FontPtr f = get_font();
  return f ? f->get_height(get_font_size()) : 0;
}

Vec2 Label::get_minimum_size() const {
  Vec2 extra(0);
  if (auto s = get_theme_stylebox("normal")) extra = s->get_minimum_size();
  FontPtr f = get_font();
  if (!f) return extra;
  if (autowrap_ != AutowrapMode::OFF) {
    // Wrapped text asks for no width, and for the height its lines take at the current width.
    const TextLayout& l = get_layout();
    return Vec2(1, std::ceil(l.height())) + extra;
  }
  LayoutKey k = key_for(0);
  if (!natural_ || !(natural_key_ == k)) {
    natural_ = layout_for(0);
    natural_key_ = k;
  }
  const TextLayout& l = *natural_;
  // A label that trims asks for no width of its own, so a container may make it narrower than its
  // text.
  float w = overrun_ != OverrunBehavior::NO_TRIMMING ? 0 : std::ceil(l.width);
  return Vec2(w, std::ceil(l.height())) + extra;
}

void Label::_resized() {
  // Without wrapping or trimming the lines do not depend on the width, so there is nothing to lay
  // out again.
  if (autowrap_ == AutowrapMode::OFF && overrun_ == OverrunBehavior::NO_TRIMMING) return;
  // Read before get_layout(), which replaces the cache. With no earlier layout, -1 matches no real
  // height and the minimum size is updated.
  float before = cache_ ? cache_->height() : -1;
  const TextLayout& l = get_layout();  // laid out again at the new width
  if (autowrap_ != AutowrapMode::OFF && l.height() != before) update_minimum_size();
}

void Label::_draw() {
  FontPtr f = get_font();
  if (!f) return;
  Rect2 r(Vec2(0), get_size());
  if (auto s = get_theme_stylebox("normal")) {
    draw_style_box(*s, r);
    // The text is aligned within the box's content area, the same area whose width get_layout()
    // used.
    r = s->content_rect(r);
  }
  const TextLayout& l = get_layout();
  Color shadow = get_theme_color("font_shadow_color", Color(0, 0, 0, 0));
  Vec2 so(float(get_theme_constant("shadow_offset_x", 1)), float(get_theme_constant("shadow_offset_y", 1)));
  draw_text_layout(f, l, get_font_size(), r, halign_, valign_, get_theme_color("font_color"),
                   get_theme_constant("outline_size", 0), get_theme_color("font_outline_color", Color(0, 0, 0)),
                   shadow, so, get_theme_constant("shadow_outline_size", 0));
}

}  // namespace eng
