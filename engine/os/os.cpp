/*
 * Answers questions about the system from test overrides first, where one is set, and otherwise
 * from the C library, the environment or the build's macros. Feature flags for platforms derive
 * from the reported name, so overriding the name changes them together. Actions such as opening
 * links depend on the real build instead. Application events arrive through the notify methods,
 * which update the state they own and emit the matching signal.
 */
#include "engine/os/os.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator holds (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

#if defined(__ANDROID__) || (defined(__APPLE__) && TARGET_OS_IPHONE)
#define VOLKARO_PHONE_BUILD 1
#else
#define VOLKARO_PHONE_BUILD 0
#endif

#include <SDL.h>
#include "engine/core/strings.h"

extern char** environ;

namespace eng {

namespace {

constexpr bool kPhoneBuild = VOLKARO_PHONE_BUILD != 0;

// The predicate takes unsigned char because std::isspace is undefined for negative values, which
// plain char can hold for non-ASCII bytes.
std::string trim(std::string s) {
  auto sp = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && sp(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && sp(s[i])) ++i;
  return s.substr(i);
}

std::string lower(std::string s) { return eng::str::to_lower_ascii(s); }

// "tr_TR.UTF-8@euro" → "tr_TR"; "C" and "POSIX" name no language.
std::string normalise_locale(std::string v) {
  // With no '.' or '@', find_first_of gives npos and substr keeps the whole string.
  v = v.substr(0, v.find_first_of(".@"));
  if (v.empty() || v == "C" || v == "POSIX") return {};
  // Callers split on '_' alone, so "en-GB" has to become "en_GB".
  std::replace(v.begin(), v.end(), '-', '_');
  return v;
}

}  // namespace

OS& OS::singleton() {
  static OS os;
  return os;
}

void OS::apply_test_os_env() {
  const char* os = std::getenv(TEST_OS_ENV);
  if (!os || !*os) return;
  // Starts from the current overrides, so a model or locale already set survives and only the name
  // changes.
  Overrides o = overrides_;
  o.name = os;
  set_overrides(std::move(o));
}

// Every listener on these signals is dropped, not just those of tests, so code that still needs
// the events must connect again. The video memory source goes too, and usage reads 0 until one is
// installed.
void OS::reset() {
  overrides_ = {};
  url_opener_ = "xdg-open";
  vibrations_.clear();
  granted_.clear();
  paused_ = false;
  quit_on_go_back_ = true;
  video_memory_ = nullptr;
  for (Signal<>* s : {&application_paused, &application_resumed, &focus_in, &focus_out, &low_memory,
                      &go_back_requested})
    s->disconnect_all();
  permission_request_completed.disconnect_all();
}

// --- the system and the device ------------------------------------------------------------------

std::string OS::real_name() const {
#if defined(__ANDROID__)
  return "Android";
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
  return "iOS";
#else
  return "macOS";
#endif
#elif defined(_WIN32)
  return "Windows";
#elif defined(__linux__)
  return "Linux";
#elif defined(__FreeBSD__)
  return "FreeBSD";
#else
  return "Unknown";
#endif
}

std::string OS::get_name() const { return overrides_.name ? *overrides_.name : real_name(); }

std::string OS::get_model_name() const {
  if (overrides_.model) return *overrides_.model;
  // Linux exposes the firmware's product name here; a missing file or blank line falls through to
  // the generic name.
  std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
  std::string line;
  if (in && std::getline(in, line)) {
    line = trim(line);
    if (!line.empty()) return line;
  }
  return "GenericDevice";
}

bool OS::has_feature(const std::string& feature) const {
  const std::string name = get_name();
  // Goes by the reported name, so an "Android" override gives mobile true and pc false on a
  // desktop. The debug and release flags ignore overrides and follow NDEBUG.
  const bool mobile = name == "Android" || name == "iOS";
  if (feature == "mobile") return mobile;
  if (feature == "pc") return !mobile;
  if (feature == "android") return name == "Android";
  if (feature == "ios") return name == "iOS";
  if (feature == "linux") return name == "Linux";
  if (feature == "windows") return name == "Windows";
  if (feature == "macos") return name == "macOS";
#ifdef NDEBUG
  if (feature == "release") return true;
#else
  if (feature == "debug") return true;
#endif
  return false;
}

int OS::get_processor_count() const {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it can't tell; callers get at least 1.
  return n ? static_cast<int>(n) : 1;
}

std::int64_t OS::get_physical_memory() const {
  if (overrides_.physical_memory) return *overrides_.physical_memory;
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return -1;
  // Widened before multiplying, so the product can't overflow where long is 32 bits.
  return static_cast<std::int64_t>(pages) * size;
}

std::int64_t OS::get_static_memory_usage() const {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's allocator stands in for malloc's (whose figures then stay at zero)
  // and keeps its own count.
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 mi = mallinfo2();
  // uordblks counts bytes in use inside malloc's arenas; large blocks mapped on their own appear
  // only in hblkhd, so both are needed.
  return static_cast<std::int64_t>(mi.uordblks + mi.hblkhd);
#endif
}

std::int64_t OS::get_video_memory_usage() const { return video_memory_ ? video_memory_() : 0; }

std::string OS::get_locale() const {
  if (overrides_.locale) return *overrides_.locale;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string l = normalise_locale(v);
    // LC_ALL=C stops the search and yields "en" even if LANG is tr_TR.UTF-8. LC_ALL=de_DE.UTF-8
    // returns "de_DE" at once.
    if (!l.empty()) return l;
    // A set but empty-language LC_ALL (C) still decides.
    if (std::string(var) == "LC_ALL") break;
  }
  return "en";
}

std::string OS::get_locale_language() const {
  std::string l = get_locale();
  // "tr_TR" gives "tr"; a locale without '_' is used whole, since substr accepts npos as a length.
  return lower(l.substr(0, l.find('_')));
}

int OS::get_time_zone_bias() const { return timezone_bias_minutes(); }

std::vector<std::string> OS::get_cmdline_user_args() const { return UserArgs::raw_user_args(); }

std::string OS::get_version() const {
  if (overrides_.version) return *overrides_.version;
#ifdef VOLKARO_VERSION
  return VOLKARO_VERSION;
#else
  return "?";
#endif
}

// --- doing things ---------------------------------------------------------------------------------

bool url_is_openable(const std::string& url, bool phone) {
  if (url.empty() || url.front() == '-') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  const std::string l = lower(url);
  auto has_scheme = [&](const std::string& scheme) { return l.rfind(scheme, 0) == 0 && l.size() > scheme.size(); };
  for (const char* scheme : {"http://", "https://", "mailto:"})
    if (has_scheme(scheme)) return true;
  // Phones hand store links to their store app.
  if (phone)
    for (const char* scheme : {"market://", "itms-apps://"})
      if (has_scheme(scheme)) return true;
  return false;
}

bool OS::shell_open(const std::string& url) {
  if (!url_is_openable(url, kPhoneBuild)) {
    log_warning("shell_open: not opening {}", url.substr(0, 200));
    return false;
  }
#if VOLKARO_PHONE_BUILD
  // The system's own opener (an intent on Android, the application opener on iOS).
  return SDL_OpenURL(url.c_str()) == 0;
#endif
  // The link is one argument of the program itself: no shell ever reads it.
  std::vector<char*> argv = {const_cast<char*>(url_opener_.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int err = posix_spawnp(&pid, url_opener_.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself rather than setting errno. Zero means the child
  // was started, not that the link was shown.
  if (err != 0) {
    log_warning("shell_open: cannot start {}", url_opener_);
    return false;
  }
  // Reap the handler whenever it ends, without holding up the frame.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt waitpid before the child ends, so EINTR means wait again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void OS::vibrate_handheld(int duration_ms, float amplitude) {
  if (duration_ms <= 0) return;
  // Drops the oldest entry first, which holds the list at 64.
  if (vibrations_.size() >= 64) vibrations_.erase(vibrations_.begin());
  vibrations_.push_back(Vibration{duration_ms, std::clamp(amplitude, 0.0f, 1.0f)});
}

bool OS::request_permission(const std::string& name) {
  if (name.empty()) return false;
  // A name is listed once however often it is requested, but each request still reports its
  // result.
  if (std::find(granted_.begin(), granted_.end(), name) == granted_.end()) granted_.push_back(name);
  if (SceneTree* t = SceneTree::current())
    t->call_deferred([name] { OS::singleton().permission_request_completed.emit(name, true); });
  else
    permission_request_completed.emit(name, true);
  return true;
}

// --- application events ---------------------------------------------------------------------------

void OS::notify_paused() {
  // State changes before the signal, so handlers calling is_paused see the new value.
  paused_ = true;
  application_paused.emit();
}

void OS::notify_resumed() {
  paused_ = false;
  application_resumed.emit();
}

void OS::notify_focus(bool in) { (in ? focus_in : focus_out).emit(); }

void OS::notify_low_memory() { low_memory.emit(); }

void OS::notify_go_back() {
  go_back_requested.emit();
  // Read after the emission, so a handler can still call set_quit_on_go_back(false) and keep the
  // game running for this very request.
  if (quit_on_go_back_) {
    if (MainLoop* loop = MainLoop::instance()) loop->request_close();
  }
}

}  // namespace eng
