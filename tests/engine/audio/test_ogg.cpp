// Ogg Vorbis files decoded while they play (two small tones made with a stock encoder).
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/test_env.h"

#include <fstream>
#include <iterator>

using namespace eng;
using namespace audio_test;

namespace {

// Plays short Ogg files from the source tree through offline renders and judges them by level,
// pitch, position and whether the voice ends. Each test sets looping on the stream, makes a
// playback from it, starts that at a position and only then gives it to a voice. data builds the
// file path, and crossings turns rendered sound into a pitch check. The last test feeds cut-off
// copies of a file from memory instead.
std::string data(const std::string& name) { return volkaro::test::source_dir() + "/tests/engine/audio/data/" + name; }

// Counts sign changes on one channel of interleaved stereo, over frames from up to but not
// including to. A tone crosses zero twice per period, so 440 Hz over 0.3 s gives about 264, and
// 264 / 2 / 0.3 is 440 again.
int crossings(const std::vector<float>& st, int ch, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i) n += (st[2 * (i - 1) + ch] < 0) != (st[2 * i + ch] < 0);
  return n;
}

class OggTest : public AudioTest {};

TEST_F(OggTest, MonoFileAtItsOwnRatePlaysOnBothSidesAtItsPitch) {
  auto ogg = AudioStreamOggVorbis::load_from_file(data("tone440_mono_44k.ogg"));
  ASSERT_TRUE(ogg);
  EXPECT_EQ(ogg->get_channels(), 1);
  EXPECT_EQ(ogg->get_sample_rate(), 44100);
  EXPECT_NEAR(ogg->get_length(), 0.5, 0.01);
  auto pb = ogg->instantiate_playback();
  ASSERT_TRUE(pb);
  pb->start(0);
  auto v = server().start_voice(pb, 0);
  auto out = render(0.8);
  std::size_t a = 4800, b = 19200;  // 0.1 .. 0.4 s
  EXPECT_NEAR(db(rms(out, 0, a, b) / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
  EXPECT_NEAR(rms(out, 0, a, b), rms(out, 1, a, b), 1e-6);
  // Without conversion from 44100 to 48000 Hz the tone would sound at about 479 Hz, far outside
  // the 5 Hz allowed.
  EXPECT_NEAR(crossings(out, 0, a, b) / 2.0 / 0.3, 440.0, 5.0);
  EXPECT_LT(peak(out, 0, 26000, 38400), 1e-3);  // over after half a second
  EXPECT_TRUE(v->is_done());
  EXPECT_TRUE(v->has_finished());
}

TEST_F(OggTest, StereoFileKeepsItsChannels) {
  auto ogg = AudioStreamOggVorbis::load_from_file(data("tone440_stereo_48k.ogg"));
  ASSERT_TRUE(ogg);
  EXPECT_EQ(ogg->get_channels(), 2);
  auto pb = ogg->instantiate_playback();
  pb->start(0);
  server().start_voice(pb, 0);
  auto out = render(0.5);
  // 6.02 dB means the left channel is twice as strong as the right, so swapped or averaged
  // channels would fail.
  EXPECT_NEAR(db(rms(out, 0, 4800, 19200) / rms(out, 1, 4800, 19200)), 6.02, 0.5);
}

TEST_F(OggTest, LoopRestartsAtTheLoopOffsetAndStartSeeks) {
  auto ogg = AudioStreamOggVorbis::load_from_file(data("tone440_stereo_48k.ogg"));
  ASSERT_TRUE(ogg);
  ogg->set_loop(true);
  ogg->set_loop_offset(0.25);
  auto pb = ogg->instantiate_playback();
  pb->start(0.1);
  auto v = server().start_voice(pb, 0);
  render(0.3);  // 0.1 + 0.3 = 0.4 s in
  EXPECT_NEAR(v->get_playback_position(), 0.4, 0.03);
  auto out = render(1.5);
  EXPECT_FALSE(v->is_done());
  // Looping between 0.25 s and the end: always sounding, the position never below the offset.
  for (std::size_t at = 0; at + 2400 <= out.size() / 2; at += 2400) EXPECT_GT(rms(out, 0, at, at + 2400), 0.2) << at;
  // The bounds leave a little room around the loop, which runs from 0.25 s to the end at about 0.5
  // s.
  EXPECT_GE(v->get_playback_position(), 0.24);
  EXPECT_LE(v->get_playback_position(), 0.51);
}

TEST_F(OggTest, ALoopShorterThanAMixBlockKeepsPlaying) {
  auto ogg = AudioStreamOggVorbis::load_from_file(data("tone440_stereo_48k.ogg"));
  ASSERT_TRUE(ogg);
  ogg->set_loop(true);
  // The loop is shorter than one block, so a single block has to wrap around many times rather
  // than once.
  ogg->set_loop_offset(ogg->get_length() - 0.0005);  // 24 frames: ten rounds per block
  auto pb = ogg->instantiate_playback();
  pb->start(0);
  auto v = server().start_voice(pb, 0);
  auto out = render(1.0);
  EXPECT_FALSE(v->is_done());
  EXPECT_FALSE(v->has_finished());
  EXPECT_GT(peak(out, 0, 36000, 48000), 0.01);  // still sounding long after the first pass
}

TEST_F(OggTest, StartPastTheEndGoesRoundALoopAndEndsAOneShot) {
  auto ogg = AudioStreamOggVorbis::load_from_file(data("tone440_stereo_48k.ogg"));
  ASSERT_TRUE(ogg);
  double len = ogg->get_length();
  // The start below should land at 0.25 + 0.1 = 0.35 s, which has to lie inside the file.
  ASSERT_GT(len, 0.4);
  ogg->set_loop(true);
  ogg->set_loop_offset(0.25);
  auto looped = ogg->instantiate_playback();
  looped->start(len + 0.1);  // 0.1 s past the end: 0.1 s into the loop
  EXPECT_NEAR(looped->get_playback_position(), 0.35, 0.01);
  auto v = server().start_voice(looped, 0);
  auto out = render(0.2);
  EXPECT_GT(rms(out, 0, 0, out.size() / 2), 0.2);
  EXPECT_FALSE(v->is_done());

  ogg->set_loop(false);
  auto once = ogg->instantiate_playback();
  once->start(len + 0.1);
  auto w = server().start_voice(once, 0);
  render(0.05);
  // Judged by the voice and not by the sound, because the looping voice started above has not been
  // stopped.
  EXPECT_TRUE(w->is_done());
}

TEST_F(OggTest, TruncatedFilesFailToLoadOrEndEarlyWithoutHarm) {
  std::ifstream in(data("tone440_mono_44k.ogg"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keeps the fixed cuts inside the data and stops size() - 100 from wrapping below zero.
  ASSERT_GT(bytes.size(), 1000u);
  for (std::size_t keep : {std::size_t(30), std::size_t(200), bytes.size() / 2, bytes.size() - 100}) {
    auto ogg = AudioStreamOggVorbis::load_from_buffer(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keep));
    // Refusing a cut file is a valid outcome; only the ones that load must play finite samples and
    // end within the second.
    if (!ogg) continue;
    auto pb = ogg->instantiate_playback();
    if (!pb) continue;
    pb->start(0);
    auto v = server().start_voice(pb, 0);
    auto out = render(1.0);
    for (float s : out) ASSERT_TRUE(std::isfinite(s));
    EXPECT_TRUE(v->is_done()) << keep;
  }
}

}  // namespace
