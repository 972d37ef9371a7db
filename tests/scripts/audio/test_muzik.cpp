// The music object: track levels and crossfades, the announcer and call duck, the voice duck on
// the buses, the effects level, and the ambience's bed, distant events and the crouch rustle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_server.h"
#include "engine/core/tree.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/audio/muzik.h"
#include "scripts/player/player.h"
#include "scripts/core/profile.h"
#include "scripts/audio/sfx.h"
#include "scripts/audio/voice.h"
#include "tests/scripts/kit_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// A root scene that only holds the fields the music reads.
using BareMain = volkaro::test::KitWorld;

// The game's buses, a tree that routes players as the root scene does, and an asset tree of
// the generated music with one announcer line of its own.
struct MuzikTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  BareMain* m = nullptr;
  Muzik* mz = nullptr;
  fs::path dir;
  // Stays empty when the variable was not set at all, so TearDown can tell "restore the old value"
  // from "unset it".
  std::optional<std::string> saved_assets;

  void SetUp() override {
    auto& a = eng::AudioServer::get();
    a.reset(48000.0f);
    for (const char* b : {"Muzik", "Efekt", "Ortam", "Ses"}) a.add_bus_named(b);
    // Resolved before VOLKARO_ASSETS is pointed at the temporary folder further down.
    const fs::path real = volkaro::test::assets_dir();
    if (const char* s = std::getenv("VOLKARO_ASSETS")) saved_assets = s;
    dir = volkaro::test::make_temp_dir("muzik");
    // ses/anons has to be a real folder of this test's own, so the files of ses are linked one by
    // one. Linking ses as a whole, as is done for muzik, would make the copy of the announcer's
    // line land in the real assets.
    fs::create_directories(dir / "ses" / "anons");
    fs::create_symlink(real / "muzik", dir / "muzik");
    for (const auto& e : fs::directory_iterator(real / "ses"))
      if (e.is_regular_file()) fs::create_symlink(e.path(), dir / "ses" / e.path().filename());
    // A short clip (under a second) as the announcer's line.
    fs::copy_file(real / "ses" / "lobi_tabak_1.ogg", dir / "ses" / "anons" / "mac_basliyor.ogg");
    setenv("VOLKARO_ASSETS", dir.c_str(), 1);
    tree = std::make_unique<eng::SceneTree>();
    // Connected before any node is added, so that the players the music object creates are routed
    // as they enter the tree.
    tree->node_added.connect([](eng::Node* n) { Sfx::yonlendir(n); });
    m = tree->get_root()->add_child(std::make_unique<BareMain>());
    mz = m->add_child(std::make_unique<Muzik>());
    m->muzik = mz;
    // A fixed seed makes the random draws, and with them the counts checked below, the same on
    // every run.
    mz->rng.seed(7);
  }
  void TearDown() override {
    // The tree goes first, so its players are gone before the buses they play on are reset; m and
    // mz dangle from here on.
    tree.reset();
    eng::AudioServer::get().reset(48000.0f);
    if (saved_assets) setenv("VOLKARO_ASSETS", saved_assets->c_str(), 1);
    else unsetenv("VOLKARO_ASSETS");
    std::error_code ec;
    // remove_all deletes symbolic links without following them, so the linked assets survive. The
    // error_code overload keeps a failed clean-up from throwing.
    fs::remove_all(dir, ec);
  }
  // Game frames of 1/60 s with the mix they would have been heard in.
  void run(double seconds) {
    // Rounds to whole frames: 0.05 s is 3 frames and 0.02 s is 1. Each frame renders 800 samples,
    // which is 48000 / 60, so game time and mixed audio stay in step.
    const int n = static_cast<int>(std::lround(seconds * 60.0));
    for (int i = 0; i < n; ++i) {
      tree->iteration(1.0 / 60.0);
      eng::AudioServer::get().render_offline(800);
    }
  }
  float bus(const char* name) {
    auto& a = eng::AudioServer::get();
    return a.get_bus_volume_db(a.get_bus_index(name));
  }
  // Adds a voice node on which one remote speaker has a fixed level. Its processing is disabled so
  // that only the test changes that level. The caller has to clear m->voice before freeing the
  // node.
  Voice* talking(float level) {
    auto* v = m->add_child(std::make_unique<Voice>());
    v->set_process_mode(eng::ProcessMode::DISABLED);
    v->active = true;
    v->_talk[3] = level;
    m->voice = v;
    return v;
  }
};

TEST_F(MuzikTest, LevelsFollowTheVolumeAndTheDuckAndTheEffectsBusItsVolume) {
  // The expected values fit 20 * log10(volume * duck) - 9: 0.7 * 0.35 = 0.245 gives -12.22, less 9
  // is -21.22. Volume 0 gives a finite floor instead of minus infinity.
  struct Case {
    float volume, duck, db;
  } cases[] = {{0.7f, 1.0f, -12.10f}, {0.7f, 0.35f, -21.22f}, {0.7f, 0.12f, -30.51f}, {0.0f, 1.0f, -75.02f}};
  for (const auto& c : cases) EXPECT_NEAR(Muzik::level_db(c.volume, c.duck), c.db, 0.01f) << c.volume << " " << c.duck;
  mz->set_efekt(0.0f);
  EXPECT_NEAR(bus("Efekt"), -60.0f, 0.01f);
  mz->set_efekt(0.5f);
  EXPECT_NEAR(bus("Efekt"), -6.02f, 0.01f);
  mz->set_volume(3.0f);
  EXPECT_EQ(mz->volume, 1.0f);
}

TEST_F(MuzikTest, TheEffectsVolumeOfTheProfileIsAppliedWhenItChanges) {
  auto* p = m->add_child(std::make_unique<Profile>());
  m->profile = p;
  // Written straight into the settings with no call to the music object, which has to notice the
  // change by itself within the 3 frames that follow. 0.1 is 20 * log10(0.1) = -20 dB.
  p->settings["oyun_ses"] = 0.1;
  run(0.05);
  EXPECT_NEAR(bus("Efekt"), -20.0f, 0.01f);
  // Only a change is applied: a level set elsewhere in between stays until the setting moves.
  mz->set_efekt(1.0f);
  run(0.05);
  EXPECT_NEAR(bus("Efekt"), 0.0f, 0.01f);
  p->settings["oyun_ses"] = 0.0;
  run(0.05);
  EXPECT_NEAR(bus("Efekt"), -60.0f, 0.01f);
}

TEST_F(MuzikTest, TheStartUpFadeInIsLeftAloneForTwoSecondsThenJumpsToTheTarget) {
  mz->play("menu", 2.5);
  ASSERT_TRUE(mz->current_player()->is_playing());
  // 1.9 s is still inside the two seconds in which the fade is left alone. The next 0.2 s crosses
  // that limit, and the level is then at its target although the 2.5 s fade would have 0.4 s to
  // go.
  run(1.9);
  const float early = mz->current_player()->get_volume_db();
  EXPECT_LT(early, mz->target_db() - 6.0f);
  EXPECT_GT(early, -80.0f);
  run(0.2);
  EXPECT_NEAR(mz->current_player()->get_volume_db(), -12.10f, 0.01f);
}

TEST_F(MuzikTest, TheSameTrackAgainAndSilenceTwiceChangeNothing) {
  mz->play("menu", 1.0);
  run(1.2);
  eng::AudioStreamPlayer* cur = mz->current_player();
  const double at = cur->get_playback_position();
  mz->play("menu", 1.0);
  EXPECT_EQ(mz->current_player(), cur);
  EXPECT_TRUE(cur->is_playing());
  EXPECT_GE(cur->get_playback_position(), at);
  mz->play("", 1.0);
  eng::AudioStreamPlayer* silent = mz->current_player();
  mz->play("", 1.0);
  EXPECT_EQ(mz->current_player(), silent);
  run(1.2);
  EXPECT_FALSE(cur->is_playing());
  // An unknown id only fades out too.
  mz->play("yok", 0.5);
  // The asked id is recorded even though there is no such track to play.
  EXPECT_EQ(mz->track, "yok");
}

TEST_F(MuzikTest, ATrackStartedDuringTheFadeOutOfThatPlayerKeepsPlaying) {
  mz->play("menu", 1.0);
  run(2.5);
  eng::AudioStreamPlayer* a = mz->current_player();
  // Starts a one-second fade-out on this player. The new track comes half way through it and gets
  // the same player back, so the end of the old fade must not stop what is playing by then. The
  // 1.5 s run below goes well past that moment.
  mz->play("", 1.0);
  run(0.5);
  mz->play_game("tahta");
  EXPECT_EQ(mz->track, "ortam");
  EXPECT_EQ(mz->current_player(), a);
  run(1.5);
  EXPECT_TRUE(a->is_playing());
  EXPECT_NEAR(a->get_volume_db(), mz->target_db(), 0.01f);
}

TEST_F(MuzikTest, AnAnnouncementDuringACallRaisesTheMusicAndItsEndRestoresItAll) {
  mz->play("menu", 0.1);
  mz->set_call(true);
  run(1.0);
  EXPECT_NEAR(mz->duck, 0.12f, 1e-4f);
  EXPECT_NEAR(mz->current_player()->get_volume_db(), -30.51f, 0.01f);
  mz->announce("mac_basliyor");
  ASSERT_TRUE(mz->announcer()->is_playing());
  run(0.3);
  EXPECT_NEAR(mz->duck_target, 0.35f, 1e-6f);
  // The duck glides: its target is already 0.35, while the value itself is only required to have
  // left 0.12.
  EXPECT_GT(mz->duck, 0.12f);
  run(2.0);  // the line is under a second long
  EXPECT_FALSE(mz->announcer()->is_playing());
  // The call is still set here, yet the end of the line brings the duck to 1 and not back to 0.12.
  EXPECT_NEAR(mz->duck, 1.0f, 1e-4f);
  // A line without a recording: no sound and no duck.
  mz->set_call(false);
  // The temporary ses/anons holds only mac_basliyor, so this id finds no file.
  mz->announce("son_15");
  EXPECT_FALSE(mz->announcer()->is_playing());
  EXPECT_EQ(mz->duck_target, 1.0f);
}

TEST_F(MuzikTest, RemoteTalkAboveTheThresholdLowersTheMusicAndAmbienceBuses) {
  // The threshold itself does not count as talk: 0.12 leaves both buses at 0 dB, while 0.13 lowers
  // the music by 6 and the ambience by 8.
  struct Case {
    float talk, muzik_db, ortam_db;
  } cases[] = {{0.12f, 0.0f, 0.0f}, {0.13f, -6.0f, -8.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.talk);
    Voice* v = talking(c.talk);
    run(0.5);
    EXPECT_NEAR(bus("Muzik"), c.muzik_db, 0.01f);
    EXPECT_NEAR(bus("Ortam"), c.ortam_db, 0.01f);
    v->_talk.clear();
    run(1.0);
    EXPECT_NEAR(bus("Muzik"), 0.0f, 0.01f);
    // Detached before it is freed, so the music never reads a dead node. The short run then lets
    // the queued deletion happen before the next case adds its own voice.
    m->voice = nullptr;
    v->queue_free();
    run(0.05);
  }
}

TEST_F(MuzikTest, TheBedDropsNineDecibelsWithoutTheOwnCellsPowerOutsideTheLobby) {
  auto c = std::make_unique<Cell>();
  Cell* cell = m->add_child(std::move(c));
  cell->set_process_mode(eng::ProcessMode::DISABLED);
  cell->power = false;
  m->cells.emplace_back(cell);
  m->my_cell = 0;
  run(0.5);
  EXPECT_FALSE(mz->bed()) << "nothing of the ambience before the player is in the world";
  m->playing = true;
  run(4.0);
  ASSERT_TRUE(mz->bed());
  // -6 dB for the bed less 9 for the missing power. In the lobby below it is back at -6, although
  // the cell is still without power.
  EXPECT_NEAR(mz->bed()->get_volume_db(), -15.0f, 0.01f);
  m->in_lobby = true;
  run(1.0);
  EXPECT_NEAR(mz->bed()->get_volume_db(), -6.0f, 0.01f);
  mz->ortam_izin(false);
  run(3.5);
  EXPECT_FALSE(mz->bed()->is_playing());
}

TEST_F(MuzikTest, DistantEventsSitAtTheCorridorsEndsAndNeverRepeatANameInARow) {
  int far = 0;
  for (int i = 0; i < 400; ++i) {
    const eng::Vec3 at = mz->_olay_yeri("uzak_boru", {3.9f, 0.0f, 0.0f}, false);
    ASSERT_TRUE(at.z == 26.0f || at.z == -26.0f);
    EXPECT_GE(at.x, 3.9f - 1.2f - 1e-4f);
    EXPECT_LE(at.x, 3.9f + 1.2f + 1e-4f);
    EXPECT_GE(at.y, 1.2f);
    EXPECT_LE(at.y, 2.4f);
    far += at.z > 0;
  }
  // 400 draws at 0.7 give 280 on average; the limits allow 40 either way.
  EXPECT_GT(far, 240);  // the far end seven times in ten
  EXPECT_LT(far, 320);
  const eng::Vec3 dish = mz->_olay_yeri("lobi_tabak_2", {0, 0, 0}, true);
  EXPECT_NEAR(dish.x, -40.0f, 6.0f);
  EXPECT_GE(dish.y, 0.9f);
  EXPECT_LE(dish.y, 1.3f);
  for (bool lobby : {false, true}) {
    // Starts empty for each of the two lists, so the first draw also has to be a non-empty name. A
    // repeat across the switch between lists is not checked.
    std::string last;
    for (int i = 0; i < 2000; ++i) {
      const std::string n = mz->_olay_adi(lobby);
      ASSERT_NE(n, last) << i;
      last = n;
    }
  }
}

TEST_F(MuzikTest, CrouchingWhileSeatedPlaysNoRustleButIsRemembered) {
  auto* p = m->add_child(std::make_unique<Player>());
  p->set_process_mode(eng::ProcessMode::DISABLED);
  m->player = p;
  run(0.05);
  const auto count = [p] { return p->get_child_count(); };
  int before = count();
  p->seated = true;
  p->crouched = true;
  run(0.05);
  EXPECT_EQ(count(), before);
  p->seated = false;
  run(0.05);
  EXPECT_EQ(count(), before) << "the crouch was remembered while seated";
  p->crouched = false;
  // A single frame: standing up differs from the remembered crouch, so exactly one new child, the
  // rustle's player, appears.
  run(0.02);
  EXPECT_EQ(count(), before + 1);
}

}  // namespace
