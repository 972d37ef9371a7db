/*
 * Stores and looks up visual settings in one map per kind of value, under keys of the form
 * "type/name". The find_ methods report whether an entry exists, while the get_ methods always
 * return something, going on to a fallback or, for style boxes, to null. The built-in theme is
 * filled in once and shared by reference, so a change made to it is seen by everyone who reads it
 * afterwards.
 */
#include "engine/ui/theme.h"

namespace eng {
namespace {

// Margins are given per axis and spread in Side order: left, top, right, bottom. The defaults of 8
// and 4 give a minimum size of 16 by 8.
std::shared_ptr<StyleBoxFlat> flat(Color bg, float radius = 3, float margin_h = 8, float margin_v = 4) {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = bg;
  s->set_corner_radius_all(radius);
  s->content_margin = {margin_h, margin_v, margin_h, margin_v};
  return s;
}

// Leaves `out` untouched on a miss. The get_ methods rely on this: they preload the fallback and
// ignore the result.
template <class M, class V>
bool find(const M& m, const std::string& key, V& out) {
  auto it = m.find(key);
  if (it == m.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

Theme& Theme::get_default() {
  // A function-local static: the lambda runs on the first call only, and C++ makes that
  // initialisation thread-safe.
  static Theme t = [] {
    Theme th;
    th.set_stylebox("Button", "normal", flat(Color(0.21f, 0.24f, 0.29f)));
    th.set_stylebox("Button", "hover", flat(Color(0.26f, 0.30f, 0.36f)));
    th.set_stylebox("Button", "pressed", flat(Color(0.13f, 0.15f, 0.19f)));
    th.set_stylebox("Button", "disabled", flat(Color(0.21f, 0.24f, 0.29f, 0.5f)));
    auto focus = std::make_shared<StyleBoxFlat>();
    // Only the border is drawn, so the focus box can lie over another style without covering it.
    focus->draw_center = false;
    focus->set_border_width_all(2);
    focus->border_color = Color(1, 1, 1, 0.75f);
    focus->set_corner_radius_all(3);
    // An explicit 0 on each side; left at -1, the margins would follow the border width of 2.
    focus->content_margin = {0, 0, 0, 0};
    th.set_stylebox("Button", "focus", focus);
    th.set_color("Button", "font_color", Color(0.88f, 0.88f, 0.88f));
    th.set_color("Button", "font_hover_color", Color(0.95f, 0.95f, 0.95f));
    th.set_color("Button", "font_pressed_color", Color(1, 1, 1));
    th.set_color("Button", "font_disabled_color", Color(0.88f, 0.88f, 0.88f, 0.5f));
    th.set_color("Button", "font_focus_color", Color(0.95f, 0.95f, 0.95f));
    th.set_constant("Button", "h_separation", 4);
    th.set_stylebox("LineEdit", "normal", flat(Color(0.1f, 0.1f, 0.1f, 0.6f), 3, 6, 4));
    // The same object as the Button's focus style, so editing it through one type changes both.
    th.set_stylebox("LineEdit", "focus", focus);
    th.set_stylebox("LineEdit", "read_only", flat(Color(0.1f, 0.1f, 0.1f, 0.3f), 3, 6, 4));
    th.set_color("LineEdit", "font_color", Color(0.88f, 0.88f, 0.88f));
    th.set_color("LineEdit", "font_placeholder_color", Color(0.88f, 0.88f, 0.88f, 0.6f));
    th.set_color("LineEdit", "caret_color", Color(0.95f, 0.95f, 0.95f));
    th.set_color("LineEdit", "selection_color", Color(0.5f, 0.5f, 0.5f, 0.6f));
    th.set_stylebox("PanelContainer", "panel", flat(Color(0.13f, 0.15f, 0.19f), 0, 0, 0));
    th.set_stylebox("Panel", "panel", flat(Color(0.13f, 0.15f, 0.19f), 0, 0, 0));
    th.set_color("Label", "font_color", Color(1, 1, 1));
    th.set_color("Label", "font_outline_color", Color(0, 0, 0));
    th.set_color("Label", "font_shadow_color", Color(0, 0, 0, 0));
    th.set_constant("Label", "line_spacing", 3);
    th.set_constant("HBoxContainer", "separation", 4);
    th.set_constant("VBoxContainer", "separation", 4);
    th.set_constant("GridContainer", "h_separation", 4);
    th.set_constant("GridContainer", "v_separation", 4);
    // Vertical margins of 2 give the track a minimum height of 4.
    th.set_stylebox("HSlider", "slider", flat(Color(0.1f, 0.1f, 0.1f, 0.6f), 2, 0, 2));
    th.set_stylebox("HSlider", "grabber_area", flat(Color(0.6f, 0.6f, 0.6f), 2, 0, 2));
    auto grab = flat(Color(0.9f, 0.9f, 0.9f), 8, 0, 0);
    th.set_stylebox("HSlider", "grabber", grab);
    th.set_stylebox("ScrollContainer", "grabber", flat(Color(1, 1, 1, 0.35f), 3, 0, 0));
    // These two answer font lookups for which no entry exists.
    th.default_font = Font::get_default();
    th.default_font_size = 16;
    return th;
  }();
  return t;
}

bool Theme::find_stylebox(const std::string& type, const std::string& name, StyleBoxPtr& out) const {
  return find(d_.styles, type + "/" + name, out);
}
bool Theme::find_color(const std::string& type, const std::string& name, Color& out) const {
  return find(d_.colors, type + "/" + name, out);
}
bool Theme::find_constant(const std::string& type, const std::string& name, int& out) const {
  return find(d_.constants, type + "/" + name, out);
}
bool Theme::find_font_size(const std::string& type, const std::string& name, int& out) const {
  return find(d_.font_sizes, type + "/" + name, out);
}
// An entry holding a null font counts as not found, though `out` has then been set to null.
bool Theme::find_font(const std::string& type, const std::string& name, FontPtr& out) const {
  return find(d_.fonts, type + "/" + name, out) && out;
}

// Returns null when there is no entry, so callers must check before drawing.
StyleBoxPtr Theme::get_stylebox(const std::string& type, const std::string& name) const {
  StyleBoxPtr s;
  find(d_.styles, type + "/" + name, s);
  return s;
}

Color Theme::get_color(const std::string& type, const std::string& name, const Color& fallback) const {
  Color c = fallback;
  find(d_.colors, type + "/" + name, c);
  return c;
}

int Theme::get_constant(const std::string& type, const std::string& name, int fallback) const {
  int v = fallback;
  find(d_.constants, type + "/" + name, v);
  return v;
}

// Order: the entry, then the theme's default size if positive, then `fallback`. On the built-in
// theme, whose default is 16, a missing entry with fallback 20 gives 16.
int Theme::get_font_size(const std::string& type, const std::string& name, int fallback) const {
  int v = fallback;
  if (!find(d_.font_sizes, type + "/" + name, v)) v = default_font_size > 0 ? default_font_size : fallback;
  return v;
}

// A missing or null entry falls to this theme's default font, then to the global one.
FontPtr Theme::get_font(const std::string& type, const std::string& name) const {
  FontPtr f;
  if (!find(d_.fonts, type + "/" + name, f) || !f) f = default_font ? default_font : Font::get_default();
  return f;
}

}  // namespace eng
