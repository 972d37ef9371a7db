#pragma once
// What the benchmark programs share: the build folder they run from and its asset tree, clocks,
// and the median of repeated runs.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The build folder: the programs live in its bench/ folder.
inline std::filesystem::path build_dir() {
  std::error_code ec;
  return std::filesystem::canonical("/proc/self/exe", ec).parent_path().parent_path();
}

// The asset tree beside the bench folder unless VOLKARO_ASSETS names another.
inline void use_build_assets() {
  if (!std::getenv("VOLKARO_ASSETS")) setenv("VOLKARO_ASSETS", (build_dir() / "assets").c_str(), 1);
}

inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
