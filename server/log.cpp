/*
 * Writes each event as a UTC-stamped line to standard error and, while one is open, to a log file.
 * One mutex guards the file pointer and keeps lines from different threads apart.
 */
#include "server/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace volkaro::server {
namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
}  // namespace

void log_open(const std::string& path) {
  std::lock_guard lock(g_mutex);
  if (g_file) std::fclose(g_file);
  // Appending keeps earlier lines. If opening fails, the pointer is null and log_line uses
  // standard error alone.
  g_file = std::fopen(path.c_str(), "a");
}

void log_line(std::string_view text) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
  if (g_file) {
    std::fprintf(g_file, "%s %.*s\n", stamp, static_cast<int>(text.size()), text.data());
    std::fflush(g_file);
  }
}

void log_close() {
  std::lock_guard lock(g_mutex);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}

}  // namespace volkaro::server
