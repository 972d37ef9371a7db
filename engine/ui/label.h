#pragma once
// Label: a text in a font and size, aligned in its rectangle, optionally wrapped, trimmed with an
// ellipsis, upper-cased by the locale's rules, limited in lines, and translated as the locale
// changes (unless translation is turned off for it).
#include <optional>
#include <string>

#include "engine/ui/control.h"
#include "engine/ui/text_layout.h"

namespace eng {

class Label : public Control {
 public:
  Label();
  explicit Label(std::string text) : Label() { set_text(std::move(text)); }
  std::string theme_type() const override { return "Label"; }

  void set_text(std::string text);
  const std::string& get_text() const { return text_; }
  // The text as drawn: translated, upper-cased when asked.
  std::string get_displayed_text() const;

  void set_font(FontPtr f) { add_theme_font_override("font", std::move(f)); }
  FontPtr get_font() const { return get_theme_font("font"); }
  void set_font_size(int px) { add_theme_font_size_override("font_size", px); }
  int get_font_size() const { return get_theme_font_size("font_size"); }
  void set_font_color(const Color& c) { add_theme_color_override("font_color", c); }
  void set_outline(int size, const Color& c);
  void set_shadow(const Color& c, Vec2 offset, int outline = 0);
  void set_line_spacing(int px) { add_theme_constant_override("line_spacing", px); }

  void set_horizontal_alignment(HAlign a);
  void set_vertical_alignment(VAlign a);
  HAlign get_horizontal_alignment() const { return halign_; }
  VAlign get_vertical_alignment() const { return valign_; }
  void set_autowrap_mode(AutowrapMode m);
  AutowrapMode get_autowrap_mode() const { return autowrap_; }
  void set_text_overrun_behavior(OverrunBehavior o);
  OverrunBehavior get_text_overrun_behavior() const { return overrun_; }
  void set_uppercase(bool on);
  bool is_uppercase() const { return uppercase_; }
  // -1 shows every line.
  void set_max_lines_visible(int n);
  int get_max_lines_visible() const { return max_lines_; }
  void set_auto_translate(bool on);
  bool is_auto_translating() const { return auto_translate_; }

  int get_line_count() const;          // all lines at the current width
  int get_visible_line_count() const;  // after the line limit
  float get_line_height() const;
  const TextLayout& get_layout() const;

  Vec2 get_minimum_size() const override;

 protected:
  void _draw() override;
  void _resized() override;
  void _enter_tree() override;

 private:
  void changed();
  TextLayout layout_for(float width) const;
  std::string text_;
  HAlign halign_ = HAlign::LEFT;
  VAlign valign_ = VAlign::TOP;
  AutowrapMode autowrap_ = AutowrapMode::OFF;
  OverrunBehavior overrun_ = OverrunBehavior::NO_TRIMMING;
  bool uppercase_ = false;
  int max_lines_ = -1;
  bool auto_translate_ = true;
  bool locale_hooked_ = false;
  // Layouts are cached with what they were made from: a font or size set later (directly or by a
  // theme up the tree) makes a new one.
  struct LayoutKey {
    FontPtr font;
    int size = 0;
    float line_spacing = 0;
    float width = 0;
    bool operator==(const LayoutKey&) const = default;
  };
  LayoutKey key_for(float width) const;
  mutable std::optional<TextLayout> cache_;
  mutable LayoutKey cache_key_;
  mutable std::optional<TextLayout> natural_;  // unwrapped, for the minimum size
  mutable LayoutKey natural_key_;
};

}  // namespace eng
