#pragma once
// Fonts: TrueType/OpenType faces through FreeType, shaped by HarfBuzz, with a fallback chain per
// font. A text is split into runs by the first face of the chain that has each character, so
// Turkish letters, symbols and colour emoji in one label all find a face. Colour emoji fonts
// carry fixed bitmap strikes; their glyphs are scaled to the asked pixel size.
//
// The game names its fonts by asset path ("assets/fonts/RussoOne-Regular.ttf"); the font map
// (assets/fonts/font_map.json) answers with an installed stand-in.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/ui_types.h"

namespace eng {

class FontFace;

constexpr int FONT_MIN_SIZE = 1;
constexpr int FONT_MAX_SIZE = 512;

// One positioned glyph of a shaped text. `cluster` is the index of its first character in the
// shaped text (code points).
struct ShapedGlyph {
  FontFace* face = nullptr;  // faces live for the whole process
  std::uint32_t glyph = 0;
  std::uint32_t cluster = 0;
  float advance = 0;         // pixels, already scaled
  Vec2 offset{0, 0};         // pixels, y down
  int size = 0;              // the pixel size asked for
};

struct ShapedText {
  std::u32string text;
  std::vector<ShapedGlyph> glyphs;  // visual order (left to right)
  float width = 0;
  int size = 0;
};

struct FontMetrics {
  float ascent = 0;   // above the baseline, positive
  float descent = 0;  // below the baseline, positive
  float height() const { return ascent + descent; }
};

// A glyph rendered into the atlas.
struct GlyphImage {
  bool valid = false;     // false for empty glyphs (space)
  bool color = false;     // a colour bitmap: drawn unmodulated except for alpha
  std::shared_ptr<class ImageTexture> texture;
  Rect2 uv;               // normalised
  Vec2 offset{0, 0};      // from the pen position on the baseline to the bitmap's top left
  Vec2 size{0, 0};        // drawn size in pixels
};

class FontFace {
 public:
  ~FontFace();
  // Loaded once per file and kept for the life of the process; null when unreadable.
  static FontFace* load(const std::string& file_path);

  const std::string& path() const { return path_; }
  bool has_char(char32_t c) const;
  bool is_color_bitmap() const { return bitmap_only_; }
  FontMetrics metrics(int size);
  // Shapes text[start, start + count) with the text around it as context; appends glyphs whose
  // clusters index `text`.
  void shape(const std::u32string& text, std::size_t start, std::size_t count, int size,
             std::vector<ShapedGlyph>& out);
  // Renders into the shared atlas (cached). outline > 0 renders the stroked outline instead.
  const GlyphImage& glyph_image(std::uint32_t glyph, int size, int outline);

  struct Impl;

 private:
  FontFace() = default;
  bool set_size(int size);  // selects the pixel size; returns false on failure
  float scale_ = 1.0f;      // drawn pixels per face pixel (bitmap strikes only)
  int current_size_ = -1;
  bool bitmap_only_ = false;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

class Font;
using FontPtr = std::shared_ptr<Font>;

class Font {
 public:
  // A font from a file path (used as it stands) — no map, no fallbacks besides the global ones.
  static FontPtr from_file(const std::string& file_path);
  // A font the game names by its asset path, through the font map; null when neither the map nor
  // the path itself gives a readable file. Cached: the same path gives the same font.
  static FontPtr load(const std::string& game_path);
  // The interface's default font (the body face).
  static FontPtr get_default();
  // Reads the font map (done on first use from assets/fonts/font_map.json; tests may point it
  // elsewhere). Returns false when the file is missing or malformed.
  static bool load_font_map(const std::string& json_path);
  // Faces tried for characters no font of a chain has (the body face, then colour emoji).
  static const std::vector<FontFace*>& global_fallbacks();

  FontFace* face() const { return face_; }
  const std::string& get_path() const { return path_; }
  void add_fallback(FontPtr f);
  const std::vector<FontPtr>& get_fallbacks() const { return fallbacks_; }

  FontMetrics get_metrics(int size) const;
  float get_ascent(int size) const { return get_metrics(size).ascent; }
  float get_descent(int size) const { return get_metrics(size).descent; }
  float get_height(int size) const { return get_metrics(size).height(); }

  ShapedText shape(std::u32string text, int size) const;
  ShapedText shape(std::string_view utf8, int size) const;
  // One line: the sum of advances, and the line height.
  Vec2 get_string_size(std::string_view utf8, int size) const;
  // Lines split at "\n", each measured alone; width of the widest, height of all.
  Vec2 get_multiline_string_size(std::string_view utf8, int size, float line_spacing = 0) const;

  // The face of the chain that has `c` (the chain's own face when none has it).
  FontFace* face_for(char32_t c) const;

  Font(FontFace* face, std::string path) : face_(face), path_(std::move(path)) {}

 private:
  void collect_chain(std::vector<FontFace*>& out) const;
  FontFace* face_;
  std::string path_;
  std::vector<FontPtr> fallbacks_;
};

int clamp_font_size(int size);

}  // namespace eng
