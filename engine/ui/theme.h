#pragma once
// Looks by name: style boxes, colours, constants, font sizes and fonts, looked up per control type
// ("Button", "normal"). Controls take a per-control override first, then the default theme.
#include <map>
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace eng {

struct ThemeOverrides {
  std::map<std::string, StyleBoxPtr> styles;
  std::map<std::string, Color> colors;
  std::map<std::string, int> constants;
  std::map<std::string, int> font_sizes;
  std::map<std::string, FontPtr> fonts;
};

class Theme {
 public:
  // The built-in look (flat, dark) every control falls back to.
  static Theme& get_default();

  StyleBoxPtr get_stylebox(const std::string& type, const std::string& name) const;
  Color get_color(const std::string& type, const std::string& name, const Color& fallback = Color(1, 1, 1)) const;
  int get_constant(const std::string& type, const std::string& name, int fallback = 0) const;
  int get_font_size(const std::string& type, const std::string& name, int fallback = 16) const;
  FontPtr get_font(const std::string& type, const std::string& name) const;

  // Lookups that say whether this theme has the entry (a control's own theme falls through to
  // its parents' and then to the default one).
  bool find_stylebox(const std::string& type, const std::string& name, StyleBoxPtr& out) const;
  bool find_color(const std::string& type, const std::string& name, Color& out) const;
  bool find_constant(const std::string& type, const std::string& name, int& out) const;
  bool find_font_size(const std::string& type, const std::string& name, int& out) const;
  bool find_font(const std::string& type, const std::string& name, FontPtr& out) const;

  void set_stylebox(const std::string& type, const std::string& name, StyleBoxPtr s) { d_.styles[type + "/" + name] = std::move(s); }
  void set_color(const std::string& type, const std::string& name, const Color& c) { d_.colors[type + "/" + name] = c; }
  void set_constant(const std::string& type, const std::string& name, int v) { d_.constants[type + "/" + name] = v; }
  void set_font_size(const std::string& type, const std::string& name, int v) { d_.font_sizes[type + "/" + name] = v; }
  void set_font(const std::string& type, const std::string& name, FontPtr f) { d_.fonts[type + "/" + name] = std::move(f); }
  // The font every control uses when nothing else names one. In a control's own theme these
  // apply below it (0 / null: not set).
  FontPtr default_font;
  int default_font_size = 0;

 private:
  ThemeOverrides d_;
};
using ThemePtr = std::shared_ptr<Theme>;

}  // namespace eng
