#pragma once
// Paragraph layout: breaking shaped text into lines (by word, word with long words cut, or by
// character), trimming an overrun with or without an ellipsis, and limiting visible lines.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/font.h"

namespace eng {

enum class AutowrapMode { OFF, ARBITRARY, WORD, WORD_SMART };
enum class OverrunBehavior { NO_TRIMMING, TRIM_CHAR, TRIM_WORD, TRIM_ELLIPSIS, TRIM_WORD_ELLIPSIS };
enum class HAlign { LEFT, CENTER, RIGHT, FILL };
enum class VAlign { TOP, CENTER, BOTTOM, FILL };

struct TextLayoutParams {
  int size = 16;
  float width = 0;  // <= 0: unlimited
  AutowrapMode autowrap = AutowrapMode::OFF;
  OverrunBehavior overrun = OverrunBehavior::NO_TRIMMING;
  int max_lines = -1;  // lines kept; -1 all
  float line_spacing = 0;
};

struct TextLine {
  std::vector<ShapedGlyph> glyphs;
  float width = 0;
  bool ellipsis = false;
};

struct TextLayout {
  std::vector<TextLine> lines;  // the visible lines
  int total_lines = 0;          // before max_lines
  float ascent = 0, descent = 0;
  float line_height = 0;        // ascent + descent
  float line_spacing = 0;
  float width = 0;              // of the widest visible line
  float height() const {
    int n = int(lines.size());
    return n ? n * line_height + (n - 1) * line_spacing : 0;
  }
  // Height of `n` lines in this layout.
  float height_of(int n) const { return n > 0 ? n * line_height + (n - 1) * line_spacing : 0; }
};

TextLayout layout_text(const Font& font, std::string_view utf8, const TextLayoutParams& params);

}  // namespace eng
