/*
 * Checks which vibrations reach the OS layer when the game asks for pulses or a ring. The fixture
 * feeds `Titresim` its own clock and profile, so tests move `now` by hand, while the ring's second
 * pulse depends on stepped frames. The recorded vibrations and the last pulse are shared state, so
 * loops reset them or move the clock well ahead.
 */
#include "engine/os/os.h"
#include "scripts/core/profile.h"
#include "scripts/ui/titresim.h"
#include "tests/scripts/ui_fixture.h"

using volkaro::test::UiFixture;

namespace {

struct Haptics : UiFixture {
  std::uint64_t now = 5000;
  Profile profile;
  void SetUp() override {
    UiFixture::SetUp();
    // Both hooks read the fixture at call time, so changes to `now` or the settings count from the
    // next call on.
    Titresim::saat = [this] { return now; };
    Titresim::profil = [this] { return &profile; };
  }
  const std::vector<eng::OS::Vibration>& given() { return eng::OS::singleton().get_vibrations(); }
};

}  // namespace

TEST_F(Haptics, AWeakerPulseSoonAfterAStrongerOneIsDropped) {
  // Within 60 ms a weaker pulse is dropped: at 59 it is lost, at 60 it passes. Stronger or equal
  // ones pass at once, as two light pulses 10 ms apart show.
  struct Case {
    const char* first;
    int gap_ms;
    const char* second;
    std::size_t pulses;
  } cases[] = {{"guclu", 30, "orta", 1}, {"hafif", 30, "guclu", 2}, {"guclu", 70, "hafif", 2},
               {"orta", 59, "hafif", 1}, {"orta", 60, "hafif", 2},  {"hafif", 10, "hafif", 2}};
  for (const Case& c : cases) {
    eng::OS::singleton().reset();
    Titresim::_sifirla();
    now += 10000;
    Titresim::vur(c.first);
    now += c.gap_ms;
    Titresim::vur(c.second);
    EXPECT_EQ(given().size(), c.pulses) << c.first << " +" << c.gap_ms << " " << c.second;
  }
}

TEST_F(Haptics, PulsesHaveTheirDurationAndStrengthAndUnknownNamesAreLight) {
  struct Case {
    const char* tip;
    int ms;
    float guc;
  } cases[] = {{"hafif", 12, 0.25f}, {"orta", 35, 0.55f}, {"guclu", 90, 1.0f}, {"xyz", 12, 0.25f}, {"", 12, 0.25f}};
  for (const Case& c : cases) {
    eng::OS::singleton().reset();
    // Without this step the light pulse for "xyz" would be swallowed by the strong one before it.
    now += 1000;
    Titresim::vur(c.tip);
    ASSERT_EQ(given().size(), 1u) << c.tip;
    EXPECT_EQ(given()[0].duration_ms, c.ms);
    EXPECT_FLOAT_EQ(given()[0].amplitude, c.guc);
  }
}

TEST_F(Haptics, SwitchedOffNothingVibrates) {
  profile.settings["titresim"] = false;
  EXPECT_FALSE(Titresim::acik());
  Titresim::vur("guclu");
  Titresim::zil();
  // Runs a full second, because a ring's second pulse would come late.
  frames(60, 1.0 / 60);
  EXPECT_TRUE(given().empty());
  profile.settings.erase("titresim");
  EXPECT_TRUE(Titresim::acik()) << "a missing setting means on";
}

TEST_F(Haptics, RingGivesTwoPulsesUnlessSwitchedOffBetween) {
  Titresim::zil();
  ASSERT_EQ(given().size(), 1u);
  EXPECT_EQ(given()[0].duration_ms, 420);
  EXPECT_FLOAT_EQ(given()[0].amplitude, 0.8f);
  // The ring counts as the strongest pulse for the next 60 ms.
  now += 30;
  Titresim::vur("orta");
  EXPECT_EQ(given().size(), 1u);
  frames(50, 1.0 / 60);  // 0.83 s
  EXPECT_EQ(given().size(), 2u);

  eng::OS::singleton().reset();
  now += 5000;
  Titresim::zil();
  // The setting has to be looked up again when the second pulse falls due, not just when the ring
  // starts.
  profile.settings["titresim"] = false;
  frames(50, 1.0 / 60);
  EXPECT_EQ(given().size(), 1u);
}
