// The fixed-step clock: under it sixty frames are one second of game time for the tree, physics,
// timers, tweens and the game's clock, however long a frame takes on the wall clock; other threads
// keep real time; without it frames keep their measured (capped) times and the clock stays real.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/main_loop.h"
#include "engine/core/time.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"

using namespace eng;

namespace {

// Adds up what the tree hands it. Frame `sleep_at` sleeps past the stall cap, as a picture or a
// shader compile would.
struct Probe : Node {
  int sleep_at = -1;
  int frames = 0;
  int physics_steps = 0;
  double process_time = 0;
  double physics_time = 0;
  Probe() {
    set_process(true);
    set_physics_process(true);
  }
  void _process(double dt) override {
    if (frames++ == sleep_at) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process_time += dt;
  }
  void _physics_process(double dt) override {
    ++physics_steps;
    physics_time += dt;
  }
};

struct Watched {
  std::unique_ptr<MainLoop> loop;
  Probe* probe = nullptr;
  float tweened = 0.0f;
  int timer_fired_at = -1;  // the probe's frame count when the one-second timer fired

  explicit Watched(bool fixed) {
    static const char* argv[] = {"volkaro"};
    loop = std::make_unique<MainLoop>(1, const_cast<char**>(argv));
    loop->set_fixed_step(fixed);
    probe = loop->tree().get_root()->make_child<Probe>();
    probe->sleep_at = 10;
    loop->tree()
        .create_tween()
        ->tween_property<float>([this] { return tweened; }, [this](const float& v) { tweened = v; }, 2.0f, 2.0);
    loop->tree().create_timer(1.0)->timeout.connect([this] { timer_fired_at = probe->frames; });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) loop->step();
  }
};

}  // namespace

TEST(FixedStep, SixtyFramesAreOneSecondWhateverAFrameTakes) {
  Watched w(true);
  EXPECT_TRUE(w.loop->is_fixed_step());
  EXPECT_TRUE(frame_clock_on());
  const std::uint64_t t0 = ticks_usec();
  w.frames(59);
  EXPECT_EQ(w.timer_fired_at, -1) << "59 frames are not yet a second";
  w.frames(1);

  EXPECT_EQ(w.probe->frames, 60);
  EXPECT_NEAR(w.probe->process_time, 1.0, 1e-9) << "the sleeping frame counts one step like the others";
  EXPECT_EQ(w.probe->physics_steps, 60);
  EXPECT_NEAR(w.probe->physics_time, 1.0, 1e-9);
  EXPECT_EQ(w.timer_fired_at, 60);
  EXPECT_NEAR(w.tweened, 1.0f, 1e-5f) << "halfway through a two-second tween";
  EXPECT_EQ(ticks_usec() - t0, 1000000u);
  EXPECT_EQ(w.loop->last_delta(), 1.0 / 60.0);
}

TEST(FixedStep, EveryFrameMakesExactlyOnePhysicsStepOverALongRun) {
  Watched w(true);
  w.probe->sleep_at = -1;
  for (int i = 1; i <= 3600; ++i) {
    w.loop->step();
    ASSERT_EQ(w.probe->physics_steps, i) << "frame " << i;
  }
  EXPECT_NEAR(w.probe->physics_time, 60.0, 1e-6);
}

TEST(FixedStep, TheClockStandsStillWithinAFrameAndOtherThreadsKeepRealTime) {
  Watched w(true);
  w.frames(1);
  const std::uint64_t game = ticks_usec();
  const std::uint64_t real_before = real_ticks_usec();
  std::uint64_t seen_by_worker = 0;
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen_by_worker = ticks_usec();
  });
  worker.join();
  EXPECT_EQ(ticks_usec(), game) << "no frame ran: the game's clock did not move";
  EXPECT_EQ(ticks_msec(), game / 1000);
  EXPECT_GT(seen_by_worker, real_before) << "a worker (audio, voice) reads real time";
  EXPECT_GT(real_ticks_usec(), real_before);
  w.frames(1);
  EXPECT_NEAR(static_cast<double>(ticks_usec() - game), 1e6 / 60.0, 1.0) << "one frame is one step, to the microsecond";
}

TEST(FixedStep, WithoutItFramesKeepTheirMeasuredTimesAndTheClockIsReal) {
  {
    Watched w(false);
    EXPECT_FALSE(frame_clock_on());
    w.frames(12);
    // The sleeping frame (the eleventh) measured at least 0.3 s and counts the stall cap of 0.25 s.
    EXPECT_GE(w.probe->process_time, 0.25);
    EXPECT_GE(w.probe->physics_steps, 8);
    const std::uint64_t t0 = ticks_usec();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(ticks_usec(), t0);
  }
  // A loop that had it on gives real time back when it goes.
  { Watched w(true); }
  EXPECT_FALSE(frame_clock_on());
  const std::uint64_t t0 = ticks_usec();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(ticks_usec(), t0);
}

TEST(FixedStep, TurningItOffGoesBackToMeasuredFrames) {
  Watched w(true);
  w.frames(3);
  w.loop->set_fixed_step(false);
  EXPECT_FALSE(w.loop->is_fixed_step());
  EXPECT_FALSE(frame_clock_on());
  w.loop->set_fixed_delta(-1.0);
  EXPECT_FALSE(w.loop->is_fixed_step()) << "a negative step is no step";
}

// A sum of k steps of 1/60 s often falls a rounding short of k/60: the wait must still end on the
// k-th frame, or every timed thing on the fixed-step clock would come a frame late.
TEST(FixedStep, AWaitOfKStepsEndsOnTheKthFrame) {
  for (int k : {1, 3, 6, 7, 18, 45, 52, 437}) {
    SceneTree tree;
    const double d = k / 60.0;
    int frame = 0, tree_timer = 0, timer_node = 0, interval = 0, tween_done = 0;
    float x = 0.0f;
    tree.create_timer(d)->timeout.connect([&] { tree_timer = frame; });
    auto* t = tree.get_root()->make_child<Timer>(d, true);
    t->timeout.connect([&] { timer_node = frame; });
    t->start();
    auto seq = tree.create_tween();
    seq->tween_interval(d);
    seq->tween_callback([&] { interval = frame; });
    auto prop = tree.create_tween();
    prop->tween_property<float>([&] { return x; }, [&](const float& v) { x = v; }, 1.0f, d);
    prop->finished.connect([&] { tween_done = frame; });
    for (frame = 1; frame <= k + 1; ++frame) tree.iteration(1.0 / 60.0);
    EXPECT_EQ(tree_timer, k) << k << " frames";
    EXPECT_EQ(timer_node, k) << k << " frames";
    EXPECT_EQ(interval, k) << k << " frames";
    EXPECT_EQ(tween_done, k) << k << " frames";
    EXPECT_EQ(x, 1.0f);
  }
}
