/*
 * Simulates a fixed pool of particles on the CPU and hands them to the renderer as mesh instances.
 * Each step cuts the frame time into pieces for simulate, which ages live particles and respawns
 * slots on a schedule driven by cycle_time_. Drawing is lazy: _gather asks fill_buffer to rewrite
 * the instance data only when the simulation has moved on, sorts it by depth if wanted and submits
 * it. Particles live in world space or in the emitter's space depending on local_coords, and
 * spawning, bounds and drawing must agree on that.
 */
#include "engine/render/cpu_particles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/render/render_gather.h"
#include "engine/core/math_constants.h"

namespace eng {

namespace {
constexpr float kStep = 1.0f / 30.0f;  // longest single integration step (pre-process, long frames)
}  // namespace

CPUParticles3D::CPUParticles3D(std::string name) : GeometryInstance3D(std::move(name)) {
  cast_shadow = ShadowCasting::OFF;
  set_amount(amount_);
}

void CPUParticles3D::set_amount(int n) {
  // At least one slot, because birth_offset divides by the amount. The pool and the jitter list
  // are indexed by slot and must keep this length; resizing drops the live particles.
  amount_ = std::max(1, n);
  parts_.assign(std::size_t(amount_), Particle{});
  jitter_.assign(std::size_t(amount_), 0.0f);
  for (float& j : jitter_) j = float(rng_.randf());
  // Marks the instance data as stale, so the next fill_buffer cannot take its early return.
  buffer_frame_ = ~0ull;
}

void CPUParticles3D::set_emitting(bool on) {
  // Switching on an emitter that is already on changes nothing. Switching off only stops births,
  // and live particles age out.
  if (on && !emitting_) {
    // A new run: a one-shot emitter bursts again; live particles carry on.
    cycle_time_ = 0;
    finished_sent_ = false;
  }
  emitting_ = on;
}

void CPUParticles3D::restart() {
  for (Particle& p : parts_) p.alive = false;
  cycle_time_ = 0;
  finished_sent_ = false;
  emitting_ = true;
  // The warm-up itself runs at the start of the next step, not here.
  needs_preprocess_ = true;
  buffer_frame_ = ~0ull;
}

int CPUParticles3D::get_alive_count() const {
  return int(std::count_if(parts_.begin(), parts_.end(), [](const Particle& p) { return p.alive; }));
}

float CPUParticles3D::birth_offset(int i) const {
  // Births are spread over the lifetime: 4 slots and a lifetime of 2 give offsets 0, 0.5, 1 and
  // 1.5. Explosiveness 1 shrinks the spacing to 0, so the slots fire together. Jitter shifts a
  // birth by a fraction of one spacing.
  float spacing = std::max(0.0f, lifetime) * (1.0f - std::clamp(explosiveness, 0.0f, 1.0f)) / float(amount_);
  return float(i) * spacing + jitter_[std::size_t(i)] * std::clamp(randomness, 0.0f, 1.0f) * spacing;
}

void CPUParticles3D::_process(double delta) { step(delta); }

void CPUParticles3D::step(double dt) {
  if (needs_preprocess_) {
    // Cleared first so the warm-up runs once per restart. It is not scaled by speed_scale.
    needs_preprocess_ = false;
    float pre = std::max(0.0f, preprocess);
    while (pre > 0) {
      float h = std::min(pre, kStep);
      simulate(h);
      pre -= h;
    }
  }
  float t = float(dt) * speed_scale;
  // Long frames are cut so fast particles do not jump through their ramp.
  while (t > 0) {
    // A frame of 0.1 s becomes pieces of about 0.067 and 0.033. A speed scale of zero or less
    // skips the loop and freezes the particles.
    float h = std::min(t, kStep * 2);
    simulate(h);
    t -= h;
  }
  ++sim_frame_;
  if (one_shot && !emitting_ && !finished_sent_ && get_alive_count() == 0) {
    // Set before emitting, so a handler that calls restart keeps the flag restart has just
    // cleared.
    finished_sent_ = true;
    finished.emit();
  }
}

void CPUParticles3D::simulate(float dt) {
  if (dt <= 0) return;
  // The floor keeps the cycle length usable as a divisor when the lifetime is zero.
  float L = std::max(0.001f, lifetime);
  auto advance = [&](Particle& p, float h) {
    while (h > 0 && p.alive) {
      float s = std::min(h, kStep);
      p.age += s;
      if (p.age >= p.life) {
        p.alive = false;
        break;
      }
      // Velocity is updated before position, so the move below already uses the new speed.
      p.velocity += gravity * s;
      if (p.damping > 0) {
        float sp = glm::length(p.velocity);
        // Damping takes off speed at a constant rate and stops at zero instead of reversing: speed
        // 3 with damping 30 loses 1 in a step of 1/30 s, a factor of 2/3.
        if (sp > 0) p.velocity *= std::max(0.0f, sp - p.damping * s) / sp;
      }
      p.position += p.velocity * s;
      p.angle += p.angular_velocity * s;
      h -= s;
    }
  };
  double t0 = cycle_time_, t1 = cycle_time_ + dt;
  for (int i = 0; i < amount_; ++i) {
    Particle& p = parts_[std::size_t(i)];
    // Existing particles move before any birth, so a newborn in this slot is not advanced by the
    // full step as well.
    if (p.alive) advance(p, dt);
    if (!emitting_) continue;
    // With L = 1, an offset of 0.25 and t1 = 2.3, the index below is ceil(2.05) - 1 = 2, so the
    // birth falls at 2.25. Earlier births in the same step are skipped, as a slot holds one
    // particle.
    double base = birth_offset(i);
    // The last birth of this slot in [t0, t1), if any.
    double k_last = std::ceil((t1 - base) / L) - 1;
    // A one-shot emitter only has cycle 0. A negative index means the slot's first birth is still
    // to come.
    if (one_shot) k_last = std::min(k_last, 0.0);
    if (k_last < 0) continue;
    double birth = base + k_last * L;
    // A birth before t0 belonged to an earlier step; without this test the slot would respawn on
    // every step.
    if (birth < t0 || birth >= t1) continue;
    spawn(p, 0.0f);
    // The newborn catches up on the time since its birth (0.05 s in the example above), which
    // spreads births within a frame instead of bunching them.
    advance(p, float(t1 - birth));
    if (!one_shot) jitter_[std::size_t(i)] = float(rng_.randf());
  }
  cycle_time_ = t1;
  // Birth offsets fit within one lifetime, so the burst is complete here. step can then send
  // finished once the last particle dies.
  if (one_shot && emitting_ && cycle_time_ >= L) emitting_ = false;
  buffer_frame_ = ~0ull;
}

void CPUParticles3D::spawn(Particle& p, float age) {
  auto rnd = [&](float a, float b) { return a + (b - a) * float(rng_.randf()); };
  // Position in the emitter's frame.
  Vec3 pos(0);
  switch (emission_shape) {
    case EmissionShape::POINT: break;
    case EmissionShape::SPHERE:
    case EmissionShape::SPHERE_SURFACE: {
      // A uniform height plus a uniform angle spreads points evenly over the sphere, without
      // crowding the poles.
      float z = rnd(-1, 1), phi = rnd(0, 2 * eng::PI<float>);
      float r = std::sqrt(std::max(0.0f, 1 - z * z));
      Vec3 d(r * std::cos(phi), r * std::sin(phi), z);
      float rad = emission_sphere_radius;
      // The cube root evens out the density by volume: half the radius holds an eighth of the
      // volume, and cbrt(0.125) = 0.5.
      if (emission_shape == EmissionShape::SPHERE) rad *= std::cbrt(float(rng_.randf()));
      pos = d * rad;
      break;
    }
    case EmissionShape::BOX:
      pos = Vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)) * emission_box_extents;
      break;
    case EmissionShape::RING: {
      Vec3 axis = glm::length(emission_ring_axis) > 0 ? glm::normalize(emission_ring_axis) : Vec3(0, 0, 1);
      // The helper axis switches near vertical, where a cross product with Y would be close to
      // zero and could not be normalized.
      Vec3 u = std::fabs(axis.y) < 0.99f ? glm::normalize(glm::cross(axis, Vec3(0, 1, 0)))
                                         : glm::normalize(glm::cross(axis, Vec3(1, 0, 0)));
      Vec3 v = glm::cross(axis, u);
      float phi = rnd(0, 2 * eng::PI<float>);
      // The inner radius is held within the outer one. The square root below works on squared
      // radii: a draw of 1 from 0 to 4 gives radius 1, which encloses a quarter of the disc.
      float r0 = std::clamp(emission_ring_inner_radius, 0.0f, emission_ring_radius);
      // Uniform over the ring's area.
      float r = std::sqrt(rnd(r0 * r0, emission_ring_radius * emission_ring_radius));
      pos = (u * std::cos(phi) + v * std::sin(phi)) * r + axis * rnd(-0.5f, 0.5f) * emission_ring_height;
      break;
    }
  }
  // Direction: uniform over the spread cone around `direction`, then squeezed toward the
  // horizontal plane by the flatness.
  Vec3 d = glm::length(direction) > 0 ? glm::normalize(direction) : Vec3(0, 1, 0);
  Vec3 t = std::fabs(d.y) < 0.99f ? glm::normalize(glm::cross(d, Vec3(0, 1, 0))) : glm::normalize(glm::cross(d, Vec3(1, 0, 0)));
  Vec3 b = glm::cross(d, t);
  float cos_max = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
  // The cosine is drawn uniformly, which covers the cone evenly. Spread 0 yields exactly the
  // direction, 180 the whole sphere.
  float ct = 1.0f - float(rng_.randf()) * (1.0f - cos_max);
  float st = std::sqrt(std::max(0.0f, 1 - ct * ct));
  float phi = rnd(0, 2 * eng::PI<float>);
  Vec3 dir = t * (st * std::cos(phi)) + b * (st * std::sin(phi)) + d * ct;
  float f = std::clamp(flatness, 0.0f, 1.0f);
  if (f > 0) {
    dir.y *= 1.0f - f;
    float l = glm::length(dir);
    // Full flatness can cancel a vertical direction completely; the perpendicular t then stands in
    // for a vector that cannot be normalized.
    dir = l > 1e-5f ? dir / l : t;
  }
  Vec3 vel = dir * rnd(initial_velocity_min, initial_velocity_max);
  // World-space particles are converted once, at birth, and stay behind when the emitter moves.
  // The emitter's scale affects where they start but not how fast they fly.
  if (!local_coords) {
    Transform3D g = get_global_transform();
    pos = g.xform(pos);
    vel = basis_orthonormalized(g.basis) * vel;
  }
  p.position = pos;
  p.velocity = vel;
  p.angle = glm::radians(rnd(angle_min, angle_max));
  p.angular_velocity = glm::radians(rnd(angular_velocity_min, angular_velocity_max));
  p.damping = rnd(damping_min, damping_max);
  p.scale = rnd(scale_amount_min, scale_amount_max);
  // Randomness only shortens a life: lifetime 2 with randomness 0.5 gives 1 to 2 seconds.
  p.life = std::max(0.001f, lifetime) * (1.0f - std::clamp(lifetime_randomness, 0.0f, 1.0f) * float(rng_.randf()));
  p.age = age;
  p.alive = true;
  // A rising birth number, because slot order says nothing about age; fill_buffer sorts by it.
  p.born = ++births_;
}

void CPUParticles3D::fill_buffer() {
  // Several gathers after one step share the same data. Version 0 means the buffer was never
  // filled.
  if (buffer_frame_ == sim_frame_ && buffer_.version) return;
  buffer_frame_ = sim_frame_;
  std::vector<int> order;
  for (int i = 0; i < amount_; ++i)
    if (parts_[std::size_t(i)].alive) order.push_back(i);
  // Oldest first; the other orders start from slot order.
  if (draw_order == DrawOrder::LIFETIME)
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return parts_[std::size_t(a)].born < parts_[std::size_t(b)].born; });
  buffer_.count = int(order.size());
  buffer_.data.resize(order.size() * InstanceBuffer::kFloats);
  float* out = buffer_.data.data();
  for (int i : order) {
    const Particle& p = parts_[std::size_t(i)];
    float age = std::clamp(p.age / p.life, 0.0f, 1.0f);
    float sc = p.scale * (scale_amount_curve ? scale_amount_curve->sample(age) : 1.0f);
    Basis basis(1.0f);
    float sp = glm::length(p.velocity);
    if (particle_flag_align_y && sp > 1e-5f) {
      Vec3 y = p.velocity / sp;
      Vec3 x = std::fabs(y.y) < 0.99f ? glm::normalize(glm::cross(Vec3(0, 1, 0), y)) : Vec3(1, 0, 0);
      Vec3 z = glm::normalize(glm::cross(x, y));
      // Recomputed from y and z, because the fixed X axis used near vertical need not be
      // perpendicular to the velocity. Particles too slow to have a direction take the plain
      // rotation about Z.
      x = glm::cross(y, z);
      basis = Basis(x, y, z);
    } else {
      float c = std::cos(p.angle), s = std::sin(p.angle);
      basis = Basis(Vec3(c, s, 0), Vec3(-s, c, 0), Vec3(0, 0, 1));
    }
    basis *= sc;
    glm::mat4 m = Transform3D(basis, p.position).to_mat4();
    // Sixteen floats, column by column, which puts the position at 12 to 14, where _gather reads
    // it for sorting.
    std::copy(&m[0][0], &m[0][0] + 16, out);
    Color c = color * (color_ramp ? color_ramp->sample(age) : Color(1, 1, 1, 1));
    out[16] = c.r, out[17] = c.g, out[18] = c.b, out[19] = c.a;
    out[20] = p.angle, out[21] = age, out[22] = 0.0f, out[23] = sc;
    // The last of 28 floats per instance; kFloats and this layout must change together.
    out[24] = p.velocity.x, out[25] = p.velocity.y, out[26] = p.velocity.z, out[27] = float(i);
    out += InstanceBuffer::kFloats;
  }
  ++buffer_.version;
}

AABB CPUParticles3D::get_aabb() const {
  AABB box;
  bool any = false;
  float reach = 0;
  if (mesh) {
    AABB m = mesh->get_aabb();
    // The farthest a mesh point can be from the particle's origin under any rotation, so the
    // bounds hold without knowing the angle.
    reach = glm::length(m.size) * 0.5f + glm::length(m.get_center());
  }
  for (const Particle& p : parts_) {
    if (!p.alive) continue;
    float r = reach * p.scale * (scale_amount_curve ? std::max(1.0f, scale_amount_curve->max_value) : 1.0f);
    AABB b(p.position - Vec3(r), Vec3(2 * r));
    // The first box replaces the empty one, since merging would drag the bounds to the origin.
    box = any ? box.merge(b) : b;
    any = true;
  }
  if (!any) return {};
  // World-space positions are brought back, so the result is in the node's own space either way.
  if (!local_coords) box = box.transformed(get_global_transform().affine_inverse());
  return box;
}

void CPUParticles3D::_gather(RenderGather& g) {
  if (!mesh || get_alive_count() == 0) return;
  fill_buffer();
  if (buffer_.count == 0) return;
  if (draw_order == DrawOrder::VIEW_DEPTH) {
    // Far to near, for alpha blending.
    Vec3 cam = g.camera_position;
    // Distances are compared in world space, where the camera position is given, so local
    // particles are transformed first.
    glm::mat4 to_world = local_coords ? get_global_transform().to_mat4() : glm::mat4(1.0f);
    std::vector<int> idx(std::size_t(buffer_.count));
    std::iota(idx.begin(), idx.end(), 0);
    std::vector<float> dist(idx.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
      const float* m = &buffer_.data[i * InstanceBuffer::kFloats];
      Vec3 w = Vec3(to_world * glm::vec4(m[12], m[13], m[14], 1.0f));
      dist[i] = glm::length(w - cam);
    }
    // A stable sort keeps particles at equal distance in a steady order.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return dist[std::size_t(a)] > dist[std::size_t(b)]; });
    std::vector<float> sorted(buffer_.data.size());
    for (std::size_t i = 0; i < idx.size(); ++i)
      std::copy_n(&buffer_.data[std::size_t(idx[i]) * InstanceBuffer::kFloats], InstanceBuffer::kFloats,
                  &sorted[i * InstanceBuffer::kFloats]);
    buffer_.data.swap(sorted);
    // The contents changed after fill_buffer counted its version, so the reordering needs its own.
    // Another camera in the same frame simply sorts again.
    ++buffer_.version;
  }
  std::vector<std::shared_ptr<Material>> mats;
  for (int i = 0; i < mesh->get_surface_count(); ++i)
    mats.push_back(material_override ? material_override : mesh->surface_get_material(i));
  // World-space particles already carry their final position; the node's transform would move them
  // twice.
  glm::mat4 model = local_coords ? get_global_transform().to_mat4() : glm::mat4(1.0f);
  g.add_mesh(this, mesh, model, mats, &buffer_, true);
}

}  // namespace eng
