// The root scene's flow between the menu, solo play, the lobby and a match, driven by recorded room
// messages fed to its room client (no server): where the player stands, which cells are locked,
// what the flags say, and which paths reload the scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "engine/os/os.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/core/bildirim.h"
#include "scripts/world/cell.h"
#include "scripts/store/character.h"
#include "scripts/store/envanter.h"
#include "scripts/menus/friends.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/avatar/model_body.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"
#include "tests/support/test_env.h"

using nlohmann::json;

namespace {

// A player entry as the room server sends it.
json entry(int id, int cell, bool host = false, bool bot = false) {
  // The name follows from the id, so entry(2, 0) is the human guest "P2" in cell 0.
  return {{"id", id}, {"name", "P" + std::to_string(id)}, {"cell", cell}, {"host", host}, {"bot", bot}, {"r", false}};
}

// Runs a real root scene in a real tree and steps it by fixed frames of 1/60 s. The tree owns the
// scene and `main` is only a borrowed pointer: once a reload has happened it must not be followed
// any more, and reloaded() is the one question left to ask.
struct Flow : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  Main* main = nullptr;

  void SetUp() override {
    const std::string dir = volkaro::test::make_temp_dir("flow");
    // Set before the scene is built and with overwriting on, so each test replaces the user
    // directory of the one before it.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    // Nothing listens on this port: the account client's connection simply fails.
    eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:9"});
    // The input map is a singleton that outlives a test, so actions left in it by an earlier root
    // scene are removed before the next one is built.
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    // The tree gets a factory instead of a finished object, which lets it build a fresh root scene
    // on a reload.
    main = static_cast<Main*>(tree->set_current_scene([] { return std::make_unique<Main>(); }));
    first_id = main->get_instance_id();
    // Start-up is spread over frames. A failed assertion here keeps the test body from running on
    // a half-built scene.
    ASSERT_TRUE(run_until([&] { return main->hazir_mi; }));
    frames(2);
  }
  void TearDown() override {
    // The scene is destroyed while its own arguments still stand; they are cleared only
    // afterwards.
    tree.reset();
    eng::UserArgs::set_user_args({});
  }

  template <class F>
  bool run_until(F pred, int max_frames = 600) {
    // The condition is asked before each frame, so nothing runs if it already holds, and once more
    // at the end. It must therefore have no side effects. The default limit of 600 frames is 10 s
    // of scene time.
    for (int i = 0; i < max_frames && !pred(); ++i) tree->iteration(1.0 / 60.0);
    return pred();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree->iteration(1.0 / 60.0);
  }
  // The root scene was replaced by a fresh one (a reload); the new one may reuse the old address.
  eng::ObjectId first_id{};
  bool reloaded() const {
    eng::Node* now = tree->get_current_scene();
    // Having no current scene at all also counts as a reload, because the first one is gone by
    // then.
    return !now || now->get_instance_id() != first_id;
  }

  // The message goes in as text, so the client's parsing is exercised too. Handling is
  // synchronous: tests check the result without running a frame in between.
  void msg(const json& d) { main->net->handle_text(d.dump()); }
  // A welcome into a room as player 1 in `cell`, with the given other entries.
  void welcome(int cell, json players, bool started = false) {
    // Player 1 is appended here as host, so callers list the others only and the room holds one
    // more player than they pass. The list is taken by value, which leaves the caller's array
    // unchanged.
    players.push_back(entry(1, cell, true));
    msg({{"t", "hosgeldin"}, {"id", 1}, {"cell", cell}, {"host", true}, {"players", players}, {"tekrar", "r1"},
         {"started", started}});
  }

  // Indices come out in ascending order, so a test can compare them directly with a written list.
  std::vector<int> locked() const {
    std::vector<int> out;
    for (int k = 0; k < 8; ++k)
      if (main->cells[k]->locked) out.push_back(k);
    return out;
  }
  float dist_to(const eng::Vec3& p) const { return glm::length(main->player->get_global_position() - p); }
  template <class T>
  std::vector<T*> children_of() const {
    std::vector<T*> out;
    // Looks at direct children only, not deeper in the tree; objects of derived classes match as
    // well.
    for (eng::Node* c : main->get_children())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  bool telemetry_has(const std::string& name, const json& data) const {
    for (const auto& e : main->telemetri->kuyruk)
      if (e["k"] == name) {
        // Works on a copy, since a field is about to be removed and the queue must stay as it is.
        // The comparison is exact, so an unexpected extra field makes the event not match.
        json d = e["d"];
        d.erase("mb");  // every event carries the memory figures of its moment
        if (d == data) return true;
      }
    return false;
  }
};

}  // namespace

TEST_F(Flow, MenuSceneLooksDownTheCorridorWithSteamThatOutlivesTheCamera) {
  ASSERT_TRUE(main->menu_cam);
  EXPECT_TRUE(main->menu_cam->is_current());
  EXPECT_FLOAT_EQ(main->menu_cam->fov, 58.0f);
  eng::Node* rig = main->menu_cam->get_parent();
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->get_name(), "MenuKameraRayi");
  auto steam = [&] {
    int n = 0;
    // The emitters hang directly under the root scene and not under the camera's rig, which is how
    // they can remain when the rig goes.
    for (eng::Node* c : main->get_children()) n += dynamic_cast<eng::CPUParticles3D*>(c) != nullptr;
    return n;
  };
  EXPECT_EQ(steam(), 3);

  main->_start_solo();
  frames(1);
  EXPECT_FALSE(main->menu_cam);
  EXPECT_FALSE(main->find_child("MenuKameraRayi", false));
  EXPECT_TRUE(main->player->camera->is_current());
  EXPECT_EQ(steam(), 3);
}

TEST_F(Flow, SoloPlayUsesTheFirstCellAndLocksTheCellsFromTwo) {
  main->_start_solo();
  EXPECT_TRUE(main->playing);
  EXPECT_FALSE(main->online);
  EXPECT_FALSE(main->in_lobby);
  EXPECT_EQ(main->my_cell, 0);
  // Cell 1 stays open beside the player's own, just as in a match played alone.
  EXPECT_EQ(locked(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_LT(dist_to(main->cells[0]->spawn_world()), 1e-4f);
  EXPECT_TRUE(main->player->is_physics_processing());
  EXPECT_TRUE(main->cells[0]->detailed);
  EXPECT_FALSE(main->menu->is_visible());
  EXPECT_TRUE(main->hud->is_visible());
}

TEST_F(Flow, LowQualityLeavesTheOwnCellPlain) {
  // Set before solo play starts, because that is when the own cell gets its detail.
  main->profile->settings["kalite"] = 0;
  main->_start_solo();
  EXPECT_FALSE(main->cells[0]->detailed);
}

TEST_F(Flow, WelcomeTakesThePlayerToItsPlaceInTheHall) {
  // The welcome carries no room settings or code here, so both are placed in the client first; the
  // hall reads them when it opens.
  main->net->oda_ayar = {{"gor", "arkadas"}, {"max", 6}, {"ad", ""}, {"botla", false}};
  main->net->room_code = "KM4P";
  welcome(4, json::array({entry(2, 0)}));
  EXPECT_TRUE(main->in_lobby && main->online && main->playing);
  EXPECT_FALSE(main->game_on);
  EXPECT_LT(dist_to(main->lobby->spawn_point(4)), 1e-4f);
  // Slots are 1.3 apart along x and rows 1 apart along z, starting at (-42, 3). Slot 4 opens the
  // second row at (-42, 4), slot 5 is at -42 + 1.3 = -40.7 and slot 7 at -42 + 3 * 1.3 = -38.1.
  EXPECT_LT(dist_to({-42.0f, 0.0f, 4.0f}), 1e-4f);
  // Two rows of four slots in front of the board.
  EXPECT_LT(glm::length(main->lobby->spawn_point(5) - eng::Vec3(-40.7f, 0.0f, 4.0f)), 1e-4f);
  EXPECT_LT(glm::length(main->lobby->spawn_point(0) - eng::Vec3(-42.0f, 0.0f, 3.0f)), 1e-4f);
  EXPECT_LT(glm::length(main->lobby->spawn_point(7) - eng::Vec3(-38.1f, 0.0f, 4.0f)), 1e-4f);
  EXPECT_TRUE(main->hud->lobby_panel && main->hud->lobby_panel->is_visible());
  EXPECT_FALSE(main->menu->is_visible());
  EXPECT_EQ(main->lobby->code, "KM4P");
  EXPECT_EQ(main->lobby->count_text(), "2/6 oyuncu");
  EXPECT_EQ(locked(), std::vector<int>{});

  // Without room settings the hall shows the full room size.
  main->net->oda_ayar = json::object();
  // Assigning the settings notifies nobody, so the hall is refreshed by hand. With no maximum
  // given the count falls back to 8.
  main->_refresh_lobby();
  EXPECT_EQ(main->lobby->count_text(), "2/8 oyuncu");
}

TEST_F(Flow, MatchStartMovesIntoTheOwnCellAndLocksTheCellsAboveTheHighestUsed) {
  // The last open cell is the highest used one, but never below 1. With the player in 3 and others
  // in 0 and 5, cells 6 and 7 are locked; with the player alone in 0, locking still starts at 2.
  struct Case {
    int own;
    std::vector<int> others;
    std::vector<int> locked;
  };
  const Case cases[] = {
      {3, {0, 5}, {6, 7}},           // highest used 5
      {0, {}, {2, 3, 4, 5, 6, 7}},   // alone: cells 0 and 1 stay open
      {1, {0}, {2, 3, 4, 5, 6, 7}},
      {7, {0}, {}},
  };
  // All cases run on the same root scene, so each one also shows that nothing is left over from
  // the match before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own);
    json others = json::array();
    // Ids start at 10 to stay clear of player 1.
    for (std::size_t i = 0; i < c.others.size(); ++i) others.push_back(entry(10 + int(i), c.others[i], false, true));
    welcome(c.own, others);
    ASSERT_TRUE(main->in_lobby);
    // Emptied for each case, since the last two both report 2 players: an event left from the
    // earlier one would satisfy the later check.
    main->telemetri->kuyruk.clear();
    msg({{"t", "basladi"}});
    EXPECT_FALSE(main->in_lobby);
    EXPECT_FALSE(main->hud->lobby_panel->is_visible());
    EXPECT_TRUE(main->playing && main->online);
    EXPECT_EQ(main->my_cell, c.own);
    EXPECT_LT(dist_to(main->cells[c.own]->spawn_world()), 1e-4f);
    EXPECT_EQ(locked(), c.locked);
    EXPECT_TRUE(main->cells[c.own]->detailed);
    EXPECT_TRUE(main->voice->active);
    EXPECT_EQ(main->muzik->track, "");
    EXPECT_TRUE(telemetry_has("mac_basla", {{"oyuncu", int(c.others.size()) + 1}}));
    // Only the own cell keeps its detail; the next match unlocks everything first.
    int detailed = 0;
    // Counts across all cells, so detail left behind in the cell of an earlier case would show up
    // as a second one.
    for (auto& cell : main->cells) detailed += cell->detailed;
    EXPECT_EQ(detailed, 1);
    // Returning to the hall opens every cell again, also those the next case expects to find
    // unlocked.
    msg({{"t", "lobi"}});
    EXPECT_TRUE(main->in_lobby);
    EXPECT_EQ(locked(), std::vector<int>{});
  }
}

TEST_F(Flow, LateJoinerPassesThroughTheHallIntoTheRunningMatch) {
  welcome(2, json::array({entry(2, 0), entry(3, 1)}), /*started=*/true);
  EXPECT_FALSE(main->in_lobby);
  EXPECT_TRUE(main->playing && main->online);
  EXPECT_LT(dist_to(main->cells[2]->spawn_world()), 1e-4f);

  // When both deadlines are present the one in milliseconds wins: 950 gives 0.95 s, not the
  // rounded 1. Without it, as in the third message, the whole seconds are used. The alive list is
  // replaced by each message and need not contain the own id.
  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", 1}, {"kalan_ms", 950}, {"players", {2, 3}}});
  EXPECT_TRUE(main->game_on);
  EXPECT_DOUBLE_EQ(main->game_left, 0.95);
  EXPECT_EQ(main->game_alive, (std::vector<int>{2, 3}));
  EXPECT_EQ(main->game_ui->state.value("task", ""), "tahta");

  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", 90}, {"kalan_ms", 89500}, {"players", {2}}});
  EXPECT_DOUBLE_EQ(main->game_left, 89.5);
  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", 12}, {"players", {2}}});
  EXPECT_DOUBLE_EQ(main->game_left, 12.0);
  EXPECT_EQ(main->game_alive, std::vector<int>{2});
  // A deadline of nonsense counts as none.
  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", "uzun"}, {"kalan_ms", -5}, {"players", {2}}});
  // Neither the text nor the negative number is taken over or raises an error; the time left
  // becomes 0.
  EXPECT_DOUBLE_EQ(main->game_left, 0.0);
}

TEST_F(Flow, ResultFlickersTheOwnLampAndTheEndShowsTheScreen) {
  // With players in cells 0 and 1 the locked ones begin at 2, which is why cell 5 can stand for a
  // locked cell further down.
  welcome(0, json::array({entry(2, 1)}), true);
  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", 5}, {"players", {1, 2}}});
  msg({{"t", "sonuc"}, {"task", "tahta"}, {"winner", 2}});
  // The school bell rings once, quieter than the rest, in a player of its own.
  auto bells = children_of<eng::AudioStreamPlayer>();
  ASSERT_EQ(bells.size(), 1u);
  EXPECT_EQ(bells[0]->get_stream(), std::static_pointer_cast<eng::AudioStream>(Sfx::bell()));
  EXPECT_FLOAT_EQ(bells[0]->get_volume_db(), -4.0f);
  EXPECT_NEAR(Sfx::bell()->get_length(), 2.2, 1e-3);
  EXPECT_GT(main->cells[0]->flicker_left, 0.0);
  // The winner sits in cell 1, yet only the lamp of the own cell flickers.
  EXPECT_EQ(main->cells[1]->flicker_left, 0.0);
  // A locked cell's lamp is off: it ignores the flicker.
  main->cells[5]->flicker();
  EXPECT_EQ(main->cells[5]->flicker_left, 0.0);

  // This node is a child of the tree's root, not of the root scene, so it is looked up there.
  auto* bildirim = dynamic_cast<Bildirim*>(tree->get_root()->find_child("Bildirim", false));
  ASSERT_TRUE(bildirim);
  // Marked ready by hand before the match ends, since the end of the match is the moment at which
  // the question is recorded in the settings.
  bildirim->ready = true;
  msg({{"t", "bitti"}, {"rounds", 3}, {"oyunlar", json::array()}});
  EXPECT_EQ(main->profile->settings.value("puan_mac", 0), 1);
  EXPECT_EQ(main->profile->settings.value("bildirim_soruldu", false), true);
  EXPECT_FALSE(main->game_on);
  // The end of a match leaves the player on the result screen and outside the hall. Going back
  // takes a lobby message or the play again path.
  EXPECT_TRUE(main->playing && !main->in_lobby);
  EXPECT_EQ(main->muzik->track, "zafer");
  EXPECT_FALSE(main->muzik->ortam);
  EXPECT_TRUE(telemetry_has("mac_bitti", {{"oyun", 3}}));
}

TEST_F(Flow, LobbyMessageInTheHallOnlyRefreshes) {
  welcome(1, json::array({entry(2, 0)}));
  // A spot well away from slot 1 at (-40.7, 3): if the message placed the player anew, the
  // distance check below would notice.
  main->player->set_global_position({-40.0f, 0.0f, -3.0f});
  msg({{"t", "lobi"}, {"players", json::array({entry(1, 1, true), entry(2, 0), entry(3, 2)})}});
  EXPECT_TRUE(main->in_lobby);
  EXPECT_LT(dist_to({-40.0f, 0.0f, -3.0f}), 1e-4f);
  EXPECT_EQ(main->lobby->count_text(), "3/8 oyuncu");

  // A change of the list alone moves the hall's counter too.
  msg({{"t", "oyuncular"}, {"players", json::array({entry(1, 1, true), entry(2, 0), entry(3, 2), entry(4, 3)})}});
  EXPECT_EQ(main->lobby->count_text(), "4/8 oyuncu");
}

TEST_F(Flow, BackToTheLobbyResetsTheMatch) {
  // Starts a match and then dirties state in the cells, the player list, the phone, the voice and
  // the timers, so that the single lobby message has something to undo in each of them.
  welcome(3, json::array({entry(2, 0)}), true);
  msg({{"t", "oyun"}, {"phase", "yaz"}, {"task", "tahta"}, {"kalan", 5}, {"players", {1, 2}}});
  main->cells[0]->door_open = true;
  main->cells[3]->set_board_text("Kilit");
  main->cells[3]->ringing = true;
  // An entry without a root node. The later check for a root passes only if the hall has built the
  // avatar again and not kept this entry.
  main->remotes[2] = RemoteEntry{};
  main->phone_state = Phone::CALL;
  main->voice->robot = true;
  main->current_target = "kapi";
  EXPECT_EQ(main->_music_task, "tahta");
  EXPECT_EQ(main->muzik->track, "ortam");
  main->_mesgul_kalan = 1.5;
  main->_near_board = true;
  main->_stall_t = 3.0;
  // No player list is sent along, so the hall places the others from the list of the welcome:
  // player 2 with cell 0 stands at slot 0.
  msg({{"t", "lobi"}});
  EXPECT_TRUE(main->in_lobby);
  EXPECT_EQ(main->_music_task, "");
  EXPECT_EQ(main->_mesgul_kalan, 0.0);
  EXPECT_FALSE(main->_near_board);
  EXPECT_EQ(main->_stall_t, 0.0);
  EXPECT_FALSE(main->game_on);
  EXPECT_EQ(main->game_left, 0.0);
  EXPECT_TRUE(main->game_alive.empty());
  EXPECT_TRUE(main->current_target.empty());
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  EXPECT_FALSE(main->voice->robot);
  // The match's avatars are gone; the hall shows the other player afresh at its spawn point.
  ASSERT_EQ(main->remotes.size(), 1u);
  ASSERT_TRUE(main->remotes.count(2) && main->remotes[2].root);
  EXPECT_LT(glm::length(main->remotes[2].root->get_global_position() - main->lobby->spawn_point(0)), 0.01f);
  // Goes through all cells, not just 0 and 3 that were changed, because locking had touched others
  // as well.
  for (auto& c : main->cells) {
    EXPECT_FALSE(c->locked);
    EXPECT_FALSE(c->door_open);
    EXPECT_FALSE(c->ringing);
    EXPECT_EQ(c->board_text, "");
    EXPECT_TRUE(c->power);
    EXPECT_EQ(c->fuse_state, "normal");
  }
  EXPECT_LT(dist_to(main->lobby->spawn_point(3)), 1e-4f);
  EXPECT_EQ(main->muzik->track, "menu");
  // The account client is told of the room again, now as one that is not in a game.
  EXPECT_EQ(main->account->room, main->net->room_code);
  EXPECT_FALSE(main->account->room_game);
  EXPECT_TRUE(main->game_ui->state.empty());
}

TEST_F(Flow, PlayAgainGoesBackToTheHallWhileConnected) {
  welcome(0, json::array({entry(2, 1)}), true);
  msg({{"t", "bitti"}, {"rounds", 1}});
  main->telemetri->kuyruk.clear();
  main->_tekrar_oyna();
  EXPECT_TRUE(main->in_lobby);
  EXPECT_TRUE(telemetry_has("tekrar_oyna", json::object()));
  // Already in the hall: nothing more.
  main->telemetri->kuyruk.clear();
  main->_tekrar_oyna();
  EXPECT_TRUE(main->telemetri->kuyruk.empty());
  // A reload takes effect while frames run, so two pass before its absence means anything.
  frames(2);
  EXPECT_FALSE(reloaded());
}

TEST_F(Flow, PlayAgainOverADeadConnectionReloadsInstead) {
  welcome(0, json::array({entry(2, 1)}), true);
  msg({{"t", "bitti"}, {"rounds", 1}});
  // The flag is cleared by hand and no failure is signalled, so the play again path has to look at
  // the connection itself.
  main->net->connected = false;
  main->_tekrar_oyna();
  EXPECT_FALSE(main->in_lobby);
  // The account client must stop naming the room that is being left.
  EXPECT_EQ(main->account->room, "");
  frames(1);
  EXPECT_TRUE(reloaded());
}

TEST_F(Flow, FailureInTheMenuOrInSoloGoesToTheMenuStatusAndNeverReloads) {
  main->net->failed.emit("Oda yok ya da dolu.");
  EXPECT_EQ(main->menu->durum_metni(), "Oda yok ya da dolu.");
  main->_start_solo();
  main->net->failed.emit("Bağlantı yok. İnternetini kontrol et.");
  EXPECT_EQ(main->menu->durum_metni(), "Bağlantı yok. İnternetini kontrol et.");
  EXPECT_FALSE(main->_menuye_donuyor);
  // 200 frames are 3.3 s, longer than the 2.5 s after which a lost room would send the player back
  // to the menu.
  frames(200);
  EXPECT_FALSE(reloaded());
}

TEST_F(Flow, ConnectionOverInTheHallReturnsToTheMenuOnceAfterTwoAndAHalfSeconds) {
  welcome(0, json::array({entry(2, 1)}));
  main->net->connected = false;
  main->net->failed.emit("Sunucuyla bağlantı koptu.");
  // A second failure while the return is already pending must not start another one.
  main->net->failed.emit("Sunucuyla bağlantı koptu.");
  ASSERT_FALSE(main->hud->toasts.empty());
  EXPECT_EQ(main->hud->toasts.back().text, "Sunucuyla bağlantı koptu.");
  EXPECT_EQ(main->hud->toasts.back().kind, "hata");
  EXPECT_TRUE(main->_menuye_donuyor);
  frames(140);  // 2.33 s
  EXPECT_FALSE(reloaded());
  // 160 frames in total are 2.67 s, just past the delay of 2.5 s, which ends at frame 150.
  frames(20);
  EXPECT_TRUE(reloaded());
}

TEST_F(Flow, ConnectionBackWithinTheDelayCancelsTheReturn) {
  welcome(0, json::array({entry(2, 1)}));
  main->net->connected = false;
  main->net->failed.emit("Sunucuyla bağlantı koptu.");
  // The connection is looked at again when the delay runs out, and a live one drops the pending
  // return together with its flag.
  main->net->connected = true;
  frames(200);
  EXPECT_FALSE(reloaded());
  EXPECT_FALSE(main->_menuye_donuyor);
}

TEST_F(Flow, ReconnectOverlayCountsDownAndTheRejoinHidesIt) {
  welcome(2, json::array({entry(2, 1)}), true);
  main->phone_state = Phone::CALL;
  main->net->reconnecting.emit(44.2);
  ASSERT_TRUE(main->_reconnect);
  EXPECT_TRUE(main->_reconnect->is_visible());
  EXPECT_EQ(main->_reconnect->get_layer(), 40);
  // Seconds are rounded up: 44.2 shows 45, while an even 42.0 shows 42.
  EXPECT_EQ(main->_reconnect_label->get_text(), "Yeniden bağlanılıyor…  45");
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  eng::CanvasLayer* first = main->_reconnect.get();
  main->net->reconnecting.emit(42.0);
  // Later signals reuse the same overlay and change only its text, so overlays do not pile up
  // during a long countdown.
  EXPECT_EQ(main->_reconnect.get(), first);
  EXPECT_EQ(main->_reconnect_label->get_text(), "Yeniden bağlanılıyor…  42");

  // "geri" marks this welcome as a return to the same place. It hides the overlay and leaves the
  // player in the own cell.
  msg({{"t", "hosgeldin"}, {"id", 1}, {"cell", 2}, {"host", true}, {"players", json::array({entry(1, 2, true)})},
       {"geri", true}, {"started", true}});
  EXPECT_FALSE(main->_reconnect->is_visible());
  ASSERT_FALSE(main->hud->toasts.empty());
  EXPECT_EQ(main->hud->toasts.back().text, "Geri döndün.");
  // The situation is kept: still in the own cell.
  EXPECT_FALSE(main->in_lobby);
  EXPECT_LT(dist_to(main->cells[2]->spawn_world()), 1e-4f);
}

TEST_F(Flow, ResumingAfterTheConnectionEndedStartsTheReturn) {
  welcome(0, json::array({entry(2, 1)}));
  eng::OS::singleton().notify_resumed();
  EXPECT_FALSE(main->_menuye_donuyor);  // still connected
  main->net->connected = false;
  // No failure is signalled in this test: the check on resuming is what notices the dead
  // connection, and it shows the same message.
  eng::OS::singleton().notify_resumed();
  EXPECT_TRUE(main->_menuye_donuyor);
  ASSERT_FALSE(main->hud->toasts.empty());
  EXPECT_EQ(main->hud->toasts.back().text, "Sunucuyla bağlantı koptu.");
}

TEST_F(Flow, LeavingFromTheLobbyPanelReloads) {
  welcome(0, json::array({entry(2, 1)}));
  main->hud->lobby_leave.emit();
  frames(1);
  EXPECT_TRUE(reloaded());
}

TEST_F(Flow, SavedLookReachesThePlayerAndTheRoom) {
  // The argument tells whether something was saved. Closing without saving comes first, and the
  // look is changed only afterwards.
  main->_on_character_closed(false);
  main->profile->look["sac"] = "kazi";
  main->_on_character_closed(true);
  EXPECT_EQ(main->player->body->get_meta("look").value("sac", ""), "kazi");
  EXPECT_GE(main->menu->refreshes, 1);
}

TEST_F(Flow, ScreensOpenUnderTheRootSceneAndTheirSaveReachesTheLook) {
  Character* c = main->open_character();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->get_parent(), main);
  // The screen must work on the root scene's own profile and account; with a copy, its changes
  // would never reach the look applied below.
  EXPECT_EQ(c->profile.get(), main->profile.get());
  EXPECT_EQ(c->account.get(), main->account.get());
  main->profile->look["sac"] = "kazi";
  // The signal is sent by hand, standing in for the player closing the screen after a save.
  c->closed.emit(true);
  EXPECT_EQ(main->player->body->get_meta("look").value("sac", ""), "kazi");

  Envanter* e = main->open_inventory();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->get_parent(), main);
  EXPECT_EQ(e->profile.get(), main->profile.get());
  // Something equipped counts as a saved look.
  main->profile->look["sac"] = "topuz";
  e->closed.emit(true);
  EXPECT_EQ(main->player->body->get_meta("look").value("sac", ""), "topuz");
  // The inventory's store button opens the character screen.
  const std::size_t before = children_of<Character>().size();
  e->open_store.emit();
  EXPECT_EQ(children_of<Character>().size(), before + 1);

  main->open_friends();
  auto friends = children_of<Friends>();
  ASSERT_EQ(friends.size(), 1u);
  // As with the other screens the objects are shared, here the room client too.
  EXPECT_EQ(friends[0]->net.get(), main->net.get());
  EXPECT_EQ(friends[0]->account.get(), main->account.get());
  EXPECT_EQ(friends[0]->profile.get(), main->profile.get());
}
