// The root scene's start-up: every long-lived object of a visit, created in a fixed order, each
// step reporting to the loading curtain.
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/rng.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/core/worker_pool.h"
#include "engine/input/input_map.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/viewport.h"
#include "engine/ui/font.h"
#include "scripts/core/acilis.h"
#include "scripts/online/account.h"
#include "scripts/core/bildirim.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/core/guncelleme.h"
#include "scripts/player/hud.h"
#include "scripts/core/isi.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/pc_kontrol.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"

namespace {

// The tree outlives reloads of the root scene, and so does its audio routing.
eng::SceneTree* routed_tree = nullptr;
eng::ConnectionId routed_id = 0;

}  // namespace

Main::Main() : eng::Node3D("Main") {}

Main::~Main() = default;

bool Main::telefon_yapisi() {
#if defined(__ANDROID__) || defined(VOLKARO_PHONE_BUILD)
  return true;
#else
  return false;
#endif
}

void Main::_enter_tree() {
  if (started_) return;
  started_ = true;
  olc_ = eng::UserArgs::get("acilis_olc") == "1";
  start(_startup());
}

void Main::_print_step_ms(const char* what, std::uint64_t t0_us) const {
  if (olc_)
    eng::log_info("[acilis] {}: {:.1f} ms", what, static_cast<double>(eng::ticks_usec() - t0_us) / 1000.0);
}

eng::Task<void> Main::_adim(double oran) {
  if (Acilis* p = perde.get()) co_await p->adim(oran);
}

eng::Task<void> Main::_nefes() {
  if (Acilis* p = perde.get()) co_await p->nefes();
}

eng::Task<void> Main::_startup() {
  eng::SceneTree* tree = get_tree();
  const std::uint64_t t_start = eng::ticks_msec();

  // Audio players go to their buses as they enter the tree.
  if (routed_tree != tree || !tree->node_added.is_connected(routed_id)) {
    routed_tree = tree;
    routed_id = tree->node_added.connect([](eng::Node* n) { Sfx::yonlendir(n); });
  }

  // The chalk font with its handwriting fallback.
  chalk_font = eng::Font::load("assets/fonts/CabinSketch-Bold.ttf");
  if (chalk_font)
    if (auto fb = eng::Font::load("assets/fonts/PatrickHand-Regular.ttf")) chalk_font->add_fallback(fb);

  // The process-wide random generator, seeded from the clock.
  eng::global_rng().seed(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count()));

  // The profile loads its file on entering the tree; closing the window goes through us.
  profile = add_child(std::make_unique<Profile>());
  if (eng::MainLoop* loop = eng::MainLoop::instance())
    loop->close_requested.connect(this, [this] { _on_close_request(); });

  // The quality watcher.
  {
    auto g = std::make_unique<Isi>();
    g->main = this;
    isi = add_child(std::move(g));
  }

  // The interface language, from the profile.
  Dil::baslat(*profile);

  // The curtain the boot loader handed over, or a new one.
  Acilis* handed = has_meta("perde") ? dynamic_cast<Acilis*>(get_meta_node("perde")) : nullptr;
  remove_meta("perde");
  if (handed) {
    handed->reparent(this);
    handed->_host = this;
    perde = handed;
  } else {
    perde = add_child(std::make_unique<Acilis>());
  }

  // Nothing runs, takes input or draws in 3D until the world is built.
  set_process(false);
  set_process_unhandled_input(false);
  eng::Viewport::main().disable_3d = true;

  // The music player.
  std::uint64_t t0 = eng::ticks_usec();
  muzik = add_child(std::make_unique<Muzik>());
  _print_step_ms("muzik", t0);

  // The input actions (and the desktop controls).
  t0 = eng::ticks_usec();
  _setup_input();
  _print_step_ms("girdi", t0);

  // Shared materials and the environment.
  t0 = eng::ticks_usec();
  _make_materials();
  _build_environment();
  _print_step_ms("malzemeler ve ortam", t0);

  // The corridor, with the curtain advancing around it.
  co_await _adim(0.08);
  co_await _build_corridor(perde.get());
  co_await _adim(0.3);

  // The lobby.
  {
    auto l = std::make_unique<Lobby3d>();
    l->w = this;
    l->set_position(LOBBY_POS);
    lobby = add_child(std::move(l));
    lobby->build();
  }
  co_await _adim(0.36);

  // The eight cells, one a frame.
  cells.clear();
  for (int k = 0; k < CELL_COUNT; ++k) {
    auto c = std::make_unique<Cell>();
    c->w = this;
    c->index = k;
    c->number = 11 + k;
    c->set_position({0.0f, 0.0f, (k - 3.5f) * CELL_SPACING});
    Cell* cell = add_child(std::move(c));
    eng::Ref<Cell> ref = cell;
    co_await cell->build(perde.get());
    cells.push_back(ref);
    co_await _adim(0.36 + 0.05 * (k + 1));
  }

  // The first character needs the model cache the boot loader started preparing.
  if (Acilis* p = perde.get(); p && p->has_meta("govde_gorev")) {
    const eng::Json id = p->get_meta("govde_gorev");
    if (id.is_number_unsigned() || id.is_number_integer())
      eng::WorkerPool::global().wait(id.get<eng::WorkerPool::TaskId>());
    p->remove_meta("govde_gorev");
  }

  // The player, standing in the first cell until a room seats it.
  {
    player = add_child(std::make_unique<Player>());
    player->cord_snapped.connect(this, [this] { _on_cord_snapped(); });
    if (!cells.empty() && cells[0]) player->set_global_position(cells[0]->spawn_world());
    player->set_physics_process(false);
  }
  co_await _adim(0.8);

  // The room client, the telemetry sender and the account client.
  net = add_child(std::make_unique<Net>());
  {
    auto t = std::make_unique<Telemetri>();
    t->server_url = net->server_url;
    telemetri = add_child(std::move(t));
  }
  account = add_child(std::make_unique<Account>());
  account->start(net->server_url, profile->token);

  // Root-level nodes outlive the root scene and are made once.
  if (eng::Node* root = tree->get_root()) {
    eng::NodeRef root_ref = root;
    if (!root->find_child("Guncelleme", false))
      tree->at_frame_end([root_ref] {
        if (root_ref && !root_ref->find_child("Guncelleme", false)) root_ref->add_child(std::make_unique<Guncelleme>());
      });
    if (!root->find_child("Bildirim", false))
      tree->at_frame_end([root_ref] {
        if (root_ref && !root_ref->find_child("Bildirim", false)) root_ref->add_child(std::make_unique<Bildirim>());
      });
  }

  // The account client waits for the end of start-up; the room client signs in with the profile's token.
  account->set_process(false);
  net->account_token = profile->token;

  // Account and profile signals.
  _wire_account_profile();

  // Voice chat and its link to the room client.
  voice = add_child(std::make_unique<Voice>());
  _wire_voice_net();

  // The HUD, hidden until a room.
  hud = add_child(std::make_unique<Hud>());
  hud->player = player.get();
  _wire_hud_player();
  hud->hide();
  co_await _adim(0.86);

  // The game screens.
  {
    auto g = std::make_unique<GameUI>();
    g->net = net.get();
    g->world = this;
    game_ui = add_child(std::move(g));
  }
  _wire_game_ui();
  co_await _adim(0.9);

  // The curtain's warm-up (shaders compiled behind it).
  if (Acilis* p = perde.get()) co_await p->on_isit();

  // 3D drawing on again.
  eng::Viewport::main().disable_3d = false;
  co_await _nefes();

  // The menu.
  {
    auto m = std::make_unique<Menu>();
    m->net = net.get();
    m->account = account.get();
    m->profile = profile.get();
    menu = add_child(std::move(m));
  }
  _wire_menu();
  co_await _nefes();

  // The menu scene, the player's look and the profile's changes.
  _build_menu_scene();
  co_await _nefes();
  if (player && profile) player->set_look(profile->look);
  co_await _nefes();
  profile->changed.connect(this, [this] { _on_profile_changed(); });
  _on_profile_changed();
  co_await _nefes();

  // Settings and menu music; everything runs from here on.
  apply_settings();
  if (muzik) muzik->play("menu", 2.5);
  set_process(true);
  set_process_unhandled_input(true);
  if (account) account->set_process(true);

  // Ready.
  hazir_mi = true;
  eng::dev_print("main", "hazir: {} ms", eng::ticks_msec() - t_start);
  hazir.emit();

  // The curtain lifts, the account gate opens and the command line is acted on; none is awaited.
  if (Acilis* p = perde.get()) p->start(p->bitir());
  start(_hesap_kapisi_ilk());
  start(_handle_cmdline());
}

void Main::_setup_input() {
  if (!telefon_yapisi() && !find_child("PcKontrol", false)) {
    auto pc = std::make_unique<PcKontrol>();
    pc->main = this;
    add_child(std::move(pc));
  }
  static constexpr std::pair<const char*, eng::Key> ACTIONS[] = {
      {"ileri", eng::KEY_W},     {"geri", eng::KEY_S}, {"sol", eng::KEY_A},  {"sag", eng::KEY_D},
      {"etkilesim", eng::KEY_E}, {"kos", eng::KEY_SHIFT}, {"egil", eng::KEY_C},
  };
  eng::InputMap& map = eng::InputMap::singleton();
  for (const auto& [name, key] : ACTIONS) {
    if (map.has_action(name)) continue;
    map.add_action(name);
    map.action_add_physical_key(name, key);
  }
}

void Main::_reload() {
  if (eng::SceneTree* t = get_tree()) t->reload_current_scene();
}
