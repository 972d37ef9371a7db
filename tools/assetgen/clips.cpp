// Animation clips: the recorded clips (FBX), the stored clips (our ".res" format) and the
// reference-pose list. Every clip is keyed at 30 frames per second on every bone of the rig, with
// rotations in parent space addressed as "%GeneralSkeleton:mixamorig_<Bone>".
//
// A clip is a function of time giving a Pose: a few body-level controls (arm directions, elbow
// bends, spine and head turns, hip placement, foot targets, finger curls). The legs reach their
// foot targets by two-bone inverse kinematics, so planted feet stay planted and the locomotion
// loops move their feet at the ground speed they are played for.
#include <cmath>
#include <functional>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/clip_io.h"
#include "tools/assetgen/assets.h"
#include "tools/assetgen/rig.h"
#include "tools/assetgen/scene_export.h"

namespace assetgen {

namespace {

constexpr float kFps = 30.0f;

struct Pose {
  // Per side, 0 left (+x), 1 right.
  float arm_e[2] = {12, 12};   // upper arm elevation from hanging down (deg): 90 out to the side
  float arm_a[2] = {6, 6};     // its azimuth: 0 to the side, 90 forward, negative backward
  float arm_twist[2] = {0, 0};  // about the upper arm (deg), turns the elbow's bending plane
  float elbow[2] = {12, 12};   // forearm bend (deg)
  float wrist[2] = {0, 0};     // hand bend about the same axis as the elbow
  float curl[2] = {0.2f, 0.2f};  // finger curl 0..1
  float shoulder_up[2] = {0, 0};  // shrug (deg)
  float spine_pitch = 0, spine_yaw = 0, spine_roll = 0;  // whole spine (deg); pitch > 0 bends forward
  float neck_pitch = 0;
  float head_pitch = 0, head_yaw = 0, head_roll = 0;  // pitch > 0 looks down, yaw > 0 to the left
  Vec3 hips{0, 0, 0};                                  // offset from the rest position
  float hips_pitch = 0, hips_yaw = 0, hips_roll = 0;
  // Feet: offset of each ankle from its rest place in model space (the legs follow by IK), the
  // foot's pitch (toes up > 0), and whether the legs are posed by IK at all.
  Vec3 foot[2] = {Vec3(0), Vec3(0)};
  float foot_pitch[2] = {0, 0};
  bool ik = true;
  // Free leg angles when ik is false: thigh forward swing and knee bend (deg).
  float thigh[2] = {0, 0}, knee[2] = {0, 0};
};

using PoseFn = std::function<Pose(float t)>;

Quat axis_angle(const Vec3& axis, float degrees) { return glm::angleAxis(deg(degrees), glm::normalize(axis)); }

Quat arc(const Vec3& from, const Vec3& to) {
  Vec3 a = glm::normalize(from), b = glm::normalize(to);
  float d = glm::dot(a, b);
  if (d > 0.99999f) return Quat(1, 0, 0, 0);
  if (d < -0.99999f) {
    Vec3 ax = glm::cross(a, Vec3(0, 1, 0));
    if (glm::length(ax) < 1e-3f) ax = glm::cross(a, Vec3(1, 0, 0));
    return glm::angleAxis(kPi, glm::normalize(ax));
  }
  return glm::normalize(glm::angleAxis(std::acos(d), glm::normalize(glm::cross(a, b))));
}

class Animator {
 public:
  explicit Animator(const BodyDef& def) : def_(def), rig_(make_rig(def)) {
    for (std::size_t i = 0; i < rig_.bones.size(); ++i) {
      Transform3D g = rig_.global_rest(static_cast<int>(i));
      grot_.push_back(glm::normalize(glm::quat_cast(eng::basis_orthonormalized(g.basis))));
      lrot_.push_back(glm::normalize(glm::quat_cast(eng::basis_orthonormalized(rig_.bones[i].rest.basis))));
    }
  }
  const Rig& rig() const { return rig_; }

  // Local rotations of every bone and the hips position for a pose.
  void solve(const Pose& p, std::vector<Quat>& local, Vec3& hips) const {
    std::vector<Quat> model(rig_.bones.size(), Quat(1, 0, 0, 0));  // rest-frame (model space) deltas
    auto set = [&](const std::string& n, const Quat& q) {
      int b = rig_.find(bone(n));
      if (b >= 0) model[b] = q * model[b];
    };
    const Vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    set("Hips", axis_angle(Y, p.hips_yaw) * axis_angle(X, p.hips_pitch) * axis_angle(Z, p.hips_roll));
    for (const char* s : {"Spine", "Spine1", "Spine2"})
      set(s, axis_angle(Y, p.spine_yaw / 3) * axis_angle(X, p.spine_pitch / 3) * axis_angle(Z, p.spine_roll / 3));
    set("Neck", axis_angle(X, p.neck_pitch) * axis_angle(Y, p.head_yaw * 0.3f));
    set("Head", axis_angle(Y, p.head_yaw * 0.7f) * axis_angle(X, p.head_pitch) * axis_angle(Z, p.head_roll));
    for (int side = 0; side < 2; ++side) {
      const float sg = side == 0 ? 1.0f : -1.0f;
      const std::string S = side == 0 ? "Left" : "Right";
      set(S + "Shoulder", axis_angle(Z, sg * p.shoulder_up[side]));
      float e = deg(p.arm_e[side]), a = deg(p.arm_a[side]);
      Vec3 dir(sg * std::sin(e) * std::cos(a), -std::cos(e), std::sin(e) * std::sin(a));
      Vec3 rest(sg, 0, 0);
      set(S + "Arm", axis_angle(dir, sg * p.arm_twist[side]) * arc(rest, dir));
      set(S + "ForeArm", axis_angle(Y, -sg * p.elbow[side]));
      set(S + "Hand", axis_angle(Y, -sg * p.wrist[side]));
    }
    // Legs.
    for (int side = 0; side < 2; ++side) {
      const std::string S = side == 0 ? "Left" : "Right";
      float t1, t2, t3;
      if (p.ik) leg_ik(side, p, t1, t2, t3);
      else t1 = -p.thigh[side], t2 = p.knee[side], t3 = -p.foot_pitch[side] - t1 - t2;
      set(S + "UpLeg", axis_angle(X, t1));
      set(S + "Leg", axis_angle(X, t2));
      set(S + "Foot", axis_angle(X, t3));
    }
    local.resize(rig_.bones.size());
    for (std::size_t i = 0; i < rig_.bones.size(); ++i) {
      // A rest-frame delta D (a turn about model axes at rest) becomes the local rotation
      // rest_local * (G^-1 D G), G being the bone's global rest rotation.
      Quat d = glm::conjugate(grot_[i]) * model[i] * grot_[i];
      local[i] = glm::normalize(lrot_[i] * d);
    }
    // Fingers curl about their own +x (the thumb about its own +y), after the rest.
    for (int side = 0; side < 2; ++side) {
      const std::string S = side == 0 ? "Left" : "Right";
      for (const char* f : {"Thumb", "Index", "Middle", "Ring", "Pinky"})
        for (int j = 1; j <= 3; ++j) {
          int b = rig_.find(bone(S + "Hand" + f + std::to_string(j)));
          if (b < 0) continue;
          bool thumb = std::string(f) == "Thumb";
          float c = p.curl[side];
          Quat q = thumb ? axis_angle(Y, 30 * c) : axis_angle(X, (j == 1 ? 70.0f : 80.0f) * c);
          local[b] = glm::normalize(local[b] * q);
        }
    }
    hips = rig_.bones[rig_.find(bone("Hips"))].rest.origin + p.hips;
  }

 private:
  // Sagittal two-bone IK: thigh, knee and ankle turns about the model's x axis (degrees; a
  // negative thigh turn swings the leg forward).
  void leg_ik(int side, const Pose& p, float& t1, float& t2, float& t3) const {
    const BodyDef& d = def_;
    const Vec3 hip0 = d.upleg, knee0 = d.leg, ank0 = d.foot;
    // The hip joint moves with the hips (their pitch turns it about the hips joint).
    Vec3 hip_rel = hip0 - d.hips;
    Quat hq = axis_angle(Vec3(0, 1, 0), p.hips_yaw) * axis_angle(Vec3(1, 0, 0), p.hips_pitch);
    Vec3 hip = d.hips + p.hips + hq * hip_rel;
    Vec3 target = ank0 + p.foot[side];
    if (side == 1) target.x = -target.x, hip.x = -hip.x;
    const float L1 = glm::length(knee0 - hip0), L2 = glm::length(ank0 - knee0);
    float dz = target.z - hip.z, dy = target.y - hip.y;
    float dist = std::sqrt(dz * dz + dy * dy);
    dist = clampf(dist, std::abs(L1 - L2) + 1e-3f, (L1 + L2) * 0.9995f);
    float alpha = std::atan2(dz, -dy);
    float beta = std::acos(clampf((L1 * L1 + dist * dist - L2 * L2) / (2 * L1 * dist), -1, 1));
    float gamma = std::acos(clampf((L1 * L1 + L2 * L2 - dist * dist) / (2 * L1 * L2), -1, 1));
    float A1 = alpha + beta;                // thigh's forward angle from straight down
    float A2 = A1 - (kPi - gamma);          // shin's forward angle
    float a1 = std::atan2(knee0.z - hip0.z, hip0.y - knee0.y);
    float a2 = std::atan2(ank0.z - knee0.z, knee0.y - ank0.y);
    // The hips' own pitch turns the thigh too; take it out.
    float th1 = -(A1 - a1) * 180 / kPi - p.hips_pitch;
    float th2 = -((A2 - a2) - (A1 - a1)) * 180 / kPi;
    t1 = th1, t2 = th2;
    t3 = -p.foot_pitch[side] - (t1 + p.hips_pitch) - t2;
  }

  const BodyDef& def_;
  Rig rig_;
  std::vector<Quat> grot_, lrot_;
};

std::shared_ptr<eng::Animation> bake(const Animator& an, const std::string& name, float length, bool loop,
                                     const PoseFn& fn) {
  // Whole frames only: a clip's last key then sits on the 30 fps grid like every other.
  const int n = std::max(1, static_cast<int>(std::lround(length * kFps)));
  length = n / kFps;
  auto clip = std::make_shared<eng::Animation>();
  clip->name = name;
  clip->set_length(length);
  clip->set_loop_mode(loop ? eng::Animation::LoopMode::LINEAR : eng::Animation::LoopMode::NONE);
  const Rig& rig = an.rig();
  const std::string prefix = "%" + rig.skeleton_name + ":";
  int hips_pos = clip->add_track(eng::Animation::TrackType::POSITION, prefix + bone("Hips"));
  std::vector<int> rot;
  for (const auto& b : rig.bones) rot.push_back(clip->add_track(eng::Animation::TrackType::ROTATION, prefix + b.name));
  std::vector<Quat> prev;
  for (int k = 0; k <= n; ++k) {
    float t = std::min(length, k / kFps);
    // A looping clip's last key repeats its first pose exactly.
    Pose p = fn(loop && k == n ? 0.0f : t);
    std::vector<Quat> local;
    Vec3 hips;
    an.solve(p, local, hips);
    for (std::size_t b = 0; b < local.size(); ++b) {
      Quat q = local[b];
      if (!prev.empty() && glm::dot(q, prev[b]) < 0) q = -q;  // keep keys on one hemisphere
      clip->insert_rotation(rot[b], t, q);
    }
    prev = local;
    clip->insert_position(hips_pos, t, hips);
  }
  return clip;
}

// ---------------------------------------------------------------------------------------------
// Poses. Helpers for smooth keyframes: each key is (time, pose-editing function).
float ease(float x) { return x * x * (3 - 2 * x); }

// Linear blend of two poses (every field).
Pose blend(const Pose& a, const Pose& b, float t) {
  Pose o = a;
  auto L = [&](float x, float y) { return lerpf(x, y, t); };
  for (int s = 0; s < 2; ++s) {
    o.arm_e[s] = L(a.arm_e[s], b.arm_e[s]), o.arm_a[s] = L(a.arm_a[s], b.arm_a[s]);
    o.arm_twist[s] = L(a.arm_twist[s], b.arm_twist[s]), o.elbow[s] = L(a.elbow[s], b.elbow[s]);
    o.wrist[s] = L(a.wrist[s], b.wrist[s]), o.curl[s] = L(a.curl[s], b.curl[s]);
    o.shoulder_up[s] = L(a.shoulder_up[s], b.shoulder_up[s]);
    o.foot[s] = glm::mix(a.foot[s], b.foot[s], t), o.foot_pitch[s] = L(a.foot_pitch[s], b.foot_pitch[s]);
    o.thigh[s] = L(a.thigh[s], b.thigh[s]), o.knee[s] = L(a.knee[s], b.knee[s]);
  }
  o.spine_pitch = L(a.spine_pitch, b.spine_pitch), o.spine_yaw = L(a.spine_yaw, b.spine_yaw);
  o.spine_roll = L(a.spine_roll, b.spine_roll), o.neck_pitch = L(a.neck_pitch, b.neck_pitch);
  o.head_pitch = L(a.head_pitch, b.head_pitch), o.head_yaw = L(a.head_yaw, b.head_yaw);
  o.head_roll = L(a.head_roll, b.head_roll);
  o.hips = glm::mix(a.hips, b.hips, t);
  o.hips_pitch = L(a.hips_pitch, b.hips_pitch), o.hips_yaw = L(a.hips_yaw, b.hips_yaw);
  o.hips_roll = L(a.hips_roll, b.hips_roll);
  o.ik = t < 0.5f ? a.ik : b.ik;
  return o;
}

struct Key {
  float t;
  Pose p;
};

// Eased interpolation through keyed poses (held before the first and after the last key).
PoseFn keyed(std::vector<Key> keys) {
  return [keys](float t) {
    if (t <= keys.front().t) return keys.front().p;
    for (std::size_t i = 1; i < keys.size(); ++i)
      if (t <= keys[i].t) return blend(keys[i - 1].p, keys[i].p, ease((t - keys[i - 1].t) / (keys[i].t - keys[i - 1].t)));
    return keys.back().p;
  };
}

// The standing idle: relaxed arms, slow breathing and a little sway; every other pose starts
// from it.
Pose idle(float t, float len = 4.0f) {
  Pose p;
  float w = 2 * kPi * t / len;
  p.spine_pitch = 1.2f * std::sin(w * 2);
  p.head_pitch = 2 + 1.5f * std::sin(w * 2 + 0.5f);
  p.head_yaw = 4 * std::sin(w);
  p.hips = Vec3(0.008f * std::sin(w), -0.004f + 0.003f * std::sin(w * 2), 0);
  p.hips_roll = 1.2f * std::sin(w);
  for (int s = 0; s < 2; ++s) {
    p.arm_e[s] = 11 + 1.5f * std::sin(w * 2);
    p.elbow[s] = 14 + 3 * std::sin(w * 2 + 1);
  }
  return p;
}

// Locomotion cycle. Each foot is planted for `stance` of the cycle and moves back at the ground
// speed; in the swing it lifts and comes forward. Arms swing against the legs.
Pose gait(float t, float period, float stride, float stance, float lift, float bob, float lean, bool run,
          float crouch = 0) {
  Pose p;
  p.ik = true;
  float ph = t / period;
  for (int s = 0; s < 2; ++s) {
    float f = ph + (s == 0 ? 0.0f : 0.5f);
    f -= std::floor(f);
    float z, y = 0, pitch = 0;
    if (f < stance) {
      float u = f / stance;
      z = lerpf(stride / 2, -stride / 2, u);
      pitch = lerpf(8, -4, u) * (u < 0.15f ? 1 - u / 0.15f : 0) + (u > 0.8f ? -12 * (u - 0.8f) / 0.2f : 0);
    } else {
      float u = (f - stance) / (1 - stance);
      z = lerpf(-stride / 2, stride / 2, ease(u));
      y = lift * std::sin(kPi * u);
      pitch = lerpf(-12, 8, u);
    }
    p.foot[s] = Vec3(0, y, z);
    p.foot_pitch[s] = pitch;
  }
  float w = 2 * kPi * ph;
  // Hips lowest at contact, highest mid-stance (twice a cycle), swaying over the planted foot.
  float h = -bob * 0.5f - bob * 0.5f * std::cos(2 * w) - crouch;
  p.hips = Vec3(0.012f * std::sin(w) * (run ? 0.5f : 1.0f), h - (run ? 0.05f : 0.012f), 0);
  p.hips_yaw = (run ? 6.0f : 5.0f) * std::sin(w);
  p.hips_roll = (run ? 1.5f : 3.0f) * std::cos(w);
  p.spine_yaw = -(run ? 10.0f : 7.0f) * std::sin(w);
  p.spine_pitch = lean;
  p.head_yaw = -p.hips_yaw * 0.3f;
  p.head_pitch = -lean * 0.6f + 2;
  for (int s = 0; s < 2; ++s) {
    float sw = (s == 0 ? 1.0f : -1.0f) * std::sin(w);  // left arm forward when the right leg is
    if (run) {
      // The arm passes straight down where the swing turns from back to front, so the change of
      // side is smooth.
      p.arm_e[s] = 56 * std::abs(sw);
      p.arm_a[s] = sw > 0 ? 85.0f : -80.0f;
      p.elbow[s] = 85 + 10 * sw;
      p.curl[s] = 0.6f;
    } else {
      p.arm_e[s] = 9 + 24 * std::abs(sw);
      p.arm_a[s] = sw > 0 ? 85.0f : -85.0f;
      p.elbow[s] = 16 + 14 * std::max(0.0f, sw);
      p.curl[s] = 0.3f;
    }
    // Thumbs forward: the elbows then bend the forearms forward, not across the body.
    p.arm_twist[s] = 90;
  }
  return p;
}

Pose seated(float t) {
  Pose p = idle(t);
  p.ik = false;
  p.hips = Vec3(0, -0.45f, -0.06f);
  for (int s = 0; s < 2; ++s) {
    p.thigh[s] = 88, p.knee[s] = 90, p.foot_pitch[s] = 0;
    p.arm_e[s] = 28, p.arm_a[s] = 70, p.elbow[s] = 55, p.curl[s] = 0.3f;
  }
  p.spine_pitch = -4 + 1.2f * std::sin(2 * kPi * t / 2.0f);
  p.head_pitch = 4 + 1.5f * std::sin(2 * kPi * t / 2.0f + 0.5f);
  return p;
}

Pose crouched(float t) {
  Pose p = idle(t);
  p.hips = Vec3(0, -0.36f, -0.08f);
  p.spine_pitch = 22 + 2 * std::sin(2 * kPi * t / 2.0f);
  p.head_pitch = -18;
  for (int s = 0; s < 2; ++s) {
    p.foot[s] = Vec3(0, 0, s == 0 ? 0.06f : -0.04f);
    p.arm_e[s] = 30, p.arm_a[s] = 75, p.elbow[s] = 60, p.curl[s] = 0.5f;
  }
  return p;
}

Pose crouch_walk(float t) {
  // Long, low steps: the game plays this at 1.2 times the walk measure, 0.6 at the crouched
  // speed of 1.2 m/s, so a quick cycle keeps the planted foot from sliding much.
  const float period = 0.8f;
  Pose p = gait(t, period, 0.78f, 0.6f, 0.08f, 0.015f, 22, false, 0.34f);
  p.hips.z = -0.08f;
  p.head_pitch = -18;
  for (int s = 0; s < 2; ++s) {
    p.arm_e[s] = 30 + 8 * std::sin(2 * kPi * t / period + s * kPi), p.arm_a[s] = 75, p.elbow[s] = 60;
    p.curl[s] = 0.5f;
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// Gesture clips: keyed poses over the idle, starting and ending on it.

// A pose edited from the idle at time t.
Pose with(const std::function<void(Pose&)>& edit, float t = 0) {
  Pose p = idle(t);
  edit(p);
  return p;
}

// Waves a hand (side 1 the right) above the shoulder.
void arm_up_wave(Pose& p, int s, float swing) {
  p.arm_e[s] = 135, p.arm_a[s] = 20, p.arm_twist[s] = 80, p.elbow[s] = 50 + swing, p.curl[s] = 0.05f;
  p.spine_roll = s == 1 ? 3.0f : -3.0f;
}

struct ClipDef {
  std::string name;
  float length;
  bool loop;
  PoseFn fn;
};

std::vector<ClipDef> recorded_clips() {
  std::vector<ClipDef> v;
  v.push_back({"durma", 4.0f, true, [](float t) { return idle(t); }});
  // The game plays the walk at 1.1 times its rate at full walking speed (2.4 m/s), so the planted
  // foot moves back at about 2.1 m/s here (stride / (stance share × period)).
  v.push_back({"yurume", 0.7f, true, [](float t) { return gait(t, 0.7f, 0.82f, 0.56f, 0.11f, 0.025f, 4, false); }});
  v.push_back({"kosma", 0.66f, true, [](float t) { return gait(t, 0.66f, 0.95f, 0.36f, 0.2f, 0.045f, 12, true); }});
  v.push_back({"oturma", 2.0f, true, [](float t) { return seated(t); }});
  // Wave: right hand raised, waving at the wrist and elbow.
  v.push_back({"selam", 2.4f, false, [](float t) {
                 Pose base = idle(t);
                 Pose up = base;
                 arm_up_wave(up, 1, 20 * std::sin(2 * kPi * 2.2f * t));
                 up.head_yaw = -8;
                 float e = smooth(0.0f, 0.35f, t) * (1 - smooth(2.0f, 2.4f, t));
                 return blend(base, up, e);
               }});
  // Thumbs up with both fists, a small hop of the shoulders.
  v.push_back({"super", 2.0f, false, keyed({{0, idle(0)},
                                              {0.4f, with([](Pose& p) {
                                                 for (int s = 0; s < 2; ++s)
                                                   p.arm_e[s] = 55, p.arm_a[s] = 80, p.elbow[s] = 95, p.arm_twist[s] = 60, p.curl[s] = 1;
                                                 p.head_pitch = -6;
                                               })},
                                              {1.2f, with([](Pose& p) {
                                                 for (int s = 0; s < 2; ++s)
                                                   p.arm_e[s] = 60, p.arm_a[s] = 80, p.elbow[s] = 100, p.arm_twist[s] = 60, p.curl[s] = 1,
                                                   p.shoulder_up[s] = 8;
                                                 p.head_pitch = -8;
                                               })},
                                              {2.0f, idle(2.0f)}})});
  // Points forward with the right arm.
  v.push_back({"isaret", 2.0f, false, keyed({{0, idle(0)},
                                               {0.45f, with([](Pose& p) {
                                                  p.arm_e[1] = 88, p.arm_a[1] = 85, p.elbow[1] = 5, p.curl[1] = 0.8f;
                                                  p.spine_yaw = -10, p.head_yaw = -5;
                                                })},
                                               {1.5f, with([](Pose& p) {
                                                  p.arm_e[1] = 90, p.arm_a[1] = 82, p.elbow[1] = 5, p.curl[1] = 0.8f;
                                                  p.spine_yaw = -10, p.head_yaw = -5;
                                                })},
                                               {2.0f, idle(2.0f)}})});
  // Shrug.
  v.push_back({"omuz", 1.8f, false, keyed({{0, idle(0)},
                                             {0.5f, with([](Pose& p) {
                                                for (int s = 0; s < 2; ++s)
                                                  p.shoulder_up[s] = 18, p.arm_e[s] = 25, p.arm_a[s] = 30, p.elbow[s] = 80,
                                                  p.arm_twist[s] = -40, p.curl[s] = 0.1f;
                                                p.head_roll = 8, p.head_pitch = -4;
                                              })},
                                             {1.1f, with([](Pose& p) {
                                                for (int s = 0; s < 2; ++s)
                                                  p.shoulder_up[s] = 16, p.arm_e[s] = 25, p.arm_a[s] = 30, p.elbow[s] = 80,
                                                  p.arm_twist[s] = -40, p.curl[s] = 0.1f;
                                                p.head_roll = 8, p.head_pitch = -4;
                                              })},
                                             {1.8f, idle(1.8f)}})});
  // Claps in front of the chest.
  v.push_back({"alkis", 2.6f, false, [](float t) {
                 Pose base = idle(t), c = base;
                 float beat = 0.5f + 0.5f * std::cos(2 * kPi * 3.0f * t);
                 for (int s = 0; s < 2; ++s)
                   c.arm_e[s] = 40, c.arm_a[s] = 70 + 12 * beat, c.elbow[s] = 95 + 15 * beat, c.arm_twist[s] = 30,
                   c.curl[s] = 0.05f;
                 float e = smooth(0.0f, 0.35f, t) * (1 - smooth(2.2f, 2.6f, t));
                 return blend(base, c, e);
               }});
  // Exasperated: hand to the forehead, head down.
  v.push_back({"off", 2.2f, false, keyed({{0, idle(0)},
                                            {0.5f, with([](Pose& p) {
                                               p.arm_e[1] = 60, p.arm_a[1] = 75, p.elbow[1] = 140, p.arm_twist[1] = 70;
                                               p.head_pitch = 22, p.spine_pitch = 8, p.curl[1] = 0.2f;
                                             })},
                                            {1.6f, with([](Pose& p) {
                                               p.arm_e[1] = 62, p.arm_a[1] = 75, p.elbow[1] = 142, p.arm_twist[1] = 70;
                                               p.head_pitch = 26, p.head_yaw = 6, p.spine_pitch = 9, p.curl[1] = 0.2f;
                                             })},
                                            {2.2f, idle(2.2f)}})});
  // Greets with a bow and a hand on the chest.
  v.push_back({"selamla", 2.4f, false, keyed({{0, idle(0)},
                                                {0.6f, with([](Pose& p) {
                                                   p.spine_pitch = 32, p.head_pitch = 12;
                                                   p.arm_e[1] = 40, p.arm_a[1] = 85, p.elbow[1] = 120, p.arm_twist[1] = 40;
                                                   p.hips.z = -0.03f;
                                                 })},
                                                {1.4f, with([](Pose& p) {
                                                   p.spine_pitch = 32, p.head_pitch = 12;
                                                   p.arm_e[1] = 40, p.arm_a[1] = 85, p.elbow[1] = 120, p.arm_twist[1] = 40;
                                                   p.hips.z = -0.03f;
                                                 })},
                                                {2.4f, idle(2.4f)}})});
  // A dance: stepping side to side with arms pumping.
  v.push_back({"dans", 4.0f, false, [](float t) {
                 Pose p = idle(t);
                 float b = 2 * kPi * t / 1.0f;  // one bar a second
                 p.hips = Vec3(0.06f * std::sin(b), -0.03f - 0.025f * std::abs(std::sin(b)), 0);
                 p.hips_roll = 6 * std::sin(b);
                 p.spine_roll = -8 * std::sin(b);
                 p.head_roll = 5 * std::sin(b);
                 for (int s = 0; s < 2; ++s) {
                   float sg = s == 0 ? 1.0f : -1.0f;
                   p.foot[s] = Vec3(0.05f * std::sin(b), 0.06f * std::max(0.0f, sg * std::sin(b)), 0);
                   p.arm_e[s] = 70 + 40 * std::sin(b * 2 + s * kPi), p.arm_a[s] = 60, p.elbow[s] = 90;
                   p.arm_twist[s] = 50, p.curl[s] = 0.8f;
                 }
                 float e = smooth(0.0f, 0.3f, t) * (1 - smooth(3.6f, 4.0f, t));
                 return blend(idle(t), p, e);
               }});
  return v;
}

// Stored clips (and the combo parts the joined clips need).
std::vector<ClipDef> stored_clips() {
  std::vector<ClipDef> v;
  auto over = [](float len, const std::function<void(Pose&, float)>& edit, float in = 0.3f, float out = 0.4f) {
    return [=](float t) {
      Pose base = idle(t), p = base;
      edit(p, t);
      float e = smooth(0.0f, in, t) * (1 - smooth(len - out, len, t));
      return blend(base, p, e);
    };
  };
  auto loop_over = [](const std::function<void(Pose&, float)>& edit) {
    return [=](float t) {
      Pose p = idle(t);
      edit(p, t);
      return p;
    };
  };
  v.push_back({"Dance", 4.0f, true, loop_over([](Pose& p, float t) {
                 float b = 2 * kPi * t / 1.0f;
                 p.hips = Vec3(0.05f * std::sin(b), -0.05f - 0.03f * std::abs(std::sin(b * 2)), 0);
                 p.hips_yaw = 12 * std::sin(b);
                 p.spine_yaw = -10 * std::sin(b);
                 p.head_pitch = -4 * std::sin(b * 2);
                 for (int s = 0; s < 2; ++s) {
                   p.foot[s] = Vec3(0, 0.05f * std::max(0.0f, (s == 0 ? 1.0f : -1.0f) * std::sin(b)), 0);
                   p.arm_e[s] = 100 + 50 * std::sin(b + s * kPi), p.arm_a[s] = 20, p.elbow[s] = 40, p.curl[s] = 0.9f;
                 }
               })});
  v.push_back({"Idle_Talking", 4.0f, true, loop_over([](Pose& p, float t) {
                 float w = 2 * kPi * t / 4.0f;
                 for (int s = 0; s < 2; ++s)
                   p.arm_e[s] = 30 + 10 * std::sin(w * 3 + s), p.arm_a[s] = 70, p.elbow[s] = 70 + 20 * std::sin(w * 2 + s * 2),
                   p.arm_twist[s] = -30, p.curl[s] = 0.15f;
                 p.head_yaw = 8 * std::sin(w * 2), p.head_pitch = -2 + 4 * std::sin(w * 4);
               })});
  v.push_back({"Crouch_Idle", 2.0f, true, [](float t) { return crouched(t); }});
  v.push_back({"Crouch_Fwd", 0.8f, true, [](float t) { return crouch_walk(t); }});
  // Falls backward to the floor and lies still.
  v.push_back({"Death01", 2.4f, false, keyed({{0, idle(0)},
                                                {0.25f, with([](Pose& p) { p.head_pitch = -20, p.spine_pitch = -10, p.hips.y = -0.05f; })},
                                                {0.8f, with([](Pose& p) {
                                                   p.ik = false, p.hips = Vec3(0, -0.45f, -0.25f), p.hips_pitch = -30;
                                                   for (int s = 0; s < 2; ++s) p.thigh[s] = 60, p.knee[s] = 90, p.arm_e[s] = 50;
                                                 })},
                                                {1.3f, with([](Pose& p) {
                                                   p.ik = false, p.hips = Vec3(0, -0.85f, -0.5f), p.hips_pitch = -88;
                                                   for (int s = 0; s < 2; ++s)
                                                     p.thigh[s] = 10, p.knee[s] = 10, p.arm_e[s] = 70, p.arm_a[s] = -10, p.elbow[s] = 20;
                                                   p.head_yaw = 20;
                                                 })},
                                                {2.4f, with([](Pose& p) {
                                                   p.ik = false, p.hips = Vec3(0, -0.86f, -0.5f), p.hips_pitch = -90;
                                                   for (int s = 0; s < 2; ++s)
                                                     p.thigh[s] = 8, p.knee[s] = 8, p.arm_e[s] = 72, p.arm_a[s] = -10, p.elbow[s] = 15;
                                                   p.head_yaw = 25;
                                                 })}})});
  auto punch = [](int s, float reach) {
    return [=](Pose& p, float) {
      int o = 1 - s;
      p.hips.y = -0.04f, p.spine_yaw = s == 1 ? -25.0f * reach : 25.0f * reach, p.spine_pitch = 6;
      p.foot[0].z = 0.12f, p.foot[1].z = -0.1f;
      p.arm_e[s] = lerpf(40, 88, reach), p.arm_a[s] = 88, p.elbow[s] = lerpf(120, 5, reach), p.curl[s] = 1;
      p.arm_e[o] = 40, p.arm_a[o] = 80, p.elbow[o] = 120, p.curl[o] = 1, p.arm_twist[o] = 40;
    };
  };
  auto strike = [&](const std::string& name, float len, int s, bool hook) {
    return ClipDef{name, len, false, [=](float t) {
                     float reach = smooth(0.1f * len, 0.45f * len, t) * (1 - smooth(0.6f * len, 0.95f * len, t));
                     Pose guard = idle(t);
                     punch(s, 0)(guard, t);
                     Pose hit = guard;
                     punch(s, 1)(hit, t);
                     if (hook) hit.arm_e[s] = 88, hit.arm_a[s] = 55, hit.elbow[s] = 80, hit.arm_twist[s] = 10, hit.spine_yaw *= 1.4f;
                     Pose p = blend(guard, hit, reach);
                     float e = smooth(0.0f, 0.1f * len, t) * (1 - smooth(0.85f * len, len, t));
                     return blend(idle(t), p, e);
                   }};
  };
  v.push_back(strike("Punch_Cross", 1.0f, 1, false));
  v.push_back(strike("Punch_Jab", 0.7f, 0, false));
  v.push_back(strike("Melee_Hook", 1.1f, 1, true));
  v.push_back({"Spell_Simple_Shoot", 1.6f, false, over(1.6f, [](Pose& p, float t) {
                 float push = smooth(0.4f, 0.7f, t);
                 p.arm_e[1] = lerpf(60, 90, push), p.arm_a[1] = 85, p.elbow[1] = lerpf(100, 5, push), p.curl[1] = 0.0f;
                 p.wrist[1] = -40 * push, p.spine_yaw = -12, p.foot[1].z = -0.1f;
               })});
  // Forward roll: tucks, turns once about the hips and stands again.
  v.push_back({"Roll", 1.5f, false, [](float t) {
                 float u = smooth(0.15f, 1.2f, t);
                 Pose p = idle(t);
                 p.ik = false;
                 float tuck = std::sin(kPi * clampf((t - 0.05f) / 1.35f, 0, 1));
                 p.hips_pitch = 360 * u;
                 p.hips = Vec3(0, -0.6f * tuck, 0.9f * u - 0.9f * smooth(1.2f, 1.5f, t) * 0);
                 p.spine_pitch = 50 * tuck, p.head_pitch = 40 * tuck;
                 for (int s = 0; s < 2; ++s)
                   p.thigh[s] = 110 * tuck, p.knee[s] = 130 * tuck, p.arm_e[s] = 40 + 20 * tuck, p.arm_a[s] = 80,
                   p.elbow[s] = 90 * tuck;
                 // Ends where it started: the roll keeps the character in its place.
                 p.hips.z *= 1 - smooth(1.1f, 1.5f, t);
                 if (t >= 1.45f) p = idle(t);
                 return p;
               }});
  v.push_back({"Yes", 1.6f, false, over(1.6f, [](Pose& p, float t) { p.head_pitch = 2 + 14 * std::sin(2 * kPi * 2.0f * t); })});
  v.push_back({"Idle_No", 2.0f, true, loop_over([](Pose& p, float t) {
                 p.head_yaw = 20 * std::sin(2 * kPi * 1.5f * t), p.head_pitch = 4;
               })});
  v.push_back({"Idle_FoldArms", 3.0f, true, loop_over([](Pose& p, float t) {
                 for (int s = 0; s < 2; ++s)
                   p.arm_e[s] = 30, p.arm_a[s] = 60, p.elbow[s] = 115, p.arm_twist[s] = 25, p.curl[s] = 0.3f;
                 p.head_pitch = -3 + 2 * std::sin(2 * kPi * t / 3.0f);
               })});
  v.push_back({"Idle_TalkingPhone", 3.0f, true, loop_over([](Pose& p, float t) {
                 p.arm_e[1] = 35, p.arm_a[1] = 60, p.elbow[1] = 150, p.arm_twist[1] = 80, p.curl[1] = 0.7f;
                 p.head_roll = -8, p.head_yaw = 6 * std::sin(2 * kPi * t / 3.0f);
                 p.arm_e[0] = 20, p.arm_a[0] = 50, p.elbow[0] = 60 + 15 * std::sin(2 * kPi * t / 1.5f);
               })});
  v.push_back({"Consume", 2.4f, false, over(2.4f, [](Pose& p, float t) {
                 float tip = smooth(0.8f, 1.2f, t) * (1 - smooth(1.7f, 2.0f, t));
                 p.arm_e[1] = 45 + 20 * tip, p.arm_a[1] = 80, p.elbow[1] = 140, p.arm_twist[1] = 70, p.curl[1] = 0.7f;
                 p.head_pitch = -20 * tip;
               })});
  v.push_back({"Zombie_Idle", 3.0f, true, loop_over([](Pose& p, float t) {
                 float w = 2 * kPi * t / 3.0f;
                 for (int s = 0; s < 2; ++s)
                   p.arm_e[s] = 80 + 4 * std::sin(w + s), p.arm_a[s] = 88, p.elbow[s] = 15, p.curl[s] = 0.4f;
                 p.head_roll = 15 + 5 * std::sin(w), p.spine_pitch = 12, p.head_pitch = -10;
                 p.hips_roll = 3 * std::sin(w);
               })});
  v.push_back({"Zombie_Scratch", 1.2f, false, over(1.2f, [](Pose& p, float t) {
                 float sw = smooth(0.3f, 0.7f, t);
                 p.arm_e[1] = lerpf(130, 40, sw), p.arm_a[1] = 70, p.elbow[1] = 30, p.curl[1] = 0.5f;
                 p.arm_e[0] = 80, p.arm_a[0] = 88, p.elbow[0] = 15;
                 p.spine_pitch = lerpf(0, 18, sw), p.head_roll = 12;
               }, 0.2f, 0.3f)});
  v.push_back({"Idle_Rail_Call", 2.6f, false, over(2.6f, [](Pose& p, float) {
                 for (int s = 0; s < 2; ++s)
                   p.arm_e[s] = 55, p.arm_a[s] = 75, p.elbow[s] = 145, p.arm_twist[s] = 75, p.curl[s] = 0.1f;
                 p.head_pitch = -12, p.spine_pitch = -6;
               })});
  v.push_back({"OverhandThrow", 1.8f, false, over(1.8f, [](Pose& p, float t) {
                 float wind = smooth(0.2f, 0.7f, t) * (1 - smooth(0.7f, 0.95f, t));
                 float rel = smooth(0.7f, 1.0f, t);
                 p.arm_e[1] = lerpf(130 * wind + 20, 80, rel), p.arm_a[1] = lerpf(-40, 85, rel), p.elbow[1] = lerpf(90, 10, rel);
                 p.spine_yaw = lerpf(25 * wind, -20, rel), p.spine_pitch = 10 * rel;
                 p.foot[0].z = 0.15f, p.curl[1] = 1 - rel;
               })});
  v.push_back({"Farm_Watering", 3.0f, false, over(3.0f, [](Pose& p, float t) {
                 for (int s = 0; s < 2; ++s) p.arm_e[s] = 45, p.arm_a[s] = 80, p.elbow[s] = 50, p.curl[s] = 0.9f;
                 p.spine_yaw = 15 * std::sin(2 * kPi * t / 1.5f), p.spine_pitch = 10, p.head_pitch = 15;
               })});
  v.push_back({"TreeChopping", 1.3f, true, loop_over([](Pose& p, float t) {
                 float c = 0.5f - 0.5f * std::cos(2 * kPi * t / 1.3f);
                 for (int s = 0; s < 2; ++s) p.arm_e[s] = lerpf(150, 60, c), p.arm_a[s] = 70, p.elbow[s] = 30, p.curl[s] = 1;
                 p.spine_pitch = lerpf(-8, 25, c), p.spine_yaw = -15;
                 p.foot[0].z = 0.1f, p.foot[1].z = -0.1f;
               })});
  v.push_back({"Push", 2.0f, true, loop_over([](Pose& p, float t) {
                 float w = 2 * kPi * t / 2.0f;
                 for (int s = 0; s < 2; ++s) p.arm_e[s] = 85, p.arm_a[s] = 88, p.elbow[s] = 35 + 10 * std::sin(w), p.curl[s] = 0;
                 p.spine_pitch = 25, p.hips.z = -0.12f, p.hips.y = -0.05f;
                 p.foot[0] = Vec3(0, 0.03f * std::max(0.0f, std::sin(w)), 0.1f + 0.1f * std::sin(w));
                 p.foot[1] = Vec3(0, 0.03f * std::max(0.0f, -std::sin(w)), -0.25f - 0.1f * std::sin(w));
               })});
  v.push_back({"Chest_Open", 2.6f, false, over(2.6f, [](Pose& p, float t) {
                 float lift = smooth(0.9f, 1.6f, t);
                 p.hips.y = -0.3f, p.hips.z = -0.06f, p.spine_pitch = 35 - 20 * lift, p.head_pitch = 20 - 15 * lift;
                 for (int s = 0; s < 2; ++s)
                   p.arm_e[s] = 45 + 40 * lift, p.arm_a[s] = 85, p.elbow[s] = 40 - 20 * lift, p.curl[s] = 0.6f,
                   p.foot[s].z = s == 0 ? 0.08f : -0.06f;
               })});
  v.push_back({"Fixing_Kneeling", 4.0f, false, over(4.0f, [](Pose& p, float t) {
                 p.ik = false;
                 p.hips = Vec3(0, -0.42f, -0.1f);
                 p.thigh[0] = 80, p.knee[0] = 85, p.foot_pitch[0] = 0;   // left foot planted
                 p.thigh[1] = -5, p.knee[1] = 95, p.foot_pitch[1] = -60;  // right knee down
                 p.spine_pitch = 25, p.head_pitch = 25;
                 float w = 2 * kPi * t / 0.8f;
                 p.arm_e[1] = 40, p.arm_a[1] = 85, p.elbow[1] = 70 + 15 * std::sin(w), p.curl[1] = 1;
                 p.arm_e[0] = 35, p.arm_a[0] = 80, p.elbow[0] = 60, p.curl[0] = 0.6f;
               }, 0.6f, 0.6f)});
  // Gets up from lying on the back.
  v.push_back({"LayToIdle", 2.6f, false, keyed({{0, with([](Pose& p) {
                                                    p.ik = false, p.hips = Vec3(0, -0.86f, -0.5f), p.hips_pitch = -90;
                                                    for (int s = 0; s < 2; ++s) p.thigh[s] = 8, p.knee[s] = 8, p.arm_e[s] = 30;
                                                  })},
                                                  {0.8f, with([](Pose& p) {
                                                     p.ik = false, p.hips = Vec3(0, -0.8f, -0.35f), p.hips_pitch = -40;
                                                     p.spine_pitch = 40;
                                                     for (int s = 0; s < 2; ++s) p.thigh[s] = 70, p.knee[s] = 110, p.arm_e[s] = 20;
                                                   })},
                                                  {1.6f, with([](Pose& p) {
                                                     p.hips = Vec3(0, -0.4f, -0.05f), p.spine_pitch = 35;
                                                     for (int s = 0; s < 2; ++s) p.arm_e[s] = 30, p.arm_a[s] = 80, p.elbow[s] = 40;
                                                   })},
                                                  {2.6f, idle(2.6f)}})});
  v.push_back({"NinjaJump_Start", 1.4f, false, keyed({{0, idle(0)},
                                                        {0.45f, with([](Pose& p) {
                                                           p.hips = Vec3(0, -0.25f, -0.03f), p.spine_pitch = 25;
                                                           for (int s = 0; s < 2; ++s) p.arm_e[s] = 50, p.arm_a[s] = -60, p.elbow[s] = 20;
                                                         })},
                                                        {0.8f, with([](Pose& p) {
                                                           p.ik = false, p.hips = Vec3(0, 0.35f, 0.05f), p.spine_pitch = -5;
                                                           for (int s = 0; s < 2; ++s)
                                                             p.thigh[s] = 70, p.knee[s] = 120, p.arm_e[s] = 150, p.arm_a[s] = 60, p.elbow[s] = 20;
                                                         })},
                                                        {1.4f, with([](Pose& p) {
                                                           p.hips = Vec3(0, -0.2f, 0), p.spine_pitch = 20;
                                                           for (int s = 0; s < 2; ++s) p.arm_e[s] = 60, p.arm_a[s] = 30, p.elbow[s] = 30;
                                                         })}})});
  return v;
}

}  // namespace

// The FBX writer turns each rotation key into Euler angles on its own, so a bone turning past
// +-180 degrees (the legs hang half a turn from the hips) jumps by almost a full turn between two
// keys, and the FBX reader fills such a jump with keys that swing the long way round. The curves
// are unwrapped here so that no key is more than half a turn from the one before; the angles stand
// for the same rotations. Positions (metres) never move that far between keys.
static bool unwrap_euler_curves(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  in.close();
  const std::string text = buf.str();
  std::string out;
  out.reserve(text.size() + 1024);
  std::size_t pos = 0;
  const std::string mark = "KeyValueFloat:";
  while (true) {
    const std::size_t k = text.find(mark, pos);
    if (k == std::string::npos) break;
    const std::size_t a = text.find("a: ", k);
    const std::size_t end = a == std::string::npos ? std::string::npos : text.find_first_of("\r\n}", a);
    if (end == std::string::npos) break;
    out.append(text, pos, a + 3 - pos);
    std::vector<double> v;
    {
      std::string list = text.substr(a + 3, end - a - 3);
      std::stringstream ls(list);
      std::string item;
      while (std::getline(ls, item, ',')) v.push_back(std::strtod(item.c_str(), nullptr));
    }
    for (std::size_t i = 1; i < v.size(); ++i) {
      while (v[i] - v[i - 1] > 180.0) v[i] -= 360.0;
      while (v[i] - v[i - 1] < -180.0) v[i] += 360.0;
    }
    char num[64];
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::snprintf(num, sizeof num, "%s%.6g", i ? "," : "", v[i]);
      out += num;
    }
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o << out;
  return static_cast<bool>(o);
}

bool write_clips(Ctx& ctx) {
  // The clips are keyed on the male rig; the female rig has the same bones and reads them too.
  Animator an(body_def("erkek"));
  bool ok = true;
  for (const auto& c : recorded_clips()) {
    auto clip = bake(an, c.name, c.length, c.loop, c.fn);
    SceneDesc sd;
    sd.root_name = c.name;
    sd.rig = &an.rig();
    sd.clips.push_back(clip.get());
    const std::string path = ctx.path("karakter/anim/" + c.name + ".fbx");
    ok &= export_scene(sd, path, "fbx") && unwrap_euler_curves(path);
  }
  for (const auto& c : stored_clips()) {
    auto clip = bake(an, c.name, c.length, c.loop, c.fn);
    ok &= eng::save_clip(*clip, ctx.path("karakter/anim_ual/" + c.name + ".res"));
  }
  ok &= write_text(ctx, "karakter/mixamo_profil", reference_pose_text(an.rig()));
  return ok;
}

}  // namespace assetgen
