// The loading curtain: its mode, the progress target, the time slice, the warm-up and the lift.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/acilis.h"
#include "scripts/world/efekt.h"

namespace {

// A bare tree with a host node for the curtain. The host matters to the warm-up, which collects
// its materials from the nodes below it.
struct CurtainFixture : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  eng::Node* host = nullptr;

  void SetUp() override {
    // Whether a first curtain has been shown and whether the warm-up has run are static and
    // survive the tree, so each case starts them afresh.
    Acilis::_ilk = true;
    Acilis::_isitildi = false;
    tree = std::make_unique<eng::SceneTree>();
    host = tree->get_root()->make_child<eng::Node>("Host");
  }
  void TearDown() override {
    tree.reset();
    eng::UserArgs::set_user_args({});
  }
  // The arguments go in before the curtain is made, because it settles its mode from them as it
  // enters the tree. The host owns the curtain; the returned pointer dangles once the curtain
  // frees itself, so cases that lift it hold an eng::Ref.
  Acilis* curtain(const std::vector<std::string>& args) {
    eng::UserArgs::set_user_args(args);
    return host->add_child(std::make_unique<Acilis>());
  }
  void frame() { tree->iteration(1.0 / 60.0); }
};

// Frames a coroutine takes to finish (0: it returned without yielding); -1 after `limit`.
template <class MakeTask>
int frames_to_finish(eng::SceneTree& tree, eng::Node* owner, MakeTask make, int limit = 10) {
  // Shared with the coroutine, which may still be waiting when this function gives up and returns
  // -1.
  auto done = std::make_shared<bool>(false);
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine's frame. Captures would live in the temporary lambda and be gone by the time the
  // coroutine resumed.
  owner->start([](MakeTask mk, std::shared_ptr<bool> d) -> eng::Task<void> {
    co_await mk();
    *d = true;
  }(make, done));
  // The flag is read before each frame, so a task that ends inside start() gives 0 and one that
  // waits for a single frame gives 1. The frame run after the last check is not counted.
  for (int i = 0; i <= limit; ++i) {
    if (*done) return i;
    tree.iteration(1.0 / 60.0);
  }
  return -1;
}

}  // namespace

TEST_F(CurtainFixture, ModeFollowsStagingHarnessArgumentsAndEarlierCurtains) {
  struct Case {
    std::vector<std::string> args;
    bool ilk;
    bool staged;
    const char* tur;
  };
  // Tests drive the tree themselves, which counts as a run without the interactive main loop.
  const Case cases[] = {
      {{}, true, false, "test"},
      {{"kademeli=1"}, true, true, "ilk"},
      {{"kademeli=1"}, false, true, "donus"},
      {{"kademeli=1", "shot=a.png"}, true, true, "test"},
      {{"kademeli=1", "auto=oda"}, true, true, "test"},
      {{"kademeli=1", "pose=otur"}, false, true, "test"},
      {{"kademeli=0"}, true, false, "test"},
  };
  for (const Case& c : cases) {
    // Set for each case, since a curtain made earlier could have changed it. With staging on and
    // no harness argument it alone decides between "ilk" and "donus".
    Acilis::_ilk = c.ilk;
    Acilis* a = curtain(c.args);
    EXPECT_EQ(a->kademeli, c.staged) << c.tur;
    EXPECT_EQ(a->tur, c.tur) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(a->get_layer(), 128);
    a->queue_free();
    // The freed curtain goes away during this frame, so the next case starts with an empty host.
    frame();
  }
}

TEST_F(CurtainFixture, TargetOnlyRisesAndTheBarFollowsIt) {
  Acilis* a = curtain({"kademeli=1"});
  // Raises the target to 0.5, so the 0.3 that follows is lower and must be ignored.
  ASSERT_EQ(frames_to_finish(*tree, a, [a] { return a->adim(0.5); }), 1);
  a->ilerle(0.3);
  EXPECT_DOUBLE_EQ(a->_hedef, 0.5);
  a->ilerle(0.6);
  EXPECT_DOUBLE_EQ(a->_hedef, 0.6);
  // 0.9 of the bar per second toward the target, never past it.
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_NEAR(a->_oran, 0.6, 1e-9);
  EXPECT_GT(a->bar_width(), 0.0f);
}

TEST_F(CurtainFixture, AdimYieldsOneFrameWhenStagedEvenInTestModeAndNoneOtherwise) {
  Acilis* staged = curtain({"kademeli=1"});
  EXPECT_EQ(frames_to_finish(*tree, staged, [staged] { return staged->adim(0.2); }), 1);
  Acilis* test = curtain({"kademeli=1", "shot=x.png"});
  ASSERT_EQ(test->tur, "test");
  EXPECT_EQ(frames_to_finish(*tree, test, [test] { return test->adim(0.2); }), 1);
  Acilis* plain = curtain({});
  EXPECT_EQ(frames_to_finish(*tree, plain, [plain] { return plain->adim(0.2); }), 0);
  // Without staging the step does not wait, but it still moves the target.
  EXPECT_DOUBLE_EQ(plain->_hedef, 0.2);
}

TEST_F(CurtainFixture, NefesGivesUpTheFrameOnlyAfter25Ms) {
  Acilis* a = curtain({"kademeli=1"});
  frame();
  // Stamps the frame as just begun, so almost none of the 25 ms is used and nefes() returns
  // without waiting. The next stamp is 30 ms old and forces one wait.
  a->_kare_us = eng::ticks_usec();
  EXPECT_EQ(frames_to_finish(*tree, a, [a] { return a->nefes(); }), 0);
  a->_kare_us = eng::ticks_usec() - 30000;
  EXPECT_EQ(frames_to_finish(*tree, a, [a] { return a->nefes(); }), 1);

  // Never in test mode, never when not staged.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"kademeli=1", "auto=x"},
                                               std::vector<std::string>{}}) {
    Acilis* b = curtain(args);
    // At 60 ms the slice is long spent, so a result of 0 comes from the mode and not from the
    // clock.
    b->_kare_us = eng::ticks_usec() - 60000;
    EXPECT_EQ(frames_to_finish(*tree, b, [b] { return b->nefes(); }), 0);
  }
}

TEST_F(CurtainFixture, TestModeShowsAPlainScreenAndBitirRemovesItAtOnce) {
  Acilis* a = curtain({"kademeli=1", "shot=a.png"});
  EXPECT_EQ(a->get_child_count(), 1);  // the plain dark rectangle
  EXPECT_FALSE(a->is_processing());
  // Turns null when the curtain is freed, which makes it the way to see the lift; the plain
  // pointer could not be tested after that.
  eng::Ref<Acilis> ref = a;
  a->start(a->bitir());
  frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(Acilis::_isitildi);
}

TEST_F(CurtainFixture, IsitmaZeroLiftsTheCurtainWithoutWarmUp) {
  Acilis* a = curtain({"kademeli=1", "isitma=0"});
  ASSERT_EQ(a->tur, "ilk");
  eng::Ref<Acilis> ref = a;
  a->start(a->bitir());
  // Up to five seconds of tree time; the loop ends early when the curtain is gone.
  for (int i = 0; i < 300 && ref; ++i) frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(Acilis::_isitildi);
  EXPECT_FALSE(Acilis::_ilk);  // every later curtain is a return curtain
}

TEST_F(CurtainFixture, WarmUpRunsOnceAndRendersEveryMaterialOfTheHost) {
  // A host with a few materials: two shader materials on one shader count once.
  auto shader = eng::Shader::create("void fragment() { ALBEDO = vec3(1.0); }");
  auto box = std::make_shared<eng::BoxMesh>();
  std::vector<std::shared_ptr<eng::Material>> mats = {eng::StandardMaterial3D::create(),
                                                      eng::ShaderMaterial::create(shader),
                                                      eng::ShaderMaterial::create(shader)};
  for (auto& m : mats) {
    auto* mi = host->make_child<eng::MeshInstance3D>();
    // The box has no material of its own, so the overrides are all the host has to offer.
    mi->set_mesh(box);
    mi->material_override = m;
  }
  Acilis* a = curtain({"kademeli=1"});
  int viewports = 0, cubes = 0;
  // Connected after the curtain was added, so it counts what the warm-up itself puts into the
  // tree: its viewport and the meshes placed directly under it.
  tree->node_added.connect([&](eng::Node* n) {
    if (dynamic_cast<eng::SubViewport*>(n)) ++viewports;
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n); mi && mi->get_parent() && dynamic_cast<eng::SubViewport*>(mi->get_parent()))
      ++cubes;
  });
  eng::Ref<Acilis> ref = a;
  // Being above 0 rules out both a warm-up that never waited for a frame and the -1 of one that
  // had not finished after 60.
  EXPECT_GT(frames_to_finish(*tree, a, [a] { return a->on_isit(); }, 60), 0);
  EXPECT_TRUE(Acilis::_isitildi);
  EXPECT_EQ(viewports, 1);
  // The host's two materials, then every effect material of the warm-up list.
  EXPECT_EQ(cubes, 2 + static_cast<int>(Efekt::isitma_listesi().size()));
  EXPECT_GE(a->_hedef, 0.98);
  // bitir does not warm up a second time.
  a->start(a->bitir());
  // A second warm-up would add another viewport and raise the count checked below.
  for (int i = 0; i < 400 && ref; ++i) frame();
  EXPECT_FALSE(ref);
  EXPECT_EQ(viewports, 1);
}

TEST_F(CurtainFixture, MaterialsAreCollectedOncePerShaderInFirstSeenOrder) {
  auto shader_a = eng::Shader::create("void fragment() { ALBEDO = vec3(1.0); }");
  auto shader_b = eng::Shader::create("void fragment() { ALBEDO = vec3(0.5); }");
  auto std1 = eng::StandardMaterial3D::create();
  auto std2 = eng::StandardMaterial3D::create();
  auto sa1 = eng::ShaderMaterial::create(shader_a);
  auto sa2 = eng::ShaderMaterial::create(shader_a);
  auto sb = eng::ShaderMaterial::create(shader_b);
  std1->next_pass = sb;  // followed through the pass chain

  auto mesh = std::make_shared<eng::ArrayMesh>();
  eng::SurfaceArrays arr;
  arr.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->add_surface(arr, std2, false);

  auto* a = host->make_child<eng::MeshInstance3D>();
  a->set_mesh(mesh);
  // This node gives three entries in order: its override std1, then sb from that material's pass
  // chain, then std2 from the mesh surface.
  a->material_override = std1;
  auto* nested = host->make_child<eng::Node3D>()->make_child<eng::MeshInstance3D>();
  nested->set_mesh(mesh);  // std2 again through the mesh: once
  nested->set_surface_override_material(0, sa1);
  auto* c = host->make_child<eng::MeshInstance3D>();
  c->material_overlay = sa2;  // same shader as sa1: skipped
  // A particle emitter's mesh and a multi-mesh's mesh offer their surface materials too.
  auto std3 = eng::StandardMaterial3D::create();
  auto spark = std::make_shared<eng::ArrayMesh>();
  spark->add_surface(arr, std3, false);
  host->make_child<eng::CPUParticles3D>()->mesh = spark;
  auto std4 = eng::StandardMaterial3D::create();
  auto tile = std::make_shared<eng::ArrayMesh>();
  tile->add_surface(arr, std4, false);
  auto mm = std::make_shared<eng::MultiMesh>();
  mm->mesh = tile;
  // Being last in the host, it puts std4 at the end of the list.
  host->make_child<eng::MultiMeshInstance3D>()->multimesh = mm;

  auto got = Acilis::_malzemeler(host);
  // Compared by address. Standard materials are told apart one by one, so all four appear, while
  // sa2 is missing because sa1 already stands for its shader.
  std::vector<eng::Material*> want = {std1.get(), sb.get(), std2.get(), sa1.get(), std3.get(), std4.get()};
  std::vector<eng::Material*> have;
  for (auto& m : got) have.push_back(m.get());
  EXPECT_EQ(have, want);
}

TEST_F(CurtainFixture, ReturnCurtainStaysUpAtLeastItsShortTime) {
  // Makes the next curtain a return curtain, as if an earlier one had already been lifted.
  Acilis::_ilk = false;
  // The short time counts from when the curtain appears, which includes building it (its splash
  // picture is loaded then).
  const auto t0 = std::chrono::steady_clock::now();
  Acilis* a = curtain({"kademeli=1"});
  ASSERT_EQ(a->tur, "donus");
  eng::Ref<Acilis> ref = a;
  a->start(a->bitir());
  // The wait has to go by the real clock. In tree time 350 ms is 21 frames, which this loop gets
  // through with some 42 ms of sleep, so a curtain counting frames would lift too soon. The limit
  // leaves at least four seconds.
  for (int i = 0; i < 2000 && ref; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(ref);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(350));
  // A return curtain lifts without warming anything up.
  EXPECT_FALSE(Acilis::_isitildi);
}
