#pragma once
// Procedural emote clips baked over the idle clip: a laugh, crying, anger, dismay and thinking.
// Each is keyed at 30 keys per second, rises over its first 0.35 s and falls over its last 0.4 s,
// so it starts and ends on the plain idle pose that keeps looping underneath.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"

class Hareketler {
 public:
  static constexpr float FPS = 30.0f;

  // A turn about an axis of the bone's own frame: (base + amp * sin(2 pi freq t + phase)) degrees.
  struct Turn {
    const char* bone;
    eng::Vec3 axis;
    float base, amp, freq, phase;
  };
  // Aims a bone's +y along a rig-space direction, swung about a rig-space axis.
  struct Aim {
    const char* bone;
    eng::Vec3 dir;
    eng::Vec3 swing;
    float amp, freq;
  };

  static const std::vector<std::string> IDS;
  static const std::map<std::string, float> LEN;
  static const std::map<std::string, std::vector<Turn>> TURNS;
  static const std::map<std::string, std::vector<Aim>> AIMS;
  static const std::map<std::string, std::vector<std::string>> FISTS;

  // The clip of `id` made over `base` (the idle clip); null for an unknown id.
  static std::shared_ptr<eng::Animation> make(const std::string& id, const eng::Animation& base);
  static float envelope(float t, float length);

  // Reference rotations of the rig's bones (by full bone name), from the stored reference pose.
  static const std::map<std::string, eng::Quat>& reference();
};
