// The boot loader: it shows the curtain, starts the model cache, loads the main scene in the
// background and hands the curtain over to the root scene, which adopts it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "scripts/core/acilis.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/player.h"
#include "scripts/core/yukleyici.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

namespace {
struct BootFixture : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  void SetUp() override {
    const std::string dir = volkaro::test::make_temp_dir("boot");
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    Acilis::_ilk = true;
    Acilis::_isitildi = false;
    tree = std::make_unique<eng::SceneTree>();
  }
  void TearDown() override {
    tree.reset();
    eng::UserArgs::set_user_args({});
  }
  void frame() { tree->iteration(1.0 / 60.0); }
  // Frames while work runs on a worker thread: real time passes between them, up to the suite's
  // limit for a start-up, so a busy machine does not run out of frames before the worker is done.
  template <class Pred>
  bool frames_until(Pred done) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(volkaro::test::scaled(volkaro::test::limit::start)));
    while (!done() && std::chrono::steady_clock::now() < end) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};
}  // namespace

TEST_F(BootFixture, CurtainIsHandedOverToTheRootSceneAndTheLoaderGoes) {
  eng::UserArgs::set_user_args({"kademeli=1", "isitma=0"});
  auto* boot = tree->get_root()->add_child(std::make_unique<Yukleyici>());
  eng::Ref<Yukleyici> boot_ref = boot;
  ASSERT_TRUE(boot->perde);
  eng::Ref<Acilis> curtain = boot->perde.get();
  EXPECT_TRUE(curtain->has_meta("govde_gorev"));
  EXPECT_EQ(curtain->tur, "ilk");

  Main* main = nullptr;
  frames_until([&] { return (main = dynamic_cast<Main*>(tree->get_current_scene())) != nullptr; });
  ASSERT_TRUE(main);
  frame();
  // The same curtain now serves the root scene; the boot loader is gone.
  ASSERT_TRUE(curtain);
  EXPECT_EQ(curtain->get_parent(), main);
  EXPECT_EQ(curtain->_host.get(), main);
  EXPECT_EQ(main->perde.get(), curtain.get());
  EXPECT_FALSE(main->has_meta("perde"));
  EXPECT_FALSE(boot_ref);

  ASSERT_TRUE(frames_until([&] { return main->hazir_mi; }));
  // The root scene waited for the model cache and took the task's id off the curtain.
  EXPECT_TRUE(ModelBody::onbellek_hazir());
  // The warm-up read every clip and both heads once; the player's first build read none again.
  ASSERT_TRUE(main->player && main->player->body && main->player->body->_skel);
  EXPECT_EQ(ModelBody::import_count("karakter/anim/"), 12);
  EXPECT_EQ(ModelBody::import_count("Superhero_Male_FullBody"), 1);
  EXPECT_EQ(ModelBody::import_count("Superhero_Female_FullBody"), 1);
  EXPECT_EQ(ModelBody::_get_library()->get_animation_list().size(), 42u);
  if (curtain) {
    EXPECT_FALSE(curtain->has_meta("govde_gorev"));
  }
  for (int i = 0; i < 600 && curtain; ++i) frame();
  EXPECT_FALSE(curtain);

  // A reload builds the root scene again with a curtain of its own, a return curtain.
  tree->reload_current_scene();
  frame();
  auto* again = dynamic_cast<Main*>(tree->get_current_scene());
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->perde);
  EXPECT_EQ(again->perde->tur, "donus");
}

TEST_F(BootFixture, LoadingIsSkippedOnlyWhenMeasuringWithoutLoading) {
  struct Case {
    std::vector<std::string> args;
    bool loads;
  };
  const Case cases[] = {
      {{"acilis_olc=1", "yuklemesiz=1"}, false},
      {{"yuklemesiz=1"}, true},  // without the measurement switch it changes nothing
      {{"acilis_olc=1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    eng::UserArgs::set_user_args(c.args);
    tree = std::make_unique<eng::SceneTree>();
    auto* boot = tree->get_root()->add_child(std::make_unique<Yukleyici>());
    eng::Ref<Acilis> perde = boot->perde;
    eng::Ref<Yukleyici> boot_ref = boot;
    ASSERT_TRUE(perde);
    // The scene loads on a worker thread: give it real time, not just frames, while the loader
    // still waits for it.
    for (int i = 0; i < 3000 && !tree->get_current_scene() && boot_ref && boot_ref->is_processing(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(tree->get_current_scene() != nullptr, c.loads);
    if (!c.loads) {
      EXPECT_FALSE(perde->has_meta("govde_gorev"));
      EXPECT_EQ(perde->get_parent(), boot);
    }
    tree.reset();
  }
}
