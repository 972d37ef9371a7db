/*
 * Starts the real root scene in a bare tree and leaves a written trace of what it reaches.
 * TracingMain overrides the scene's handlers so that each call adds a line to one list, and a few
 * of them also run the real code. StartedMain prepares the user directory, arguments and input
 * map, listens for added nodes, then makes the scene and steps frames until it reports ready. A
 * test then drives more frames and compares the trace, the order of the long-lived children, or
 * the saved profile file.
 */
#pragma once
// A root scene started in a bare scene tree for tests, with its handlers replaced by tracers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/config_file.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "scripts/core/acilis.h"
#include "scripts/online/account.h"
#include "scripts/world/cell.h"
#include "scripts/round/game_ui.h"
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
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"
#include "tests/support/test_env.h"
#include "tests/support/kept_env.h"

namespace volkaro::test {

// A root scene whose handlers only note that they were reached (with their argument).
class TracingMain : public Main {
 public:
  // Entries stand in call order. A handler with arguments adds them after a space, so _dial(3) is
  // stored as "_dial 3".
  std::vector<std::string> calls;
  // Compares whole entries: after _dial(3), traced("_dial 3") is true and traced("_dial") is
  // false.
  bool traced(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }

  Character* open_character() override {
    calls.push_back("open_character");
    return nullptr;
  }
  Envanter* open_inventory() override {
    calls.push_back("open_inventory");
    return nullptr;
  }
  void open_friends() override { calls.push_back("open_friends"); }
  void _send_profile() override { calls.push_back("_send_profile"); }
  void _on_account() override { calls.push_back("_on_account"); }
  void _on_reward(const Json& d) override { calls.push_back("_on_reward " + d.dump()); }
  void _on_moderation(const std::string& k, const std::string& t) override {
    calls.push_back("_on_moderation " + k + " " + t);
  }
  void _on_profile_changed() override { calls.push_back("_on_profile_changed"); }
  void _on_devre_fx(const std::string& k) override { calls.push_back("_on_devre_fx " + k); }
  // The co_return makes this a coroutine that finishes without waiting, so a caller awaiting it
  // goes straight on.
  eng::Task<void> _hesap_kapisi_ilk() override {
    calls.push_back("_hesap_kapisi_ilk");
    co_return;
  }
  // The note is added before the real builder runs, so whatever the builder traces comes after it
  // in the list.
  void _build_menu_scene() override {
    calls.push_back("_build_menu_scene");
    Main::_build_menu_scene();
  }
  void apply_settings() override { calls.push_back("apply_settings"); }
  void _start_solo() override { calls.push_back("_start_solo"); }
  void _on_started() override { calls.push_back("_on_started"); }
  void _on_net_failed(const std::string& m) override { calls.push_back("_on_net_failed " + m); }
  // The cast drops the fraction: 4.9 seconds left is noted as "4".
  void _on_reconnecting(double left) override { calls.push_back("_on_reconnecting " + std::to_string(int(left))); }
  void _on_rejoined() override { calls.push_back("_on_rejoined"); }
  void _on_welcomed() override { calls.push_back("_on_welcomed"); }
  void _tekrar_oyna() override { calls.push_back("_tekrar_oyna"); }
  void _on_lobby_back() override { calls.push_back("_on_lobby_back"); }
  void _on_game_state(const Json& d) override { calls.push_back("_on_game_state " + d.dump()); }
  void _on_game_result(const Json& d) override { calls.push_back("_on_game_result " + d.dump()); }
  void _on_game_over(const Json& d) override { calls.push_back("_on_game_over " + d.dump()); }
  void _on_players_changed() override { calls.push_back("_on_players_changed"); }
  void _on_remote_state(int id, const Json& d) override {
    calls.push_back("_on_remote_state " + std::to_string(id) + " " + d.dump());
  }
  void _remove_remote(int id) override { calls.push_back("_remove_remote " + std::to_string(id)); }
  void _do_action() override { calls.push_back("_do_action"); }
  void _on_cord_snapped() override { calls.push_back("_on_cord_snapped"); }
  void _on_ringing(int id) override { calls.push_back("_on_ringing " + std::to_string(id)); }
  void _on_call_connected(int id) override { calls.push_back("_on_call_connected " + std::to_string(id)); }
  void _on_call_ended() override { calls.push_back("_on_call_ended"); }
  void _on_busy() override { calls.push_back("_on_busy"); }
  void _dial(int id) override { calls.push_back("_dial " + std::to_string(id)); }
  eng::Task<void> _handle_cmdline() override {
    calls.push_back("_handle_cmdline");
    co_return;
  }
  // Notes the emote in either case; the real one runs only for tests that set real_emote first.
  void _do_emote(const std::string& id) override {
    calls.push_back("_do_emote " + id);
    if (real_emote) Main::_do_emote(id);
  }
  void _on_remote_emote(int id, const std::string& e) override {
    calls.push_back("_on_remote_emote " + std::to_string(id) + " " + e);
    Main::_on_remote_emote(id, e);
  }
  bool real_emote = false;
  static Json _oyunlar_arg_for_test() { return _oyunlar_arg(); }
};

// What kind of long-lived object a node is, for the order check.
inline std::string kind_of(eng::Node* n) {
  // The first matching cast wins, so a class derived from another one listed here would have to be
  // tested before its base. An empty result means the node takes no part in the order check.
  if (dynamic_cast<Profile*>(n)) return "profile";
  if (dynamic_cast<Isi*>(n)) return "isi";
  if (dynamic_cast<Acilis*>(n)) return "perde";
  if (dynamic_cast<Muzik*>(n)) return "muzik";
  if (dynamic_cast<PcKontrol*>(n)) return "pc_kontrol";
  if (dynamic_cast<Lobby3d*>(n)) return "lobby";
  if (dynamic_cast<Cell*>(n)) return "cell";
  if (dynamic_cast<Player*>(n)) return "player";
  if (dynamic_cast<Net*>(n)) return "net";
  if (dynamic_cast<Telemetri*>(n)) return "telemetri";
  if (dynamic_cast<Account*>(n)) return "account";
  if (dynamic_cast<Voice*>(n)) return "voice";
  if (dynamic_cast<Hud*>(n)) return "hud";
  if (dynamic_cast<GameUI*>(n)) return "game_ui";
  if (dynamic_cast<Menu*>(n)) return "menu";
  return "";
}

struct StartedMain : ::testing::Test {
  std::string dir;
  std::unique_ptr<eng::SceneTree> tree;
  TracingMain* main = nullptr;
  // Built together with the fixture, so before SetUp overwrites the variable.
  KeptEnv user_env{"VOLKARO_USER_DIR"};
  std::vector<std::string> made;  // kinds of the root scene's children, in the order they entered

  // Nothing listens on port 1: the root scene talks to no server but its own test's.
  virtual std::vector<std::string> user_args() const {
    // The empty entry between the two commas is part of the input. A derived fixture can override
    // this to start the scene with other arguments.
    return {"isitma=0", "oyunlar=tahta,,devre", "server=ws://127.0.0.1:1"};
  }
  void SetUp() override {
    dir = volkaro::test::make_temp_dir("main");
    // The directory and the arguments are set before the tree exists, so the start-up already sees
    // them.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args(user_args());
    // The input map is shared by the whole process, so actions registered by an earlier test would
    // still be there.
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    // Connected before the scene is made; later, the children added during start-up would be
    // missed. The parent test keeps direct children of the root scene and drops deeper nodes.
    tree->node_added.connect([this](eng::Node* n) {
      if (n->get_parent() && n->get_parent() == tree->get_current_scene()) {
        const std::string k = kind_of(n);
        if (!k.empty()) made.push_back(k);
      }
    });
    main = static_cast<TracingMain*>(tree->set_current_scene([] { return std::make_unique<TracingMain>(); }));
    // Start-up takes several frames. If the scene is not ready after 600 of them, this fails in
    // SetUp and the test body is skipped.
    ASSERT_TRUE(run_until([&] { return main->hazir_mi; }));
    frames(2);
  }
  void TearDown() override {
    // Frees the scene too, so main dangles from here on. The arguments are cleared after it, so
    // nodes being destroyed still see their own.
    tree.reset();
    eng::UserArgs::set_user_args({});
  }

  // Milliseconds of real time per frame (tests that talk to a server give the network time).
  int frame_sleep_ms = 0;
  // The scene's step is 1/60 s whatever the sleep is; sleeping gives real time to the network
  // without changing game time.
  void one_frame() {
    tree->iteration(1.0 / 60.0);
    if (frame_sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(frame_sleep_ms));
  }
  // The condition is tested before each frame and once more at the end. One that holds already
  // costs no frame, and one that becomes true in the last frame still counts. It must bear being
  // asked twice.
  template <class F>
  bool run_until(F pred, int max_frames = 600) {
    for (int i = 0; i < max_frames && !pred(); ++i) one_frame();
    return pred();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) one_frame();
  }
  // Reads the token from disk, not from the live profile, so it shows what was really saved. A
  // file that fails to load and a missing key both give "".
  std::string token_in_file() const {
    eng::ConfigFile cfg;
    if (!cfg.load(dir + "/profil.cfg")) return "";
    return cfg.get_value("oyuncu", "anahtar", "").get<std::string>();
  }
};

}  // namespace volkaro::test
