// The real device path, headless through SDL's dummy driver: the mix runs on SDL's thread.
#include <chrono>
#include <thread>

#include "engine/audio/audio_effect.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace eng;
using namespace audio_test;

namespace {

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
  const int cap_frames = pb->get_frames_available();
  auto v = server().start_voice(pb, bus);

  // Feed it like the voice playout does, while changing settings from this thread.
  std::vector<Vec2> chunk(960, Vec2(0.25f));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int pushed = 0;
  while (std::chrono::steady_clock::now() < until && cap->get_frames_available() < 9600) {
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
  until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!v->is_done() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(v->is_done());
  server().close_device();
  EXPECT_FALSE(server().has_device());
  EXPECT_FALSE(server().render_offline(1).empty());
}

}  // namespace
