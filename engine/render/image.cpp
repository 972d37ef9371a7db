/*
 * Holds and processes a picture as one packed byte vector, four bytes per pixel in R, G, B, A
 * order, with pixel (x, y) starting at byte (y * w_ + x) * 4. Both decoding paths end in
 * from_rgba8, which checks that the size and the byte count agree; pixel access relies on that
 * agreement. Operations that change the size build a new picture, and their in-place forms assign
 * it back. Saving runs an encoder that returns bytes, with an empty vector meaning failure, and
 * passes them to write_all.
 */
#include "engine/render/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <webp/decode.h>
#include <webp/encode.h>

// Kept private to this file so another area embedding stb cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/core/log.h"
#include "engine/core/math_constants.h"

namespace eng {

namespace {
// Rounds to the nearest byte and clamps, so 0.5 becomes 127.5 and then 128, and 1.2 becomes 255.
// The resampler counts on the clamp, since Lanczos results can leave the 0..1 range.
std::uint8_t to8(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }
}  // namespace

Image::Image(int w, int h, Color fill) {
  // A zero or negative size leaves the default empty picture, without storage.
  if (w <= 0 || h <= 0) return;
  w_ = w;
  h_ = h;
  // Widening w first makes the whole product std::size_t arithmetic, so it does not overflow int.
  px_.resize(std::size_t(w) * h * 4);
  // The parameter hides the member function of the same name, hence the explicit this.
  this->fill(fill);
}

std::shared_ptr<Image> Image::create(int w, int h, Color fill) { return std::make_shared<Image>(w, h, fill); }

Image Image::from_rgba8(int w, int h, std::vector<std::uint8_t> bytes) {
  Image img;
  // On a mismatch the bytes are dropped, so a non-empty result has exactly w_ * h_ * 4 of them.
  if (w <= 0 || h <= 0 || bytes.size() != std::size_t(w) * h * 4) return img;
  img.w_ = w;
  img.h_ = h;
  img.px_ = std::move(bytes);
  return img;
}

Color Image::get_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return Color(0, 0, 0, 0);
  const std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
  return Color::from_rgba8(p[0], p[1], p[2], p[3]);
}

void Image::set_pixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
  p[0] = to8(c.r);
  p[1] = to8(c.g);
  p[2] = to8(c.b);
  p[3] = to8(c.a);
}

// Red lands in the top byte: (255, 128, 0, 255) gives 0xFF8000FF. Outside the picture the result
// is 0, which a transparent black pixel gives too.
std::uint32_t Image::get_rgba32(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  const std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void Image::fill(const Color& c) { fill_rect({0, 0, w_, h_}, c); }

// Intersects the rectangle with the picture: x = -2 with w = 5 fills columns 0 to 2 of a picture
// 10 wide. With no overlap the end is not past the start, so the loops do nothing.
void Image::fill_rect(const Rect2i& r, const Color& c) {
  int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  int x1 = std::min(w_, r.x + r.w), y1 = std::min(h_, r.y + r.h);
  std::uint8_t v[4] = {to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::memcpy(&px_[(std::size_t(y) * w_ + x) * 4], v, 4);
}

void Image::blit(const Image& src, int dx, int dy, bool blend) {
  for (int y = 0; y < src.h_; ++y) {
    int ty = dy + y;
    // Clipping is done per pixel on the target position, so negative offsets simply skip the
    // leading source rows and columns.
    if (ty < 0 || ty >= h_) continue;
    for (int x = 0; x < src.w_; ++x) {
      int tx = dx + x;
      if (tx < 0 || tx >= w_) continue;
      const std::uint8_t* s = &src.px_[(std::size_t(y) * src.w_ + x) * 4];
      std::uint8_t* d = &px_[(std::size_t(ty) * w_ + tx) * 4];
      if (!blend) {
        std::memcpy(d, s, 4);
        continue;
      }
      // Over an opaque target, source value 200 with alpha 128 on a value of 100 gives 200 * 0.502
      // + 100 * 0.498, rounded to 150; the target alpha becomes 128 + 127 = 255.
      float a = s[3] / 255.0f;
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(std::lround(s[k] * a + d[k] * (1 - a)));
      d[3] = static_cast<std::uint8_t>(std::min(255L, std::lround(s[3] + d[3] * (1 - a))));
    }
  }
}

namespace {

// Separable resampling with a filter kernel; `support` is its radius in source pixels at scale 1.
template <class K>
std::vector<float> resample_axis(const std::vector<float>& in, int iw, int ih, int ow, bool horizontal,
                                 float support, K kernel) {
  // ow is the new length of the axis being resampled, whichever one that is; the other axis keeps
  // its length. Both buffers hold four floats per pixel.
  int in_len = horizontal ? iw : ih;
  int out_len = ow;
  int other = horizontal ? ih : iw;
  std::vector<float> out(std::size_t(out_len) * other * 4);
  float scale = float(in_len) / float(out_len);
  float fscale = std::max(1.0f, scale);  // widen the kernel when shrinking
  float radius = support * fscale;
  for (int o = 0; o < out_len; ++o) {
    // Maps pixel centres onto pixel centres: shrinking 4 to 2 has scale 2, so output 0 is centred
    // at 0.5, midway between source pixels 0 and 1.
    float center = (o + 0.5f) * scale - 0.5f;
    int lo = int(std::floor(center - radius)), hi = int(std::ceil(center + radius));
    float wsum = 0;
    // The taps depend only on the output position, so they are built once and reused for each line
    // across the axis.
    std::vector<std::pair<int, float>> taps;
    for (int i = lo; i <= hi; ++i) {
      float w = kernel((i - center) / fscale);
      if (w == 0) continue;
      // Positions beyond the border reuse the edge pixel. Shrinking 4 to 2 with the tent, output 0
      // weighs positions -1 to 2 by 0.25, 0.75, 0.75 and 0.25, and the first of these goes to
      // pixel 0.
      taps.push_back({std::clamp(i, 0, in_len - 1), w});
      wsum += w;
    }
    // Keeps the division below defined when the weights add up to nothing.
    if (wsum == 0) wsum = 1;
    for (int j = 0; j < other; ++j) {
      float acc[4] = {0, 0, 0, 0};
      for (auto [i, w] : taps) {
        std::size_t idx = horizontal ? (std::size_t(j) * iw + i) * 4 : (std::size_t(i) * iw + j) * 4;
        for (int k = 0; k < 4; ++k) acc[k] += in[idx + k] * w;
      }
      std::size_t oidx = horizontal ? (std::size_t(j) * ow + o) * 4 : (std::size_t(o) * iw + j) * 4;
      // Normalising by the weight sum, 2 in the example above, keeps a flat area at its own value.
      for (int k = 0; k < 4; ++k) out[oidx + k] = acc[k] / wsum;
    }
  }
  return out;
}

// The product of sinc(x) and sinc(x / 3), cut off at radius 3. Near zero the formula would divide
// by zero, so its limit of 1 is returned instead.
float lanczos3(float x) {
  x = std::fabs(x);
  if (x < 1e-6f) return 1;
  if (x >= 3) return 0;
  float px = eng::PI<float> * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}
float tent(float x) { return std::max(0.0f, 1.0f - std::fabs(x)); }

}  // namespace

Image Image::resized(int w, int h, Interpolation interp) const {
  if (w <= 0 || h <= 0) return Image();
  // There is nothing to sample, but the caller still gets the size it asked for, filled with
  // transparent black.
  if (empty()) return Image(w, h);
  if (interp == Interpolation::NEAREST) {
    Image out(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Samples at the pixel centre: going from 4 to 2 columns picks source columns 1 and 3. The
        // min keeps float rounding from stepping past the last row or column.
        int sx = std::min(w_ - 1, int((x + 0.5f) * w_ / w)), sy = std::min(h_ - 1, int((y + 0.5f) * h_ / h));
        std::memcpy(&out.px_[(std::size_t(y) * w + x) * 4], &px_[(std::size_t(sy) * w_ + sx) * 4], 4);
      }
    return out;
  }
  // Filter premultiplied so transparent pixels do not bleed their colour.
  std::vector<float> f(px_.size());
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    float a = px_[i + 3] / 255.0f;
    for (int k = 0; k < 3; ++k) f[i + k] = px_[i + k] / 255.0f * a;
    f[i + 3] = a;
  }
  bool lz = interp == Interpolation::LANCZOS;
  // Whatever is neither NEAREST nor LANCZOS uses the tent. The support must match the kernel's
  // radius, or taps would be cut off.
  auto k = [lz](float x) { return lz ? lanczos3(x) : tent(x); };
  float support = lz ? 3.0f : 1.0f;
  std::vector<float> hpass = resample_axis(f, w_, h_, w, true, support, k);
  // The first pass has already changed the width, so this one takes w, not w_, as its input width.
  std::vector<float> vpass = resample_axis(hpass, w, h_, h, false, support, k);
  Image out(w, h);
  for (std::size_t i = 0; i < vpass.size(); i += 4) {
    // Alpha is clamped before the division so that overshoot does not skew the colour. Dividing
    // undoes the premultiplication: 0.25 at alpha 0.5 returns to 0.5. At alpha zero there is no
    // colour to recover, so black is stored.
    float a = std::clamp(vpass[i + 3], 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) out.px_[i + c] = a > 0 ? to8(vpass[i + c] / a) : 0;
    out.px_[i + 3] = to8(a);
  }
  return out;
}

void Image::resize(int w, int h, Interpolation interp) { *this = resized(w, h, interp); }

// Only the part inside the picture is kept, so the result can be smaller than r, and it is empty
// when they do not overlap.
Image Image::cropped(const Rect2i& r) const {
  int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  int x1 = std::min(w_, r.x + r.w), y1 = std::min(h_, r.y + r.h);
  if (x1 <= x0 || y1 <= y0) return Image();
  Image out(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y)
    std::memcpy(&out.px_[std::size_t(y - y0) * out.w_ * 4], &px_[(std::size_t(y) * w_ + x0) * 4],
                std::size_t(out.w_) * 4);
  return out;
}

void Image::crop(const Rect2i& r) { *this = cropped(r); }

Rect2i Image::get_used_rect() const {
  // The bounds start inverted so that the first visible pixel sets all four; x1 still at -1 means
  // none was found.
  int x0 = w_, y0 = h_, x1 = -1, y1 = -1;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (px_[(std::size_t(y) * w_ + x) * 4 + 3] > 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  // The bounds are inclusive, hence the + 1: a single visible pixel at (3, 2) gives {3, 2, 1, 1}.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void Image::flip_y() {
  std::size_t row = std::size_t(w_) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps rows from the outside in; with an odd height the middle row stays put.
  for (int y = 0; y < h_ / 2; ++y) {
    std::uint8_t* a = &px_[y * row];
    std::uint8_t* b = &px_[(h_ - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

void Image::flip_x() {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_ / 2; ++x)
      for (int k = 0; k < 4; ++k)
        std::swap(px_[(std::size_t(y) * w_ + x) * 4 + k], px_[(std::size_t(y) * w_ + (w_ - 1 - x)) * 4 + k]);
}

// Adding 127 rounds the integer division to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
// Nothing records that this was done, and a second call would darken the colours again.
void Image::premultiply_alpha() {
  for (std::size_t i = 0; i < px_.size(); i += 4)
    for (int k = 0; k < 3; ++k) px_[i + k] = static_cast<std::uint8_t>((px_[i + k] * px_[i + 3] + 127) / 255);
}

std::vector<Image> Image::generate_mipmaps() const {
  std::vector<Image> out;
  const Image* cur = this;
  while (cur->w_ > 1 || cur->h_ > 1) {
    // Halves round down but stop at 1, so a 5x3 picture yields 2x1 and then 1x1.
    int nw = std::max(1, cur->w_ / 2), nh = std::max(1, cur->h_ / 2);
    Image m(nw, nh);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        // The clamp matters once a side is down to 1: both samples then read the same row or
        // column.
        int sx0 = std::min(cur->w_ - 1, x * 2), sx1 = std::min(cur->w_ - 1, x * 2 + 1);
        int sy0 = std::min(cur->h_ - 1, y * 2), sy1 = std::min(cur->h_ - 1, y * 2 + 1);
        for (int k = 0; k < 4; ++k) {
          int s = cur->px_[(std::size_t(sy0) * cur->w_ + sx0) * 4 + k] + cur->px_[(std::size_t(sy0) * cur->w_ + sx1) * 4 + k] +
                  cur->px_[(std::size_t(sy1) * cur->w_ + sx0) * 4 + k] + cur->px_[(std::size_t(sy1) * cur->w_ + sx1) * 4 + k];
          // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 is 11.
          m.px_[(std::size_t(y) * nw + x) * 4 + k] = static_cast<std::uint8_t>((s + 2) / 4);
        }
      }
    out.push_back(std::move(m));
    // Growing the vector can move its elements, so the pointer is taken afresh after each push.
    cur = &out.back();
  }
  return out;
}

std::optional<Image> Image::load_from_memory(const std::uint8_t* data, std::size_t size) {
  // The upper limit exists because stb takes the length as an int.
  if (!data || size == 0 || size > 0x7fffffff) return std::nullopt;
  // A WebP file has "RIFF" at byte 0 and "WEBP" at byte 8, so 12 bytes are needed before looking.
  // Everything else goes to stb.
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    int w = 0, h = 0;
    std::uint8_t* px = WebPDecodeRGBA(data, size, &w, &h);
    if (!px) return std::nullopt;
    std::vector<std::uint8_t> bytes(px, px + std::size_t(w) * h * 4);
    // The decoder owns its buffer, so the pixels are copied out before it is released with the
    // library's own function.
    WebPFree(px);
    return from_rgba8(w, h, std::move(bytes));
  }
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count and
  // is not used.
  stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
  if (!px) return std::nullopt;
  std::vector<std::uint8_t> bytes(px, px + std::size_t(w) * h * 4);
  stbi_image_free(px);
  return from_rgba8(w, h, std::move(bytes));
}

std::optional<Image> Image::load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ENG_WARN("image: cannot open {}", path);
    return std::nullopt;
  }
  std::vector<std::uint8_t> buf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // An empty file arrives here as size 0 and is reported as undecodable.
  auto img = load_from_memory(buf.data(), buf.size());
  if (!img) ENG_WARN("image: cannot decode {}", path);
  return img;
}

std::vector<std::uint8_t> Image::encode_png() const {
  std::vector<std::uint8_t> out;
  if (empty()) return out;
  stbi_write_png_to_func(
      [](void* ctx, void* d, int n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<std::uint8_t*>(d), static_cast<std::uint8_t*>(d) + n);
      },
      &out, w_, h_, 4, px_.data(), w_ * 4);
  return out;
}

namespace {
bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Tested before the file is opened, because trunc would otherwise wipe an existing file when
  // encoding has failed.
  if (bytes.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}
}  // namespace

bool Image::save_png(const std::string& path) const {
  bool ok = write_all(path, encode_png());
  if (!ok) ENG_WARN("image: cannot write {}", path);
  return ok;
}

std::vector<std::uint8_t> Image::encode_webp(float quality, bool lossless) const {
  std::vector<std::uint8_t> out;
  if (empty()) return out;
  if (!lossless) {
    std::uint8_t* buf = nullptr;
    // The library expects quality as 0..100, so 0.75 is passed as 75.
    std::size_t n = WebPEncodeRGBA(px_.data(), w_, h_, w_ * 4, std::clamp(quality, 0.0f, 1.0f) * 100.0f, &buf);
    if (buf && n) out.assign(buf, buf + n);
    WebPFree(buf);
    return out;
  }
  // Lossless keeps the colour under fully transparent pixels too (the simple call drops it, which
  // shows as dark fringes once the picture is filtered).
  WebPConfig config;
  WebPPicture pic;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&pic)) return out;
  config.lossless = 1;
  config.exact = 1;
  // In lossless mode this sets the compression effort, not the fidelity.
  config.quality = std::clamp(quality, 0.0f, 1.0f) * 100.0f;
  // Lossless encoding works on ARGB samples, so this must be set before the import, as must the
  // dimensions.
  pic.use_argb = 1;
  pic.width = w_;
  pic.height = h_;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  if (WebPPictureImportRGBA(&pic, px_.data(), w_ * 4) && WebPEncode(&config, &pic))
    out.assign(writer.mem, writer.mem + writer.size);
  // Runs on success and failure alike, and only after the bytes have been copied out, since the
  // writer owns them.
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&pic);
  return out;
}

bool Image::save_webp(const std::string& path, float quality, bool lossless) const {
  bool ok = write_all(path, encode_webp(quality, lossless));
  if (!ok) ENG_WARN("image: cannot write {}", path);
  return ok;
}

}  // namespace eng
