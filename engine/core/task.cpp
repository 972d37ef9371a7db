#include "engine/core/task.h"

#include <cstdio>
#include <exception>

namespace eng {

void PromiseBase::unhandled_exception() noexcept {
  // Game code does not throw; a library exception that escapes a coroutine ends that coroutine.
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ERROR: exception escaped a coroutine: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ERROR: unknown exception escaped a coroutine\n");
  }
}

}  // namespace eng
