// The root scene's start-up as seen from outside: the objects it makes and their order, where it
// puts them, and the wiring from every signal of its tables to the handler or effect it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/config_file.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/input/input_events.h"
#include "engine/input/input_map.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/environment.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "engine/render/viewport.h"
#include "engine/ui/control.h"
#include "scripts/core/acilis.h"
#include "scripts/online/account.h"
#include "scripts/world/cell.h"
#include "scripts/world/dunya.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/isi.h"
#include "scripts/world/lobby3d.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/avatar/model_body.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "scripts/player/pc_kontrol.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/menus/settings.h"
#include "scripts/audio/sfx.h"
#include "scripts/core/telemetri.h"
#include "scripts/audio/voice.h"
#include "tests/support/test_env.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;

using namespace volkaro::test;

// The fixture's made list is compared whole with want, so an extra, missing or swapped object
// fails the test. The expected length is 4 + 1 + 1 + 8 + 8 = 22 entries, or 21 when
// telefon_yapisi() is true. Anyone who adds a long-lived object to the start-up or moves one has
// to change want as well.
TEST_F(StartedMain, StartupMakesTheLongLivedObjectsInTheirOrder) {
  std::vector<std::string> want = {"profile", "isi", "perde", "muzik"};
  // pc_kontrol has its place between muzik and lobby, so it has to be pushed here and not at the
  // end.
  if (!Main::telefon_yapisi()) want.push_back("pc_kontrol");
  want.push_back("lobby");
  for (int k = 0; k < 8; ++k) want.push_back("cell");
  for (const char* k : {"player", "net", "telemetri", "account", "voice", "hud", "game_ui", "menu"}) want.push_back(k);
  EXPECT_EQ(made, want);

  // Every public reference is set, and the handlers of the last steps ran once, in order.
  ASSERT_TRUE(main->player && main->hud && main->menu && main->net && main->account && main->profile &&
              main->voice && main->muzik && main->telemetri && main->game_ui && main->lobby && main->isi);
  // These strings are matched whole against the trace. Other calls may come between them, but a
  // repeated or reordered one makes seen differ from tail.
  const std::vector<std::string> tail = {"_build_menu_scene", "_on_profile_changed", "apply_settings",
                                         "_hesap_kapisi_ilk", "_handle_cmdline"};
  std::vector<std::string> seen;
  for (const auto& c : main->calls)
    if (std::find(tail.begin(), tail.end(), c) != tail.end()) seen.push_back(c);
  EXPECT_EQ(seen, tail);
}

TEST_F(StartedMain, WorldIsPlacedWhereTheStartupPutsIt) {
  // This has to be fatal: the loop and the lines after it index cells up to 7, which would read
  // past the end of a shorter vector.
  ASSERT_EQ(main->cells.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    Cell* c = main->cells[k].get();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->index, k);
    EXPECT_EQ(c->number, 11 + k);
    // The row is centred on z = 0 with 6.6 between neighbours: k = 0 gives -3.5 * 6.6 = -23.1 and
    // k = 7 gives 23.1.
    EXPECT_NEAR(c->get_position().z, (k - 3.5f) * 6.6f, 1e-4);
    EXPECT_TRUE(c->built);
  }
  // The spawn point lies 1.9 further along z than the cell's own position: -23.1 + 1.9 = -21.2 for
  // the first cell and 23.1 + 1.9 = 25.0 for the last.
  EXPECT_NEAR(main->cells[0]->spawn_world().z, -21.2f, 1e-4);
  EXPECT_NEAR(main->cells[7]->spawn_world().z, 25.0f, 1e-4);
  // The player waits at the spawn point of cell 0, the same z = -21.2 as above, with its physics
  // still switched off.
  const eng::Vec3 p = main->player->get_global_position();
  EXPECT_NEAR(p.x, 0.0f, 1e-4);
  EXPECT_NEAR(p.z, -21.2f, 1e-4);
  EXPECT_FALSE(main->player->is_physics_processing());
  EXPECT_EQ(main->lobby->get_position(), Main::LOBBY_POS);
  EXPECT_TRUE(main->lobby->built);
  EXPECT_FALSE(main->hud->is_visible());
  // The shown menu covers the world: it is not drawn behind it.
  ASSERT_TRUE(main->menu);
  // Comparing the two flags, instead of expecting true, keeps the rule valid whether or not the
  // menu is showing when start-up ends.
  EXPECT_EQ(eng::Viewport::main().disable_3d, main->menu->is_visible());
  EXPECT_TRUE(main->is_processing());
  EXPECT_TRUE(main->account->is_processing());
  // One token and one server address have to agree across the objects. The profile's token is the
  // reference for account and net, and net's address is the reference for account and telemetri.
  EXPECT_EQ(main->account->token, main->profile->token);
  EXPECT_EQ(main->net->account_token, main->profile->token);
  EXPECT_EQ(main->account->server_url, main->net->server_url);
  EXPECT_EQ(main->telemetri->server_url, main->net->server_url);
  EXPECT_EQ(main->muzik->track, "menu");
  EXPECT_EQ(main->player->body->look, main->profile->look);
  // These compare addresses: game_ui and menu must refer to the very objects the root scene owns,
  // not to others with equal contents.
  EXPECT_EQ(main->game_ui->world.get(), main);
  EXPECT_EQ(main->game_ui->net.get(), main->net.get());
  EXPECT_EQ(main->menu->profile.get(), main->profile.get());
  // No boot loader handed a curtain over: the root scene made its own, and it is gone once lifted.
  EXPECT_FALSE(main->perde);
  // Root-level nodes go under the tree root, once, and survive a reload.
  EXPECT_TRUE(tree->get_root()->find_child("Guncelleme", false));
  EXPECT_TRUE(tree->get_root()->find_child("Bildirim", false));
}

TEST_F(StartedMain, ReloadRunsTheStartupAgainAndKeepsTheRootLevelNodes) {
  // The id is taken before the reload because the old scene is replaced by it. Ids are compared
  // instead of pointers, since a new scene could be allocated at the old address.
  eng::ObjectId first = main->get_instance_id();
  tree->reload_current_scene();
  frames(1);
  auto* again = dynamic_cast<TracingMain*>(tree->get_current_scene());
  ASSERT_TRUE(again);
  EXPECT_NE(again->get_instance_id(), first);
  // Counting has to wait for the second start-up to finish, plus two frames. An earlier count
  // could miss a duplicate node that is added late.
  ASSERT_TRUE(run_until([&] { return again->hazir_mi; }));
  frames(2);
  int upd = 0, rem = 0;
  for (eng::Node* n : tree->get_root()->get_children()) {
    // This is a prefix test, so a second copy that was given a suffix to keep names unique would
    // still be counted. Each comparison adds 0 or 1.
    upd += n->get_name().rfind("Guncelleme", 0) == 0;
    rem += n->get_name().rfind("Bildirim", 0) == 0;
  }
  EXPECT_EQ(upd, 1);
  EXPECT_EQ(rem, 1);
}

TEST_F(StartedMain, InputActionsGetTheirKeysUnlessAlreadyDefined) {
  // Gives the key of an action bound to exactly one key event. No event, several events or an
  // event of another kind all give KEY_NONE, so an extra binding fails the checks below too.
  auto key_of = [](const char* action) {
    auto events = eng::InputMap::singleton().action_get_events(action);
    if (events.size() != 1) return eng::KEY_NONE;
    auto* k = dynamic_cast<eng::InputEventKey*>(events[0].get());
    return k ? k->physical_keycode : eng::KEY_NONE;
  };
  EXPECT_EQ(key_of("ileri"), eng::KEY_W);
  EXPECT_EQ(key_of("geri"), eng::KEY_S);
  EXPECT_EQ(key_of("kos"), eng::KEY_SHIFT);
  EXPECT_EQ(key_of("egil"), eng::KEY_C);
  // The action is rebuilt with a different key before setup runs a second time. Had setup added
  // its own key next to F, there would be two events and key_of would return KEY_NONE.
  eng::InputMap::singleton().erase_action("etkilesim");
  eng::InputMap::singleton().add_action("etkilesim");
  eng::InputMap::singleton().action_add_physical_key("etkilesim", eng::KEY_F);
  main->_setup_input();
  EXPECT_EQ(key_of("etkilesim"), eng::KEY_F);
  // Counted after the second _setup_input call, so this also shows that running setup again does
  // not add another PcKontrol.
  int pc = 0;
  for (eng::Node* n : main->get_children()) pc += dynamic_cast<PcKontrol*>(n) != nullptr;
  EXPECT_EQ(pc, Main::telefon_yapisi() ? 0 : 1);
}

// No frame runs between an emit and its checks in this test, so the handlers have to act within
// the emit itself. A connection deferred to the next frame would fail here.
TEST_F(StartedMain, TableAAccountAndProfile) {
  const std::string tok(32, 'a');
  main->account->token_changed.emit(tok);
  EXPECT_EQ(main->profile->token, tok);
  EXPECT_EQ(main->net->account_token, tok);
  // The new token must also be in the saved file, not just in memory, or it would be lost at the
  // next start.
  EXPECT_EQ(token_in_file(), tok);

  main->account->me_changed.emit();
  EXPECT_TRUE(main->traced("_on_account"));

  // economy_changed carries no data, so its handler has to read account->eco. The balance is
  // therefore put there before the emit, and 42 must arrive in both the profile and the HUD.
  main->account->eco = {{"elmas", 42}};
  main->account->economy_changed.emit();
  EXPECT_EQ(main->profile->gems, 42);
  EXPECT_EQ(main->hud->gems, 42);

  main->account->reward.emit({{"elmas", 5}});
  // A trace entry is the handler's name followed by its arguments, with JSON in compact form. The
  // spacing inside these strings matters.
  EXPECT_TRUE(main->traced("_on_reward {\"elmas\":5}"));
  main->account->moderation.emit("uyari", "metin");
  EXPECT_TRUE(main->traced("_on_moderation uyari metin"));

  // The refresh counter tells the two emits apart: an empty name has to leave it unchanged, while
  // a real name must raise it.
  const int before = main->menu->refreshes;
  main->account->name_reset.emit("");
  EXPECT_EQ(main->menu->refreshes, before);
  main->account->name_reset.emit("Yeni Ad");
  EXPECT_EQ(main->profile->typed_name(), "Yeni Ad");
  // The root scene asks for it; the menu also follows the profile's own change.
  EXPECT_GE(main->menu->refreshes, before + 1);

  // Emptying the list first makes the size check mean exactly one message for this request.
  main->account->sent.clear();
  main->profile->daily_requested.emit();
  ASSERT_EQ(main->account->sent.size(), 1u);
  EXPECT_EQ(main->account->sent[0], json({{"t", "gunluk_al"}}));
}

TEST_F(StartedMain, TableBVoiceAndRoomClient) {
  Net* n = main->net.get();
  n->started.emit();
  n->players_changed.emit();
  n->remote_state.emit(4, {{"p", {1, 2, 3}}});
  n->player_left.emit(4);
  n->ringing.emit(3);
  n->call_connected.emit(3);
  n->call_ended.emit();
  n->busy.emit();
  n->failed.emit("olmadi");
  // The trace prints the double 30.0 without its fraction, hence the expected "_on_reconnecting
  // 30" below.
  n->reconnecting.emit(30.0);
  n->rejoined.emit();
  n->emote.emit(6, "selam");
  for (const char* c : {"_on_started", "_on_players_changed", "_on_remote_state 4 {\"p\":[1,2,3]}",
                        "_remove_remote 4", "_on_ringing 3", "_on_call_connected 3", "_on_call_ended", "_on_busy",
                        "_on_net_failed olmadi", "_on_reconnecting 30", "_on_rejoined", "_on_remote_emote 6 selam"})
    EXPECT_TRUE(main->traced(c)) << c;

  // Doors are checked in both directions. Cell indices run from 0 to 7, so the emit with 9 covers
  // the out-of-range case, and the test passes that step by simply carrying on.
  n->door.emit(2, true);
  EXPECT_TRUE(main->cells[2]->door_open);
  n->door.emit(2, false);
  EXPECT_FALSE(main->cells[2]->door_open);
  n->door.emit(9, true);  // no such cell: nothing
  n->ring_cell.emit(5, true);
  EXPECT_TRUE(main->cells[5]->ringing);

  // The contacts have to be on screen first, because the busy flags are read back from the rows of
  // the list. lines_changed carries no data: the handler takes the ids from busy_ids, so 7 and 8
  // become busy and 9 stays free.
  main->hud->show_contacts(json::array({{{"id", 7}, {"name", "A"}}, {{"id", 8}, {"name", "B"}}, {{"id", 9}, {"name", "C"}}}));
  n->busy_ids = {7, 8};
  n->lines_changed.emit();
  std::vector<bool> busy;
  // Children of the list that are not contact rows fail the cast and are skipped.
  for (eng::Node* c : main->hud->contact_list->get_children())
    if (auto* k = dynamic_cast<Hud::Kisi*>(c)) busy.push_back(k->mesgul);
  EXPECT_EQ(busy, (std::vector<bool>{true, true, false}));
  n->public_countdown.emit(12);
  EXPECT_EQ(main->hud->_public_left, 12);

  // Incoming frames reach voice while it runs; a welcome starts it.
  main->account->uzak_ayar = {{"yerel_ses", false}};
  // Clearing the trace ties the order collected below to this welcome alone, without entries from
  // start-up.
  main->calls.clear();
  // Set to a value other than 9, so that finding 9 afterwards proves the welcome copied net's id
  // into game_ui.
  main->game_ui->my_id = 0;
  n->my_id = 9;
  n->welcomed.emit();
  EXPECT_TRUE(main->voice->active);
  // The false comes from yerel_ses in account->uzak_ayar, which was filled in before the welcome
  // was emitted.
  EXPECT_FALSE(main->voice->yerel_izin);
  EXPECT_EQ(main->game_ui->my_id, 9);
  // The profile goes out before the lobby is entered.
  std::vector<std::string> order;
  for (const auto& c : main->calls)
    if (c == "_send_profile" || c == "_on_welcomed") order.push_back(c);
  EXPECT_EQ(order, (std::vector<std::string>{"_send_profile", "_on_welcomed"}));
  // Voice hears the room's players only (the player-list handler hands it their ids).
  main->voice->set_room_ids({3, 9}, 9);
  // The first byte of a frame is the sender's id, here 3, which is one of the room ids just set.
  // The rest is the payload.
  n->voice.emit(Net::Bytes{3, 1, 2});
  EXPECT_EQ(main->voice->received_packets, 1);

  // Four seconds after the welcome, telemetry learns the voice path.
  main->telemetri->kuyruk.clear();
  // 260 steps of 1/60 s make about 4.33 s of game time, just past the four-second mark. The time
  // comes from the step size, so the test does not wait in real time.
  for (int i = 0; i < 260; ++i) tree->iteration(1.0 / 60.0);
  ASSERT_FALSE(main->telemetri->kuyruk.empty());
  EXPECT_EQ(main->telemetri->kuyruk.back()["k"], "ses_yolu");

  // A microphone problem: telemetry, then a keyed error toast.
  main->voice->mik_sorun.emit("izin");
  EXPECT_EQ(main->telemetri->kuyruk.back()["k"], "mik_sorun");
  EXPECT_EQ(main->telemetri->kuyruk.back()["d"]["tur"], "izin");
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(main->hud->toasts.empty());
  EXPECT_EQ(main->hud->toasts.back().kind, "hata");
  EXPECT_EQ(main->hud->toasts.back().key, "mik");
}

TEST_F(StartedMain, TableCHudAndPlayer) {
  Hud* h = main->hud.get();
  h->action_pressed.emit();
  h->contact_chosen.emit(5);
  h->emote_chosen.emit("selam");
  h->lobby_invite.emit();
  for (const char* c : {"_do_action", "_dial 5", "_do_emote selam", "open_friends"})
    EXPECT_TRUE(main->traced(c)) << c;

  // The child count is taken before the emit, so a rise of one shows that a single node was added.
  // get_child(-1) counts from the end and therefore gives the newest child.
  const int settings_before = static_cast<int>(main->get_children().size());
  h->settings_pressed.emit();
  EXPECT_EQ(static_cast<int>(main->get_children().size()), settings_before + 1);
  EXPECT_TRUE(dynamic_cast<Settings*>(main->get_child(-1)));

  // The starting state is checked because the signal carries no value: crouched has to flip from
  // false to true.
  EXPECT_FALSE(main->player->crouched);
  h->crouch_pressed.emit();
  EXPECT_TRUE(main->player->crouched);
  h->ptt_changed.emit(true);
  EXPECT_TRUE(main->voice->ptt_down);
  h->ptt_changed.emit(false);
  EXPECT_FALSE(main->voice->ptt_down);

  main->player->cord_snapped.emit();
  EXPECT_TRUE(main->traced("_on_cord_snapped"));

  // The start message carries the non-empty items of the last oyunlar= argument.
  EXPECT_EQ(TracingMain::_oyunlar_arg_for_test(), json({"tahta", "devre"}));

  // Leaving the lobby reloads the scene.
  eng::ObjectId id = main->get_instance_id();
  h->lobby_leave.emit();
  // The reload takes effect while this frame runs. From here on the test goes through the tree and
  // leaves main alone, since that scene has been replaced.
  frames(1);
  ASSERT_TRUE(tree->get_current_scene());
  EXPECT_NE(tree->get_current_scene()->get_instance_id(), id);
}

TEST_F(StartedMain, TableDGameUiAndGameMessages) {
  GameUI* g = main->game_ui.get();
  Net* n = main->net.get();
  // board_written carries just the word, so the target cell comes from my_cell. Setting it to 3 is
  // what makes cells[3] the one to check.
  main->my_cell = 3;
  g->board_written.emit("KELIME");
  EXPECT_EQ(main->cells[3]->board_text, "KELIME");
  g->devre_fx.emit("tamir");
  g->play_again.emit();
  n->lobby_back.emit();
  n->game_state.emit({{"faz", 1}});
  n->game_result.emit({{"kazanan", 2}});
  n->game_over.emit({{"bitti", true}});
  for (const char* c : {"_on_devre_fx tamir", "_tekrar_oyna", "_on_lobby_back", "_on_game_state {\"faz\":1}",
                        "_on_game_result {\"kazanan\":2}", "_on_game_over {\"bitti\":true}"})
    EXPECT_TRUE(main->traced(c)) << c;
  n->game_secret.emit({{"rol", "x"}});
  EXPECT_EQ(g->secret, json({{"rol", "x"}}));

  n->info.emit("Bilgi metni");
  ASSERT_FALSE(main->hud->toasts.empty());
  EXPECT_EQ(main->hud->toasts.back().text, "Bilgi metni");

  // Notices and friend requests only while in the world (requests: in a room, not in a match).
  const std::size_t before = main->hud->toasts.size();
  // Neither emit may add a toast at this point, as playing and online are not set yet. The same
  // two emits are repeated once both are true and must then add one toast each, in emit order, at
  // before and before + 1.
  n->notice.emit("katildi", 3, "Ali geldi");
  main->account->request_received.emit("veli");
  EXPECT_EQ(main->hud->toasts.size(), before);
  main->playing = true;
  main->online = true;
  n->notice.emit("katildi", 3, "Ali geldi");
  main->account->request_received.emit("veli");
  ASSERT_EQ(main->hud->toasts.size(), before + 2);
  EXPECT_EQ(main->hud->toasts[before].text, "Ali geldi");
  EXPECT_EQ(main->hud->toasts[before + 1].text, "@veli arkadaşlık isteği gönderdi");
  // With a match on, a further friend request must leave the count at before + 2.
  main->game_on = true;
  main->account->request_received.emit("veli");
  EXPECT_EQ(main->hud->toasts.size(), before + 2);

  // Leaving the game clears the presence and reloads.
  main->account->sent.clear();
  eng::ObjectId id = main->get_instance_id();
  g->leave_game.emit();
  // Checked before the next frame, because the message has to be sent while the old account object
  // is still there. The reload then replaces the scene.
  ASSERT_FALSE(main->account->sent.empty());
  EXPECT_EQ(main->account->sent.back(), json({{"t", "durum"}, {"oda", ""}, {"oyun", false}}));
  frames(1);
  EXPECT_NE(tree->get_current_scene()->get_instance_id(), id);
}

TEST_F(StartedMain, TableEMainMenu) {
  Menu* m = main->menu.get();
  m->solo.emit();
  m->open_character.emit();
  m->open_inventory.emit();
  m->open_friends.emit();
  for (const char* c : {"_start_solo", "open_character", "open_inventory", "open_friends"})
    EXPECT_TRUE(main->traced(c)) << c;
  // The level road's chest button asks for the store on a tab.
  main->calls.clear();
  // open_character was already traced by the earlier emit, which is why the trace is emptied
  // before this one.
  m->open_store_tab.emit("sandik");
  EXPECT_TRUE(main->traced("open_character"));
  m->open_settings.emit();
  EXPECT_TRUE(dynamic_cast<Settings*>(main->get_child(-1)));
}

TEST_F(StartedMain, SettingsScreenSignals) {
  Settings* s = main->open_settings();
  ASSERT_TRUE(s);
  // The settings screen must work on the root scene's own objects, so these compare pointers. With
  // a separate profile, changes made on the screen would not reach the rest of the game.
  EXPECT_EQ(s->profile.get(), main->profile.get());
  EXPECT_EQ(s->account.get(), main->account.get());
  EXPECT_EQ(s->voice.get(), main->voice.get());
  main->calls.clear();
  const int refreshes = main->menu->refreshes;
  s->closed.emit();
  // The whole trace is compared, so the order counts: the settings are applied first and the
  // profile is sent after that, with no other traced call.
  EXPECT_EQ(main->calls, (std::vector<std::string>{"apply_settings", "_send_profile"}));
  EXPECT_EQ(main->menu->refreshes, refreshes + 1);
  main->calls.clear();
  // The reference is taken while the screen is alive, because it turns false once the node is
  // gone. The raw pointer s could not be tested after that.
  eng::Ref<Settings> ref = s;
  s->open_character.emit();
  // Leaving for the character screen also applies the settings first, but here no _send_profile is
  // expected.
  EXPECT_EQ(main->calls, (std::vector<std::string>{"apply_settings", "open_character"}));
  frames(1);
  EXPECT_FALSE(ref);
}

TEST_F(StartedMain, EmoteRefusalsAreToastsAndSendNothing) {
  // TableCHudAndPlayer is content with the trace of _do_emote. This test needs its effects, the
  // toast and the emote on the body, and therefore sets real_emote.
  main->real_emote = true;
  // Each case brings about one blocking state through set and names the toast it must produce. The
  // name field appears in failure messages.
  struct Case {
    const char* name;
    std::function<void(Main*)> set;
    const char* toast;
  };
  const Case cases[] = {
      {"dialling", [](Main* m) { m->phone_state = Phone::DIALING; }, "Telefondayken yapamazsın."},
      {"in a call", [](Main* m) { m->phone_state = Phone::CALL; }, "Telefondayken yapamazsın."},
      {"seated", [](Main* m) { m->player->seated = true; }, "Önce koltuktan kalk."},
      {"hands full", [](Main* m) { m->player->hold_item(1, m->make_child<eng::Node3D>("Esya")); },
       "Elin dolu, yapamazsın."},
      {"busy", [](Main* m) { m->player->busy = true; }, "Şu an yapamazsın."},
  };
  for (const Case& c : cases) {
    // Every blocking state is cleared before each case, so just one applies at a time. Without
    // this, the phone state of the second case would still be set in the seated case and could
    // give the wrong toast.
    main->phone_state = Phone::IDLE;
    main->player->seated = main->player->busy = false;
    main->player->hold_item(1, nullptr);
    c.set(main);
    main->hud->toasts.clear();
    main->_do_emote("selam");
    // The list was emptied just before the call, so a size of 1 means one refusal gives one toast.
    // It also guards the index on the next line.
    ASSERT_EQ(main->hud->toasts.size(), 1u) << c.name;
    EXPECT_EQ(main->hud->toasts[0].text, c.toast) << c.name;
    EXPECT_EQ(main->player->body->emote, "") << c.name;
  }
  // A ringing phone does not stop an emote; in solo play it plays locally.
  main->phone_state = Phone::RINGING;
  // The last case left busy set, so the states are cleared again. Ringing is then the one
  // condition that could stop the emote.
  main->player->seated = main->player->busy = false;
  main->player->hold_item(1, nullptr);
  main->hud->toasts.clear();
  main->_do_emote("selam");
  EXPECT_TRUE(main->hud->toasts.empty());
  EXPECT_EQ(main->player->body->emote, "selam");
}

TEST_F(StartedMain, RemoteEmoteShowsABubbleAndDurStopsIt) {
  RemoteEntry r;
  auto* root = main->make_child<eng::Node3D>("Uzak");
  r.root = root;
  r.model = root->make_child<ModelBody>();
  // The map gets a copy of r, but both refer to the same nodes. The checks below can therefore
  // look at r.model to see what the handler did.
  main->remotes[4] = r;

  main->_on_remote_emote(9, "selam");  // nobody there
  main->_on_remote_emote(4, "yok_boyle_hareket");
  // The model is still the one child, so neither the unknown id nor the unknown emote name made a
  // bubble.
  EXPECT_EQ(root->get_child_count(), 1);

  main->_on_remote_emote(4, "selam");
  EXPECT_EQ(r.model->emote, "selam");
  ASSERT_EQ(root->get_child_count(), 2);
  auto* b = dynamic_cast<eng::Label3D*>(root->get_child(1));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->font_size, 56);
  EXPECT_NEAR(b->get_position().y, 2.3f, 1e-4);
  EXPECT_EQ(b->text, "Selam!");
  EXPECT_EQ(b->billboard, eng::BillboardMode::ENABLED);
  // The bubble removes itself later in this test, so it is followed through a reference that turns
  // false. Using b after that would read freed memory.
  eng::Ref<eng::Label3D> bubble = b;
  // 180 steps of 1/60 s are 3 s. By then the bubble has risen 0.3, from 2.3 to 2.6, and is more
  // than half faded, but it still exists. The further 60 steps bring it to 4 s, by which time it
  // must be gone.
  for (int i = 0; i < 60 * 3; ++i) tree->iteration(1.0 / 60.0);
  ASSERT_TRUE(bubble);
  EXPECT_NEAR(bubble->get_position().y, 2.6f, 1e-3);
  EXPECT_LT(bubble->modulate.a, 0.5f);
  for (int i = 0; i < 60; ++i) tree->iteration(1.0 / 60.0);
  EXPECT_FALSE(bubble);

  main->_on_remote_emote(4, "dur");
  EXPECT_EQ(r.model->emote, "");
  main->_on_remote_emote(12, "dur");  // no entry: nothing
}

// Every audio player that enters the tree still on the master bus is routed once: positional ones
// to the world bus when it exists, everything else to the effects bus.
TEST_F(StartedMain, AudioPlayersEnteringTheTreeAreRoutedToTheirBus) {
  eng::AudioServer& audio = eng::AudioServer::get();
  // The bus list is shared by the whole process, so the test remembers whether the world bus
  // existed. If it did, the bus added below stays as its replacement; if not, it is removed at the
  // end.
  const bool had_world = audio.get_bus_index(Sfx::BUS_DUNYA) >= 0;
  if (had_world) audio.remove_bus(audio.get_bus_index(Sfx::BUS_DUNYA));

  auto* flat = main->make_child<eng::AudioStreamPlayer>();
  auto* early = main->make_child<eng::AudioStreamPlayer3D>();
  EXPECT_EQ(flat->get_bus(), Sfx::BUS_EFEKT);
  EXPECT_EQ(early->get_bus(), Sfx::BUS_EFEKT);  // no world bus yet

  const int world = audio.add_bus_named(Sfx::BUS_DUNYA);
  auto* positional = main->make_child<eng::AudioStreamPlayer3D>();
  EXPECT_EQ(positional->get_bus(), Sfx::BUS_DUNYA);
  // Built outside the tree, because make_child would add it at once and it would be routed before
  // a bus could be chosen.
  auto chosen = std::make_unique<eng::AudioStreamPlayer3D>();
  chosen->set_bus("Ortam");  // set before it entered: left alone
  EXPECT_EQ(main->add_child(std::move(chosen))->get_bus(), "Ortam");
  if (!had_world) audio.remove_bus(world);
}

// The quality tier reaches the high-tier groups (and their particles), the glow, the render scale
// and the anti-aliasing; the governor's factor never takes the scale below half.
TEST_F(StartedMain, QualityTierSwitchesGroupsGlowScaleAndAntiAliasing) {
  auto* high = main->make_child<eng::Node3D>("Yuksek");
  high->add_to_group("kalite_yuksek");
  // The particles sit two levels below the node in the group, so switching the tier has to reach
  // all descendants and not just direct children.
  auto* sparks = high->make_child<eng::Node3D>()->make_child<eng::CPUParticles3D>();
  auto* ultra = main->make_child<eng::Node3D>("Ultra");
  ultra->add_to_group("kalite_ultra");
  auto* lamp = main->make_child<eng::OmniLight3D>();
  lamp->add_to_group("golge_isik");
  eng::Viewport& vp = eng::Viewport::main();

  // Tier 0 goes first and tier 2 after it, so every flag is seen going off and then coming back
  // on, including particles that were stopped.
  Dunya::apply_quality(main, 0);
  EXPECT_FALSE(high->is_visible());
  EXPECT_FALSE(sparks->is_emitting());
  EXPECT_FALSE(ultra->is_visible());
  EXPECT_FALSE(lamp->shadow_enabled);
  EXPECT_FALSE(main->env->glow_enabled);
  EXPECT_FLOAT_EQ(vp.scaling_3d_scale, 0.8f);
  EXPECT_EQ(vp.msaa_3d, eng::Viewport::Msaa::DISABLED);

  Dunya::apply_quality(main, 2);
  EXPECT_TRUE(high->is_visible());
  EXPECT_TRUE(sparks->is_emitting());
  EXPECT_TRUE(ultra->is_visible());
  EXPECT_TRUE(lamp->shadow_enabled);
  EXPECT_TRUE(main->env->glow_enabled);
  EXPECT_FLOAT_EQ(main->env->glow_bloom, 0.07f);
  EXPECT_FLOAT_EQ(vp.scaling_3d_scale, 1.0f);
  EXPECT_EQ(vp.msaa_3d, eng::Viewport::Msaa::X2);

  // 1.0 * 0.3 would be 0.3, which is raised to the floor of 0.5. A base of 0.4 is already under
  // the floor and comes back as 0.4, neither reduced to 0.12 nor raised to 0.5.
  Dunya::oto_carpan = 0.3;
  EXPECT_DOUBLE_EQ(Dunya::olcek(1.0), 0.5);
  EXPECT_DOUBLE_EQ(Dunya::olcek(0.4), 0.4);
  // 1.0 * 0.7 is above the floor, so the factor applies in full.
  Dunya::oto_carpan = 0.7;
  EXPECT_DOUBLE_EQ(Dunya::olcek(1.0), 0.7);
  // The factor is static and outlives this test. It has to go back to 1.0, or it would go on
  // shrinking the render scale for whatever runs next.
  Dunya::oto_carpan = 1.0;
  // Stepping down from 2 must undo what the top tier added: the ultra group is hidden again, bloom
  // drops from 0.07 to 0.04 and anti-aliasing goes off.
  Dunya::apply_quality(main, 1);
  EXPECT_FALSE(ultra->is_visible());
  EXPECT_FLOAT_EQ(main->env->glow_bloom, 0.04f);
  EXPECT_EQ(vp.msaa_3d, eng::Viewport::Msaa::DISABLED);
}
