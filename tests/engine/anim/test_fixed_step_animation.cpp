// Animations on the fixed-step clock: sixty frames play one second of a clip however long a frame
// takes on the wall clock, and a clip of k frame steps ends on the k-th frame.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/anim/animation_player.h"
#include "engine/core/main_loop.h"

using namespace eng;

namespace {

// Sleeps through its tenth frame, past the stall cap, as a picture or a shader compile would.
struct Sleeper : Node {
  int frames = 0;
  Sleeper() { set_process(true); }
  void _process(double) override {
    if (++frames == 10) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

// Moves the node "Box" from the origin to `to` along x over `seconds`.
std::shared_ptr<Animation> slide(float to, float seconds) {
  auto a = std::make_shared<Animation>();
  a->set_length(seconds);
  const int t = a->add_track(Animation::TrackType::POSITION, "Box");
  a->insert_position(t, 0.0f, Vec3(0.0f));
  a->insert_position(t, seconds, Vec3(to, 0.0f, 0.0f));
  return a;
}

}  // namespace

TEST(FixedStepAnimation, SixtyFramesPlayOneSecondWhateverAFrameTakes) {
  const char* argv[] = {"volkaro"};
  MainLoop loop(1, const_cast<char**>(argv));
  loop.set_fixed_step(true);
  Node* root = loop.tree().get_root();
  auto* sleeper = root->make_child<Sleeper>();  // first in the tree: it counts the frame first
  auto* model = root->make_child<Node3D>("Model");
  auto* box = model->make_child<Node3D>("Box");
  auto* player = model->make_child<AnimationPlayer>();
  auto lib = std::make_shared<AnimationLibrary>();
  lib->add_animation("slide", slide(2.0f, 2.0f));
  player->add_animation_library("", lib);
  int finished_at = -1;
  player->animation_finished.connect([&](std::string) { finished_at = sleeper->frames; });
  player->play("slide");

  for (int i = 0; i < 60; ++i) loop.step();
  EXPECT_NEAR(player->get_current_animation_position(), 1.0, 1e-9);
  EXPECT_NEAR(box->get_position().x, 1.0f, 1e-5f);

  for (int i = 0; i < 60; ++i) loop.step();
  EXPECT_EQ(finished_at, 120) << "a two-second clip ends on the 120th frame";
  EXPECT_NEAR(box->get_position().x, 2.0f, 1e-5f);
}
