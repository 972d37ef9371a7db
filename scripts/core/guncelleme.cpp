/*
 * Looks for a newer version shortly after launch and offers it in a prompt. _enter_tree starts a
 * timer, _sor sends the request for the platform, cevabi_oku turns the answer into an offer, and
 * goster shows it. Failures along the way end quietly without a prompt.
 */
#include "scripts/core/guncelleme.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/core/strings.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/net/http_request.h"
#include "engine/os/os.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"

namespace {

// A part without leading digits also counts as 0, and "12b" as 12.
long part_at(const std::vector<std::string>& parts, std::size_t i) {
  return i < parts.size() ? std::strtol(parts[i].c_str(), nullptr, 10) : 0;
}

bool https_link(const std::string& s) { return s.rfind("https://", 0) == 0 && s.size() > 8; }

}  // namespace

// The first differing part decides: "1.10" beats "1.9" because 10 > 9, while "2.0" and "2" are
// equal and give false.
bool Guncelleme::daha_yeni(const std::string& a, const std::string& b) {
  const auto pa = eng::str::split(a, ".");
  const auto pb = eng::str::split(b, ".");
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const long x = part_at(pa, i);
    const long y = part_at(pb, i);
    if (x != y) return x > y;
  }
  return false;
}

Guncelleme::Teklif Guncelleme::cevabi_oku(bool ios, int status, const std::string& body, const std::string& calisan) {
  if (status != 200) return {};
  // Parsing without exceptions turns malformed text into a discarded value, which fails the object
  // test like any other wrong shape.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return {};
  Teklif t;
  auto text = [](const nlohmann::json& o, const char* k) {
    return o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : std::string();
  };
  if (ios) {
    if (!j.contains("results") || !j["results"].is_array() || j["results"].empty() || !j["results"][0].is_object())
      return {};
    t.surum = text(j["results"][0], "version");
    t.link = text(j["results"][0], "trackViewUrl");
    // The link comes from a downloaded answer: only a secure web address is opened as given.
    if (!https_link(t.link)) t.link = IOS_MAGAZA;
  } else {
    t.surum = text(j, "android");
    t.link = text(j, "android_url");
    if (!https_link(t.link)) t.link = INDIR;
  }
  // An answer without a version, or with one no newer than the running one, gives an empty offer.
  if (t.surum.empty() || !daha_yeni(t.surum, calisan)) return {};
  return t;
}

// _basladi keeps a later re-entry from starting a second check. The test argument works on a
// desktop too and shows the prompt without any request.
void Guncelleme::_enter_tree() {
  if (_basladi) return;
  _basladi = true;
  const bool test = eng::UserArgs::get("guncelleme_test") == "1";
  eng::OS& os = eng::OS::singleton();
  _ios = os.has_feature("ios");
  if (!test && !os.is_mobile()) return;
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  tree->create_timer(BEKLEME)->timeout.connect(this, [this, test] {
    if (test)
      goster("9.9.9", IOS_MAGAZA);
    else
      _sor();
  });
}

void Guncelleme::_sor() {
  auto http = std::make_unique<eng::HttpRequest>();
  http->set_timeout(10.0);
  _http = add_child(std::move(http));
  // The time in the address makes it differ from earlier requests, so a cached answer is not
  // matched.
  const std::string t = std::to_string(static_cast<long long>(eng::unix_time()));
  const std::string url = _ios ? std::string(IOS_ARAMA) + "?bundleId=" + PAKET_ID + "&country=tr&t=" + t
                               : std::string(MANIFEST) + "?t=" + t;
  _http->request_completed.connect(this, [this](int result, int status, std::vector<std::string>, std::string body) {
    if (result != 0) return;
    const Teklif tk = cevabi_oku(_ios, status, body, eng::OS::singleton().get_version());
    if (!tk.surum.empty()) goster(tk.surum, tk.link);
  });
  // True once the request has started, whatever the answer turns out to be.
  _istendi = _http->request(url) == eng::NetError::OK;
}

void Guncelleme::goster(const std::string& surum, const std::string& link) {
  eng::SceneTree* tree = get_tree();
  if (!tree || !tree->get_root()) return;
  std::string text = Dil::t("Volkaro'nün yeni sürümü (%s) hazır. Yeni özellikler ve düzeltmeler için oyunu güncelle.");
  // The version goes in after translation, so each language can place it where it likes.
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, surum);
  // The link is captured by value, since the button is pressed after this method has returned.
  UI::iki_dugmeli(tree->get_root(), 60, "GÜNCELLEME VAR", text, "GÜNCELLE",
                  [link] { eng::OS::singleton().shell_open(link); });
}
