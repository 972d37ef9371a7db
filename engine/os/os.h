#pragma once
// Operating-system services the game asks for by name: what system and device it runs on, memory
// figures, the locale, feature flags, the command line, opening a link, vibration, permissions,
// the build's version, and the application's life events (pause, resume, focus, low memory, the
// phone's go-back request), which the event pump reports here.
//
// Tests can make the process look like another system (set_overrides): a phone, a given model,
// memory size or locale. Only the answers change; nothing is done differently underneath.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/signal.h"

namespace eng {

class OS {
 public:
  static OS& singleton();

  // --- the system and the device ----------------------------------------------------------------
  // "Linux", "Windows", "macOS", "Android", "iOS", "FreeBSD" or "Unknown".
  std::string get_name() const;
  // The device's model: the machine's product name on desktops when the system tells it, else
  // "GenericDevice".
  std::string get_model_name() const;
  // Feature flags: "mobile", "pc", "android", "ios", "linux", "windows", "macos", "debug",
  // "release". Unknown names are false.
  bool has_feature(const std::string& feature) const;
  bool is_mobile() const { return has_feature("mobile"); }
  int get_processor_count() const;

  // Bytes of physical memory; -1 when unknown.
  std::int64_t get_physical_memory() const;
  // Bytes the process has allocated and not freed (its heap in use).
  std::int64_t get_static_memory_usage() const;
  // Bytes of video memory in use, as the renderer reports it; 0 without a renderer.
  std::int64_t get_video_memory_usage() const;
  // The renderer installs what it counts.
  void set_video_memory_source(std::function<std::int64_t()> source) { video_memory_ = std::move(source); }

  // The system locale as language[_COUNTRY] ("tr_TR", "en_GB", "de"); "en" when none is set.
  std::string get_locale() const;
  // Its language part ("tr").
  std::string get_locale_language() const;
  // Minutes east of UTC now (UTC+3 is 180).
  int get_time_zone_bias() const;

  // The words after "--" on the command line, as given.
  std::vector<std::string> get_cmdline_user_args() const;
  // The build's version string from the project settings.
  std::string get_version() const;

  // --- doing things -----------------------------------------------------------------------------
  // Opens a link with the desktop's handler (xdg-open), started directly with the link as its one
  // argument, never through a shell; phones use the system's opener. Links url_is_openable refuses
  // (a store's app link on a desktop) give false so the caller can fall back to a web page.
  // True when the handler was started.
  bool shell_open(const std::string& url);
  // The program started for links (tests point it at a recorder).
  void set_url_opener(std::string program) { url_opener_ = std::move(program); }

  // Vibrates the device for `duration_ms` at `amplitude` 0..1. Desktops have nothing to vibrate;
  // every request is remembered (the last 64) so callers can be tested.
  void vibrate_handheld(int duration_ms, float amplitude = 1.0f);
  struct Vibration {
    int duration_ms = 0;
    float amplitude = 0.0f;
  };
  const std::vector<Vibration>& get_vibrations() const { return vibrations_; }

  // Permissions of phone systems ("android.permission.RECORD_AUDIO", ...). This platform asks
  // nobody: every permission is granted, and a request reports its grant through
  // permission_request_completed on the next frame (at once without a scene tree).
  std::vector<std::string> get_granted_permissions() const { return granted_; }
  bool request_permission(const std::string& name);
  Signal<const std::string&, bool> permission_request_completed;

  // --- application events (emitted by the event pump, or by tests) -----------------------------
  Signal<> application_paused;    // going to the background (phones)
  Signal<> application_resumed;   // back in the foreground
  Signal<> focus_in;              // the application's window gained the input focus
  Signal<> focus_out;
  Signal<> low_memory;            // the system asks to free memory
  Signal<> go_back_requested;     // the phone's back button or back gesture
  void notify_paused();
  void notify_resumed();
  void notify_focus(bool in);
  void notify_low_memory();
  // Emits go_back_requested, then asks the main loop to close when quitting on go-back is on.
  void notify_go_back();
  bool is_paused() const { return paused_; }
  // Phones quit on the go-back request unless the game turns it off (the main menu does).
  void set_quit_on_go_back(bool on) { quit_on_go_back_ = on; }
  bool is_quit_on_go_back() const { return quit_on_go_back_; }

  // --- tests ------------------------------------------------------------------------------------
  struct Overrides {
    std::optional<std::string> name;   // "Android" also turns "mobile" on
    std::optional<std::string> model;
    std::optional<std::int64_t> physical_memory;
    std::optional<std::string> locale;
    std::optional<std::string> version;  // the build's version string
  };
  void set_overrides(Overrides o) { overrides_ = std::move(o); }
  // The system name a test asks for through the environment: VOLKARO_TEST_OS=Android makes the
  // process a phone build (touch controls). The game program and the test driver both read it
  // here, so a harness run and a driven instance agree. Nothing happens when it is unset or empty.
  static constexpr const char* TEST_OS_ENV = "VOLKARO_TEST_OS";
  void apply_test_os_env();
  // Forgets overrides, vibrations, the link opener and handlers, and the go-back setting.
  void reset();

 private:
  OS() = default;
  std::string real_name() const;

  Overrides overrides_;
  std::function<std::int64_t()> video_memory_;
  std::string url_opener_ = "xdg-open";
  std::vector<Vibration> vibrations_;
  std::vector<std::string> granted_;
  bool paused_ = false;
  bool quit_on_go_back_ = true;
};

// Whether a link may be handed to the system's opener: an http, https or mailto link (on phones
// also a store app link, market:// or itms-apps://) with no control characters or spaces, not
// starting with '-' (which the opener would read as a switch).
bool url_is_openable(const std::string& url, bool phone = false);

}  // namespace eng
