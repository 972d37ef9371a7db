// Bus graph: volume, mute, sends, layout, effect slots, smooth changes.
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_player.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/support/test_env.h"

using namespace eng;
using namespace audio_test;

namespace {

class BusTest : public AudioTest {};

// Starts the stream from its beginning before handing it to the server, with the same gain passed
// for both channel arguments. The voice is returned so that a test can stop it later.
std::shared_ptr<AudioVoice> play_on(const std::shared_ptr<AudioStream>& s, int bus, float gain = 1.0f) {
  auto pb = s->instantiate_playback();
  pb->start(0);
  return AudioServer::get().start_voice(pb, bus, gain, gain);
}

TEST_F(BusTest, StartsWithMasterOnlyAndFindsBusesByName) {
  EXPECT_EQ(server().get_bus_count(), 1);
  EXPECT_EQ(server().get_bus_name(0), "Master");
  int a = server().add_bus_named("Dunya");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(server().get_bus_index("Dunya"), 1);
  EXPECT_EQ(server().get_bus_index("Yok"), -1);
  // Names stay unique, and "Master" keeps its name.
  server().add_bus();
  // Renaming to a name already taken must not produce a duplicate, since sends and lookups go by
  // name. The test leaves open which name the bus gets instead.
  server().set_bus_name(2, "Dunya");
  EXPECT_NE(server().get_bus_name(2), "Dunya");
  server().set_bus_name(0, "Other");
  EXPECT_EQ(server().get_bus_name(0), "Master");
}

TEST_F(BusTest, GameLayoutFileGivesTheFiveBuses) {
  ASSERT_TRUE(server().load_bus_layout(volkaro::test::source_dir() + "/assets/audio/bus_layout.json"));
  ASSERT_EQ(server().get_bus_count(), 5);
  // Array position is the expected bus index, so reordering or renaming buses in the game's layout
  // file breaks this test.
  const char* names[] = {"Master", "Muzik", "Efekt", "Ortam", "Ses"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(server().get_bus_name(i), names[i]);
    EXPECT_FLOAT_EQ(server().get_bus_volume_db(i), 0.0f);
    EXPECT_FALSE(server().is_bus_mute(i));
  }
  EXPECT_EQ(server().get_bus_send(4), "Master");
  // The game appends its own buses afterwards.
  int dunya = server().add_bus_named("Dunya");
  server().set_bus_send(dunya, "Efekt");
  EXPECT_EQ(dunya, 5);
  EXPECT_EQ(server().get_bus_send(dunya), "Efekt");
}

TEST_F(BusTest, DefaultLayoutComesFromTheAssetFolder) {
  const char* old = std::getenv("VOLKARO_ASSETS");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  std::string saved = old ? old : "";
  setenv("VOLKARO_ASSETS", (volkaro::test::source_dir() + "/assets").c_str(), 1);
  bool loaded = server().load_default_bus_layout();
  setenv("VOLKARO_ASSETS", "/nonexistent", 1);
  bool missing = server().load_default_bus_layout();
  // The environment is restored before the first assertion, as a failing ASSERT returns at once
  // and would leave the changed path for later tests.
  if (old) setenv("VOLKARO_ASSETS", saved.c_str(), 1);
  else unsetenv("VOLKARO_ASSETS");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(server().get_bus_count(), 5);
  EXPECT_EQ(server().get_bus_index("Ses"), 4);
  // Without the file the buses stay as they were.
  EXPECT_FALSE(missing);
  EXPECT_EQ(server().get_bus_count(), 5);
}

// A plain TEST rather than the bus fixture, whose SetUp would create the server before the asset
// folder is set.
TEST(BusLayoutAtStart, TheServerStartsWithTheGamesLayoutFromTheAssetFolder) {
  // A fresh process, so the server is made here for the first time.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VOLKARO_ASSETS", (volkaro::test::source_dir() + "/assets").c_str(), 1);
  EXPECT_EXIT(
      {
        auto& s = AudioServer::get();
        std::exit(s.get_bus_count() == 5 && s.get_bus_index("Muzik") == 1 && s.get_bus_index("Ses") == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  setenv("VOLKARO_ASSETS", "/nonexistent", 1);
  // The bus count itself is the exit code: 1 means Master alone, the result when no layout file is
  // found.
  EXPECT_EXIT(std::exit(AudioServer::get().get_bus_count()), ::testing::ExitedWithCode(1), "");
  unsetenv("VOLKARO_ASSETS");
}

TEST_F(BusTest, InvalidLayoutsLeaveTheBusesAlone) {
  // The extra bus makes a partial load visible: a loader that cleared or replaced buses before
  // finding the error would change the count or the name.
  server().add_bus_named("Keep");
  // Each text breaks one rule: an empty list, a wrong first bus, a repeated name, an unknown
  // effect type, no bus list, and a root that is not an object.
  const char* bad[] = {
      R"({"buses": []})",
      R"({"buses": [{"name": "Muzik"}]})",                     // Master must come first
      R"({"buses": [{"name": "Master"}, {"name": "Master"}]})",  // duplicate
      R"({"buses": [{"name": "Master", "effects": [{"type": "flanger"}]}]})",
      R"({"nothing": 1})",
      R"([1, 2])",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(server().load_bus_layout_json(nlohmann::json::parse(text))) << text;
    EXPECT_EQ(server().get_bus_count(), 2) << text;
    EXPECT_EQ(server().get_bus_name(1), "Keep");
  }
  EXPECT_FALSE(server().load_bus_layout("/nonexistent/layout.json"));
}

TEST_F(BusTest, LayoutEffectsAreBuiltWithTheirSettings) {
  auto j = nlohmann::json::parse(R"({"buses": [
    {"name": "Master", "effects": [{"type": "limiter", "ceiling_db": -1.0}]},
    {"name": "Ses", "volume_db": -3, "mute": true,
     "effects": [{"type": "low_pass", "cutoff_hz": 800, "slope_db": 24, "enabled": false},
                 {"type": "reverb", "room_size": 0.3, "wet": 0.2}]}]})");
  ASSERT_TRUE(server().load_bus_layout_json(j));
  EXPECT_FLOAT_EQ(server().get_bus_volume_db(1), -3.0f);
  EXPECT_TRUE(server().is_bus_mute(1));
  ASSERT_EQ(server().get_bus_effect_count(1), 2);
  // The cast checks that the type text chose the right effect class, and the getters that its
  // settings were carried over, with a slope of 24 becoming the matching enum value.
  auto lp = std::dynamic_pointer_cast<AudioEffectLowPassFilter>(server().get_bus_effect(1, 0));
  ASSERT_TRUE(lp);
  EXPECT_FLOAT_EQ(lp->get_cutoff(), 800.0f);
  EXPECT_EQ(lp->get_db(), AudioEffectFilter::FILTER_24DB);
  EXPECT_FALSE(server().is_bus_effect_enabled(1, 0));
  // The reverb entry has no "enabled" key, so this checks that effects are on by default.
  EXPECT_TRUE(server().is_bus_effect_enabled(1, 1));
  auto lim = std::dynamic_pointer_cast<AudioEffectLimiter>(server().get_bus_effect(0, 0));
  ASSERT_TRUE(lim);
  EXPECT_FLOAT_EQ(lim->get_ceiling_db(), -1.0f);
}

TEST_F(BusTest, MinusSixDecibelsHalvesTheAmplitude) {
  int bus = server().add_bus_named("A");
  auto t = tone(500, 0.5f);
  auto v = play_on(t, bus);
  auto ref = render(0.2);
  // 10^(-6.0206 / 20) is 0.5, so the RMS should halve. Comparing with a reference render of the
  // same tone makes the result independent of the clip's own level.
  server().set_bus_volume_db(bus, -6.0206f);
  render(0.05);  // let the ramp settle
  auto half = render(0.2);
  double r0 = rms(ref, 0, 0, ref.size() / 2), r1 = rms(half, 0, 0, half.size() / 2);
  EXPECT_NEAR(r1 / r0, 0.5, 0.01);
  // Master's volume acts the same way on everything.
  server().set_bus_volume_db(bus, 0.0f);
  server().set_bus_volume_db(0, -6.0206f);
  render(0.05);
  auto half2 = render(0.2);
  EXPECT_NEAR(rms(half2, 0, 0, half2.size() / 2) / r0, 0.5, 0.01);
}

TEST_F(BusTest, MuteSilencesButEffectsStillSeeTheSound) {
  int bus = server().add_bus_named("Mikrofon");
  auto cap = std::make_shared<AudioEffectCapture>();
  // Half a second is 24000 frames at 48 kHz, well above the 5760 rendered below, so the capture
  // has room for everything.
  cap->set_buffer_length(0.5f);
  server().add_bus_effect(bus, cap);
  server().set_bus_mute(bus, true);
  auto v = play_on(tone(300, 0.5f), bus);
  render(0.02);  // the mute ramp starts from the bus's first block
  auto out = render(0.1);
  // Exactly zero, not just quiet: once the ramp is over, a muted bus adds nothing to the output.
  // The capture still fills because effects run ahead of the mute.
  EXPECT_EQ(peak(out, 0, 0, out.size() / 2), 0.0);
  EXPECT_GT(cap->get_frames_available(), 4000);
}

TEST_F(BusTest, SendReachesItsTargetAndOnlyIt) {
  int target = server().add_bus_named("Efekt");
  int other = server().add_bus_named("Ortam");
  // The source is added last because a send only works towards a bus earlier in the list.
  int src = server().add_bus_named("Dunya");
  server().set_bus_send(src, "Efekt");
  auto cap_target = std::make_shared<AudioEffectCapture>();
  auto cap_other = std::make_shared<AudioEffectCapture>();
  server().add_bus_effect(target, cap_target);
  server().add_bus_effect(other, cap_other);
  auto v = play_on(tone(440, 0.4f), src);
  auto out = render(0.05);
  auto got = cap_target->get_buffer(cap_target->get_frames_available());
  ASSERT_GT(got.size(), 1000u);
  double p = 0;
  for (auto& f : got) p = std::max(p, double(std::abs(f.x)));
  // With every volume at 0 dB the tone's amplitude of 0.4 should arrive unchanged, so a signal
  // mixed in twice would show as 0.8.
  EXPECT_NEAR(p, 0.4, 0.01);
  auto silent = cap_other->get_buffer(cap_other->get_frames_available());
  for (auto& f : silent) ASSERT_EQ(f.x, 0.0f);
  // And from the target on to Master.
  EXPECT_NEAR(peak(out, 0, 0, out.size() / 2), 0.4, 0.01);
}

TEST_F(BusTest, SendToALaterOrMissingBusFallsBackToMaster) {
  int a = server().add_bus_named("A");
  int b = server().add_bus_named("B");
  auto cap = std::make_shared<AudioEffectCapture>();
  server().add_bus_effect(b, cap);
  server().set_bus_send(a, "B");  // later in the list: not allowed, no cycle possible
  auto v = play_on(tone(440, 0.4f), a);
  auto out = render(0.05);
  // Pushed frames prove that the capture on B was being run, so the zeros read next mean silence
  // and not an effect that was never fed.
  EXPECT_EQ(cap->get_pushed_frames() > 0, true);
  for (auto& f : cap->get_buffer(cap->get_frames_available())) ASSERT_EQ(f.x, 0.0f);
  EXPECT_NEAR(peak(out, 0, 0, out.size() / 2), 0.4, 0.01);
  server().set_bus_send(a, "Nowhere");
  // An unknown name falls back in the same way. 0.05 s is 2400 frames, the whole render.
  EXPECT_NEAR(peak(render(0.05), 0, 0, 2400), 0.4, 0.01);
}

TEST_F(BusTest, EffectsAreInsertedFoundAndSwitchedByIndex) {
  int bus = server().add_bus_named("Ses");
  auto amp = std::make_shared<AudioEffectAmplify>();
  amp->set_volume_db(-20.0f);
  auto lp = std::make_shared<AudioEffectLowPassFilter>();
  server().add_bus_effect(bus, amp);
  // The last argument is the slot: the filter goes in at 0 and moves the amplifier to 1. Asking
  // for a slot past the end gives null.
  server().add_bus_effect(bus, lp, 0);  // first
  ASSERT_EQ(server().get_bus_effect_count(bus), 2);
  EXPECT_EQ(server().get_bus_effect(bus, 0), lp);
  EXPECT_EQ(server().get_bus_effect(bus, 1), amp);
  EXPECT_EQ(server().get_bus_effect(bus, 2), nullptr);
  // With the filter off, the levels measured below depend on the amplifier alone.
  server().set_bus_effect_enabled(bus, 0, false);

  auto v = play_on(tone(400, 0.5f), bus);
  render(0.05);
  auto on = render(0.1);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which serves as the 0 dB
  // reference.
  EXPECT_NEAR(db(rms(on, 0, 0, 4800) / (0.5 / std::sqrt(2.0))), -20.0, 0.3);
  server().set_bus_effect_enabled(bus, 1, false);
  EXPECT_FALSE(server().is_bus_effect_enabled(bus, 1));
  render(0.05);
  auto off = render(0.1);
  EXPECT_NEAR(db(rms(off, 0, 0, 4800) / (0.5 / std::sqrt(2.0))), 0.0, 0.3);
  // Bypass skips the whole chain.
  server().set_bus_effect_enabled(bus, 1, true);
  server().set_bus_bypass_effects(bus, true);
  auto bypassed = render(0.1);
  EXPECT_NEAR(db(rms(bypassed, 0, 0, 4800) / (0.5 / std::sqrt(2.0))), 0.0, 0.3);
  // Removing slot 0 moves the amplifier down, so effect indices held by a caller change after a
  // removal.
  server().remove_bus_effect(bus, 0);
  EXPECT_EQ(server().get_bus_effect_count(bus), 1);
  EXPECT_EQ(server().get_bus_effect(bus, 0), amp);
}

// The largest step between neighbouring samples: a click shows as a jump far above a
// low tone's natural slope.
double max_step(const std::vector<float>& st) {
  // Compares the left channel only. A buffer with fewer than two frames gives 0.
  double m = 0;
  for (std::size_t i = 1; i < st.size() / 2; ++i) m = std::max(m, double(std::abs(st[2 * i] - st[2 * (i - 1)])));
  return m;
}

TEST_F(BusTest, LevelAndFilterChangesEveryFrameDoNotClick) {
  int bus = server().add_bus_named("Muzik");
  auto lp = std::make_shared<AudioEffectLowPassFilter>();
  lp->set_cutoff(20000.0f);
  server().add_bus_effect(bus, lp);
  auto v = play_on(tone(150, 0.8f), bus);
  render(0.05);
  // A sine's steepest step is 2 * pi * f / rate * amplitude, here about 0.0157, so the limit of
  // 1.6 times is about 0.025. An unsmoothed drop from 0 to -30 dB near a crest would jump by about
  // 0.77.
  double natural = 2 * kPi * 150 / kRate * 0.8;  // the tone's own steepest step
  double worst = 0;
  // Frame-sized steps: big jumps of level and cutoff every 1/60 s.
  for (int frame = 0; frame < 40; ++frame) {
    server().set_bus_volume_db(bus, frame % 2 ? -30.0f : 0.0f);
    lp->set_cutoff(frame % 2 ? 300.0f : 20000.0f);
    worst = std::max(worst, max_step(render(1.0 / 60.0)));
  }
  EXPECT_LT(worst, natural * 1.6);
  // A stop fades instead of cutting.
  v->stop();
  // The render follows the stop directly, so it contains the fade itself; a hard cut at a crest
  // would be a step of up to 0.8.
  EXPECT_LT(max_step(render(0.02)), natural * 1.6);
}

}  // namespace
