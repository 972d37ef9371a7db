// The offline demo program: renders without a device and saves a 16-bit stereo WAV.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "engine/audio/audio_stream.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/test_env.h"

using namespace eng;
using namespace audio_test;

namespace {

// Runs the demo through the shell with SDL's dummy audio driver, so no sound device is needed, and
// with a 60 second limit so a hang cannot block the suite. Returns the exit status, or -1 if the
// shell did not exit normally.
int run(const std::string& args) {
  std::string cmd = "env SDL_AUDIODRIVER=dummy timeout 60 " + volkaro::test::tool_binary("audio_demo") + " " +
                    args + " > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(AudioDemo, SavesFourSecondsOfStereoAt48kHzAndFailsWhenItCannot) {
  std::string out = volkaro::test::make_temp_dir("audio_demo") + "/mix.wav";
  ASSERT_EQ(run(out), 0);
  auto wav = AudioStreamWAV::load_from_file(out);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->get_format(), AudioStreamWAV::FORMAT_16_BITS);
  EXPECT_TRUE(wav->is_stereo());
  EXPECT_EQ(wav->get_mix_rate(), 48000);
  EXPECT_NEAR(wav->get_length(), 4.0, 0.01);
  // Something sounds in every second, and nothing clips.
  AudioServer::get().reset(kRate);
  // The playback is mixed directly, without a voice or bus, so the levels below are those of the
  // saved file alone.
  auto pb = wav->instantiate_playback();
  ASSERT_TRUE(pb);
  pb->start(0);
  std::vector<float> all(48000 * 4 * 2);
  // All 192000 frames must be delivered, or the per-second checks would read zeros left in the
  // buffer.
  ASSERT_EQ(pb->mix(all.data(), 48000 * 4), 48000 * 4);
  for (int s = 0; s < 4; ++s) {
    EXPECT_GT(rms(all, 0, s * 48000, (s + 1) * 48000), 0.01) << "second " << s;
    EXPECT_GT(rms(all, 1, s * 48000, (s + 1) * 48000), 0.01) << "second " << s;
  }
  EXPECT_LT(peak(all, 0, 0, all.size() / 2), 0.999);
  EXPECT_LT(peak(all, 1, 0, all.size() / 2), 0.999);

  // An unwritable path and a missing argument must both give a nonzero status.
  EXPECT_NE(run("/nonexistent-folder/mix.wav"), 0);
  EXPECT_NE(run(""), 0);
}

}  // namespace
