/*
 * Reads the factor from the environment once, at first use, and multiplies limits by it.
 */
#include "tests/support/time_limits.h"

#include <cstdlib>

namespace volkaro::test {

double timeout_scale() {
  static const double factor = [] {
    const char* v = std::getenv("VOLKARO_TEST_TIMEOUT_SCALE");
    if (!v || !*v) return 1.0;
    char* end = nullptr;
    const double f = std::strtod(v, &end);
    // "3" gives 3; "abc", "0" and "1000" give 1.
    return (end != v && f > 0.0 && f < 1000.0) ? f : 1.0;
  }();
  return factor;
}

double scaled(double seconds) { return seconds * timeout_scale(); }

}  // namespace volkaro::test
