// The root scene's wiring: which signal of which long-lived object reaches which handler, in the
// order the start-up makes them. Connections carry the root scene as their owner, so they end
// with it on a reload.
#include <string>

#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/control.h"
#include "scripts/online/account.h"
#include "scripts/store/character.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"

// Returns null for an index outside the list and for a slot whose cell is gone. Door, ring and
// board handlers pass on indices that they have not checked themselves, so callers must test the
// result. While start-up is still building cells, the later indices also give null.
Cell* Main::cell_at(int index) const {
  if (index < 0 || index >= static_cast<int>(cells.size())) return nullptr;
  return cells[index].get();
}

namespace {

// Replaces the first "%s" only, and returns the text unchanged if there is none. The inserted
// value is not scanned again, so a "%s" inside it stays as it is.
std::string fill_s(std::string text, const std::string& value) {
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// Splits the "oyunlar" argument at commas and drops empty pieces: "a,,b" gives ["a","b"], and an
// empty argument gives an empty array. At the last piece comma becomes v.size(), so from ends up
// one past it and the loop stops.
Main::Json Main::_oyunlar_arg() {
  Json list = Json::array();
  const std::string v = eng::UserArgs::get("oyunlar");
  std::size_t from = 0;
  while (from <= v.size()) {
    std::size_t comma = v.find(',', from);
    if (comma == std::string::npos) comma = v.size();
    std::string item = v.substr(from, comma - from);
    if (!item.empty()) list.push_back(item);
    from = comma + 1;
  }
  return list;
}

// Table A: the account client and the profile.
void Main::_wire_account_profile() {
  // These connections are made before the voice, HUD and menu objects exist. The handlers
  // therefore look up each member when the signal fires and test it, instead of capturing a
  // pointer now. Only the account and the profile must already be there.
  Account* a = account.get();
  // The new token goes to the profile and to the room client, which otherwise would keep the copy
  // it was given during start-up. The profile is saved last, so the file receives the new token.
  a->token_changed.connect(this, [this](const std::string& t) {
    if (profile) profile->token = t;
    if (net) net->account_token = t;
    if (profile) profile->save();
  });
  a->me_changed.connect(this, [this] { _on_account(); });
  // The profile takes over the economy first, because the gem count shown by the HUD is read back
  // from the profile.
  a->economy_changed.connect(this, [this] {
    if (profile && account) profile->apply_economy(account->eco);
    if (hud && profile) hud->refresh_gems(profile->gems);
  });
  a->reward.connect(this, [this](const Json& d) { _on_reward(d); });
  a->moderation.connect(this, [this](const std::string& kind, const std::string& text) { _on_moderation(kind, text); });
  // An empty name is ignored, so the stored one survives. The menu is refreshed after the profile
  // has changed, since it would otherwise show the old name.
  a->name_reset.connect(this, [this](const std::string& ad) {
    if (ad.empty() || !profile) return;
    profile->set_player_name(ad);
    profile->save();
    if (menu) menu->refresh_profile();
  });
  profile->daily_requested.connect(this, [this] {
    if (account) account->send({{"t", "gunluk_al"}});
  });
}

// Table B: voice and the room client.
void Main::_wire_voice_net() {
  // Both objects must exist before this runs, since their signals are connected through these
  // pointers without a test. Sound takes two paths through here: packet_ready carries local
  // packets to the room client, and the client's voice signal brings remote packets back to the
  // voice object.
  Net* n = net.get();
  Voice* v = voice.get();
  v->packet_ready.connect(this, [this](const Voice::Bytes& data) {
    if (net) net->send_voice(data);
  });
  // Telemetry gets the raw problem kind together with the device, while the player sees a text
  // chosen by platform. Only the phone build tells a missing permission ("izin") apart from other
  // causes; the desktop text covers both in one sentence.
  v->mik_sorun.connect(this, [this](const std::string& tur) {
    if (telemetri) telemetri->event("mik_sorun", {{"tur", tur}, {"cihaz", Telemetri::cihaz()}});
    std::string text;
    if (telefon_yapisi())
      text = tur == "izin" ? "Mikrofon izni yok: telefon ayarlarından aç" : "Mikrofondan ses alınamıyor";
    else
      text = "Mikrofondan ses gelmiyor. Ses ayarlarında giriş aygıtını ve mikrofon iznini kontrol et.";
    if (hud) hud->_toast_ver(Dil::t(text), "hata", "", "mik");
  });
  n->voice.connect(this, [this](const Net::Bytes& data) {
    if (voice) voice->receive(data);
  });
  n->started.connect(this, [this] { _on_started(); });
  n->players_changed.connect(this, [this] { _on_players_changed(); });
  n->remote_state.connect(this, [this](int id, const Json& d) { _on_remote_state(id, d); });
  n->player_left.connect(this, [this](int id) { _remove_remote(id); });
  // The cell index comes from the room client. An index without a cell is dropped by the null
  // test.
  n->door.connect(this, [this](int cell, bool open) {
    if (Cell* c = cell_at(cell)) c->set_door(open);
  });
  n->ringing.connect(this, [this](int from_id) { _on_ringing(from_id); });
  n->ring_cell.connect(this, [this](int cell, bool on) {
    if (Cell* c = cell_at(cell)) c->set_ringing(on);
  });
  n->call_connected.connect(this, [this](int with_id) { _on_call_connected(with_id); });
  n->call_ended.connect(this, [this] { _on_call_ended(); });
  n->busy.connect(this, [this] { _on_busy(); });
  n->lines_changed.connect(this, [this] {
    if (hud && net) hud->mark_busy(net->busy_ids);
  });
  n->failed.connect(this, [this](const std::string& msg) { _on_net_failed(msg); });
  n->reconnecting.connect(this, [this](double left) { _on_reconnecting(left); });
  n->public_countdown.connect(this, [this](int sec) {
    if (hud) hud->set_public_countdown(sec);
  });
  n->rejoined.connect(this, [this] { _on_rejoined(); });
  // The welcome handlers run in this order: profile, voice, lobby; the in-game UI's id is last.
  n->welcomed.connect(this, [this] { _send_profile(); });
  n->welcomed.connect(this, [this] {
    if (!voice) return;
    // Local voice is allowed unless the account's remote settings hold a boolean "yerel_ses" that
    // says otherwise. A missing key or a value of another type leaves it at true. The result is
    // stored before start(), so voice starts with the permission of this welcome.
    bool yerel = true;
    if (account && account->uzak_ayar.is_object()) {
      auto it = account->uzak_ayar.find("yerel_ses");
      if (it != account->uzak_ayar.end() && it->is_boolean()) yerel = it->get<bool>();
    }
    voice->yerel_izin = yerel;
    voice->start();
    // The welcome carries the first player list: voice learns whom to hear from it.
    _on_players_changed();
    if (eng::SceneTree* t = get_tree()) {
      // The timer belongs to the tree and this connection has no owner, so it can fire after a
      // reload has destroyed the root scene. The Ref then tests false and the handler returns,
      // where a captured this would dangle.
      eng::Ref<Main> self = this;
      t->create_timer(4.0)->timeout.connect([self] {
        if (!self || !self->telemetri || !self->voice) return;
        self->telemetri->event("ses_yolu", {{"yol", self->voice->yerel_durum()}, {"cihaz", Telemetri::cihaz()}});
      });
    }
  });
  n->welcomed.connect(this, [this] { _on_welcomed(); });
  n->emote.connect(this, [this](int id, const std::string& e) { _on_remote_emote(id, e); });
}

// Table C: the HUD and the player.
void Main::_wire_hud_player() {
  Hud* h = hud.get();
  h->action_pressed.connect(this, [this] { _do_action(); });
  h->contact_chosen.connect(this, [this](int id) { _dial(id); });
  h->settings_pressed.connect(this, [this] { open_settings(); });
  h->emote_chosen.connect(this, [this](const std::string& id) { _do_emote(id); });
  h->crouch_pressed.connect(this, [this] {
    if (player) player->toggle_crouch();
  });
  // The player is made earlier in start-up than the HUD. Without a player this one connection is
  // left out, and the rest of the table is still wired.
  if (player)
    player->emote_stopped.connect(this, [this] {
      if (online && net) net->send({{"t", "emote"}, {"e", "dur"}});
    });
  h->ptt_changed.connect(this, [this](bool down) {
    if (voice) voice->ptt_down = down;
  });
  h->lobby_ready.connect(this, [this](bool on) {
    if (net) net->send({{"t", "hazir"}, {"on", on}});
  });
  // The start message carries the game list from the command line; without that argument the list
  // is an empty array.
  h->lobby_start.connect(this, [this] {
    if (net) net->send({{"t", "basla"}, {"oyunlar", _oyunlar_arg()}});
  });
  h->lobby_bot.connect(this, [this](bool add) {
    if (net) net->send({{"t", add ? "bot_ekle" : "bot_cikar"}});
  });
  h->lobby_invite.connect(this, [this] { open_friends(); });
  // The room is left before the reload, because the reload replaces this scene together with the
  // room client that has to send the leave.
  h->lobby_leave.connect(this, [this] {
    if (net) net->leave();
    _reload();
  });
}

// Table D: the in-game UI controller and the game messages.
void Main::_wire_game_ui() {
  GameUI* g = game_ui.get();
  Net* n = net.get();
  g->decided.connect(this, [this](const Json& v) {
    if (net) net->send({{"t", "karar"}, {"v", v}});
  });
  // Writes the text on the local player's own cell board. If my_cell names no cell, nothing
  // happens.
  g->board_written.connect(this, [this](const std::string& t) {
    if (Cell* c = cell_at(my_cell)) c->set_board_text(t);
  });
  n->written.connect(this, [this](const std::string& kind) {
    if (game_ui) game_ui->on_written(kind);
  });
  n->devre_event.connect(this, [this](const Json& d) {
    if (game_ui) game_ui->on_devre(d);
  });
  n->devre_status.connect(this, [this](const Json& d) {
    if (game_ui) game_ui->on_devre_status(d);
  });
  n->mode_event.connect(this, [this](const Json& d) {
    if (game_ui) game_ui->on_event(d);
  });
  g->devre_fx.connect(this, [this](const std::string& kind) { _on_devre_fx(kind); });
  // Leaving a game also clears the room held by the account client, and does so before the room
  // client leaves. The reload comes last, since it ends this scene and both clients with it.
  g->leave_game.connect(this, [this] {
    if (account) account->set_room("");
    if (net) net->leave();
    _reload();
  });
  g->play_again.connect(this, [this] { _tekrar_oyna(); });
  n->lobby_back.connect(this, [this] { _on_lobby_back(); });
  // Connected after the other welcome handlers, so game_ui->my_id still holds its earlier value
  // while those run. Code in them that needs the id must take it from net.
  n->welcomed.connect(this, [this] {
    if (game_ui && net) game_ui->my_id = net->my_id;
  });
  n->info.connect(this, [this](const std::string& m) {
    if (hud) hud->show_toast(m);
  });
  n->notice.connect(this, [this](const std::string& kind, int, const std::string& m) {
    if (playing && hud) hud->bildirim(kind, m);
  });
  // A friend request is announced only in an online room and between games, so it does not cover a
  // running game. The sentence is translated with its "%s" still in place and filled afterwards,
  // because the translation is looked up by the unfilled text.
  account->request_received.connect(this, [this](const std::string& handle) {
    if (playing && online && !game_on && hud)
      hud->bildirim("istek", fill_s(Dil::t("@%s arkadaşlık isteği gönderdi"), handle));
  });
  n->game_state.connect(this, [this](const Json& d) { _on_game_state(d); });
  n->game_secret.connect(this, [this](const Json& d) {
    if (game_ui) game_ui->on_secret(d);
  });
  n->game_result.connect(this, [this](const Json& d) { _on_game_result(d); });
  n->game_over.connect(this, [this](const Json& d) { _on_game_over(d); });
}

// Table E: the main menu.
void Main::_wire_menu() {
  Menu* m = menu.get();
  m->solo.connect(this, [this] { _start_solo(); });
  m->open_character.connect(this, [this] { open_character(); });
  m->open_inventory.connect(this, [this] { open_inventory(); });
  // The store on one of its tabs: the tab is set, and the store refreshes after this frame.
  m->open_store_tab.connect(this, [this](const std::string& cat) {
    Character* c = open_character();
    if (!c) return;
    c->_cat = cat;
    eng::Ref<Character> ref(c);
    // The lambda captures nothing and receives the Ref as a parameter. A coroutine copies its
    // parameters into its own frame, whereas captures would stay in the temporary lambda, which is
    // gone by the time the next frame resumes the task. The screen may have been closed in
    // between, hence the test for null and for a queued deletion.
    start([](eng::Ref<Character> ref) -> eng::Task<void> {
      co_await eng::next_frame();
      if (auto* s = ref.get(); s && !s->is_queued_for_deletion()) s->_refresh();
    }(ref));
  });
  m->open_settings.connect(this, [this] { open_settings(); });
  m->open_friends.connect(this, [this] { open_friends(); });
}
