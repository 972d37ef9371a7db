/*
 * Swaps or overwrites a texture's CPU image and bumps its version; a new size clears sized_, so
 * the storage counts as unallocated.
 */
#include "engine/render/texture.h"

namespace eng {

Texture::~Texture() = default;

void ImageTexture::set_image(Image img) {
  if (img.width() != image_.width() || img.height() != image_.height()) sized_ = false;
  image_ = std::move(img);
  ++version_;
}

void ImageTexture::update(const Image& img) {
  if (img.width() != image_.width() || img.height() != image_.height()) {
    set_image(img);
    return;
  }
  image_ = img;
  ++version_;
}

}  // namespace eng
