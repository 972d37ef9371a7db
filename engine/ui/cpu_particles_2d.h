#pragma once
// CPU particles on the canvas: bursts of small quads (or textured sprites) with a direction and
// spread, a speed range, gravity, spin, a scale range and a colour ramp over their life. A one-shot
// emitter stops after one cycle, says `finished`, and frees itself when asked to. Simulated on the
// main thread in _process; drawn as one batch.
#include <memory>
#include <vector>

#include "engine/core/rng.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/gradient.h"

namespace eng {

class CPUParticles2D : public Node2D {
 public:
  struct Particle {
    Vec2 position{0, 0};  // emitter space
    Vec2 velocity{0, 0};
    float rotation = 0;          // radians
    float angular_velocity = 0;  // radians per second
    float scale = 1;
    float age = 0;       // seconds since emission
    bool alive = false;
  };

  CPUParticles2D();

  // Starts a new cycle (clearing the old one when restart).
  void set_emitting(bool on);
  bool is_emitting() const { return emitting_; }
  void restart();
  // Steps the simulation (what _process does each frame).
  void advance(double delta);

  int amount = 8;
  double lifetime = 1.0;
  bool one_shot = false;
  // 0 spreads the births over the lifetime; 1 emits the whole amount at once.
  float explosiveness = 0.0f;
  Vec2 direction{1, 0};
  float spread = 45.0f;  // degrees either side of the direction
  float initial_velocity_min = 0, initial_velocity_max = 0;
  Vec2 gravity{0, 980};
  float angular_velocity_min = 0, angular_velocity_max = 0;  // degrees per second
  float angle_min = 0, angle_max = 0;                        // degrees at birth
  float scale_amount_min = 1, scale_amount_max = 1;
  float damping = 0;  // speed lost per second, pixels/s
  // Births are placed at random inside this radius around the emitter.
  float emission_radius = 0;
  // When not zero, births are placed uniformly in the rectangle of these half-extents instead.
  Vec2 emission_rect_extents{0, 0};
  Color color{1, 1, 1, 1};
  GradientPtr color_ramp;  // over the particle's life; multiplies `color`
  std::shared_ptr<Texture> texture;
  // Side of the square drawn when there is no texture.
  float particle_size = 4.0f;
  // A finished one-shot emitter frees itself.
  bool free_on_finish = false;
  void set_seed(std::uint64_t seed) { rng_.seed(seed); }

  const std::vector<Particle>& particles() const { return particles_; }
  int get_alive_count() const;

  Signal<> finished;

 protected:
  void _process(double delta) override;
  void _draw() override;

 private:
  void emit_particle(Particle& p);
  std::vector<Particle> particles_;
  RandomNumberGenerator rng_;
  bool emitting_ = false;
  double time_ = 0;     // within the current cycle
  int emitted_ = 0;     // births in the current cycle
  bool cycle_done_ = false;
};

}  // namespace eng
