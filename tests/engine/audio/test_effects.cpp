// Effects heard through offline renders.
#include "engine/audio/audio_effect.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace eng;
using namespace audio_test;

namespace {

// Measures effects by rendering known signals offline and comparing the result with plain
// arithmetic. level_change plays a tone through one effect on a fresh bus and returns its level
// against the dry tone; the filter tests rest on it, while the others wire up their own bus to
// look at tails, peaks or captured samples. Time moves only through render, so effects and voices
// are set up first and stops need a further render. Rendered buffers are interleaved stereo, which
// is why half their size is the frame count.
class EffectTest : public AudioTest {
 protected:
  // Level change in dB of a tone through one effect on its own bus.
  double level_change(std::shared_ptr<AudioEffect> fx, double hz) {
    // The bus count keeps the names apart, since a test may call this several times and earlier
    // buses stay in place.
    int bus = server().add_bus_named("Fx" + std::to_string(server().get_bus_count()));
    server().add_bus_effect(bus, std::move(fx));
    auto pb = tone(hz, 0.5f)->instantiate_playback();
    pb->start(0);
    auto v = server().start_voice(pb, bus);
    render(0.2);  // past the filter's settling
    auto out = render(0.3);
    // The short render after the stop lets the voice end; otherwise the next call in the same test
    // would measure two tones at once.
    v->stop();
    render(0.01);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.354, so an untouched tone gives 0 dB
    // and a halved one -6.02 dB.
    return db(rms(out, 0, 0, out.size() / 2) / (0.5 / std::sqrt(2.0)));
  }
};

struct SlopeCase {
  AudioEffectFilter::FilterDB slope;
  double expected_db;  // at two octaves past the cutoff
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class FilterSlopeTest : public EffectTest, public ::testing::WithParamInterface<SlopeCase> {};

// A tone two octaves beyond the cutoff loses about the slope times two.
TEST_P(FilterSlopeTest, TwoOctavesPastTheCutoffLosesTheSlopeTwice) {
  const auto c = GetParam();
  auto lp = std::make_shared<AudioEffectLowPassFilter>();
  lp->set_cutoff(1000.0f);
  lp->set_db(c.slope);
  EXPECT_NEAR(level_change(lp, 4000.0), c.expected_db, 1.5) << "low-pass";
  auto hp = std::make_shared<AudioEffectHighPassFilter>();
  // Mirrors the low-pass case: the tone now lies two octaves below the cutoff, so the same
  // expected loss applies.
  hp->set_cutoff(4000.0f);
  hp->set_db(c.slope);
  EXPECT_NEAR(level_change(hp, 1000.0), c.expected_db, 1.5) << "high-pass";
}

// At four times the cutoff a first-order stage passes 1 / sqrt(1 + 4^2) = 0.243, or -12.3 dB, and
// a second-order one 1 / sqrt(1 + 4^4) = 0.062, or -24.1 dB. The steeper rows are sums of these:
// -12.3 - 24.1 = -36.4 and twice -24.1 = -48.2.
INSTANTIATE_TEST_SUITE_P(Slopes, FilterSlopeTest,
                         ::testing::Values(SlopeCase{AudioEffectFilter::FILTER_6DB, -12.3},
                                           SlopeCase{AudioEffectFilter::FILTER_12DB, -24.1},
                                           SlopeCase{AudioEffectFilter::FILTER_18DB, -36.4},
                                           SlopeCase{AudioEffectFilter::FILTER_24DB, -48.2}));

TEST_F(EffectTest, FiltersPassTheirOwnBand) {
  auto lp = std::make_shared<AudioEffectLowPassFilter>();
  lp->set_cutoff(4000.0f);
  EXPECT_NEAR(level_change(lp, 250.0), 0.0, 0.3);
  auto bp = std::make_shared<AudioEffectBandPassFilter>();
  bp->set_cutoff(1000.0f);
  EXPECT_NEAR(level_change(bp, 1000.0), 0.0, 0.5);
  auto bp2 = std::make_shared<AudioEffectBandPassFilter>();
  bp2->set_cutoff(1000.0f);
  bp2->set_db(AudioEffectFilter::FILTER_24DB);
  EXPECT_LT(level_change(bp2, 8000.0), -20.0);
  // Gain scales the output.
  auto g = std::make_shared<AudioEffectLowPassFilter>();
  g->set_cutoff(8000.0f);
  g->set_gain(0.5f);
  EXPECT_NEAR(level_change(g, 250.0), -6.02, 0.3);
}

TEST_F(EffectTest, ReverbLeavesATailAfterTheDrySoundEnds) {
  int bus = server().add_bus_named("Dunya");
  auto rv = std::make_shared<AudioEffectReverb>();
  rv->set_room_size(0.62f);
  rv->set_damping(0.42f);
  rv->set_wet(0.3f);
  rv->set_predelay_msec(22.0f);
  server().add_bus_effect(bus, rv);
  // A 100 ms burst.
  auto burst = clip(sine(700, 0.1, 0.5f));
  auto pb = burst->instantiate_playback();
  pb->start(0);
  auto v = server().start_voice(pb, bus);
  auto out = render(1.0);
  double during = rms(out, 0, 0, 4800);
  // The burst ends at 100 ms and the predelay adds 22 ms, so a window from 125 ms holds reverb and
  // no dry sound.
  double tail = rms(out, 0, 6000, 24000);  // 125 ms .. 500 ms
  EXPECT_GT(during, 0.2);
  EXPECT_GT(tail, 0.005);
  EXPECT_GT(rms(out, 1, 6000, 24000), 0.005);
  // The same burst without the reverb is silent there.
  server().set_bus_effect_enabled(bus, 0, false);
  auto pb2 = burst->instantiate_playback();
  pb2->start(0);
  server().start_voice(pb2, bus);
  auto dry = render(1.0);
  // Exactly zero, so this also fails if anything of the first burst's tail still leaks through the
  // disabled effect.
  EXPECT_EQ(rms(dry, 0, 6000, 24000), 0.0);
}

TEST_F(EffectTest, ReverbParametersChangeWhilePlayingWithoutBlowingUp) {
  int bus = server().add_bus_named("Dunya");
  auto rv = std::make_shared<AudioEffectReverb>();
  server().add_bus_effect(bus, rv);
  auto pb = tone(330, 0.5f)->instantiate_playback();
  pb->start(0);
  server().start_voice(pb, bus);
  for (int frame = 0; frame < 60; ++frame) {
    // k climbs from 0 to 0.9 and jumps back, six times in the one second rendered. At frame 13 it
    // is 0.3, giving damping 0.7 and a predelay of 100 ms.
    float k = static_cast<float>(frame % 10) / 10.0f;
    rv->set_room_size(k);
    rv->set_damping(1.0f - k);
    rv->set_predelay_msec(10.0f + 300.0f * k);
    rv->set_predelay_feedback(0.9f);
    rv->set_hpf(k);
    auto out = render(1.0 / 60.0);
    for (float s : out) ASSERT_TRUE(std::isfinite(s));
    ASSERT_LT(peak(out, 0, 0, out.size() / 2), 4.0);
  }
}

TEST_F(EffectTest, LimiterKeepsPeaksUnderTheCeilingAndQuietSoundsAlone) {
  auto lim = std::make_shared<AudioEffectLimiter>();
  lim->set_ceiling_db(-6.0f);
  lim->set_threshold_db(-6.0f);
  server().add_bus_effect(0, lim);
  int bus = server().add_bus_named("Loud");
  // 12 dB is a factor of 3.98, so the 0.9 tone reaches bus 0 at about 3.58, some 17 dB over the
  // ceiling of 0.501.
  server().set_bus_volume_db(bus, 12.0f);
  auto pb = tone(200, 0.9f)->instantiate_playback();
  pb->start(0);
  auto v = server().start_voice(pb, bus);
  auto out = render(0.5);
  EXPECT_LE(peak(out, 0, 0, out.size() / 2), db_to_linear(-6.0f) + 1e-4);
  // The lower bound catches a limiter that meets the ceiling by crushing or muting the sound.
  EXPECT_GT(peak(out, 0, 0, out.size() / 2), db_to_linear(-9.0f));
  v->stop();
  render(0.5);  // release
  server().set_bus_volume_db(bus, 0.0f);
  auto pb2 = tone(200, 0.05f)->instantiate_playback();
  pb2->start(0);
  server().start_voice(pb2, bus);
  render(0.5);
  auto quiet = render(0.2);
  // 0.05 is about -26 dB, 20 dB below the threshold, so the tone has to come through at its own
  // level.
  EXPECT_NEAR(peak(quiet, 0, 0, quiet.size() / 2), 0.05, 0.002);
}

TEST_F(EffectTest, CaptureReturnsWhatWasPlayedIntoItsBus) {
  int bus = server().add_bus_named("Mikrofon");
  auto cap = std::make_shared<AudioEffectCapture>();
  cap->set_buffer_length(0.5f);
  server().add_bus_effect(bus, cap);
  server().set_bus_mute(bus, true);
  auto gen = std::make_shared<AudioStreamGenerator>();
  // The generator runs at the server's rate, so no resampling comes between the sent and captured
  // samples, which are compared one by one.
  gen->set_mix_rate(kRate);
  auto pb = std::dynamic_pointer_cast<AudioStreamGeneratorPlayback>(gen->instantiate_playback());
  std::vector<Vec2> sent;
  for (int i = 0; i < 3000; ++i) sent.emplace_back(std::sin(i * 0.01f) * 0.5f, std::cos(i * 0.013f) * 0.25f);
  ASSERT_TRUE(pb->push_buffer(sent));
  server().start_voice(pb, bus);
  render(3000.0 / kRate);
  ASSERT_EQ(cap->get_frames_available(), 3000);
  EXPECT_TRUE(cap->can_get_buffer(3000));
  EXPECT_FALSE(cap->can_get_buffer(3001));
  // Asking for too much returns nothing and also takes nothing: the next call still gets all 3000
  // frames.
  EXPECT_TRUE(cap->get_buffer(3001).empty());
  auto got = cap->get_buffer(3000);
  ASSERT_EQ(got.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_FLOAT_EQ(got[i].x, sent[i].x) << i;
    ASSERT_FLOAT_EQ(got[i].y, sent[i].y) << i;
  }
  // Clear drops what is held; a full ring counts what it had to drop.
  render(0.1);
  // The generator has run dry by now, yet the ring keeps filling, because the effect captures
  // whatever the bus mixes, silence included.
  EXPECT_GT(cap->get_frames_available(), 0);
  cap->clear_buffer();
  EXPECT_EQ(cap->get_frames_available(), 0);
  // One second goes into a half-second ring, so it must end up full with frames discarded.
  render(1.0);
  EXPECT_EQ(cap->get_frames_available(), cap->get_buffer_length_frames());
  EXPECT_GT(cap->get_discarded_frames(), 0);
  // Switched off, it takes nothing in.
  cap->clear_buffer();
  server().set_bus_effect_enabled(bus, 0, false);
  render(0.1);
  EXPECT_EQ(cap->get_frames_available(), 0);
}

}  // namespace
