#include "engine/core/task.h"

#include <exception>

#include "engine/core/log.h"

namespace eng {

void PromiseBase::unhandled_exception() noexcept {
  // Game code does not throw; a library exception that escapes a coroutine ends that coroutine.
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    ENG_ERROR("exception escaped a coroutine: {}", e.what());
  } catch (...) {
    ENG_ERROR("unknown exception escaped a coroutine");
  }
}

}  // namespace eng
