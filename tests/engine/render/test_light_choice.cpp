// Which lights each draw takes: every light whose range reaches the draw's bounds (and whose mask
// lets it), directional ones first, then the nearest, up to the limit; a spot light only when its
// cone (widened by the box's size) can hold the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/render/render_gather.h"

using namespace eng;

namespace {

// The choice made the plain way, testing every light against every draw.
std::vector<int> reference_choice(const RenderGather& g, const DrawItem& d, int max_lights) {
  std::vector<std::pair<float, int>> cand;
  for (int i = 0; i < int(g.lights.size()); ++i) {
    const LightItem& l = g.lights[std::size_t(i)];
    // One shared bit is enough: a mask of 2 misses a draw on layers 1 (2 & 1 is 0) but takes one
    // on layers 3 (2 & 3 is 2).
    if (!(l.cull_mask & d.layers)) continue;
    if (l.type == LightType::Directional) {
      // A key of -1 sorts below any real distance, so directional lights lead the list and are the
      // last to be cut by the limit.
      cand.push_back({-1.0f, i});
      continue;
    }
    const float dist = d.world_aabb.distance_to(l.position);
    // Written so that a range that is not a number is kept: the comparison is false for it, as it
    // is for an endless range. A distance equal to the range is already out.
    if (dist >= l.range) continue;
    if (l.type == LightType::Spot && dist > 0) {
      const Vec3 c = d.world_aabb.get_center();
      const float rad = glm::length(d.world_aabb.size) * 0.5f;
      const Vec3 to = c - l.position;
      const float len = glm::length(to);
      // A light inside the box's bounding sphere has no useful angle to it, so it is kept without
      // a cone test.
      if (len > rad) {
        const float ang = std::acos(std::clamp(glm::dot(to / len, l.direction), -1.0f, 1.0f));
        // The angle the bounding sphere fills as seen from the light. For the "pointing away" case
        // below, the centre lies about 67 degrees off the axis and the slack is about 4, so 63 is
        // still over the spot's 20 and the light is dropped.
        const float slack = std::asin(std::clamp(rad / len, 0.0f, 1.0f));
        if (ang - slack > glm::radians(l.spot_angle)) continue;
      }
    }
    cand.push_back({dist, i});
  }
  // Pairs compare by distance and then by index, so equally near lights come out in list order.
  // The test compares whole lists, so assign_lights has to break ties the same way.
  std::sort(cand.begin(), cand.end());
  std::vector<int> out;
  for (std::size_t k = 0; k < cand.size() && int(k) < max_lights; ++k) out.push_back(cand[k].second);
  return out;
}

std::vector<int> chosen(const DrawItem& d) { return std::vector<int>(d.lights, d.lights + d.light_count); }

LightItem omni(Vec3 pos, float range) {
  LightItem l;
  l.type = LightType::Omni;
  l.position = pos;
  l.range = range;
  return l;
}

// The position is a corner of the box, not its centre: a unit box at the origin ends at x = 1,
// which is 2 away from a light at x = 3.
DrawItem item(Vec3 pos, Vec3 size, std::uint32_t layers = 1) {
  DrawItem d;
  d.world_aabb = AABB(pos, size);
  d.layers = layers;
  return d;
}

}  // namespace

TEST(LightChoice, HandPlacedCases) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<LightItem> lights;
    DrawItem draw;
    int max_lights;
    std::vector<int> want;
  };
  LightItem sun;
  sun.type = LightType::Directional;
  // This light touches the box it is tried on, so distance alone would put it first; only its mask
  // keeps it out.
  LightItem masked = omni({0, 0, 0}, 10);
  masked.cull_mask = 2;
  LightItem spot = omni({0, 5, 0}, 20);
  spot.type = LightType::Spot;
  spot.direction = {0, -1, 0};
  spot.spot_angle = 20;
  const DrawItem far_away = item({40, 0, 40}, {1, 1, 1});
  // The box given end first spans x from -2 to -1. Its near face is 1 from the light at -3, inside
  // the range of 1.5, while its stated position is 2 away and would miss.
  const Case cases[] = {
      {"nearest first, the sun before all", {omni({5, 0, 0}, 10), sun, omni({2, 0, 0}, 10)}, item({0, 0, 0}, {1, 1, 1}),
       8, {1, 2, 0}},
      {"just out of range", {omni({3, 0, 0}, 2)}, item({0, 0, 0}, {1, 1, 1}), 8, {}},
      {"just in range", {omni({3, 0, 0}, 2.01f)}, item({0, 0, 0}, {1, 1, 1}), 8, {0}},
      {"the limit keeps the nearest", {omni({4, 0, 0}, 10), omni({2, 0, 0}, 10), omni({3, 0, 0}, 10)},
       item({0, 0, 0}, {1, 1, 1}), 2, {1, 2}},
      {"a light's mask", {masked, omni({1, 0, 0}, 10)}, item({0, 0, 0}, {1, 1, 1}), 8, {1}},
      {"a light far from every draw", {omni({0, 0, 0}, 5), omni({41, 0, 41}, 2)}, far_away, 8, {1}},
      {"an endless range", {omni({-500, 0, -500}, inf)}, far_away, 8, {0}},
      {"a range that is not a number", {omni({-500, 0, -500}, nan)}, far_away, 8, {0}},
      {"a box given end first", {omni({-3, 0, 0}, 1.5f)}, item({-1, 0, 0}, {-1, 1, 1}), 8, {0}},
      {"a spot light pointing at the box", {spot}, item({-0.5f, 0, -0.5f}, {1, 1, 1}), 8, {0}},
      {"a spot light pointing away", {spot}, item({10, 0, 0}, {1, 1, 1}), 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderGather g;
    g.lights = c.lights;
    // A second draw far off spreads the grid of lights over a wide floor.
    g.items = {c.draw, item({-60, 0, -60}, {1, 1, 1})};
    assign_lights(g, c.max_lights);
    EXPECT_EQ(chosen(g.items[0]), c.want);
  }
}

TEST(LightChoice, AManyLightedFloorChoosesAsTestingEveryLight) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> across(-30.0f, 30.0f), up(0.0f, 4.0f), size(0.05f, 6.0f),
      range(0.5f, 12.0f), angle(5.0f, 80.0f), unit(-1.0f, 1.0f);
  RenderGather g;
  for (int i = 0; i < 60; ++i) {
    LightItem l = omni({across(rng), up(rng), across(rng)}, range(rng));
    if (i % 3 == 0) {
      l.type = LightType::Spot;
      l.direction = glm::normalize(Vec3(unit(rng), -1.0f, unit(rng)));
      l.spot_angle = angle(rng);
    }
    // These lights can only reach the draws on layers 3, which are every fifth one made below.
    if (i % 7 == 0) l.cull_mask = 2;
    if (i == 10) l.type = LightType::Directional;
    g.lights.push_back(l);
  }
  for (int i = 0; i < 400; ++i)
    g.items.push_back(item({across(rng), up(rng), across(rng)}, {size(rng), size(rng), size(rng)}, i % 5 ? 1u : 3u));
  g.items.push_back(item({-1000, 0, -1000}, {2000, 1, 2000}));  // the floor under it all
  // The same gather is assigned twice, so the second pass must fully replace the lists and counts
  // left by the first.
  for (int limit : {4, 32}) {
    SCOPED_TRACE(limit);
    assign_lights(g, limit);
    int lit = 0;
    for (const DrawItem& d : g.items) {
      ASSERT_EQ(chosen(d), reference_choice(g, d, limit));
      lit += d.light_count > 1;
    }
    EXPECT_GT(lit, 100);  // the scene does light many draws by more than the sun
  }
}
