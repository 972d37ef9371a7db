#pragma once
// Textures: something the GPU can sample, with a size. An ImageTexture keeps its CPU image and
// uploads it on first use (and again after set_image); a ViewportTexture is a sub-viewport's colour
// target. gl_texture() needs the GL context to be current; everything else works without one.
#include <cstdint>
#include <memory>

#include "engine/render/image.h"

namespace eng {

class SubViewport;

class Texture {
 public:
  virtual ~Texture();
  virtual int get_width() const = 0;
  virtual int get_height() const = 0;
  // The GL texture name (GL_TEXTURE_2D), uploading first when needed; 0 when there is none yet.
  virtual unsigned gl_texture() = 0;

  // Sampling, where the texture is used without settings of its own (materials and shader
  // uniforms sample through their own filter and repeat settings).
  bool filter = true;    // linear, else nearest
  bool mipmaps = true;   // trilinear when filtering; an ImageTexture builds its chain on upload
  bool repeat = true;    // else clamp to edge
  // Whether the GPU copy has a mipmap chain (sampling with mipmaps needs one).
  virtual bool gl_has_mipmaps() const { return false; }
  // The back end's note of the sampling parameters last set on the plain and the sRGB GL copy
  // (-1: unknown, set them before sampling), so materials with their own settings change the
  // parameters only when they differ.
  int gl_sampling[2] = {-1, -1};

  // Bumped whenever the content changes (for caches).
  std::uint64_t version() const { return version_; }

 protected:
  std::uint64_t version_ = 1;
};

class ImageTexture : public Texture {
 public:
  ImageTexture() = default;
  explicit ImageTexture(Image img) { set_image(std::move(img)); }
  ~ImageTexture() override;
  static std::shared_ptr<ImageTexture> create(Image img) { return std::make_shared<ImageTexture>(std::move(img)); }

  void set_image(Image img);
  // Replaces the pixels of the same-sized image (cheaper upload, no reallocation).
  void update(const Image& img);
  const Image& get_image() const { return image_; }
  int get_width() const override { return image_.width(); }
  int get_height() const override { return image_.height(); }
  unsigned gl_texture() override;
  bool gl_has_mipmaps() const override { return gpu_mipmaps_; }
  // The same pixels as an sRGB texture (sampling yields linear values); made on first use.
  unsigned gl_texture_srgb();
  // Frees the GPU copy (the context must be current). The CPU image stays.
  void release_gpu();
  // Bytes of the GPU copy (an estimate; 0 before upload).
  std::size_t gpu_bytes() const { return gpu_bytes_; }

 private:
  Image image_;
  unsigned id_ = 0, srgb_id_ = 0;
  std::uint64_t ctx_ = 0;  // the GL context both names belong to
  // Forgets names made under a context that is no longer current (they died with it).
  void forget_dead_names();
  std::uint64_t uploaded_version_ = 0, srgb_version_ = 0;
  bool sized_ = false;  // storage allocated at the current size
  bool gpu_mipmaps_ = false, srgb_mipmaps_ = false;
  int gpu_w_ = 0, gpu_h_ = 0;
  std::size_t gpu_bytes_ = 0;
};

// A sub-viewport's colour output, usable by any material. It follows the viewport while both live.
class ViewportTexture : public Texture {
 public:
  explicit ViewportTexture(SubViewport* vp);
  int get_width() const override;
  int get_height() const override;
  unsigned gl_texture() override;
  SubViewport* viewport() const;

 private:
  std::weak_ptr<void> token_;
  SubViewport* vp_;
};

}  // namespace eng
