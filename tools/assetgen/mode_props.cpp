// The modes' hand props and sounds: the six-shot revolver "altipatar" (its drum skinned to the
// bone "DEF_Cylinder", its cartridges and ammunition box as meshes of their own that the game
// hides) and short synthesised stand-ins for the pass-the-bomb cues: the charge's beep, the door
// buzzer, the alarm and the arming sound.
//
// The revolver's file frame: metres, y up, the barrel along +x (the game turns it a quarter turn
// so that the barrel runs along -z), the drum's axis along the barrel.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/assets.h"
#include "tools/assetgen/ogg.h"
#include "tools/assetgen/scene_export.h"
#include "tools/assetgen/shapes.h"
#include "tools/assetgen/synth.h"

namespace assetgen {

namespace {

Transform3D at(Vec3 p, const Basis& b = Basis(1.0f)) { return Transform3D(b, p); }
Basis rot(Vec3 axis, float a) { return eng::basis_from_axis_angle(glm::normalize(axis), a); }
const Basis kAlongX = rot(Vec3(0, 0, 1), -kPi / 2);  // a y-axis shape turned to run along +x

constexpr float kDrumY = 0.07f, kDrumX = 0.075f;

MeshNode mesh(const std::string& name, const std::string& material) {
  MeshNode m;
  m.name = name;
  m.surfaces.emplace_back();
  m.surfaces.back().material = material;
  return m;
}

MaterialDesc material(const std::string& name, Color base, float rough, float metal) {
  MaterialDesc m;
  m.name = name;
  m.base = base;
  m.roughness = rough;
  m.metallic = metal;
  return m;
}

bool write_revolver(Ctx& ctx) {
  static Rig rig;
  rig.skeleton_name = "Skeleton";
  rig.bones.clear();
  rig.bones.push_back({"DEF_Root", -1, Transform3D()});
  // The drum's bone: its own y axis runs along the barrel, so a turn about it spins the drum.
  rig.bones.push_back({"DEF_Cylinder", 0, at(Vec3(kDrumX, kDrumY, 0.0f), kAlongX)});

  SceneDesc scene;
  scene.root_name = "altipatar";
  scene.rig = &rig;
  scene.materials = {material("steel", Color(0.17f, 0.18f, 0.2f, 1), 0.3f, 0.9f),
                     material("wood", Color(0.35f, 0.18f, 0.1f, 1), 0.55f, 0.0f),
                     material("brass", Color(0.79f, 0.64f, 0.29f, 1), 0.3f, 1.0f),
                     material("box", Color(0.55f, 0.42f, 0.22f, 1), 0.8f, 0.0f)};
  const int segs = ctx.seg(24);

  MeshNode frame = mesh("Frame", "steel");
  Surface& f = frame.surfaces[0];
  box(f, at(Vec3(0.075f, 0.07f, 0.0f)), Vec3(0.085f, 0.06f, 0.032f));   // frame around the drum
  box(f, at(Vec3(0.02f, 0.075f, 0.0f)), Vec3(0.04f, 0.045f, 0.03f));    // rear of the frame
  cyl(f, at(Vec3(0.215f, 0.084f, 0.0f), kAlongX), 0.009f, 0.009f, 0.18f, segs);  // barrel to x 0.305
  box(f, at(Vec3(0.21f, 0.071f, 0.0f)), Vec3(0.16f, 0.014f, 0.016f));    // underlug
  box(f, at(Vec3(0.295f, 0.097f, 0.0f)), Vec3(0.008f, 0.008f, 0.003f));  // front sight
  box(f, at(Vec3(0.008f, 0.1f, 0.0f), rot(Vec3(0, 0, 1), 0.5f)), Vec3(0.02f, 0.012f, 0.008f));  // hammer
  box(f, at(Vec3(0.06f, 0.03f, 0.0f)), Vec3(0.04f, 0.004f, 0.006f));     // trigger guard
  box(f, at(Vec3(0.062f, 0.036f, 0.0f), rot(Vec3(0, 0, 1), -0.35f)), Vec3(0.004f, 0.02f, 0.005f));  // trigger

  MeshNode grip = mesh("Grip", "wood");
  box(grip.surfaces[0], at(Vec3(0.0f, 0.02f, 0.0f), rot(Vec3(0, 0, 1), 0.42f)), Vec3(0.034f, 0.08f, 0.03f));

  // The drum weighs wholly on its bone.
  MeshNode drum = mesh("Drum", "steel");
  drum.skinned = true;
  Surface& d = drum.surfaces[0];
  cyl(d, at(Vec3(kDrumX, kDrumY, 0.0f), kAlongX), 0.024f, 0.024f, 0.048f, segs);
  for (int i = 0; i < 6; ++i) {
    const float a = i * kPi / 3 + kPi / 6;
    box(d, at(Vec3(kDrumX, kDrumY + std::cos(a) * 0.024f, std::sin(a) * 0.024f), rot(Vec3(1, 0, 0), -a)),
        Vec3(0.032f, 0.003f, 0.005f));
  }
  for (std::size_t v = 0; v < d.size(); ++v) {
    d.bones.push_back({1, 0, 0, 0});
    d.weights.push_back(eng::Vec4(1, 0, 0, 0));
  }

  // Cartridges in the chambers, a spent one, a loose round and the box: never shown in the game.
  MeshNode rounds = mesh("357BulletCylinders", "brass");
  for (int i = 0; i < 6; ++i) {
    const float a = i * kPi / 3;
    cyl(rounds.surfaces[0], at(Vec3(kDrumX - 0.026f, kDrumY + std::cos(a) * 0.014f, std::sin(a) * 0.014f), kAlongX),
        0.0045f, 0.0045f, 0.003f, 10);
  }
  MeshNode bullet = mesh("357Bullet", "brass");
  cyl(bullet.surfaces[0], at(Vec3(0.1f, 0.0f, 0.08f), kAlongX), 0.0045f, 0.0045f, 0.04f, 10);
  MeshNode fired = mesh("357BulletFired", "brass");
  cyl(fired.surfaces[0], at(Vec3(0.14f, 0.0f, 0.08f), kAlongX), 0.0045f, 0.0045f, 0.032f, 10);
  MeshNode ammo = mesh("357AmmunitionBox", "box");
  box(ammo.surfaces[0], at(Vec3(0.12f, 0.02f, 0.14f)), Vec3(0.08f, 0.04f, 0.06f));

  scene.meshes = {frame, grip, drum, rounds, bullet, fired, ammo};
  if (!export_scene(scene, ctx.path("models/altipatar/altipatar.gltf"), "gltf2")) {
    ctx.ok = false;
    return false;
  }
  return true;
}

using synth::kRate;
using synth::kTau;

std::vector<float> render(double seconds, std::uint64_t seed, const std::function<float(double, Rand&)>& fn) {
  Rand r(seed);
  std::vector<float> s(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = fn(static_cast<double>(i) / kRate, r);
  synth::fade_ends(s, 4);
  return s;
}

double square(double phase) { return std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0; }

bool write_sounds(Ctx& ctx) {
  struct Clip {
    const char* name;
    double seconds;
    std::uint64_t seed;
    std::function<float(double, Rand&)> fn;
  };
  const std::vector<Clip> clips = {
      // The charge's beep: a short bright tone.
      {"c4_bip", 0.09, 61, [](double t, Rand&) {
         return static_cast<float>(std::sin(kTau * 2900.0 * t) * 0.4 * std::min(1.0, (0.09 - t) / 0.02));
       }},
      // The door buzzer: a harsh low square with a little grit.
      {"buzzer", 0.75, 62, [](double t, Rand& r) {
         return static_cast<float>((square(140.0 * t) * 0.22 + synth::noise(r) * 0.04) * std::min(1.0, (0.75 - t) / 0.1));
       }},
      // The alarm: two tones swapping four times a second.
      {"alarm", 1.2, 63, [](double t, Rand&) {
         const double f = std::fmod(t, 0.5) < 0.25 ? 880.0 : 660.0;
         return static_cast<float>((square(f * t) * 0.14 + std::sin(kTau * f * t) * 0.12) * std::min(1.0, (1.2 - t) / 0.15));
       }},
      // The arming: three clicks, then a rising chirp.
      {"c4_kur", 0.9, 64, [](double t, Rand& r) {
         double v = 0.0;
         for (double c : {0.0, 0.12, 0.24})
           if (t >= c && t < c + 0.015) v += synth::noise(r) * 0.6 * synth::env_exp(t - c, 300);
         if (t > 0.4) {
           const double u = t - 0.4;
           v += std::sin(kTau * (1200.0 + 1800.0 * u) * u) * 0.3 * std::min(1.0, (0.5 - u) / 0.05);
         }
         return static_cast<float>(v);
       }},
  };
  bool ok = true;
  for (const Clip& c : clips)
    if (!write_ogg_mono(ctx.path(std::string("ses/") + c.name + ".ogg"), render(c.seconds, c.seed, c.fn), kRate)) {
      ctx.ok = false;
      ok = false;
    }
  return ok;
}

}  // namespace

bool write_mode_props(Ctx& ctx) {
  bool ok = write_revolver(ctx);
  ok &= write_sounds(ctx);
  return ok;
}

}  // namespace assetgen
