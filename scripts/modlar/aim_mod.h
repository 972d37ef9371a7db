#pragma once
// Arm and hand IK for any character rig whose bones are named "mixamorig_...": each arm is bent so
// that its palm reaches a goal point with a goal orientation, the fingers curl, one node rides in
// each hand, five hold poses work out their own goals, and a dead body slumps.
//
// Sides are 0 (left) and 1 (right). Every goal is given in world space. The palm frame of a hand:
// -z runs from the wrist toward the middle finger, y across the palm toward the index finger,
// x = y × z; its origin sits halfway along the palm, a little out of it along the palm normal
// (-x for the right hand, +x for the left: the way the fingers close).
//
// The modifier runs after the animation each frame and starts from that frame's animated pose,
// so a goal held for many frames bends the arm once, not a little more every frame.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"

class AimMod : public eng::SkeletonModifier3D {
 public:
  static constexpr float PALM_ALONG = 0.5f;
  static constexpr float PALM_DEPTH = 0.016f;
  // Full bend in degrees of each finger joint at curl 1; thumb, index, middle, ring, pinky.
  static constexpr float CURL_DEG[5][3] = {{22, 20, 25}, {62, 88, 52}, {70, 92, 55}, {72, 92, 55}, {74, 88, 52}};

  AimMod();

  std::array<float, 2> weights{0.0f, 0.0f};
  std::array<eng::Vec3, 2> targets{eng::Vec3(0.0f), eng::Vec3(0.0f)};
  std::array<eng::Vec3, 2> forwards{eng::Vec3(0.0f), eng::Vec3(0.0f)};  // shorter than 0.01: no orientation goal
  std::array<eng::Vec3, 2> ups{eng::Vec3(0.0f), eng::Vec3(0.0f)};       // shorter than 0.01: world up
  std::array<eng::Vec3, 2> poles{eng::Vec3(0.0f), eng::Vec3(0.0f)};     // shorter than 0.01: the default pole
  std::array<std::array<float, 5>, 2> curls{};
  std::array<eng::Ref<eng::Node3D>, 2> helds;
  std::array<eng::Transform3D, 2> held_offsets;
  std::array<eng::Transform3D, 2> frames;  // palm frames in world space after the last run
  float slump = 0.0f;
  eng::Vec3 slump_dir{0.0f};
  std::string mode;  // "", "silah", "sakak", "hedef", "ahize" or "c4"
  eng::Vec3 mode_target{0.0f};

  float& aim() { return weights[1]; }
  float& aim_l() { return weights[0]; }
  eng::Vec3& hand_target() { return targets[1]; }

  // Curls that are not exactly five values become five zeros.
  void set_hand(int side, float weight, const eng::Vec3& target, const eng::Vec3& fwd = eng::Vec3(0.0f),
                const eng::Vec3& up = eng::Vec3(0.0f), const eng::Vec3& pole = eng::Vec3(0.0f),
                const std::vector<float>& curl = {});
  // Binds a node (or none) to a hand: every run puts it at the palm frame times `offset`.
  void hold(int side, eng::Node3D* node, const eng::Transform3D& offset = eng::Transform3D());
  eng::Transform3D frame(int side) const;

  // The item of a kind ("silah", "c4", "ahize") relative to the palm frame; identity otherwise.
  static eng::Transform3D item_offset(const std::string& kind, int side = 1);
  // The palm frame that puts an item of `kind` at the world transform `item`.
  static eng::Transform3D hand_for_item(const eng::Transform3D& item, const std::string& kind, int side = 1);
  // The handset at the ear for a head point and the body's right and forward directions.
  static eng::Transform3D handset_at_head(const eng::Vec3& head, const eng::Vec3& right, const eng::Vec3& fwd);
  // The modifier of a character body, made on demand (a new one goes last under the skeleton).
  // Never one of a skeleton that is being freed: after a rebuild the new skeleton gets its own.
  static AimMod* of_body(eng::Node3D* body);
  // The rotation whose -z runs along `f` and whose y is the part of `a` orthogonal to it.
  static eng::Basis _basis(const eng::Vec3& f, const eng::Vec3& a);

  void _process_modification(eng::Skeleton3D& skel, double delta) override;

 private:
  int bone(eng::Skeleton3D& skel, const std::string& part);
  eng::Vec3 pos(eng::Skeleton3D& skel, int b) const;
  eng::Transform3D palm_frame(eng::Skeleton3D& skel, int side);
  void _arm(eng::Skeleton3D& skel, int side, float w);
  void _curl(eng::Skeleton3D& skel, int side, float w);
  void _slump(eng::Skeleton3D& skel);
  void _apply_mode(eng::Skeleton3D& skel);

  std::map<std::string, int> bones_;  // part name -> bone index, -1 when missing; looked up once
  eng::Vec3 item_pos_{0.0f};          // the smoothed hold-pose item, skeleton space
  eng::Quat item_rot_{1, 0, 0, 0};
  std::string item_kind_;
  std::uint64_t last_usec_ = 0;
};
