// The voice-space table of the hand harness on a started root scene: five fake speakers that have a
// root and a label but no body are mixed by distance, zone and door, survive the per-frame steps
// that touch remote bodies, and leave nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input_map.h"
#include "scripts/audio/voice.h"
#include "scripts/core/main.h"
#include "scripts/modlar/el_test.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"
#include "tests/support/test_env.h"

namespace volkaro::test {
namespace {

class SesMain : public Main {
 public:
  void step(double delta) { _process(delta); }
};

struct SesTablosu : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  SesMain* main = nullptr;

  void SetUp() override {
    const std::string dir = make_temp_dir("el_ses");
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({"isitma=0", "server=ws://127.0.0.1:9"});
    for (const char* a : {"ileri", "geri", "sol", "sag", "etkilesim", "kos", "egil"})
      eng::InputMap::singleton().erase_action(a);
    tree = std::make_unique<eng::SceneTree>();
    main = static_cast<SesMain*>(tree->set_current_scene([] { return std::make_unique<SesMain>(); }));
    for (int i = 0; i < 600 && !main->hazir_mi; ++i) tree->iteration(1.0 / 60.0);
    ASSERT_TRUE(main->hazir_mi);
    main->set_process(false);
    main->playing = true;
    main->my_cell = 0;
    main->net->my_id = 1;
    ASSERT_TRUE(main->player && main->voice && main->cell_at(0) && main->cell_at(1));
  }
  void TearDown() override {
    tree.reset();
    eng::UserArgs::set_user_args({});
  }
  // The gain printed on a pass's line for a speaker's label.
  static float gain_of(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines) {
      const auto at = l.find("| " + label + ": kazanç=");
      if (at == std::string::npos) continue;
      return std::stof(l.substr(at + label.size() + std::string("| : kazanç=").size()));
    }
    ADD_FAILURE() << "no line for " << label;
    return -2.0f;
  }
};

TEST_F(SesTablosu, BodilessSpeakersAreMixedByDistanceZoneAndDoor) {
  ElTest::_ses_gir(*main);
  for (const auto& k : ElTest::KONUSANLAR) {
    ASSERT_TRUE(main->remotes.count(k.id)) << k.id;
    EXPECT_FALSE(main->remotes.at(k.id).model) << k.id;
    EXPECT_TRUE(main->remotes.at(k.id).name_label) << k.id;
  }
  // The per-frame steps that write remote bodies' walk and talk must pass over a missing body.
  for (int i = 0; i < 5; ++i) main->step(1.0 / 60.0);

  Cell* c0 = main->cell_at(0);
  c0->door_open = false;
  const auto shut = ElTest::_ses_gecis(*main, "kapı kapalı");
  c0->door_open = true;
  const auto open = ElTest::_ses_gecis(*main, "kapı açık");
  ASSERT_EQ(shut.size(), 5u);
  EXPECT_EQ(shut[0].rfind("[ses] kapı kapalı | yanında sağda 1 m: kazanç=", 0), 0u) << shut[0];

  struct Row {
    const char* label;
    bool heard_shut, heard_open;
  } rows[] = {
      {"yanında sağda 1 m", true, true},
      {"aynı hücre solda 2.5 m", true, true},
      {"koridorda (kapı kapalı)", false, true},
      {"komşu hücrede", false, false},  // its own door stays shut
      {"koridorda uzak 12 m", false, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(gain_of(shut, r.label) > 0.0f, r.heard_shut) << r.label;
    EXPECT_EQ(gain_of(open, r.label) > 0.0f, r.heard_open) << r.label;
  }
  EXPECT_GT(gain_of(shut, "yanında sağda 1 m"), gain_of(shut, "aynı hücre solda 2.5 m"));
  EXPECT_EQ(gain_of(shut, "aynı hücre solda 2.5 m"), gain_of(open, "aynı hücre solda 2.5 m"));

  EXPECT_EQ(ElTest::_ses_telefon(*main), "[ses] telefonda 205 (12 m uzakta): kazanç=1.00 telefon=true");

  ElTest::_ses_cikar(*main);
  for (const auto& k : ElTest::KONUSANLAR) EXPECT_FALSE(main->remotes.count(k.id)) << k.id;
  EXPECT_EQ(main->phone_state, Phone::IDLE);
  main->step(1.0 / 60.0);
}

}  // namespace
}  // namespace volkaro::test
