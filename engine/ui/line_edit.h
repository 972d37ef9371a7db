#pragma once
// LineEdit: a one-line text field. Lengths, the caret and the selection count characters (code
// points), never bytes: "ğ" is one character. Secret fields draw a mask character per character.
#include <string>

#include "engine/ui/control.h"
#include "engine/ui/text_layout.h"

namespace eng {

class LineEdit : public Control {
 public:
  enum class VirtualKeyboardType { DEFAULT, MULTILINE, NUMBER, NUMBER_DECIMAL, PHONE, EMAIL, PASSWORD, URL };

  LineEdit();
  std::string theme_type() const override { return "LineEdit"; }

  // Replaces the text (cut to max_length); does not emit text_changed.
  void set_text(const std::string& utf8);
  std::string get_text() const;
  int get_length() const { return int(text_.size()); }
  void set_placeholder(std::string p) {
    placeholder_ = std::move(p);
    queue_redraw();
  }
  const std::string& get_placeholder() const { return placeholder_; }
  // The placeholder as drawn: translated unless translation is off for the field (the typed
  // text never is).
  std::string get_displayed_placeholder() const;
  void set_auto_translate(bool on) {
    auto_translate_ = on;
    queue_redraw();
  }
  bool is_auto_translating() const { return auto_translate_; }
  void set_secret(bool on) {
    secret_ = on;
    queue_redraw();
  }
  bool is_secret() const { return secret_; }
  void set_secret_character(const std::string& c);
  // 0 = unlimited. Characters, not bytes.
  void set_max_length(int n);
  int get_max_length() const { return max_length_; }
  void set_editable(bool on);
  bool is_editable() const { return editable_; }
  void set_alignment(HAlign a) {
    align_ = a;
    queue_redraw();
  }
  void set_select_all_on_focus(bool on) { select_all_on_focus_ = on; }
  // Focus shows the on-screen keyboard of this kind (phones; text input on desktop) while the
  // field is editable, and losing it hides the keyboard again.
  VirtualKeyboardType virtual_keyboard_type = VirtualKeyboardType::DEFAULT;
  bool virtual_keyboard_enabled = true;

  void set_caret_column(int c);
  int get_caret_column() const { return caret_; }
  void select(int from = 0, int to = -1);
  void select_all() { select(0, -1); }
  // The word around a column (what a double click selects); the whole text when secret.
  void select_word_at(int column);
  void deselect() { sel_from_ = sel_to_ = caret_; }
  bool has_selection() const { return sel_from_ != sel_to_; }
  std::string get_selected_text() const;
  int get_selection_from() const { return std::min(sel_from_, sel_to_); }
  int get_selection_to() const { return std::max(sel_from_, sel_to_); }
  // Types at the caret as a user would (replaces the selection, keeps max_length, emits).
  void insert_text_at_caret(const std::string& utf8);
  void delete_selection();
  void copy();
  void cut();
  void paste();
  void clear();

  Signal<const std::string&> text_changed;
  Signal<const std::string&> text_submitted;
  Signal<const std::string&> text_change_rejected;

  Vec2 get_minimum_size() const override;

 protected:
  void _draw() override;
  void _gui_input(const GuiEvent& e) override;
  void _focus_changed(bool gained) override;
  void _enter_tree() override;

 private:
  std::u32string shown() const;  // masked when secret
  bool wants_virtual_keyboard() const;
  void update_virtual_keyboard(bool show);
  int column_at(float x) const;
  void emit_changed();
  std::u32string text_;
  std::string placeholder_;
  bool auto_translate_ = true;
  bool locale_hooked_ = false;
  bool secret_ = false;
  std::u32string secret_char_ = U"\u2022";
  int max_length_ = 0;
  bool editable_ = true;
  HAlign align_ = HAlign::LEFT;
  bool select_all_on_focus_ = false;
  int caret_ = 0;
  int sel_from_ = 0, sel_to_ = 0;
  bool selecting_ = false;
  bool focused_by_press_ = false;  // focus came with a press whose release is still to come
  float scroll_x_ = 0;
};

}  // namespace eng
