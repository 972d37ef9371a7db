#pragma once
// Bounded polling for the network client tests. The bounds only catch a hang: they follow the
// suite's time-out policy (tests/support/time_limits.h).
#include <chrono>
#include <thread>

#include "tests/support/time_limits.h"

namespace nettest {

// Calls step() until done() holds or `seconds` (stretched by the suite's factor) pass; returns
// whether done() held.
template <class Step, class Done>
bool poll_until(Step step, Done done, double seconds = volkaro::test::limit::answer) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(volkaro::test::scaled(seconds));
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits (without polling anything) for a condition set by a server thread.
template <class Done>
bool wait_for(Done done, double seconds = volkaro::test::limit::answer) {
  return poll_until([] {}, done, seconds);
}

}  // namespace nettest
