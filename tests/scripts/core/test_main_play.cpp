// Play on top of the world, on a started root scene with no server: the position stream and the
// remote avatars, the interaction target, the per-frame step, the telephone and the voice mix.
// Room messages the scene sends are recorded; time is handed to each step directly.
#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/sprite3d.h"
#include "engine/render/texture.h"
#include "engine/ui/label.h"
#include "scripts/world/cell.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/modlar/mod_ui.h"
#include "scripts/audio/muzik.h"
#include "scripts/online/net.h"
#include "engine/audio/audio_player.h"
#include "scripts/player/player.h"
#include "scripts/world/telefon.h"
#include "scripts/audio/voice.h"
#include "tests/support/test_env.h"

using nlohmann::json;
using eng::Vec3;

namespace {

// Runs single steps of a started scene and checks the state and messages they leave behind.
// PlayMain keeps outgoing room messages in a list instead of passing them on, and makes the frame
// step callable. The Play fixture waits until the scene is ready and then stops its own
// processing, so timers move by the deltas a test passes in; the game's end time is the exception,
// being set from the engine clock. Tests write fields such as the player list, target or phone
// state directly, call one step, and clear the message list before the part they want to count.
class PlayMain : public Main {
 public:
  std::vector<json> sent;
  void _room_send(const json& d) override { sent.push_back(d); }
  void step(double delta) { _process(delta); }
  std::vector<json> sent_of(const std::string& t) const {
    std::vector<json> out;
    for (const json& d : sent)
      if (d.value("t", "") == t) out.push_back(d);
    return out;
  }
};

// A mode with one row of its own, optionally offering only it.
class FakeMode : public ModUI {
 public:
  // Returned as an optional that always holds a value, so the mode gives a definite yes or no.
  bool only = false;
  bool seat_locked = false;
  bool doors = false;
  // The scene lists this row as "m:kol", its id behind the prefix for a mode's own rows.
  std::vector<Target> targets(int) override { return {{"kol", Vec3(0, 1, 0), 2.0f, "Kolu çek"}}; }
  std::optional<bool> sadece_kendi() override { return only; }
  bool locks_seat() override { return seat_locked; }
  bool doors_open() override { return doors; }
};

json entry(int id, const std::string& name, int cell, json extra = json::object()) {
  json e = {{"id", id}, {"name", name}, {"cell", cell}, {"bot", false}, {"r", false}};
  // update replaces keys that are already there, so extra can overrule a default such as "r".
  e.update(extra);
  return e;
}

struct Play : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  PlayMain* main = nullptr;

  void SetUp() override {
    const std::string dir = volkaro::test::make_temp_dir("play");
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:9"});
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    main = static_cast<PlayMain*>(tree->set_current_scene([] { return std::make_unique<PlayMain>(); }));
    for (int i = 0; i < 600 && !main->hazir_mi; ++i) tree->iteration(1.0 / 60.0);
    ASSERT_TRUE(main->hazir_mi);
    // The steps are driven by hand from here on.
    main->set_process(false);
    // Stands in for joining a room: the own player is id 1 in cell 0, which the entries named
    // "Ben" match.
    main->playing = true;
    main->my_cell = 0;
    main->net->my_id = 1;
  }
  void TearDown() override {
    tree.reset();
    eng::UserArgs::set_user_args({});
  }
  void online_with(json players) {
    // Writes the list without the change handler, so a test that needs the reaction calls
    // _on_players_changed itself.
    main->online = true;
    main->net->players = std::move(players);
  }
  void stand(const Vec3& at, float yaw = 0.0f) {
    main->player->set_global_position(at);
    main->player->set_rotation(Vec3(0, yaw, 0));
  }
  // Takes coordinates of the cell, not of the world. Larger x leads out through the doorway: in
  // these tests 1.0 is inside, 2.2 is past it and 3.5 is in the corridor.
  Vec3 cell_point(int k, float x, float z) const { return main->cells[k]->to_global(Vec3(x, 0, z)); }
  // at throws for an unknown id, so tests first check that the avatar was made.
  RemoteEntry& remote(int id) { return main->remotes.at(id); }
  std::string label(int id) { return static_cast<eng::Label3D*>(remote(id).name_label.get())->text; }
  void phone_for(double seconds, double dt = 0.1) {
    // The small slack stops an extra step caused by rounding: ten times 0.1 adds up to slightly
    // less than 1.0. A time between two steps is rounded up, so 30.05 s at 0.1 runs 301 steps, or
    // 30.1 s.
    for (double t = 0; t < seconds - 1e-9; t += dt) main->_update_phone(dt);
  }
  // The line tone the handset plays, "" when silent.
  std::string tone() const {
    const eng::AudioStreamPlayer* lp = main->player->line_player.get();
    if (!lp || !lp->is_playing()) return "";
    // Tones are told apart by comparing the stream itself with the shared sound; "?" means that
    // something else is playing.
    for (const char* id : {"calma_sesi", "mesgul"})
      if (lp->get_stream() == Telefon::sound(id)) return id;
    return "?";
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : main->hud->toasts) out.push_back(t.text);
    return out;
  }
};

// --- the position stream ---------------------------------------------------------------------------

TEST_F(Play, StillPlayersSendHeartbeatsWithTheOpenDoorsAndMoversEveryTick) {
  online_with(json::array({entry(1, "Ben", 0)}));
  main->cells[4]->set_door(true, true);
  main->cells[1]->set_door(true, true);
  stand(cell_point(0, 0, 1));

  // The first tick sends what is new; standing still, only every ninth tick goes out, with kp.
  main->_send_state(0.12);
  ASSERT_EQ(main->sent.size(), 1u);
  EXPECT_FALSE(main->sent[0].contains("kp"));
  main->sent.clear();
  // With the first tick above this makes 27 ticks, so the 9th, 18th and 27th are the three
  // heartbeats.
  for (int i = 0; i < 26; ++i) main->_send_state(0.12);
  ASSERT_EQ(main->sent.size(), 3u);
  // The open doors are listed by cell number, although door 4 was opened before door 1.
  for (const json& d : main->sent) EXPECT_EQ(d["kp"], json::array({1, 4}));

  // Turning: every tick sends, and every ninth of those carries kp.
  main->sent.clear();
  // Restarts the heartbeat count, which puts the beats at index 8 and 17 of the next eighteen
  // messages.
  main->_nabiz_t = 0.0;
  for (int i = 1; i <= 18; ++i) {
    stand(cell_point(0, 0, 1), 0.1f * i);
    main->_send_state(0.12);
  }
  ASSERT_EQ(main->sent.size(), 18u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(main->sent[i].contains("kp"), i == 8 || i == 17) << i;
  // 0.1f widened to double is about 0.1000000015, so equality with 0.1 shows that the angle is
  // rounded before sending.
  EXPECT_DOUBLE_EQ(main->sent[0]["y"].get<double>(), 0.1);

  // Uneven frames send at the first frame past 0.12 s, the excess dropped.
  main->sent.clear();
  main->_send_t = 0.0;
  stand(cell_point(0, 0, 2));
  // 0.05 s is short of the interval even though the player has moved; with the next 0.1 s the sum
  // is 0.15 and the message goes out.
  main->_send_state(0.05);
  EXPECT_TRUE(main->sent.empty());
  main->_send_state(0.1);
  EXPECT_EQ(main->sent.size(), 1u);
  stand(cell_point(0, 0, 1.5f));
  main->_send_state(0.07);
  EXPECT_EQ(main->sent.size(), 1u);

  // A player list change forces the next tick out although nothing moved.
  main->_send_state(0.12);
  main->sent.clear();
  main->_send_state(0.12);
  EXPECT_TRUE(main->sent.empty());
  main->_on_players_changed();
  main->_send_state(0.12);
  EXPECT_EQ(main->sent.size(), 1u);
}

TEST_F(Play, HeightGoesOutOnlyWellBelowTheFloor) {
  online_with(json::array({entry(1, "Ben", 0)}));
  const Vec3 at = cell_point(0, 0, 1);
  struct Case {
    float y;
    bool has_h;
  };
  for (const Case& c : {Case{-0.4f, false}, Case{-0.8f, true}, Case{0.0f, false}}) {
    main->sent.clear();
    // Without this the cases would be compared with the previous message; x and z are the same in
    // all three, and a height that is not sent makes no difference.
    main->_last_sent.clear();
    main->_send_t = 0.0;
    stand(Vec3(at.x, c.y, at.z));
    main->_send_state(0.12);
    ASSERT_EQ(main->sent.size(), 1u);
    EXPECT_EQ(main->sent[0].contains("h"), c.has_h) << c.y;
    if (c.has_h) {
      // The value is rounded like the angle: -0.8f is not exactly -0.8 as a double.
      EXPECT_DOUBLE_EQ(main->sent[0]["h"].get<double>(), -0.8);
    }
  }
}

// --- receiving -------------------------------------------------------------------------------------

TEST_F(Play, RemoteRecordsGlideJumpClampAndDropMalformedOnes) {
  online_with(json::array({entry(1, "Ben", 0), entry(5, "Can", 2)}));
  main->_on_remote_state(1, {{"p", {0, 0}}});
  EXPECT_FALSE(main->remotes.count(1)) << "the own id is never an avatar";

  // "p" holds x and z, so this record means the point (3, 0, -5). A first record places the avatar
  // there at once.
  main->_on_remote_state(5, {{"p", {3.0, -5.0}}, {"y", 1.0}});
  ASSERT_TRUE(main->remotes.count(5));
  EXPECT_EQ(label(5), "Can");
  EXPECT_EQ(remote(5).cell, 2);
  EXPECT_NEAR(glm::length(remote(5).root->get_position() - Vec3(3, 0, -5)), 0.0f, 1e-5f);

  // Heights: clamped to -10..0.
  struct H {
    double h;
    float shown;
  };
  for (const H& c : {H{-25.0, -10.0f}, H{2.0, 0.0f}, H{-3.5, -3.5f}}) {
    main->_on_remote_state(5, {{"p", {3.0, -5.0}}, {"h", c.h}});
    EXPECT_FLOAT_EQ(remote(5).target.y, c.shown) << c.h;
  }
  main->_on_remote_state(5, {{"p", {3.0, -5.0}}});
  // Puts the avatar on its target by hand, so the glide below starts from a known place.
  remote(5).root->set_position(Vec3(3, 0, -5));

  // A metre away glides; five metres away jumps.
  main->_on_remote_state(5, {{"p", {4.0, -5.0}}, {"c", true}});
  // The record moves the target alone; the avatar follows in _update_remotes.
  EXPECT_NEAR(remote(5).root->get_position().x, 3.0f, 1e-5f);
  EXPECT_EQ(label(5), "Can  (telefonda)");
  main->_update_remotes(0.05);
  // A step of 0.05 s covers half of the one metre that is left.
  EXPECT_NEAR(remote(5).root->get_position().x, 3.5f, 1e-4f);
  main->_on_remote_state(5, {{"p", {9.0, -5.0}}});
  EXPECT_NEAR(remote(5).root->get_position().x, 9.0f, 1e-5f);
  // This record has no "c", so the telephone suffix is gone again.
  EXPECT_EQ(label(5), "Can");

  // Malformed records change nothing and make no avatar.
  const json bad[] = {
      {{"p", "3,4"}},
      {{"p", {3.0}}},
      {{"p", {3.0, 4.0}}, {"y", std::nan("")}},
      {{"p", {3.0, 4.0}}, {"o", "evet"}},
      {{"p", {3.0, std::numeric_limits<double>::infinity()}}},
      {{"y", 1.0}},
  };
  // Each record goes to a known player, whose target must stay at 9, and to an unknown one, for
  // whom no avatar may appear. The set covers a "p" of the wrong type or length, values that are
  // not finite, an "o" that is no truth value, and a missing "p".
  for (const json& d : bad) {
    main->_on_remote_state(5, d);
    main->_on_remote_state(6, d);
    EXPECT_FLOAT_EQ(remote(5).target.x, 9.0f) << d.dump();
    EXPECT_FALSE(main->remotes.count(6)) << d.dump();
  }

  // Out of play nothing is made.
  main->playing = false;
  main->_on_remote_state(7, {{"p", {0, 0}}});
  EXPECT_FALSE(main->remotes.count(7));
}

TEST_F(Play, LabelsAndBadgesFollowThePlayerEntry) {
  online_with(json::array({entry(1, "Ben", 0), entry(5, "Can", 2, {{"r", true}, {"ms", true}}),
                           entry(6, "Ece", 3, {{"kopuk", true}, {"mk", true}}), entry(7, "Efe", 4, {{"mk", true}})}));
  main->in_lobby = true;
  // The first record makes the avatar and applies its list entry, so labels and badges can be
  // checked right after it.
  for (int id : {5, 6, 7}) main->_on_remote_state(id, {{"p", {-40.0, 0.0}}});
  auto* ready = static_cast<eng::Label3D*>(remote(5).ready_label.get());
  EXPECT_TRUE(ready->is_visible());
  EXPECT_EQ(ready->text, "HAZIR DEĞİL") << "ready but still on the match-end screen";
  // The ready label raises the top to 2.51; without it, in the match, the top is 2.31.
  EXPECT_NEAR(main->_etiket_ust(remote(5)), 2.51f, 1e-5f);

  auto badge = [&](int id) { return static_cast<eng::Sprite3D*>(remote(id).mik.get()); };
  ASSERT_TRUE(badge(6));
  EXPECT_EQ(badge(6)->texture, Main::_kopuk_doku()) << "disconnected wins over microphone off";
  EXPECT_EQ(static_cast<eng::Label3D*>(remote(6).name_label.get())->modulate, eng::Color(0.6f, 0.6f, 0.6f, 1.0f));
  ASSERT_TRUE(badge(7));
  EXPECT_EQ(badge(7)->texture, Main::_mik_kapali_doku());
  EXPECT_TRUE(badge(7)->is_visible());

  // Into the match: ready labels go, the badge drops to the lower label top; a cleared flag hides it.
  main->in_lobby = false;
  // These are positions in the list, not ids: index 3 is player 7 and index 1 is player 5.
  main->net->players[3]["mk"] = false;
  main->net->players[1]["r"] = false;
  // Editing the list in place signals nothing, so the entries are applied by hand.
  for (int id : {5, 7}) main->_apply_remote_profile(id);
  EXPECT_FALSE(ready->is_visible());
  EXPECT_NEAR(main->_etiket_ust(remote(7)), 2.31f, 1e-5f);
  // A badge that was once made is kept and hidden, unlike player 5's, which was not made at all.
  EXPECT_FALSE(badge(7)->is_visible());
  EXPECT_FALSE(remote(5).mik) << "no badge is made while neither holds";

  // A player who leaves the list loses the avatar.
  main->net->players.erase(1);
  // The handler compares the avatars with the list and drops those without an entry.
  main->_on_players_changed();
  EXPECT_FALSE(main->remotes.count(5));
}

TEST_F(Play, BadgeAndTalkPicturesHaveTheirShapes) {
  // One pixel and the colour expected there. Both badges are probed at their centre, 36,36, where
  // the slash has to lie on top of the symbol.
  struct Probe {
    std::shared_ptr<eng::ImageTexture> tex;
    int x, y;
    eng::Color want;
  };
  const eng::Color red = eng::Color::html("#ff5a4e"), clear(0, 0, 0, 0);
  const Probe probes[] = {
      {Main::_kopuk_doku(), 0, 0, clear},
      {Main::_kopuk_doku(), 36, 3, red},                                   // the ring
      {Main::_kopuk_doku(), 50, 20, eng::Color(0.06f, 0.07f, 0.07f, 0.94f)},  // the inside
      {Main::_kopuk_doku(), 20, 48, eng::Color(0.75f, 0.77f, 0.75f)},      // the first bar
      {Main::_kopuk_doku(), 36, 36, red},                                  // the slash
      {Main::_mik_kapali_doku(), 50, 20, eng::Color(0.28f, 0.04f, 0.03f, 0.94f)},
      {Main::_mik_kapali_doku(), 36, 26, eng::Color(0.95f, 0.93f, 0.88f)},  // the capsule
      {Main::_mik_kapali_doku(), 30, 54, eng::Color(0.95f, 0.93f, 0.88f)},  // the foot
      {Main::_mik_kapali_doku(), 36, 36, red},
      {Main::_dalga_doku(), 8, 20, eng::Color(1, 1, 1, 1)},
      {Main::_dalga_doku(), 8, 10, clear},
      {Main::_dalga_doku(), 13, 20, clear},
      {Main::_dalga_doku(), 30, 3, eng::Color(1, 1, 1, 1)},
  };
  EXPECT_EQ(Main::_kopuk_doku()->get_width(), 72);
  EXPECT_EQ(Main::_dalga_doku()->get_width(), 64);
  EXPECT_EQ(Main::_dalga_doku()->get_height(), 40);
  // In the wave picture the bar at x 8 covers y 20 but not y 10, x 13 is a gap, and the bar at x
  // 30 reaches up to y 3, so the probes also show that the bars differ in height.
  for (const Probe& p : probes) {
    const eng::Color got = p.tex->get_image().get_pixel(p.x, p.y);
    EXPECT_NEAR(got.r, p.want.r, 0.01f) << p.x << "," << p.y;
    EXPECT_NEAR(got.g, p.want.g, 0.01f) << p.x << "," << p.y;
    EXPECT_NEAR(got.a, p.want.a, 0.01f) << p.x << "," << p.y;
  }
}

// --- the interaction target ------------------------------------------------------------------------

TEST_F(Play, TargetScoresPreferTheRingingPhoneAndKeepTheEarlierOnATie) {
  // The camera at the origin looking along -z.
  const Vec3 c(0), f(0, 0, -1);
  // The square root is 0.8, which makes (0.8, 0, -0.6) a unit vector: the phone is 1.5 m away and
  // its facing value is 0.6.
  const float side = std::sqrt(1.0f - 0.36f);
  std::vector<Main::Aday> cands = {{"door", Vec3(0, 0, -0.5f), 2.2f, ""},
                                   {"phone", Vec3(side * 1.5f, 0, -0.6f * 1.5f), 1.7f, ""}};
  // The figures fit facing minus 0.15 times the distance, plus 2 for the ringing phone: 1 - 0.075
  // = 0.925 for the door and 0.6 - 0.225 + 2 = 2.375 for the phone. Without the ring the phone has
  // 0.375 and loses.
  EXPECT_EQ(Main::_best_target(cands, c, f, true), 1) << "2.375 beats 0.925";
  EXPECT_EQ(Main::_best_target(cands, c, f, false), 0);
  // Both stand at the same point and differ just in reach, which does not affect the score, so the
  // first in the list wins.
  cands = {{"chair", Vec3(0, 0, -1), 2.0f, ""}, {"door", Vec3(0, 0, -1), 2.2f, ""}};
  EXPECT_EQ(Main::_best_target(cands, c, f, false), 0);
  // The door is 2.3 m away with a reach of 2.2. The pc is within its reach at about 1.58 m, but
  // its facing value is only about 0.32.
  cands = {{"door", Vec3(0, 0, -2.3f), 2.2f, ""}, {"pc", Vec3(1.5f, 0, -0.5f), 2.0f, ""}};
  EXPECT_EQ(Main::_best_target(cands, c, f, false), -1) << "out of reach, and facing below 0.5";
}

TEST_F(Play, CandidatesAndOverridesFollowSeatTelephoneModeAndGame) {
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& a : main->_target_candidates()) out.push_back(a.id);
    return out;
  };
  using V = std::vector<std::string>;
  stand(cell_point(0, 0, 0));
  EXPECT_EQ(ids(), (V{"chair", "door", "phone", "pc"}));
  main->player->seated = true;
  EXPECT_EQ(ids(), (V{"chair", "door", "pc"}));
  // The own cell is 0, so in cell 3 the pc is not offered.
  stand(cell_point(3, 0, 0));
  EXPECT_EQ(ids(), (V{"chair", "door"})) << "seated in another player's cell";
  main->player->seated = false;

  auto* mode = main->game_ui->make_child<FakeMode>();
  // The child belongs to game_ui; mod is a plain pointer to it and is set back to null further
  // down.
  main->game_ui->mod = mode;
  main->game_on = true;
  stand(cell_point(0, 0, 0));
  EXPECT_EQ(ids(), (V{"chair", "door", "phone", "pc", "m:kol"}));
  mode->only = true;
  EXPECT_EQ(ids(), (V{"m:kol"}));
  mode->only = false;

  struct Case {
    Phone phone;
    bool seated, game_on, doors, locks;
    std::string winner, want;
  };
  // During a dial or call the door, or no target at all, turns into hanging up, while the board
  // and a mode's row keep their turn. Seated, the door becomes getting up from the chair, but a
  // ringing phone still wins. In a game the door gives nothing unless the mode opens the doors,
  // and a locked seat takes the pc away.
  const Case cases[] = {
      {Phone::DIALING, false, true, false, false, "board", "board"},
      {Phone::DIALING, false, true, false, false, "door", "hangup"},
      {Phone::CALL, false, false, false, false, "", "hangup"},
      {Phone::CALL, false, true, false, false, "m:kol", "m:kol"},
      {Phone::IDLE, true, false, false, false, "door", "chair"},
      {Phone::RINGING, true, false, false, false, "phone", "phone"},
      {Phone::IDLE, false, true, false, false, "door", ""},
      {Phone::IDLE, false, true, true, false, "door", "door"},
      {Phone::IDLE, false, false, false, false, "door", "door"},
      {Phone::IDLE, false, true, false, true, "pc", ""},
  };
  for (const Case& c : cases) {
    // Every field is set in each pass, so no case depends on the one before it.
    main->phone_state = c.phone;
    main->player->seated = c.seated;
    main->game_on = c.game_on;
    mode->doors = c.doors;
    mode->seat_locked = c.locks;
    EXPECT_EQ(main->_target_override(c.winner), c.want) << c.winner << " in state " << static_cast<int>(c.phone);
  }
  // Without a mode the built-in games never free the doors.
  main->game_ui->mod = nullptr;
  main->game_on = true;
  main->phone_state = Phone::IDLE;
  main->player->seated = false;
  EXPECT_EQ(main->_target_override("door"), "");

  struct Z {
    float z;
    int cell;
  };
  // Cell numbers rise with z: -30 gives 0, 0 gives 4 and 30 gives 7. The middle of the corridor is
  // used throughout, so x plays no part.
  for (const Z& z : {Z{-30, 0}, Z{30, 7}, Z{0, 4}, Z{-3.3f, 3}, Z{-14.0f, 1}}) {
    stand(Vec3(3.9f, 0, z.z));
    EXPECT_EQ(main->_nearest_cell(), z.cell) << z.z;
  }
}

TEST_F(Play, DoorActionTogglesOnlyOnlineSendsAndRespectsTheGameLock) {
  online_with(json::array({entry(1, "Ben", 0)}));
  // Target and cell are set directly, so the action is tested without the search for a target.
  main->current_target = "door";
  main->current_cell = 2;
  main->_do_action();
  EXPECT_TRUE(main->cells[2]->door_open);
  ASSERT_EQ(main->sent_of("kapi").size(), 1u);
  EXPECT_EQ(main->sent_of("kapi")[0], json({{"t", "kapi"}, {"cell", 2}, {"open", true}}));

  // The door stays open and a toast explains why; the message count at the end also shows that
  // this attempt sent nothing.
  main->game_on = true;
  main->_do_action();
  EXPECT_TRUE(main->cells[2]->door_open);
  EXPECT_EQ(toasts().back(), "Kapılar kilitli. Telefonu kullan.");

  main->game_on = false;
  main->online = false;
  // No frame runs in this test to finish the door's movement, so its busy mark is cleared by hand
  // before the next toggle.
  main->cells[2]->door_busy = false;
  main->_do_action();
  EXPECT_FALSE(main->cells[2]->door_open);
  EXPECT_EQ(main->sent_of("kapi").size(), 1u) << "solo play toggles locally";
}

// --- the per-frame step ----------------------------------------------------------------------------

TEST_F(Play, LastFifteenSecondsStalledTimerAndBoardReach) {
  online_with(json::array({entry(1, "Ben", 0)}));
  main->game_on = true;
  stand(cell_point(0, 0, 2));
  struct Case {
    std::string phase;
    bool announced;
  };
  // The announcement belongs to the "telefon" and "oylama" phases; the result screen and an empty
  // phase stay quiet.
  for (const Case& c : {Case{"telefon", true}, Case{"oylama", true}, Case{"sonuc", false}, Case{"", false}}) {
    main->muzik->announced.clear();
    main->game_ui->state = {{"phase", c.phase}};
    // The remaining time of the previous frame. The end tick lies 14.9 s ahead, so the step goes
    // from 15.3 to about 14.9 and crosses 15.
    main->game_left = 15.3;
    main->_game_end_tick = eng::ticks_msec() + 14900;
    main->step(0.016);
    EXPECT_EQ(!main->muzik->announced.empty() && main->muzik->announced.back() == "son_15", c.announced) << c.phase;
    main->muzik->announced.clear();
    // Now the step goes from about 14.9 to 14.0, both below 15, so there is no second crossing.
    main->_game_end_tick = eng::ticks_msec() + 14000;
    main->step(0.016);
    EXPECT_TRUE(main->muzik->announced.empty()) << "once per crossing";
  }

  // The timer stands at zero: "durum" at 4 s and at 8 s.
  main->_game_end_tick = 0;
  main->sent.clear();
  // 85 steps make 8.5 s, which leaves half a second of margin after the second request and stays
  // well short of a third.
  for (int i = 0; i < 85; ++i) main->step(0.1);
  EXPECT_EQ(main->sent_of("durum").size(), 2u);

  // The board opens within 1.25 m and only again after going beyond 2.1 m.
  const Vec3 board = main->cells[0]->board_world();
  int opened = 0;
  // The first 1.2 opens the board. 1.5 and 2.0 lie between the two limits and keep it as it is,
  // 2.2 releases it, and the last 1.2 opens it again, which makes two.
  for (float d : {3.0f, 1.2f, 1.5f, 1.2f, 2.0f, 1.2f, 2.2f, 1.2f}) {
    const bool was = main->_near_board;
    stand(Vec3(board.x, 0, board.z + d));
    main->step(0.016);
    if (!was && main->_near_board) ++opened;
  }
  EXPECT_EQ(opened, 2);
}

// --- the telephone ---------------------------------------------------------------------------------

TEST_F(Play, SoloPartnerRingsTalksAndRingsAgain) {
  main->online = false;
  stand(cell_point(0, 1.0f, -2.0f));
  // Sets the wait by hand: after 4.9 s the phone must still be idle, and 0.2 s more goes past the
  // five seconds.
  main->solo_ring_wait = 5.0;
  phone_for(4.9);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  phone_for(0.2);
  EXPECT_EQ(main->phone_state, Phone::RINGING);
  EXPECT_EQ(main->phone_peer, 2);
  EXPECT_TRUE(main->cells[0]->ringing);
  EXPECT_EQ(main->hud->ring_label->get_text(), "Telefon çalıyor: Murat");

  // Unanswered for 24 s it stops, and rings again 20 s after.
  phone_for(24.2);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  // The tolerance leaves room for the steps that ran after the ringing had stopped.
  EXPECT_NEAR(main->solo_ring_wait, 20.0, 0.25);
  EXPECT_FALSE(main->cells[0]->ringing);
  phone_for(20.2);
  ASSERT_EQ(main->phone_state, Phone::RINGING);

  main->_answer();
  EXPECT_EQ(main->phone_state, Phone::CALL);
  struct Line {
    double at;
    std::string text;
  };
  // These are moments after answering at which the strip is read, not the moments at which the
  // text changes.
  const Line lines[] = {{0.3, "…"},
                        {0.7, "Alo? Duyuyor musun beni?"},
                        {3.6, "Bu tur ortağız. Ben paylaşacağım, söz veriyorum."},
                        {8.1, Main::CALL_LINES[2].text},
                        {13.1, "Karar senin. Süre dolmadan bir daha ararım."}};
  double t = 0;
  for (const Line& l : lines) {
    // Runs just the time since the previous reading, in finer steps of 0.05 s, so the times in the
    // table stay counted from the answer.
    phone_for(l.at - t, 0.05);
    t = l.at;
    EXPECT_EQ(main->_call_strip, json::array({"Murat", l.text})) << l.at;
  }
  // Runs on to 22.2 s after the answer, by which time the partner has ended the call without
  // _hang_up being called.
  phone_for(22.2 - t);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  EXPECT_EQ(main->_call_strip, json::array());

  // Dialling the partner connects after 2.5 s without a message.
  main->_open_contacts();
  // In solo play the partner, id 2, is the one contact.
  EXPECT_EQ(main->_contacts_shown, std::vector<int>{2});
  main->_dial(2);
  EXPECT_EQ(main->phone_state, Phone::DIALING);
  EXPECT_EQ(tone(), "calma_sesi");
  EXPECT_EQ(main->_call_bar, "● Murat aranıyor…");
  phone_for(2.6);
  EXPECT_EQ(main->phone_state, Phone::CALL);
  EXPECT_EQ(tone(), "");
  // Covers the whole test: neither the ringing, the answer nor the dialling sent a room message.
  EXPECT_TRUE(main->sent.empty());
}

TEST_F(Play, OnlineDialTimesOutBusyLinesAndLateEnds) {
  online_with(json::array({entry(1, "Ben", 0), entry(7, "Can", 3)}));
  stand(cell_point(0, 1.0f, -2.0f));
  main->_dial(7);
  ASSERT_EQ(main->sent_of("ara").size(), 1u);
  EXPECT_EQ(main->sent_of("ara")[0], json({{"t", "ara"}, {"to", 7}}));
  EXPECT_EQ(main->_call_strip, json::array({"Can", "Çalıyor…"}));
  main->_dial(5);
  EXPECT_EQ(main->phone_peer, 7) << "a dial while not idle is ignored";

  // In steps of 0.1 this is 30.1 s, enough for the dial to give up by itself, which tells the room
  // with "kapat".
  phone_for(30.05);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  EXPECT_EQ(toasts().back(), "Can açmadı.");
  EXPECT_EQ(main->sent_of("kapat").size(), 1u);
  // Remembered because the late end must add no second toast; comparing the last text alone would
  // not show one, as it would read the same.
  const std::size_t n = toasts().size();
  main->_on_call_ended();
  EXPECT_EQ(toasts().size(), n) << "a late end after the time-out changes nothing";

  // Busy: ignored unless dialling; while dialling it shows for 2.2 s.
  main->_on_busy();
  EXPECT_FALSE(main->_busy_strip);
  main->_dial(7);
  main->_on_busy();
  EXPECT_TRUE(main->_busy_strip);
  EXPECT_EQ(tone(), "mesgul");
  // The busy signal keeps the phone in the dialling state; 2.1 s is just before its end and the
  // next 0.2 s goes past it.
  phone_for(2.1);
  EXPECT_EQ(main->phone_state, Phone::DIALING);
  phone_for(0.2);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  EXPECT_EQ(tone(), "");

  // An end from the server before the time-out names who did not answer.
  main->_dial(7);
  // Well inside the time-out, so here it is the server's end that closes the dial.
  phone_for(3.0);
  main->_on_call_ended();
  EXPECT_EQ(toasts().back(), "Can açmadı.");
  EXPECT_EQ(main->phone_state, Phone::IDLE);
}

TEST_F(Play, ConnectedCallCountsTheStripAndBarAndRingsOverIt) {
  online_with(json::array({entry(1, "Ben", 0), entry(7, "Can", 3), entry(9, "Ece", 4)}));
  stand(cell_point(0, 1.0f, -2.0f));
  // Two rounds, one with the ring arriving over a dial and one over a connected call; both must
  // leave the same state.
  for (Phone before : {Phone::DIALING, Phone::CALL}) {
    main->_dial(7);
    if (before == Phone::CALL) {
      main->_on_call_connected(7);
      EXPECT_TRUE(main->voice->phone_line);
      // The music is turned down for the length of the call, and the ring below has to bring it
      // back to 1.
      EXPECT_NEAR(main->muzik->duck_target, 0.12f, 1e-6f);
      // Runs 5.1 s, and the strip and the bar show whole seconds, hence 0:05.
      phone_for(5.05);
      EXPECT_EQ(main->_call_strip, json::array({"Can", "Konuşuyorsunuz  0:05"}));
      EXPECT_EQ(main->_call_bar, "● Hatta: Can   0:05");
    }
    // A ring over the own dial or call: the line is given up, the handset stays lifted.
    main->_on_ringing(9);
    EXPECT_EQ(main->phone_state, Phone::RINGING);
    EXPECT_EQ(main->phone_peer, 9);
    EXPECT_EQ(tone(), "");
    EXPECT_FALSE(main->voice->phone_line);
    EXPECT_EQ(main->muzik->duck_target, 1.0f);
    EXPECT_EQ(main->_call_bar, "");
    EXPECT_EQ(main->_call_strip, json::array());
    EXPECT_TRUE(main->player->on_call);
    EXPECT_EQ(main->hud->ring_label->get_text(), "Telefon çalıyor: Ece");
    main->_hang_up();
    EXPECT_EQ(main->phone_state, Phone::IDLE);
  }
  // One "kapat" for each round: giving up the line and then hanging up on the new ring do not add
  // up to two.
  EXPECT_EQ(main->sent_of("kapat").size(), 2u);

  // A ring during the busy signal ends the busy signal first.
  main->_dial(7);
  main->_on_busy();
  main->_on_ringing(9);
  EXPECT_EQ(main->phone_state, Phone::RINGING);
  EXPECT_FALSE(main->_busy_strip);
  // No busy time may be left over that could run on under the new ring.
  EXPECT_DOUBLE_EQ(main->_mesgul_kalan, 0.0);
}

TEST_F(Play, ContactsAreSortedBySpectatorsRefusedAndLeavingTheCellSnapsTheCord) {
  online_with(json::array({entry(1, "Ben", 0), entry(3, "Zeynep", 1), entry(4, "Ali", 2), entry(5, "Çağla", 3),
                           entry(6, "ali", 4)}));
  main->_open_contacts();
  // Capitals sort before small letters, and "Ç" comes after both, so the order is Ali, Zeynep,
  // ali, Çağla. The own entry is left out.
  EXPECT_EQ(main->_contacts_shown, (std::vector<int>{4, 3, 6, 5})) << "plain code-point order";
  EXPECT_EQ(main->sent_of("hatlar").size(), 1u);

  main->game_on = true;
  // The own id 1 is missing here, which makes the player a spectator.
  main->game_alive = {3, 4};
  // Emptied first, so that a list that is still empty shows the refusal.
  main->_contacts_shown.clear();
  main->_open_contacts();
  EXPECT_TRUE(main->_contacts_shown.empty());
  EXPECT_EQ(toasts().back(), "Sonradan geldin, izleyicisin.");
  main->game_alive = {1, 3, 4};
  main->_open_contacts();
  // Once the own player is alive, the list holds the other living players; 5 and 6 are left out.
  EXPECT_EQ(main->_contacts_shown, (std::vector<int>{4, 3}));
  main->game_on = false;

  // Walking out through the doorway while dialling hangs up.
  stand(cell_point(0, 1.0f, 0.5f));
  main->_dial(3);
  // Drops the messages of the dial, so what is counted next comes from leaving the cell.
  main->sent.clear();
  stand(cell_point(0, 2.2f, 0.5f));
  main->_update_phone(0.016);
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  EXPECT_EQ(toasts().back(), "Volkaro.");
  EXPECT_EQ(main->sent_of("kapat").size(), 1u);
}

// --- the voice space -------------------------------------------------------------------------------

TEST_F(Play, VoiceGainsByDistanceZoneDoorsAndTheLine) {
  main->net->players = json::array({entry(1, "Ben", 0), entry(5, "Can", 2)});
  main->_on_remote_state(5, {{"p", {0.0, 0.0}}});
  ASSERT_TRUE(main->remotes.count(5));
  // The mouth sits 1.55 above the avatar's root, and the distances below are measured from it to
  // the camera.
  const Vec3 mouth(0, 1.55f, 0);
  // Puts the speaker's mouth at `off` from the listener's camera.
  auto speaker_at = [&](const Vec3& off) {
    const Vec3 cam = main->player->camera->get_global_transform().origin;
    // Subtracting the mouth's height puts the mouth, not the feet, at the wanted offset.
    remote(5).root->set_global_position(cam + off - mouth);
  };
  auto mix = [&] {
    main->_update_voice_space(0.016);
    return remote(5).mix;
  };
  // The expected falloff: full gain up to 1 m, then falling. At 2 m it is 1 / 1.3 = 0.769, the
  // first lobby row.
  auto base = [](float d) { return 1.0f / (1.0f + 0.3f * std::pow(std::max(d - 1.0f, 0.0f), 1.3f)); };

  // The lobby: distance only, a light echo.
  main->in_lobby = true;
  stand(Vec3(-40, 0, 0));
  struct G {
    float d, gain, echo;
  };
  // Beyond 16 m the lobby is silent, so 16.5 gives 0. The echo grows from 0.03 by 0.07 over those
  // 16 m, at 2 m 0.03 + 0.00875, and stays at 0.1 from there on.
  for (const G& g : {G{2, 0.769f, 0.03875f}, G{5, 0.355f, 0.051875f}, G{10, 0.161f, 0.07375f}, G{16, 0.090f, 0.1f},
                     G{16.5f, 0.0f, 0.1f}}) {
    speaker_at(Vec3(0, 0, -g.d));
    const auto m = mix();
    EXPECT_NEAR(m.gain, g.gain, 0.001f) << g.d;
    EXPECT_NEAR(m.echo, g.echo, 0.001f) << g.d;
    EXPECT_NEAR(m.muffle, std::min(g.d / 20.0f, 0.5f), 1e-4f) << g.d;
  }
  // With no distance there is no direction to derive a side from, so the pan has to come out as 0.
  speaker_at(Vec3(0));
  EXPECT_FLOAT_EQ(mix().pan, 0.0f) << "a speaker at the camera";
  speaker_at(Vec3(3, 0, 0));
  // A speaker fully to one side reaches 0.85 and not 1.
  EXPECT_NEAR(mix().pan, 0.85f, 1e-3f);
  main->in_lobby = false;

  // The corridor carries far, muffled and echoing, up to 40 m.
  stand(Vec3(3.9f, 0, -20));
  // 25 m would be silent in the lobby but is still heard in the corridor; 41 m is past the
  // corridor's limit.
  speaker_at(Vec3(0, 0, 25));
  auto m = mix();
  EXPECT_NEAR(m.gain, 0.0525f, 1e-3f);
  EXPECT_NEAR(m.muffle, 0.54f, 2e-3f);
  EXPECT_NEAR(m.echo, 0.18f, 2e-3f);
  speaker_at(Vec3(0, 0, 41));
  EXPECT_FLOAT_EQ(mix().gain, 0.0f);

  // Neighbouring cells: both doors open, or either shut.
  stand(cell_point(2, 0, 0));
  const Vec3 other = cell_point(3, 0, 0);
  remote(5).root->set_global_position(other);
  // The distance from mouth to camera, as the expected falloff needs it.
  const float d = glm::length(other + mouth - main->player->camera->get_global_transform().origin);
  struct Doors {
    bool mine, theirs;
    float gain;
  };
  // With both doors open the usual falloff is cut to 0.3 and 0.6 is added to the muffling, up to
  // 1. One shut door on either side is enough for silence.
  for (const Doors& c : {Doors{true, true, base(d) * 0.3f}, Doors{true, false, 0}, Doors{false, true, 0}}) {
    main->cells[2]->set_door(c.mine, true);
    main->cells[3]->set_door(c.theirs, true);
    m = mix();
    EXPECT_NEAR(m.gain, c.gain, 1e-4f) << c.mine << c.theirs;
    if (c.gain > 0) {
      EXPECT_NEAR(m.muffle, std::min(1.0f, std::min(d / 20.0f, 0.5f) + 0.6f), 1e-4f);
      EXPECT_FLOAT_EQ(m.echo, 0.05f);
    }
  }

  // From a cell with its door open to the corridor.
  main->cells[2]->set_door(true, true);
  const Vec3 hall = cell_point(2, 3.5f, 0.5f);
  remote(5).root->set_global_position(hall);
  const float dc = glm::length(hall + mouth - main->player->camera->get_global_transform().origin);
  m = mix();
  // Just one doorway lies between them here, so the loss is smaller than between two cells: 0.6 of
  // the gain is left and 0.35 of muffling is added.
  EXPECT_NEAR(m.gain, base(dc) * 0.6f, 1e-4f);
  EXPECT_NEAR(m.muffle, std::min(dc / 20.0f, 0.5f) + 0.35f, 1e-4f);

  // The call partner: full, centred, dry and on the line, through shut doors.
  main->cells[2]->set_door(false, true);
  main->phone_state = Phone::CALL;
  main->phone_peer = 5;
  m = mix();
  EXPECT_EQ((std::vector<float>{m.gain, m.pan, m.muffle, m.echo}), (std::vector<float>{1, 0, 0, 0}));
  EXPECT_TRUE(m.phone);

  // A silent speaker never gets an indicator; one that spoke keeps a hidden one.
  EXPECT_FALSE(remote(5).talk_icon);
  // Sets the speaker's talk level directly, in place of received sound.
  main->voice->_talk[5] = 0.5f;
  mix();
  ASSERT_TRUE(remote(5).talk_icon);
  EXPECT_TRUE(remote(5).talk_icon->is_visible());
  EXPECT_NEAR(remote(5).talk_icon->get_scale().y, 0.9f, 1e-4f);
  main->voice->_talk[5] = 0.0f;
  mix();
  // The indicator is hidden rather than removed, so it can be shown again when the speaker goes
  // on.
  ASSERT_TRUE(remote(5).talk_icon);
  EXPECT_FALSE(remote(5).talk_icon->is_visible());
}

}  // namespace
