#include "scripts/puan.h"

#include "scripts/profile.h"

namespace {

// Adds one to a whole-number counter of the settings record (missing reads as 0); the new value.
int count_up(Profile& p, const char* key) {
  if (!p.settings.is_object()) p.settings = Profile::default_settings();
  auto it = p.settings.find(key);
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
  if (count_up(*profile, "puan_dk") % 5 == 0) profile->save();
}

// Stand-in: the prompt dialog and the store links come with the prompt's own unit of work; on a
// desktop system without `puan_test=1` the prompt never shows anyway.
void Puan::dene(Profile*, eng::Node*) {}
