/*
 * Tests tick counters, calendar conversion, time zone bias and the frame-rate clock. Calendar
 * tests start from fixed Unix times so their results do not depend on the day they run. Zone tests
 * switch the process-wide TZ variable through a scoped guard, which has to be destroyed before
 * another zone is expected. The frame clock is fed made-up deltas, so its rates can be worked out
 * by hand.
 */
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

namespace {

// Runs with TZ set to `zone`, then restores the previous TZ.
class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTz() {
    // An unset TZ differs from an empty one, so the flag decides between restoring and removing
    // it.
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps its own zone data, so it has to read the restored variable again.
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Ticks, MonotonicAndConsistent) {
  const auto u0 = eng::ticks_usec();
  const auto m0 = eng::ticks_msec();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The milliseconds are read first: however long a busy machine keeps us between the two reads,
  // they cannot be ahead of the microseconds read after them.
  const auto m1 = eng::ticks_msec();
  const auto u1 = eng::ticks_usec();
  EXPECT_GE(u1 - u0, 20000u);
  EXPECT_GE(m1 - m0, 19u);
  EXPECT_LE(m1, u1 / 1000 + 1);
  const double now = eng::unix_time();
  // std::time gives whole seconds, so the two clocks can differ by a fraction even when they
  // agree.
  EXPECT_NEAR(now, static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(DateTime, KnownInstantInUtcAndStrings) {
  // 2026-03-05 07:08:09 UTC, a Thursday.
  const std::int64_t t = 1772694489;
  auto dt = eng::datetime_from_unix(t, true);
  EXPECT_EQ(eng::datetime_string(dt), "2026-03-05 07:08:09");
  EXPECT_EQ(eng::date_string(dt), "2026-03-05");
  EXPECT_EQ(eng::time_string(dt), "07:08:09");
  EXPECT_EQ(eng::iso_string(dt), "2026-03-05T07:08:09");
  EXPECT_EQ(dt.weekday, 4);
  EXPECT_EQ(eng::unix_from_utc_datetime(dt), t);
  auto d = eng::datetime_dict(dt);
  EXPECT_EQ(d["year"], 2026);
  EXPECT_EQ(d["month"], 3);
  EXPECT_EQ(d["second"], 9);
  EXPECT_EQ(d["dst"], false);
  EXPECT_EQ(eng::unix_from_utc_datetime(eng::datetime_from_unix(0, true)), 0);
  // 2000 is divisible by 400, so it keeps the leap day that other century years lose.
  EXPECT_EQ(eng::date_string(eng::datetime_from_unix(951782400, true)), "2000-02-29");  // leap day
  EXPECT_TRUE(std::regex_match(eng::utc_iso_string(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_TRUE(std::regex_match(eng::local_datetime_string(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(TimeZone, BiasIsMinutesEastOfUtc) {
  const std::int64_t t = 1772694489;
  // The named zone needs the system's zone database; without the file this part is skipped.
  if (std::FILE* f = std::fopen("/usr/share/zoneinfo/Europe/Istanbul", "rb")) {
    std::fclose(f);
    ScopedTz tz("Europe/Istanbul");
    EXPECT_EQ(eng::timezone_bias_minutes(t), 180);
    EXPECT_EQ(eng::datetime_string(eng::datetime_from_unix(t, false)), "2026-03-05 10:08:09");
  }
  {
    ScopedTz tz("<-0530>5:30");  // POSIX form: 5.5 hours west of UTC, needs no zone database
    EXPECT_EQ(eng::timezone_bias_minutes(t), -330);
    EXPECT_EQ(eng::timezone_bias_minutes(), -330);
  }
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(eng::timezone_bias_minutes(), 0);
    EXPECT_EQ(eng::local_date_string(), eng::utc_date_string());
  }
  {
    // POSIX offsets count westward, so -3 means three hours east: +180 minutes.
    ScopedTz tz("<+03>-3");
    EXPECT_EQ(eng::timezone_bias_minutes(t), 180);
    EXPECT_EQ(eng::timezone_name(), "+03");
  }
}

TEST(FrameClock, CountsFramesAndMeasuresRatePerWindow) {
  eng::FrameClock clock;
  EXPECT_EQ(clock.fps(), 0.0);
  for (int i = 0; i < 59; ++i) clock.tick(1.0 / 60.0);
  EXPECT_EQ(clock.frames(), 59u);
  EXPECT_EQ(clock.fps(), 0.0);  // no whole second yet
  // The extra nanosecond makes sure the summed deltas reach a whole second despite rounding,
  // closing the window at 60 frames.
  clock.tick(1.0 / 60.0 + 1e-9);
  EXPECT_NEAR(clock.fps(), 60.0, 1e-3);
  for (int i = 0; i < 30; ++i) clock.tick(1.0 / 30.0 + 1e-9);
  // The rate comes from the latest window alone and is not averaged with the earlier 60, while the
  // frame count runs on to 90.
  EXPECT_NEAR(clock.fps(), 30.0, 1e-3);
  EXPECT_EQ(clock.frames(), 90u);
  clock.tick(2.5);  // one long hitch is one frame in 2.5 s
  EXPECT_NEAR(clock.fps(), 0.4, 1e-9);
  clock.reset();
  EXPECT_EQ(clock.frames(), 0u);
  EXPECT_EQ(clock.fps(), 0.0);
}

}  // namespace
