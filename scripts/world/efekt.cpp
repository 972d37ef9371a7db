/*
 * Plays pooled particle bursts, flashes and debris, plus two continuous emitters. A call such as
 * kivilcim or patlama finds its viewport's pool through _havuz, takes a set of emitters with al,
 * places it and starts it with baslat. That order matters, because particles are emitted in world
 * space and baslat reads delays and durations kept as metadata on the nodes. _adim then runs the
 * delayed emitters, light curves and expiry times until nothing is left, and switches processing
 * off. Materials, meshes, shaders, curves and named ramps are shared through the string-keyed
 * table Efekt::_r. buhar and zerreler bypass the pool and hang their emitters under the caller's
 * node.
 */
#include "scripts/world/efekt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/math_constants.h"
#include "engine/core/rng.h"
#include "engine/core/time.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles.h"
#include "engine/render/decal.h"
#include "engine/render/gradient.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "scripts/world/dunya.h"
#include "scripts/modlar/props.h"

using eng::Color;
using eng::CPUParticles3D;
using eng::Transform3D;
using eng::Vec3;
using Shape = eng::CPUParticles3D::EmissionShape;

namespace {

constexpr float kPi = eng::PI<float>;
constexpr const char* kGurultu = "assets/textures/efekt/duman.png";
// Idle debris waits here, far below the origin, while it is frozen and hidden.
const Vec3 kPark(0.0f, -200.0f, 0.0f);

// The cast is unchecked, so a key must be read back as the type it was stored under. Prefixes such
// as "ramp_", "curve_" and "quad_" keep the kinds apart in the one table.
template <class T>
std::shared_ptr<T> cached(const std::string& key) {
  auto it = Efekt::_r.find(key);
  return it == Efekt::_r.end() ? nullptr : std::static_pointer_cast<T>(it->second);
}
// Overwrites whatever the key held, so callers look the key up with cached first.
template <class T>
std::shared_ptr<T> store(const std::string& key, std::shared_ptr<T> v) {
  Efekt::_r[key] = v;
  return v;
}

std::string n2(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", static_cast<double>(v));
  return b;
}

float u(float a, float b) { return static_cast<float>(eng::global_rng().randf_range(a, b)); }

// The tier the world runs at now.
int world_tier() { return Dunya::seviye; }

// The key alone decides a hit. Different code under a key already in use would be ignored and the
// first shader returned.
std::shared_ptr<eng::Shader> shader(const std::string& key, const std::string& code) {
  if (auto s = cached<eng::Shader>(key)) return s;
  return store(key, eng::Shader::create(code));
}

// A shared ramp by name, built once; without a name, a ramp of its own.
std::shared_ptr<eng::Gradient> ramp(const std::string& name, std::vector<Color> colors, std::vector<float> at = {}) {
  // On a hit the colours and stops passed in are dropped, so a name must stand for one fixed ramp.
  if (!name.empty())
    if (auto g = cached<eng::Gradient>("ramp_" + name)) return g;
  // Without stops the colours are spaced evenly; with stops, the list needs one position per
  // colour.
  std::shared_ptr<eng::Gradient> g =
      at.empty() ? eng::Gradient::evenly(std::move(colors)) : eng::Gradient::create(std::move(at), std::move(colors));
  if (!name.empty()) store("ramp_" + name, g);
  return g;
}

// top is not added to the key here. A caller that varies it has to work it into the name, as
// curve2 does.
std::shared_ptr<eng::Curve> curve(const std::string& name, std::vector<eng::Curve::Point> pts, float top = 4.0f) {
  const std::string key = "curve_" + name;
  if (auto c = cached<eng::Curve>(key)) return c;
  return store(key, eng::Curve::create(std::move(pts), 0.0f, top));
}
// A straight line over the particle's life. curve2(0.6, 1.3) gets the key "curve_0.60_1.30_4.00";
// curve3 joins four numbers instead of three, so the two cannot clash.
std::shared_ptr<eng::Curve> curve2(float a, float b, float top = 4.0f) {
  return curve(n2(a) + "_" + n2(b) + "_" + n2(top), {{0.0f, a}, {1.0f, b}}, top);
}
// Three points, the middle one at life fraction t, for growth that changes pace partway.
std::shared_ptr<eng::Curve> curve3(float a, float t, float b, float c) {
  return curve(n2(a) + "_" + n2(t) + "_" + n2(b) + "_" + n2(c), {{0.0f, a}, {t, b}, {1.0f, c}});
}

void speed(CPUParticles3D* e, float a, float b) { e->initial_velocity_min = a, e->initial_velocity_max = b; }
void damp(CPUParticles3D* e, float a, float b) { e->damping_min = a, e->damping_max = b; }
void scale(CPUParticles3D* e, float a, float b) { e->scale_amount_min = a, e->scale_amount_max = b; }
void any_angle(CPUParticles3D* e) { e->angle_min = -180.0f, e->angle_max = 180.0f; }
// Acts along y only: negative values make sparks and drops fall, small positive ones let smoke and
// dust rise.
void grav(CPUParticles3D* e, float g) { e->gravity = Vec3(0, g, 0); }

// The spark burst's spark ramp, shared with the muzzle flash's sparks.
std::shared_ptr<eng::Gradient> spark_ramp() {
  return ramp("kivilcim", {Color(1, 1, 0.9f, 1), Color(1, 0.72f, 0.25f, 1), Color(1, 0.35f, 0.05f, 0)},
              {0.0f, 0.35f, 1.0f});
}

void build_kivilcim(eng::Node3D* s, bool full) {
  // The flash uses dagilma 0, which makes the age term in the puff shader 1, so only the colour
  // ramp fades it.
  auto* f = Efekt::_yayici(s, "parlama", 1, 0.09f, Efekt::_puf(true, 2.2f, 0.0f, 1.0f), 0.32f);
  f->explosiveness = 1.0f;
  f->color_ramp = ramp("kiv_parlama", {Color(0.75f, 0.88f, 1, 1), Color(0.5f, 0.7f, 1, 0)});
  f->scale_amount_curve = curve2(0.6f, 1.3f);

  // The streak shader builds its quad from UV and particle scale and ignores the mesh vertices.
  // The size 1.0 given here therefore does not set the length; the scale range below does. At
  // scale 0.08 and en 0.14 a spark is 0.08 long and about 0.011 wide.
  auto* k = Efekt::_yayici(s, "kivilcim", full ? 22 : 12, 0.65f, Efekt::_iz(4.0f, 0.14f), 1.0f);
  k->explosiveness = 0.95f;
  k->spread = 60.0f;
  speed(k, 1.4f, 4.2f);
  damp(k, 0.3f, 1.0f);
  grav(k, -9.8f);
  // Needed by each emitter that uses _iz: the shader takes the streak's axis from the particle's y
  // column, which this flag turns along the velocity.
  k->particle_flag_align_y = true;
  scale(k, 0.03f, 0.08f);
  k->lifetime_randomness = 0.5f;
  k->color_ramp = spark_ramp();

  auto* d = Efekt::_yayici(s, "duman", 3, 1.3f, Efekt::_puf(false, 1.0f, 0.8f), 0.22f);
  // Delay in seconds, read by gecikme. It also counts towards the set's length: 0.05 + 1.3 is the
  // longest run here, so with the 0.1 margin the set stays busy for about 1.45 s.
  d->set_meta("gecikme", 0.05);
  d->explosiveness = 0.7f;
  speed(d, 0.15f, 0.35f);
  grav(d, 0.25f);
  any_angle(d);
  d->color_ramp = ramp("kiv_duman", {Color(0.5f, 0.5f, 0.52f, 0), Color(0.45f, 0.45f, 0.46f, 0.28f),
                                     Color(0.4f, 0.4f, 0.4f, 0)});
  // Smoke goes from half to twice its size while the ramp fades it out, so it seems to thin as it
  // spreads.
  d->scale_amount_curve = curve2(0.5f, 2.0f);

  // The lower tier has no light in this set. The energy dips to 1.0 and jumps back to 2.0 before
  // dying, which reads as a flicker.
  if (full) Efekt::_isik(s, Color(0.7f, 0.85f, 1.0f), 2.6f, {{0.0f, 2.6f}, {0.05f, 1.0f}, {0.1f, 2.0f}, {0.18f, 0.0f}});
}

void build_namlu(eng::Node3D* s, bool full) {
  // The set's own -Z is the way the shot goes, so the transform handed to namlu must point its -Z
  // out of the barrel.
  const Vec3 fwd(0, 0, -1);
  auto* a = Efekt::_yayici(s, "alev", 5, 0.06f, Efekt::_iz(5.0f, 0.42f), 1.0f);
  a->explosiveness = 1.0f;
  a->direction = fwd;
  a->spread = 14.0f;
  speed(a, 1.5f, 3.0f);
  a->particle_flag_align_y = true;
  scale(a, 0.1f, 0.2f);
  a->color_ramp = ramp("namlu_alev", {Color(1, 0.95f, 0.75f, 1), Color(1, 0.55f, 0.15f, 0)});

  // namlu looks up "alev", "parilti" and "duman" by name to hide them near the camera, so renaming
  // one here silently drops it from that check.
  auto* p = Efekt::_yayici(s, "parilti", 2, 0.07f, Efekt::_puf(true, 2.4f, 0.0f, 1.0f), 0.2f);
  p->explosiveness = 1.0f;
  p->direction = fwd;
  p->spread = 0.0f;
  speed(p, 0.3f, 0.9f);
  p->color_ramp = ramp("namlu_parilti", {Color(1, 0.85f, 0.5f, 1), Color(1, 0.5f, 0.1f, 0)});

  auto* d = Efekt::_yayici(s, "duman", full ? 8 : 5, 1.9f, Efekt::_puf(false, 1.0f, 0.75f), 0.24f);
  d->explosiveness = 0.85f;
  d->direction = fwd;
  d->spread = 24.0f;
  speed(d, 0.35f, 1.3f);
  damp(d, 1.5f, 2.5f);
  grav(d, 0.22f);
  any_angle(d);
  d->lifetime_randomness = 0.35f;
  d->color_ramp = ramp("namlu_duman",
                       {Color(0.6f, 0.58f, 0.55f, 0), Color(0.55f, 0.54f, 0.52f, 0.32f), Color(0.5f, 0.5f, 0.5f, 0)},
                       {0.0f, 0.15f, 1.0f});
  d->scale_amount_curve = curve2(0.35f, 2.2f);

  auto* k = Efekt::_yayici(s, "kivilcim", 5, 0.25f, Efekt::_iz(4.0f, 0.12f), 1.0f);
  k->explosiveness = 1.0f;
  k->direction = fwd;
  k->spread = 16.0f;
  speed(k, 4.0f, 8.0f);
  grav(k, -6.0f);
  k->particle_flag_align_y = true;
  scale(k, 0.03f, 0.06f);
  k->color_ramp = spark_ramp();

  // This light is built at both tiers; a caller that doesn't want it passes isik as false to
  // namlu.
  Efekt::_isik(s, Color(1.0f, 0.72f, 0.38f), 4.0f, {{0.0f, 7.0f}, {0.06f, 2.0f}, {0.16f, 0.0f}});
}

void build_toz(eng::Node3D* s, bool full) {
  auto* t = Efekt::_yayici(s, "toz", full ? 12 : 7, 2.4f, Efekt::_puf(false, 1.0f, 0.7f), 0.5f);
  // Raised a little, so the ring of dust starts above the floor point the set is placed on.
  t->set_position(Vec3(0, 0.12f, 0));
  t->explosiveness = 0.9f;
  t->emission_shape = Shape::RING;
  t->emission_ring_axis = Vec3(0, 1, 0);
  t->emission_ring_radius = 0.28f;
  t->emission_ring_inner_radius = 0.1f;
  t->emission_ring_height = 0.06f;
  // A sideways direction with a spread of 180 covers the whole circle, and the high flatness
  // presses it towards the ground plane, so the dust rolls outwards and not up.
  t->direction = Vec3(1, 0, 0);
  t->spread = 180.0f;
  t->flatness = 0.85f;
  speed(t, 0.35f, 0.95f);
  damp(t, 0.9f, 1.4f);
  grav(t, 0.07f);
  any_angle(t);
  t->lifetime_randomness = 0.3f;
  t->color_ramp = ramp("toz",
                       {Color(0.42f, 0.39f, 0.34f, 0), Color(0.42f, 0.39f, 0.34f, 0.36f), Color(0.4f, 0.38f, 0.34f, 0)},
                       {0.0f, 0.18f, 1.0f});
  t->scale_amount_curve = curve2(0.45f, 1.9f);
}

void build_toz_dokul(eng::Node3D* s, bool full) {
  auto* d = Efekt::_yayici(s, "dokul", full ? 7 : 4, 2.2f, Efekt::_puf(false, 1.0f, 0.8f), 0.28f);
  d->explosiveness = 0.6f;
  d->emission_shape = Shape::BOX;
  // A thin, wide slab: dust comes loose from an area of ceiling, not from one point.
  d->emission_box_extents = Vec3(0.45f, 0.02f, 0.45f);
  d->direction = Vec3(0, -1, 0);
  d->spread = 12.0f;
  speed(d, 0.2f, 0.5f);
  grav(d, -0.5f);
  any_angle(d);
  d->color_ramp = ramp("toz_dokul", {Color(0.5f, 0.47f, 0.42f, 0), Color(0.5f, 0.47f, 0.42f, 0.3f),
                                     Color(0.5f, 0.47f, 0.42f, 0)});
  d->scale_amount_curve = curve2(0.5f, 2.0f);
}

void build_damla(eng::Node3D* s, bool full) {
  // The 0.6 s lifetime is only a starting value. Efekt::damla replaces it on each use with the
  // time the drop needs to reach the floor.
  auto* d = Efekt::_yayici(s, "damla", 1, 0.6f, Efekt::_iz(1.2f, 0.35f), 1.0f);
  d->explosiveness = 1.0f;
  d->direction = Vec3(0, -1, 0);
  d->spread = 0.0f;
  speed(d, 0.2f, 0.2f);
  grav(d, -9.8f);
  d->particle_flag_align_y = true;
  scale(d, 0.05f, 0.05f);
  d->color_ramp = ramp("damla", {Color(0.75f, 0.85f, 0.95f, 0.75f), Color(0.75f, 0.85f, 0.95f, 0.75f)});

  // Splash and ripple get their delay and floor height from Efekt::damla, which finds them by the
  // names "sicrama" and "halka".
  auto* sp = Efekt::_yayici(s, "sicrama", full ? 5 : 3, 0.32f, Efekt::_iz(1.4f, 0.3f), 1.0f);
  sp->explosiveness = 1.0f;
  sp->spread = 55.0f;
  speed(sp, 0.5f, 1.1f);
  grav(sp, -9.8f);
  sp->particle_flag_align_y = true;
  scale(sp, 0.012f, 0.024f);
  sp->color_ramp = ramp("sicrama", {Color(0.8f, 0.88f, 0.95f, 0.7f), Color(0.8f, 0.88f, 0.95f, 0)});

  // The last argument asks for a flat plane mesh, so the ripple lies on the floor; the ring shader
  // does not turn it to the camera.
  auto* h = Efekt::_yayici(s, "halka", 2, 0.9f, Efekt::_halka(0.22f, 0.9f), 1.0f, true);
  // Below 1, the two rings do not start together, so one ripple follows the other.
  h->explosiveness = 0.55f;
  h->spread = 0.0f;
  speed(h, 0.0f, 0.0f);
  // With a 1.0 quad, the curve widens each ring from 0.03 to 0.42 across.
  h->scale_amount_curve = curve2(0.03f, 0.42f, 1.0f);
  h->color_ramp = ramp("halka", {Color(0.7f, 0.8f, 0.9f, 0.55f), Color(0.7f, 0.8f, 0.9f, 0)});
}

// The tier is ignored: four faint puffs are the same at both levels.
void build_nefes(eng::Node3D* s, bool) {
  auto* b = Efekt::_yayici(s, "buhar", 4, 1.7f, Efekt::_puf(false, 1.0f, 0.9f), 0.26f);
  b->explosiveness = 0.55f;
  b->direction = Vec3(0, 0, -1);
  b->spread = 16.0f;
  speed(b, 0.22f, 0.42f);
  damp(b, 0.5f, 0.9f);
  grav(b, 0.05f);
  any_angle(b);
  b->color_ramp = ramp("nefes",
                       {Color(0.86f, 0.9f, 0.95f, 0), Color(0.86f, 0.9f, 0.95f, 0.1f), Color(0.86f, 0.9f, 0.95f, 0)},
                       {0.0f, 0.2f, 1.0f});
  b->scale_amount_curve = curve2(0.25f, 1.4f);
}

void build_patlama(eng::Node3D* s, bool full) {
  // The last three arguments are sicak, puruz and desen. They brighten the middle, roughen the
  // edge by noise and add dark patches, in that order.
  auto* c = Efekt::_yayici(s, "cekirdek", 2, 0.07f, Efekt::_puf(true, 1.0f, 0.0f, 0.5f, 1.1f, 0.5f), 1.4f);
  c->explosiveness = 1.0f;
  speed(c, 0.0f, 0.4f);
  any_angle(c);
  c->color_ramp = ramp("pat_cekirdek", {Color(1, 0.74f, 0.38f, 1), Color(1, 0.42f, 0.1f, 0)});
  c->scale_amount_curve = curve2(0.6f, 1.3f);

  auto* a = Efekt::_yayici(s, "ates", full ? 22 : 12, 0.95f, Efekt::_puf(true, 0.6f, 1.0f, 0.1f, 1.35f, 0.9f), 0.95f);
  a->emission_shape = Shape::SPHERE;
  a->emission_sphere_radius = 0.45f;
  speed(a, 1.2f, 4.8f);
  damp(a, 3.0f, 5.0f);
  grav(a, 1.6f);
  any_angle(a);
  a->lifetime_randomness = 0.35f;
  scale(a, 0.5f, 1.25f);
  a->color_ramp = ramp("pat_ates",
                       {Color(1, 0.5f, 0.15f, 0.9f), Color(0.9f, 0.28f, 0.05f, 0.75f), Color(0.45f, 0.08f, 0.02f, 0.35f),
                        Color(0.1f, 0.03f, 0.01f, 0)},
                       {0.0f, 0.22f, 0.6f, 1.0f});
  // Fire swells from 0.35 to 1.4 of its size in the first 30% of its life, then only creeps on to
  // 1.9.
  a->scale_amount_curve = curve3(0.35f, 0.3f, 1.4f, 1.9f);

  auto* d = Efekt::_yayici(s, "duman", full ? 22 : 12, 4.8f, Efekt::_puf(false, 1.0f, 0.85f), 1.1f);
  d->set_meta("gecikme", 0.08);
  d->explosiveness = 0.65f;
  d->emission_shape = Shape::SPHERE;
  d->emission_sphere_radius = 0.45f;
  d->spread = 75.0f;
  speed(d, 0.6f, 2.2f);
  damp(d, 0.8f, 1.4f);
  grav(d, 0.6f);
  any_angle(d);
  d->lifetime_randomness = 0.3f;
  d->color_ramp = ramp("pat_duman",
                       {Color(0.07f, 0.06f, 0.05f, 0), Color(0.09f, 0.08f, 0.07f, 0.72f), Color(0.2f, 0.19f, 0.18f, 0.4f),
                        Color(0.28f, 0.28f, 0.28f, 0)},
                       {0.0f, 0.08f, 0.55f, 1.0f});
  d->scale_amount_curve = curve2(0.55f, 2.0f);

  // This emitter sets the length of the whole set: 0.7 s delay plus 9 s life plus the 0.1 margin,
  // so a blast occupies its set for about 9.8 s.
  auto* k = Efekt::_yayici(s, "kalici", full ? 6 : 3, 9.0f, Efekt::_puf(false, 1.0f, 0.5f), 1.5f);
  k->set_meta("gecikme", 0.7);
  k->explosiveness = 0.35f;
  k->emission_shape = Shape::BOX;
  k->emission_box_extents = Vec3(0.6f, 0.25f, 0.6f);
  k->spread = 180.0f;
  k->flatness = 0.7f;
  speed(k, 0.05f, 0.25f);
  grav(k, 0.03f);
  any_angle(k);
  k->color_ramp = ramp("pat_kalici",
                       {Color(0.17f, 0.16f, 0.15f, 0), Color(0.17f, 0.16f, 0.15f, 0.18f), Color(0.2f, 0.2f, 0.2f, 0.1f),
                        Color(0.22f, 0.22f, 0.22f, 0)},
                       {0.0f, 0.15f, 0.6f, 1.0f});
  k->scale_amount_curve = curve2(0.7f, 1.6f);

  auto* sp = Efekt::_yayici(s, "kivilcim", full ? 40 : 20, 0.9f, Efekt::_iz(1.4f, 0.16f), 1.0f);
  sp->explosiveness = 1.0f;
  speed(sp, 4.0f, 11.0f);
  damp(sp, 1.5f, 3.0f);
  grav(sp, -9.8f);
  sp->particle_flag_align_y = true;
  scale(sp, 0.05f, 0.11f);
  sp->lifetime_randomness = 0.6f;
  // Sparks shrink to 30% of their length as they cool.
  sp->scale_amount_curve = curve2(1.0f, 0.3f, 1.0f);
  sp->color_ramp = ramp("pat_kivilcim",
                        {Color(1, 0.62f, 0.22f, 1), Color(1, 0.4f, 0.06f, 0.85f), Color(0.7f, 0.14f, 0.01f, 0)},
                        {0.0f, 0.4f, 1.0f});

  // Embers exist at the higher tier only, so code that looks up children by name must cope with a
  // missing one.
  if (full) {
    auto* e = Efekt::_yayici(s, "kor", 14, 3.2f, Efekt::_zerre_mat(), 0.05f);
    e->set_meta("gecikme", 0.25);
    e->explosiveness = 0.5f;
    e->emission_shape = Shape::SPHERE;
    e->emission_sphere_radius = 0.6f;
    e->spread = 60.0f;
    speed(e, 0.3f, 1.2f);
    damp(e, 0.4f, 0.8f);
    grav(e, 0.35f);
    e->color_ramp = ramp("pat_kor", {Color(1, 0.7f, 0.3f, 1), Color(1, 0.35f, 0.05f, 0.8f), Color(0.6f, 0.1f, 0, 0)});
  }

  // The box is centred on the set until Efekt::patlama moves it to ceiling height; "kalici" and
  // "yer_tozu" are also placed there, by name.
  auto* t = Efekt::_yayici(s, "tavan_tozu", full ? 26 : 12, 3.0f, Efekt::_puf(false, 1.0f, 0.7f), 0.5f);
  t->set_meta("gecikme", 0.25);
  t->explosiveness = 0.3f;
  t->emission_shape = Shape::BOX;
  t->emission_box_extents = Vec3(2.6f, 0.08f, 2.6f);
  t->direction = Vec3(0, -1, 0);
  t->spread = 15.0f;
  speed(t, 0.2f, 0.8f);
  grav(t, -1.2f);
  any_angle(t);
  t->color_ramp = ramp("pat_tavan", {Color(0.5f, 0.47f, 0.43f, 0), Color(0.5f, 0.47f, 0.43f, 0.42f),
                                     Color(0.5f, 0.47f, 0.43f, 0)});
  t->scale_amount_curve = curve2(0.6f, 1.8f);

  auto* y = Efekt::_yayici(s, "yer_tozu", full ? 14 : 8, 1.8f, Efekt::_puf(false, 1.0f, 0.8f), 0.7f);
  y->explosiveness = 1.0f;
  y->emission_shape = Shape::RING;
  y->emission_ring_axis = Vec3(0, 1, 0);
  y->emission_ring_radius = 0.4f;
  y->emission_ring_inner_radius = 0.2f;
  y->emission_ring_height = 0.05f;
  y->direction = Vec3(1, 0, 0);
  y->spread = 180.0f;
  y->flatness = 0.9f;
  speed(y, 2.5f, 4.5f);
  damp(y, 3.0f, 4.0f);
  grav(y, 0.15f);
  any_angle(y);
  y->color_ramp = ramp("pat_yer",
                       {Color(0.38f, 0.34f, 0.3f, 0), Color(0.36f, 0.33f, 0.29f, 0.32f), Color(0.36f, 0.33f, 0.3f, 0)},
                       {0.0f, 0.12f, 1.0f});
  y->scale_amount_curve = curve2(0.5f, 2.2f);

  // Energy starts at 0, peaks at 20 after 16 ms and then decays in ever slower steps until 1.5 s.
  Efekt::_isik(s, Color(1.0f, 0.62f, 0.3f), full ? 15.0f : 9.0f,
               {{0.0f, 0.0f}, {0.016f, 20.0f}, {0.08f, 9.0f}, {0.5f, 3.5f}, {1.5f, 0.0f}});
}

// Returns 0, meaning start at once, when the metadata is missing or is not a number.
double gecikme(const eng::Node* n) {
  const auto v = n->get_meta("gecikme", 0.0);
  return v.is_number() ? v.get<double>() : 0.0;
}

eng::Camera3D* camera_of(const eng::Node* n) { return eng::viewport_of(n).get_camera_3d(); }

}  // namespace

// --- shaders ----------------------------------------------------------------------------------

// Soft smoke and fire puffs: a camera-facing quad per particle, its edge and inside broken up by
// two scrolling noise samples so that no two puffs look alike.
const char* const Efekt::PUF_SHADER = R"(
uniform sampler2D gurultu;
uniform float parlak = 1.0;
uniform float dagilma = 0.6;
uniform float sicak = 0.0;
uniform float puruz = 0.6;
uniform float desen = 0.0;
float S(float v, float a, float b) {
  float t = clamp((v - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
void vertex() {
  vec3 c = MODEL_MATRIX[3].xyz;
  float ca = cos(PARTICLE_ANGLE), sa = sin(PARTICLE_ANGLE);
  vec2 q = mat2(ca, sa, -sa, ca) * VERTEX.xy * PARTICLE_SCALE;
  VERTEX = c + INV_VIEW_MATRIX[0].xyz * q.x + INV_VIEW_MATRIX[1].xyz * q.y;
  NORMAL = INV_VIEW_MATRIX[2].xyz;
  MODEL_MATRIX = mat4(1.0);
}
void fragment() {
  float age = PARTICLE_AGE;
  float seed = fract(PARTICLE_INDEX * 0.61803);
  vec2 o = vec2(seed * 7.31, seed * 3.17);
  float n = texture(gurultu, UV * 0.75 + o + vec2(0.0, age * 0.2)).r;
  float m = texture(gurultu, UV * 1.7 - 1.3 * o - vec2(age * 0.12, 0.0)).r;
  float r = 2.0 * distance(UV, vec2(0.5));
  float s = r + (n - 0.5) * puruz + (m - 0.5) * puruz * 0.45;
  float a = S(s, 1.0, 0.15) * S(r, 1.0, 0.62);
  a *= clamp(1.0 - age * dagilma * (1.25 - 1.5 * (0.7 * n + 0.3 * m)), 0.0, 1.0);
  vec3 col = COLOR.rgb * parlak * (0.78 + 0.44 * n);
  col *= mix(1.0, 1.0 + 1.2 * (1.0 - r), sicak);
  col *= mix(1.0, 0.35 + 1.1 * S(0.6 * m + 0.4 * n, 0.25, 0.8), desen);
  ALBEDO = col;
  ALPHA = clamp(a * COLOR.a, 0.0, 1.0);
}
)";

// Sparks and drops: a quad stretched along the particle's velocity, as long as its scale, turned
// about that axis to face the camera.
const char* const Efekt::IZ_SHADER = R"(
render_mode unshaded, blend_add, fog_disabled, cull_disabled, depth_draw_never, shadows_disabled;
uniform float en = 0.16;
uniform float parlak = 3.0;
float S(float v, float a, float b) {
  float t = clamp((v - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
void vertex() {
  vec3 c = MODEL_MATRIX[3].xyz;
  vec3 ax = MODEL_MATRIX[1].xyz;
  ax = length(ax) > 1e-6 ? normalize(ax) : vec3(0.0, 1.0, 0.0);
  float len = PARTICLE_SCALE;
  vec3 to_cam = normalize(INV_VIEW_MATRIX[3].xyz - c);
  vec3 side = cross(ax, to_cam);
  side = length(side) < 0.00001 ? vec3(1.0, 0.0, 0.0) : normalize(side);
  VERTEX = c + ax * (0.5 - UV.y) * len + side * (UV.x - 0.5) * len * en;
  NORMAL = to_cam;
  MODEL_MATRIX = mat4(1.0);
}
void fragment() {
  float x = 2.0 * abs(UV.x - 0.5);
  float v = UV.y;
  float a = (1.0 - x * x) * S(1.0 - v, 0.0, 0.35) * S(v, 0.0, 0.15);
  ALBEDO = COLOR.rgb * parlak;
  ALPHA = clamp(a * COLOR.a, 0.0, 1.0);
}
)";

// Ripples: a thin bright band near the rim of a flat quad.
const char* const Efekt::HALKA_SHADER = R"(
render_mode unshaded, blend_add, fog_disabled, cull_disabled, depth_draw_never, shadows_disabled;
uniform float kalin = 0.16;
uniform float parlak = 2.0;
float S(float v, float a, float b) {
  float t = clamp((v - a) / (b - a), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
void fragment() {
  float r = 2.0 * distance(UV, vec2(0.5));
  float band = S(r, 1.0 - kalin, 1.0 - 0.35 * kalin) * S(r, 1.0, 1.0 - 0.35 * kalin);
  ALBEDO = COLOR.rgb * parlak * band;
  ALPHA = clamp(band * COLOR.a, 0.0, 1.0);
}
)";

// --- materials --------------------------------------------------------------------------------

Efekt::MaterialPtr Efekt::_puf(bool toplamali, float parlak, float dagilma, float sicak, float puruz, float desen) {
  // Every parameter and the blend mode go into the key, so sets built with the same look share one
  // material. A new parameter must be added here too, or the first value cached would win.
  const std::string key = std::string("puf_") + (toplamali ? "a_" : "m_") + n2(parlak) + "_" + n2(dagilma) + "_" +
                          n2(sicak) + "_" + n2(puruz) + "_" + n2(desen);
  if (auto m = cached<eng::Material>(key)) return m;
  // PUF_SHADER has no render_mode line of its own; the two variants prepend one. The additive one
  // also turns fog off, the mixed one keeps it.
  auto sh = toplamali ? shader("puf_toplamali",
                               std::string("render_mode unshaded, blend_add, fog_disabled, cull_disabled, "
                                           "depth_draw_never, shadows_disabled;") +
                                   PUF_SHADER)
                      : shader("puf_karisik",
                               std::string("render_mode unshaded, blend_mix, cull_disabled, depth_draw_never, "
                                           "shadows_disabled;") +
                                   PUF_SHADER);
  auto tex = cached<eng::Texture>("gurultu");
  if (!tex) {
    tex = Dunya::_tex(kGurultu);
    // A null texture is not stored, so the next new puff material asks for it again.
    if (tex) store("gurultu", tex);
  }
  auto m = eng::ShaderMaterial::create(sh);
  if (tex) m->set_shader_parameter("gurultu", tex);
  m->set_shader_parameter("parlak", parlak);
  // How strongly age eats the puff away where the noise is low. With dagilma 1 at age 1, noise 0
  // gives 1 - 1.25, clamped to 0, while noise 1 gives 1 + 0.25, clamped to 1, so the puff breaks
  // into shreds before it goes.
  m->set_shader_parameter("dagilma", dagilma);
  m->set_shader_parameter("sicak", sicak);
  m->set_shader_parameter("puruz", puruz);
  m->set_shader_parameter("desen", desen);
  // Stored as eng::Material and not as ShaderMaterial, to match the type that cached asks for.
  return store<eng::Material>(key, m);
}

// en is the width as a fraction of the streak's length, so longer particles are also wider; parlak
// multiplies the colour.
Efekt::MaterialPtr Efekt::_iz(float parlak, float en) {
  const std::string key = "iz_" + n2(parlak) + "_" + n2(en);
  if (auto m = cached<eng::Material>(key)) return m;
  auto m = eng::ShaderMaterial::create(shader("iz", IZ_SHADER));
  m->set_shader_parameter("parlak", parlak);
  m->set_shader_parameter("en", en);
  return store<eng::Material>(key, m);
}

// kalin is the band's width as a fraction of the ring's radius.
Efekt::MaterialPtr Efekt::_halka(float kalin, float parlak) {
  const std::string key = "halka_" + n2(kalin) + "_" + n2(parlak);
  if (auto m = cached<eng::Material>(key)) return m;
  auto m = eng::ShaderMaterial::create(shader("halka", HALKA_SHADER));
  m->set_shader_parameter("kalin", kalin);
  m->set_shader_parameter("parlak", parlak);
  return store<eng::Material>(key, m);
}

Efekt::MaterialPtr Efekt::_zerre_mat() {
  if (auto m = cached<eng::Material>("zerre")) return m;
  auto m = eng::StandardMaterial3D::create();
  m->unshaded = true;
  m->transparency = eng::Transparency::ALPHA;
  m->blend_mode = eng::BlendMode::ADD;
  m->billboard_mode = eng::BillboardMode::PARTICLES;
  // Lets the emitter's colour ramp tint and fade the motes, since the material itself is shared.
  m->vertex_color_use_as_albedo = true;
  m->albedo_texture = Dunya::_radial_tex();
  m->texture_repeat = false;
  m->disable_fog = true;
  m->no_depth_write = true;
  return store<eng::Material>("zerre", m);
}

// Hot pieces glow through emission; both kinds share one material each, so changing one piece's
// material would change all of its kind.
Efekt::MaterialPtr Efekt::_enkaz_mat(bool sicak) {
  const std::string key = sicak ? "enkaz_sicak" : "enkaz_soguk";
  if (auto m = cached<eng::Material>(key)) return m;
  auto m = eng::StandardMaterial3D::create();
  m->albedo_color = sicak ? Color::hex(0x3a1a0aff) : Color::hex(0x2a2622ff);
  if (sicak) {
    m->emission_enabled = true;
    m->emission = Color::hex(0xff5a10ff);
    m->emission_energy_multiplier = 2.5f;
  }
  m->roughness = 0.9f;
  return store<eng::Material>(key, m);
}

// --- set builder ------------------------------------------------------------------------------

int Efekt::sinir(const std::string& tur) {
  auto it = SINIR.find(tur);
  // Kinds without an entry may have up to three sets at once.
  return it == SINIR.end() ? 3 : it->second;
}

// Adds an idle one-shot emitter to s with shared defaults, which the build functions then adjust.
// It starts switched off; for pooled sets baslat or _adim starts it through restart.
CPUParticles3D* Efekt::_yayici(eng::Node3D* s, const std::string& ad, int sayi, float omur, MaterialPtr mat, float boyut,
                               bool duz) {
  char key[96];
  // The material's address is part of the key because the mesh carries the material. Three
  // decimals are needed for the small mote quads: 0.012 would turn into 0.01 with two.
  std::snprintf(key, sizeof key, "quad_%.3f_%d_%p", static_cast<double>(boyut), duz ? 1 : 0,
                static_cast<void*>(mat.get()));
  auto mesh = cached<eng::Mesh>(key);
  if (!mesh) {
    std::shared_ptr<eng::PrimitiveMesh> q;
    if (duz) {
      auto p = std::make_shared<eng::PlaneMesh>();
      p->set_size(eng::Vec2(boyut, boyut));
      q = p;
    } else {
      auto p = std::make_shared<eng::QuadMesh>();
      p->set_size(eng::Vec2(boyut, boyut));
      q = p;
    }
    q->set_material(mat);
    mesh = store<eng::Mesh>(key, q);
  }
  auto* e = s->make_child<CPUParticles3D>(ad);
  e->mesh = mesh;
  e->set_emitting(false);
  e->one_shot = true;
  // An emitter keeps at least one particle, whatever count is asked for.
  e->set_amount(std::max(1, sayi));
  e->lifetime = omur;
  e->explosiveness = 0.9f;
  e->randomness = 0.4f;
  // Emitted particles stay where they are in the world when the node moves. The set must therefore
  // be in place before it is started, and motes hang still while their emitter follows the camera.
  e->local_coords = false;
  e->draw_order = CPUParticles3D::DrawOrder::INDEX;
  e->cast_shadow = eng::ShadowCasting::OFF;
  e->direction = Vec3(0, 1, 0);
  e->spread = 180.0f;
  e->gravity = Vec3(0);
  // A fresh seed per emitter keeps sets of the same kind from playing identical bursts.
  e->set_seed(eng::global_rng().randi());
  return e;
}

// egri lists pairs of seconds and energy. They must be in rising time order, because the last
// pair's time is taken as the light's length and _adim searches forward through them.
eng::OmniLight3D* Efekt::_isik(eng::Node3D* s, const Color& renk, float menzil,
                               const std::vector<std::pair<float, float>>& egri) {
  auto* l = s->make_child<eng::OmniLight3D>("Isik");
  l->light_color = renk;
  l->omni_range = menzil;
  l->omni_attenuation = 1.2f;
  l->shadow_enabled = false;
  // Dark and hidden until baslat queues it, so an idle set lights nothing.
  l->light_energy = 0.0f;
  l->hide();
  eng::Json pts = eng::Json::array();
  for (auto& [t, e] : egri) pts.push_back({t, e});
  // The curve travels with the light as a JSON array of [time, energy] pairs; _yeni_set and _adim
  // read it back.
  l->set_meta("egri", pts);
  return l;
}

// Builds a hidden set for one kind and works out how long it runs. The caller owns the result
// until it is handed to add_child. An unknown kind gives an empty set that lasts 0.1 s.
std::unique_ptr<eng::Node3D> Efekt::_yeni_set(const std::string& tur, int seviye) {
  auto s = std::make_unique<eng::Node3D>(tur);
  s->hide();
  s->set_meta("tur", tur);
  const bool full = seviye > 0;
  if (tur == "kivilcim") build_kivilcim(s.get(), full);
  else if (tur == "namlu") build_namlu(s.get(), full);
  else if (tur == "toz") build_toz(s.get(), full);
  else if (tur == "toz_dokul") build_toz_dokul(s.get(), full);
  else if (tur == "damla") build_damla(s.get(), full);
  else if (tur == "nefes") build_nefes(s.get(), full);
  else if (tur == "patlama") build_patlama(s.get(), full);
  double sure = 0.0;
  for (eng::Node* c : s->get_children()) {
    // The longest emitter or light decides, and a delayed emitter counts from the set's start, not
    // its own.
    if (auto* e = dynamic_cast<CPUParticles3D*>(c)) sure = std::max(sure, gecikme(e) + e->lifetime);
    if (auto* l = dynamic_cast<eng::OmniLight3D*>(c)) {
      const auto pts = l->get_meta("egri");
      if (pts.is_array() && !pts.empty()) sure = std::max(sure, pts.back()[0].get<double>());
    }
  }
  s->set_meta("sure", sure + 0.1);
  return s;
}

// --- pool -------------------------------------------------------------------------------------

std::uint64_t Efekt::simdi() {
  // Adds an adjustable offset to the engine clock, in signed arithmetic so that it may be
  // negative. Starts, expiries and steps must all use this clock to stay comparable.
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(eng::ticks_msec()) + _saat_kaydir);
}

// An idle pool costs no frame time: baslat and enkaz_firlat turn processing on, _adim turns it off
// again.
Efekt::Havuz::Havuz() : eng::Node3D("EfektHavuzu") { set_process(false); }

// The pool hangs under a scene node that may move. Holding it at the identity stops running sets
// and debris from being dragged along, and the comparison avoids writing the transform each frame.
void Efekt::Havuz::_sabitle() {
  if (!get_global_transform().is_equal_approx(Transform3D())) set_global_transform(Transform3D());
}

bool Efekt::Havuz::mesgul(eng::Node3D* s) const {
  auto it = aktif.find(s);
  return it != aktif.end() && it->second > simdi();
}

int Efekt::Havuz::set_sayisi() const {
  int n = 0;
  for (auto& [k, v] : setler) n += static_cast<int>(v.size());
  return n;
}

// Throws away sets built for another tier, since particle counts are fixed when a set is built.
// Debris is the same at both tiers and stays.
void Efekt::Havuz::_yenile() {
  seviye = world_tier();
  for (auto& [k, list] : setler)
    for (auto& s : list)
      if (s) s->queue_free();
  setler.clear();
  // Must be emptied with the sets: its keys are plain pointers that _adim dereferences.
  aktif.clear();
  gecikenler.clear();
  isiklar.clear();
}

// Picks a set but does not mark it busy; only baslat does. Calling al twice before baslat can
// return the same set both times.
eng::Node3D* Efekt::Havuz::al(const std::string& tur) {
  // Has to come before the list is fetched, because _yenile clears the map and would leave the
  // reference dangling.
  if (world_tier() != seviye) _yenile();
  auto& list = setler[tur];
  // Forget references whose node is gone, so they do not count towards the limit.
  list.erase(std::remove_if(list.begin(), list.end(), [](const eng::Ref<eng::Node3D>& s) { return !s; }), list.end());
  const std::uint64_t now = simdi();
  eng::Node3D* soonest = nullptr;
  std::uint64_t soonest_t = 0;
  for (auto& s : list) {
    auto it = aktif.find(s.get());
    // A set that is not in the table has finished or has never run, so it counts as free.
    const std::uint64_t until = it == aktif.end() ? 0 : it->second;
    if (until <= now) return s.get();
    if (!soonest || until < soonest_t) soonest = s.get(), soonest_t = until;
  }
  // A new set is added only below the limit, or when there is none to reuse at all.
  if (static_cast<int>(list.size()) < sinir(tur) || !soonest) {
    eng::Node3D* s = add_child(_yeni_set(tur, seviye));
    list.emplace_back(s);
    return s;
  }
  // At the limit the set nearest its end is cut short. With three sets busy until 500, 300 and
  // 900, the one ending at 300 is taken.
  return soonest;
}

void Efekt::Havuz::baslat(eng::Node3D* s) {
  if (!s) return;
  const std::uint64_t now = simdi();
  s->show();
  const auto sure = s->get_meta("sure", 1.0);
  // Replaces the earlier end time if the set is being reused mid-run. Metadata is in seconds, the
  // table in milliseconds: 1.45 becomes now + 1450.
  aktif[s] = now + static_cast<std::uint64_t>(std::llround((sure.is_number() ? sure.get<double>() : 1.0) * 1000.0));
  for (eng::Node* c : s->get_children()) {
    if (auto* e = dynamic_cast<CPUParticles3D*>(c)) {
      const double d = gecikme(e);
      if (d <= 0.0) {
        e->restart();
      } else {
        // Restarting and then stopping clears what is left of an earlier run while the emitter
        // waits for its delay.
        e->restart();
        e->set_emitting(false);
        // Old particles of a cut-short run go with the restart above.
        gecikenler.emplace_back(now + static_cast<std::uint64_t>(std::llround(d * 1000.0)), e);
      }
    } else if (auto* l = dynamic_cast<eng::OmniLight3D*>(c)) {
      // A set cut short may still have its light queued. Without this the light would have two
      // entries with different start times, both writing its energy each frame.
      isiklar.erase(std::remove_if(isiklar.begin(), isiklar.end(), [&](auto& p) { return p.first.get() == l; }),
                    isiklar.end());
      isiklar.emplace_back(l, now);
      // Stays at zero until the next _adim works out the curve, so the last run's brightness
      // cannot flash up.
      l->light_energy = 0.0f;
      l->show();
    }
  }
  set_process(true);
}

// Returns a parked or expired piece, or builds one while the list is below its cap. At the cap
// with every piece in flight it returns null, and the caller must do without.
eng::RigidBody3D* Efekt::Havuz::enkaz_al() {
  const std::uint64_t now = simdi();
  for (auto& e : enkaz)
    if (e.rb && e.bitis <= now) return e.rb.get();
  if (static_cast<int>(enkaz.size()) >= ENKAZ_EN_COK) return nullptr;
  return _enkaz_yap();
}

eng::RigidBody3D* Efekt::Havuz::_enkaz_yap() {
  // Every third piece glows: those built when the list holds 0, 3, 6 and so on.
  const bool sicak = enkaz.size() % 3 == 0;
  auto* rb = make_child<eng::RigidBody3D>();
  rb->set_name("Enkaz");
  rb->set_mass(0.2f);
  // On no layer itself but scanning the first one, so a piece bounces off bodies on that layer
  // while other bodies, including other debris, do not detect it.
  rb->set_collision_layer(0);
  rb->set_collision_mask(1);
  rb->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(Vec3(0.06f, 0.04f, 0.06f)));
  auto mesh = cached<eng::Mesh>("enkaz_kutu");
  if (!mesh) {
    auto b = std::make_shared<eng::BoxMesh>();
    b->set_size(Vec3(0.06f, 0.04f, 0.06f));
    mesh = store<eng::Mesh>("enkaz_kutu", b);
  }
  auto* mi = rb->make_child<eng::MeshInstance3D>("Parca");
  mi->set_mesh(mesh);
  mi->material_override = _enkaz_mat(sicak);
  mi->cast_shadow = eng::ShadowCasting::OFF;
  rb->set_freeze_mode(eng::RigidBody3D::FreezeMode::STATIC);
  rb->set_freeze_enabled(true);
  rb->hide();
  rb->set_global_position(kPark);
  // An end time of 0 marks a parked piece; _adim skips those.
  enkaz.push_back({rb, 0});
  return rb;
}

void Efekt::Havuz::enkaz_firlat(eng::RigidBody3D* rb, const Vec3& merkez, const Vec3& hiz, double sure) {
  if (!rb) return;
  // Marks the piece as taken before it moves, so the next enkaz_al call passes over it.
  for (auto& e : enkaz)
    if (e.rb.get() == rb) e.bitis = simdi() + static_cast<std::uint64_t>(std::llround(sure * 1000.0));
  const float k = u(0.6f, 1.5f);
  if (auto* mi = rb->find_child_of_type<eng::MeshInstance3D>(false))
    mi->set_scale(Vec3(k, k * u(0.7f, 1.3f), k));
  const float tau = 2.0f * kPi;
  // Placed while still frozen, then released, woken and given its speed, so the body does not move
  // from its parking place under physics.
  rb->set_global_transform(
      Transform3D(eng::basis_from_euler(Vec3(u(0, 1) * tau, u(0, 1) * tau, 0.0f)), merkez));
  rb->show();
  rb->set_freeze_enabled(false);
  rb->set_sleeping(false);
  rb->set_linear_velocity(hiz);
  rb->set_angular_velocity(Vec3(u(-18, 18), u(-18, 18), u(-18, 18)));
  set_process(true);
}

void Efekt::Havuz::_adim(std::uint64_t now) {
  // Walks backwards so that erasing an entry does not shift the ones still to be visited.
  for (std::size_t i = gecikenler.size(); i-- > 0;) {
    if (gecikenler[i].first > now) continue;
    // The emitter may have been freed while it waited; its entry is then just dropped.
    if (auto& e = gecikenler[i].second) e->restart();
    gecikenler.erase(gecikenler.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (std::size_t i = isiklar.size(); i-- > 0;) {
    auto& [l, start] = isiklar[i];
    if (!l) {
      isiklar.erase(isiklar.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const double t = (static_cast<double>(now) - static_cast<double>(start)) / 1000.0;
    const auto pts = l->get_meta("egri");
    // Past the last point, or without a usable curve, the light is hidden and leaves the queue.
    if (!pts.is_array() || pts.empty() || t > pts.back()[0].get<double>()) {
      l->hide();
      isiklar.erase(isiklar.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    double energy = pts[0][1].get<double>();
    for (std::size_t k = 1; k < pts.size(); ++k) {
      const double tk = pts[k][0].get<double>();
      // Finds the first point at or after t and blends from the one before it. For the spark light
      // at 0.075 s that is halfway between (0.05, 1.0) and (0.1, 2.0), giving 1.5.
      if (tk < t) continue;
      const double t0 = pts[k - 1][0].get<double>();
      // The lower bound prevents a division by zero if two points share a time.
      const double f = std::clamp((t - t0) / std::max(tk - t0, 0.001), 0.0, 1.0);
      energy = pts[k - 1][1].get<double>() + (pts[k][1].get<double>() - pts[k - 1][1].get<double>()) * f;
      break;
    }
    l->light_energy = static_cast<float>(energy);
  }
  for (auto it = aktif.begin(); it != aktif.end();) {
    if (it->second <= now) {
      // Sets live as children of the pool, so a key still in the table is a live set.
      it->first->hide();
      it = aktif.erase(it);
    } else {
      ++it;
    }
  }
  bool flying = false;
  for (auto& e : enkaz) {
    // Parked pieces must not count as flying, or the pool would never stop processing.
    if (!e.rb || e.bitis == 0) continue;
    if (e.bitis <= now) {
      // Freeze before moving, so physics does not act on the piece at its parking place.
      e.rb->set_freeze_enabled(true);
      e.rb->hide();
      e.rb->set_global_position(kPark);
      e.bitis = 0;
    } else {
      flying = true;
    }
  }
  // Each of the four kinds of work must be finished; a piece still in the air alone keeps the pool
  // running.
  if (gecikenler.empty() && isiklar.empty() && aktif.empty() && !flying) set_process(false);
}

void Efekt::Havuz::_process(double) {
  _sabitle();
  _adim(simdi());
}

// One pool per viewport, with key 0 for anything not inside a SubViewport. Returns null when ctx
// is null, outside the tree, or has no 3D node at or above it within that viewport.
Efekt::Havuz* Efekt::_havuz(eng::Node* ctx) {
  if (!ctx || !ctx->is_inside_tree()) return nullptr;
  eng::Viewport& vp = eng::viewport_of(ctx);
  auto* sub = dynamic_cast<eng::SubViewport*>(&vp);
  const eng::ObjectId key = sub ? sub->get_instance_id() : 0;
  auto it = _havuzlar.find(key);
  // A pool that was freed or taken out of the tree, for example with its scene, is replaced by a
  // new one.
  if (it != _havuzlar.end() && it->second && it->second->is_inside_tree()) return it->second.get();
  eng::Node3D* outer = nullptr;
  // Keeps overwriting outer while climbing, so it ends on the topmost 3D node below the viewport.
  // The pool then outlives the small node that asked for the effect.
  for (eng::Node* n = ctx; n && n != static_cast<eng::Node*>(sub); n = n->get_parent())
    if (auto* n3 = dynamic_cast<eng::Node3D*>(n)) outer = n3;
  if (!outer) return nullptr;
  auto* h = outer->make_child<Havuz>();
  h->seviye = world_tier();
  h->_sabitle();
  _havuzlar[key] = h;
  return h;
}

// Returns the running set so that a caller can still adjust it, or null without a pool.
eng::Node3D* Efekt::_calistir(eng::Node* ctx, const std::string& tur, const Transform3D& xf) {
  Havuz* h = _havuz(ctx);
  if (!h) return nullptr;
  h->_sabitle();
  eng::Node3D* s = h->al(tur);
  // Move first, then start: a restart at the old place would leave particles there.
  s->set_global_transform(xf);
  h->baslat(s);
  return s;
}

// Builds a frame whose y axis is the surface normal; a near-zero normal counts as straight up. For
// (0, 1, 0) it gives x = (-1, 0, 0) and z = (0, 0, -1), which is still right-handed.
Transform3D Efekt::_yukari(const Vec3& pos, Vec3 normal) {
  const Vec3 up = glm::length(normal) < 0.01f ? Vec3(0, 1, 0) : glm::normalize(normal);
  // The helper axis must not be nearly parallel to up, or the cross product would shrink towards
  // zero and could not be normalized.
  const Vec3 hint = std::fabs(up.z) >= 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, -1);
  const Vec3 x = glm::normalize(glm::cross(up, hint));
  const Vec3 z = glm::cross(x, up);
  return Transform3D(eng::Basis(x, up, z), pos);
}

// Aims the set's -Z along yon, matching the emitters that use -Z as forward. A near-zero direction
// falls back to -Z, and a steep one switches the up vector for the same reason as in _yukari.
Transform3D Efekt::_ileri(const Vec3& pos, Vec3 yon) {
  const Vec3 f = glm::length(yon) < 0.01f ? Vec3(0, 0, -1) : glm::normalize(yon);
  const Vec3 up = std::fabs(f.y) >= 0.95f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
  return Transform3D::looking_at(pos, pos + f, up);
}

// Builds one set per kind and the first debris ahead of use. Kinds that already have a set are
// skipped, so it can be called again.
void Efekt::hazirla(eng::Node* ctx) {
  Havuz* h = _havuz(ctx);
  if (!h) return;
  if (world_tier() != h->seviye) h->_yenile();
  for (const std::string& tur : TURLER) {
    auto& list = h->setler[tur];
    if (!list.empty()) continue;
    list.emplace_back(h->add_child(_yeni_set(tur, h->seviye)));
  }
  while (static_cast<int>(h->enkaz.size()) < ENKAZ_HAZIR) h->_enkaz_yap();
}

std::vector<Efekt::MaterialPtr> Efekt::isitma_listesi() {
  std::vector<MaterialPtr> all;
  for (const std::string& tur : TURLER) {
    // Tier 1 is asked for whatever the world runs at, because it has the ember emitter too. The
    // set is freed at the end of each pass; the shared pointers keep its materials.
    auto s = _yeni_set(tur, 1);
    for (eng::Node* c : s->get_children())
      if (auto* e = dynamic_cast<CPUParticles3D*>(c))
        if (e->mesh && e->mesh->get_surface_count() > 0) all.push_back(e->mesh->surface_get_material(0));
  }
  all.push_back(_zerre_mat());
  // The same arguments as in buhar, so this is the very material it will use; steam is not among
  // the pooled kinds.
  all.push_back(_puf(false, 1.0f, 0.35f));
  all.push_back(_enkaz_mat(false));
  all.push_back(_enkaz_mat(true));
  std::vector<MaterialPtr> out;
  for (auto& m : all)
    if (m && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

// --- recipes ----------------------------------------------------------------------------------

void Efekt::kivilcim(eng::Node* ctx, const Vec3& pos, const Vec3& normal) {
  _calistir(ctx, "kivilcim", _yukari(pos, normal));
}

void Efekt::namlu(eng::Node* ctx, const Transform3D& ucu, bool isik) {
  // Strips any scale from the muzzle's transform, so a scaled weapon does not resize the effect.
  eng::Node3D* s = _calistir(ctx, "namlu", Transform3D(eng::basis_orthonormalized(ucu.basis), ucu.origin));
  if (!s) return;
  bool near = false;
  // Within 0.7 of the camera the flame, glow and smoke would fill the view; sparks and light stay.
  if (eng::Camera3D* cam = camera_of(ctx)) near = glm::length(cam->get_global_position() - ucu.origin) <= 0.7f;
  for (const char* ad : {"duman", "alev", "parilti"})
    if (auto* e = dynamic_cast<eng::Node3D*>(s->find_child(ad, false))) e->set_visible(!near);
  // baslat has already shown the light and queued its curve, so both are undone here.
  if (!isik) {
    if (auto* l = dynamic_cast<eng::OmniLight3D*>(s->find_child("Isik", false))) {
      l->hide();
      if (Havuz* h = _havuz(ctx))
        h->isiklar.erase(std::remove_if(h->isiklar.begin(), h->isiklar.end(),
                                        [&](auto& p) { return p.first.get() == l; }),
                         h->isiklar.end());
    }
  }
}

void Efekt::toz(eng::Node* ctx, const Vec3& zemin, float dokul) {
  _calistir(ctx, "toz", Transform3D(eng::basis_from_euler(Vec3(0, u(0, 2 * kPi), 0)), zemin));
  // dokul is the height above the floor from which more dust falls; zero or less leaves it out.
  if (dokul > 0.0f) _calistir(ctx, "toz_dokul", Transform3D(eng::Basis(1.0f), zemin + Vec3(0, dokul, 0)));
}

// Times a drop from ust to the floor so that splash and ripple start as it lands. The set's
// metadata must be written before baslat, which reads it.
void Efekt::damla(eng::Node* ctx, const Vec3& ust, float zemin_y) {
  Havuz* h = _havuz(ctx);
  if (!h) return;
  h->_sabitle();
  eng::Node3D* s = h->al("damla");
  // Keeps the fall positive even if the floor is given above the start.
  const double fall = std::max(static_cast<double>(ust.y - zemin_y), 0.1);
  // Time to fall from rest. For 3 units it is sqrt(6 / 9.8), about 0.78 s.
  const double t = std::sqrt(2.0 * fall / 9.8);
  if (auto* d = dynamic_cast<CPUParticles3D*>(s->find_child("damla", false)))
    d->lifetime = static_cast<float>(std::max(t - 0.02, 0.05));
  for (const char* ad : {"sicrama", "halka"})
    if (auto* e = dynamic_cast<CPUParticles3D*>(s->find_child(ad, false))) {
      e->set_position(Vec3(0, zemin_y - ust.y + 0.01f, 0));
      e->set_meta("gecikme", t);
    }
  // The ripple lives 0.9 s after landing, and the rest is margin.
  s->set_meta("sure", t + 1.0);
  s->set_global_transform(Transform3D(eng::Basis(1.0f), ust));
  h->baslat(s);
}

void Efekt::nefes(eng::Node* ctx, const Vec3& agiz, const Vec3& yon) { _calistir(ctx, "nefes", _ileri(agiz, yon)); }

// The returned node holds only the scorch mark. Fire, smoke and debris belong to the pool, so
// freeing the node does not cut them short. Without a pool the node comes back empty.
eng::Node3D* Efekt::patlama(eng::Node* world, const Vec3& pos, float floor_y) {
  if (!world) return nullptr;
  auto* node = world->make_child<eng::Node3D>("Patlama");
  if (node->is_inside_tree()) node->set_global_position(pos);
  else node->set_position(pos);
  Havuz* h = _havuz(world);
  if (!h) return node;
  h->_sabitle();
  eng::Node3D* s = h->al("patlama");
  // The floor relative to the blast. With pos.y 1 and floor_y 0, f is -1, so the ceiling dust sits
  // at local 2, which is 3 above the floor.
  const float f = floor_y - pos.y;
  const std::pair<const char*, float> heights[] = {{"kalici", 0.55f}, {"tavan_tozu", 3.0f}, {"yer_tozu", 0.08f}};
  for (auto& [ad, dy] : heights)
    if (auto* e = dynamic_cast<eng::Node3D*>(s->find_child(ad, false))) e->set_position(Vec3(0, f + dy, 0));
  s->set_global_transform(Transform3D(eng::Basis(1.0f), pos));
  h->baslat(s);

  const int pieces = world_tier() >= 1 ? 12 : 6;
  for (int i = 0; i < pieces; ++i) {
    eng::RigidBody3D* rb = h->enkaz_al();
    // The debris cap is reached, and further tries would fail too.
    if (!rb) break;
    // The upward part is always at least 0.3 before scaling, so pieces fly up and the vector
    // cannot be zero.
    const Vec3 d = glm::normalize(Vec3(u(-1, 1), u(0.3f, 1.2f), u(-1, 1)));
    h->enkaz_firlat(rb, pos + Vec3(u(-0.15f, 0.15f), u(0, 0.2f), u(-0.15f, 0.15f)), d * u(4, 9), 4.5);
  }

  auto* dec = node->make_child<eng::Decal>("Yanik");
  dec->texture_albedo = Props::scorch_texture();
  dec->size = Vec3(2.8f, 0.6f, 2.8f);
  dec->cull_mask = 1;
  // Laid at floor height with a random turn, so repeated marks do not look alike.
  dec->set_transform(Transform3D(eng::basis_from_euler(Vec3(0, u(0, 2 * kPi), 0)), Vec3(0, f, 0)));
  return node;
}

// Steam that runs until its node is freed. The holder belongs to parent; the emitter is returned
// for further tuning.
eng::CPUParticles3D* Efekt::buhar(eng::Node* parent, const Vec3& pos, const Vec3& yon, float genislik) {
  if (!parent) return nullptr;
  auto* holder = parent->make_child<eng::Node3D>("Buhar");
  holder->set_transform(_yukari(pos, yon));
  auto* e = _yayici(holder, "buhar", 9, 4.0f, _puf(false, 1.0f, 0.35f), 0.7f);
  e->one_shot = false;
  e->explosiveness = 0.0f;
  e->randomness = 0.6f;
  // Equal to the lifetime, so the plume is already full when it first appears.
  e->preprocess = 4.0f;
  e->emission_shape = Shape::BOX;
  e->emission_box_extents = Vec3(genislik, 0.02f, genislik * 0.6f);
  e->spread = 22.0f;
  speed(e, 0.12f, 0.3f);
  damp(e, 0.05f, 0.1f);
  grav(e, 0.05f);
  any_angle(e);
  e->color_ramp = ramp("buhar",
                       {Color(0.75f, 0.76f, 0.78f, 0), Color(0.72f, 0.73f, 0.75f, 0.13f), Color(0.7f, 0.7f, 0.72f, 0)},
                       {0.0f, 0.3f, 1.0f});
  e->scale_amount_curve = curve2(0.4f, 2.2f);
  e->visibility_range_end = 16.0f;
  // Joins the group named by Dunya::YUKSEK; the lines below set only the starting state for the
  // current tier.
  holder->add_to_group(Dunya::YUKSEK);
  const bool hi = world_tier() >= 1;
  holder->set_visible(hi);
  e->set_emitting(hi);
  return e;
}

// Dust motes in a box of half-size alan that follows the camera. bolge limits where they show and
// is in the parent's space; an empty one means everywhere.
eng::CPUParticles3D* Efekt::zerreler(eng::Node* parent, const eng::AABB& bolge, const Vec3& alan, const Color& renk) {
  if (!parent) return nullptr;
  auto* t = parent->make_child<Takipci>();
  t->bolge = bolge;
  auto* e = _yayici(t, "zerre", 50, 9.0f, _zerre_mat(), 0.012f);
  e->one_shot = false;
  e->explosiveness = 0.0f;
  e->randomness = 0.5f;
  e->preprocess = 9.0f;
  e->emission_shape = Shape::BOX;
  e->emission_box_extents = alan;
  e->spread = 180.0f;
  speed(e, 0.01f, 0.05f);
  grav(e, -0.008f);
  // The colour comes from the caller, so this ramp must not be shared under a name.
  e->color_ramp = ramp("", {Color(renk.r, renk.g, renk.b, 0), renk, Color(renk.r, renk.g, renk.b, 0)});
  scale(e, 0.6f, 1.4f);
  t->add_to_group(Dunya::YUKSEK);
  const bool hi = world_tier() >= 1;
  t->set_visible(hi);
  e->set_emitting(hi);
  return e;
}

// --- mote follower ------------------------------------------------------------------------------

void Efekt::Takipci::_enter_tree() { _ebeveyn = get_parent(); }

// Shows the motes only while the camera is inside bolge and moves their box just ahead of it.
// Without a 3D parent or with a zero-sized bolge the camera counts as inside.
void Efekt::Takipci::_izle(const Vec3& cam, const Vec3& ileri) {
  bool inside = true;
  auto* p3 = dynamic_cast<eng::Node3D*>(_ebeveyn.get());
  if (bolge.size != Vec3(0) && p3) inside = bolge.has_point(p3->to_local(cam));
  for (eng::Node* c : get_children())
    if (auto* n3 = dynamic_cast<eng::Node3D*>(c)) n3->set_visible(inside);
  if (!inside) return;
  Vec3 at = cam + ileri * 1.6f;
  const float lo = alt_y + 1.0f, hi = ust_y - 1.0f;
  // Keeps the centre one unit clear of alt_y and ust_y: for 0 and 3 it stays between 1 and 2. When
  // they are less than 2 apart, the lower bound is used, since std::clamp needs its bounds in
  // order.
  at.y = lo <= hi ? std::clamp(at.y, lo, hi) : lo;
  set_global_transform(Transform3D(eng::Basis(1.0f), at));
}

void Efekt::Takipci::_process(double) {
  if (!is_visible_in_tree()) return;
  eng::Camera3D* cam = camera_of(this);
  if (!cam) return;
  const Transform3D xf = cam->get_global_transform();
  // A camera looks along its own -Z; normalizing removes any scale, so the 1.6 offset stays true.
  _izle(xf.origin, -glm::normalize(xf.basis[2]));
}
