// Player nodes: the tree's hook, buses by name, finished, polyphony, positional hearing.
#include "engine/audio/audio_player.h"
#include "engine/core/tree.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace eng;
using namespace audio_test;

namespace {

// Exercises player nodes inside a live scene tree, with the offline render standing in for the
// device. frame runs the tree first and then renders the same span of time, so what players change
// in an iteration is heard in the mix that follows. Tests add players to the root, change them
// between frames and read the result from the rendered sound, the bus meters or the voice count.
// The tree is freed before the base fixture is torn down, so players go while the server setup
// still stands. The plain positional tests need no tree and check the gain arithmetic directly.
class PlayerTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    tree_ = std::make_unique<SceneTree>();
  }
  void TearDown() override {
    tree_.reset();
    AudioTest::TearDown();
  }
  // One game frame: the tree runs, then the device would have mixed this much.
  std::vector<float> frame(double seconds = 1.0 / 60.0) {
    tree_->iteration(seconds);
    return render(seconds);
  }
  std::unique_ptr<SceneTree> tree_;
};

TEST_F(PlayerTest, EnteringTheTreeFiresTheNodeAddedHookSoTheGameCanRouteIt) {
  server().add_bus_named("Efekt");
  server().add_bus_named("Dunya");
  // The game's router: players still on "Master" move to their bus.
  tree_->node_added.connect([](Node* n) {
    // The hook fires for other kinds of node too; for those the cast gives null and they are left
    // alone.
    auto* p = dynamic_cast<AudioPlayerCore*>(n);
    if (p && p->get_bus() == "Master") p->set_bus(p->is_positional() ? "Dunya" : "Efekt");
  });
  // The router must be connected before this: the node enters the tree inside make_child, and its
  // bus is already changed when the call returns.
  auto* plain = tree_->get_root()->make_child<AudioStreamPlayer>();
  auto* placed = tree_->get_root()->make_child<AudioStreamPlayer3D>();
  auto* chosen = tree_->get_root()->add_child([] {
    auto p = std::make_unique<AudioStreamPlayer>();
    p->set_bus("Master");
    return p;
  }());
  EXPECT_EQ(plain->get_bus(), "Efekt");
  EXPECT_EQ(placed->get_bus(), "Dunya");
  EXPECT_EQ(chosen->get_bus(), "Efekt");  // still "Master" when it entered
}

TEST_F(PlayerTest, PlaysOnItsBusAndFollowsBusChanges) {
  int efekt = server().add_bus_named("Efekt");
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer>();
  p->set_stream(tone(440, 0.5f));
  p->set_bus("Efekt");
  // -6.0206 dB halves the level, so the 0.5 tone should peak at 0.25 on its bus, which is about
  // -12 dB on the meter.
  p->set_volume_db(-6.0206f);
  p->play();
  frame();
  EXPECT_TRUE(p->is_playing());
  EXPECT_NEAR(std::pow(10.0, server().get_bus_peak_volume_db(efekt, 0) / 20.0), 0.25, 0.01);
  // Moved at run time; and an unknown bus is "Master".
  int muzik = server().add_bus_named("Muzik");
  p->set_bus("Muzik");
  // The first frame carries the change over; the meters are read after a second one that is mixed
  // wholly on the new bus.
  frame();
  frame();
  EXPECT_GT(server().get_bus_peak_volume_db(muzik, 0), -13.0f);
  EXPECT_LT(server().get_bus_peak_volume_db(efekt, 0), -100.0f);
  p->set_bus("Yok");
  frame();
  auto out = frame();
  EXPECT_NEAR(peak(out, 0, 0, out.size() / 2), 0.25, 0.01);
}

TEST_F(PlayerTest, FinishedFiresOnceAtTheEndAndNotOnStop) {
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer>();
  p->set_stream(clip(std::vector<float>(2400, 0.3f)));  // 50 ms
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->play();
  // Ten frames are about 167 ms, well past the 50 ms clip, so a signal repeated after the end
  // would be counted too.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(p->is_playing());
  p->play();
  // One frame is about 17 ms, so the stop falls in the middle of the clip and the count must stay
  // at one.
  frame();
  p->stop();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(finished, 1);
}

TEST_F(PlayerTest, FreedOnFinishedInsideTheFrame) {
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer>();
  p->set_stream(clip(std::vector<float>(480, 0.3f)));
  // The signal comes from the player itself, so the handler queues the deletion instead of
  // destroying the node during its own call.
  p->finished.connect(p, [p] { p->queue_free(); });
  // Tells whether the node still lives; the raw pointer must not be used once the player is freed.
  NodeRef ref(p);
  p->play();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(ref.valid());
}

TEST_F(PlayerTest, PolyphonyCutsTheOldestAndAutoplayStartsOnEntry) {
  auto p = std::make_unique<AudioStreamPlayer>();
  p->set_stream(tone(300, 0.1f));
  p->set_max_polyphony(2);
  p->set_autoplay(true);
  auto* raw = tree_->get_root()->add_child(std::move(p));
  frame();
  EXPECT_TRUE(raw->is_playing());
  EXPECT_EQ(server().get_active_voice_count(), 1);
  // With the autoplay voice these make three, one over the limit of two, so the oldest has to go.
  raw->play();
  raw->play();
  frame();
  EXPECT_EQ(server().get_active_voice_count(), 2);
  // Leaving the tree stops it.
  auto owned = tree_->get_root()->remove_child(raw);
  // The detached node is still held by owned, so the voice count drops because it left the tree
  // and not because it was destroyed.
  frame();
  EXPECT_EQ(server().get_active_voice_count(), 0);
}

TEST_F(PlayerTest, PausedStreamHoldsItsPlace) {
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer>();
  p->set_stream(clip(sine(200, 1.0, 0.5f)));
  p->play(0.25);
  frame(0.1);
  double at = p->get_playback_position();
  EXPECT_NEAR(at, 0.35, 0.02);
  p->set_stream_paused(true);
  auto out = frame(0.1);
  // The first paused block is thrown away, as it may still hold the transition; the second must be
  // exactly silent.
  out = frame(0.1);
  EXPECT_EQ(peak(out, 0, 0, out.size() / 2), 0.0);
  EXPECT_NEAR(p->get_playback_position(), at, 0.02);
  p->set_stream_paused(false);
  frame(0.1);
  // Only the 0.1 s after resuming counts. Had the two paused frames moved the position, it would
  // stand at about at + 0.3.
  EXPECT_NEAR(p->get_playback_position(), at + 0.1, 0.02);
}

TEST_F(PlayerTest, GeneratorPlaybackIsReachedThroughThePlayer) {
  auto gen = std::make_shared<AudioStreamGenerator>();
  gen->set_mix_rate(24000.0f);
  gen->set_buffer_length(0.6f);
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer>();
  p->set_stream(gen);
  // The player has no playback until play() makes one, so frames can be pushed only after that
  // call.
  EXPECT_FALSE(p->has_stream_playback());
  p->play();
  auto pb = p->get_stream_playback_as<AudioStreamGeneratorPlayback>();
  ASSERT_TRUE(pb);
  int cap = pb->get_frames_available();
  pb->push_buffer(std::vector<Vec2>(960, Vec2(0.2f)));
  EXPECT_EQ(cap - pb->get_frames_available(), 960);
  auto out = frame(0.02);
  // Index 2 * 500 is the left sample of frame 500, about 10 ms in. The 960 frames pushed last 40
  // ms at 24000 Hz, so this lies well inside the constant signal.
  EXPECT_NEAR(out[2 * 500], 0.2, 1e-3);
}

// --- positional ----------------------------------------------------------------------------------

TEST(Positional, DistanceModelsFollowTheirLaw) {
  using P = AudioStreamPlayer3D;
  struct Case {
    P::AttenuationModel model;
    float distance, unit;
    float expected_db;
  } cases[] = {
      {P::ATTENUATION_INVERSE_DISTANCE, 3, 3, 0.0f},
      {P::ATTENUATION_INVERSE_DISTANCE, 6, 3, -6.02f},
      {P::ATTENUATION_INVERSE_DISTANCE, 30, 3, -20.0f},
      {P::ATTENUATION_INVERSE_SQUARE_DISTANCE, 6, 3, -12.04f},
      {P::ATTENUATION_INVERSE_SQUARE_DISTANCE, 30, 3, -40.0f},
      {P::ATTENUATION_LOGARITHMIC, 6, 3, -13.86f},
      {P::ATTENUATION_DISABLED, 50, 3, 0.0f},
  };
  // At twice the unit distance the inverse law gives 20 * log10(1/2) = -6.02 dB and the squared
  // one double that. The logarithmic model uses the natural logarithm: -20 * ln(2) = -13.86 dB.
  for (auto& c : cases)
    EXPECT_NEAR(P::attenuation_db(c.model, c.distance, c.unit), c.expected_db, 0.05)
        << c.model << " at " << c.distance;
  // Straight ahead both ears hear it alike; nearer than one unit it is capped at max_db.
  Transform3D listener;
  Vec2 ahead = P::gains_for(listener, Vec3(0, 0, -6), 0, 3, 3, 0, P::ATTENUATION_INVERSE_DISTANCE, 1);
  EXPECT_NEAR(ahead.x, 0.5f, 1e-3);
  EXPECT_NEAR(ahead.y, 0.5f, 1e-3);
  // Uncapped, 0.1 away with a unit of 3 would be a gain of 30, nearly 30 dB.
  Vec2 close = P::gains_for(listener, Vec3(0, 0, -0.1f), 0, 3, 3, 0, P::ATTENUATION_INVERSE_DISTANCE, 1);
  EXPECT_NEAR(linear_to_db(close.x), 3.0f, 0.01);
  // Here the maximum distance is 30 and the source is at 31, so it is cut to exact silence. The
  // other calls pass 0, which sets no limit.
  Vec2 far = P::gains_for(listener, Vec3(0, 0, -31), 0, 3, 3, 30, P::ATTENUATION_INVERSE_DISTANCE, 1);
  EXPECT_EQ(far.x + far.y, 0.0f);
  // No panning strength: centred even at the side.
  Vec2 side = P::gains_for(listener, Vec3(5, 0, 0), 0, 3, 3, 0, P::ATTENUATION_INVERSE_DISTANCE, 0);
  EXPECT_FLOAT_EQ(side.x, side.y);
}

TEST(Positional, TheListenersTurnDecidesTheSide) {
  using P = AudioStreamPlayer3D;
  // Listener turned to face +X: a source at +X is ahead, one at -Z is on its left.
  Transform3D turned = Transform3D::looking_at(Vec3(0), Vec3(1, 0, 0));
  Vec2 ahead = P::gains_for(turned, Vec3(4, 0, 0), 0, 3, 3, 0, P::ATTENUATION_INVERSE_DISTANCE, 1);
  EXPECT_NEAR(ahead.x, ahead.y, 1e-4);
  // Facing +X with +Y up, the right hand points along +Z, so -Z is on the left.
  Vec2 left = P::gains_for(turned, Vec3(0, 0, -4), 0, 3, 3, 0, P::ATTENUATION_INVERSE_DISTANCE, 1);
  EXPECT_GT(left.x, left.y * 2);
}

TEST_F(PlayerTest, APlayerToTheListenersRightIsLouderOnTheRightAndFallsWithDistance) {
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer3D>();
  p->set_stream(tone(500, 0.5f));
  p->set_unit_size(2.0f);
  p->set_position(Vec3(2, 0, 0));
  p->play();
  frame();
  auto near = frame(0.1);
  // The right level at 2 units, equal to the unit size and so 0 dB in both distance models, is the
  // reference for the two later measurements.
  double l = rms(near, 0, 0, near.size() / 2), r = rms(near, 1, 0, near.size() / 2);
  EXPECT_GT(r, 2.0 * l);
  p->set_position(Vec3(4, 0, 0));  // twice as far: -6 dB on the inverse law
  frame();
  auto far = frame(0.1);
  EXPECT_NEAR(db(rms(far, 1, 0, far.size() / 2) / r), -6.02, 0.3);
  p->set_attenuation_model(AudioStreamPlayer3D::ATTENUATION_INVERSE_SQUARE_DISTANCE);
  frame();
  auto sq = frame(0.1);
  EXPECT_NEAR(db(rms(sq, 1, 0, sq.size() / 2) / r), -12.04, 0.3);
  // The listener moves instead: now the source is on its left.
  Transform3D t;
  // The source stays at x = 4, so it is now 4 units to the left of the listener.
  t.origin = Vec3(8, 0, 0);
  server().set_listener_transform(t);
  frame();
  auto moved = frame(0.1);
  EXPECT_GT(rms(moved, 0, 0, moved.size() / 2), 2.0 * rms(moved, 1, 0, moved.size() / 2));
}

TEST_F(PlayerTest, PositionalPlayerFollowsItsParent) {
  auto* parent = tree_->get_root()->make_child<Node3D>();
  auto* p = parent->make_child<AudioStreamPlayer3D>();
  p->set_stream(tone(500, 0.5f));
  p->set_position(Vec3(0, 0, -1));
  p->play();
  frame();
  auto centred = frame(0.05);
  EXPECT_NEAR(rms(centred, 0, 0, 2400), rms(centred, 1, 0, 2400), 1e-3);
  // Only the parent moves. The player keeps its local position and ends up at (-5, 0, -1), so it
  // must work from its global transform.
  parent->set_position(Vec3(-5, 0, 0));
  frame();
  auto left = frame(0.05);
  EXPECT_GT(rms(left, 0, 0, 2400), 2.0 * rms(left, 1, 0, 2400));
}

TEST_F(PlayerTest, ListenerSourceWinsOverTheFixedListenerWhileItHasOne) {
  // What a camera owner installs: the current camera's transform while there is one.
  auto* camera = tree_->get_root()->make_child<Node3D>();
  bool have_camera = true;
  // The callback holds local variables by reference, so it must not outlive the test; the reset at
  // the end drops it. Returning false means there is no camera to listen from.
  server().set_listener_source([&](Transform3D& t) {
    if (!have_camera) return false;
    t = camera->get_global_transform();
    return true;
  });
  Transform3D fixed;
  fixed.origin = Vec3(20, 0, 0);  // would put the source on the left
  server().set_listener_transform(fixed);
  auto* p = tree_->get_root()->make_child<AudioStreamPlayer3D>();
  p->set_stream(tone(500, 0.5f));
  p->set_position(Vec3(3, 0, 0));
  p->play();
  frame();
  auto right = frame(0.05);
  EXPECT_GT(rms(right, 1, 0, 2400), 2.0 * rms(right, 0, 0, 2400));
  // The camera turns round without anyone telling the player: the side follows.
  camera->set_transform(Transform3D::looking_at(Vec3(0), Vec3(0, 0, 1)));
  frame();
  auto turned = frame(0.05);
  EXPECT_GT(rms(turned, 0, 0, 2400), 2.0 * rms(turned, 1, 0, 2400));
  // No current camera: the fixed listener serves.
  have_camera = false;
  // This tells the fallback apart from the turned camera, since both hear the source on the left:
  // from x = 20 it lies 17 units that way.
  EXPECT_EQ(server().get_listener_transform().origin, Vec3(20, 0, 0));
  frame();
  auto fallback = frame(0.05);
  EXPECT_GT(rms(fallback, 0, 0, 2400), 2.0 * rms(fallback, 1, 0, 2400));
  // A fresh server forgets the source.
  server().reset(kRate);
  EXPECT_FALSE(server().has_listener_source());
}

}  // namespace
