#include "scripts/bildirim.h"

#include "scripts/profile.h"

// Stand-in: the question is recorded as asked; the scheduler that asks the system comes with the
// reminders' own unit of work, and until then nothing is ever ready.
void Bildirim::izin_iste(Profile* profile) {
  if (!ready || !profile) return;
  if (!profile->settings.is_object()) profile->settings = Profile::default_settings();
  auto it = profile->settings.find("bildirim_soruldu");
  if (it != profile->settings.end() && it->is_boolean() && it->get<bool>()) return;
  profile->settings["bildirim_soruldu"] = true;
  profile->save();
}
