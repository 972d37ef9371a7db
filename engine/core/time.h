#pragma once
// Clocks and calendar: the game's ticks since start, real monotonic ticks, the fixed-step frame
// clock, Unix time, UTC/local date-time strings, the time-zone bias, and the frame counter /
// measured frames per second.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace eng {

// The game's time since the program started (never goes back, ignores clock changes): real
// monotonic time, or the frame clock where it is on (below).
std::uint64_t ticks_msec();
std::uint64_t ticks_usec();

// Time that is only the rounding of a sum of frame steps. A wait of k frames of one fixed step each
// (timers, tweens, physics) ends on the k-th frame, not the one after, so waits compare with it.
inline constexpr double TIME_ROUNDING = 1e-9;

// Real monotonic time since the program started, whatever the frames do: what a peer or a device
// waits on (keep-alive, audio and voice threads) reads this.
std::uint64_t real_ticks_msec();
std::uint64_t real_ticks_usec();

// The fixed-step frame clock. Once turned on, ticks_msec()/ticks_usec() read on the thread that
// turned it on stand still within a frame and move by exactly what advance_frame_clock() adds (the
// main loop adds one fixed step per frame), starting from the real time at which it was turned on.
// Other threads (audio, voice, workers) keep real time. Turning it off goes back to real time.
void set_frame_clock(bool on);
bool frame_clock_on();  // on the calling thread
void advance_frame_clock(double seconds);

// Seconds since 1970-01-01 00:00:00 UTC, with the fraction.
double unix_time();

struct DateTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int weekday = 4;  // 0 = Sunday .. 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool dst = false;  // daylight saving in effect (local times only)
};

// The calendar time of a Unix time (whole seconds), in UTC or in the system's local time zone.
DateTime datetime_from_unix(std::int64_t unix_seconds, bool utc);
DateTime datetime_now(bool utc);
// Inverse for UTC: the Unix time of a UTC calendar time (weekday and dst ignored).
std::int64_t unix_from_utc_datetime(const DateTime& dt);

std::string datetime_string(const DateTime& dt);  // "YYYY-MM-DD HH:MM:SS"
std::string date_string(const DateTime& dt);      // "YYYY-MM-DD"
std::string time_string(const DateTime& dt);      // "HH:MM:SS"
std::string iso_string(const DateTime& dt);       // "YYYY-MM-DDTHH:MM:SS"
// {"year", "month", "day", "weekday", "hour", "minute", "second", "dst"}
nlohmann::json datetime_dict(const DateTime& dt);

inline std::string utc_datetime_string() { return datetime_string(datetime_now(true)); }
inline std::string local_datetime_string() { return datetime_string(datetime_now(false)); }
inline std::string utc_date_string() { return date_string(datetime_now(true)); }
inline std::string local_date_string() { return date_string(datetime_now(false)); }
// "YYYY-MM-DDTHH:MM:SSZ", the current UTC time.
std::string utc_iso_string();

// Minutes east of UTC of the local time zone now (180 for UTC+3, -300 for UTC-5), including
// daylight saving; or at a given Unix time.
int timezone_bias_minutes();
int timezone_bias_minutes(std::int64_t unix_seconds);
// The zone's abbreviation now ("+03", "CET", "UTC"), as the system names it.
std::string timezone_name();

// Frame counter and measured frames per second, fed once per frame by the main loop.
// fps() is the rate over the last whole measuring window (one second by default): frames in the
// window divided by its length; 0 until the first window has passed.
class FrameClock {
 public:
  explicit FrameClock(double window_seconds = 1.0) : window_(window_seconds) {}
  void tick(double dt);
  std::uint64_t frames() const { return frames_; }
  double fps() const { return fps_; }
  void reset();

 private:
  double window_;
  std::uint64_t frames_ = 0;
  std::uint64_t window_frames_ = 0;
  double window_time_ = 0.0;
  double fps_ = 0.0;
};

// The clock the main loop ticks, for code that asks for the frame count or the frame rate.
FrameClock& engine_frame_clock();

}  // namespace eng
