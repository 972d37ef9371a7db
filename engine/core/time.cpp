/*
 * Supplies steady-clock ticks since program load, a per-thread stepped clock that can stand in for
 * them, and conversions between Unix seconds and calendar fields. The ticks calls look at the
 * calling thread's own state and use real time while its clock is off, so advance_frame_clock has
 * no effect before set_frame_clock(true) on that thread. Calendar reads go through
 * datetime_from_unix, whose result the string and JSON formatters take. FrameClock works
 * separately, measuring the frame rate from the steps given to tick.
 */
#include "engine/core/time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace eng {

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point start_time() {
  static const Clock::time_point start = Clock::now();
  return start;
}
// Pin the start to program load rather than to the first call.
[[maybe_unused]] const Clock::time_point g_pin_start = start_time();

DateTime from_tm(const std::tm& t) {
  DateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.weekday = t.tm_wday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec;
  d.dst = t.tm_isdst > 0;
  return d;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: January has month index 10, so 1 January is (153 * 10 + 2) / 5 + 1 - 1 =
  // 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 shifts day 0 to 1970-01-01: there era is 4 and doe
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

std::uint64_t real_ticks_usec() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_time()).count());
}

std::uint64_t real_ticks_msec() { return real_ticks_usec() / 1000; }

namespace {
// Only the thread that turned the frame clock on reads or moves it, so it needs no lock. The
// frame time is kept as a sum of seconds and rounded once, so that sixty steps of 1/60 s make
// exactly one second however many came before.
struct FrameClockState {
  bool on = false;
  std::uint64_t base_usec = 0;
  double elapsed = 0.0;
};
thread_local FrameClockState t_frame_clock;
}  // namespace

void set_frame_clock(bool on) {
  t_frame_clock = FrameClockState{on, on ? real_ticks_usec() : 0, 0.0};
}

bool frame_clock_on() { return t_frame_clock.on; }

void advance_frame_clock(double seconds) {
  // Zero, negative and NaN steps are dropped, so a step cannot move the frame time backwards.
  if (t_frame_clock.on && seconds > 0.0) t_frame_clock.elapsed += seconds;
}

std::uint64_t ticks_usec() {
  if (!t_frame_clock.on) return real_ticks_usec();
  // Rounding the sum matters: three steps of 1/60 s give 50000 us, where three separately rounded
  // steps would give 50001.
  return t_frame_clock.base_usec + static_cast<std::uint64_t>(std::llround(t_frame_clock.elapsed * 1e6));
}

std::uint64_t ticks_msec() { return ticks_usec() / 1000; }

double unix_time() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

DateTime datetime_from_unix(std::int64_t unix_seconds, bool utc) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    tzset();  // pick up a changed TZ (localtime_r alone need not)
    localtime_r(&t, &tm);
  }
  return from_tm(tm);
}

DateTime datetime_now(bool utc) {
  return datetime_from_unix(static_cast<std::int64_t>(std::time(nullptr)), utc);
}

std::int64_t unix_from_utc_datetime(const DateTime& dt) {
  return days_from_civil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day)) * 86400 +
         dt.hour * 3600 + dt.minute * 60 + dt.second;
}

std::string date_string(const DateTime& dt) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
  return buf;
}

std::string time_string(const DateTime& dt) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
  return buf;
}

std::string datetime_string(const DateTime& dt) { return date_string(dt) + " " + time_string(dt); }
std::string iso_string(const DateTime& dt) { return date_string(dt) + "T" + time_string(dt); }
std::string utc_iso_string() { return iso_string(datetime_now(true)) + "Z"; }

nlohmann::json datetime_dict(const DateTime& dt) {
  return {{"year", dt.year},     {"month", dt.month},   {"day", dt.day},       {"weekday", dt.weekday},
          {"hour", dt.hour},     {"minute", dt.minute}, {"second", dt.second}, {"dst", dt.dst}};
}

int timezone_bias_minutes(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  tzset();
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff / 60);
}

int timezone_bias_minutes() { return timezone_bias_minutes(static_cast<std::int64_t>(std::time(nullptr))); }

std::string timezone_name() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  tzset();
  localtime_r(&t, &tm);
  // The returned string is a copy, so it does not depend on the C library's zone storage after a
  // later tzset().
  return tm.tm_zone ? tm.tm_zone : "";
}

void FrameClock::tick(double dt) {
  ++frames_;
  ++window_frames_;
  if (dt > 0.0) window_time_ += dt;
  if (window_time_ >= window_) {
    // Divides by the time gathered, not the nominal window: with a 1 s window, a single 2 s frame
    // gives 0.5.
    fps_ = static_cast<double>(window_frames_) / window_time_;
    window_frames_ = 0;
    window_time_ = 0.0;
  }
}

void FrameClock::reset() {
  frames_ = 0;
  window_frames_ = 0;
  window_time_ = 0.0;
  fps_ = 0.0;
}

FrameClock& engine_frame_clock() {
  static FrameClock clock;
  return clock;
}

}  // namespace eng
