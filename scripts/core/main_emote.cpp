// The settings opener and the emote path, both ways.
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/label3d.h"
#include "engine/ui/control.h"
#include "scripts/online/account.h"
#include "common/catalog.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "engine/core/log.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/avatar/model_body.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/menus/settings.h"
#include "scripts/audio/voice.h"

// Opens the settings screen on borrowed pointers to the scene's profile, account and voice
// objects, and carries emotes in both directions. An emote asked for here passes a chain of
// refusals, then plays on the own player and, when online, goes out as a message. An incoming one
// is matched to its remote entry, played on that model and announced by a label that rises, fades
// and frees itself.
Settings* Main::open_settings() {
  auto s = std::make_unique<Settings>();
  s->profile = profile.get();
  s->account = account.get();
  s->voice = voice.get();
  Settings* raw = s.get();
  eng::Ref<Settings> ref = raw;
  raw->closed.connect(this, [this] {
    apply_settings();
    _send_profile();
    if (menu) menu->refresh_profile();
  });
  raw->open_character.connect(this, [this, ref] {
    if (ref) ref->queue_free();
    apply_settings();
    open_character();
  });
  raw->leave_room.connect(this, [this] {
    if (net) net->leave();
    _reload();
  });
  add_child(std::move(s));
  return raw;
}

// The checks run in order and the first that applies returns, so one toast at most is shown and
// nothing is sent.
void Main::_do_emote(const std::string& id) {
  auto refuse = [this](const char* text) {
    if (hud) hud->show_toast(Dil::t(text));
  };
  if (phone_state == Phone::CALL || phone_state == Phone::DIALING) return refuse("Telefondayken yapamazsın.");
  if (player && player->seated) return refuse("Önce koltuktan kalk.");
  if (player && player->hands_full()) return refuse("Elin dolu, yapamazsın.");
  const bool box = game_ui && game_ui->_box && game_ui->_box->is_visible_in_tree();
  const bool panel = game_ui && game_ui->_panel && game_ui->_panel->is_visible_in_tree();
  if ((player && player->busy) || box || panel) return refuse("Şu an yapamazsın.");
  if (player) player->play_emote(id);
  if (online && net) net->send({{"t", "emote"}, {"e", id}});
}

void Main::_on_remote_emote(int id, const std::string& e) {
  if (!_auto.empty()) eng::log_info("[test] hareket geldi: {} oyuncu {}", e, id);
  auto it = remotes.find(id);
  // The stop word is handled before the catalog lookup and raises no label.
  if (e == "dur") {
    if (it != remotes.end() && it->second.model) it->second.model->stop_emote();
    return;
  }
  if (it == remotes.end()) return;
  // An id without a catalog text ends here, with neither animation nor label.
  const auto text = Catalog::emote_text(e);
  if (!text) return;
  RemoteEntry& r = it->second;
  if (r.model) r.model->play_emote(e);
  if (!r.root) return;

  auto* b = r.root->make_child<eng::Label3D>("EmoteBalon");
  b->text = Dil::t(std::string(*text));
  b->auto_translate = false;  // translated above
  b->font_size = 56;
  b->pixel_size = 0.004f;
  b->outline_size = 10;
  b->modulate = eng::Color::html("#F5C542");
  b->billboard = eng::BillboardMode::ENABLED;
  b->set_position({0.0f, 2.3f, 0.0f});
  eng::Ref<eng::Label3D> ref = b;
  auto tw = b->create_tween();
  // Rise and fade start together, but the fade waits 1.2 s and lasts 2.4 s, so it ends at 3.6 s
  // while the rise ends at 2.4 s.
  tw->set_parallel(true);
  tw->tween_method<float>(
      [ref](const float& y) {
        if (ref) ref->set_position({0.0f, y, 0.0f});
      },
      2.3f, 2.6f, 2.4);
  tw->tween_method<float>(
        [ref](const float& a) {
          if (ref) ref->modulate.a = a;
        },
        1.0f, 0.0f, 2.4)
      ->set_delay(1.2);
  // chain() holds the callback back until both tweens are done; without it the label would be
  // freed at the start.
  tw->chain()->tween_callback([ref] {
    if (ref) ref->queue_free();
  });
}
