#pragma once
// Button: a text and/or icon on a style box that changes with the state (normal, hover, pressed,
// disabled, focus), pressed on release inside it, optionally a toggle.
#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/text_layout.h"

namespace eng {

class Button : public Control {
 public:
  enum class DrawMode { NORMAL, PRESSED, HOVER, DISABLED, HOVER_PRESSED };
  enum class ActionMode { PRESS, RELEASE };

  Button();
  explicit Button(std::string text) : Button() { set_text(std::move(text)); }
  std::string theme_type() const override { return "Button"; }

  void set_text(std::string t);
  const std::string& get_text() const { return text_; }
  void set_icon(std::shared_ptr<Texture> icon);
  const std::shared_ptr<Texture>& get_icon() const { return icon_; }
  // The icon scales to the button's height (minus content margins) instead of its own size.
  void set_expand_icon(bool on);
  void set_flat(bool on);
  void set_disabled(bool on);
  bool is_disabled() const { return disabled_; }
  void set_toggle_mode(bool on) { toggle_mode_ = on; }
  bool is_toggle_mode() const { return toggle_mode_; }
  void set_pressed(bool on);             // emits toggled when it changes
  void set_pressed_no_signal(bool on);
  bool is_pressed() const { return toggled_on_; }
  void set_action_mode(ActionMode m) { action_mode_ = m; }
  // No focus frame is drawn (the control may still take focus).
  void set_no_focus_draw(bool on) {
    no_focus_draw_ = on;
    queue_redraw();
  }
  void set_text_alignment(HAlign a) {
    align_ = a;
    queue_redraw();
  }
  void set_auto_translate(bool on) {
    auto_translate_ = on;
    update_minimum_size();
    queue_redraw();
  }
  bool is_hovered_now() const { return is_hovered(); }
  DrawMode get_draw_mode() const;

  Signal<> pressed;
  Signal<> button_down;
  Signal<> button_up;
  Signal<bool> toggled;

  Vec2 get_minimum_size() const override;

 protected:
  void _draw() override;
  void _gui_input(const GuiEvent& e) override;
  void _mouse_hover(bool) override { queue_redraw(); }
  void _enter_tree() override;

 private:
  std::string displayed_text() const;
  void press_action();
  std::string text_;
  std::shared_ptr<Texture> icon_;
  bool expand_icon_ = false;
  bool flat_ = false;
  bool disabled_ = false;
  bool toggle_mode_ = false;
  bool toggled_on_ = false;
  bool pressing_ = false;
  bool pressing_inside_ = false;
  bool no_focus_draw_ = false;
  bool auto_translate_ = true;
  bool locale_hooked_ = false;
  HAlign align_ = HAlign::CENTER;
  ActionMode action_mode_ = ActionMode::RELEASE;
  struct TextSizeKey {
    FontPtr font;
    int size = 0;
    std::string text;
  };
  mutable TextSizeKey text_size_key_;
  mutable Vec2 text_size_{0, 0};
};

}  // namespace eng
