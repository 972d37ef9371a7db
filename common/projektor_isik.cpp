#include "common/projektor_isik.h"

#include <algorithm>
#include <cmath>

namespace volkaro::projektor {

std::array<Parametre, KULELER> isiklar(std::int64_t tohum) {
  // The linear congruential generator with the Numerical Recipes constants, in exact integers:
  // every client and the server must draw the very same sixteen values.
  std::uint64_t s = static_cast<std::uint64_t>(tohum) & 0xFFFFFFFFull;
  if (s == 0) s = 1;
  auto draw = [&s] {
    s = (s * 1664525ull + 1013904223ull) & 0xFFFFFFFFull;
    return static_cast<double>(s) / 4294967296.0;
  };
  std::array<Parametre, KULELER> out{};
  for (auto& p : out) {
    const double a = draw(), b = draw(), c = draw(), d = draw();
    // 6.283, not 2*pi: the paths are defined with this factor.
    p = {0.13 + 0.07 * a, 0.17 + 0.08 * b, 6.283 * c, 6.283 * d};
  }
  return out;
}

double tau(double gecen_ms, bool zor) {
  const double t = gecen_ms / 1000.0;
  return zor ? 1.15 * t + t * t / 170.0 : t + t * t / 220.0;
}

Nokta isik_merkez(const Parametre& p, double gecen_ms, bool zor) {
  const double tt = tau(gecen_ms, zor);
  // The amplitudes keep a centre 1.5 m inside the yard's walls.
  const double ax = (X1 - X0) / 2.0 - 1.5, az = (Z1 - Z0) / 2.0 - 1.5;
  return {MERKEZ_X + ax * std::sin(p[0] * tt + p[2]), MERKEZ_Z + az * std::sin(p[1] * tt + p[3])};
}

int aktif_isik(double gecen_ms, int n, bool zor) {
  int k = 0;
  if (zor)
    k = gecen_ms < 25000.0 ? 3 : 4;
  else
    k = gecen_ms < 35000.0 ? 2 : (gecen_ms < 70000.0 ? 3 : 4);
  if (n <= 3) --k;
  return std::clamp(k, 1, 4);
}

int siperde(Nokta p) {
  for (int i = 0; i < SIPER_SAYISI; ++i) {
    const double dx = p.x - SIPERLER[i].x, dz = p.z - SIPERLER[i].z;
    // Inclusive, with room for a point carried in single precision (the game's positions are
    // floats): 10 micrometres, far below the 0.01 m the position stream is rounded to.
    if (std::sqrt(dx * dx + dz * dz) <= SIPER_R + 1e-5) return i;
  }
  return -1;
}

Nokta giris_yeri(int n) {
  if (n < 0) n = 0;
  return {25.2 + 1.3 * (n / 4), -2.25 + 1.5 * (n % 4)};
}

}  // namespace volkaro::projektor
