/*
 * Plans reminders when the player leaves and withdraws them on return. On a phone with a
 * scheduler, _enter_tree connects the signals and starts initialisation; until that completes and
 * sets ready, planla, geri_cek and izin_iste do nothing. Pausing or closing leads to planla, which
 * clears the old reminders and schedules what plan computes, and resuming leads to geri_cek.
 */
#include "scripts/core/bildirim.h"

#include "engine/core/main_loop.h"
#include "engine/core/time.h"
#include "engine/os/os.h"
#include "scripts/core/profile.h"

// plan picks entries modulo 8, so a change in the number of texts must be made there too.
const std::array<std::pair<const char*, const char*>, 8> Bildirim::METINLER = {{
    {"Hat seni bekliyor \u260E\uFE0F", "Arkadaşlarını topla, Kim Kim'de karşındakinin kim olduğunu bul!"},
    {"Gardiyan devriyede 🔦", "Bu akşam kaçış planı kurmaya ne dersin? Bir oda kur, ekibini çağır."},
    {"Aranızda bir yalancı var 🎩", "Oda kur, kodu arkadaşlarına at, kimin yalan söylediğini bul."},
    {"Günlük görevlerin yenilendi 💎", "Gel, görevleri bitir, elmasları topla."},
    {"Işıklar sönmeden bir maç daha? 🌙", "Arkadaşlarınla sesli konuş, telefonu kap, oyunu kazan."},
    {"Ekibini topla 👥", "Volkaro arkadaşlarla daha eğlenceli: oda kur ve davet et."},
    {"Rulet masası hazır 🎲", "Şansına güveniyor musun? Gel bir el oyna."},
    {"Kim aradı? 📞", "Sesini tanıyan kazanır. Kim Kim'de bugün kaç kişiyi bilirsin?"},
}};

std::vector<eng::NotificationRecord> Bildirim::plan(std::int64_t now, int bias_dk) {
  constexpr std::int64_t DAY = 86400;
  // Works in local seconds; the double modulo keeps the start of the day right for negative times
  // as well. Leaving at 10:00 UTC with an offset of 180 is 13:00 local: today's 13:00 has delay 0
  // and is dropped, 20:30 has 27000 s, and five reminders result.
  const std::int64_t local = now + static_cast<std::int64_t>(bias_dk) * 60;
  const std::int64_t day_start = local - (((local % DAY) + DAY) % DAY);
  // The rotation follows the UTC day, so the first text changes at UTC midnight, not at local
  // midnight.
  const int rotation = static_cast<int>(((now / DAY) % 8 + 8) % 8);
  std::vector<eng::NotificationRecord> out;
  int n = 0;
  for (int g = 0; g < GUN; ++g) {
    for (int at : SAATLER) {
      const std::int64_t delay = day_start + g * DAY + at - local;
      // A skipped time does not advance n, so ids and texts continue without gaps.
      if (delay < EN_AZ_SN) continue;
      const auto& [title, text] = METINLER[(rotation + n) % 8];
      out.push_back({ID_BAS + n, KANAL, title, text, IKON, static_cast<int>(delay)});
      ++n;
    }
  }
  return out;
}

void Bildirim::_enter_tree() {
  set_process_mode(eng::ProcessMode::ALWAYS);
  if (zamanlayici || !eng::OS::singleton().is_mobile() || !eng::NotificationScheduler::is_available()) return;
  zamanlayici = make_child<eng::NotificationScheduler>();
  // Connected before initialize is called, so the completion cannot be missed. Reminders left by
  // an earlier run are withdrawn there.
  zamanlayici->initialization_completed.connect(this, [this] {
    ready = true;
    if (eng::OS::singleton().has_feature("android"))
      zamanlayici->create_notification_channel(
          {KANAL, "Hatırlatmalar", "Oyuna dönmen için günde en çok 2 hatırlatma"});
    geri_cek();
  });
  eng::OS& os = eng::OS::singleton();
  os.application_paused.connect(this, [this] { planla(); });
  os.application_resumed.connect(this, [this] { geri_cek(); });
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->close_requested.connect(this, [this] { planla(); });
  zamanlayici->initialize();
}

void Bildirim::_exit_tree() {
  eng::OS& os = eng::OS::singleton();
  os.application_paused.disconnect_owner(this);
  os.application_resumed.disconnect_owner(this);
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->close_requested.disconnect_owner(this);
}

void Bildirim::geri_cek() {
  if (!ready || !zamanlayici) return;
  // Cancels the whole range, 700 to 705, whether or not each id was scheduled; it has to cover
  // every id plan can give.
  for (int id = ID_BAS; id < ID_BAS + GUN * static_cast<int>(SAATLER.size()); ++id) zamanlayici->cancel(id);
  zamanlayici->set_badge_count(0);
}

void Bildirim::planla() {
  if (!ready || !zamanlayici || !zamanlayici->has_post_notifications_permission()) return;
  // A new plan may be shorter than the last, so old entries are cleared first.
  geri_cek();
  int bias = eng::OS::singleton().get_time_zone_bias();
  const auto now = static_cast<std::int64_t>(eng::unix_time());
  for (const auto& r : plan(now, bias)) zamanlayici->schedule(r);
}

void Bildirim::izin_iste(Profile* profile) {
  if (!ready || !profile) return;
  if (!profile->settings.is_object()) profile->settings = Profile::default_settings();
  auto it = profile->settings.find("bildirim_soruldu");
  if (it != profile->settings.end() && it->is_boolean() && it->get<bool>()) return;
  // Saved before the system is asked, so a refusal is not followed by another request. A call made
  // before ready leaves the flag unset and a later one can still ask.
  profile->settings["bildirim_soruldu"] = true;
  profile->save();
  if (zamanlayici && !zamanlayici->has_post_notifications_permission())
    zamanlayici->request_post_notifications_permission();
}
