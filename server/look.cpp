/*
 * Checks looks and emote ids, through the catalog when VOLKARO_HAVE_CATALOG is defined and
 * otherwise by type and size limits alone.
 */
#include "server/look.h"

#include <algorithm>

#ifdef VOLKARO_HAVE_CATALOG
#include "common/catalog.h"
#endif

namespace volkaro::server {

#ifdef VOLKARO_HAVE_CATALOG
nlohmann::json sanitize_look(const nlohmann::json& look) { return Catalog::sanitize(look); }
nlohmann::json random_look(const std::function<uint32_t()>& rng) { return Catalog::random_look(rng); }
bool known_emote(std::string_view e) { return Catalog::has("hareket", e); }
#else
// Without the catalog: keep short string and small integer values only.
nlohmann::json sanitize_look(const nlohmann::json& look) {
  nlohmann::json out = nlohmann::json::object();
  if (!look.is_object()) return out;
  int n = 0;
  // Skipped entries count towards n too, so at most eleven are examined however many the client
  // sent.
  for (auto it = look.begin(); it != look.end() && n < 11; ++it, ++n) {
    if (it.key().size() > 16) continue;
    if (it->is_string() && it->get_ref<const std::string&>().size() <= 32) out[it.key()] = *it;
    // Integers out of range are clamped, not dropped: -3 is stored as 0 and 100 as 64.
    if (it->is_number_integer()) out[it.key()] = std::clamp<int64_t>(it->get<int64_t>(), 0, 64);
  }
  return out;
}
nlohmann::json random_look(const std::function<uint32_t()>&) { return nlohmann::json::object(); }
bool known_emote(std::string_view e) { return !e.empty() && e.size() <= 32; }
#endif

}  // namespace volkaro::server
