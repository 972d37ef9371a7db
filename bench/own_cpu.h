#pragma once
// How much of a thread's CPU time is our own code rather than the GL driver's.
//
// A CPU-time timer of the calling thread (timer_create on CLOCK_THREAD_CPUTIME_ID, its signal
// sent to that thread only) interrupts it at every expiry of its own CPU time, and the handler
// walks the interrupted stack: when any frame lies in a library of the GL stack (the loader, the
// dispatch layer, the driver and its compiler, from /proc/self/maps when sampling starts) the
// sample was taken inside a GL call, and is the driver's — the C library's locks, copies and
// system calls it makes included, and kernel time with them, since the signal lands on the
// return to user space; otherwise the sample is ours. The kernel checks CPU timers on its
// scheduler tick, so samples come at most once a tick: measure a second or more of CPU.
//
// A software driver runs code it compiled itself (its vertex and fragment programs) on the calling
// thread, from anonymous executable memory that no library maps and that the stack walk cannot
// leave; a sample whose interrupted instruction lies outside every mapped file's code is that
// code, and counts as the driver's too.
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class OwnCpu {
 public:
  // Samples the calling thread from now on, with the GL stack's libraries as they are loaded now.
  void start() {
    ranges() = code_ranges(true);
    files() = code_ranges(false);
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder now, not inside the first signal
    own_count() = 0;
    gl_count() = 0;
    struct sigaction sa {};
    sa.sa_sigaction = &OwnCpu::on_sample;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    sigevent sev{};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = SIGPROF;
    sev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &sev, &timer_) != 0) return;
    itimerspec it{};
    it.it_interval.tv_nsec = 250'000;  // rounded up to the tick by the kernel
    it.it_value = it.it_interval;
    timer_settime(timer_, 0, &it, nullptr);
    running_ = true;
  }
  void stop() {
    if (!running_) return;
    timer_delete(timer_);
    signal(SIGPROF, SIG_IGN);
    running_ = false;
  }
  // The share of samples outside the GL stack (1 when nothing was sampled: no driver to subtract).
  double own_share() const {
    const long long own = own_count(), gl = gl_count();
    return own + gl > 0 ? static_cast<double>(own) / static_cast<double>(own + gl) : 1.0;
  }
  long long samples() const { return own_count() + gl_count(); }

 private:
  using Range = std::pair<std::uintptr_t, std::uintptr_t>;

  static std::vector<Range>& ranges() {
    static std::vector<Range> r;
    return r;
  }
  // Every executable mapping of a file (and the kernel's vDSO), GL stack or not.
  static std::vector<Range>& files() {
    static std::vector<Range> r;
    return r;
  }
  static long long& own_count() {
    static long long n = 0;
    return n;
  }
  static long long& gl_count() {
    static long long n = 0;
    return n;
  }

  // Executable mappings of the GL stack: the loader and dispatch (libGL, libEGL, libGLX, libOpenGL,
  // libglapi, epoxy), the drivers (…/dri/…, gallium, nvidia), their compilers (LLVM) and the
  // window-system libraries they call into.
  static std::vector<Range> code_ranges(bool gl_only) {
    static const char* const kStack[] = {"/dri/",     "libGL",  "libEGL",      "libOpenGL", "libglapi", "libepoxy",
                                         "libgallium", "LLVM",  "libnvidia",   "libdrm",    "libX11",   "libxcb",
                                         "libxshmfence", "libvulkan", "libgbm", "libwayland"};
    std::vector<Range> out;
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long lo = 0, hi = 0;
      char perms[8] = {0};
      if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) != 3 || perms[2] != 'x') continue;
      const char* path = std::strchr(line, '/');
      if (!gl_only && (path || std::strstr(line, "[vdso]"))) {
        out.emplace_back(lo, hi);
        continue;
      }
      if (!path) continue;
      for (const char* k : kStack)
        if (std::strstr(path, k)) {
          out.emplace_back(lo, hi);
          break;
        }
    }
    std::fclose(f);
    std::sort(out.begin(), out.end());
    return out;
  }

  static bool in(const std::vector<Range>& r, std::uintptr_t pc) {
    auto it = std::upper_bound(r.begin(), r.end(), Range{pc, UINTPTR_MAX});
    return it != r.begin() && pc < std::prev(it)->second;
  }

  static bool in_gl(std::uintptr_t pc) { return in(ranges(), pc); }

  static void on_sample(int, siginfo_t*, void* context) {
    bool gl = false;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    gl = !in(files(), pc);  // the driver's own compiled code
#elif defined(__aarch64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    gl = !in(files(), static_cast<std::uintptr_t>(uc->uc_mcontext.pc));
#else
    (void)context;
#endif
    void* frames[64];
    const int n = gl ? 0 : backtrace(frames, 64);
    for (int i = 0; i < n && !gl; ++i) gl = in_gl(reinterpret_cast<std::uintptr_t>(frames[i]));
    ++(gl ? gl_count() : own_count());
  }

  timer_t timer_{};
  bool running_ = false;
};

}  // namespace bench
