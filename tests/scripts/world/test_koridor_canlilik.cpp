// The corridor's ambient life under a fake clock and a placed camera: the LEDs and the TV, the
// lamp flicker and the sparks, drips and breath by tier and distance, and the breath table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/camera3d.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/efekt.h"
#include "scripts/avatar/model_body.h"
#include "tests/scripts/kit_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec3;
using Life = Dunya::Canlilik;

struct LifeTest : KitTest {
  Life* life = nullptr;
  eng::Camera3D* cam = nullptr;
  std::vector<eng::OmniLight3D*> lamps;
  std::shared_ptr<eng::StandardMaterial3D> led, screen;
  std::vector<eng::Node3D*> halos;
  std::map<eng::Node3D*, std::uint64_t> seen;  // the pool's busy-until stamps last looked at
  // Every effect started so far, by kind, with where it was placed.
  std::map<std::string, std::vector<eng::Transform3D>> started;

  void SetUp() override {
    KitTest::SetUp();
    lamps.clear();
    halos.clear();
    seen.clear();
    started.clear();
    Efekt::_havuzlar.clear();
    Efekt::_saat_kaydir = 0;
    auto l = std::make_unique<Life>();
    l->w = w;
    for (float z : {-8.0f, 0.0f, 8.0f}) {
      auto* lamp = w->make_child<eng::OmniLight3D>("Lamba");
      lamp->set_position({2.4f, 2.6f, z});
      lamp->set_meta("taban", 1.6);
      lamp->light_energy = 1.6f;
      lamps.push_back(lamp);
      l->lambalar.emplace_back(lamp);
    }
    screen = eng::StandardMaterial3D::create();
    screen->emission_enabled = true;
    l->ekran_mat = screen;
    l->ekran_isik = w->make_child<eng::OmniLight3D>("EkranIsigi");
    led = eng::StandardMaterial3D::create();
    led->emission_energy_multiplier = 6.0f;
    l->led_mat = led;
    for (int i = 0; i < 2; ++i) {
      halos.push_back(w->make_child<eng::MeshInstance3D>("Hale"));
      l->ledler.emplace_back(halos.back());
    }
    l->kablo_ucu = {2.52f, 2.18f, -5.04f};
    l->damlalar = {{4.0f, 3.18f, 0.0f}, {4.0f, 3.18f, 3.0f}, {4.0f, 3.18f, 20.0f}};
    life = w->add_child(std::move(l));
    life->set_process(false);
    cam = w->make_child<eng::Camera3D>("Kamera");
    cam->make_current();
    place_camera({4.0f, 1.6f, -5.0f});
  }
  void TearDown() override {
    Efekt::_saat_kaydir = 0;
    Efekt::_havuzlar.clear();
    KitTest::TearDown();
  }
  void place_camera(const Vec3& p) { cam->set_global_position(p); }
  ModelBody* remote(int id, const Vec3& at, float yaw = 0.0f) {
    auto* m = w->add_child(std::make_unique<ModelBody>());
    m->set_global_position(at);
    m->set_rotation({0, yaw, 0});
    w->remotes[id].model = m;
    return m;
  }
  // One step of the node; the effect pool's clock moves with it.
  void step(double d) {
    Efekt::_saat_kaydir += static_cast<std::int64_t>(d * 1000.0);
    life->_adim(d);
    Efekt::Havuz* h = Efekt::_havuz(life);
    if (!h) return;
    for (auto& [kind, list] : h->setler)
      for (auto& s : list) {
        eng::Node3D* n = s.get();
        auto it = h->aktif.find(n);
        if (!n || it == h->aktif.end()) continue;
        if (seen[n] != it->second) started[kind].push_back(n->get_global_transform());
        seen[n] = it->second;
      }
  }
  void run(double seconds, double d = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += d) step(d);
  }
  std::size_t count(const std::string& kind) { return started[kind].size(); }
};

TEST_F(LifeTest, TierZeroKeepsLedsTvFlickerAndSparksButDropsAndBreathNeedTierOne) {
  struct Case {
    int tier;
    bool drops_and_breath;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.tier);
    TearDown();
    SetUp();
    Dunya::seviye = c.tier;
    place_camera({4.0f, 1.6f, -3.0f});
    remote(7, {4.0f, 0.0f, 1.0f});
    frames(1);  // the model is built on entering the tree
    life->set_process(false);
    int led_edges = 0;
    bool was = life->_led, flickered = false;
    std::vector<float> tv;
    for (int i = 0; i < 800; ++i) {  // 40 s
      step(0.05);
      if (life->_led != was) ++led_edges, was = life->_led;
      flickered |= static_cast<bool>(life->_titre);
      tv.push_back(screen->emission_energy_multiplier);
    }
    EXPECT_GE(led_edges, 50);
    EXPECT_NE(*std::min_element(tv.begin(), tv.end()), *std::max_element(tv.begin(), tv.end()));
    EXPECT_TRUE(flickered);
    EXPECT_GE(count("kivilcim"), 1u);
    EXPECT_EQ(count("damla") > 0, c.drops_and_breath);
    EXPECT_EQ(count("nefes") > 0, c.drops_and_breath);
  }
}

TEST_F(LifeTest, TheLedMaterialAndHalosAreWrittenOnlyOnTheBlinkEdges) {
  // Up to the first edge (lit to unlit at 0.18 s) nothing is written.
  led->emission_energy_multiplier = 99.0f;
  run(0.15, 0.01);
  EXPECT_EQ(led->emission_energy_multiplier, 99.0f);
  run(0.05, 0.01);
  EXPECT_EQ(led->emission_energy_multiplier, 0.4f);
  for (auto* h : halos) EXPECT_FALSE(h->is_visible());
  // A write from elsewhere between edges stays until the next edge (lit again at 1.4 s).
  led->emission_energy_multiplier = 99.0f;
  halos[0]->show();
  run(1.15, 0.01);
  EXPECT_EQ(led->emission_energy_multiplier, 99.0f);
  EXPECT_TRUE(halos[0]->is_visible());
  run(0.1, 0.01);
  EXPECT_EQ(led->emission_energy_multiplier, 6.0f);
  for (auto* h : halos) EXPECT_TRUE(h->is_visible());
}

TEST_F(LifeTest, FarFromTheCableTheCheckGivesNoSparkNoFlickerAndComesBackSixToSixteenSecondsLater) {
  place_camera(life->kablo_ucu + Vec3(1.4f, -0.5f, 17.0f));
  run(6.9);
  EXPECT_NEAR(life->_kiv_t, 0.1, 1e-6);
  run(0.2);
  EXPECT_EQ(count("kivilcim"), 0u);
  EXPECT_FALSE(life->_titre);
  EXPECT_GE(life->_kiv_t, 6.0 - 0.2);
  EXPECT_LE(life->_kiv_t, 16.0);
  // Near the cable the same check sparks and flickers the nearest lamp for a moment.
  place_camera(life->kablo_ucu + Vec3(1.4f, -0.5f, 2.0f));
  life->_kiv_t = 0.01;
  step(0.02);
  EXPECT_EQ(count("kivilcim"), 1u);
  EXPECT_EQ(life->_titre.get(), lamps[0]);  // the lamp at z -8 is nearest to the cable at z -5
  EXPECT_EQ(life->_adimlar.size(), 3u);
}

TEST_F(LifeTest, ASparkDuringARandomFlickerLeavesItToRunOutAndOvershootCarriesOver) {
  life->_titre_baslat(cam->get_global_position(), 1.0);
  eng::Light3D* lamp = life->_titre.get();
  ASSERT_TRUE(lamp);
  const auto steps = life->_adimlar;
  ASSERT_GE(steps.size(), 8u);
  ASSERT_LE(steps.size(), 19u);
  life->_kiv_t = 0.0005;
  step(0.001);
  EXPECT_GE(count("kivilcim"), 1u);
  EXPECT_EQ(life->_titre.get(), lamp);
  // The first step is taken, nothing of the short flicker was added.
  EXPECT_EQ(life->_adimlar.size(), steps.size() - 1);
  life->_kiv_t = life->_titre_t = 1e9;
  run(20.0, 0.05);
  EXPECT_FALSE(life->_titre);
  EXPECT_FLOAT_EQ(lamp->light_energy, 1.6f);

  // Short flicker: [0.05 at 0.25], [0.04 at 1.0], [0.06 at 0.4]. One 0.07 s step runs past the
  // first and into the second, carrying the 0.02 s overshoot.
  life->_titre_baslat(life->kablo_ucu, 0.35);
  ASSERT_EQ(life->_titre.get(), lamps[0]);
  step(0.07);
  EXPECT_EQ(life->_adimlar.size(), 1u);
  EXPECT_NEAR(life->_adim_t, 0.02, 1e-9);
  EXPECT_FLOAT_EQ(lamps[0]->light_energy, 1.6f);
  step(0.03);
  EXPECT_FLOAT_EQ(lamps[0]->light_energy, 1.6f * 0.4f);
}

TEST_F(LifeTest, OnlyANearbyBodyInTheCorridorPuffsEveryThreeToFiveSecondsInFrontOfItsFaceSlightlyDown) {
  place_camera({4.0f, 1.6f, 0.0f});
  ModelBody* far = remote(1, {4.0f, 0.0f, 9.5f});
  ModelBody* door = remote(2, {2.1f, 0.0f, -3.0f});
  ModelBody* near = remote(3, {4.0f, 0.0f, 5.0f});  // facing -z, towards the camera
  frames(1);
  ASSERT_GT(glm::length(far->get_global_position() - cam->get_global_position()), 9.0f);
  // The mouth is found from the head bone of the rigged model.
  ASSERT_TRUE(near->_skel && near->_head_bone >= 0);
  life->_kiv_t = life->_titre_t = 1e9;  // sparks and flickers are not under test here
  std::vector<double> puffs;
  std::size_t n = 0;
  for (int i = 0; i < 600; ++i) {  // 30 s
    step(0.05);
    if (count("nefes") != n) {
      n = count("nefes");
      puffs.push_back(life->_t);
    }
  }
  EXPECT_FALSE(life->_nefes.count(far->get_instance_id()));
  EXPECT_FALSE(life->_nefes.count(door->get_instance_id()));
  ASSERT_GE(puffs.size(), 6u);
  ASSERT_LE(puffs.size(), 10u);
  for (std::size_t i = 1; i < puffs.size(); ++i) {
    EXPECT_GE(puffs[i] - puffs[i - 1], 3.2 - 1e-6);
    EXPECT_LE(puffs[i] - puffs[i - 1], 4.8 + 0.3 + 1e-6);  // plus one check period
  }
  for (const eng::Transform3D& xf : started["nefes"]) {
    const Vec3 off = xf.origin - near->get_global_position();
    EXPECT_GT(off.y, 1.3f);
    EXPECT_LT(off.y, 1.9f);
    EXPECT_LT(off.z, 0.0f);  // ahead of the body, towards the camera
    EXPECT_LT(std::fabs(off.x), 0.2f);
    const Vec3 blow = -xf.basis[2];
    EXPECT_NEAR(blow.y, -0.25f / std::sqrt(1.0f + 0.0625f), 0.02f);
    EXPECT_LT(blow.z, -0.9f);
  }
}

TEST_F(LifeTest, OverAvatarsThatComeAndGoTheBreathTableHoldsOnlyLiveBodies) {
  place_camera({4.0f, 1.6f, 0.0f});
  life->_kiv_t = life->_titre_t = 1e9;
  int id = 10;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<ModelBody*> bodies = {remote(id, {4.0f, 0.0f, 3.0f}), remote(id + 1, {3.0f, 0.0f, -3.0f})};
    frames(1);
    run(1.0);
    EXPECT_EQ(life->_nefes.size(), 2u);
    for (ModelBody* b : bodies) EXPECT_TRUE(life->_nefes.count(b->get_instance_id()));
    // The match ends: the avatars go.
    for (ModelBody* b : bodies) b->queue_free();
    w->remotes.clear();
    frames(1);
    run(0.35);
    EXPECT_TRUE(life->_nefes.empty());
    id += 2;
  }
}

}  // namespace
}  // namespace volkaro::test
