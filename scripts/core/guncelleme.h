#pragma once
// The update check: on phones, once per launch, asks whether a newer build exists and offers to
// open the place where it can be had. Lives under the tree root and outlives the root scene.
#include <string>

#include "engine/core/node.h"

namespace eng {
class HttpRequest;
}
class Modal;

class Guncelleme : public eng::Node {
 public:
  // Where the game and its store pages live; the one place these addresses are set.
  static constexpr const char* PAKET_ID = "com.quorvex.volkaro";
  static constexpr const char* SITE = "https://volkaro.quorvex.com";
  static constexpr const char* MANIFEST = "https://volkaro.quorvex.com/surum.json";
  static constexpr const char* INDIR = "https://volkaro.quorvex.com/indir/volkaro.apk";
  static constexpr const char* IOS_ARAMA = "https://itunes.apple.com/lookup";
  static constexpr const char* IOS_MAGAZA = "https://apps.apple.com/tr/app/volkaro/id0000000000";
  static constexpr const char* ANDROID_MAGAZA = "market://details?id=com.quorvex.volkaro";
  static constexpr const char* ANDROID_MAGAZA_WEB = "https://play.google.com/store/apps/details?id=com.quorvex.volkaro";
  static constexpr double BEKLEME = 4.0;

  Guncelleme() : eng::Node("Guncelleme") {}

  // True when the dotted version `a` is newer than `b` (parts compared as numbers; a missing part is 0).
  static bool daha_yeni(const std::string& a, const std::string& b);
  // Reads an answer of the version lookup (iOS) or the manifest (Android). Gives the version the
  // prompt offers and its link, or an empty version when there is nothing to offer. A link that is
  // not an https:// address is replaced by the default one.
  struct Teklif {
    std::string surum;
    std::string link;
  };
  static Teklif cevabi_oku(bool ios, int status, const std::string& body, const std::string& calisan);

  // The prompt for a version, on its own layer (60) under the tree root; freed when it closes.
  void goster(const std::string& surum, const std::string& link);
  bool istendi() const { return _istendi; }

  void _enter_tree() override;

 private:
  void _sor();
  bool _ios = false;
  bool _istendi = false;
  bool _basladi = false;
  eng::HttpRequest* _http = nullptr;
};
