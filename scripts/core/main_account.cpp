// Account glue and settings application: the cloud sync on the first sign-in, the handle kept in
// the profile, the login gate and the rules prompt, moderation notices, reward toasts, the
// debounced profile upload, the circuit game's cell effects, the match music cues and the
// settings applied to the game.
#include <algorithm>
#include <cstdio>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/net/uri.h"
#include "engine/render/camera3d.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "common/catalog.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/world/dunya.h"
#include "scripts/menus/giris.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"
#include "scripts/audio/voice.h"

namespace {

using kayit::bayrak;
using kayit::sayi;

// The first "%d" or "%s" of a translated format filled with `value`.
std::string fill(std::string format, const char* mark, const std::string& value) {
  const auto at = format.find(mark);
  if (at != std::string::npos) format.replace(at, 2, value);
  return format;
}

bool any_user_argument() { return !eng::UserArgs::raw_user_args().empty(); }

bool gate_forced() {
  const auto args = eng::UserArgs::raw_user_args();
  return std::find(args.begin(), args.end(), "giris_kapisi=1") != args.end();
}

}  // namespace

// --- identity --------------------------------------------------------------------------------------

void Main::_on_account() {
  Account* a = account.get();
  if (!a || !profile) return;
  // Cloud sync, once per signed-in token.
  if (a->has_account && a->token != _cloud_token) {
    _cloud_token = a->token;
    if (a->remote_profile.is_object()) {
      profile->from_cloud(a->remote_profile);
      if (player) player->set_look(profile->look);
      _send_profile();
    } else {
      a->push_profile(profile->to_cloud());
    }
  }
  if (a->ben_geldi) {
    const std::string h = a->has_account ? a->handle : "";
    if (profile->hesap_adi != h) {
      profile->hesap_adi = h;
      profile->save();
      if (menu) menu->refresh_profile();
    }
    _hesap_kapisi();
  }
  if (!_giris_ekrani) _kurallar_ilk();
}

Giris* Main::open_login(bool zorunlu, const std::string& ekran) {
  auto g = std::make_unique<Giris>();
  g->account = account.get();
  g->profile = profile.get();
  g->zorunlu = zorunlu;
  g->ilk_ekran = ekran;
  return add_child(std::move(g));
}

void Main::_hesap_kapisi() {
  if (any_user_argument() && !gate_forced()) return;
  if (_giris_ekrani || playing) return;
  Account* a = account.get();
  if (!a || !profile) return;
  const bool needed = a->ben_geldi ? (!a->has_account || !a->eposta_var) : profile->hesap_adi.empty();
  if (!needed) return;
  Giris* g = open_login(true);
  _giris_ekrani = g;
  g->closed.connect(this, [this] {
    _giris_ekrani = nullptr;
    _kurallar_ilk();
  });
}

eng::Task<void> Main::_hesap_kapisi_ilk() {
  // A stored handle lets the menu show at once; the gate is decided again when the identity comes.
  // The wait lives in this node's coroutine: it captures only the node (handles with non-trivial
  // copies inside a co_await's temporaries are destroyed twice by the compiler we build with).
  co_await eng::wait_until([this] { return !account || !profile || account->ben_geldi || !profile->hesap_adi.empty(); },
                           HESAP_BEKLE);
  _hesap_kapisi();
}

void Main::_kurallar_ilk() {
  if (_kurallar_soruldu || !profile || Giris::kurallar_kabul(*profile) || playing) return;
  if (!menu || !menu->is_visible() || any_user_argument()) return;
  _kurallar_soruldu = true;
  Giris::kurallar_onayi(menu.get(), profile.get());
}

// --- notices ---------------------------------------------------------------------------------------

void Main::_on_moderation(const std::string& kind, const std::string& text) {
  const bool ban = kind == "yasak";
  auto* layer = make_child<eng::CanvasLayer>(115);
  layer->set_name("Moderasyon");
  auto* m = layer->add_child(UI::modal(ban ? "HESAP ASKIDA" : "UYARI", 600.0f));
  eng::NodeRef layer_ref = layer;
  m->closed.connect(m, [layer_ref] {
    if (layer_ref) layer_ref->queue_free();
  });
  auto icon = UI::icon(ban ? "kilit" : "sikayet", 72.0f);
  icon->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  m->body->add_child(std::move(icon));
  // The text is the server's own, already in the player's language.
  auto* l = m->body->add_child(UI::label(text, UI::FS_ORTA, UI::METIN, true));
  l->set_auto_translate(false);
  l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* ok = m->body->add_child(UI::button("TAMAM", "ana", UI::BTN_H, 28));
  ok->pressed.connect(m, [m] { m->close(); });
}

void Main::_on_reward(const Json& d) {
  std::string text;
  if (kayit::metin(d, "t") == "mac_odul") {
    const auto r = kayit::MacOdul::oku(d);
    text = fill(fill(Dil::t("+%d XP   +%d elmas"), "%d", std::to_string(r.xp)), "%d", std::to_string(r.elmas));
    if (r.seviye_atladi > 0) text = fill(Dil::t("SEVİYE %d!   "), "%d", std::to_string(r.seviye_atladi)) + text;
    Sfx::arayuz(r.seviye_atladi > 0 ? "seviye" : "odul");
  } else {
    text = fill(fill(Dil::t("+%d elmas · %s"), "%d", std::to_string(kayit::tam(d, "elmas"))), "%s",
                Dil::sunucu(d, "neden"));
  }
  if (hud) hud->show_toast(text);
}

// --- the profile -----------------------------------------------------------------------------------

void Main::_on_profile_changed() {
  if (account && account->has_account && !_demo_sahne) _push_t = PUSH_DELAY;
  if (!hud || !profile) return;
  hud->refresh_gems(profile->gems);
  std::vector<std::string> emotes;
  for (const auto& cat : Catalog::ITEMS) {
    if (cat.key != "hareket") continue;
    for (const auto& item : cat.items)
      if (profile->owns("hareket", std::string(item.id))) emotes.emplace_back(item.id);
  }
  hud->set_emotes(emotes);
}

void Main::_send_profile() {
  if (net && profile) net->send({{"t", "profil"}, {"ad", profile->player_name()}, {"g", profile->look}});
}

// --- the circuit game and the match music ----------------------------------------------------------

void Main::_shake(float t, float amp) {
  if (player) player->sars(amp, t, true);
}

void Main::_on_devre_fx(const std::string& kind) {
  Cell* c = cell_at(my_cell);
  if (!c) return;
  if (kind == "kesinti") {
    c->set_power(false);
    c->set_fuse("bozuk");
    _shake(0.6f, 0.06f);
  } else if (kind == "tamir") {
    c->power_on_sequence();
  } else if (kind == "yanlis") {
    _shake(0.25f, 0.03f);
  } else if (kind == "kilit") {
    c->set_fuse("kilit");
    _shake(0.4f, 0.05f);
  } else if (kind == "bitti") {
    c->set_power(true);
    if (c->fuse_state == "bozuk") c->set_fuse("kilit");
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    eng::Ref<Cell> cell = c;
    tree->create_timer(DEVRE_SONRA)->timeout.connect([cell] {
      if (cell && cell->fuse_state != "bozuk") cell->set_fuse("normal");
    });
  }
}

void Main::_on_game_music(const Json& d) {
  // The server repeats the between-games state on every "durum": "next game" is said once per break.
  if (kayit::metin(d, "phase") == "sonuc") {
    if (!_siradaki_soylendi && !kayit::metin(d, "sonraki").empty() && muzik) {
      _siradaki_soylendi = true;
      muzik->announce("siradaki");
    }
    return;
  }
  _siradaki_soylendi = false;
  const std::string task = kayit::metin(d, "task");
  if (task == _music_task) return;
  _music_task = task;
  // The task names a file: only the known games' ids may reach the music.
  const auto& ids = OyunIci::GOREVLER();
  if (std::find(ids.begin(), ids.end(), task) == ids.end()) return;
  if (muzik) muzik->play_game(task);
  if (kayit::metin(d, "phase") == "anons") {
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<Muzik> m = muzik;
      tree->create_timer(ANONS_SONRA)->timeout.connect([m, task] {
        if (m) m->announce(task);
      });
    }
  }
}

// --- settings --------------------------------------------------------------------------------------

void Main::apply_settings() {
  if (!profile) return;
  const Json& s = profile->settings;
  if (player) player->sensitivity = static_cast<float>(sayi(s, "hassasiyet", 1.0));
  if (muzik) muzik->set_efekt(static_cast<float>(sayi(s, "oyun_ses", 1.0)));
  if (muzik) muzik->set_volume(static_cast<float>(sayi(s, "muzik_ses", 0.7)));
  if (voice) voice->set_volume(static_cast<float>(sayi(s, "konusma_ses", 1.0)));
  if (hud) hud->floating_joy = bayrak(s, "yuzen_joy", true);
  const int tier = std::clamp(kayit::tam(s, "kalite", Profile::varsayilan_kalite()), 0, 2);
  Dunya::apply_quality(this, tier);
  if (playing)
    if (Cell* c = cell_at(my_cell)) c->set_detailed(tier >= 1);
  Dunya::golge_kes(this);
  if (player && player->camera) player->camera->fov = static_cast<float>(sayi(s, "fov", 72.0));
  if (player) player->head_bob = bayrak(s, "bob", true);
  if (hud) hud->set_fps_visible(bayrak(s, "fps", false));
  if (voice) voice->ptt_enabled = bayrak(s, "bas_konus", false);
  ring_stream = Sfx::ring(kayit::tam(s, "zil", 0));
  for (auto& c : cells)
    if (c && c->ring_player) c->ring_player->set_stream(ring_stream);
}

// --- the harness's test account --------------------------------------------------------------------

eng::Task<void> Main::_test_hesabi() {
  if (!account) co_return;
  co_await eng::wait_until([this] { return !account || account->ben_geldi; }, 12.0);
  if (!account || account->has_account) co_return;
  const std::string url = net ? net->server_url : account->server_url;
  // Only a back end on this machine gets throw-away accounts: the host is compared exactly.
  if (!eng::is_loopback_url(url)) {
    eng::log_info("[test] uyarı: hesap yok ve sunucu yerel değil; oda hatası alınabilir (önce hesap aç)");
    co_return;
  }
  const std::string h = "test" + eng::secure_random_hex(4);
  eng::log_info("[test] test hesabı açılıyor: @{}", h);
  account->sign_up(h, h + "@" + test_posta, eng::secure_random_hex(8));
  const bool ok = co_await eng::wait_until([this] { return !account || account->has_account; }, 12.0);
  // Only the handle is shown: the password and the token stay out of every log.
  if (ok && account) eng::log_info("[test] test hesabı: @{}", account->handle);
  else eng::log_info("[test] test hesabı: AÇILAMADI");
}
