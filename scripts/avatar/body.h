#pragma once
// The base of every character model: the look it shows and the fields that drive its animation.
// Never used by itself; every character is a ModelBody, which supplies the build, the emotes and
// the per-frame animation choice.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"

class Body : public eng::Node3D {
 public:
  Body();

  nlohmann::json look;  // may be set before the node enters the tree
  float walk = 0.0f;    // locomotion speed as a fraction of the walking speed (1.0 = 2.4 m/s)
  bool seated = false;
  bool crouched = false;
  float talk = 0.0f;            // 0..1 voice level
  eng::Vec3 bakis{0.0f};        // gaze point; zero means free gaze
  std::string emote;            // the emote playing, "" when none
  double emote_t = 0.0;         // seconds since it started

  // Any value: passed through the catalog's sanitize; rebuilds the character when in the tree.
  virtual void set_look(const nlohmann::json& l);
  virtual void play_emote(const std::string& id) {}
  virtual void stop_emote() {}

  eng::Ref<eng::Node3D> _rig;   // container of the current build
  eng::Ref<eng::Node3D> _head;  // head node of the current build, under the head bone

 protected:
  void _enter_tree() override;
  virtual void _build() {}

 private:
  bool built_once_ = false;
};
