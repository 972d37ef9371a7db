/*
 * Finds a face for each character of a text, shapes the runs and renders single glyphs into the
 * shared atlas. Font::shape() builds a chain from the font, its fallbacks and the global ones,
 * cuts the text into runs and hands each to FontFace::shape(); glyph_image() renders a glyph by
 * the index shaping gave. Faces are shared by file path, and game font names go through a map read
 * on first use. A face has one selected pixel size at a time, so metrics, shaping and rendering go
 * through set_size(). Lookups are cached, so a font map loaded later does not replace fonts
 * already found.
 */
#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/strings.h"
#include "engine/ui/glyph_atlas.h"

namespace eng {

// Keeps the FreeType and HarfBuzz types out of the header. Both caches are keyed by the clamped
// size. Entries of `glyphs` are not erased, and unordered_map leaves its elements in place when it
// grows, so references handed out by glyph_image() stay valid.
struct FontFace::Impl {
  FT_Face face = nullptr;
  hb_font_t* hb = nullptr;
  std::vector<int> strikes;  // ppem of each fixed strike (bitmap fonts)
  std::unordered_map<std::uint64_t, GlyphImage> glyphs;
  std::unordered_map<int, FontMetrics> metrics;
};

namespace {

FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) ENG_ERROR("FreeType failed to start");
    return l;
  }();
  return lib;
}

// Owns the faces by file path. A null entry marks a file that could not be opened, so it is not
// tried again.
std::unordered_map<std::string, std::unique_ptr<FontFace>>& face_registry() {
  static std::unordered_map<std::string, std::unique_ptr<FontFace>> r;
  return r;
}

const GlyphImage kNoGlyph{};

// Characters that belong to the run before them: combining marks, joiners, variation selectors,
// emoji skin tones and tags (an emoji sequence must reach the shaper in one piece).
bool sticks_to_previous(char32_t c, char32_t prev) {
  // Whatever follows a zero-width joiner stays with it, even a character that would normally pick
  // its own face; otherwise a joined emoji would be cut in two.
  if (prev == 0x200D) return true;
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

struct FontMap {
  bool loaded = false;
  std::unordered_map<std::string, std::vector<std::string>> fonts;
  std::vector<std::string> fallbacks;
};

FontMap& font_map() {
  static FontMap m;
  return m;
}

const std::vector<std::string> kBuiltinFallbacks = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};

void ensure_font_map() {
  FontMap& m = font_map();
  if (m.loaded) return;
  // Set before reading, so a failed read is not repeated on each call. A map loaded explicitly
  // beforehand also carries this flag and is therefore kept.
  m.loaded = true;
  if (auto p = paths::asset_path("fonts/font_map.json"); p && paths::file_exists(*p)) {
    if (Font::load_font_map(*p)) return;
  }
#ifdef VOLKARO_SOURCE_ASSETS
  if (Font::load_font_map(std::string(VOLKARO_SOURCE_ASSETS) + "/fonts/font_map.json")) return;
#endif
  m.fallbacks = kBuiltinFallbacks;
}

std::string normalise_game_path(std::string_view p) {
  if (str::starts_with(p, "res://")) return "assets/" + std::string(p.substr(6));
  return std::string(p);
}

// Box-filtered resample of an RGBA image (straight alpha), for scaling colour strikes.
void resample_rgba(const std::vector<std::uint8_t>& src, int sw, int sh, std::vector<std::uint8_t>& dst, int dw,
                   int dh) {
  dst.assign(std::size_t(dw) * dh * 4, 0);
  // Source pixels per target pixel. Going from 3 to 2 pixels gives 1.5, so the first target pixel
  // covers source 0 to 1.5 and weighs the first two texels 1 and 0.5.
  const float fx = float(sw) / dw, fy = float(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      float x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
      double acc[4] = {0, 0, 0, 0}, wsum = 0;
      for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < sh; ++sy) {
        float wy = std::min(y1, float(sy + 1)) - std::max(y0, float(sy));
        // When enlarging, a target pixel covers less than one texel, so the touched texels count
        // equally instead of by overlap.
        if (fy < 1) wy = 1;
        for (int sx = int(x0); sx < int(std::ceil(x1)) && sx < sw; ++sx) {
          float wx = std::min(x1, float(sx + 1)) - std::max(x0, float(sx));
          if (fx < 1) wx = 1;
          double w = double(wx) * wy;
          const std::uint8_t* s = &src[(std::size_t(sy) * sw + sx) * 4];
          double a = s[3] / 255.0;
          // Average premultiplied so transparent texels carry no colour.
          acc[0] += s[0] * a * w;
          acc[1] += s[1] * a * w;
          acc[2] += s[2] * a * w;
          acc[3] += a * w;
          wsum += w;
        }
      }
      std::uint8_t* d = &dst[(std::size_t(y) * dw + x) * 4];
      // The target was zeroed above, so a fully transparent area stays that way and the division
      // by the alpha sum below is avoided.
      if (wsum <= 0 || acc[3] <= 0) continue;
      double a = acc[3] / wsum;
      // Dividing by the alpha sum returns to straight alpha. An opaque red texel averaged with a
      // transparent one keeps red at 255, while its alpha becomes 128.
      for (int k = 0; k < 3; ++k) d[k] = std::uint8_t(std::clamp(acc[k] / acc[3], 0.0, 255.0));
      d[3] = std::uint8_t(std::clamp(a * 255.0 + 0.5, 0.0, 255.0));
    }
  }
}

}  // namespace

int clamp_font_size(int size) { return std::clamp(size, FONT_MIN_SIZE, FONT_MAX_SIZE); }

// --- FontFace --------------------------------------------------------------------------------

FontFace::~FontFace() {
  if (!impl_) return;
  // The HarfBuzz font holds its own reference to the face, so FreeType frees the face only once
  // both have been released.
  if (impl_->hb) hb_font_destroy(impl_->hb);
  if (impl_->face) FT_Done_Face(impl_->face);
}

FontFace* FontFace::load(const std::string& file_path) {
  auto& reg = face_registry();
  if (auto it = reg.find(file_path); it != reg.end()) return it->second.get();
  FT_Face face = nullptr;
  if (!ft_library() || FT_New_Face(ft_library(), file_path.c_str(), 0, &face) != 0) {
    // Remember the failure too, so a missing file costs one attempt per process.
    reg[file_path] = nullptr;
    return nullptr;
  }
  std::unique_ptr<FontFace> f(new FontFace());
  f->path_ = file_path;
  f->impl_ = std::make_unique<Impl>();
  f->impl_->face = face;
  // Fonts without outlines can only be drawn at the strikes they carry. Strike sizes come in 1/64
  // pixel, hence the division when they are stored.
  if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
    f->bitmap_only_ = true;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      f->impl_->strikes.push_back(int(face->available_sizes[i].y_ppem / 64));
  }
  // A size must be selected before the HarfBuzz font is created, since that takes its scale from
  // the face's current size.
  f->set_size(16);
  f->impl_->hb = hb_ft_font_create_referenced(face);
  // These flags match the ones glyph_image() loads plain glyphs with, so the advances used in
  // layout belong to the shapes that are drawn.
  hb_ft_font_set_load_flags(f->impl_->hb, f->bitmap_only_ ? (FT_LOAD_DEFAULT | FT_LOAD_COLOR) : FT_LOAD_NO_HINTING);
  FontFace* raw = f.get();
  reg[file_path] = std::move(f);
  return raw;
}

bool FontFace::has_char(char32_t c) const { return FT_Get_Char_Index(impl_->face, c) != 0; }

bool FontFace::set_size(int size) {
  size = clamp_font_size(size);
  if (size == current_size_) return true;
  FT_Face face = impl_->face;
  if (bitmap_only_) {
    // The smallest strike at least as big as asked, else the biggest.
    int best = -1;
    for (int i = 0; i < int(impl_->strikes.size()); ++i) {
      int s = impl_->strikes[i];
      if (best < 0) { best = i; continue; }
      int b = impl_->strikes[best];
      // With strikes 20, 32 and 109, asking for 24 moves from 20 to 32 and stays there, giving
      // scale 0.75. Asking for 200 climbs to 109 and enlarges it.
      if ((b < size && s > b) || (s >= size && s < b)) best = i;
    }
    if (best < 0 || FT_Select_Size(face, best) != 0) return false;
    scale_ = float(size) / float(std::max(1, impl_->strikes[best]));
  } else {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) return false;
    scale_ = 1.0f;
  }
  current_size_ = size;
  // HarfBuzz keeps the scale it read from the face, so it must be told of each size change or its
  // advances would belong to the old size. During load() there is no HarfBuzz font yet.
  if (impl_->hb) hb_ft_font_changed(impl_->hb);
  return true;
}

FontMetrics FontFace::metrics(int size) {
  size = clamp_font_size(size);
  if (auto it = impl_->metrics.find(size); it != impl_->metrics.end()) return it->second;
  set_size(size);
  FT_Face face = impl_->face;
  FontMetrics m;
  if (FT_IS_SCALABLE(face)) {
    // Unrounded design metrics, so heights grow smoothly with the size.
    float k = float(size) / float(face->units_per_EM);
    m.ascent = face->ascender * k;
    m.descent = -face->descender * k;
  } else {
    // Strike metrics are in 1/64 pixel of the strike itself, so they also need scaling to the size
    // asked for.
    m.ascent = face->size->metrics.ascender / 64.0f * scale_;
    m.descent = -face->size->metrics.descender / 64.0f * scale_;
  }
  impl_->metrics[size] = m;
  return m;
}

void FontFace::shape(const std::u32string& text, std::size_t start, std::size_t count, int size,
                     std::vector<ShapedGlyph>& out) {
  if (count == 0) return;
  size = clamp_font_size(size);
  set_size(size);
  hb_buffer_t* buf = hb_buffer_create();
  // The whole text is passed with the run's range, so letters at the run's edges can join with
  // their neighbours, and clusters index the full text instead of the run.
  hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(text.data()), int(text.size()), unsigned(start),
                      int(count));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(impl_->hb, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  bool rtl = hb_buffer_get_direction(buf) == HB_DIRECTION_RTL;
  std::size_t first = out.size();
  for (unsigned i = 0; i < n; ++i) {
    ShapedGlyph g;
    g.face = this;
    g.glyph = info[i].codepoint;
    g.cluster = info[i].cluster;
    // Positions are in 1/64 pixel: an advance of 640 is 10 pixels before the strike scale. The
    // vertical offset changes sign because HarfBuzz counts upwards and the canvas downwards.
    g.advance = pos[i].x_advance / 64.0f * scale_;
    g.offset = Vec2(pos[i].x_offset / 64.0f * scale_, -pos[i].y_offset / 64.0f * scale_);
    g.size = size;
    out.push_back(g);
  }
  (void)rtl;
  (void)first;
  hb_buffer_destroy(buf);
}

const GlyphImage& FontFace::glyph_image(std::uint32_t glyph, int size, int outline) {
  size = clamp_font_size(size);
  outline = std::clamp(outline, 0, 64);
  // Strikes have no outline to stroke, so colour glyphs get no border.
  if (bitmap_only_ && outline > 0) return kNoGlyph;
  // The glyph index takes the low 32 bits, the size the next 16 and the outline the rest. The
  // clamps above keep size within 512 and outline within 64, so the fields cannot overlap.
  std::uint64_t key = std::uint64_t(glyph) | (std::uint64_t(size) << 32) | (std::uint64_t(outline) << 48);
  auto it = impl_->glyphs.find(key);
  if (it != impl_->glyphs.end()) return it->second;
  // The entry is created before rendering and becomes valid only at the end. Each early return
  // below therefore caches an invalid image, and that glyph is not attempted again.
  GlyphImage& gi = impl_->glyphs[key];
  if (!set_size(size)) return gi;
  FT_Face face = impl_->face;

  int left = 0, top = 0, w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  bool color = false;
  auto take_bitmap = [&](const FT_Bitmap& bm) {
    w = int(bm.width);
    h = int(bm.rows);
    rgba.assign(std::size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
      // Rows are stepped by the pitch, not the width, since FreeType may pad them.
      const std::uint8_t* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
      for (int x = 0; x < w; ++x) {
        std::uint8_t* d = &rgba[(std::size_t(y) * w + x) * 4];
        if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
          // FreeType's colour bitmaps are premultiplied BGRA.
          const std::uint8_t* s = row + x * 4;
          int a = s[3];
          d[3] = std::uint8_t(a);
          if (a) {
            d[0] = std::uint8_t(std::min(255, s[2] * 255 / a));
            d[1] = std::uint8_t(std::min(255, s[1] * 255 / a));
            d[2] = std::uint8_t(std::min(255, s[0] * 255 / a));
          }
          color = true;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads
          // bit 5 of the second byte.
          bool on = (row[x >> 3] >> (7 - (x & 7))) & 1;
          d[0] = d[1] = d[2] = 255;
          d[3] = on ? 255 : 0;
        } else {
          // Coverage goes into alpha over plain white, so the text colour can be multiplied in
          // when drawing.
          d[0] = d[1] = d[2] = 255;
          d[3] = row[x];
        }
      }
    }
  };

  if (outline > 0) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return gi;
    FT_Glyph g = nullptr;
    if (FT_Get_Glyph(face->glyph, &g) != 0) return gi;
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(ft_library(), &stroker);
    // The radius is in 1/64 pixel, so an outline of 3 is passed as 192 and reaches 3 pixels beyond
    // the glyph's edge.
    FT_Stroker_Set(stroker, FT_Fixed(outline * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    // The outer border only: the fill is drawn over it by the glyph itself.
    FT_Glyph_StrokeBorder(&g, stroker, 0, 1);
    FT_Stroker_Done(stroker);
    // On success this frees the stroked glyph and puts the bitmap glyph in `g`; on failure `g` is
    // left as it was. Either way the single FT_Done_Glyph below releases what remains.
    if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
      auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
      left = bg->left;
      top = bg->top;
      take_bitmap(bg->bitmap);
    }
    FT_Done_Glyph(g);
  } else {
    FT_Int32 flags = bitmap_only_ ? (FT_LOAD_DEFAULT | FT_LOAD_COLOR) : FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face, glyph, flags) != 0) return gi;
    if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return gi;
    left = face->glyph->bitmap_left;
    top = face->glyph->bitmap_top;
    take_bitmap(face->glyph->bitmap);
  }
  // Glyphs without pixels, such as a space, end here and take no room in the atlas.
  if (w <= 0 || h <= 0) return gi;

  // FreeType gives the top row's height above the baseline, while the canvas counts downwards: a
  // top of 12 becomes an offset of -12.
  float ox = float(left), oy = float(-top);
  // Only bitmap strikes have a scale other than 1. The offset is scaled along with the pixels so
  // the glyph keeps its place on the baseline, and each side stays at least one pixel.
  if (std::fabs(scale_ - 1.0f) > 1e-4f) {
    int dw = std::max(1, int(std::lround(w * scale_))), dh = std::max(1, int(std::lround(h * scale_)));
    std::vector<std::uint8_t> scaled;
    resample_rgba(rgba, w, h, scaled, dw, dh);
    rgba.swap(scaled);
    ox *= scale_;
    oy *= scale_;
    w = dw;
    h = dh;
  }
  GlyphAtlas::Slot slot;
  if (!GlyphAtlas::instance().allocate(w, h, slot)) return gi;
  GlyphAtlas& atlas = GlyphAtlas::instance();
  Image& page = atlas.page_image(slot.page);
  for (int y = 0; y < h; ++y)
    std::copy_n(&rgba[std::size_t(y) * w * 4], std::size_t(w) * 4,
                page.data() + (std::size_t(slot.y + y) * GlyphAtlas::PAGE_SIZE + slot.x) * 4);
  // The page's pixels have just changed, so it is marked after the copy for its texture to pick
  // them up.
  atlas.mark_dirty(slot.page);
  const float inv = 1.0f / GlyphAtlas::PAGE_SIZE;
  gi.valid = true;
  gi.color = color;
  gi.texture = atlas.page_texture(slot.page);
  gi.uv = Rect2(slot.x * inv, slot.y * inv, w * inv, h * inv);
  gi.offset = Vec2(ox, oy);
  gi.size = Vec2(float(w), float(h));
  return gi;
}

// --- Font ------------------------------------------------------------------------------------

bool Font::load_font_map(const std::string& json_path) {
  FontMap& m = font_map();
  auto text = paths::read_file(json_path);
  if (!text) return false;
  // Exceptions are turned off for parsing; malformed text comes back as a discarded value and is
  // handled below.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    ENG_WARN("font map {} is not a JSON object", json_path);
    return false;
  }
  // Built apart and moved in at the end, so a map that fails to parse leaves the current one
  // untouched.
  FontMap fresh;
  fresh.loaded = true;
  if (j.contains("fonts") && j["fonts"].is_object()) {
    for (auto& [k, v] : j["fonts"].items()) {
      std::vector<std::string> list;
      // A font may name one file or a list of candidates in order of preference; entries that are
      // not strings are skipped.
      if (v.is_string()) list.push_back(v.get<std::string>());
      if (v.is_array())
        for (auto& e : v)
          if (e.is_string()) list.push_back(e.get<std::string>());
      fresh.fonts[normalise_game_path(k)] = std::move(list);
    }
  }
  if (j.contains("fallbacks") && j["fallbacks"].is_array())
    for (auto& e : j["fallbacks"])
      if (e.is_string()) fresh.fallbacks.push_back(e.get<std::string>());
  if (fresh.fallbacks.empty()) fresh.fallbacks = kBuiltinFallbacks;
  m = std::move(fresh);
  return true;
}

// Built once, on first use, from the map in force at that moment. Files that do not load are left
// out, so the list may be empty but holds no null.
const std::vector<FontFace*>& Font::global_fallbacks() {
  static std::vector<FontFace*> faces;
  static bool done = false;
  if (!done) {
    done = true;
    ensure_font_map();
    for (auto& p : font_map().fallbacks)
      if (FontFace* f = FontFace::load(p)) faces.push_back(f);
  }
  return faces;
}

FontPtr Font::from_file(const std::string& file_path) {
  FontFace* f = FontFace::load(file_path);
  if (!f) return nullptr;
  return std::make_shared<Font>(f, file_path);
}

FontPtr Font::load(const std::string& game_path) {
  static std::unordered_map<std::string, FontPtr> cache;
  std::string key = normalise_game_path(game_path);
  // Misses are cached as null as well, so the warning below appears once per font name.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  ensure_font_map();
  FontFace* face = nullptr;
  if (auto it = font_map().fonts.find(key); it != font_map().fonts.end()) {
    // The first candidate that opens wins. Only when none does is the path itself tried as a real
    // file.
    for (auto& cand : it->second)
      if ((face = FontFace::load(cand))) break;
  }
  if (!face) {
    if (auto real = paths::resolve(key); real && paths::file_exists(*real)) face = FontFace::load(*real);
  }
  if (!face) {
    ENG_WARN("font {} not found", game_path);
    cache[key] = nullptr;
    return nullptr;
  }
  auto font = std::make_shared<Font>(face, key);
  cache[key] = font;
  return font;
}

FontPtr Font::get_default() {
  static FontPtr def = [] {
    FontPtr f = load("default");
    if (!f) {
      // Without a usable "default" entry, take the first global fallback that has outlines, since
      // a bitmap emoji face would not serve as body text. The result is null when there is none.
      for (auto* face : global_fallbacks())
        if (!face->is_color_bitmap()) return std::make_shared<Font>(face, face->path());
    }
    return f;
  }();
  return def;
}

void Font::add_fallback(FontPtr f) {
  // A font that was its own fallback would make collect_chain() recurse without end.
  if (f && f.get() != this) fallbacks_.push_back(std::move(f));
}

void Font::collect_chain(std::vector<FontFace*>& out) const {
  // Goes depth first and keeps a face's first position: a font A with fallbacks B and C, where B
  // falls back to D, gives A, B, D, C.
  if (std::find(out.begin(), out.end(), face_) == out.end()) out.push_back(face_);
  for (auto& f : fallbacks_) f->collect_chain(out);
}

FontFace* Font::face_for(char32_t c) const {
  std::vector<FontFace*> chain;
  collect_chain(chain);
  for (FontFace* f : chain)
    if (f->has_char(c)) return f;
  for (FontFace* f : global_fallbacks())
    if (f->has_char(c)) return f;
  return face_;
}

FontMetrics Font::get_metrics(int size) const { return face_->metrics(size); }

ShapedText Font::shape(std::u32string text, int size) const {
  ShapedText st;
  st.size = clamp_font_size(size);
  st.text = std::move(text);
  const std::u32string& t = st.text;
  std::vector<FontFace*> chain;
  collect_chain(chain);
  for (FontFace* f : global_fallbacks())
    if (std::find(chain.begin(), chain.end(), f) == chain.end()) chain.push_back(f);
  auto pick = [&](char32_t c) -> FontFace* {
    // Control characters, the no-break space and the word joiner stay with the font's own face, so
    // they do not pull in a fallback just because it has a glyph for them.
    if (c < 0x20 || c == 0xA0 || c == 0x2060) return face_;
    for (FontFace* f : chain)
      if (f->has_char(c)) return f;
    return face_;
  };
  std::size_t run_start = 0;
  FontFace* run_face = nullptr;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t prev = i ? t[i - 1] : 0;
    FontFace* f = (i > 0 && run_face && sticks_to_previous(t[i], prev)) ? run_face : pick(t[i]);
    // Spaces keep to the run they are in when that face has them (no needless run breaks), except
    // in a colour emoji face, whose space is as wide as an emoji.
    if (run_face && f != run_face && (t[i] == U' ' || t[i] == 0xA0) && run_face->has_char(t[i]) &&
        !run_face->is_color_bitmap())
      f = run_face;
    if (f != run_face) {
      // A run is shaped only when the face changes. For "Hi " followed by an emoji and "!", the
      // emoji at index 3 shapes characters 0 to 2, and the "!" then shapes the emoji alone.
      if (run_face) run_face->shape(t, run_start, i - run_start, st.size, st.glyphs);
      run_face = f;
      run_start = i;
    }
  }
  // The last run has no face change after it to trigger shaping. Empty text never sets a face, so
  // it gives no glyphs and zero width.
  if (run_face) run_face->shape(t, run_start, t.size() - run_start, st.size, st.glyphs);
  for (auto& g : st.glyphs) st.width += g.advance;
  return st;
}

ShapedText Font::shape(std::string_view utf8, int size) const { return shape(str::utf8_decode(utf8), size); }

Vec2 Font::get_string_size(std::string_view utf8, int size) const {
  ShapedText st = shape(utf8, size);
  // The height comes from this font's own face, even when fallback faces supplied some of the
  // glyphs.
  return Vec2(st.width, get_height(size));
}

Vec2 Font::get_multiline_string_size(std::string_view utf8, int size, float line_spacing) const {
  auto lines = str::split(utf8, "\n");
  float w = 0;
  for (auto& l : lines) w = std::max(w, shape(l, size).width);
  // Spacing goes between lines only: three lines of height 20 with spacing 4 give 68.
  float h = lines.size() * get_height(size) + (lines.size() > 1 ? (lines.size() - 1) * line_spacing : 0);
  return Vec2(w, h);
}

}  // namespace eng
