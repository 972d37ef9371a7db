#pragma once
// Particle emitters simulated on the CPU and drawn as one instanced mesh. Each of `amount` slots
// is born once per cycle of `lifetime` seconds (a one-shot emitter runs a single cycle); a birth
// picks a point of the emission shape, a direction in the spread cone and a speed, and from then on
// the particle follows gravity and damping, turns, grows along the scale curve and takes its colour
// from the ramp at its age. The draw hands every particle's angle, age fraction, scale, velocity and
// index to the material (PARTICLE_* in custom shaders; BillboardMode::PARTICLES in the standard one).
#include <memory>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/render/gradient.h"
#include "engine/render/visual_instance.h"

namespace eng {

class CPUParticles3D : public GeometryInstance3D {
 public:
  enum class EmissionShape { POINT, SPHERE, SPHERE_SURFACE, BOX, RING };
  enum class DrawOrder { INDEX, LIFETIME, VIEW_DEPTH };

  explicit CPUParticles3D(std::string name = "CPUParticles3D");

  std::shared_ptr<Mesh> mesh;

  // --- timing
  void set_emitting(bool on);
  bool is_emitting() const { return emitting_; }
  void set_amount(int n);
  int get_amount() const { return amount_; }
  float lifetime = 1.0f;
  bool one_shot = false;
  // 0 spreads births over the cycle; 1 bursts them all at its start.
  float explosiveness = 0.0f;
  // Jitters each birth time by up to this fraction of the spacing between births.
  float randomness = 0.0f;
  // Each particle lives lifetime * (1 - lifetime_randomness * a draw in [0, 1)).
  float lifetime_randomness = 0.0f;
  // Seconds simulated on the first frame after (re)starting, so a continuous emitter shows as running.
  float preprocess = 0.0f;
  float speed_scale = 1.0f;
  // Local: particles move with the emitter. World: they stay where they were born.
  bool local_coords = false;
  DrawOrder draw_order = DrawOrder::INDEX;

  // --- emission (in the emitter's own frame)
  EmissionShape emission_shape = EmissionShape::POINT;
  float emission_sphere_radius = 1.0f;
  Vec3 emission_box_extents{1, 1, 1};  // half extents
  Vec3 emission_ring_axis{0, 0, 1};
  float emission_ring_height = 1.0f, emission_ring_radius = 1.0f, emission_ring_inner_radius = 0.0f;

  // --- motion
  Vec3 direction{1, 0, 0};
  float spread = 45.0f;   // half-angle of the cone, degrees
  float flatness = 0.0f;  // 1 keeps directions in the emitter's horizontal plane
  float initial_velocity_min = 0.0f, initial_velocity_max = 0.0f;
  float damping_min = 0.0f, damping_max = 0.0f;  // speed lost per second
  Vec3 gravity{0, -9.8f, 0};
  float angle_min = 0.0f, angle_max = 0.0f;  // degrees
  float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;  // degrees per second
  // The particle's Y axis follows its velocity.
  bool particle_flag_align_y = false;

  // --- look
  float scale_amount_min = 1.0f, scale_amount_max = 1.0f;
  std::shared_ptr<Curve> scale_amount_curve;
  Color color{1, 1, 1, 1};
  std::shared_ptr<Gradient> color_ramp;

  // Clears every particle and starts a new cycle (emitting again).
  void restart();
  // Advances the simulation (the tree calls it every frame through _process).
  void step(double dt);
  int get_alive_count() const;
  void set_seed(std::uint64_t s) { rng_.seed(s); }

  // A one-shot emitter whose cycle is over and whose last particle has died.
  Signal<> finished;

  AABB get_aabb() const override;
  void _gather(RenderGather& g) override;

  struct Particle {
    Vec3 position{0}, velocity{0};
    float angle = 0, angular_velocity = 0, damping = 0, scale = 1, life = 1, age = 0;
    Color tint{1, 1, 1, 1};
    bool alive = false;
    std::uint64_t born = 0;  // birth counter for lifetime order
  };
  const std::vector<Particle>& particles() const { return parts_; }
  const InstanceBuffer& instance_buffer() const { return buffer_; }

 protected:
  void _process(double delta) override;

 private:
  void simulate(float dt);
  void spawn(Particle& p, float age);
  float birth_offset(int i) const;
  void fill_buffer();

  RandomNumberGenerator rng_{0x5eed};
  std::vector<Particle> parts_;
  std::vector<float> jitter_;
  int amount_ = 8;
  bool emitting_ = true;
  bool finished_sent_ = false;
  bool needs_preprocess_ = true;
  double cycle_time_ = 0;  // seconds into the current run
  std::uint64_t births_ = 0;
  InstanceBuffer buffer_;
  std::uint64_t buffer_frame_ = ~0ull;
  std::uint64_t sim_frame_ = 0;
};

}  // namespace eng
