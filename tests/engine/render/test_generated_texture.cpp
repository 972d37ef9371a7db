// Ramps, curves and generated textures (CPU only).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/generated_textures.h"

using namespace eng;

TEST(Gradient, SamplesBetweenSortedStopsAndHoldsEnds) {
  // Stops given out of order are sorted.
  Gradient g({1.0f, 0.0f, 0.3f}, {Color(0, 0, 1), Color(1, 0, 0), Color(0, 1, 0)});
  // Offsets outside 0..1 hold the nearest end colour, here the stop at 0, although it was given
  // second.
  EXPECT_TRUE(g.sample(-1).is_equal_approx(Color(1, 0, 0)));
  EXPECT_TRUE(g.sample(0.3f).is_equal_approx(Color(0, 1, 0)));
  // 0.15 is half way from the stop at 0 to the one at 0.3, so red and green mix equally.
  EXPECT_TRUE(g.sample(0.15f).is_equal_approx(Color(0.5f, 0.5f, 0)));
  EXPECT_TRUE(g.sample(2).is_equal_approx(Color(0, 0, 1)));
  // Constant mode keeps the lower stop's colour right up to the next one: 0.29 is still red.
  g.interpolation = Gradient::Interpolation::CONSTANT;
  EXPECT_TRUE(g.sample(0.29f).is_equal_approx(Color(1, 0, 0)));
  auto even = Gradient::evenly({Color(0, 0, 0, 0), Color(1, 1, 1, 1), Color(0, 0, 0, 0)});
  // Three colours land on 0, 0.5 and 1, so 0.25 is half way up the first slope.
  EXPECT_FLOAT_EQ(even->get_offset(1), 0.5f);
  EXPECT_NEAR(even->sample(0.25f).a, 0.5f, 1e-5f);
}

TEST(Curve, InterpolatesAndClampsToRange) {
  auto c = Curve::create({{0.0f, 0.4f}, {1.0f, 2.2f}}, 0.0f, 4.0f);
  // Half way between the points: 0.4 + 0.5 * (2.2 - 0.4) = 1.3.
  EXPECT_NEAR(c->sample(0.5f), 1.3f, 1e-5f);
  EXPECT_NEAR(c->sample(-3.0f), 0.4f, 1e-5f);
  auto clamped = Curve::create({{0.0f, 0.0f}, {1.0f, 3.0f}}, 0.0f, 1.0f);
  // The point's value 3 exceeds the curve's maximum, so the sample stops at 1.
  EXPECT_NEAR(clamped->sample(1.0f), 1.0f, 1e-5f);
  // A curve without points yields 1, so as a multiplier it changes nothing.
  EXPECT_NEAR(Curve().sample(0.3f), 1.0f, 1e-6f);
}

TEST(NoiseTexture, SeamlessNoiseTilesNormalisesAndRepeatsForASeed) {
  FastNoiseLite n;
  n.seed = 7;
  n.frequency = 0.02f;
  n.fractal_octaves = 5;
  // A black to white ramp makes each texel's red channel the noise value itself.
  auto ramp = Gradient::create({0.0f, 1.0f}, {Color(0, 0, 0), Color(1, 1, 1)});
  auto tex = NoiseTexture2D::create(n, 64, 32, true, ramp);
  const Image& img = tex->get_image();
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 32);
  // Normalised: the darkest texel is black and the brightest white.
  int lo = 255, hi = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      int v = int(img.get_rgba32(x, y) >> 24);
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 255);
  // Tiles: the value one period away is the same, and the wrap edge is as smooth as the inside.
  for (float y : {0.0f, 5.5f, 17.0f})
    for (float x : {0.0f, 3.25f, 40.0f})
      EXPECT_NEAR(n.get_seamless_noise_2d(x, y, 64, 32), n.get_seamless_noise_2d(x + 64, y + 32, 64, 32), 1e-4f);
  float edge = 0, inner = 0;
  for (int y = 0; y < 32; ++y) {
    // Columns 63 and 0 meet when the texture repeats. Their steps, summed over all rows, are
    // weighed against those of the inner neighbours 31 and 32, with slack because noise differs
    // from column to column.
    edge += std::fabs(img.get_pixel(63, y).r - img.get_pixel(0, y).r);
    inner += std::fabs(img.get_pixel(31, y).r - img.get_pixel(32, y).r);
  }
  EXPECT_LT(edge, inner * 3 + 0.5f);
  // The same seed gives the same picture; another seed another one.
  EXPECT_EQ(NoiseTexture2D::create(n, 64, 32, true, ramp)->get_image(), img);
  n.seed = 8;
  EXPECT_FALSE(NoiseTexture2D::create(n, 64, 32, true, ramp)->get_image() == img);
}

TEST(GradientTexture, LinearAndRadialFills) {
  // Only alpha varies, so it reads directly as the distance along the fill.
  auto g = Gradient::create({0.0f, 1.0f}, {Color(1, 1, 1, 1), Color(1, 1, 1, 0)});
  auto radial = GradientTexture2D::create(g, 32, 32, GradientTexture2D::Fill::RADIAL);
  const Image& r = radial->get_image();
  EXPECT_GT(r.get_pixel(16, 16).a, 0.9f);  // centre opaque
  EXPECT_LT(r.get_pixel(0, 16).a, 0.1f);   // edge clear
  EXPECT_LT(r.get_pixel(0, 0).a, 0.01f);   // corner beyond the radius holds the end colour
  // Equal distances left of and above the centre must match, so the fill is round.
  EXPECT_NEAR(r.get_pixel(8, 16).a, r.get_pixel(16, 8).a, 0.02f);

  auto lin = GradientTexture2D::create(Gradient::create({0.0f, 1.0f}, {Color(0, 0, 0), Color(1, 1, 1)}), 16, 4);
  EXPECT_LT(lin->get_image().get_pixel(0, 2).r, 0.1f);
  EXPECT_GT(lin->get_image().get_pixel(15, 2).r, 0.9f);
  lin->repeat_mode = GradientTexture2D::Repeat::MIRROR;
  // Mirroring folds 1.25 back to 2 - 1.25 = 0.75; plain repeating would give 0.25.
  EXPECT_NEAR(lin->offset_at(Vec2(1.25f, 0)), 0.75f, 1e-5f);
  auto one = GradientTexture1D::create(Gradient::create({0.0f, 1.0f}, {Color(1, 0, 0), Color(0, 0, 1)}), 8);
  EXPECT_EQ(one->get_height(), 1);
  // The last texel must reach the end colour itself. Sampled at its centre, 7.5 / 8 = 0.94, it
  // would miss the tolerance of 0.01.
  EXPECT_TRUE(one->get_image().get_pixel(7, 0).is_equal_approx(Color(0, 0, 1), 0.01f));
}
