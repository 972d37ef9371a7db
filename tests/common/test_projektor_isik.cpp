// The searchlight yard's shared arithmetic: the seeded light paths, the pace, the lights on and
// the cover test, with the figures the game and the server must both reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/projektor_isik.h"

namespace volkaro::projektor {
namespace {

// The draws fill a light's four numbers in order: two frequencies, then two phases. At time 0 only
// the phase counts, so x is 40 + 15.5 * sin(3.16815), about 39.588.
TEST(ProjektorIsik, SeedOneGivesTheKnownFirstLightAndItsCentres) {
  const auto p = isiklar(1)[0];
  EXPECT_NEAR(p[0], 0.1465519, 1e-7);
  EXPECT_NEAR(p[1], 0.1995417, 1e-7);
  EXPECT_NEAR(p[2], 3.1681527, 1e-7);
  EXPECT_NEAR(p[3], 4.4287815, 1e-7);
  // The first draw is 1015568748 / 2^32: the x frequency carries it exactly.
  EXPECT_DOUBLE_EQ(p[0], 0.13 + 0.07 * (1015568748.0 / 4294967296.0));
  // The phase factor is 6.283, not 2*pi.
  const std::uint64_t third = ((((1015568748ull * 1664525ull + 1013904223ull) & 0xFFFFFFFFull) * 1664525ull +
                                1013904223ull) & 0xFFFFFFFFull);
  EXPECT_DOUBLE_EQ(p[2], 6.283 * (static_cast<double>(third) / 4294967296.0));

  struct Case {
    double ms;
    bool zor;
    double x, z;
  };
  for (const Case& c : {Case{0, false, 39.5884, -11.0406}, Case{10000, false, 24.5011, 2.6409}}) {
    const Nokta m = isik_merkez(p, c.ms, c.zor);
    EXPECT_NEAR(m.x, c.x, 1e-4) << c.ms;
    EXPECT_NEAR(m.z, c.z, 1e-4) << c.ms;
  }
}

// Path time runs ahead of the clock by a squared term. After 10 s it is 10 + 100/220 = 10.4545 at
// the normal pace, and 10 * 1.15 + 100/170 = 12.0882 at the hard one.
TEST(ProjektorIsik, PathTimeAtBothPaces) {
  struct Case {
    double ms;
    bool zor;
    double tau;
  };
  for (const Case& c : {Case{0, false, 0.0}, Case{0, true, 0.0}, Case{10000, false, 10.0 + 100.0 / 220.0},
                        Case{10000, true, 11.5 + 100.0 / 170.0}, Case{120000, false, 120.0 + 14400.0 / 220.0}}) {
    EXPECT_NEAR(tau(c.ms, c.zor), c.tau, 1e-12) << c.ms << " " << c.zor;
  }
  EXPECT_NEAR(tau(10000, true), 12.0882, 1e-4);
  EXPECT_NEAR(tau(10000, false), 10.4545, 1e-4);
}

TEST(ProjektorIsik, SeedsReduceToTheirLowBitsAndZeroMeansOne) {
  const auto one = isiklar(1);
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. In the same way -1 becomes 4294967295.
  for (std::int64_t seed : {std::int64_t{0}, std::int64_t{4294967297}}) {
    EXPECT_EQ(isiklar(seed), one) << seed;
  }
  EXPECT_EQ(isiklar(-1), isiklar(4294967295));
  EXPECT_NE(isiklar(2), one);
  // Every centre of every seed stays 1.5 m inside the walls.
  for (std::int64_t seed : {1, 7, 123456789, -5}) {
    for (const auto& p : isiklar(seed)) {
      // Samples each path 121 times over two minutes. Only the negative seed runs at the hard
      // pace, and the 1e-9 slack absorbs rounding at the turning points.
      for (double ms = 0; ms <= 120000; ms += 997) {
        const Nokta m = isik_merkez(p, ms, seed < 0);
        EXPECT_GE(m.x, 24.5 - 1e-9);
        EXPECT_LE(m.x, 55.5 + 1e-9);
        EXPECT_GE(m.z, -11.5 - 1e-9);
        EXPECT_LE(m.z, 11.5 + 1e-9);
      }
    }
  }
}

// Four or more players start with one light more than fewer do, and the hard pace adds another.
// Each step counts from its exact millisecond: every 35 s normally, every 25 s at the hard pace.
// Zero players are treated like one.
TEST(ProjektorIsik, LightsOnByTimePlayersAndPace) {
  struct Case {
    double ms;
    int n;
    bool zor;
    int k;
  };
  const Case cases[] = {
      {0, 4, false, 2},     {34999, 4, false, 2}, {35000, 4, false, 3}, {69999, 8, false, 3},
      {70000, 4, false, 4}, {0, 3, false, 1},     {34999, 2, false, 1}, {35000, 3, false, 2},
      {70000, 2, false, 3}, {0, 4, true, 3},      {24999, 6, true, 3},  {25000, 6, true, 4},
      {0, 3, true, 2},      {25000, 3, true, 3},  {0, 1, false, 1},     {0, 0, false, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(aktif_isik(c.ms, c.n, c.zor), c.k) << c.ms << " n=" << c.n << " zor=" << c.zor;
}

// The result is the index of the cover spot, or -1 in the open. The radius is 1.1: a diagonal
// offset of 0.7 and 0.7 is 0.99 away and still covered, while 1.11 is not.
TEST(ProjektorIsik, CoverTestIsInclusiveAtItsRadius) {
  struct Case {
    Nokta p;
    int cover;
  };
  const Case cases[] = {
      {{29.5, -9.5}, 0},        {{29.5 + 1.1, -9.5}, 0},  {{29.5 + 1.11, -9.5}, -1},
      {{39.5, -4.5 - 1.1}, 5},  {{48.5, 10 + 1.11}, -1},  {{48.5, 10}, 17},
      {{40, 0}, -1},            {{25.2, 0}, -1},          {{53 - 0.7, 5.5 + 0.7}, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(siperde(c.p), c.cover) << c.p.x << "," << c.p.z;
}

// Four spots fill a column, 1.5 apart in z, and the next column lies 1.3 further in. Number 5 is
// the second spot of the second column: x 25.2 + 1.3, z -2.25 + 1.5. A negative number gets spot
// 0.
TEST(ProjektorIsik, EntrySpotsAreTwoColumnsInsideTheGate) {
  struct Case {
    int n;
    double x, z;
  };
  for (const Case& c : {Case{0, 25.2, -2.25}, Case{3, 25.2, 2.25}, Case{5, 26.5, -0.75}, Case{7, 26.5, 2.25},
                        Case{8, 27.8, -2.25}, Case{-1, 25.2, -2.25}}) {
    const Nokta g = giris_yeri(c.n);
    EXPECT_NEAR(g.x, c.x, 1e-12) << c.n;
    EXPECT_NEAR(g.z, c.z, 1e-12) << c.n;
  }
}

}  // namespace
}  // namespace volkaro::projektor
