/*
 * Turns mouse, touch and key input into button signals, and sizes and paints the button from its
 * theme. Input changes pressing_, pressing_inside_ and toggled_on_; get_draw_mode() reduces these
 * with hover and disabled state to one mode, from which _draw() picks style and colours. Clicks
 * and keys both end in press_action(), which is where a toggle flips. Text is translated on each
 * use, so a locale change only has to refresh size and picture.
 */
#include "engine/ui/button.h"

#include <cmath>

#include "engine/core/i18n.h"

namespace eng {

Button::Button() { set_focus_mode(FocusMode::ALL); }

void Button::_enter_tree() {
  Control::_enter_tree();
  // A node can enter the tree more than once; the flag keeps the handler from being connected
  // again each time.
  if (!locale_hooked_) {
    locale_hooked_ = true;
    TranslationServer::get().locale_changed.connect(this, [this] {
      update_minimum_size();
      queue_redraw();
    });
  }
}

std::string Button::displayed_text() const {
  return auto_translate_ ? TranslationServer::get().translate(text_) : text_;
}

void Button::set_text(std::string t) {
  // An unchanged text skips the layout and redraw work, so callers may set it every frame.
  if (t == text_) return;
  text_ = std::move(t);
  update_minimum_size();
  queue_redraw();
}

void Button::set_icon(std::shared_ptr<Texture> icon) {
  icon_ = std::move(icon);
  update_minimum_size();
  queue_redraw();
}

void Button::set_expand_icon(bool on) {
  expand_icon_ = on;
  update_minimum_size();
  queue_redraw();
}

void Button::set_flat(bool on) {
  flat_ = on;
  queue_redraw();
}

void Button::set_disabled(bool on) {
  if (on == disabled_) return;
  disabled_ = on;
  // Once disabled, _gui_input() returns early and would not see the release, so a press in
  // progress has to be dropped here.
  if (on) {
    pressing_ = false;
    if (has_focus()) release_focus();
  }
  queue_redraw();
}

// Works only in toggle mode and emits toggled, not pressed. An unchanged state emits nothing,
// which stops two buttons that mirror each other from looping.
void Button::set_pressed(bool on) {
  if (!toggle_mode_ || on == toggled_on_) return;
  toggled_on_ = on;
  queue_redraw();
  toggled.emit(on);
}

void Button::set_pressed_no_signal(bool on) {
  if (!toggle_mode_) return;
  toggled_on_ = on;
  queue_redraw();
}

Button::DrawMode Button::get_draw_mode() const {
  if (disabled_) return DrawMode::DISABLED;
  // A held button looks down only while the pointer is over it; a toggled one stays down
  // regardless. HOVER_PRESSED is for a toggled button that is hovered but not being pressed.
  bool down = (pressing_ && pressing_inside_) || toggled_on_;
  if (down) return is_hovered() && toggled_on_ && !pressing_ ? DrawMode::HOVER_PRESSED : DrawMode::PRESSED;
  if (is_hovered()) return DrawMode::HOVER;
  return DrawMode::NORMAL;
}

// The state flips before the signals, so handlers see the new value, and toggled comes before
// pressed.
void Button::press_action() {
  if (toggle_mode_) {
    toggled_on_ = !toggled_on_;
    toggled.emit(toggled_on_);
  }
  pressed.emit();
}

void Button::_gui_input(const GuiEvent& e) {
  if (disabled_) return;
  bool is_press = (e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) || e.type == GuiEvent::TOUCH;
  if (is_press) {
    Ref<Button> self(this);
    if (e.pressed) {
      pressing_ = true;
      pressing_inside_ = true;
      queue_redraw();
      button_down.emit();
      if (self.valid() && action_mode_ == ActionMode::PRESS) press_action();
    } else if (pressing_) {
      pressing_ = false;
      // The release position decides, not the last motion event. A canceled touch counts as
      // outside: it ends with button_up but no press.
      bool inside = !e.canceled && has_point(e.position);
      queue_redraw();
      if (inside && action_mode_ == ActionMode::RELEASE) press_action();
      if (self.valid()) button_up.emit();
    }
    accept_event();
    return;
  }
  // Leaving the button does not end the press. Dragging back in restores the pressed look, and
  // only a crossing of the edge redraws.
  if ((e.type == GuiEvent::MOUSE_MOTION || e.type == GuiEvent::DRAG) && pressing_) {
    bool inside = has_point(e.position);
    if (inside != pressing_inside_) {
      pressing_inside_ = inside;
      queue_redraw();
    }
    return;
  }
  // Keys act at once on key down, whatever the action mode, and send no button_down or button_up.
  // Echoes are skipped so that a held key presses once.
  if (e.type == GuiEvent::KEY && e.pressed && !e.echo &&
      (e.keycode == GUI_KEY_ENTER || e.keycode == GUI_KEY_KP_ENTER || e.keycode == ' ')) {
    press_action();
    accept_event();
  }
}

// Text and icon sit side by side: text 60x20, icon 16x24 and separation 4 give 80x24, to which the
// style box adds its own minimum.
Vec2 Button::get_minimum_size() const {
  Vec2 content(0);
  std::string t = displayed_text();
  FontPtr f = get_theme_font("font");
  int fs = get_theme_font_size("font_size");
  if (!t.empty() && f) {
    // Measured once per text, font and size: containers ask for minimum sizes many times a sort.
    if (!(text_size_key_.font == f && text_size_key_.size == fs && text_size_key_.text == t)) {
      text_size_key_ = {f, fs, t};
      text_size_ = f->get_multiline_string_size(t, fs);
    }
    content = text_size_;
  }
  // An expanding icon is left out, because its size follows the button's height and not the other
  // way round.
  if (icon_ && !expand_icon_) {
    Vec2 is(float(icon_->get_width()), float(icon_->get_height()));
    if (content.x > 0) content.x += float(get_theme_constant("h_separation", 4));
    content.x += is.x;
    content.y = std::max(content.y, is.y);
  }
  Vec2 m(0);
  // The normal style is used in every state, so hovering or pressing does not change the minimum
  // size.
  if (auto s = get_theme_stylebox("normal")) m = s->get_minimum_size();
  return glm::ceil(content) + m;
}

void Button::_draw() {
  Rect2 r(Vec2(0), get_size());
  DrawMode mode = get_draw_mode();
  const char* style_name = "normal";
  const char* color_name = "font_color";
  switch (mode) {
    case DrawMode::NORMAL: break;
    case DrawMode::HOVER: style_name = "hover"; color_name = "font_hover_color"; break;
    case DrawMode::PRESSED: style_name = "pressed"; color_name = "font_pressed_color"; break;
    case DrawMode::HOVER_PRESSED: style_name = "pressed"; color_name = "font_pressed_color"; break;
    case DrawMode::DISABLED: style_name = "disabled"; color_name = "font_disabled_color"; break;
  }
  StyleBoxPtr style = get_theme_stylebox(style_name);
  if (!style) style = get_theme_stylebox("normal");
  // A flat button skips the box, but its content rectangle below still comes from the style, so
  // the text does not shift.
  if (!flat_ && style) draw_style_box(*style, r);
  if (has_focus() && !no_focus_draw_ && mode != DrawMode::DISABLED)
    if (auto fs = get_theme_stylebox("focus")) draw_style_box(*fs, r);
  Color fc = get_theme_color(color_name, get_theme_color("font_color"));
  if (has_focus() && mode == DrawMode::NORMAL) fc = get_theme_color("font_focus_color", fc);

  Rect2 inner = style ? style->content_rect(r) : r;
  std::string t = displayed_text();
  FontPtr f = get_theme_font("font");
  int fsz = get_theme_font_size("font_size");
  Vec2 ts = (!t.empty() && f) ? f->get_string_size(t, fsz) : Vec2(0);
  Vec2 is(0);
  if (icon_) {
    is = Vec2(float(icon_->get_width()), float(icon_->get_height()));
    // Scales by height and keeps the aspect: a 32x16 icon in a 24 high area becomes 48x24.
    if (expand_icon_ && is.y > 0) is = is * (inner.size.y / is.y);
  }
  float sep = (icon_ && ts.x > 0) ? float(get_theme_constant("h_separation", 4)) : 0;
  // Icon, gap and text are aligned as one block: 16 + 4 + 40 = 60 in a width of 100 starts 20 in
  // when centred.
  float total = is.x + sep + ts.x;
  float x = inner.position.x;
  if (align_ == HAlign::CENTER) x += std::floor((inner.size.x - total) * 0.5f);
  if (align_ == HAlign::RIGHT) x += inner.size.x - total;
  Color icon_mod = mode == DrawMode::DISABLED ? Color(1, 1, 1, 0.4f) : Color(1, 1, 1);
  if (icon_) {
    Rect2 ir(Vec2(x, inner.position.y + std::floor((inner.size.y - is.y) * 0.5f)), is);
    draw_texture_rect(icon_, ir, false, icon_mod);
  }
  if (ts.x > 0) {
    // The text position is its baseline, hence the ascent on top of the centred offset. A positive
    // ts.x also implies that f is set.
    float ty = inner.position.y + std::floor((inner.size.y - ts.y) * 0.5f) + f->get_ascent(fsz);
    int outline = get_theme_constant("outline_size", 0);
    // The outline goes first so that the text covers its inner part.
    if (outline > 0)
      draw_string_outline(f, Vec2(x + is.x + sep, ty), t, HAlign::LEFT, -1, fsz, outline,
                          get_theme_color("font_outline_color", Color(0, 0, 0)));
    draw_string(f, Vec2(x + is.x + sep, ty), t, HAlign::LEFT, -1, fsz, fc);
  }
}

}  // namespace eng
