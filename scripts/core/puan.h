#pragma once
// The rating prompt: after a couple of matches or a while of play it asks, at most three times and
// at most once a week, for a rating in the store. Its counters live in the profile's settings.
#include <nlohmann/json.hpp>

namespace eng {
class Node;
}
class Profile;

class Puan {
 public:
  using Json = nlohmann::json;
  Puan() = delete;
  static constexpr int MAC_ESIK = 2;
  static constexpr int DK_ESIK = 20;
  static constexpr double ARA_SN = 7 * 24 * 3600.0;
  static constexpr int EN_COK = 3;

  // Counts a finished match ("puan_mac") and saves the profile.
  static void mac_bitti(Profile* profile);
  // Counts a played minute ("puan_dk"); saved every fifth minute.
  static void dakika(Profile* profile);
  // The counters in `settings` make the player due for a prompt at Unix time `now`.
  static bool uygun(const nlohmann::json& settings, double now);
  // Tries the prompt; `ekran` is any node in the scene tree.
  static void dene(Profile* profile, eng::Node* ekran);
};
