#pragma once
// Info, warning and error logs, the error-log hook and developer prints.
//
// Messages use "{}" placeholders filled in order from the arguments (anything with operator<<);
// "{:.2f}", "{:5d}", "{:08x}", "{:<10}" and the like take a small format spec (see apply_format_spec);
// "{{" and "}}" print braces; surplus arguments are ignored and missing ones leave "{}" as it stands.
//     ENG_WARN("cannot open {} ({} bytes)", path, size);
// Info goes to stdout, warnings and errors to stderr, one whole line per entry even from threads.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace eng {

enum class ErrorKind { Error, Warning, Script, Shader };
const char* error_kind_name(ErrorKind kind);  // "ERROR", "WARNING", "SCRIPT", "SHADER"

namespace detail {
// Applies a "{:...}" spec: [<|>][0][width][.precision][f|e|g|x|X|d|s] (all optional).
void apply_format_spec(std::ostream& out, std::string_view spec);

// The end of the placeholder starting at fmt[i] == '{' ("{}" or "{:spec}"), or npos.
inline std::size_t placeholder_end(std::string_view fmt, std::size_t i) {
  if (i + 1 >= fmt.size()) return std::string_view::npos;
  if (fmt[i + 1] == '}') return i + 1;
  if (fmt[i + 1] != ':') return std::string_view::npos;
  return fmt.find('}', i + 2);
}

inline void format_rest(std::ostringstream& out, std::string_view fmt) {
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if ((fmt[i] == '{' || fmt[i] == '}') && i + 1 < fmt.size() && fmt[i + 1] == fmt[i]) ++i;
    out << fmt[i];
  }
}
template <class T, class... Rest>
void format_rest(std::ostringstream& out, std::string_view fmt, const T& first, const Rest&... rest) {
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if ((c == '{' || c == '}') && i + 1 < fmt.size() && fmt[i + 1] == c) {
      out << c;
      ++i;
      continue;
    }
    std::size_t end = c == '{' ? placeholder_end(fmt, i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out << c;
      continue;
    }
    if (end > i + 1) {
      std::ostringstream one;
      apply_format_spec(one, fmt.substr(i + 2, end - i - 2));
      one << first;
      out << one.str();
    } else {
      out << first;
    }
    format_rest(out, fmt.substr(end + 1), rest...);
    return;
  }
}
}  // namespace detail

// "{}"-style formatting (see the top of this file).
template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  std::ostringstream out;
  detail::format_rest(out, fmt, args...);
  return out.str();
}

// One entry of the error log, as the hook sees it. `file` and `function` may be empty.
struct ErrorEntry {
  std::string file;
  int line = 0;
  std::string function;
  int code = 0;  // 0 unless the caller has a specific error code
  std::string message;
  ErrorKind kind = ErrorKind::Error;
};

using ErrorHook = std::function<void(const ErrorEntry&)>;
using ErrorHookId = std::uint64_t;

// Hooks are called, in the order added, on the thread that logged the entry; they may run on several
// threads at once. Entries logged from inside a hook are printed but not handed to hooks again.
// After remove_error_hook returns the hook is not running and will not be called again. A hook may
// remove itself from inside its own call (that call then finishes normally).
ErrorHookId add_error_hook(ErrorHook hook);
void remove_error_hook(ErrorHookId id);

// Prints the entry and hands it to every hook. Any thread.
void log_entry(const ErrorEntry& entry);
void log_at(const char* file, int line, const char* function, ErrorKind kind, int code,
            std::string message);

void log_info_text(std::string_view text);

template <class... Args>
void log_info(std::string_view fmt, const Args&... args) {
  log_info_text(::eng::format(fmt, args...));
}
// Without a source position (the macros below add one).
template <class... Args>
void log_warning(std::string_view fmt, const Args&... args) {
  log_at("", 0, "", ErrorKind::Warning, 0, ::eng::format(fmt, args...));
}
template <class... Args>
void log_error(std::string_view fmt, const Args&... args) {
  log_at("", 0, "", ErrorKind::Error, 0, ::eng::format(fmt, args...));
}

// Developer prints: "[tag] text" on stdout, only while enabled (the `--verbose` / `-v` engine switch,
// see UserArgs::init, or set_dev_prints).
void set_dev_prints(bool enabled);
bool dev_prints_enabled();
void dev_print_text(std::string_view tag, std::string_view text);
template <class... Args>
void dev_print(std::string_view tag, std::string_view fmt, const Args&... args) {
  if (dev_prints_enabled()) dev_print_text(tag, ::eng::format(fmt, args...));
}

}  // namespace eng

#define ENG_WARN(...) \
  ::eng::log_at(__FILE__, __LINE__, __func__, ::eng::ErrorKind::Warning, 0, ::eng::format(__VA_ARGS__))
#define ENG_ERROR(...) \
  ::eng::log_at(__FILE__, __LINE__, __func__, ::eng::ErrorKind::Error, 0, ::eng::format(__VA_ARGS__))
// With an error code.
#define ENG_ERROR_CODE(code, ...) \
  ::eng::log_at(__FILE__, __LINE__, __func__, ::eng::ErrorKind::Error, (code), ::eng::format(__VA_ARGS__))
