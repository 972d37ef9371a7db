// Particle simulation on the CPU (no GL context) and one picture of a burst.
#include <gtest/gtest.h>

#include "engine/core/tree.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_gather.h"
#include "tests/engine/render/render_fixture.h"

using namespace eng;

namespace {

std::shared_ptr<QuadMesh> small_quad(float size = 0.1f) {
  auto q = std::make_shared<QuadMesh>();
  q->set_size(Vec2(size));
  return q;
}

// An emitter outside any tree, driven by step().
std::unique_ptr<CPUParticles3D> emitter(int amount, float lifetime) {
  auto p = std::make_unique<CPUParticles3D>();
  p->set_amount(amount);
  p->lifetime = lifetime;
  p->mesh = small_quad();
  // Without gravity, the tests see only the motion they ask for.
  p->gravity = Vec3(0);
  return p;
}

void run(CPUParticles3D& p, double seconds, double dt = 1.0 / 60.0) {
  // The small margin keeps rounding in the summed time from adding a step: half a second at 1/60
  // is 30 steps, not 31.
  for (double t = 0; t < seconds - 1e-9; t += dt) p.step(dt);
}

}  // namespace

TEST(CPUParticles, OneShotBurstLivesItsLifetimeThenFinishesOnce) {
  auto p = emitter(40, 0.6f);
  p->one_shot = true;
  p->explosiveness = 1.0f;
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->step(1.0 / 60.0);
  EXPECT_EQ(p->get_alive_count(), 40);
  // That makes 31 steps, about 0.52 s, still short of the 0.6 s lifetime. The next run brings it
  // to 43 steps, about 0.72 s, past the end.
  run(*p, 0.5);
  EXPECT_EQ(p->get_alive_count(), 40);
  EXPECT_TRUE(p->is_emitting());
  run(*p, 0.2);
  EXPECT_FALSE(p->is_emitting());  // the only cycle is over
  EXPECT_EQ(p->get_alive_count(), 0);
  // Keeps stepping long after the end to show that the signal is not sent again.
  run(*p, 1.0);
  EXPECT_EQ(finished, 1);
  // Restart: a new burst, and another finish.
  p->restart();
  // Particles are born in step(), so the new burst can be counted only after one.
  p->step(1.0 / 60.0);
  EXPECT_EQ(p->get_alive_count(), 40);
  run(*p, 1.0);
  EXPECT_EQ(finished, 2);
}

TEST(CPUParticles, ExplosivenessSpreadsBirthsOverTheCycle) {
  struct Case {
    float explosiveness;
    int alive;  // of 10 particles, lifetime 1 s, after one 0.12 s step
  };
  // The counts fit births spaced 0.1 s x (1 - explosiveness) apart. By 0.12 s that gives births at
  // 0 and 0.1 for 0; at 0, 0.05 and 0.1 for 0.5; and all ten, the last at 0.09, for 0.9.
  for (Case c : {Case{0.0f, 2}, Case{0.5f, 3}, Case{0.9f, 10}}) {
    auto p = emitter(10, 1.0f);
    p->one_shot = true;
    p->explosiveness = c.explosiveness;
    p->step(0.12);
    EXPECT_EQ(p->get_alive_count(), c.alive) << "explosiveness " << c.explosiveness;
  }
}

TEST(CPUParticles, ContinuousEmitterRefillsAndPreprocessShowsItRunning) {
  auto p = emitter(14, 6.0f);
  // As long as one lifetime, so a whole cycle has been simulated by the time the first step is
  // looked at.
  p->preprocess = 6.0f;
  p->direction = Vec3(0, 1, 0);
  p->spread = 25.0f;
  p->initial_velocity_min = 0.15f;
  p->initial_velocity_max = 0.35f;
  p->step(1.0 / 60.0);
  // Already running: every slot alive, at spread-out ages.
  EXPECT_GE(p->get_alive_count(), 13);
  // With no live particle these starting values give a negative spread, so the check below fails
  // rather than passing on nothing.
  float min_age = 1e9f, max_age = 0;
  for (auto& q : p->particles())
    if (q.alive) min_age = std::min(min_age, q.age), max_age = std::max(max_age, q.age);
  EXPECT_GT(max_age - min_age, 3.0f);
  // 400 steps, more than three lifetimes, so every slot has had to be refilled.
  run(*p, 20.0, 0.05);
  EXPECT_GE(p->get_alive_count(), 13);
  // Rising within the cone: every particle above its birth height.
  for (auto& q : p->particles())
    if (q.alive && q.age > 0.5f) {
      // The slowest particle at the edge of the cone still rises at 0.15 x cos 25 degrees, about
      // 0.14 m/s. The age limit leaves out newborn ones that have hardly moved.
      EXPECT_GT(q.position.y, 0.0f);
    }
  // Stopping lets the live ones die out.
  p->set_emitting(false);
  // Slightly longer than the 6 s lifetime, so even a particle born just before the stop has died.
  run(*p, 6.5, 0.05);
  EXPECT_EQ(p->get_alive_count(), 0);
}

TEST(CPUParticles, ShapesSpreadAndFlatnessBoundBirths) {
  auto box = emitter(200, 10.0f);
  box->explosiveness = 1.0f;
  box->emission_shape = CPUParticles3D::EmissionShape::BOX;
  box->emission_box_extents = Vec3(1.2f, 0.05f, 0.6f);
  // Full explosiveness births all 200 in this one step, and the step is so short that positions
  // are still those of birth.
  box->step(1e-3);
  for (auto& q : box->particles()) {
    ASSERT_TRUE(q.alive);
    EXPECT_LE(std::fabs(q.position.x), 1.2f + 1e-4f);
    EXPECT_LE(std::fabs(q.position.y), 0.05f + 1e-4f);
    EXPECT_LE(std::fabs(q.position.z), 0.6f + 1e-4f);
  }
  auto ring = emitter(200, 10.0f);
  ring->explosiveness = 1.0f;
  ring->emission_shape = CPUParticles3D::EmissionShape::RING;
  ring->emission_ring_axis = Vec3(0, 1, 0);
  ring->emission_ring_radius = 2.0f;
  ring->emission_ring_inner_radius = 1.5f;
  ring->emission_ring_height = 0.0f;
  ring->step(1e-3);
  for (auto& q : ring->particles()) {
    // The ring's axis is Y, so its radius is measured in the XZ plane.
    float r = glm::length(Vec2(q.position.x, q.position.z));
    EXPECT_GE(r, 1.5f - 1e-3f);
    EXPECT_LE(r, 2.0f + 1e-3f);
    EXPECT_NEAR(q.position.y, 0.0f, 1e-4f);
  }
  auto flat = emitter(200, 10.0f);
  flat->explosiveness = 1.0f;
  flat->direction = Vec3(0, 1, 0);
  flat->spread = 180.0f;
  // A spread of 180 degrees alone would allow any direction. Full flatness takes out the vertical
  // part, yet the speed must stay 1 and not shrink with it.
  flat->flatness = 1.0f;
  flat->initial_velocity_min = flat->initial_velocity_max = 1.0f;
  flat->step(1e-3);
  for (auto& q : flat->particles()) {
    EXPECT_NEAR(q.velocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(q.velocity), 1.0f, 1e-3f);
  }
  auto cone = emitter(200, 10.0f);
  cone->explosiveness = 1.0f;
  // Not of unit length on purpose for the check: both vectors are normalised below, and 0.9999
  // allows less than one degree between them.
  cone->direction = Vec3(-1, 0.5f, 0);
  cone->spread = 0.0f;
  cone->initial_velocity_min = cone->initial_velocity_max = 2.0f;
  cone->step(1e-3);
  for (auto& q : cone->particles())
    EXPECT_GT(glm::dot(glm::normalize(q.velocity), glm::normalize(Vec3(-1, 0.5f, 0))), 0.9999f);
}

TEST(CPUParticles, WorldSpaceParticlesStayWhenTheEmitterMoves) {
  for (bool local : {false, true}) {
    SceneTree tree;
    auto* p = tree.get_root()->make_child<CPUParticles3D>("p");
    p->set_amount(5);
    p->lifetime = 10.0f;
    p->explosiveness = 1.0f;
    p->gravity = Vec3(0);
    p->mesh = small_quad();
    p->local_coords = local;
    // The particles must be born before the emitter moves. There is no step after the move, so the
    // second box shows only how the stored positions are read.
    p->step(1e-3);
    AABB before = p->get_global_aabb();
    p->set_position(Vec3(10, 0, 0));
    AABB after = p->get_global_aabb();
    if (local)
      EXPECT_NEAR(after.get_center().x, before.get_center().x + 10, 1e-3f);
    else
      EXPECT_NEAR(after.get_center().x, before.get_center().x, 1e-3f);
  }
}

TEST(CPUParticles, InstanceDataCarriesRampColourAgeScaleAndIndex) {
  auto p = emitter(4, 2.0f);
  p->explosiveness = 1.0f;
  p->one_shot = true;
  p->color = Color(1, 1, 1, 0.5f);
  p->color_ramp = Gradient::create({0.0f, 1.0f}, {Color(1, 0, 0, 1), Color(0, 0, 1, 1)});
  p->scale_amount_min = p->scale_amount_max = 2.0f;
  p->scale_amount_curve = Curve::create({{0.0f, 1.0f}, {1.0f, 0.0f}});
  p->angle_min = p->angle_max = 90.0f;
  // Four steps of 0.25 s make 1 s of the 2 s lifetime, and a full burst gives all four particles
  // the same age.
  run(*p, 1.0, 0.25);  // age fraction 0.5
  RenderGather g;
  // All particles go out as one draw item with an instance buffer, so there is one item here and
  // not four.
  p->_gather(g);
  ASSERT_EQ(g.items.size(), 1u);
  ASSERT_TRUE(g.items[0].particles);
  const InstanceBuffer& b = *g.items[0].instances;
  ASSERT_EQ(b.count, 4);
  for (int i = 0; i < 4; ++i) {
    // Each instance takes kFloats floats in a row, so particle i starts at i x kFloats.
    const float* d = &b.data[std::size_t(i) * InstanceBuffer::kFloats];
    EXPECT_NEAR(d[16], 0.5f, 0.01f);     // red half way to blue
    EXPECT_NEAR(d[18], 0.5f, 0.01f);
    EXPECT_NEAR(d[19], 0.5f, 1e-4f);     // emitter alpha
    EXPECT_NEAR(d[20], 1.5708f, 1e-3f);  // angle, radians
    EXPECT_NEAR(d[21], 0.5f, 0.01f);     // age fraction
    EXPECT_NEAR(d[23], 1.0f, 0.02f);     // 2 x curve(0.5)
    // The index tells the instances apart; their age, colour and scale are the same here.
    EXPECT_EQ(d[27], float(i));
    // The transform carries the scale.
    EXPECT_NEAR(glm::length(Vec3(d[0], d[1], d[2])), 1.0f, 0.02f);
  }
}

using volkaro::test::RenderTest;

TEST_F(RenderTest, ParticleBurstDrawsCameraFacingQuads) {
  add_camera({0, 0, 4}, {0, 0, 0});
  auto* p = scene()->make_child<CPUParticles3D>("burst");
  auto mat = unshaded(Color(0, 1, 0));
  mat->billboard_mode = BillboardMode::PARTICLES;
  // With back faces culled, a quad that turned with the emitter instead of facing the camera would
  // vanish, and the green count would fall to zero.
  mat->cull_mode = CullMode::BACK;
  auto q = small_quad(0.6f);
  q->set_material(mat);
  p->mesh = q;
  p->set_amount(12);
  p->lifetime = 5.0f;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->gravity = Vec3(0);
  p->emission_shape = CPUParticles3D::EmissionShape::SPHERE;
  p->emission_sphere_radius = 0.3f;
  // Turned away from the camera: a billboard still shows its front.
  p->rotate_y(3.14159f);
  // In local coordinates the emitter's half turn applies to the particles too, which makes the
  // billboard undo it.
  p->local_coords = true;
  p->step(1.0 / 60.0);
  Image img = render(64, 64);
  int green = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (volkaro::test::G(img, x, y) > 200 && volkaro::test::R(img, x, y) < 40) ++green;
  EXPECT_GT(green, 40);
  EXPECT_GE(renderer_->stats().draw_calls, 1);
}
