// The developer harness's rules (numbers, picture paths and names, gap histograms), the loopback
// test through the room client's warning, and on a started root scene with a scripted account
// socket: the test account's lines and the inventory demo pose, which uploads no cloud profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/config_file.h"
#include "engine/core/i18n.h"
#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/core/main_harness.h"
#include "scripts/online/net.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;

namespace volkaro::test {
namespace {

// Checks the harness's plain functions with tables of inputs, then drives a started root scene
// through HarnessGlue. The fixture swaps in a link factory before the scene is built, so the
// account talks to Wire objects that the test holds. From there ben feeds in an account message,
// seconds lets frames pass so the scene can react, and sent counts what the account sent. start
// has to run first in a fixture test, because nothing is built in SetUp.
std::string slurp_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HarnessRules, ANumberIsTheWholeValueOrZero) {
  // The fallback is for an absent key alone. Text that is not wholly a number gives 0, so "3x"
  // yields neither 3 nor 7, while blanks around " 4 " are accepted.
  struct Case {
    const char* value;  // nullptr: the key is absent
    double fallback, want;
  } cases[] = {
      {"abc", 7, 0}, {"", 7, 0}, {"2.5", 7, 2.5}, {"-3", 7, -3}, {"3x", 7, 0}, {" 4 ", 7, 4}, {"nan", 7, 0}, {nullptr, 7, 7},
  };
  for (const auto& c : cases) {
    harness::Args a;
    if (c.value) a["k"] = c.value;
    EXPECT_DOUBLE_EQ(harness::sayi(a, "k", c.fallback), c.want) << (c.value ? c.value : "(absent)");
  }
  // The fraction is cut, not rounded: 2.9 gives 2.
  EXPECT_EQ(harness::tam({{"k", "2.9"}}, "k"), 2);
  EXPECT_EQ(harness::tam({{"k", "-3"}}, "k"), -3);
}

TEST(HarnessRules, APictureIsAPngInsideTheUserFolderOrAnAbsolutePath) {
  // A relative path lands under the user folder. A ".." part is refused even in an absolute path,
  // and the name needs something before a final ".png".
  struct Case {
    const char* path;
    const char* want;  // nullptr: nothing is written
  } cases[] = {
      {"/tmp/a/x.png", "/tmp/a/x.png"},
      {"x.png", "/home/u/volkaro/x.png"},
      {"resimler/x.png", "/home/u/volkaro/resimler/x.png"},
      {"../x.png", nullptr},
      {"a/../../x.png", nullptr},
      {"/tmp/../etc/x.png", nullptr},
      {"x.txt", nullptr},
      {"x.png.sh", nullptr},
      {".png", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = harness::resim_yolu(c.path, "/home/u/volkaro");
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_FALSE(got.has_value()) << c.path << " -> " << got.value_or("");
    }
  }
}

TEST(HarnessRules, ResultPicturesKeepOnlySafeCharactersOfTheServersTask) {
  // Unwanted characters are dropped, not replaced: "/etc/Passwd" loses both slashes and the
  // capital P and becomes "etcasswd".
  EXPECT_EQ(harness::resim_adi("/d", 7, "sonuc_" + harness::guvenli_ad("../x")), "/d/07_sonuc_x.png");
  EXPECT_EQ(harness::resim_adi("/d", 7, "sonuc_" + harness::guvenli_ad("/etc/Passwd")), "/d/07_sonuc_etcasswd.png");
  for (const char* task : {"tahta", "devre", "kimkim", "yalanci", "rulet", "c4", "ortalama", "projektor", "kacis"})
    EXPECT_EQ(harness::guvenli_ad(task), task);
  // The number is padded to at least two digits and not cut, so 7 gives "07" and 123 stays whole.
  EXPECT_EQ(harness::resim_adi("k", 123, "bitti"), "k/123_bitti.png");
  EXPECT_EQ(harness::bitti_adi(1.2), "bitti_01.2");
  EXPECT_EQ(harness::bitti_adi(13.0), "bitti_13.0");
}

TEST(HarnessRules, GapHistogramCountsNeighboursInFourBins) {
  // The bins count differences between neighbours, and "en" is the largest one. The third row has
  // the gaps 24, 25, 70, 200 and 1, so 70 still belongs to the second bin and 200 to the third.
  // With fewer than two times there is no gap at all.
  struct Case {
    std::vector<std::int64_t> times;
    const char* want;
  } cases[] = {
      {{}, "<25:0 25-70:0 70-200:0 >200:0 en:0"},
      {{100}, "<25:0 25-70:0 70-200:0 >200:0 en:0"},
      {{0, 24, 49, 119, 319, 320}, "<25:2 25-70:2 70-200:1 >200:0 en:200"},
      {{0, 25, 95, 296}, "<25:0 25-70:2 70-200:0 >200:1 en:201"},
  };
  for (const auto& c : cases) EXPECT_EQ(harness::aralik(c.times), c.want);
}

// The room client warns about an unencrypted server unless the host is exactly this machine.
TEST(HarnessRules, RoomClientWarnsUnlessTheHostIsExactlyLoopback) {
  struct Case {
    const char* url;
    bool warns;
  } cases[] = {
      {"ws://127.0.0.1:8520", false}, {"ws://[::1]:1", false},         {"ws://localhost", false},
      {"ws://127.9.9.9:1", false},    {"ws://127.0.0.1.example.org", true}, {"ws://localhost.example.net", true},
      {"wss://localhost.example.net", false},
  };
  for (const auto& c : cases) {
    eng::UserArgs::set_user_args({std::string("server=") + c.url});
    std::vector<std::string> warnings;
    const auto hook = eng::add_error_hook([&warnings](const eng::ErrorEntry& e) { warnings.push_back(e.message); });
    {
      // The inner scope destroys the tree while the hook is still installed, so messages from both
      // start and teardown are collected.
      eng::SceneTree tree;
      tree.get_root()->add_child(std::make_unique<Net>());
    }
    // The hook refers to this pass's local list and must be gone before that list is.
    eng::remove_error_hook(hook);
    bool warned = false;
    for (const auto& w : warnings) warned |= w.find("is not encrypted") != std::string::npos;
    EXPECT_EQ(warned, c.warns) << c.url;
  }
  // The arguments are process-wide, so the last case's server must not reach later tests.
  eng::UserArgs::set_user_args({});
}

// --- on a started root scene --------------------------------------------------------------------------

// The real profile-change handler (it arms the cloud upload); the rest stays traced.
class HarnessMain : public TracingMain {
 public:
  void _on_profile_changed() override { Main::_on_profile_changed(); }
};

struct HarnessGlue : ::testing::Test {
  std::string dir;
  std::unique_ptr<eng::SceneTree> tree;
  HarnessMain* main = nullptr;
  // Shared with the links, so a test can change a socket's state while the account owns the link.
  // The last entry belongs to the newest link.
  std::vector<std::shared_ptr<Wire>> wires;
  std::string server = "ws://127.0.0.1:1";

  void start() {
    // Set before the scene exists, so that the account's first link already comes from here.
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    dir = make_temp_dir("harness");
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({"isitma=0", "server=" + server});
    eng::TranslationServer::get().set_locale("tr");
    // The input map outlives a scene, so these actions are removed before the next one is built.
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    main = static_cast<HarnessMain*>(tree->set_current_scene([] { return std::make_unique<HarnessMain>(); }));
    // At most 600 frames, ten simulated seconds, so a scene that does not get ready fails instead
    // of hanging.
    for (int i = 0; i < 600 && !main->hazir_mi; ++i) tree->iteration(1.0 / 60.0);
    ASSERT_TRUE(main->hazir_mi);
    // The scripted socket opens.
    if (!wires.empty()) wires.back()->state = Account::Link::OPEN;
    seconds(0.1);
  }
  // The factory captures this fixture and has to be cleared before the fixture dies. Calling this
  // twice does no harm to the state, which the inventory test relies on.
  void TearDown() override {
    tree.reset();
    Account::link_factory = nullptr;
    eng::UserArgs::set_user_args({});
  }
  void seconds(double s) {
    // Adding 0.5 rounds to the nearest frame, so 0.1 s is six frames even if the product falls
    // just under 6.
    for (int i = 0; i < static_cast<int>(s * 60.0 + 0.5); ++i) tree->iteration(1.0 / 60.0);
  }
  void ben(json d) {
    d["t"] = "ben";
    // Sent as text, so the message goes through the account's own parsing.
    main->account->handle_text(d.dump());
  }
  int sent(const std::string& type) const {
    // Counts since the account was made, so a test interested in one step takes the difference of
    // two counts.
    int n = 0;
    for (const auto& m : main->account->sent) n += m.value("t", "") == type;
    return n;
  }
};

TEST_F(HarnessGlue, TestAccountLinesShowTheHandleAndNeverThePassword) {
  start();
  testing::internal::CaptureStdout();
  main->start(main->_test_hesabi());
  // This reply says that there is no account, which is what leads to the sign-up request.
  ben({{"hesap", false}});
  seconds(0.2);
  ASSERT_EQ(sent("uye_ol"), 1);
  json req;
  for (const auto& m : main->account->sent)
    if (m.value("t", "") == "uye_ol") req = m;
  const std::string handle = req.value("handle", "");
  const std::string password = req.value("sifre", "");
  // rfind with position 0 tests the beginning only; the handle is "test" plus eight more
  // characters.
  EXPECT_EQ(handle.rfind("test", 0), 0u);
  EXPECT_EQ(handle.size(), 12u);
  EXPECT_EQ(password.size(), 16u);
  EXPECT_EQ(req.value("eposta", ""), handle + "@" + Main::test_posta);
  // The second reply confirms the account, and the closing line with the handle is expected after
  // it.
  ben({{"hesap", true}, {"handle", handle}});
  seconds(0.2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[test] test hesabı açılıyor: @" + handle + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[test] test hesabı: @" + handle + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(password), std::string::npos) << "the password was printed";
}

TEST_F(HarnessGlue, NoTestAccountWhenTheServerOnlyLooksLocal) {
  // Has to be set before start, which builds the server argument from it.
  server = "ws://127.0.0.1.example.org:1";
  start();
  testing::internal::CaptureStdout();
  main->start(main->_test_hesabi());
  ben({{"hesap", false}});
  seconds(0.2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent("uye_ol"), 0);
  EXPECT_NE(out.find("[test] uyarı: hesap yok ve sunucu yerel değil"), std::string::npos) << out;
}

TEST_F(HarnessGlue, InventoryDemoSavesToItsOwnFileAndUploadsNothing) {
  struct Case {
    const char* name;
    bool demo;
    int uploads;
  } cases[] = {{"a signed-in profile change uploads", false, 1}, {"the demo pose uploads nothing", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    ben({{"hesap", true}, {"handle", "kedi"}});
    // Lets an upload caused by the sign-in itself go out before the count is taken.
    seconds(3.0);
    const int before = sent("profil_kaydet");
    const std::string plain = dir + "/profil.cfg";
    const bool had_plain = std::filesystem::exists(plain);
    const std::string plain_text = had_plain ? slurp_file(plain) : "";
    if (c.demo) main->start(main->_stage_pose({{"pose", "envanter"}, {"demo", "1"}}));
    else main->profile->save();
    seconds(3.0);
    EXPECT_EQ(sent("profil_kaydet") - before, c.uploads);
    if (c.demo) {
      eng::ConfigFile cfg;
      ASSERT_TRUE(cfg.load(dir + "/profil_envanter_test.cfg"));
      // A missing key gives an empty list, so the two searches below fail with a readable message.
      const json owned = cfg.get_value("oyuncu", "sahip", json::array());
      EXPECT_NE(std::find(owned.begin(), owned.end(), json("hareket:dans")), owned.end()) << owned.dump();
      EXPECT_NE(std::find(owned.begin(), owned.end(), json("sac:mohawk")), owned.end()) << owned.dump();
      EXPECT_EQ(had_plain ? slurp_file(plain) : "", plain_text) << "profil.cfg changed";
      EXPECT_TRUE(main->traced("open_inventory"));
    }
    // Each pass builds its own scene, so the old one is taken down here by hand.
    TearDown();
    // Drops the old scene's sockets, so that start opens one belonging to the new scene.
    wires.clear();
  }
}

}  // namespace
}  // namespace volkaro::test
