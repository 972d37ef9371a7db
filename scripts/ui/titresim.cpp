/*
 * Sends named pulses and a two-part ring to the device's vibrator unless the profile's setting is
 * off. vur and zil share son_ms_ and son_guc_, the time and strength of the last recorded pulse,
 * which vur reads to drop a weaker one that follows too closely. The clock and the profile lookup
 * can both be replaced.
 */
#include "scripts/ui/titresim.h"

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/os/os.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"

const std::vector<Titresim::Tip>& Titresim::TIPLER() {
  static const std::vector<Tip> t = {{"hafif", 12, 0.25f}, {"orta", 35, 0.55f}, {"guclu", 90, 1.0f}};
  return t;
}

std::uint64_t Titresim::_simdi() { return saat ? saat() : eng::ticks_msec(); }

void Titresim::_sifirla() {
  son_ms_ = -1000;
  son_guc_ = 0.0f;
}

bool Titresim::acik() {
  const Profile* p = nullptr;
  if (profil) {
    p = profil();
  } else if (eng::SceneTree* tree = eng::SceneTree::current()) {
    if (auto* m = dynamic_cast<Main*>(tree->get_current_scene())) p = m->profile.get();
  }
  if (!p || !p->settings.is_object()) return true;
  auto it = p->settings.find("titresim");
  if (it == p->settings.end() || !it->is_boolean()) return true;
  return it->get<bool>();
}

void Titresim::vur(const std::string& tip) {
  // An unknown name keeps the first row, hafif.
  const Tip* t = &TIPLER().front();
  for (const auto& row : TIPLER())
    if (row.ad == tip) t = &row;
  const auto now = static_cast<std::int64_t>(_simdi());
  // A light pulse never cuts short a stronger one.
  if (now - son_ms_ < static_cast<std::int64_t>(ARA_MS) && t->guc < son_guc_) return;
  if (!acik()) return;
  // Recorded only after the setting allows it, so a muted pulse never holds back a later one.
  son_ms_ = now;
  son_guc_ = t->guc;
  eng::OS::singleton().vibrate_handheld(t->ms, t->guc);
}

void Titresim::zil() {
  if (!acik()) return;
  son_ms_ = static_cast<std::int64_t>(_simdi());
  son_guc_ = 1.0f;
  eng::OS::singleton().vibrate_handheld(ZIL_MS, ZIL_GUC);
  eng::SceneTree* tree = eng::SceneTree::current();
  if (!tree) return;
  tree->create_timer(ZIL_ARA)->timeout.connect([] {
    // The setting is read again when the timer fires, so switching it off in between silences the
    // second buzz.
    if (acik()) eng::OS::singleton().vibrate_handheld(ZIL_MS, ZIL_GUC);
  });
}
