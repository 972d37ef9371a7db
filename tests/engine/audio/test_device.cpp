// The real device path, headless through SDL's dummy driver: the mix runs on SDL's thread.
#include <chrono>
#include <thread>

#include "engine/audio/audio_effect.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/time_limits.h"

using namespace eng;
using namespace audio_test;

namespace {

// Runs the server on an opened device, so the test thread only feeds, changes settings and polls
// while SDL's thread mixes. Both tests put a capture effect on a bus, start a voice there and take
// the growing capture ring as proof that mixing happens. Nothing is rendered by hand while the
// device is open, so each wait is a sleep loop with a deadline, and the checks that follow tell
// success from a timeout.
class DeviceTest : public AudioTest {};

TEST_F(DeviceTest, DummyDeviceConsumesPushedFramesOnItsOwnThread) {
  ASSERT_TRUE(server().open_device(48000));
  EXPECT_TRUE(server().has_device());
  EXPECT_GT(server().get_mix_rate(), 0.0f);
  // Offline rendering belongs to the device's thread now.
  EXPECT_FALSE(server().render_offline(nullptr, 16));

  int bus = server().add_bus_named("Ses");
  auto cap = std::make_shared<AudioEffectCapture>();
  cap->set_buffer_length(1.0f);
  server().add_bus_effect(bus, cap);
  auto gen = std::make_shared<AudioStreamGenerator>();
  gen->set_mix_rate(24000.0f);
  gen->set_buffer_length(0.6f);
  auto pb = std::dynamic_pointer_cast<AudioStreamGeneratorPlayback>(gen->instantiate_playback());
  // Taken before the first push, so this is the free space of the empty ring: nominally 0.6 s at
  // 24000 Hz, 14400 frames or fifteen chunks.
  const int cap_frames = pb->get_frames_available();
  auto v = server().start_voice(pb, bus);

  // Feed it like the voice playout does, while changing settings from this thread.
  std::vector<Vec2> chunk(960, Vec2(0.25f));
  // The limit is in fractional seconds; the cast brings it to the clock's own tick, so the sum
  // stays a steady_clock time point.
  auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(volkaro::test::scaled(volkaro::test::limit::answer)));
  int pushed = 0;
  while (std::chrono::steady_clock::now() < until && cap->get_frames_available() < 9600) {
    // A chunk goes in only when all 960 frames fit. It lasts 40 ms and the loop turns about every
    // 5 ms, so this check paces the feeding.
    if (pb->get_frames_available() >= 960 && pushed < 40) pushed += pb->push_buffer(chunk) ? 1 : 0;
    server().set_bus_volume_db(bus, pushed % 2 ? -1.0f : 0.0f);
    server().collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(cap->get_frames_available(), 9600);
  EXPECT_GT(pushed, 0);
  EXPECT_GT(pb->get_playback_position(), 0.0);
  EXPECT_LE(cap_frames - pb->get_frames_available(), cap_frames);
  // Buses and effects can still change while the device runs.
  server().add_bus_effect(bus, std::make_shared<AudioEffectReverb>());
  server().add_bus_named("SesYanki");
  v->stop();
  until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(volkaro::test::scaled(volkaro::test::limit::answer)));
  while (!v->is_done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(v->is_done());
  server().close_device();
  EXPECT_FALSE(server().has_device());
  EXPECT_FALSE(server().render_offline(1).empty());
}

TEST_F(DeviceTest, MicrophonePlayerRecordsThroughTheCaptureDeviceIntoItsBus) {
  ASSERT_TRUE(server().open_device(48000));
  int bus = server().add_bus_named("Mikrofon");
  server().set_bus_mute(bus, true);
  auto cap = std::make_shared<AudioEffectCapture>();
  cap->set_buffer_length(0.5f);
  server().add_bus_effect(bus, cap);
  auto pb = std::make_shared<AudioStreamMicrophone>()->instantiate_playback();
  ASSERT_TRUE(pb);
  // Nothing here starts the microphone explicitly, so the check has to come after
  // instantiate_playback.
  if (!server().is_microphone_running()) GTEST_SKIP() << "this SDL build's dummy driver cannot record";
  EXPECT_GT(server().get_microphone_rate(), 0.0f);
  auto v = server().start_voice(pb, bus);
  // While the device records, frames made up by the caller are not mixed in.
  std::vector<Vec2> fake(480, Vec2(0.5f));
  // At a constant 0.5, one mixed-in frame would break the exact zero check on the captured frames
  // below.
  server().push_microphone_frames(fake.data(), 480);
  auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(volkaro::test::scaled(volkaro::test::limit::answer)));
  while (cap->get_frames_available() < 4800 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Must stop the test here: with too few frames get_buffer returns an empty vector, and the
  // silence loop would pass without checking anything.
  ASSERT_GE(cap->get_frames_available(), 4800);
  EXPECT_GT(pb->get_playback_position(), 0.0);
  // The dummy device records silence; the muted bus keeps it from the output.
  for (auto& f : cap->get_buffer(4800)) ASSERT_EQ(f.x, 0.0f);
  EXPECT_LT(server().get_bus_peak_volume_db(0, 0), -100.0f);
  v->stop();
  server().stop_microphone();
  EXPECT_FALSE(server().is_microphone_running());
  server().close_device();
}

}  // namespace
