/*
 * Turns UTF-8 text into positioned-by-advance glyph lines. The text is split at newlines, each
 * paragraph is shaped once, and its glyphs are grouped into clusters, which wrapping never splits.
 * Lines from all paragraphs go into one list, which is cut to the line limit and only then trimmed
 * to the width. Glyph clusters index the text of their own paragraph, so the shaped paragraphs
 * stay alive until trimming is done.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>

#include "engine/core/strings.h"
#include "engine/ui/text_case.h"

namespace eng {
namespace {

struct Cluster {
  std::size_t g0, g1;  // glyph range
  float width;
  char32_t ch;         // first character
};

// Joins neighbouring glyphs with the same cluster value into one unit with a summed advance, so a
// ligature or a letter with its marks stays whole.
std::vector<Cluster> clusters_of(const ShapedText& st) {
  std::vector<Cluster> out;
  for (std::size_t i = 0; i < st.glyphs.size();) {
    std::size_t j = i;
    float w = 0;
    while (j < st.glyphs.size() && st.glyphs[j].cluster == st.glyphs[i].cluster) w += st.glyphs[j++].advance;
    out.push_back({i, j, w, st.text[st.glyphs[i].cluster]});
    i = j;
  }
  return out;
}

// Copies the clusters of the half-open range [a, b). A range of nothing but break spaces gives an
// empty line of width 0.
TextLine make_line(const ShapedText& st, const std::vector<Cluster>& cl, std::size_t a, std::size_t b) {
  TextLine line;
  // Break spaces at the end of a wrapped line take no room.
  while (b > a && is_breaking_space(cl[b - 1].ch)) --b;
  for (std::size_t i = a; i < b; ++i) {
    for (std::size_t g = cl[i].g0; g < cl[i].g1; ++g) line.glyphs.push_back(st.glyphs[g]);
    line.width += cl[i].width;
  }
  return line;
}

// Example with 10-unit glyphs, a 10-unit ellipsis and width 50: "ab cdefg" has room for 40, so
// TRIM_ELLIPSIS keeps "ab c" and ends at 50, while TRIM_WORD_ELLIPSIS goes back to "ab" and ends
// at 30.
void trim_line(TextLine& line, const ShapedText& st, const Font& font, const TextLayoutParams& p) {
  if (p.width <= 0 || line.width <= p.width + 0.01f || p.overrun == OverrunBehavior::NO_TRIMMING) return;
  bool ellipsis = p.overrun == OverrunBehavior::TRIM_ELLIPSIS || p.overrun == OverrunBehavior::TRIM_WORD_ELLIPSIS;
  bool by_word = p.overrun == OverrunBehavior::TRIM_WORD || p.overrun == OverrunBehavior::TRIM_WORD_ELLIPSIS;
  ShapedText dots;
  if (ellipsis) {
    dots = font.shape(std::u32string(U"\u2026"), p.size);
    // Glyph 0 is the font's missing-glyph box, so three full stops stand in for the ellipsis
    // character.
    if (dots.glyphs.empty() || dots.glyphs[0].glyph == 0) dots = font.shape(std::u32string(U"..."), p.size);
  }
  // Can be negative when the dots are wider than the line; then no text is kept and the dots alone
  // remain.
  float room = p.width - dots.width;
  // Walk glyphs keeping whole clusters while they fit.
  std::size_t keep = 0;
  float w = 0;
  std::size_t last_word_end = 0;
  float last_word_w = 0;
  for (std::size_t i = 0; i < line.glyphs.size();) {
    std::size_t j = i;
    float cw = 0;
    while (j < line.glyphs.size() && line.glyphs[j].cluster == line.glyphs[i].cluster) cw += line.glyphs[j++].advance;
    if (w + cw > room) break;
    if (is_breaking_space(st.text[line.glyphs[i].cluster])) {
      last_word_end = i;
      last_word_w = w;
    }
    w += cw;
    keep = j;
    i = j;
  }
  // With no space after the first glyph there is no word end to return to, and the cut stays at
  // the last cluster that fit.
  if (by_word && last_word_end > 0 && keep < line.glyphs.size()) {
    keep = last_word_end;
    w = last_word_w;
  }
  line.glyphs.resize(keep);
  // No dangling space before the ellipsis.
  while (!line.glyphs.empty() && is_breaking_space(st.text[line.glyphs.back().cluster])) {
    w -= line.glyphs.back().advance;
    line.glyphs.pop_back();
  }
  line.width = w;
  if (ellipsis) {
    for (auto g : dots.glyphs) {
      // The dots belong to no character of the text. They must be added after the space-stripping
      // loop above, which uses the cluster as an index into st.text.
      g.cluster = std::uint32_t(-1);
      line.glyphs.push_back(g);
      line.width += g.advance;
    }
    line.ellipsis = true;
  }
}

}  // namespace

TextLayout layout_text(const Font& font, std::string_view utf8, const TextLayoutParams& p) {
  TextLayout out;
  FontMetrics m = font.get_metrics(p.size);
  out.ascent = m.ascent;
  out.descent = m.descent;
  out.line_height = m.height();
  out.line_spacing = p.line_spacing;

  std::vector<TextLine> all;
  std::vector<ShapedText> shaped;  // kept for trimming the last line
  // Runs parallel to `all`: the index in `shaped` of the paragraph each line came from. Each push
  // to one needs a push to the other.
  std::vector<int> line_para;
  for (auto& para : str::split(utf8, "\n")) {
    shaped.push_back(font.shape(para, p.size));
    const ShapedText& st = shaped.back();
    int pi = int(shaped.size()) - 1;
    auto cl = clusters_of(st);
    if (p.autowrap == AutowrapMode::OFF || p.width <= 0) {
      all.push_back(make_line(st, cl, 0, cl.size()));
      line_para.push_back(pi);
      continue;
    }
    std::size_t start = 0;
    if (cl.empty()) {
      // A blank paragraph still yields a line, so empty lines keep their height.
      all.push_back(TextLine{});
      line_para.push_back(pi);
    }
    while (start < cl.size()) {
      float w = 0;
      std::size_t i = start;
      std::size_t last_break = std::string::npos;  // cluster index after a breaking space
      while (i < cl.size()) {
        bool space = is_breaking_space(cl[i].ch);
        // Spaces never force a break, they hang past the edge. The i > start test puts at least
        // one cluster on each line, so the loop advances even when a single cluster is wider than
        // the limit.
        if (!space && w + cl[i].width > p.width && i > start) break;
        w += cl[i].width;
        ++i;
        if (space) last_break = i;
      }
      std::size_t end = i;
      if (i < cl.size()) {
        if (p.autowrap == AutowrapMode::ARBITRARY) {
          end = i;
        } else if (last_break != std::string::npos && last_break > start) {
          // With 10-unit clusters and width 50, "abc defgh" stops at "e", goes back to index 4
          // just after the space, and gives "abc" and "defgh".
          end = last_break;
        } else if (p.autowrap == AutowrapMode::WORD) {
          // A word longer than the line overflows it whole.
          end = i;
          while (end < cl.size() && !is_breaking_space(cl[end].ch)) ++end;
          while (end < cl.size() && is_breaking_space(cl[end].ch)) ++end;
        } else {
          end = i;  // WORD_SMART cuts the long word
        }
      }
      all.push_back(make_line(st, cl, start, end));
      line_para.push_back(pi);
      start = end;
      while (start < cl.size() && is_breaking_space(cl[start].ch) && start != 0) ++start;
    }
  }
  // Counted before the cut, so callers can tell that lines were dropped.
  out.total_lines = int(all.size());
  std::size_t keep = all.size();
  if (p.max_lines >= 0) keep = std::min<std::size_t>(keep, std::size_t(p.max_lines));
  all.resize(keep);
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool last_cut = (i + 1 == all.size()) && out.total_lines > int(keep);
    if (last_cut && p.overrun != OverrunBehavior::NO_TRIMMING && p.width > 0) {
      // A text cut by the line limit shows that it goes on.
      TextLine& l = all[i];
      float saved = l.width;
      // Pretends the line is too wide, because trim_line() returns early for one that fits and
      // would add no ellipsis.
      l.width = p.width + 1;
      trim_line(l, shaped[line_para[i]], font, p);
      if (!l.ellipsis && l.width == p.width + 1) l.width = saved;
    } else {
      trim_line(all[i], shaped[line_para[i]], font, p);
    }
    out.width = std::max(out.width, all[i].width);
  }
  out.lines = std::move(all);
  return out;
}

}  // namespace eng
