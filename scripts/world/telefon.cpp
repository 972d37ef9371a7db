/*
 * Builds a wall telephone out of small primitive meshes, supplies its sounds and shapes its coiled
 * cord. Materials and sounds are made on first use and then shared by id; a sound comes from its
 * recording if that loads, otherwise from a formula run through synth(). build() returns the root,
 * the cord's socket and the handset. Cord::update() takes the two ends in world space, hangs a
 * curve between them, winds a helix round it and skins that with a thin tube, but only when an end
 * has moved.
 */
#include "scripts/world/telefon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>

#include "engine/audio/audio_stream.h"
#include "engine/core/math_constants.h"
#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/paths.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitive_meshes.h"
#include "scripts/world/dunya.h"
#include "scripts/audio/sfx.h"

namespace {

using eng::Vec3;
constexpr float kPi = eng::PI<float>;

// Every part is a mesh node with its material as the override, casting no shadow.
eng::MeshInstance3D* part(eng::Node* parent, std::shared_ptr<eng::Mesh> mesh, const std::string& m, const Vec3& pos,
                          const Vec3& rot = Vec3(0)) {
  auto* mi = parent->make_child<eng::MeshInstance3D>();
  mi->set_mesh(std::move(mesh));
  mi->material_override = Telefon::mat(m);
  mi->cast_shadow = eng::ShadowCasting::OFF;
  mi->set_position(pos);
  mi->set_rotation(rot);
  return mi;
}

// Top radius first, as the phone's parts are measured from the top.
std::shared_ptr<eng::CylinderMesh> cylinder(float top, float bottom, float h, int sides = 28) {
  return eng::cylinder_mesh(bottom, top, h, sides);
}

std::shared_ptr<eng::BoxMesh> box(const Vec3& size) {
  auto b = std::make_shared<eng::BoxMesh>();
  b->set_size(size);
  return b;
}

const Vec3 kAlongZ(kPi / 2, 0, 0);   // a cylinder's axis turned from y to z
const Vec3 kAlongX(0, 0, -kPi / 2);  // and from y to x

eng::Label3D* digit(eng::Node* parent, const std::string& text, int size, float pixel, const eng::Color& c,
                    const Vec3& pos) {
  auto* l = parent->make_child<eng::Label3D>();
  l->text = text;
  l->auto_translate = false;  // the dial's digits and the maker's name on the case
  l->font_size = size;
  l->pixel_size = pixel;
  l->modulate = c;
  l->outline_size = 0;
  l->cast_shadow = eng::ShadowCasting::OFF;
  l->set_position(pos);
  return l;
}

// Uniform noise in -1..1 from a fixed seed: the same sound every run.
struct Noise {
  std::uint32_t s;
  explicit Noise(std::uint32_t seed) : s(seed) {}
  double operator()() {
    // The multiplication wraps at 32 bits, which is well defined for unsigned values. The top 24
    // bits are used because the low bits of such a generator repeat quickly; 0 maps to -1, and 1
    // itself is never reached.
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  }
};

// Calls f once per sample, in time order and with one Noise, so f may carry state from sample to
// sample, as the "gerilme" sound does with its phase.
std::vector<float> synth(double seconds, const std::function<double(double t, Noise& n)>& f, std::uint32_t seed) {
  Noise noise(seed);
  const int n = static_cast<int>(seconds * Sfx::RATE);
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<float>(f(static_cast<double>(i) / Sfx::RATE, noise));
  return s;
}

std::shared_ptr<eng::AudioStreamOggVorbis> load_ogg(const std::string& rel) {
  auto file = eng::paths::resolve(rel);
  if (!file || !eng::paths::file_exists(*file)) return nullptr;
  return eng::AudioStreamOggVorbis::load_from_file(*file);
}

}  // namespace

// Parts with the same id share one material, so a change to it shows on all of them. An unknown id
// is no error: it gets a plain default material, cached like the rest.
Telefon::MaterialPtr Telefon::mat(const std::string& id) {
  auto it = _mats.find(id);
  if (it != _mats.end()) return it->second;
  struct Row {
    const char* id;
    const char* colour;
    float rough, metal, coat, coat_rough;
  };
  static const Row rows[] = {
      {"govde", "#a80f16", 0.22f, 0.0f, 0.6f, 0.15f}, {"koyu", "#6e0a0f", 0.4f, 0.0f, 0.0f, 0.0f},
      {"krom", "#c9ccd1", 0.18f, 1.0f, 0.0f, 0.0f},   {"kadran", "#ece4cf", 0.45f, 0.0f, 0.0f, 0.0f},
      {"siyah", "#141414", 0.55f, 0.0f, 0.0f, 0.0f},  {"izgara", "#2a0607", 0.6f, 0.0f, 0.0f, 0.0f},
      {"kablo", "#b3121a", 0.3f, 0.0f, 0.4f, 0.5f},
  };
  auto m = eng::StandardMaterial3D::create();
  for (const Row& r : rows) {
    if (id != r.id) continue;
    m->albedo_color = eng::Color::html(r.colour);
    m->roughness = r.rough;
    m->metallic = r.metal;
    if (r.coat > 0) {
      m->clearcoat_enabled = true;
      m->clearcoat = r.coat;
      m->clearcoat_roughness = r.coat_rough;
    }
  }
  _mats[id] = m;
  return m;
}

eng::Node3D* Telefon::handset(eng::Node* parent) {
  auto* h = parent->make_child<eng::Node3D>("Ahize");
  {
    auto cap = std::make_shared<eng::CapsuleMesh>();
    cap->set_radius(0.017f);
    cap->set_height(0.2f);
    cap->set_radial_segments(20);
    auto* grip = part(h, cap, "govde", Vec3(0, 0, -0.004f));
    grip->set_scale(Vec3(1.2f, 1.0f, 0.85f));
  }
  for (int s : {1, -1}) {
    auto* cup = h->make_child<eng::Node3D>();
    cup->set_position(Vec3(0, s * 0.088f, 0.012f));
    cup->set_rotation(Vec3(-s * 0.32f, 0, 0));
    part(cup, cylinder(0.031f, 0.024f, 0.04f), "govde", Vec3(0, 0, 0.012f), kAlongZ);
    part(cup, cylinder(0.033f, 0.033f, 0.006f), "govde", Vec3(0, 0, 0.033f), kAlongZ);
    part(cup, cylinder(0.024f, 0.024f, 0.004f), "izgara", Vec3(0, 0, 0.0365f), kAlongZ);
    // One mesh serves all six dots, set 60 degrees apart. Their fronts, at 0.0388 + 0.001, lie
    // just ahead of the grille's at 0.0365 + 0.002, so the two surfaces do not flicker.
    auto hole = cylinder(0.003f, 0.003f, 0.002f, 8);
    for (int k = 0; k < 6; ++k) {
      const float a = k * kPi / 3;
      part(cup, hole, "siyah", Vec3(std::cos(a) * 0.012f, std::sin(a) * 0.012f, 0.0388f), kAlongZ);
    }
  }
  // An empty node at the lower end of the sleeve made next: -0.11 less half of 0.016 is -0.118.
  h->make_child<eng::Node3D>("kablo_ucu")->set_position(Vec3(0, -0.118f, -0.006f));
  part(h, cylinder(0.006f, 0.008f, 0.016f, 10), "koyu", Vec3(0, -0.11f, -0.006f));
  // Done here, after the last part is added, because build() leaves the hook and everything on it
  // out of its own call.
  Dunya::birlestir(h);
  return h;
}

Telefon::Set Telefon::build(eng::Node* parent) {
  Set out;
  auto* root = parent->make_child<eng::Node3D>("Telefon");
  root->set_scale(Vec3(SCALE));
  out.root = root;
  part(root, box(Vec3(0.2f, 0.3f, 0.012f)), "koyu", Vec3(0, -0.005f, 0.006f));
  auto screw = cylinder(0.005f, 0.005f, 0.004f, 10);
  for (float x : {-0.085f, 0.085f})
    for (float y : {0.13f, -0.14f}) part(root, screw, "krom", Vec3(x, y, 0.013f), kAlongZ);
  part(root, box(Vec3(0.16f, 0.16f, 0.075f)), "govde", Vec3(0.012f, -0.01f, 0.05f));
  // The radius is half the case's depth of 0.075, and the two axes lie on the case's upper and
  // lower edges, y = 0.07 and -0.09, so the cylinders round those edges off flush with the front.
  auto round = cylinder(0.0375f, 0.0375f, 0.16f, 32);
  for (float y : {0.07f, -0.09f}) part(root, round, "govde", Vec3(0.012f, y, 0.05f), kAlongX);
  part(root, box(Vec3(0.164f, 0.004f, 0.077f)), "koyu", Vec3(0.012f, 0.035f, 0.05f));

  auto* dial = root->make_child<eng::Node3D>("Kadran");
  dial->set_position(Vec3(0.012f, -0.03f, 0.0885f));
  part(dial, cylinder(0.054f, 0.056f, 0.006f, 40), "krom", Vec3(0), kAlongZ);
  part(dial, cylinder(0.05f, 0.05f, 0.004f, 40), "kadran", Vec3(0, 0, 0.004f), kAlongZ);
  auto ring = eng::torus_mesh(0.0075f, 0.0105f, 14, 6);
  auto bottom = cylinder(0.0075f, 0.0075f, 0.002f, 12);
  // The holes run counter-clockwise in steps of 28 degrees: i = 0 is digit 1 at 60 degrees, i = 9
  // is digit 0 at 312. The 108 degrees left over hold the finger stop, which sits at about 327.
  for (int i = 0; i < 10; ++i) {
    const float a = (60.0f + i * 28.0f) * kPi / 180.0f;
    const float px = std::cos(a) * 0.036f, py = std::sin(a) * 0.036f;
    part(dial, ring, "krom", Vec3(px, py, 0.0075f), kAlongZ);
    part(dial, bottom, "siyah", Vec3(px, py, 0.006f), kAlongZ);
    auto* d = digit(dial, std::to_string((i + 1) % 10), 36, 0.00028f, eng::Color::html("#1a1a1a"), Vec3(px, py, 0.0072f));
    // Too small to read from further away.
    d->visibility_range_end = 4.0f;
  }
  part(dial, cylinder(0.018f, 0.018f, 0.006f, 24), "krom", Vec3(0, 0, 0.008f), kAlongZ);
  part(dial, cylinder(0.013f, 0.013f, 0.002f, 20), "kadran", Vec3(0, 0, 0.0115f), kAlongZ);
  part(dial, box(Vec3(0.006f, 0.016f, 0.01f)), "krom", Vec3(0.046f, -0.03f, 0.01f), Vec3(0, 0, 0.75f));

  auto* tag = digit(root, "PTT", 40, 0.0004f, eng::Color::html("#e2c27a"), Vec3(0.012f, -0.1f, 0.0885f));
  tag->set_rotation(Vec3(-0.5f, 0, 0));
  part(root, box(Vec3(0.034f, 0.02f, 0.03f)), "govde", Vec3(-0.078f, 0.085f, 0.05f));
  auto* fork = root->make_child<eng::Node3D>("Catal_dis");
  fork->set_position(Vec3(-0.098f, 0.082f, 0.05f));
  auto prong = cylinder(0.0035f, 0.0035f, 0.03f, 10);
  for (float z : {0.012f, -0.012f}) part(fork, prong, "krom", Vec3(-0.012f, 0, z), kAlongX);
  part(root, cylinder(0.007f, 0.006f, 0.014f, 12), "siyah", Vec3(-0.045f, -0.13f, 0.05f));
  out.jack = root->make_child<eng::Node3D>("kablo_girisi");
  out.jack->set_position(Vec3(-0.045f, -0.138f, 0.05f));
  auto* hook = root->make_child<eng::Node3D>("catal");
  hook->set_position(Vec3(-0.125f, -0.005f, 0.05f));
  // The handset's cups face its own +z; the half turn points them back at the wall.
  hook->set_rotation(Vec3(0, kPi, 0));
  out.handset = handset(hook);
  // The hook and the handset on it stay apart: the handset moves and hides.
  Dunya::birlestir(root, {hook});
  return out;
}

// Returns null when there is no usable recording, which sends sound() to its formula. The lift and
// put-down sounds need all three takes, kaldir_1.ogg to kaldir_3.ogg for "catal"; one missing file
// drops the whole set.
std::shared_ptr<eng::AudioStream> Telefon::_kayit(const std::string& id) {
  const std::string tel = TEL;
  if (id == "catal" || id == "klak") {
    const char* stem = id == "catal" ? "kaldir_%d.ogg" : "birak_%d.ogg";
    auto rnd = std::make_shared<eng::AudioStreamRandomizer>();
    for (int k = 1; k <= 3; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, stem, k);
      auto s = load_ogg(tel + name);
      if (!s) return nullptr;
      rnd->add_stream(-1, s);
    }
    rnd->set_random_pitch(1.03f);
    rnd->set_random_volume_offset_db(1.0f);
    return rnd;
  }
  if (id == "calma_sesi" || id == "mesgul") {
    auto s = load_ogg(tel + id + ".ogg");
    if (!s) return nullptr;
    if (id == "calma_sesi") {
      s->set_loop(true);
      s->set_loop_offset(CALMA_DONGU);
    }
    return s;
  }
  return nullptr;
}

// An id with neither recording nor formula returns null and is not cached, so the next call tries
// again.
std::shared_ptr<eng::AudioStream> Telefon::sound(const std::string& id) {
  auto it = _snd.find(id);
  if (it != _snd.end()) return it->second;
  std::shared_ptr<eng::AudioStream> s = _kayit(id);
  constexpr double TAU = 2 * eng::PI<>;
  if (!s) {
    if (id == "catal") {
      s = Sfx::_wav(synth(0.16, [&](double t, Noise& n) {
        // Two clicks, the second 45 ms after the first, when the first has faded from 0.8 to about
        // 0.014.
        const double a = 0.8 * std::exp(-90 * t) + (t > 0.045 ? 0.55 * std::exp(-110 * (t - 0.045)) : 0.0);
        return n() * a * 0.6 + std::sin(TAU * 2300 * t) * a * 0.35;
      }, 11));
    } else if (id == "klak") {
      s = Sfx::_wav(synth(0.5, [&](double t, Noise& n) {
        return std::sin(TAU * 105 * t) * std::exp(-28 * t) * 0.9 + n() * std::exp(-70 * t) * 0.55 +
               std::sin(TAU * 820 * t) * std::exp(-45 * t) * 0.25 + std::sin(TAU * 1240 * t) * std::exp(-9 * t) * 0.06;
      }, 12));
    } else if (id == "calma_sesi") {
      // One second of tone, then three of silence. 450 Hz fits whole cycles into that second, so
      // the tone stops at a zero crossing without a click.
      s = Sfx::_wav(synth(4.0, [&](double t, Noise&) { return t < 1.0 ? std::sin(TAU * 450 * t) * 0.22 : 0.0; }, 13), true);
    } else if (id == "mesgul") {
      s = Sfx::_wav(synth(3.0, [&](double t, Noise&) {
        return std::fmod(t, 1.0) < 0.5 ? std::sin(TAU * 450 * t) * 0.2 : 0.0;
      }, 14));
    } else if (id == "gerilme") {
      double phase = 0.0;
      s = Sfx::_wav(synth(0.45, [&](double t, Noise& n) {
        const double f = 260 + 180 * t / 0.45 + 25 * std::sin(70 * t);
        // The pitch climbs from 260 to 440 Hz with a wobble, so the phase is summed step by step;
        // sin(TAU * f * t) would give wrong pitches while f changes.
        phase += TAU * f / Sfx::RATE;
        const double env = std::sin(eng::PI<> * t / 0.45);
        return (0.4 * std::sin(phase) + 0.25 * std::sin(2.03 * phase) + 0.15 * n()) * env * 0.35;
      }, 15));
    }
  }
  if (s) _snd[id] = s;
  return s;
}

// --- the cord -----------------------------------------------------------------------------------

Cord::Cord() : eng::MeshInstance3D("Kablo") {
  mesh_ = eng::ArrayMesh::create();
  set_mesh(mesh_);
  material_override = Telefon::mat("kablo");
  cast_shadow = eng::ShadowCasting::OFF;
  constexpr int S = Telefon::SIDES;
  idx_.reserve(static_cast<std::size_t>(POINTS - 1) * S * 6);
  // The triangles depend only on the ring count, so they are built once. Each ring has S vertices,
  // and the modulo joins the last side to the first: with S = 4, i = 0 and k = 3, the corners are
  // 3, 0, 7 and 4.
  for (std::uint32_t i = 0; i + 1 < static_cast<std::uint32_t>(POINTS); ++i)
    for (std::uint32_t k = 0; k < S; ++k) {
      const std::uint32_t a = S * i + k, b = S * i + (k + 1) % S, c = a + S, d = b + S;
      idx_.insert(idx_.end(), {a, c, b, b, c, d});
    }
  line.resize(POINTS);
  centres.resize(POINTS);
  radial_.resize(POINTS);
}

// Moves under 2 mm (0.000004 is 0.002 squared) at both ends are ignored. The stored ends change
// only on a rebuild, so slow drift adds up until it counts.
void Cord::update(const Vec3& a_w, const Vec3& b_w) {
  auto d2 = [](const Vec3& p, const Vec3& q) {
    const Vec3 d = p - q;
    return glm::dot(d, d);
  };
  // Infinite last ends compare as NaN or infinity: never "close", so the first call builds.
  if (d2(a_w, last_a_) < 0.000004f && d2(b_w, last_b_) < 0.000004f) return;
  last_a_ = a_w;
  last_b_ = b_w;
  const Vec3 a = to_local(a_w), b = to_local(b_w);
  length = glm::length(b - a);
  // t runs from 0 for a slack cord to 1 for a taut one. The sag falls from 0.182 to 0.012 and the
  // coil radius from 0.0115 to 0.0055; the clamp also keeps the base of pow() from going negative.
  const float t = std::clamp(length / Telefon::CORD_MAX, 0.0f, 1.0f);
  sag = 0.17f * std::pow(1.0f - t, 1.8f) + 0.012f;
  const Vec3 up(0, 1, 0);
  // A quadratic curve passes only halfway to its control point, so lowering C by twice the sag
  // drops the middle by exactly the sag.
  const Vec3 C = (a + b) * 0.5f - up * (2.0f * sag);
  radius = 0.0115f + (0.0055f - 0.0115f) * t;
  constexpr int last = POINTS - 1;
  Vec3 N(0);
  for (int i = 0; i <= last; ++i) {
    const float u = static_cast<float>(i) / last;
    const Vec3 P = a * ((1 - u) * (1 - u)) + C * (2 * u * (1 - u)) + b * (u * u);
    Vec3 T = (C - a) * (2 * (1 - u)) + (b - C) * (2 * u);
    // The tangent vanishes halfway along when both ends coincide; normalizing it would give NaN.
    if (glm::length(T) < 0.00001f) T = glm::length(b - a) < 0.00001f ? Vec3(0, -1, 0) : b - a;
    T = glm::normalize(T);
    if (i == 0) {
      // A nearly vertical start would make the cross product with up almost zero, so the x axis is
      // used. Later points keep the previous N, less its part along T, which stops the coils from
      // twisting suddenly.
      N = std::fabs(T.y) >= 0.95f ? glm::cross(T, Vec3(1, 0, 0)) : glm::cross(T, up);
    } else {
      N = N - T * glm::dot(N, T);
    }
    N = glm::normalize(N);
    const Vec3 B = glm::cross(T, N);
    const float th = u * Telefon::COILS * 2 * kPi;
    const Vec3 R = N * std::cos(th) + B * std::sin(th);
    Vec3 Q = P + R * radius;
    // Only the wound strand is held above the floor; line keeps the unclamped curve.
    Q.y = std::max(Q.y, floor_y);
    line[i] = P;
    centres[i] = Q;
    radial_[i] = R;
  }
  eng::SurfaceArrays arr;
  constexpr int S = Telefon::SIDES;
  arr.positions.resize(static_cast<std::size_t>(POINTS) * S);
  arr.normals.resize(arr.positions.size());
  for (int i = 0; i <= last; ++i) {
    // The strand's direction comes from both neighbours; at the ends the clamped indices use the
    // end point itself.
    Vec3 H = centres[std::min(i + 1, last)] - centres[std::max(i - 1, 0)];
    H = glm::length(H) < 0.000001f ? up : glm::normalize(H);
    Vec3 U = radial_[i] - H * glm::dot(radial_[i], H);
    U = glm::length(U) > 1e-9f ? glm::normalize(U) : glm::normalize(glm::cross(H, std::fabs(H.y) < 0.9f ? up : Vec3(1, 0, 0)));
    const Vec3 V = glm::cross(H, U);
    for (int k = 0; k < S; ++k) {
      // Quarter turns close the ring only when SIDES is 4.
      const float ang = k * kPi / 2;
      const Vec3 D = U * std::cos(ang) + V * std::sin(ang);
      arr.positions[i * S + k] = centres[i] + D * Telefon::TUBE;
      arr.normals[i * S + k] = D;
    }
  }
  // Copied, not moved, because the next rebuild needs the list again.
  arr.indices = idx_;
  if (mesh_->get_surface_count() == 0)
    mesh_->add_surface(std::move(arr), nullptr, false);
  else
    mesh_->surface_replace(0, std::move(arr), false);
  ++rebuilds_;
}
