#pragma once
// A CPU image in RGBA8, rows from the top. Generated textures, screenshots and loaded files all
// pass through it; GPU copies are made from it on demand (see texture.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace eng {

struct Rect2i {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect2i&) const = default;
};

class Image {
 public:
  enum class Interpolation { NEAREST, BILINEAR, LANCZOS };

  Image() = default;
  Image(int w, int h, Color fill = Color(0, 0, 0, 0));
  static std::shared_ptr<Image> create(int w, int h, Color fill = Color(0, 0, 0, 0));
  // From raw RGBA8 bytes (w*h*4 of them); empty image when the size does not match.
  static Image from_rgba8(int w, int h, std::vector<std::uint8_t> bytes);

  int width() const { return w_; }
  int height() const { return h_; }
  bool empty() const { return w_ == 0 || h_ == 0; }
  const std::uint8_t* data() const { return px_.data(); }
  std::uint8_t* data() { return px_.data(); }
  const std::vector<std::uint8_t>& bytes() const { return px_; }

  // Out-of-range reads give transparent black; out-of-range writes are ignored.
  Color get_pixel(int x, int y) const;
  void set_pixel(int x, int y, const Color& c);
  std::uint32_t get_rgba32(int x, int y) const;  // 0xRRGGBBAA
  void fill(const Color& c);
  void fill_rect(const Rect2i& r, const Color& c);
  // Copies `src` (or a part of it) to (dx, dy), clipped; `blend` mixes by the source alpha.
  void blit(const Image& src, int dx, int dy, bool blend = false);

  void resize(int w, int h, Interpolation interp = Interpolation::BILINEAR);
  Image resized(int w, int h, Interpolation interp = Interpolation::BILINEAR) const;
  void crop(const Rect2i& r);
  Image cropped(const Rect2i& r) const;
  // The smallest rectangle holding every pixel with alpha above zero (empty rect when none).
  Rect2i get_used_rect() const;
  void flip_y();
  void flip_x();
  void premultiply_alpha();

  // Halving chain down to 1x1 (box filter), not including this level.
  std::vector<Image> generate_mipmaps() const;

  // Files: PNG/JPEG (and the other stb formats) or WebP, picked by content. Nothing on failure
  // (warning logged).
  static std::optional<Image> load(const std::string& path);
  static std::optional<Image> load_from_memory(const std::uint8_t* data, std::size_t size);
  bool save_png(const std::string& path) const;
  std::vector<std::uint8_t> encode_png() const;
  // quality 0..1; lossless when `lossless`.
  bool save_webp(const std::string& path, float quality = 0.75f, bool lossless = false) const;
  std::vector<std::uint8_t> encode_webp(float quality = 0.75f, bool lossless = false) const;

  bool operator==(const Image& o) const { return w_ == o.w_ && h_ == o.h_ && px_ == o.px_; }

 private:
  int w_ = 0, h_ = 0;
  std::vector<std::uint8_t> px_;
};

}  // namespace eng
