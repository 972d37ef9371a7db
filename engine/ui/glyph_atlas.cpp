#include "engine/ui/glyph_atlas.h"

namespace eng {

GlyphAtlas& GlyphAtlas::instance() {
  static GlyphAtlas atlas;
  return atlas;
}

bool GlyphAtlas::allocate(int w, int h, Slot& out) {
  const int gw = w + 2, gh = h + 2;
  if (gw > PAGE_SIZE || gh > PAGE_SIZE || w <= 0 || h <= 0) return false;
  for (int pi = 0; pi < int(pages_.size()); ++pi) {
    Page& p = pages_[pi];
    // The first shelf tall enough and not much taller, with room left in it.
    for (Shelf& s : p.shelves) {
      if (s.height >= gh && s.height <= gh + gh / 3 + 2 && s.x + gw <= PAGE_SIZE) {
        out = {pi, s.x + 1, s.y + 1};
        s.x += gw;
        return true;
      }
    }
    if (p.next_y + gh <= PAGE_SIZE) {
      p.shelves.push_back({p.next_y, gh, gw});
      out = {pi, 1, p.next_y + 1};
      p.next_y += gh;
      return true;
    }
  }
  Page np;
  // Transparent white, so linear filtering at glyph edges never darkens them.
  np.image = Image(PAGE_SIZE, PAGE_SIZE, Color(1, 1, 1, 0));
  np.texture = ImageTexture::create(np.image);
  np.texture->mipmaps = false;
  np.texture->repeat = false;
  pages_.push_back(std::move(np));
  return allocate(w, h, out);
}

void GlyphAtlas::flush() {
  for (Page& p : pages_) {
    if (!p.dirty) continue;
    p.texture->update(p.image);
    p.dirty = false;
  }
}

}  // namespace eng
