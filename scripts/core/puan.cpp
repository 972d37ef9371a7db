/*
 * Decides when to ask the player for a store rating and shows the request. Finished matches and
 * played minutes are counted into the profile's settings, and dene() reads them through uygun()
 * before it asks. The attempt is recorded and saved before anything appears, so closing the game
 * at the prompt still uses up one of the permitted requests.
 */
#include "scripts/core/puan.h"

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/notification_scheduler.h"
#include "engine/os/os.h"
#include "scripts/ui/dil.h"
#include "scripts/core/guncelleme.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui.h"

namespace {

// Adds one to a whole-number counter of the settings record (missing reads as 0); the new value.
int count_up(Profile& p, const char* key) {
  if (!p.settings.is_object()) p.settings = Profile::default_settings();
  auto it = p.settings.find(key);
  // A missing counter, or one stored as anything but an integer, restarts at 1.
  const int n = (it != p.settings.end() && it->is_number_integer() ? it->get<int>() : 0) + 1;
  p.settings[key] = n;
  return n;
}

}  // namespace

void Puan::mac_bitti(Profile* profile) {
  if (!profile) return;
  count_up(*profile, "puan_mac");
  profile->save();
}

void Puan::dakika(Profile* profile) {
  if (!profile) return;
  // Saves at 5, 10, 15 and so on; if nothing else saves the profile, a run that ends abruptly
  // loses up to four counted minutes.
  if (count_up(*profile, "puan_dk") % 5 == 0) profile->save();
}

bool Puan::uygun(const Json& s, double now) {
  // Missing or non-numeric values read as 0, so a player who was never asked has puan_son 0 and
  // passes the one-week test.
  auto num = [&](const char* k) { return s.is_object() && s.contains(k) && s[k].is_number() ? s[k].get<double>() : 0.0; };
  const bool verdi = s.is_object() && s.contains("puan_verdi") && s["puan_verdi"].is_boolean() &&
                     s["puan_verdi"].get<bool>();
  // With puan_sor 2, the last prompt 8 days ago (691200 s against 604800) and puan_mac 2, the
  // player is due. With puan_sor 3 the answer is false whatever the other counters say.
  if (verdi || num("puan_sor") >= EN_COK || now - num("puan_son") < ARA_SN) return false;
  return num("puan_mac") >= MAC_ESIK || num("puan_dk") >= DK_ESIK;
}

void Puan::dene(Profile* profile, eng::Node* ekran) {
  if (!profile) return;
  // puan_test=1 skips both the counters and the mobile check, but the attempt is still recorded.
  const bool test = eng::UserArgs::get("puan_test") == "1";
  const double now = eng::unix_time();
  if (!test && !uygun(profile->settings, now)) return;
  eng::OS& os = eng::OS::singleton();
  if (!test && !os.is_mobile()) return;
  // From here on the prompt counts as shown, whatever the player does.
  if (!profile->settings.is_object()) profile->settings = Profile::default_settings();
  profile->settings["puan_son"] = now;
  count_up(*profile, "puan_sor");
  profile->save();
  // iOS shows its own review sheet and does not tell whether the player rated, so puan_verdi is
  // not set on this path.
  if (os.has_feature("ios")) {
    eng::StoreReview::request_review();
    return;
  }
  eng::SceneTree* tree = ekran ? ekran->get_tree() : nullptr;
  if (!tree || !tree->get_root()) return;
  auto stars = UI::label("★★★★★", 64, UI::AMBER, true);
  // The button may be pressed long after this call returns, so the callback holds a handle and
  // checks it before touching the profile.
  eng::Ref<Profile> pref = profile;
  UI::iki_dugmeli(tree->get_root(), 60, "OYUNU BEĞENDİN Mİ?",
                  Dil::t("Volkaro'ye puan verip kısa bir yorum yazarsan daha çok kişi bulur, odalar daha çabuk dolar. "
                         "Yalnızca birkaç saniye sürer."),
                  "PUAN VER",
                  [pref] {
                    if (Profile* p = pref.get()) {
                      // Pressing the button is what ends further prompts; whether a rating was
                      // really left is not known here.
                      p->settings["puan_verdi"] = true;
                      p->save();
                    }
                    eng::OS& os = eng::OS::singleton();
                    // The web address is tried when the first one cannot be opened.
                    if (!os.shell_open(Guncelleme::ANDROID_MAGAZA)) os.shell_open(Guncelleme::ANDROID_MAGAZA_WEB);
                  },
                  std::move(stars));
}
