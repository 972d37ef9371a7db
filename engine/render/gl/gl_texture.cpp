// Uploading ImageTextures.
#include <algorithm>

#include <SDL2/SDL.h>

#include "engine/render/gl/gl.h"
#include "engine/render/texture.h"

namespace eng {

// Uploads an image's RGBA pixels to GL on demand, as a plain texture and, separately, as an sRGB
// one. gl_texture and gl_texture_srgb drop names from a dead context, return the existing name
// while its version and mipmap setting still match, and otherwise upload again. Both names share
// the context serial in ctx_, and their estimated size is tracked in g_video_memory.
ImageTexture::~ImageTexture() {
  // Deleting needs the context that made the names; after it is gone the driver has reclaimed
  // them already, and under another one they may name someone else's texture.
  forget_dead_names();
  if (id_ || srgb_id_) release_gpu();
}

// Makes no GL calls: it only clears the names and takes their bytes off the total. It does nothing
// when no name is held or their context is current.
void ImageTexture::forget_dead_names() {
  if ((!id_ && !srgb_id_) || gl::made_here(ctx_)) return;
  if (srgb_id_) gl::g_video_memory -= static_cast<long long>(std::size_t(image_.width()) * image_.height() * 4);
  gl::g_video_memory -= static_cast<long long>(gpu_bytes_);
  id_ = srgb_id_ = 0;
  uploaded_version_ = srgb_version_ = 0;
  gpu_bytes_ = 0;
  sized_ = false;
  gl_sampling[0] = gl_sampling[1] = -1;
}

unsigned ImageTexture::gl_texture() {
  if (image_.empty()) return 0;
  forget_dead_names();
  if (id_ && uploaded_version_ == version_ && gpu_mipmaps_ == mipmaps) return id_;
  // Recorded only when neither texture exists; otherwise the other name has already fixed the
  // context.
  if (!id_ && !srgb_id_) ctx_ = gl::context_serial();
  if (!id_) glGenTextures(1, &id_);
  glBindTexture(GL_TEXTURE_2D, id_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int w = image_.width(), h = image_.height();
  // Storage is allocated again only when the size changes; new pixels of the same size overwrite
  // it in place.
  if (!sized_ || gpu_w_ != w || gpu_h_ != h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image_.data());
    gl::g_video_memory -= static_cast<long long>(gpu_bytes_);
    // A full mipmap chain adds about a third: 256 x 256 is 262144 bytes, or 349525 with mipmaps.
    gpu_bytes_ = std::size_t(w) * h * 4 * (mipmaps ? 4 : 3) / 3;
    gl::g_video_memory += static_cast<long long>(gpu_bytes_);
    sized_ = true;
    gpu_w_ = w;
    gpu_h_ = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image_.data());
  }
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  gpu_mipmaps_ = mipmaps;
  GLint minf = filter ? (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  uploaded_version_ = version_;
  // The parameters were just set directly, so the remembered sampling state no longer holds.
  gl_sampling[0] = -1;
  return id_;
}

unsigned ImageTexture::gl_texture_srgb() {
  if (image_.empty()) return 0;
  forget_dead_names();
  if (srgb_id_ && srgb_version_ == version_ && srgb_mipmaps_ == mipmaps) return srgb_id_;
  if (!id_ && !srgb_id_) ctx_ = gl::context_serial();
  if (!srgb_id_) {
    glGenTextures(1, &srgb_id_);
    gl::g_video_memory += static_cast<long long>(std::size_t(image_.width()) * image_.height() * 4);
  }
  glBindTexture(GL_TEXTURE_2D, srgb_id_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The sRGB format makes the sampler return linear colour; alpha is not converted.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, image_.width(), image_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image_.data());
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  srgb_mipmaps_ = mipmaps;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  filter ? (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  srgb_version_ = version_;
  gl_sampling[1] = -1;
  return srgb_id_;
}

void ImageTexture::release_gpu() {
  // Comes first, so that the deletes below only see names of the current context.
  forget_dead_names();
  if (srgb_id_) {
    glDeleteTextures(1, &srgb_id_);
    gl::g_video_memory -= static_cast<long long>(std::size_t(image_.width()) * image_.height() * 4);
  }
  srgb_id_ = 0;
  srgb_version_ = 0;
  if (id_) glDeleteTextures(1, &id_);
  // Needs no guard: gpu_bytes_ is 0 if the plain texture was never uploaded.
  gl::g_video_memory -= static_cast<long long>(gpu_bytes_);
  id_ = 0;
  gpu_bytes_ = 0;
  sized_ = false;
  uploaded_version_ = 0;
}

}  // namespace eng
