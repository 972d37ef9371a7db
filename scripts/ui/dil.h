#pragma once
// The interface language: which of the two languages is current, translation of texts,
// Turkish-aware upper case, the rendering of texts the servers send, and the suffix of the legal
// pages' links. Every text is written in Turkish and is its own key in the translation tables.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class Profile;

class Dil {
 public:
  using Json = nlohmann::json;

  static inline const std::vector<std::string> DILLER = {"tr", "en"};
  static inline const std::vector<std::pair<std::string, std::string>> ADLAR = {{"tr", "Türkçe"},
                                                                                {"en", "English"}};

  // "tr" or "en": the first two letters of the translation locale, "en" for anything else.
  static std::string kod();
  static bool tr_mi() { return kod() == "tr"; }
  static std::string t(std::string_view s);
  // The start-up language: the saved setting, overridden by the last `dil=` argument, falling
  // back to the device language. Nothing is saved.
  static void baslat(const Profile& profile);
  // The player's choice from the settings screen: stored and saved, then shown at once.
  static void ayarla(Profile& profile, const std::string& d);
  static std::string buyuk(std::string_view s);
  // The text of a server message: the pieces under `alan` + "_k" when there are any, else the
  // plain text under `alan`, translated.
  static std::string sunucu(const Json& d, const std::string& alan = "m");
  static std::string yasal_ek() { return tr_mi() ? "" : "#en"; }

  // The device language reduced to "tr" or "en" (the platform layer reports the locale).
  static std::string cihaz_dili();
};
