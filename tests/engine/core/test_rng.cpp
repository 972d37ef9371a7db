/*
 * Pins the generator's exact output and the properties that callers rely on. The golden tests fix
 * raw draws, derived draws and shuffle order per seed, so a change to seeding, or to how many raw
 * draws a derived draw uses, shows up as a failure. The remaining tests look at bounds,
 * distribution, state restore and independent seeding. Expected values depend on call order,
 * because the draws made on one object advance the same state.
 */
#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using eng::RandomNumberGenerator;

// Seed 42, stream 54 is the reference implementation's own demonstration; its published first six
// outputs pin the algorithm itself.
TEST(Pcg32, MatchesTheReferenceSequence) {
  RandomNumberGenerator rng(42, 54);
  const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (auto e : expected) EXPECT_EQ(rng.randi(), e);
}

// Golden values of the default stream, checked against a separate implementation and frozen:
// layouts seeded in the game and on the server depend on them.
TEST(Pcg32, DefaultStreamGoldenValues) {
  RandomNumberGenerator a(42);
  for (std::uint32_t e : {492690617u, 1919685028u, 3561993920u, 683038915u, 1183706632u, 413921556u})
    EXPECT_EQ(a.randi(), e);
  RandomNumberGenerator zero(0);
  for (std::uint32_t e : {881477183u, 1327520283u, 692503688u, 2153658078u}) EXPECT_EQ(zero.randi(), e);
  RandomNumberGenerator big(~0ull);
  for (std::uint32_t e : {3188254867u, 2145477612u, 307487198u}) EXPECT_EQ(big.randi(), e);

  RandomNumberGenerator s(1000);
  EXPECT_EQ(s.get_state(), 10125676648461443418ull);
  EXPECT_EQ(s.get_increment(), 2885390081777926815ull);
  // The seed is reported as it was given, although the state derived from it is a different
  // number.
  EXPECT_EQ(s.get_seed(), 1000u);
}

TEST(Pcg32, DerivedDrawsGoldenValues) {
  RandomNumberGenerator f(12345);
  EXPECT_DOUBLE_EQ(f.randf(), 0.30768033023923635);
  EXPECT_DOUBLE_EQ(f.randf(), 0.004083790583536029);
  EXPECT_DOUBLE_EQ(f.randf(), 0.7796865517739207);

  RandomNumberGenerator r(12345);
  std::vector<std::int64_t> got;
  for (int i = 0; i < 10; ++i) got.push_back(r.randi_range(0, 9));
  EXPECT_EQ(got, (std::vector<std::int64_t>{6, 7, 1, 0, 6, 9, 1, 8, 8, 3}));

  RandomNumberGenerator n(12345);
  got.clear();
  // The bounds are put in order rather than rejected, so the draws lie in -5 to 5.
  for (int i = 0; i < 10; ++i) got.push_back(n.randi_range(5, -5));  // swapped bounds
  EXPECT_EQ(got, (std::vector<std::int64_t>{3, 0, -4, -4, 1, -3, -2, -1, 0, 5}));

  RandomNumberGenerator g(7);
  EXPECT_NEAR(g.randfn(0, 1), 0.5670050146070347, 1e-12);
  EXPECT_NEAR(g.randfn(0, 1), -0.31807258351486667, 1e-12);
  // A normal draw is the mean plus the deviation times a standard draw: here 10 + 2 * -1.3256,
  // about 7.349.
  EXPECT_NEAR(g.randfn(10, 2), 10 + 2 * -1.3255531112361276, 1e-11);

  RandomNumberGenerator fr(7);
  EXPECT_DOUBLE_EQ(fr.randf_range(-2, 3.5), -0.2678161662770435);
  EXPECT_DOUBLE_EQ(fr.randf_range(-2, 3.5), 2.7465765069937333);
}

TEST(Pcg32, StateRestoreReplaysAndReseedRestarts) {
  RandomNumberGenerator rng(99);
  rng.randi();
  // Saved after one draw, so restoring it must replay the five draws that follow and not the first
  // one.
  const auto saved = rng.get_state();
  std::vector<std::uint32_t> first;
  for (int i = 0; i < 5; ++i) first.push_back(rng.randi());
  rng.set_state(saved);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rng.randi(), first[i]);

  RandomNumberGenerator fresh(99);
  fresh.randi();
  // The generator has moved on by now; reseeding must drop that progress, so its second draw
  // equals the second draw of a new generator.
  rng.seed(99);
  rng.randi();
  EXPECT_EQ(rng.randi(), fresh.randi());
  EXPECT_NE(RandomNumberGenerator(1).randi(), RandomNumberGenerator(2).randi());
}

TEST(Pcg32, RangesStayInsideAndCoverEveryValue) {
  RandomNumberGenerator rng(5);
  std::map<std::int64_t, int> counts;
  for (int i = 0; i < 7000; ++i) {
    auto v = rng.randi_range(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    ++counts[v];
  }
  EXPECT_EQ(counts.size(), 7u);
  // 7000 draws over 7 values give 1000 each on average, with a standard deviation near 29. The
  // margin of 150 is about five deviations, and the fixed seed makes the outcome repeatable.
  for (auto& [v, c] : counts) EXPECT_NEAR(c, 1000, 150) << v;

  EXPECT_EQ(rng.randi_range(4, 4), 4);
  for (int i = 0; i < 1000; ++i) {
    double f = rng.randf();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    double r = rng.randf_range(2.0, 2.5);
    ASSERT_GE(r, 2.0);
    // The upper bound itself is accepted here, whereas randf must stay below 1.0.
    ASSERT_LE(r, 2.5);
  }
  // Whole 32- and 64-bit spans do not overflow.
  for (int i = 0; i < 100; ++i) {
    auto w = rng.randi_range(INT32_MIN, INT32_MAX);
    ASSERT_GE(w, INT32_MIN);
    ASSERT_LE(w, INT32_MAX);
    // This range holds 2^41 + 1 values, more than a single 32-bit draw can tell apart.
    auto big = rng.randi_range(-(1ll << 40), 1ll << 40);
    ASSERT_GE(big, -(1ll << 40));
    ASSERT_LE(big, 1ll << 40);
  }
  (void)rng.randi_range(INT64_MIN, INT64_MAX);
}

TEST(Pcg32, NormalDrawsHaveTheAskedMeanAndDeviation) {
  RandomNumberGenerator rng(2024);
  const int n = 20000;
  double sum = 0, sq = 0;
  for (int i = 0; i < n; ++i) {
    double v = rng.randfn(5.0, 2.0);
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
    sq += v * v;
  }
  const double mean = sum / n;
  // The standard error of the mean is 2 / sqrt(20000), about 0.014, so 0.06 leaves roughly four of
  // them.
  EXPECT_NEAR(mean, 5.0, 0.06);
  // Deviation computed as the root of the mean square minus the squared mean.
  EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 2.0, 0.06);
}

TEST(Pcg32, ShuffleIsSeededPermutation) {
  std::vector<int> a{0, 1, 2, 3, 4, 5, 6, 7, 8}, b = a;
  RandomNumberGenerator ra(1000), rb(1000);
  ra.shuffle(a);
  rb.shuffle(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, (std::vector<int>{3, 5, 8, 0, 1, 4, 7, 2, 6}));  // frozen, like the draws
  std::vector<int> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  // Sorting gives back the input, so the shuffle neither lost nor repeated an element.
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Pcg32, UnseededGeneratorsDiffer) {
  RandomNumberGenerator a, b;
  EXPECT_NE(a.get_seed(), b.get_seed());
}

}  // namespace
