// Streams: samples and their loops, files, generators, the randomiser, the microphone.
#include <cmath>
#include <cstring>
#include <set>

#include "engine/audio/audio_effect.h"
#include "engine/audio/wav_writer.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/test_env.h"

using namespace eng;
using namespace audio_test;

namespace {

// Shared by the tests below. The usual path is stream, playback, voice: a stream makes a playback,
// the playback is started at a time in seconds, the server mixes it as a voice, and render()
// returns interleaved stereo, so frame i sits at out[2 * i] and out[2 * i + 1]. Tests that need
// pitch, another bus or the playback itself do these steps by hand.
class StreamTest : public AudioTest {
 protected:
  // Returns null when the stream gives no playback. The playback is started before the server gets
  // it, so the first mixed frame is already the one at `from`.
  std::shared_ptr<AudioVoice> start(const std::shared_ptr<AudioStream>& s, double from = 0.0) {
    auto pb = s->instantiate_playback();
    if (!pb) return nullptr;
    pb->start(from);
    return server().start_voice(pb, 0);
  }
};

// Sample values that identify their own frame index.
std::vector<float> ramp(int n) {
  // Frame 0 is -0.5, frame 100 is -0.4, and each frame is 0.001 above the one before. Values
  // repeat after 1000 frames, so a sample names its frame only in shorter clips.
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = (static_cast<float>(i % 1000) - 500.0f) / 1000.0f;
  return v;
}

// The loop end is exclusive: frames 0 to 199 play once, then 100 to 199 repeat. Output frame 350
// is expected to be source frame 100 + 150 % 100 = 150.
TEST_F(StreamTest, ForwardLoopRestartsAtLoopBegin) {
  auto src = ramp(300);
  auto w = clip(src);
  w->set_loop_mode(AudioStreamWAV::LOOP_FORWARD);
  w->set_loop_begin(100);
  w->set_loop_end(200);
  auto v = start(w);
  auto out = render(1000.0 / kRate);
  // Both sides are rounded to 16-bit steps, so they can be compared exactly in spite of smaller
  // float differences.
  auto q = [](float x) { return std::lround(x * 32767.0f); };
  for (int i = 0; i < 1000; ++i) {
    int expect = i < 200 ? i : 100 + (i - 200) % 100;
    ASSERT_EQ(q(out[2 * i]), q(src[expect])) << "frame " << i;
    ASSERT_EQ(out[2 * i], out[2 * i + 1]);  // mono plays on both sides
  }
  EXPECT_FALSE(v->is_done());
}

TEST_F(StreamTest, ForwardLoopStartedPastItsEndStartsThatFarRoundTheLoop) {
  auto w = clip(sine(440, 1.0, 0.5));
  w->set_loop_mode(AudioStreamWAV::LOOP_FORWARD);
  w->set_loop_begin(24000);  // loops over its second half
  auto pb = w->instantiate_playback();
  pb->start(1.2);
  // No mixing has happened yet, so start() itself must fold the time into the loop. 1.2 s is 0.7 s
  // past the loop begin at 0.5 s; one 0.5 s round comes off and 0.2 s is left, giving 0.7 s.
  EXPECT_NEAR(pb->get_playback_position(), 0.7, 1e-3);
  pb->start(2.6);  // four tenths round twice over
  // 2.6 s is 2.1 s past the loop begin: four whole rounds and 0.1 s, so 0.6 s.
  EXPECT_NEAR(pb->get_playback_position(), 0.6, 1e-3);
  // Without a loop a start past the end has nothing to play.
  w->set_loop_mode(AudioStreamWAV::LOOP_DISABLED);
  auto once = w->instantiate_playback();
  once->start(1.2);
  float buf[2 * 16];
  EXPECT_EQ(once->mix(buf, 16), 0);
}

TEST_F(StreamTest, PingPongAndBackwardLoopsStayInsideTheLoop) {
  auto src = ramp(300);
  for (auto mode : {AudioStreamWAV::LOOP_PINGPONG, AudioStreamWAV::LOOP_BACKWARD}) {
    // Each mode gets a reset server, because the looping voice of the previous mode does not end
    // by itself.
    server().reset(kRate);
    auto w = clip(src);
    w->set_loop_mode(mode);
    w->set_loop_begin(100);
    w->set_loop_end(200);
    start(w);
    auto out = render(2000.0 / kRate);
    bool went_down = false;
    // The first 200 frames are the way in from the clip's start and may lie below the loop, so the
    // bounds hold only from here on.
    for (int i = 201; i < 2000; ++i) {
      float x = out[2 * i];
      ASSERT_GE(x, src[100] - 1e-3f) << i;
      ASSERT_LE(x, src[199] + 1e-3f) << i;
      // Proves that the loop really runs backwards. One frame down the ramp is a step of 0.001,
      // well over the threshold. A forward loop also falls once per round, but it lands on the
      // loop's first value, which the second condition leaves out.
      if (out[2 * i] < out[2 * (i - 1)] - 1e-4f && out[2 * i] > src[100]) went_down = true;
    }
    EXPECT_TRUE(went_down) << "mode " << mode;
  }
}

// The clip lasts 480 frames and the render 2400, so frame 100 is inside the clip and frame 1000 is
// after its end.
TEST_F(StreamTest, OneShotEndsAndIsMarkedFinished) {
  auto v = start(clip(std::vector<float>(480, 0.25f)));
  auto out = render(0.05);
  EXPECT_TRUE(v->is_done());
  EXPECT_TRUE(v->has_finished());
  EXPECT_NEAR(out[2 * 100], 0.25, 1e-3);
  EXPECT_EQ(out[2 * 1000], 0.0f);
  // A stopped voice is done but did not finish.
  auto t = start(tone(100, 0.3f));
  render(0.01);
  t->stop();
  render(0.01);
  EXPECT_TRUE(t->is_done());
  EXPECT_FALSE(t->has_finished());
}

TEST_F(StreamTest, SampleRateAndPitchSetTheDuration) {
  // One second of a 22050 Hz clip lasts one second at the 48 kHz mix; at pitch 2, half that.
  for (float pitch : {1.0f, 2.0f}) {
    server().reset(kRate);
    auto w = clip(std::vector<float>(22050, 0.5f), 22050);
    auto pb = w->instantiate_playback();
    pb->start(0);
    auto v = server().start_voice(pb, 0, 1, 1, pitch);
    auto out = render(1.2);
    // Index of the last frame louder than half the clip's level, which marks where the sound ends.
    // It should be near 48000 at pitch 1 and near 24000 at pitch 2.
    std::size_t last = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i)
      if (std::abs(out[2 * i]) > 0.25f) last = i;
    EXPECT_NEAR(static_cast<double>(last) / kRate, 1.0 / pitch, 0.01) << pitch;
    EXPECT_TRUE(v->is_done());
  }
}

// Eight-bit samples are signed and scaled by 128: 64 / 128 = 0.5 and -32 / 128 = -0.25. Bytes
// alternate left and right, so 400 bytes make 200 frames.
TEST_F(StreamTest, EightBitStereoClipsDecode) {
  auto w = std::make_shared<AudioStreamWAV>();
  w->set_format(AudioStreamWAV::FORMAT_8_BITS);
  w->set_stereo(true);
  w->set_mix_rate(48000);
  std::vector<std::uint8_t> d;
  for (int i = 0; i < 200; ++i) {
    d.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(64)));   // left +0.5
    d.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(-32)));  // right -0.25
  }
  w->set_data(d);
  EXPECT_EQ(w->get_frame_count(), 200);
  start(w);
  auto out = render(0.002);
  EXPECT_FLOAT_EQ(out[2 * 10], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 10 + 1], -0.25f);
}

// Position counts from the start of the clip, not from where the voice began: 0.5 s offset plus
// 0.25 s rendered is 0.75 s.
TEST_F(StreamTest, PlaybackPositionAndStartOffset) {
  auto w = clip(ramp(48000));
  auto v = start(w, 0.5);
  render(0.25);
  EXPECT_NEAR(v->get_playback_position(), 0.75, 0.02);
  EXPECT_NEAR(w->get_length(), 1.0, 1e-9);
}

TEST_F(StreamTest, WavFilesRoundTrip) {
  std::vector<float> st;
  for (int i = 0; i < 4800; ++i) {
    st.push_back(0.5f * std::sin(i * 0.05f));
    st.push_back(-0.25f);
  }
  std::string path = volkaro::test::make_temp_dir("wav") + "/t.wav";
  ASSERT_TRUE(write_wav_file(path, st, 2, 48000));
  auto w = AudioStreamWAV::load_from_file(path);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->is_stereo());
  EXPECT_EQ(w->get_mix_rate(), 48000);
  EXPECT_EQ(w->get_frame_count(), 4800);
  start(w);
  auto out = render(0.1);
  // The render is exactly as long as the file. The tolerance of 1e-4 is about three 16-bit steps,
  // room for the rounding of samples on the way through the file.
  for (int i = 0; i < 4800; ++i) ASSERT_NEAR(out[2 * i], st[2 * i], 1e-4) << i;
  // Garbage is refused, never half-read.
  EXPECT_FALSE(AudioStreamWAV::load_from_buffer({'R', 'I', 'F', 'F', 0, 0}));
  auto bytes = encode_wav(st, 2, 48000);
  // Bytes 22 and 23 of the header hold the channel count, low byte first, so clearing this one
  // turns 2 into 0.
  bytes[22] = 0;  // zero channels
  EXPECT_FALSE(AudioStreamWAV::load_from_buffer(bytes));
  EXPECT_FALSE(AudioStreamWAV::load_from_file("/nonexistent.wav"));
}

// Feeds the loader 400 damaged files. Refusing one is a good result; if it is accepted, mixing
// must give between 0 and 4096 frames, all finite and within -1 to 1.
TEST_F(StreamTest, DamagedWavBytesAreRefusedOrPlayWithoutHarm) {
  std::vector<float> st(2 * 600);
  for (std::size_t i = 0; i < st.size(); ++i) st[i] = 0.4f * std::sin(i * 0.03f);
  const auto good = encode_wav(st, 2, 22050);
  // A sampler chunk with one loop, as editors write it, so its fields get damaged too.
  std::vector<std::uint8_t> smpl(8 + 60, 0);
  std::memcpy(smpl.data(), "smpl", 4);
  smpl[4] = 60;
  // Offsets after the 8-byte chunk header: 36 bytes of fixed fields with the loop count at 28,
  // then a 24-byte loop record with its start at 44 and end at 48. Together they make the 60 bytes
  // written as the chunk size.
  smpl[8 + 28] = 1;   // one loop
  smpl[8 + 44] = 10;  // start
  smpl[8 + 48] = 200; // end
  std::uint32_t seed = 12345;
  // The fixed seed and 32-bit wraparound give the same sequence on every run, so a failing round
  // number can be reproduced.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 400; ++round) {
    auto bytes = good;
    // Offset 36 is where the 12-byte RIFF header and the 24-byte format chunk end, so the sampler
    // chunk goes in ahead of the sample data.
    if (round % 2) bytes.insert(bytes.begin() + 36, smpl.begin(), smpl.end());
    int flips = 1 + static_cast<int>(next() % 4);
    // Two rounds in three damage only the first 112 bytes: 44 of plain header plus 68 of sampler
    // chunk. The other rounds may hit any byte.
    for (int k = 0; k < flips; ++k) {
      // Mostly the headers, where sizes and counts live.
      std::size_t at = next() % std::min<std::size_t>(bytes.size(), round % 3 ? 112 : bytes.size());
      // The value comes from the top bits, as the low bits of such a generator repeat after a
      // short cycle.
      bytes[at] = static_cast<std::uint8_t>(next() >> 24);
    }
    // Cuts the file to anything from zero bytes to one short of its full length, so declared sizes
    // can point past the end.
    if (round % 5 == 0) bytes.resize(next() % bytes.size());
    auto w = AudioStreamWAV::load_from_buffer(bytes);
    if (!w) continue;
    auto pb = w->instantiate_playback();
    if (!pb) continue;
    pb->start(0);
    std::vector<float> out(2 * 4096);
    int got = pb->mix(out.data(), 4096);
    ASSERT_GE(got, 0);
    ASSERT_LE(got, 4096);
    for (int i = 0; i < 2 * got; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::abs(out[i]) <= 1.0f) << round;
  }
}

TEST_F(StreamTest, OggRefusesWhatIsNotVorbis) {
  EXPECT_FALSE(AudioStreamOggVorbis::load_from_buffer({}));
  std::vector<std::uint8_t> junk(4096);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 131 + 7);
  EXPECT_FALSE(AudioStreamOggVorbis::load_from_buffer(junk));
  // Starts like a real first Ogg page, with the marker, version 0 and the first-page flag, so a
  // check of the marker alone would let it through.
  std::vector<std::uint8_t> fake = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  fake.resize(200, 0);
  EXPECT_FALSE(AudioStreamOggVorbis::load_from_buffer(fake));
  EXPECT_FALSE(AudioStreamOggVorbis::load_from_file("/nonexistent.ogg"));
}

TEST_F(StreamTest, GeneratorUnderrunIsSilence) {
  for (float rate : {48000.0f, 24000.0f}) {
    server().reset(kRate);
    auto gen = std::make_shared<AudioStreamGenerator>();
    gen->set_mix_rate(rate);
    gen->set_buffer_length(0.6f);
    auto pb = std::dynamic_pointer_cast<AudioStreamGeneratorPlayback>(gen->instantiate_playback());
    ASSERT_TRUE(pb);
    int cap = pb->get_frames_available();
    EXPECT_GE(cap, static_cast<int>(rate * 0.6f));
    EXPECT_EQ(cap, pb->get_buffer_capacity());
    std::vector<Vec2> frames(480, Vec2(0.3f, -0.3f));
    ASSERT_TRUE(pb->push_buffer(frames));
    EXPECT_EQ(pb->get_frames_available(), cap - 480);
    // A push of `cap` frames cannot fit while 480 are queued, so it must be refused whole.
    EXPECT_FALSE(pb->push_buffer(std::vector<Vec2>(cap, Vec2(0.0f))));  // all or nothing
    auto v = server().start_voice(pb, 0);
    auto out = render(0.2);
    // The 480 pushed frames last 480 output frames at 48000 Hz and 960 at 24000 Hz. The silence
    // check starts 8 frames later to leave room for the resampler's tail.
    std::size_t sounded = static_cast<std::size_t>(480 * kRate / rate);
    EXPECT_NEAR(out[2 * (sounded / 2)], 0.3, 1e-3);
    EXPECT_NEAR(out[2 * (sounded / 2) + 1], -0.3, 1e-3);
    for (std::size_t i = sounded + 8; i < out.size() / 2; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i << " @" << rate;
    EXPECT_GT(pb->get_skips(), 0);
    EXPECT_FALSE(v->is_done());  // a generator waits for more
    // The queued frames were all used up and the refused push left nothing behind, so the full
    // room is back.
    EXPECT_EQ(pb->get_frames_available(), cap);
    // More frames after an underrun play again.
    pb->push_buffer(frames);
    auto again = render(0.005);
    EXPECT_NEAR(again[2 * 100], 0.3, 1e-3);
  }
}

TEST_F(StreamTest, RandomizerNeverRepeatsAtOnce) {
  auto rnd = std::make_shared<AudioStreamRandomizer>();
  for (int i = 0; i < 4; ++i) rnd->add_stream(-1, clip(std::vector<float>(100, 0.1f * (i + 1))));
  rnd->set_seed(7);
  rnd->set_random_pitch(1.05f);
  rnd->set_random_volume_offset_db(1.5f);
  std::set<int> seen;
  // Matches no stream index, so the first draw cannot count as a repeat.
  int prev = -1;
  for (int i = 0; i < 400; ++i) {
    auto pb = rnd->instantiate_playback();
    ASSERT_TRUE(pb);
    int k = rnd->get_last_pick();
    ASSERT_NE(k, prev) << "draw " << i;
    prev = k;
    seen.insert(k);
    // Pitch varies by ratio, from 1 / 1.05 to 1.05, and volume by decibels, 1.5 either way. The
    // small margins absorb float rounding.
    ASSERT_GE(pb->pitch_factor(), 1.0f / 1.05f - 1e-5f);
    ASSERT_LE(pb->pitch_factor(), 1.05f + 1e-5f);
    ASSERT_GE(linear_to_db(pb->volume_factor()), -1.5f - 1e-3f);
    ASSERT_LE(linear_to_db(pb->volume_factor()), 1.5f + 1e-3f);
  }
  EXPECT_EQ(seen.size(), 4u);
  // Two streams alternate.
  auto two = std::make_shared<AudioStreamRandomizer>();
  two->add_stream(-1, clip({0.1f}));
  two->add_stream(-1, clip({0.2f}));
  two->instantiate_playback();
  int first = two->get_last_pick();
  for (int i = 1; i < 20; ++i) {
    two->instantiate_playback();
    // With only two streams, never repeating forces strict alternation, so the first pick decides
    // all later ones.
    EXPECT_EQ(two->get_last_pick(), (first + i) % 2);
  }
  EXPECT_EQ(std::make_shared<AudioStreamRandomizer>()->instantiate_playback(), nullptr);
}

TEST_F(StreamTest, RandomizerPlaysItsPickAtItsLevel) {
  auto rnd = std::make_shared<AudioStreamRandomizer>();
  rnd->add_stream(-1, clip(std::vector<float>(4800, 0.5f)));
  rnd->set_random_pitch(1.0f);
  rnd->set_random_volume_offset_db(3.0f);
  auto pb = rnd->instantiate_playback();
  pb->start(0);
  server().start_voice(pb, 0);
  auto out = render(0.05);
  // The drawn offset is read back from the playback, so no seed is needed. Even the full 3 dB
  // gives about 0.71, below full scale.
  EXPECT_NEAR(out[2 * 1000], 0.5f * pb->volume_factor(), 1e-3);
}

TEST_F(StreamTest, MicrophonePlaysWhatTheCaptureSideDelivers) {
  int bus = server().add_bus_named("Mikrofon");
  auto cap = std::make_shared<AudioEffectCapture>();
  server().add_bus_effect(bus, cap);
  // The capture effect must still receive the signal on a muted bus.
  server().set_bus_mute(bus, true);
  auto mic = std::make_shared<AudioStreamMicrophone>();
  auto pb = mic->instantiate_playback();
  ASSERT_TRUE(pb);
  server().start_voice(pb, bus);
  std::vector<Vec2> said(960);
  for (int i = 0; i < 960; ++i) said[i] = Vec2(0.2f * std::sin(i * 0.1f));
  // Pushed after the voice has started, since frames from before that are not played. The 960
  // frames fill only half of the 0.04 s render.
  server().push_microphone_frames(said.data(), 960);
  render(0.04);
  auto got = cap->get_buffer(960);
  ASSERT_EQ(got.size(), 960u);
  for (int i = 0; i < 960; ++i) ASSERT_NEAR(got[i].x, said[i].x, 1e-6) << i;
  // Nothing more said: silence, not a repeat.
  render(0.04);
  // Covers the rest of the first render as well as the second.
  for (auto& f : cap->get_buffer(cap->get_frames_available())) ASSERT_EQ(f.x, 0.0f);
}

TEST_F(StreamTest, OnlyTheNewestMicrophonePlaybackReadsAndFromItsStartOnly) {
  int bus = server().add_bus_named("Mikrofon");
  auto cap = std::make_shared<AudioEffectCapture>();
  cap->set_buffer_length(0.5f);
  server().add_bus_effect(bus, cap);
  auto mic = std::make_shared<AudioStreamMicrophone>();
  // Each push has its own constant level, so a captured sample shows which push it came from.
  auto said = [](float level, int n) { return std::vector<Vec2>(n, Vec2(level)); };
  // Recorded before anyone listened: never played.
  auto stale = said(0.9f, 480);
  server().push_microphone_frames(stale.data(), 480);
  auto first = server().start_voice(mic->instantiate_playback(), bus);
  auto a = said(0.25f, 960);
  server().push_microphone_frames(a.data(), 960);
  render(0.02);
  // Empties the capture, so the next read holds only what the second render adds.
  auto got = cap->get_buffer(cap->get_frames_available());
  ASSERT_EQ(got.size(), 960u);
  EXPECT_FLOAT_EQ(got.front().x, 0.25f);
  EXPECT_FLOAT_EQ(got.back().x, 0.25f);
  // A restarted player: the old voice still runs for a moment but must not take frames.
  auto second = server().start_voice(mic->instantiate_playback(), bus);
  first->stop();
  auto b = said(0.5f, 960);
  server().push_microphone_frames(b.data(), 960);
  render(0.02);
  got = cap->get_buffer(cap->get_frames_available());
  ASSERT_EQ(got.size(), 960u);
  // Every frame arrived once, whole: none split off to the old voice, none doubled.
  for (auto& f : got) ASSERT_NEAR(f.x, 0.5f, 1e-6);
}

}  // namespace
