/*
 * Formats log entries, prints them and passes errors on to registered hooks. log_at packs its
 * arguments into an entry for log_entry, which writes to stderr and then dispatches to the hooks
 * on the calling thread; info and developer prints go to stdout and reach no hook. One mutex keeps
 * printed lines whole, and another guards the hook list and the state of its slots. Hooks run with
 * neither held, so they can call back into the log.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Error: return "ERROR";
    case ErrorKind::Warning: return "WARNING";
    case ErrorKind::Script: return "SCRIPT";
    case ErrorKind::Shader: return "SHADER";
  }
  return "ERROR";
}

namespace detail {
// Reads an optional alignment, zero flag, width, precision and type, in that order. For "08.3f"
// the fill is '0', the width 8 and the precision 3, so 3.14159 prints as 0003.142.
void apply_format_spec(std::ostream& out, std::string_view spec) {
  std::size_t i = 0;
  bool left = false;
  if (i < spec.size() && (spec[i] == '<' || spec[i] == '>')) left = spec[i++] == '<';
  if (i < spec.size() && spec[i] == '0') {
    // Internal alignment puts the zeros after the sign: -5 with "04d" becomes -005.
    out << std::setfill('0') << std::internal;
    ++i;
  }
  int width = 0;
  while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') width = width * 10 + (spec[i++] - '0');
  int precision = -1;
  if (i < spec.size() && spec[i] == '.') {
    precision = 0;
    ++i;
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') precision = precision * 10 + (spec[i++] - '0');
  }
  const char type = i < spec.size() ? spec[i] : '\0';
  if (left) out << std::left;
  // The caps bound how much padding and how many digits one value can add to a line.
  if (width > 0) out << std::setw(std::min(width, 256));
  if (precision >= 0) out << std::setprecision(std::min(precision, 60));
  switch (type) {
    case 'f': out << std::fixed; break;
    case 'e': out << std::scientific; break;
    case 'x': out << std::hex; break;
    case 'X': out << std::hex << std::uppercase; break;
    default: break;  // 'g', 'd', 's': the stream's defaults
  }
}
}  // namespace detail

namespace {

// Held by shared_ptr, so a dispatch working from its own copy of the list keeps the slot and its
// function alive after removal. id and fn are set before the slot is listed and not changed
// afterwards.
struct HookSlot {
  ErrorHookId id = 0;
  ErrorHook fn;
  bool alive = true;  // guarded by Hooks::mutex
  int in_flight = 0;  // guarded by Hooks::mutex
};

struct Hooks {
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::shared_ptr<HookSlot>> slots;
  ErrorHookId next_id = 1;
};

// Never destroyed: threads may still log while statics are torn down at exit.
Hooks& hooks() {
  static auto* h = new Hooks;
  return *h;
}

std::mutex& print_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::atomic<bool> g_dev_prints{false};

// The hook slot this thread is running, so a hook may log or remove itself.
thread_local HookSlot* t_running_hook = nullptr;
thread_local bool t_dispatching = false;

void write_line(FILE* stream, const std::string& text) {
  // Held over both the write and the flush, so lines from different threads do not mix.
  std::lock_guard lock(print_mutex());
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void dispatch(const ErrorEntry& entry) {
  // An entry logged from inside a hook is still printed but goes to no hook, which would otherwise
  // recurse without end.
  if (t_dispatching) return;
  auto& h = hooks();
  std::vector<std::shared_ptr<HookSlot>> slots;
  {
    std::lock_guard lock(h.mutex);
    if (h.slots.empty()) return;
    // The copy lets hooks run without the list lock, so one of them may add or remove hooks. A
    // hook added meanwhile first sees a later entry.
    slots = h.slots;
  }
  t_dispatching = true;
  for (auto& s : slots) {
    {
      // Checked under the lock that removal takes, so no call starts once removal has begun.
      std::lock_guard lock(h.mutex);
      if (!s->alive) continue;
      ++s->in_flight;
    }
    t_running_hook = s.get();
    try {
      s->fn(entry);
    } catch (...) {
      // A failing hook must not take the logging thread down with it.
    }
    t_running_hook = nullptr;
    std::lock_guard lock(h.mutex);
    if (--s->in_flight == 0) h.idle.notify_all();
  }
  t_dispatching = false;
}

}  // namespace

ErrorHookId add_error_hook(ErrorHook hook) {
  auto& h = hooks();
  auto slot = std::make_shared<HookSlot>();
  slot->fn = std::move(hook);
  std::lock_guard lock(h.mutex);
  slot->id = h.next_id++;
  h.slots.push_back(slot);
  return slot->id;
}

void remove_error_hook(ErrorHookId id) {
  auto& h = hooks();
  std::unique_lock lock(h.mutex);
  auto it = std::find_if(h.slots.begin(), h.slots.end(), [&](auto& s) { return s->id == id; });
  if (it == h.slots.end()) return;
  std::shared_ptr<HookSlot> slot = *it;
  h.slots.erase(it);
  // Dispatches that copied the list before the erase still hold this slot; the flag makes them
  // skip it.
  slot->alive = false;
  // Wait for calls running on other threads; a call on this thread (self-removal) cannot be waited.
  const int own = (t_running_hook == slot.get()) ? 1 : 0;
  h.idle.wait(lock, [&] { return slot->in_flight <= own; });
}

void log_entry(const ErrorEntry& entry) {
  std::string text = std::string(error_kind_name(entry.kind)) + ": " + entry.message + "\n";
  if (!entry.file.empty()) {
    text += "   at: " + (entry.function.empty() ? std::string("?") : entry.function) + " (" + entry.file +
            ":" + std::to_string(entry.line) + ")\n";
  }
  // Printed and flushed before the hooks run, so the text is out even if a hook blocks.
  write_line(stderr, text);
  dispatch(entry);
}

void log_at(const char* file, int line, const char* function, ErrorKind kind, int code,
            std::string message) {
  ErrorEntry e;
  // A std::string must not be built from a null pointer, so null becomes empty; with an empty file
  // log_entry leaves out the "at:" line.
  e.file = file ? file : "";
  e.line = line;
  e.function = function ? function : "";
  e.code = code;
  e.message = std::move(message);
  e.kind = kind;
  log_entry(e);
}

void log_info_text(std::string_view text) {
  std::string line(text);
  line += '\n';
  write_line(stdout, line);
}

void set_dev_prints(bool enabled) { g_dev_prints = enabled; }
bool dev_prints_enabled() { return g_dev_prints.load(std::memory_order_relaxed); }

// Prints regardless of g_dev_prints, which is not consulted here.
void dev_print_text(std::string_view tag, std::string_view text) {
  std::string line = "[";
  line += tag;
  line += "] ";
  line += text;
  line += '\n';
  write_line(stdout, line);
}

}  // namespace eng
