#pragma once
// Bounded polling for the network client tests.
#include <chrono>
#include <thread>

namespace nettest {

// Calls step() until done() holds or `seconds` pass; returns whether done() held.
template <class Step, class Done>
bool poll_until(Step step, Done done, double seconds = 3.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits (without polling anything) for a condition set by a server thread.
template <class Done>
bool wait_for(Done done, double seconds = 3.0) {
  return poll_until([] {}, done, seconds);
}

}  // namespace nettest
