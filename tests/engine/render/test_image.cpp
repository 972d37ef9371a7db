// CPU images: file round trips, resampling, crops, mipmaps.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/image.h"

using namespace eng;

namespace {

// A picture with detail: a colour gradient, a transparent band and a hard-edged square.
Image sample() {
  // Width and height differ, so swapped axes would show. The top four rows are clear but still
  // hold colour, which an exact round trip has to bring back as well.
  Image img(40, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) img.set_pixel(x, y, Color(x / 39.0f, y / 23.0f, 0.5f, y < 4 ? 0.0f : 1.0f));
  img.fill_rect({10, 8, 8, 8}, Color(1, 1, 1, 1));
  return img;
}

// Compares byte by byte over the length of `a`, so both images must have the same size.
int max_channel_error(const Image& a, const Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.bytes().size(); ++i) worst = std::max(worst, std::abs(int(a.bytes()[i]) - int(b.bytes()[i])));
  return worst;
}

}  // namespace

TEST(Image, PngAndLosslessWebpRoundTripExactly) {
  Image img = sample();
  // The temporaries live until the end of the full expression, so the pointer is valid throughout
  // the load. The length comes from a second encoding, which must therefore match the first.
  auto png = Image::load_from_memory(img.encode_png().data(), img.encode_png().size());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(*png, img);
  std::vector<std::uint8_t> webp = img.encode_webp(1.0f, true);
  auto back = Image::load_from_memory(webp.data(), webp.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, img);
}

TEST(Image, LossyWebpQualityTradesBytesForFidelity) {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) img.set_pixel(x, y, Color(float((x * 7 + y * 3) % 64) / 63.0f, y / 63.0f, 0.3f, 1));
  std::vector<std::uint8_t> low = img.encode_webp(0.1f), high = img.encode_webp(0.95f);
  ASSERT_FALSE(low.empty());
  EXPECT_LT(low.size(), high.size());
  auto lo = Image::load_from_memory(low.data(), low.size()), hi = Image::load_from_memory(high.data(), high.size());
  ASSERT_TRUE(lo && hi);
  EXPECT_EQ(hi->width(), 64);
  EXPECT_LE(max_channel_error(*hi, img), max_channel_error(*lo, img));
}

TEST(Image, DamagedOrForeignBytesLoadNothing) {
  std::vector<std::uint8_t> png = sample().encode_png();
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 3));
  EXPECT_FALSE(Image::load_from_memory(cut.data(), cut.size()).has_value());
  // The tags sit where a WebP header has them, so this gets past a check of the signature alone
  // and has to fail in decoding.
  const std::uint8_t text[] = "RIFF....WEBPnot really a picture";
  EXPECT_FALSE(Image::load_from_memory(text, sizeof text).has_value());
  EXPECT_FALSE(Image::load_from_memory(nullptr, 0).has_value());
  EXPECT_FALSE(Image::load("/nonexistent/picture.png").has_value());
}

TEST(Image, ResamplingKeepsFlatAreasAndTransparentPixelsDoNotBleed) {
  for (auto interp : {Image::Interpolation::BILINEAR, Image::Interpolation::LANCZOS}) {
    SCOPED_TRACE(int(interp));
    // Opaque red beside transparent green: a halved picture has no green in its red.
    Image img(16, 16, Color(0, 1, 0, 0));
    img.fill_rect({0, 0, 8, 16}, Color(1, 0, 0, 1));
    Image half = img.resized(8, 8, interp);
    ASSERT_EQ(half.width(), 8);
    for (int x = 0; x < 8; ++x) {
      // The colour of an almost clear pixel carries no meaning, so only pixels that can be seen
      // are checked for green.
      if (half.get_pixel(x, 4).a > 0.05f) {
        EXPECT_LT(half.get_pixel(x, 4).g, 0.02f) << x;
      }
    }
    EXPECT_NEAR(half.get_pixel(1, 4).r, 1.0f, 0.01f);
    EXPECT_NEAR(half.get_pixel(6, 4).a, 0.0f, 0.01f);
    // Upscaling a flat colour stays flat (Lanczos rings only at edges).
    Image flat(5, 5, Color(0.2f, 0.4f, 0.6f, 1));
    // Neither 23 / 5 nor 17 / 5 is whole, so the filter weights differ from pixel to pixel and
    // must still sum to one.
    Image big = flat.resized(23, 17, interp);
    EXPECT_EQ(max_channel_error(big, Image(23, 17, Color(0.2f, 0.4f, 0.6f, 1))), 0);
  }
}

TEST(Image, UsedRectCropAndMipmaps) {
  Image img(32, 16);
  // A new image is fully transparent, and its used rectangle is empty.
  EXPECT_EQ(img.get_used_rect(), Rect2i{});
  img.fill_rect({5, 3, 4, 7}, Color(1, 1, 1, 1));
  img.set_pixel(20, 12, Color(0, 0, 1, 0.5f));
  Rect2i used = img.get_used_rect();
  // The block spans x 5..8 and y 3..9, the half-clear pixel sits at (20, 12): together x 5..20 is
  // 16 wide and y 3..12 is 10 high.
  EXPECT_EQ(used, (Rect2i{5, 3, 16, 10}));
  Image c = img.cropped(used);
  EXPECT_EQ(c.width(), 16);
  EXPECT_EQ(c.get_rgba32(0, 0), 0xffffffffu);
  // (15, 9) in the crop is (20, 12) in the source, since the crop starts at (5, 3).
  EXPECT_EQ(c.get_pixel(15, 9).b, 1.0f);
  EXPECT_TRUE(img.cropped({40, 40, 4, 4}).empty()) << "outside the picture";

  Image checker(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) checker.set_pixel(x, y, (x + y) % 2 ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1));
  std::vector<Image> mips = checker.generate_mipmaps();
  // The full-size picture is not in the list, and a side that has reached 1 stays there while the
  // other goes on halving.
  ASSERT_EQ(mips.size(), 3u);  // 4x2, 2x1, 1x1
  EXPECT_EQ(mips[0].width(), 4);
  EXPECT_EQ(mips[0].height(), 2);
  EXPECT_EQ(mips.back().width(), 1);
  // Stored values are averaged directly, giving 0.5; averaging in linear light would give about
  // 0.74.
  EXPECT_NEAR(mips.back().get_pixel(0, 0).r, 0.5f, 0.01f);
}
