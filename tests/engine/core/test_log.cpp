/*
 * Checks the message formatter, the error hooks and the developer prints. A logging call builds an
 * ErrorEntry and hands it to the registered hooks on the thread that logged, so the hooks here
 * guard shared data with a mutex or an atomic where several threads are involved. Hooks and the
 * developer print switch are global to the process, so a test that sets them must undo it before
 * it ends.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Format, PlaceholdersAndBraces) {
  EXPECT_EQ(eng::format("a {} b {} c", 1, "two"), "a 1 b two c");
  EXPECT_EQ(eng::format("{{}} {}", std::string("x")), "{} x");
  // A placeholder without an argument stays in the text, and on the next line arguments without a
  // placeholder are dropped; neither is an error.
  EXPECT_EQ(eng::format("{} {}", 1), "1 {}");
  EXPECT_EQ(eng::format("none", 1, 2), "none");
  EXPECT_EQ(eng::format("{{literal}}"), "{literal}");
  EXPECT_EQ(eng::format("{}", 2.5), "2.5");
  EXPECT_EQ(eng::format("{:.2f} fps", 59.996), "60.00 fps");
  EXPECT_EQ(eng::format("[{:5}] [{:<4}] [{:03d}]", 42, "ab", 7), "[   42] [ab  ] [007]");
  EXPECT_EQ(eng::format("{:x} {:X} {}", 255, 255, 255), "ff FF 255");  // a spec does not leak on
  EXPECT_EQ(eng::format("{:.3} {:e}", 3.14159, 1500.0), "3.14 1.500000e+03");
  EXPECT_EQ(eng::format("{x} {}", 1), "{x} 1");  // not a placeholder
}

// The hook fills this on the logging thread while the test reads it on its own, hence the mutex.
struct Captured {
  std::mutex mutex;
  std::vector<eng::ErrorEntry> entries;
  std::vector<std::thread::id> threads;
};

TEST(ErrorHook, ReceivesEveryFieldFromAnotherThread) {
  Captured cap;
  auto id = eng::add_error_hook([&](const eng::ErrorEntry& e) {
    std::lock_guard lock(cap.mutex);
    cap.entries.push_back(e);
    cap.threads.push_back(std::this_thread::get_id());
  });
  std::thread::id worker_id;
  int warn_line = 0;
  std::thread t([&] {
    worker_id = std::this_thread::get_id();
    // __LINE__ + 1 is the line of the ENG_WARN call, so that call must stay directly below this
    // one.
    warn_line = __LINE__ + 1;
    ENG_WARN("disk {} is full", "sda");
    ENG_ERROR_CODE(42, "code {}", 42);
    eng::log_at("shader.glsl", 7, "compile", eng::ErrorKind::Shader, 3, "bad shader");
  });
  t.join();
  eng::remove_error_hook(id);
  // No hook is registered by now; if removal failed, this would become a fourth entry and break
  // the size check below.
  ENG_ERROR("after removal");

  std::lock_guard lock(cap.mutex);
  ASSERT_EQ(cap.entries.size(), 3u);
  const auto& w = cap.entries[0];
  EXPECT_EQ(w.kind, eng::ErrorKind::Warning);
  EXPECT_EQ(w.message, "disk sda is full");
  EXPECT_NE(w.file.find("test_log.cpp"), std::string::npos);
  EXPECT_EQ(w.line, warn_line);
  // The macro is used inside a lambda, so the recorded function is the lambda's operator().
  EXPECT_NE(w.function.find("operator()"), std::string::npos);
  EXPECT_EQ(w.code, 0);
  EXPECT_EQ(cap.entries[1].code, 42);
  EXPECT_EQ(cap.entries[1].kind, eng::ErrorKind::Error);
  const auto& s = cap.entries[2];
  EXPECT_EQ(s.kind, eng::ErrorKind::Shader);
  EXPECT_EQ(s.file, "shader.glsl");
  EXPECT_EQ(s.line, 7);
  EXPECT_EQ(s.function, "compile");
  EXPECT_EQ(s.code, 3);
  for (auto tid : cap.threads) EXPECT_EQ(tid, worker_id);  // called on the logging thread
  EXPECT_STREQ(eng::error_kind_name(eng::ErrorKind::Script), "SCRIPT");
}

TEST(ErrorHook, ManyThreadsWhileHooksComeAndGo) {
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  auto keep = eng::add_error_hook([&](const eng::ErrorEntry&) { ++calls; });
  std::vector<std::thread> loggers;
  for (int i = 0; i < 4; ++i)
    loggers.emplace_back([&, i] {
      for (int n = 0; n < 50; ++n) eng::log_at("f", n, "g", eng::ErrorKind::Script, i, "x");
    });
  std::thread churn([&] {
    while (!stop) {
      // The hook holds its own reference to the counter, so the counter can still be read after
      // the hook is gone.
      auto extra = std::make_shared<int>(0);
      auto id = eng::add_error_hook([extra](const eng::ErrorEntry&) { ++*extra; });
      eng::remove_error_hook(id);
      // Once removal returns the hook is neither running nor called again.
      int seen = *extra;
      std::this_thread::yield();
      EXPECT_EQ(*extra, seen);
    }
  });
  for (auto& t : loggers) t.join();
  // Set after the loggers have joined, so that hooks keep being added and removed while entries
  // are still being logged.
  stop = true;
  churn.join();
  eng::remove_error_hook(keep);
  // 4 threads with 50 entries each make 200: the lasting hook misses none and gets none twice,
  // however often the other hook comes and goes.
  EXPECT_EQ(calls.load(), 200);
}

TEST(ErrorHook, HookMayLogAndRemoveItself) {
  int calls = 0;
  // Captured by reference, because the hook needs an id that is known only once add_error_hook has
  // returned.
  eng::ErrorHookId id = 0;
  id = eng::add_error_hook([&](const eng::ErrorEntry&) {
    ++calls;
    ENG_WARN("logged from inside the hook");  // printed, not handed back to hooks
    eng::remove_error_hook(id);
  });
  ENG_ERROR("first");
  ENG_ERROR("second");
  EXPECT_EQ(calls, 1);
}

TEST(DevPrint, PrefixedAndOnlyWhenEnabled) {
  eng::set_dev_prints(false);
  testing::internal::CaptureStdout();
  eng::dev_print("ses", "hidden {}", 1);
  eng::set_dev_prints(true);
  eng::dev_print("ses", "mic {} on", 2);
  eng::log_info("plain {}", "info");
  // Switched off again before the comparison, so that a failed check cannot leave the prints on
  // for later tests.
  eng::set_dev_prints(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ses] mic 2 on\nplain info\n");
}

}  // namespace
