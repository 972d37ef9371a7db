#pragma once
// π, once for the whole project, in the precision of the caller's arithmetic: eng::PI<float>,
// eng::PI<> (double).
#include <numbers>

namespace eng {

template <class T = double>
inline constexpr T PI = std::numbers::pi_v<T>;

}  // namespace eng
