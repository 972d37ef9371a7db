/*
 * Tests easing curves, tweens and timers on a tree stepped at 60 frames per second. A tween is
 * created from a node, plays its steps one after another unless they are marked parallel, and
 * advances with the tree. It stops being valid when it finishes, is killed or loses its node.
 * Frame counts are usually set slightly past a step's end, so that rounding in the summed deltas
 * does not decide the result.
 */
#include <gtest/gtest.h>

#include "engine/core/timer.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"

using namespace eng;

namespace {
constexpr double DT = 1.0 / 60.0;
}

TEST(Tween, EveryTransitionStartsAtZeroAndEndsAtOne) {
  const Trans all[] = {Trans::LINEAR, Trans::SINE, Trans::QUAD,  Trans::CUBIC,   Trans::QUART, Trans::QUINT,
                       Trans::EXPO,   Trans::CIRC, Trans::BACK,  Trans::ELASTIC, Trans::BOUNCE};
  const Ease eases[] = {Ease::IN, Ease::OUT, Ease::IN_OUT, Ease::OUT_IN};
  for (Trans t : all)
    for (Ease e : eases) {
      EXPECT_NEAR(ease_value(t, e, 0.0), 0.0, 1e-9) << int(t) << "/" << int(e);
      EXPECT_NEAR(ease_value(t, e, 1.0), 1.0, 1e-9) << int(t) << "/" << int(e);
      // Just short of the end the curve must already be close to 1, which rules out one that only
      // jumps there at exactly 1.0.
      EXPECT_NEAR(ease_value(t, e, 0.999999), 1.0, 2e-3) << int(t) << "/" << int(e);
    }
  EXPECT_NEAR(ease_value(Trans::LINEAR, Ease::IN, 0.25), 0.25, 1e-12);
  EXPECT_NEAR(ease_value(Trans::QUAD, Ease::IN, 0.5), 0.25, 1e-12);
  // Ease-out mirrors ease-in: 1 - (1 - 0.5)^2 = 0.75, against 0.5^2 = 0.25 above.
  EXPECT_NEAR(ease_value(Trans::QUAD, Ease::OUT, 0.5), 0.75, 1e-12);
  EXPECT_NEAR(ease_value(Trans::SINE, Ease::IN_OUT, 0.5), 0.5, 1e-12);
  EXPECT_LT(ease_value(Trans::BACK, Ease::IN, 0.2), 0.0);   // back pulls away first
  EXPECT_GT(ease_value(Trans::BACK, Ease::OUT, 0.8), 1.0);  // and overshoots on the way out
}

TEST(Tween, SequentialStepsTakeTheirTimeAndReachExactEndValues) {
  SceneTree tree;
  Node* n = tree.get_root()->make_child<Node>();
  float x = 0;
  Color c(0, 0, 0, 1);
  bool done = false;
  auto tw = n->create_tween();
  tw->tween_property<float>([&] { return x; }, [&](const float& v) { x = v; }, 10.0f, 0.5)
      ->set_trans(Trans::SINE)->set_ease(Ease::OUT);
  tw->tween_property<Color>([&] { return c; }, [&](const Color& v) { c = v; }, Color(1, 0.5f, 0, 1), 0.5);
  tw->finished.connect([&] { done = true; });
  for (int i = 0; i < 15; ++i) tree.iteration(DT);  // 0.25 s
  // 0.25 s is half of this 0.5 s step, and sin(pi / 4) is about 0.707, so x stands near 7.1.
  EXPECT_GT(x, 5.0f);  // sine-out is past half by a quarter of the way
  EXPECT_LT(x, 10.0f);
  // The colour step has not begun, because it waits for the first step to end.
  EXPECT_EQ(c.r, 0.0f);
  // 31 frames in total, about 0.52 s: the first step is over and the second has just started.
  for (int i = 0; i < 16; ++i) tree.iteration(DT);
  EXPECT_FLOAT_EQ(x, 10.0f);
  EXPECT_GT(c.r, 0.0f);
  EXPECT_FALSE(done);
  for (int i = 0; i < 31; ++i) tree.iteration(DT);
  EXPECT_TRUE(c.is_equal_approx(Color(1, 0.5f, 0, 1)));
  EXPECT_TRUE(done);
  EXPECT_FALSE(tw->is_running());
}

TEST(Tween, ParallelCallbacksIntervalsLoopsAndKill) {
  SceneTree tree;
  Node* n = tree.get_root()->make_child<Node>();
  float a = 0, b = 0;
  int calls = 0;
  auto tw = n->create_tween();
  // The number is the total of rounds, not extra repeats, hence three callbacks in the end.
  tw->set_loops(3);
  // A fixed start value makes each round run from 0 again, instead of from the 1 the last round
  // left behind.
  tw->tween_property<float>([&] { return a; }, [&](const float& v) { a = v; }, 1.0f, 0.1)->from(0.0f);
  tw->parallel()->tween_property<float>([&] { return b; }, [&](const float& v) { b = v; }, 2.0f, 0.1)->from(0.0f);
  tw->tween_interval(0.1);
  tw->tween_callback([&] { ++calls; });
  for (int i = 0; i < 6; ++i) tree.iteration(DT);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 2.0f);  // both ran in the same step
  // A round lasts 0.1 s of movement plus a 0.1 s interval, so three rounds need 0.6 s; 66 frames
  // give 1.1 s.
  for (int i = 0; i < 60; ++i) tree.iteration(DT);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(tw->is_valid());

  auto inf = n->create_tween();
  // Zero means no end, so this tween runs until it is killed.
  inf->set_loops(0);
  inf->tween_callback([&] { ++calls; });
  inf->tween_interval(0.05);
  for (int i = 0; i < 30; ++i) tree.iteration(DT);
  // Half a second holds about ten rounds of 0.05 s. Eight are required, on top of the three calls
  // from the first tween.
  EXPECT_GE(calls, 3 + 8);
  inf->kill();
  int frozen = calls;
  for (int i = 0; i < 30; ++i) tree.iteration(DT);
  EXPECT_EQ(calls, frozen);
}

TEST(Tween, DiesWithItsNodeAndPausesWithIt) {
  SceneTree tree;
  Node* n = tree.get_root()->make_child<Node>();
  float x = 0;
  auto tw = n->create_tween();
  tw->tween_property<float>([&] { return x; }, [&](const float& v) { x = v; }, 1.0f, 1.0);
  tree.set_pause(true);
  for (int i = 0; i < 30; ++i) tree.iteration(DT);
  // The pause covers half of the tween's duration, yet none of it is used up.
  EXPECT_EQ(x, 0.0f);
  tree.set_pause(false);
  for (int i = 0; i < 30; ++i) tree.iteration(DT);
  float mid = x;
  EXPECT_GT(mid, 0.3f);
  n->queue_free();
  for (int i = 0; i < 60; ++i) tree.iteration(DT);
  // 60 more frames would have carried x to 1.0, so a value under 0.6 shows that the tween stopped
  // with the node.
  EXPECT_LT(x, 0.6f);  // no further steps after the node died
  EXPECT_FALSE(tw->is_valid());
}

TEST(Timer, RepeatsOrFiresOnce) {
  SceneTree tree;
  auto* repeat = tree.get_root()->make_child<Timer>(0.25, false);
  auto* once = tree.get_root()->make_child<Timer>(0.25, true);
  int r = 0, o = 0;
  repeat->timeout.connect([&] { ++r; });
  once->timeout.connect([&] { ++o; });
  repeat->start();
  once->start();
  // 61 frames are about 1.02 s: four periods of 0.25 s, and too short for a fifth.
  for (int i = 0; i < 61; ++i) tree.iteration(DT);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(o, 1);
  EXPECT_TRUE(once->is_stopped());
  EXPECT_FALSE(repeat->is_stopped());
}
