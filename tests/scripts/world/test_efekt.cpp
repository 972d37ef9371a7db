// The effect pool (caps, restarts, tiers, preparation, warm-up list, viewports) and the recipes
// (drip timing, muzzle flash near the camera, dust, explosion layout and tier 0, mote follower).
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/physics/physics_body.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/light3d.h"
#include "engine/render/viewport.h"
#include "scripts/world/efekt.h"
#include "scripts/modlar/props.h"
#include "tests/scripts/kit_fixture.h"

namespace volkaro::test {
namespace {

using eng::Vec3;

// Shared ground for the pool tests. The registry and the clock offset are static members of Efekt,
// so they would carry over from test to test unless both are reset on the way in and out. The
// tests read the pool's own books: setler holds the sets by effect type, aktif maps a running set
// to its end time in milliseconds, enkaz holds the debris pieces, and gecikenler and isiklar hold
// the waiting starts and the running lights.
struct EfektTest : KitTest {
  eng::Camera3D* cam = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    Efekt::_havuzlar.clear();
    Efekt::_saat_kaydir = 0;
    cam = w->make_child<eng::Camera3D>("Kamera");
    // The muzzle flash test places its flashes relative to this position, so moving the camera
    // moves them too.
    cam->look_at_from_position(Vec3(0, 1.6f, 5.0f), Vec3(0, 1.6f, 0));
    cam->make_current();
  }
  void TearDown() override {
    Efekt::_saat_kaydir = 0;
    Efekt::_havuzlar.clear();
    KitTest::TearDown();
  }
  // Moves the pool's clock on and runs its step once.
  void later(double s) {
    // Rounded rather than cut off, because a product such as 0.772 * 1000 may land just under the
    // whole millisecond.
    Efekt::_saat_kaydir += static_cast<std::int64_t>(std::llround(s * 1000.0));
    if (auto* h = Efekt::_havuz(w)) h->_adim(Efekt::simdi());
  }
  // Looked up anew on each call, so a test that clears the registry halfway is not left with a
  // stale pointer.
  Efekt::Havuz* pool() { return Efekt::_havuz(w); }
  eng::CPUParticles3D* emitter(eng::Node3D* s, const char* name) {
    return dynamic_cast<eng::CPUParticles3D*>(s->find_child(name, false));
  }
  // Returns the running set with the latest end time. That is the last one started only while the
  // sets of a type all run equally long, as breath (1.8 s) and explosion (9.8 s) do. It gives null
  // when none is running.
  eng::Node3D* last_started(const std::string& tur) {
    eng::Node3D* best = nullptr;
    std::uint64_t t = 0;
    // An unknown type gets an empty list here and the loop does nothing. The count() test comes
    // before aktif[...], which would otherwise add an entry for an idle set and make it look
    // known.
    for (auto& s : pool()->setler[tur])
      if (pool()->aktif.count(s.get()) && pool()->aktif[s.get()] >= t) best = s.get(), t = pool()->aktif[s.get()];
    return best;
  }
};

// The ninth puff starts at 0.8 s, when the first still has 1.0 s of its 1.8 s to run. No set is
// idle and the cap of eight is reached, so the one closest to its end starts again.
TEST_F(EfektTest, NineBreathPuffsBuildEightSetsAndTheNinthRestartsTheFirst) {
  std::vector<eng::Node3D*> started;
  for (int i = 0; i < 9; ++i) {
    Efekt::nefes(w, Vec3(3.9f, 1.6f, 0), Vec3(0, 0, -1));
    started.push_back(last_started("nefes"));
    // The gap gives each set its own end time. With equal times last_started() would return the
    // last set in the list, not the restarted one.
    later(0.1);
  }
  EXPECT_EQ(pool()->setler["nefes"].size(), 8u);
  EXPECT_EQ(std::set<eng::Node3D*>(started.begin(), started.begin() + 8).size(), 8u);
  EXPECT_EQ(started[8], started[0]);
  EXPECT_TRUE(pool()->mesgul(started[8]));
}

TEST_F(EfektTest, AThirdExplosionRestartsTheOlderSetWhileItsDebrisFliesOn) {
  Efekt::patlama(w, Vec3(0, 1, 0));
  auto first = pool()->setler["patlama"];
  ASSERT_EQ(first.size(), 1u);
  eng::Node3D* older = first[0].get();
  std::vector<eng::RigidBody3D*> thrown;
  // A parked piece has bitis 0, so comparing with the clock picks out just those in flight.
  for (auto& e : pool()->enkaz)
    if (e.bitis > Efekt::simdi()) thrown.push_back(e.rb.get());
  EXPECT_EQ(thrown.size(), 12u);
  later(1.0);
  Efekt::patlama(w, Vec3(2, 1, 0));
  later(1.0);
  Efekt::patlama(w, Vec3(4, 1, 0));
  EXPECT_EQ(pool()->setler["patlama"].size(), 2u);
  // The restarted set is the older one, busy again for its full 9.8 s.
  EXPECT_NEAR(static_cast<double>(pool()->aktif[older] - Efekt::simdi()), 9800.0, 2.0);
  EXPECT_NEAR(older->get_global_position().x, 4.0f, 1e-5f);
  // The first blast's pieces are still in flight (the third found only four free pieces).
  for (auto* rb : thrown) {
    EXPECT_TRUE(rb->is_visible());
    EXPECT_FALSE(rb->is_freeze_enabled());
  }
  EXPECT_EQ(pool()->enkaz.size(), 16u);
}

TEST_F(EfektTest, ATierChangeFreesTheSetsDropsPendingStartsAndLightsAndKeepsTheDebris) {
  Efekt::patlama(w, Vec3(0, 1, 0));
  Efekt::kivilcim(w, Vec3(0, 1, 0));
  ASSERT_FALSE(pool()->gecikenler.empty());
  ASSERT_FALSE(pool()->isiklar.empty());
  // The Ref turns empty once its node is freed, so it can be asked about afterwards, where a raw
  // pointer would dangle.
  eng::Ref<eng::Node3D> old = pool()->setler["patlama"][0];
  const auto pieces = pool()->enkaz.size();
  // Only the static tier is written here. The pool takes it up when the next effect is played,
  // with no frame in between.
  Dunya::seviye = 0;
  Efekt::toz(w, Vec3(0, 0, 0));
  EXPECT_EQ(pool()->seviye, 0);
  EXPECT_TRUE(pool()->gecikenler.empty());
  EXPECT_TRUE(pool()->isiklar.empty());
  EXPECT_TRUE(pool()->setler["patlama"].empty());
  EXPECT_EQ(pool()->setler["toz"].size(), 1u);
  EXPECT_EQ(pool()->enkaz.size(), pieces);
  // Lets queued deletions run before the Ref is read.
  frames(1);
  EXPECT_FALSE(old);
}

// The second round repeats the checks after another hazirla() call, so a preparation that added
// sets or pieces each time would fail there.
TEST_F(EfektTest, PreparationLeavesSevenIdleSetsAndFourParkedPiecesOnce) {
  Efekt::hazirla(w);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(pool());
    EXPECT_EQ(pool()->set_sayisi(), 7);
    for (const auto& tur : Efekt::TURLER) {
      ASSERT_EQ(pool()->setler[tur].size(), 1u) << tur;
      EXPECT_FALSE(pool()->setler[tur][0]->is_visible()) << tur;
      EXPECT_FALSE(pool()->mesgul(pool()->setler[tur][0].get())) << tur;
    }
    ASSERT_EQ(pool()->enkaz.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      auto* rb = pool()->enkaz[i].rb.get();
      EXPECT_EQ(pool()->enkaz[i].bitis, 0u);
      EXPECT_TRUE(rb->is_freeze_enabled());
      EXPECT_FALSE(rb->is_visible());
      // Parked means frozen, hidden and 200 m down. With no layer bit set no mask can match the
      // piece, while its own mask keeps the first bit.
      EXPECT_FLOAT_EQ(rb->get_global_position().y, -200.0f);
      EXPECT_EQ(rb->get_collision_layer(), 0u);
      EXPECT_EQ(rb->get_collision_mask(), 1u);
    }
    // With nothing running the pool switches its per-frame step off.
    EXPECT_FALSE(pool()->is_processing());
    Efekt::hazirla(w);
  }
}

// The comparison is by pointer: a material listed twice would shrink the set below 21. The last
// two checks also need _puf and _enkaz_mat to hand out the same shared object for the same
// arguments, not an equal copy.
TEST_F(EfektTest, WarmUpListHoldsTwentyOneDistinctMaterials) {
  const auto list = Efekt::isitma_listesi();
  EXPECT_EQ(list.size(), 21u);
  EXPECT_EQ(std::set<std::shared_ptr<eng::Material>>(list.begin(), list.end()).size(), 21u);
  EXPECT_EQ(list[list.size() - 3], Efekt::_puf(false, 1.0f, 0.35f));
  EXPECT_EQ(list.back(), Efekt::_enkaz_mat(true));
}

// Both tiers must give the same length, even where they differ in content. The spark set then
// shows the length at work: 1.45 s means still visible at 1.4 s, hidden at 1.5 s, and the pool's
// step is off again.
TEST_F(EfektTest, SetDurationsComeFromTheirContents) {
  const struct {
    const char* tur;
    double sure;
  } cases[] = {{"kivilcim", 1.45}, {"namlu", 2.0}, {"toz", 2.5}, {"toz_dokul", 2.3},
               {"damla", 1.0},     {"nefes", 1.8}, {"patlama", 9.8}};
  for (const auto& c : cases)
    for (int tier : {0, 1}) {
      auto s = Efekt::_yeni_set(c.tur, tier);
      EXPECT_NEAR(s->get_meta("sure").get<double>(), c.sure, 1e-6) << c.tur << " tier " << tier;
      EXPECT_FALSE(s->is_visible());
    }
  Efekt::kivilcim(w, Vec3(0, 1, 0));
  auto* s = pool()->setler["kivilcim"][0].get();
  EXPECT_NEAR(static_cast<double>(pool()->aktif[s] - Efekt::simdi()), 1450.0, 2.0);
  later(1.4);
  EXPECT_TRUE(s->is_visible());
  later(0.1);
  EXPECT_FALSE(s->is_visible());
  EXPECT_FALSE(pool()->is_processing());
}

// A pool serves one 3D world, so the viewport with its own world must not share the main one. A
// node outside the tree has no world and gets null, and effects asked for from it must cope with
// that.
TEST_F(EfektTest, AnOffScreenViewportWithItsOwnWorldGetsItsOwnPoolAndANodeOutsideTheTreeNone) {
  auto* vp = tree->get_root()->make_child<eng::SubViewport>("Ayri");
  vp->own_world_3d = true;
  auto* holder = vp->make_child<eng::Node3D>("Tutucu");
  auto* inner = holder->make_child<eng::Node3D>("Ic");
  Efekt::kivilcim(inner, Vec3(0, 1, 0));
  Efekt::kivilcim(w, Vec3(0, 1, 0));
  Efekt::Havuz* off = Efekt::_havuz(inner);
  ASSERT_TRUE(off);
  EXPECT_NE(off, pool());
  // The pool hangs from the viewport's top node and not from the node that asked, so freeing inner
  // would leave it in place.
  EXPECT_EQ(off->get_parent(), holder);
  EXPECT_EQ(pool()->get_parent(), w);
  EXPECT_EQ(off->setler["kivilcim"].size(), 1u);
  EXPECT_EQ(pool()->setler["kivilcim"].size(), 1u);

  eng::Node3D loose("Disarida");
  EXPECT_EQ(Efekt::_havuz(&loose), nullptr);
  // The caller still gets a node it can use without a null check, only without any children.
  auto* gone = Efekt::patlama(&loose, Vec3(0, 1, 0));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->get_child_count(), 0);
  Efekt::damla(&loose, Vec3(0, 3, 0), 0.0f);
  // The drop must not end up in the main world's pool instead.
  EXPECT_EQ(pool()->setler["damla"].size(), 0u);
}

// --- recipes ----------------------------------------------------------------------------------

TEST_F(EfektTest, DripTimingFollowsTheFallHeight) {
  const struct {
    float top;
    double fall, life, busy;
  } cases[] = {{3.0f, 0.782, 0.762, 1.782}, {0.05f, 0.143, 0.123, 1.143}, {-0.5f, 0.143, 0.123, 1.143}};
  for (const auto& c : cases) {
    // Clearing the registry only forgets the pool, so its node is freed as well. Otherwise the
    // previous drop could still be busy, a second set would be built, and index 0 would read the
    // old one.
    Efekt::_havuzlar.clear();
    for (auto* n : w->get_children())
      if (n->get_name() == "EfektHavuzu") n->queue_free();
    frames(1);
    Efekt::damla(w, Vec3(1, c.top, 2), 0.0f);
    auto* s = pool()->setler["damla"][0].get();
    EXPECT_NEAR(emitter(s, "damla")->lifetime, c.life, 1e-3) << c.top;
    for (const char* n : {"sicrama", "halka"}) {
      EXPECT_NEAR(emitter(s, n)->get_meta("gecikme").get<double>(), c.fall, 1e-3) << n;
      EXPECT_NEAR(emitter(s, n)->get_global_position().y, 0.01f, 1e-4) << n;
    }
    EXPECT_NEAR(s->get_meta("sure").get<double>(), c.busy, 1e-3) << c.top;
    EXPECT_NEAR(static_cast<double>(pool()->aktif[s] - Efekt::simdi()), c.busy * 1000.0, 2.0);
    // The splash waits for the drop: pending until the fall time, then started.
    ASSERT_EQ(pool()->gecikenler.size(), 2u);
    // The two steps bracket the fall time: for 3 m the splash still waits at 0.772 s and has
    // started by 0.792 s.
    later(c.fall - 0.01);
    EXPECT_EQ(pool()->gecikenler.size(), 2u);
    later(0.02);
    EXPECT_TRUE(pool()->gecikenler.empty());
    EXPECT_TRUE(emitter(s, "sicrama")->is_emitting());
  }
}

TEST_F(EfektTest, AMuzzleFlashAtTheCameraShowsOnlySparksAndFartherAwayEverything) {
  const Vec3 cp = cam->get_global_position();
  Efekt::namlu(w, eng::Transform3D(eng::Basis(1.0f), cp + Vec3(0.5f, 0, 0)), false);
  auto* s = pool()->setler["namlu"][0].get();
  for (const char* n : {"duman", "alev", "parilti"}) EXPECT_FALSE(emitter(s, n)->is_visible()) << n;
  EXPECT_TRUE(emitter(s, "kivilcim")->is_visible());
  auto* light = dynamic_cast<eng::OmniLight3D*>(s->find_child("Isik", false));
  ASSERT_TRUE(light);
  EXPECT_FALSE(light->is_visible());
  EXPECT_TRUE(pool()->isiklar.empty());
  // Longer than the set's 2.0 s, so the second flash reuses the same idle set. That keeps s and
  // light valid and shows that hidden emitters are switched on again.
  later(2.1);
  Efekt::namlu(w, eng::Transform3D(eng::Basis(1.0f), cp + Vec3(3.0f, 0, 0)));
  ASSERT_EQ(pool()->setler["namlu"].size(), 1u);
  for (const char* n : {"duman", "alev", "parilti", "kivilcim"}) EXPECT_TRUE(emitter(s, n)->is_visible()) << n;
  EXPECT_TRUE(light->is_visible());
  later(0.03);
  EXPECT_GT(light->light_energy, 2.0f);
  EXPECT_LT(light->light_energy, 7.0f);
}

// The third argument is the height from which more dust falls, played by a set of its own. The
// second call leaves it out while the first is still running, so only the floor dust gains a set.
TEST_F(EfektTest, DustWithAFallPlaysTwoSets) {
  Efekt::toz(w, Vec3(1, 0, 2), 2.2f);
  ASSERT_EQ(pool()->setler["toz"].size(), 1u);
  ASSERT_EQ(pool()->setler["toz_dokul"].size(), 1u);
  EXPECT_TRUE(pool()->mesgul(pool()->setler["toz"][0].get()));
  EXPECT_TRUE(pool()->mesgul(pool()->setler["toz_dokul"][0].get()));
  EXPECT_NEAR(pool()->setler["toz_dokul"][0]->get_global_position().y, 2.2f, 1e-5);
  Efekt::toz(w, Vec3(1, 0, 2));
  EXPECT_EQ(pool()->setler["toz_dokul"].size(), 1u);
  EXPECT_EQ(pool()->setler["toz"].size(), 2u);
}

// The floor is passed as 0, so the heights below can be read as world y.
TEST_F(EfektTest, AnExplosionLaysItsLayersOverTheFloorAndTierZeroIsLighter) {
  for (int tier : {1, 0}) {
    Dunya::seviye = tier;
    Efekt::_havuzlar.clear();
    auto* node = Props::explosion(w, Vec3(2, 1.0f, 3), 0.0f);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->get_name().rfind("Patlama", 0), 0u);
    auto* s = last_started("patlama");
    ASSERT_TRUE(s);
    EXPECT_NEAR(emitter(s, "kalici")->get_global_position().y, 0.55f, 1e-5);
    EXPECT_NEAR(emitter(s, "tavan_tozu")->get_global_position().y, 3.0f, 1e-5);
    EXPECT_NEAR(emitter(s, "yer_tozu")->get_global_position().y, 0.08f, 1e-5);
    ASSERT_EQ(node->get_child_count(), 1);
    auto* scorch = dynamic_cast<eng::Decal*>(node->get_child(0));
    ASSERT_TRUE(scorch);
    EXPECT_NEAR(scorch->get_global_position().y, 0.0f, 1e-5);
    EXPECT_EQ(scorch->texture_albedo, Props::scorch_texture());
    EXPECT_EQ(scorch->cull_mask, 1u);
    EXPECT_FLOAT_EQ(scorch->size.x, 2.8f);
    int flying = 0;
    // Each comparison adds 0 or 1, so parked pieces do not count.
    for (auto& e : pool()->enkaz) flying += e.bitis > Efekt::simdi();
    EXPECT_EQ(flying, tier ? 12 : 6);
    EXPECT_EQ(s->find_child("kor", false) != nullptr, tier == 1);
    auto* light = dynamic_cast<eng::OmniLight3D*>(s->find_child("Isik", false));
    ASSERT_TRUE(light);
    EXPECT_FLOAT_EQ(light->omni_range, tier ? 15.0f : 9.0f);
    EXPECT_EQ(emitter(s, "ates")->get_amount(), tier ? 22 : 12);
    // The returned node is not part of the pool and needs freeing by itself. Both must be gone
    // before the next tier is built.
    node->queue_free();
    for (auto* n : w->get_children())
      if (n->get_name() == "EfektHavuzu") n->queue_free();
    frames(1);
  }
}

TEST_F(EfektTest, TheMoteFollowerHidesAndStaysOutsideItsRegionAndJumpsInFrontInside) {
  auto* region_parent = w->make_child<eng::Node3D>("Bolge");
  // Position plus size: the region runs over x 2.2 to 5.6, y 0 to 3.2 and z -29 to 29.
  auto* e = Efekt::zerreler(region_parent, eng::AABB({2.2f, 0, -29}, {3.4f, 3.2f, 58}));
  ASSERT_TRUE(e);
  auto* t = dynamic_cast<Efekt::Takipci*>(e->get_parent());
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->is_in_group(Dunya::YUKSEK));
  t->ust_y = 3.2f;
  const Vec3 before = t->get_global_position();
  // _izle() is given an eye position and a view direction by hand, so the test depends on neither
  // a frame nor the current camera.
  t->_izle(Vec3(-10, 1.6f, 0), Vec3(0, 0, -1));
  EXPECT_FALSE(e->is_visible());
  EXPECT_EQ(t->get_global_position(), before);
  // One call takes the follower all the way, 1.6 m ahead of the eye: z goes from 5 to 3.4.
  t->_izle(Vec3(3.9f, 1.6f, 5), Vec3(0, 0, -1));
  EXPECT_TRUE(e->is_visible());
  EXPECT_NEAR(glm::length(t->get_global_position() - Vec3(3.9f, 1.6f, 3.4f)), 0.0f, 1e-4);
  // Looking up, the follower stays a metre under the ceiling.
  t->_izle(Vec3(3.9f, 2.5f, 5), Vec3(0, 1, 0));
  // 1.6 m ahead would be y 4.1, so the limit of ust_y - 1 = 2.2 applies.
  EXPECT_NEAR(t->get_global_position().y, 2.2f, 1e-4);
}

}  // namespace
}  // namespace volkaro::test
