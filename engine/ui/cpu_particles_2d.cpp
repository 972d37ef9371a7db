/*
 * Simulates a fixed pool of particles on the CPU and draws the living ones as a single mesh. Each
 * frame _process calls advance, which ages and moves the particles, then starts the births that
 * have come due, and _draw builds quads from the result. Birth number i of a cycle uses pool slot
 * i, so slots are reused cycle after cycle. Switching emission off stops births only; living
 * particles run out their lifetime.
 */
#include "engine/ui/cpu_particles_2d.h"

#include <algorithm>
#include <cmath>
#include "engine/core/math_constants.h"

namespace eng {
namespace {
constexpr float kDegToRad = eng::PI<float> / 180.0f;
}

CPUParticles2D::CPUParticles2D() : rng_(0x5eed) {}

void CPUParticles2D::set_emitting(bool on) {
  if (on == emitting_) return;
  emitting_ = on;
  if (on) {
    // Each switch-on begins a new cycle at birth 0. Particles still alive stay until they age out
    // or their slot is reused.
    time_ = 0;
    emitted_ = 0;
    cycle_done_ = false;
  }
}

void CPUParticles2D::restart() {
  for (auto& p : particles_) p.alive = false;
  // set_emitting returns early when the state is unchanged, so the flag is lowered first to force
  // the clock reset.
  emitting_ = false;
  set_emitting(true);
  queue_redraw();
}

int CPUParticles2D::get_alive_count() const {
  return int(std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

void CPUParticles2D::emit_particle(Particle& p) {
  p = Particle{};
  p.alive = true;
  // A direction of almost zero length cannot be normalised and falls back to +x.
  Vec2 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Vec2(1, 0);
  float base = std::atan2(dir.y, dir.x);
  float a = base + float(rng_.randf_range(-spread, spread)) * kDegToRad;
  float speed = float(rng_.randf_range(initial_velocity_min, initial_velocity_max));
  p.velocity = Vec2(std::cos(a), std::sin(a)) * speed;
  // The rectangle takes precedence over the radius when both are set.
  if (emission_rect_extents.x > 0 || emission_rect_extents.y > 0) {
    const float x = float(rng_.randf_range(-emission_rect_extents.x, emission_rect_extents.x));
    const float y = float(rng_.randf_range(-emission_rect_extents.y, emission_rect_extents.y));
    p.position = Vec2(x, y);
  } else if (emission_radius > 0) {
    // The square root spreads births evenly over the disc's area; without it they would crowd the
    // centre. A draw of 0.25 lands at half the radius.
    float r = emission_radius * std::sqrt(float(rng_.randf()));
    float t = float(rng_.randf()) * 2.0f * eng::PI<float>;
    p.position = Vec2(std::cos(t), std::sin(t)) * r;
  }
  p.rotation = float(rng_.randf_range(angle_min, angle_max)) * kDegToRad;
  p.angular_velocity = float(rng_.randf_range(angular_velocity_min, angular_velocity_max)) * kDegToRad;
  p.scale = float(rng_.randf_range(scale_amount_min, scale_amount_max));
}

void CPUParticles2D::advance(double delta) {
  if (delta <= 0) return;
  const int n = std::max(1, amount);
  if (int(particles_.size()) != n) particles_.resize(std::size_t(n));
  const float dt = float(delta);
  // The floor of one millisecond keeps the spacing and the age ratio away from a zero lifetime.
  const double life = std::max(1e-3, lifetime);

  bool any_alive = false;
  for (auto& p : particles_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= life) {
      p.alive = false;
      continue;
    }
    p.velocity += gravity * dt;
    if (damping > 0) {
      float s = glm::length(p.velocity);
      // Damping lowers the speed but keeps the direction and stops at 0: speed 10, damping 30 and
      // dt 0.1 give 7.
      if (s > 1e-6f) p.velocity *= std::max(0.0f, s - damping * dt) / s;
    }
    p.position += p.velocity * dt;
    p.rotation += p.angular_velocity * dt;
    any_alive = true;
  }

  if (emitting_ && !cycle_done_) {
    time_ += delta;
    // Birth i of a cycle is due at i * spacing; explosiveness squeezes the births together.
    const double spacing = life / n * (1.0 - std::clamp(double(explosiveness), 0.0, 1.0));
    while (true) {
      while (emitted_ < n && emitted_ * spacing <= time_) {
        Particle& p = particles_[std::size_t(emitted_)];
        emit_particle(p);
        // A birth that fell due between frames starts with the missed time as its age and is moved
        // along by it, so spacing does not depend on frame rate.
        float late = float(time_ - emitted_ * spacing);
        p.age = late;
        p.position += p.velocity * late;
        emitted_++;
        any_alive = true;
      }
      if (emitted_ < n) break;
      if (one_shot) {
        cycle_done_ = true;
        break;
      }
      if (time_ < life) break;
      // Subtracting keeps the remainder, so cycles do not drift. A long delta can pass through
      // several cycles here.
      time_ -= life;
      emitted_ = 0;
    }
  }
  queue_redraw();

  // Reached only by a one-shot cycle whose last particle has died. The flag drops before the
  // signal, so a handler can start emission again.
  if (emitting_ && cycle_done_ && !any_alive) {
    emitting_ = false;
    finished.emit();
    if (free_on_finish) queue_free();
  }
}

void CPUParticles2D::_process(double delta) {
  if (emitting_ || get_alive_count() > 0) advance(delta);
}

void CPUParticles2D::_draw() {
  const double life = std::max(1e-3, lifetime);
  Vec2 half = texture ? Vec2(float(texture->get_width()), float(texture->get_height())) * 0.5f
                      : Vec2(particle_size * 0.5f);
  std::vector<CanvasVertex> verts;
  std::vector<std::uint32_t> idx;
  for (const auto& p : particles_) {
    if (!p.alive) continue;
    Color c = color;
    if (color_ramp) {
      Color r = color_ramp->sample(float(p.age / life));
      c = Color(c.r * r.r, c.g * r.g, c.b * r.b, c.a * r.a);
    }
    Transform2D xf = Transform2D::from_trs(p.position, p.rotation, Vec2(p.scale));
    // Indices are relative to the shared vertex list: the second quad starts at 4 and uses 4, 5, 6
    // and 4, 6, 7.
    auto base = std::uint32_t(verts.size());
    const Vec2 corners[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
      verts.push_back({xf.xform(corners[k]), texture ? uvs[k] : Vec2(NO_UV, NO_UV), c.to_vec4()});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  if (!idx.empty()) draw_mesh(verts, idx, texture);
}

}  // namespace eng
