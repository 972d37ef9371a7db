// Account glue and settings application.
//
// Stand-in bodies except where noted: the login gate, the cloud sync, moderation notices and
// rewards come with their own unit of work.
#include <algorithm>

#include "engine/core/tree.h"
#include "scripts/account.h"
#include "scripts/dunya.h"
#include "scripts/hud.h"
#include "scripts/main.h"
#include "scripts/muzik.h"
#include "scripts/net.h"
#include "scripts/player.h"
#include "scripts/profile.h"
#include "scripts/voice.h"

namespace {

// A missing key or a value that is not a number gives the fallback, so one malformed setting
// leaves the others working. JSON integers count as numbers too: a stored 1 comes back as 1.0.
double num(const nlohmann::json& s, const char* key, double fallback) {
  auto it = s.find(key);
  return it != s.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flag(const nlohmann::json& s, const char* key, bool fallback) {
  auto it = s.find(key);
  return it != s.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

// Each target is tested on its own, so this can run while some of them do not exist. One created
// afterwards gets the stored values the next time this runs.
void Main::apply_settings() {
  if (!profile) return;
  const Json& s = profile->settings;
  if (!s.is_object()) return;
  if (player) {
    player->sensitivity = static_cast<float>(num(s, "hassasiyet", 1.0));
    player->head_bob = flag(s, "bob", true);
  }
  if (voice) voice->set_volume(static_cast<float>(num(s, "konusma_ses", 1.0)));
  if (muzik) {
    muzik->set_volume(static_cast<float>(num(s, "muzik_ses", 0.7)));
    muzik->set_efekt(static_cast<float>(num(s, "oyun_ses", 1.0)));
  }
  if (hud) {
    hud->floating_joy = flag(s, "yuzen_joy", true);
    hud->set_fps_visible(flag(s, "fps", false));
  }
  if (voice) voice->ptt_enabled = flag(s, "bas_konus", false);
  // The clamp comes before the cast, so the conversion always starts from 0.0 to 2.0: a stored 7
  // gives tier 2, -1 gives 0, and 1.9 is cut to 1.
  Dunya::apply_quality(this, static_cast<int>(std::clamp(num(s, "kalite", 1.0), 0.0, 2.0)));
  Dunya::golge_kes(this);
}

void Main::_on_profile_changed() {
  if (hud && profile) hud->refresh_gems(profile->gems);
}

void Main::_on_account() {}
void Main::_on_reward(const Json&) {}
void Main::_on_moderation(const std::string&, const std::string& text) {
  if (hud && !text.empty()) hud->_toast_ver(text, "hata");
}
void Main::_on_devre_fx(const std::string&) {}

// Stand-in: the music follows the match's task; the announcer's cues come with the music glue.
void Main::_on_game_music(const Json& d) {
  // The last task name is kept so that a repeat of it returns here and does not call play_game
  // again. A message without a text task changes nothing.
  auto it = d.find("task");
  if (it == d.end() || !it->is_string() || it->get<std::string>() == _music_task) return;
  _music_task = it->get<std::string>();
  if (muzik) muzik->play_game(_music_task);
}

// The co_return is what makes this empty body a coroutine, so a caller can still co_await it.
eng::Task<void> Main::_hesap_kapisi_ilk() { co_return; }

void Main::_send_profile() {
  if (net && profile) net->send({{"t", "profil"}, {"ad", profile->player_name()}, {"g", profile->look}});
}
