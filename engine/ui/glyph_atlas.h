#pragma once
// The shared glyph atlas: pages of RGBA textures filled shelf by shelf. Text of every font and
// size lands on the same few pages, so a screen of labels draws from one texture. Pixels are
// written into the pages' CPU images and handed to the textures once per frame (flush).
#include <memory>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/texture.h"

namespace eng {

class GlyphAtlas {
 public:
  static constexpr int PAGE_SIZE = 1024;
  static GlyphAtlas& instance();

  struct Slot {
    int page = -1;
    int x = 0, y = 0;
  };
  // Reserves a w x h area (with a one-pixel gutter); false when it can never fit a page.
  bool allocate(int w, int h, Slot& out);
  Image& page_image(int page) { return pages_[page].image; }
  const std::shared_ptr<ImageTexture>& page_texture(int page) const { return pages_[page].texture; }
  void mark_dirty(int page) { pages_[page].dirty = true; }
  // Hands changed pages to their textures.
  void flush();
  int page_count() const { return int(pages_.size()); }

 private:
  struct Shelf {
    int y, height, x;
  };
  struct Page {
    Image image;
    std::shared_ptr<ImageTexture> texture;
    std::vector<Shelf> shelves;
    int next_y = 0;
    bool dirty = false;
  };
  std::vector<Page> pages_;
};

}  // namespace eng
