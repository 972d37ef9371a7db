/*
 * Edits one line of text held as UTF-32, so the caret, selection ends and length limit all count
 * code points, and UTF-8 appears only at the interface. Pointer, text and key events arrive in
 * _gui_input(), which moves the caret and selection or edits the text; user edits end in
 * emit_changed(). Drawing settles the horizontal scroll that pointer handling then uses to turn a
 * position into a column. The on-screen keyboard follows the focus, except that a press delays it
 * until the release.
 */
#include "engine/ui/line_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/i18n.h"
#include "engine/core/strings.h"
#include "engine/os/display.h"
#include "engine/ui/gui.h"
#include "engine/ui/text_case.h"

namespace eng {

LineEdit::LineEdit() {
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
}

void LineEdit::_enter_tree() {
  Control::_enter_tree();
  // Connects once, however often the field enters the tree.
  if (!locale_hooked_) {
    locale_hooked_ = true;
    TranslationServer::get().locale_changed.connect(this, [this] { queue_redraw(); });
  }
}

std::string LineEdit::get_displayed_placeholder() const {
  return auto_translate_ ? TranslationServer::get().translate(placeholder_) : placeholder_;
}

// Replaces the text without emitting text_changed. The caret keeps its column where the new text
// is long enough, else it moves to the end, and the selection collapses onto it.
void LineEdit::set_text(const std::string& utf8) {
  text_ = str::utf8_decode(utf8);
  if (max_length_ > 0 && int(text_.size()) > max_length_) text_.resize(std::size_t(max_length_));
  caret_ = std::min(caret_, int(text_.size()));
  sel_from_ = sel_to_ = caret_;
  queue_redraw();
}

std::string LineEdit::get_text() const { return str::utf8_encode(text_); }

void LineEdit::set_secret_character(const std::string& c) {
  auto d = str::utf8_decode(c);
  // Only the first code point is used, so "ab" masks with "a"; an empty string brings back the
  // bullet.
  secret_char_ = d.empty() ? std::u32string(U"\u2022") : d.substr(0, 1);
  queue_redraw();
}

// Zero or less means no limit. Text already too long is cut at once, without a signal.
void LineEdit::set_max_length(int n) {
  max_length_ = std::max(0, n);
  if (max_length_ > 0 && int(text_.size()) > max_length_) {
    text_.resize(std::size_t(max_length_));
    caret_ = std::min(caret_, max_length_);
    sel_from_ = sel_to_ = caret_;
    queue_redraw();
  }
}

void LineEdit::set_editable(bool on) {
  editable_ = on;
  queue_redraw();
  // A focused field shows or hides the keyboard right away, as no focus change will come to do it.
  if (has_focus()) update_virtual_keyboard(on);
}

bool LineEdit::wants_virtual_keyboard() const { return editable_ && virtual_keyboard_enabled; }

void LineEdit::update_virtual_keyboard(bool show) {
  Display& d = Display::singleton();
  // A request to show on a field that wants no keyboard falls through to the hiding below, so a
  // keyboard left by another field does not stay up.
  if (show && wants_virtual_keyboard()) {
    using K = Display::KeyboardType;
    K k = K::DEFAULT;
    switch (virtual_keyboard_type) {
      case VirtualKeyboardType::NUMBER:
      case VirtualKeyboardType::NUMBER_DECIMAL:
      case VirtualKeyboardType::PHONE: k = K::NUMBER; break;
      case VirtualKeyboardType::EMAIL: k = K::EMAIL; break;
      case VirtualKeyboardType::PASSWORD: k = K::PASSWORD; break;
      default: break;
    }
    d.virtual_keyboard_show(k);
    return;
  }
  // Focus going straight to another field keeps the keyboard up (it is shown again for that
  // field's own type).
  auto* next = dynamic_cast<LineEdit*>(eng::get_focus_owner());
  if (next && next != this && next->wants_virtual_keyboard()) return;
  if (d.is_virtual_keyboard_shown()) d.virtual_keyboard_hide();
}

void LineEdit::select_word_at(int column) {
  // A masked field has no words to show: the whole text.
  if (secret_) {
    select_all();
    return;
  }
  // An index outside the text counts as no word, which also stops the loops below at both ends.
  // Only ASCII punctuation splits words, as std::ispunct is not defined for arbitrary code points.
  auto word = [&](int i) {
    if (i < 0 || i >= int(text_.size())) return false;
    char32_t ch = text_[std::size_t(i)];
    if (is_breaking_space(ch) || is_non_breaking_space(ch)) return false;
    return !(ch < 0x80 && std::ispunct(int(ch)));
  };
  // A column just after a word still finds it: in "ab cd", column 2 is the space, so column 1 is
  // used and 0 to 2 gets selected.
  int at = word(column) ? column : word(column - 1) ? column - 1 : -1;
  if (at < 0) {
    deselect();
    queue_redraw();
    return;
  }
  int from = at, to = at + 1;
  while (word(from - 1)) --from;
  while (word(to)) ++to;
  select(from, to);
}

void LineEdit::set_caret_column(int c) {
  caret_ = std::clamp(c, 0, int(text_.size()));
  sel_from_ = sel_to_ = caret_;
  queue_redraw();
}

// A negative `to` means the end of the text: select(2, -1) on five characters selects 2 to 5. The
// caret goes to `to`, so later shift moves extend from there.
void LineEdit::select(int from, int to) {
  int n = int(text_.size());
  if (to < 0) to = n;
  sel_from_ = std::clamp(from, 0, n);
  sel_to_ = std::clamp(to, 0, n);
  caret_ = sel_to_;
  queue_redraw();
}

std::string LineEdit::get_selected_text() const {
  return str::utf8_encode(text_.substr(std::size_t(get_selection_from()),
                                       std::size_t(get_selection_to() - get_selection_from())));
}

void LineEdit::emit_changed() {
  queue_redraw();
  text_changed.emit(get_text());
}

// Emits nothing: callers do, so replacing a selection by typing reports one change rather than
// two.
void LineEdit::delete_selection() {
  if (!has_selection()) return;
  int a = get_selection_from(), b = get_selection_to();
  text_.erase(std::size_t(a), std::size_t(b - a));
  caret_ = sel_from_ = sel_to_ = a;
}

void LineEdit::insert_text_at_caret(const std::string& utf8) {
  if (!editable_) return;
  std::u32string in = str::utf8_decode(utf8);
  // One line: line breaks and other control characters are dropped.
  in.erase(std::remove_if(in.begin(), in.end(), [](char32_t c) { return c < 0x20 || c == 0x7F; }), in.end());
  bool had_sel = has_selection();
  // The selection goes first, since its length counts as room for the new text.
  delete_selection();
  std::u32string rejected;
  if (max_length_ > 0) {
    // With a limit of 5 and "abc" in the field, inserting "xyz" leaves room for 2: "xy" goes in
    // and "z" is reported as rejected.
    int room = std::max(0, max_length_ - int(text_.size()));
    if (int(in.size()) > room) {
      rejected = in.substr(std::size_t(room));
      in.resize(std::size_t(room));
    }
  }
  text_.insert(std::size_t(caret_), in);
  caret_ += int(in.size());
  sel_from_ = sel_to_ = caret_;
  // Removing a selection is a change even if nothing could be inserted in its place.
  if (!in.empty() || had_sel) emit_changed();
  if (!rejected.empty()) text_change_rejected.emit(str::utf8_encode(rejected));
}

void LineEdit::copy() {
  // A masked field never hands its text out.
  if (secret_ || !has_selection()) return;
  if (Gui* g = Gui::current()) g->clipboard_set(get_selected_text());
}

void LineEdit::cut() {
  // Repeats copy()'s conditions, because copy() returns silently and a masked field would
  // otherwise lose its selection with nothing put on the clipboard.
  if (secret_ || !editable_ || !has_selection()) return;
  copy();
  delete_selection();
  emit_changed();
}

void LineEdit::paste() {
  // Going through the insert function applies the editable check, the control character filter and
  // the length limit to pasted text too.
  if (Gui* g = Gui::current()) insert_text_at_caret(g->clipboard_get());
}

void LineEdit::clear() {
  bool had = !text_.empty();
  text_.clear();
  caret_ = sel_from_ = sel_to_ = 0;
  scroll_x_ = 0;
  if (had) emit_changed();
}

std::u32string LineEdit::shown() const {
  // One mask character per code point, so columns in the shaped mask are also columns in text_.
  if (!secret_) return text_;
  std::u32string s;
  for (std::size_t i = 0; i < text_.size(); ++i) s += secret_char_;
  return s;
}

Vec2 LineEdit::get_minimum_size() const {
  Vec2 m(0);
  if (auto s = get_theme_stylebox("normal")) m = s->get_minimum_size();
  FontPtr f = get_theme_font("font");
  float h = f ? std::ceil(f->get_height(get_theme_font_size("font_size"))) : 16;
  // The size depends on the font, not the text, so typing never changes the layout around the
  // field.
  return m + Vec2(std::ceil(h * 2), h);
}

int LineEdit::column_at(float x) const {
  FontPtr f = get_theme_font("font");
  if (!f) return 0;
  ShapedText st = f->shape(shown(), get_theme_font_size("font_size"));
  float pen = 0;
  int col = 0;
  for (auto& g : st.glyphs) {
    // The nearer edge of a glyph wins: with two glyphs 10 wide, x = 4 gives column 0, x = 6 gives
    // 1 and x = 16 gives 2, past the end.
    if (x < pen + g.advance * 0.5f) return int(g.cluster);
    pen += g.advance;
    col = int(g.cluster) + 1;
  }
  return std::min(col, int(text_.size()));
}

void LineEdit::_focus_changed(bool gained) {
  if (gained && select_all_on_focus_) select_all();
  if (!gained) deselect();
  Gui* g = Gui::current();
  // Remembered until the release, which shows the keyboard after a tap, or gives the focus back if
  // the press was canceled.
  focused_by_press_ = gained && g && g->is_focusing_by_pointer();
  if (focused_by_press_) return;  // the keyboard comes with the release (a tap)
  update_virtual_keyboard(gained);
}

void LineEdit::_gui_input(const GuiEvent& e) {
  Rect2 inner(Vec2(0), get_size());
  if (auto s = get_theme_stylebox("normal")) inner = s->content_rect(inner);
  if ((e.type == GuiEvent::MOUSE_BUTTON && e.button == MOUSE_BUTTON_LEFT) || e.type == GuiEvent::TOUCH) {
    if (e.pressed) {
      int c = column_at(e.position.x - inner.position.x + scroll_x_);
      // Shift leaves the selection's start in place, so the press extends the selection instead of
      // starting a new one.
      if (!e.shift) sel_from_ = c;
      caret_ = sel_to_ = c;
      selecting_ = true;
      if (e.double_click) select_word_at(c);
      queue_redraw();
    } else {
      selecting_ = false;
      // A tap asks for the keyboard. A press a scroll drag took away was no tap: the focus it
      // gave goes again, so no field sits focused without a keyboard to type with.
      const bool by_press = focused_by_press_;
      focused_by_press_ = false;
      if (!e.canceled && has_focus())
        update_virtual_keyboard(true);
      else if (e.canceled && by_press && has_focus())
        release_focus();
    }
    accept_event();
    return;
  }
  // Only a drag that began with a press here moves the selection's end; other motion is left
  // unaccepted.
  if ((e.type == GuiEvent::MOUSE_MOTION || e.type == GuiEvent::DRAG) && selecting_) {
    caret_ = sel_to_ = column_at(e.position.x - inner.position.x + scroll_x_);
    queue_redraw();
    accept_event();
    return;
  }
  if (e.type == GuiEvent::TEXT) {
    // A read-only field ignores typed text but still accepts the event.
    if (editable_) insert_text_at_caret(e.text);
    accept_event();
    return;
  }
  if (e.type != GuiEvent::KEY || !e.pressed) return;
  int n = int(text_.size());
  auto move = [&](int to) {
    to = std::clamp(to, 0, n);
    if (e.shift) {
      // The first shift move anchors the selection at the caret: from caret 3, Shift+Left sets the
      // start to 3 and the end to 2.
      if (!has_selection()) sel_from_ = caret_;
      caret_ = sel_to_ = to;
    } else {
      caret_ = sel_from_ = sel_to_ = to;
    }
    queue_redraw();
  };
  switch (e.keycode) {
    // Without shift, an arrow first collapses a selection to its edge: with 2 to 5 selected, Left
    // goes to 2 and Right to 5, not one step from the caret.
    case GUI_KEY_LEFT: move(has_selection() && !e.shift ? get_selection_from() : caret_ - 1); break;
    case GUI_KEY_RIGHT: move(has_selection() && !e.shift ? get_selection_to() : caret_ + 1); break;
    case GUI_KEY_HOME: move(0); break;
    case GUI_KEY_END: move(n); break;
    case GUI_KEY_BACKSPACE:
      if (!editable_) break;
      if (has_selection()) {
        delete_selection();
        emit_changed();
      } else if (caret_ > 0) {
        text_.erase(std::size_t(caret_ - 1), 1);
        caret_ = sel_from_ = sel_to_ = caret_ - 1;
        emit_changed();
      }
      break;
    case GUI_KEY_DELETE:
      if (!editable_) break;
      if (has_selection()) {
        delete_selection();
        emit_changed();
      } else if (caret_ < n) {
        text_.erase(std::size_t(caret_), 1);
        emit_changed();
      }
      break;
    case GUI_KEY_ENTER:
    case GUI_KEY_KP_ENTER: text_submitted.emit(get_text()); break;
    // Keys the field does not use return before accept_event(), which leaves Tab for the GUI's
    // focus move.
    default:
      if (e.ctrl && e.keycode == GUI_KEY_A) select_all();
      else if (e.ctrl && e.keycode == GUI_KEY_C) copy();
      else if (e.ctrl && e.keycode == GUI_KEY_X) cut();
      else if (e.ctrl && e.keycode == GUI_KEY_V) paste();
      else return;
  }
  accept_event();
}

void LineEdit::_draw() {
  Rect2 r(Vec2(0), get_size());
  StyleBoxPtr style = get_theme_stylebox(editable_ ? "normal" : "read_only");
  if (!style) style = get_theme_stylebox("normal");
  if (style) draw_style_box(*style, r);
  if (has_focus())
    if (auto fs = get_theme_stylebox("focus")) draw_style_box(*fs, r);
  Rect2 inner = style ? style->content_rect(r) : r;
  FontPtr f = get_theme_font("font");
  if (!f) return;
  int fsz = get_theme_font_size("font_size");
  float asc = f->get_ascent(fsz), h = f->get_height(fsz);
  // Centres the line in the content area, rounded down: an area 30 high with a line of 17 starts 6
  // down, and the ascent then gives the baseline.
  float base_y = inner.position.y + std::floor((inner.size.y - h) * 0.5f) + asc;
  bool empty = text_.empty();
  // Holds the placeholder's glyphs when there is no text, so caret and selection columns must not
  // be looked up in it then.
  ShapedText st = empty ? f->shape(get_displayed_placeholder(), fsz) : f->shape(shown(), fsz);
  // Caret x in text space.
  auto x_of = [&](int col) {
    float pen = 0;
    for (auto& g : st.glyphs) {
      if (int(g.cluster) >= col) break;
      pen += g.advance;
    }
    return pen;
  };
  float caret_x = empty ? 0 : x_of(caret_);
  float align_off = 0;
  if (st.width < inner.size.x) {
    if (align_ == HAlign::CENTER) align_off = std::floor((inner.size.x - st.width) * 0.5f);
    if (align_ == HAlign::RIGHT) align_off = inner.size.x - st.width;
    // Text that fits is never scrolled, so an offset left from longer text is dropped here.
    scroll_x_ = 0;
  } else {
    // Keep the caret in view.
    if (caret_x - scroll_x_ > inner.size.x - 1) scroll_x_ = caret_x - inner.size.x + 1;
    // With an area 100 wide and the caret at 150, the step above scrolls to 51, which puts the
    // one-unit caret at 99, just inside. This step handles a caret that moved out on the left.
    if (caret_x < scroll_x_) scroll_x_ = caret_x;
  }
  float x0 = inner.position.x + align_off - scroll_x_;
  if (!empty && has_selection()) {
    float a = x_of(get_selection_from()), b = x_of(get_selection_to());
    Rect2 sr(Vec2(x0 + a, base_y - asc), Vec2(b - a, h));
    // Clipped to the content area, as a selection in scrolled text can reach past both sides.
    draw_rect(sr.intersection(inner), get_theme_color("selection_color", Color(0.5f, 0.5f, 0.5f, 0.6f)));
  }
  // Only glyphs inside the field are drawn (a long text scrolls).
  std::vector<ShapedGlyph> vis;
  float pen = 0, start = -1;
  for (auto& g : st.glyphs) {
    float gx = x0 + pen;
    if (gx + g.advance > inner.position.x - 0.5f && gx < inner.end().x + 0.5f) {
      // Keeps the pen position of the first visible glyph, from which the visible run is drawn; -1
      // marks that none was found yet.
      if (start < 0) start = pen;
      vis.push_back(g);
    } else if (start >= 0) {
      // Glyphs run left to right, so after a visible one the first that falls outside ends the
      // search.
      break;
    }
    pen += g.advance;
  }
  Color fc = empty ? get_theme_color("font_placeholder_color", Color(1, 1, 1, 0.6f)) : get_theme_color("font_color");
  if (!editable_) fc.a *= 0.6f;
  if (!vis.empty()) draw_glyphs(vis, Vec2(x0 + start, base_y), fc);
  if (has_focus() && editable_) {
    // Rounded so the thin caret lands on a whole unit.
    float cx = std::round(x0 + caret_x);
    draw_rect(Rect2(cx, base_y - asc, 1, h), get_theme_color("caret_color", Color(1, 1, 1)));
  }
}

}  // namespace eng
