// The developer harness's small rules (see main_harness.h).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/strings.h"
#include "scripts/core/main_harness.h"

namespace harness {

// The fallback applies only when the key is absent. A value that is present but unusable, such as
// "abc" or an empty string, gives 0.0 instead.
double sayi(const Args& a, const std::string& key, double fallback) {
  const auto it = a.find(key);
  if (it == a.end()) return fallback;
  const std::string t = eng::str::trim(it->second);
  double v = 0.0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // std::from_chars does not accept a leading plus, so it is skipped here and "+5" reads as 5.
  if (first != last && *first == '+') ++first;
  const auto [p, ec] = std::from_chars(first, last, v);
  // Requiring p to reach last rejects trailing text such as "12abc". The finite check is needed
  // because from_chars also parses "inf" and "nan".
  if (ec != std::errc() || p != last || !std::isfinite(v)) return 0.0;
  return v;
}

int tam(const Args& a, const std::string& key, int fallback) {
  const double v = sayi(a, key, fallback);
  // Converting an out-of-range double to int is undefined, so the clamp must come before the cast.
  // The cast drops the fraction: 2.9 becomes 2.
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

std::string metin(const Args& a, const std::string& key, const std::string& fallback) {
  const auto it = a.find(key);
  return it == a.end() ? fallback : it->second;
}

std::optional<std::string> resim_yolu(const std::string& path, const std::string& user_dir) {
  if (path.size() <= 4 || !eng::str::ends_with(path, ".png")) return std::nullopt;
  // Whole path parts are compared, so "a/../b.png" is refused while "a..b.png" passes.
  for (const auto& part : eng::str::split(path, "/"))
    if (part == "..") return std::nullopt;
  if (path.front() == '/') return path;
  if (user_dir.empty()) return std::nullopt;
  return user_dir + (eng::str::ends_with(user_dir, "/") ? "" : "/") + path;
}

// Characters outside a-z, 0-9 and underscore are dropped, not replaced or lowercased: "Oda-2"
// becomes "da2". The result can be empty.
std::string guvenli_ad(std::string_view s) {
  std::string out;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out += c;
  return out;
}

std::string resim_adi(const std::string& folder, int n, const std::string& name) {
  char num[16];
  std::snprintf(num, sizeof num, "%02d", n);
  return folder + "/" + num + "_" + name + ".png";
}

std::string bitti_adi(double t) {
  char buf[32];
  // The width of 4 counts the point and the decimal, so 3.5 gives "bitti_03.5".
  std::snprintf(buf, sizeof buf, "bitti_%04.1f", t);
  return buf;
}

std::string aralik(const std::vector<std::int64_t>& times) {
  int bins[4] = {0, 0, 0, 0};
  std::int64_t en = 0;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const std::int64_t d = times[i] - times[i - 1];
    en = std::max(en, d);
    // Gaps of 25 and 70 both fall in the second bin and 200 in the third. Times 0, 16, 86, 300
    // have gaps 16, 70, 214, giving counts 1, 1, 0, 1 and en 214.
    bins[d < 25 ? 0 : d <= 70 ? 1 : d <= 200 ? 2 : 3]++;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "<25:%d 25-70:%d 70-200:%d >200:%d en:%lld", bins[0], bins[1], bins[2], bins[3],
                static_cast<long long>(en));
  return buf;
}

}  // namespace harness
