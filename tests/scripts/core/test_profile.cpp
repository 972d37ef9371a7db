/*
 * Loads the player profile as a node into a scene tree whose user folder is a fresh temporary
 * directory, and checks what it holds and what it leaves on disk. A test writes the files or sets
 * the arguments first, because both take effect while load() builds the node. Several tests then
 * load a second Profile from the same folder to show what survived. The last two tests cover the
 * default quality tier, which depends on the device.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/core/config_file.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "common/catalog.h"
#include "scripts/core/profile.h"
#include "tests/support/test_env.h"

using nlohmann::json;

namespace {
// A per-test user folder and a tree to load profiles in.
struct ProfileFixture : ::testing::Test {
  std::string dir;
  eng::SceneTree tree;
  void SetUp() override {
    dir = volkaro::test::make_temp_dir("profile");
    // The environment variable and the argument list belong to the whole process, so both are set
    // again before each test; otherwise an earlier test's folder or profil= choice would carry
    // over.
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
  }
  // Each call adds another Profile under the root and leaves the earlier one in place, so a test
  // can compare the two.
  Profile* load() { return tree.get_root()->make_child<Profile>(); }
  // ASSERT_TRUE returns from this helper only: after a failed write the test is marked as failed
  // but still runs on.
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(eng::paths::write_file_atomic(dir + "/" + name, text));
  }
};

// Uppercase digits are refused, so this also pins the lower-case form of the token.
bool is_hex32(const std::string& t) {
  if (t.size() != 32) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

TEST_F(ProfileFixture, FirstRunWritesEveryKeyOwnerOnlyAndASecondRunLoadsItUnchanged) {
  write("ayar.cfg", "[oyuncu]\nad=\"Eski Ad\"\n");
  Profile* p = load();
  EXPECT_TRUE(is_hex32(p->token));
  EXPECT_EQ(p->player_name(), "Eski Ad");
  // A look that sanitize returns unchanged is already valid, which checks the generated look
  // without knowing what was picked.
  EXPECT_EQ(Catalog::sanitize(p->look), p->look);

  eng::ConfigFile f;
  ASSERT_TRUE(f.load(dir + "/profil.cfg"));
  for (const char* key : {"ad", "hesap", "gorunum", "elmas", "sahip", "gunluk", "ayarlar", "anahtar"})
    EXPECT_TRUE(f.has_section_key("oyuncu", key)) << key;
  EXPECT_EQ(f.get_value("oyuncu", "ayarlar")["fov"], 72.0);
  EXPECT_EQ(f.get_value("oyuncu", "ayarlar")["kalite"], 1);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/profil.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string token = p->token;
  json look = p->look;
  Profile* again = load();
  // A token made afresh at each load would differ here, so equality shows that the second load
  // read the file.
  EXPECT_EQ(again->token, token);
  EXPECT_EQ(again->look, look);
  EXPECT_EQ(again->settings, p->settings);
}

TEST_F(ProfileFixture, FirstRunWithoutOldFileHasNoName) {
  Profile* p = load();
  EXPECT_EQ(p->player_name(), "");
}

TEST_F(ProfileFixture, CorruptOrTruncatedFileIsAFirstRunAndIsKeptBeside) {
  const std::string cases[] = {
      "[oyuncu]\nanahtar=\"0123456789abcdef0123456789abcdef\"\nad=\"Ay",  // cut mid-value
      "\x01\x02garbage",
  };
  for (const auto& bad : cases) {
    write("profil.cfg", bad);
    // Removes the copy kept for the previous case, so the one read below must come from this load.
    std::remove((dir + "/profil.cfg.bad").c_str());
    Profile* p = load();
    EXPECT_TRUE(is_hex32(p->token));
    EXPECT_NE(p->token, "0123456789abcdef0123456789abcdef");
    auto kept = eng::paths::read_file(dir + "/profil.cfg.bad");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, bad);
    // The kept copy may hold an account token: owner-only like the profile itself.
    struct stat st {};
    ASSERT_EQ(stat((dir + "/profil.cfg.bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(ProfileFixture, StoredSettingsWinAndExtraKeysSurvive) {
  write("profil.cfg",
        "[oyuncu]\nad=\"Ali\"\nhesap=\"\"\ngorunum={\"govde\":\"kadin\",\"sac\":\"yok-boyle\"}\nelmas=\"12\"\n"
        "sahip=[\"sapka:tac\"]\ngunluk=\"2026-12-30\"\n"
        "ayarlar={\"kalite\":2,\"puan_verdi\":true,\"muzik_ses\":0.3,\"oda_ayar\":{\"gor\":\"herkes\",\"max\":6}}\n"
        "anahtar=\"0123456789abcdef0123456789abcdef\"\n");
  Profile* p = load();
  EXPECT_EQ(p->player_name(), "Ali");
  // elmas is stored as quoted text, yet it has to come out as the number 12.
  EXPECT_EQ(p->gems, 12);
  EXPECT_EQ(p->token, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(p->look["govde"], "kadin");
  EXPECT_EQ(p->look, Catalog::sanitize(p->look));
  EXPECT_EQ(p->settings["kalite"], 2);
  EXPECT_EQ(p->settings["kalite_oto"], false);  // absent, and the tier is above 1
  EXPECT_EQ(p->settings["puan_verdi"], true);
  EXPECT_EQ(p->settings["muzik_ses"], 0.3);
  EXPECT_EQ(p->settings["oda_ayar"]["max"], 6);
  EXPECT_EQ(p->settings["fov"], 72.0);  // missing keys take their defaults
  p->save();
  Profile* again = load();
  EXPECT_EQ(again->settings, p->settings);
}

TEST_F(ProfileFixture, QualityOneWithoutAutoFlagTurnsAutoOn) {
  // The counterpart of the stored tier 2 above: with kalite_oto absent, tier 1 gives true where
  // tier 2 gave false.
  write("profil.cfg", "[oyuncu]\nayarlar={\"kalite\":1}\nanahtar=\"\"\n");
  Profile* p = load();
  EXPECT_EQ(p->settings["kalite_oto"], true);
  EXPECT_TRUE(is_hex32(p->token));  // an empty token is replaced
}

TEST_F(ProfileFixture, ProfileArgumentPicksAFileAndRefusesPaths) {
  eng::UserArgs::set_user_args({"profil=2"});
  Profile* p = load();
  EXPECT_EQ(p->path, "profil2.cfg");
  EXPECT_TRUE(eng::paths::file_exists(dir + "/profil2.cfg"));
  eng::UserArgs::set_user_args({"profil=2", "profil=x_3"});
  EXPECT_EQ(load()->path, "profilx_3.cfg");  // the last one wins
  // A value with dots and slashes is refused as a whole and falls back to the default file name,
  // rather than being cleaned up and used.
  eng::UserArgs::set_user_args({"profil=../../etc/x"});
  Profile* q = load();
  EXPECT_EQ(q->path, "profil.cfg");
}

TEST_F(ProfileFixture, NameOwnershipDailyAndEconomy) {
  Profile* p = load();
  p->set_player_name("Yazilan");
  // A non-empty hesap_adi covers the chosen name without overwriting it, so clearing it brings
  // "Yazilan" back.
  p->hesap_adi = "hesapli";
  EXPECT_EQ(p->player_name(), "hesapli");
  p->hesap_adi.clear();
  EXPECT_EQ(p->player_name(), "Yazilan");

  EXPECT_TRUE(p->owns("kiyafet", "turuncu"));
  EXPECT_FALSE(p->owns("sapka", "tac"));
  // Entries in owned join category and item with a colon; "turuncu" above counted as owned before
  // any entry was put there.
  p->owned = {"sapka:tac"};
  EXPECT_TRUE(p->owns("sapka", "tac"));

  int requested = 0, changes = 0;
  p->daily_requested.connect([&] { ++requested; });
  p->changed.connect([&] { ++changes; });
  p->apply_economy(json{{"elmas", 40}, {"gunluk_hazir", true}});
  EXPECT_EQ(p->gems, 40);
  EXPECT_EQ(changes, 2);  // the save, then once more for the economy
  EXPECT_TRUE(p->claim_daily());
  // The second claim is refused without emitting the signal, so requested stays at 1.
  EXPECT_FALSE(p->claim_daily());
  EXPECT_EQ(requested, 1);
  // Only sahip is sent: gems keeps its 40 because an absent key changes nothing, while the owned
  // list is replaced, not extended, so "sapka:tac" is gone.
  p->apply_economy(json{{"sahip", json::array({"aksesuar:gozluk"})}});
  EXPECT_EQ(p->gems, 40);
  EXPECT_FALSE(p->daily_ready);
  EXPECT_EQ(p->owned, std::vector<std::string>{"aksesuar:gozluk"});

  json cloud = p->to_cloud();
  EXPECT_EQ(cloud["ad"], "Yazilan");
  EXPECT_EQ(cloud["elmas"], 40);
  // The fraction is cut off, not rounded: 7.9 becomes 7. With no sahip key, the owned list stays
  // as it was.
  p->from_cloud(json{{"elmas", 7.9}, {"gorunum", json{{"ten", 99}}}});
  EXPECT_EQ(p->gems, 7);
  EXPECT_EQ(p->look, Catalog::sanitize(json{{"ten", 99}}));
  EXPECT_EQ(p->owned, std::vector<std::string>{"aksesuar:gozluk"});
}

TEST(ProfileQuality, DefaultTierByDevice) {
  const std::uint64_t GiB = 1073741824ull;
  EXPECT_EQ(Profile::varsayilan_kalite_for(true, 3 * GiB), 0);
  EXPECT_EQ(Profile::varsayilan_kalite_for(true, std::nullopt), 1);
  // 9 * GiB / 2 is 4.5 GiB. With true as the first argument, 3 GiB gives tier 0 and 4.5 GiB gives
  // 1, so the boundary lies between them; with false, even 2 GiB gives 1.
  EXPECT_EQ(Profile::varsayilan_kalite_for(true, 9 * GiB / 2), 1);
  EXPECT_EQ(Profile::varsayilan_kalite_for(false, 2 * GiB), 1);
}

// The device default is worked out at every load; a stored tier still wins over it.
TEST_F(ProfileFixture, SmallPhoneDefaultsToTheLowTierUnlessATierWasSaved) {
  const std::int64_t GiB = 1073741824;
  eng::OS::singleton().set_overrides({.name = "Android", .physical_memory = 3 * GiB});
  Profile* p = load();
  EXPECT_EQ(p->settings["kalite"], 0);
  EXPECT_EQ(p->settings["kalite_oto"], true);
  p->settings["kalite"] = 2;
  p->save();
  p->queue_free();
  // Lets the queued deletion happen, so the next load finds tier 2 in the file with the first
  // profile gone.
  tree.iteration(0.0);
  EXPECT_EQ(load()->settings["kalite"], 2);
  eng::OS::singleton().set_overrides({.name = "Android", .physical_memory = 6 * GiB});
  EXPECT_EQ(Profile::varsayilan_kalite(), 1);
  // The OS singleton outlives this test, so the pretended phone must be dropped before other tests
  // ask for the device.
  eng::OS::singleton().reset();
  EXPECT_EQ(Profile::varsayilan_kalite(), 1);
}
