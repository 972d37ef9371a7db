#pragma once
// A skeleton: named bones with parents, rest transforms and a pose (position, rotation, scale per
// bone, relative to the parent). Modifiers (children derived from SkeletonModifier3D) run every
// frame after the animation has posed the bones, in child order, each seeing the previous result.
// What modifiers write lasts until the next run only: each run starts again from the pose the
// animation (or any other code) gave the bones, so a modifier that adds a bend adds it once, not
// once more every frame, also on bones no clip drives and under a frozen player.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/node3d.h"

namespace eng {

class SkeletonModifier3D;

class Skeleton3D : public Node3D {
 public:
  Skeleton3D() : Node3D("Skeleton3D") {}
  explicit Skeleton3D(std::string name) : Node3D(std::move(name)) {}

  // Adds a bone (parent -1 for a root); returns its index. Names must be unique.
  int add_bone(const std::string& name, int parent = -1, const Transform3D& rest = Transform3D());
  int get_bone_count() const { return static_cast<int>(bones_.size()); }
  int find_bone(const std::string& name) const;
  const std::string& get_bone_name(int bone) const;
  int get_bone_parent(int bone) const;
  std::vector<int> get_bone_children(int bone) const;

  Transform3D get_bone_rest(int bone) const;
  void set_bone_rest(int bone, const Transform3D& rest);
  Transform3D get_bone_global_rest(int bone) const;

  Vec3 get_bone_pose_position(int bone) const;
  Quat get_bone_pose_rotation(int bone) const;
  Vec3 get_bone_pose_scale(int bone) const;
  void set_bone_pose_position(int bone, const Vec3& p);
  void set_bone_pose_rotation(int bone, const Quat& q);
  void set_bone_pose_scale(int bone, const Vec3& s);
  Transform3D get_bone_pose(int bone) const;
  void set_bone_pose(int bone, const Transform3D& pose);
  // Pose relative to the skeleton node.
  Transform3D get_bone_global_pose(int bone) const;
  // Sets a bone's local pose so that its skeleton-space pose becomes `global_pose`.
  void set_bone_global_pose(int bone, const Transform3D& global_pose);
  void reset_bone_pose(int bone);
  void reset_bone_poses();

  // Runs the active modifiers in child order; the scene tree calls it once per frame after
  // every node's process step, and the animation player after a seek. Bones not set since the
  // previous run first get back the pose they had before that run's modifiers.
  void run_modifiers(double delta);
  // Bumped when any pose changes; skinning caches on it.
  std::uint64_t pose_version() const { return pose_version_; }

  // After the modifiers ran (the final pose of this frame).
  Signal<> pose_updated;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  struct Bone {
    std::string name;
    int parent = -1;
    Transform3D rest;
    Vec3 pos{0};
    Quat rot{1, 0, 0, 0};
    Vec3 scale{1};
  };
  bool valid(int b) const { return b >= 0 && b < static_cast<int>(bones_.size()); }
  // A pose write: outside the modifiers it becomes the base the next run starts from.
  void touched(int b);
  void dirty() const;
  void update_globals() const;

  std::vector<Bone> bones_;
  // The pose before the last run's modifiers, and which bones were set since then.
  struct BasePose {
    Vec3 pos;
    Quat rot;
    Vec3 scale;
  };
  std::vector<BasePose> base_;
  std::vector<char> fresh_;
  bool has_base_ = false;
  bool in_modifiers_ = false;
  std::unordered_map<std::string, int> by_name_;
  mutable std::vector<Transform3D> global_;
  mutable bool globals_dirty_ = true;
  mutable std::uint64_t pose_version_ = 1;
  ConnectionId frame_conn_ = 0;
};

// A child of a skeleton that adjusts the pose after the animation.
class SkeletonModifier3D : public Node3D {
 public:
  SkeletonModifier3D() : Node3D("SkeletonModifier3D") {}
  void set_active(bool on) { active_ = on; }
  bool is_active() const { return active_; }
  Skeleton3D* get_skeleton() const { return dynamic_cast<Skeleton3D*>(get_parent()); }

  // Called with the skeleton already posed by the animation and the earlier modifiers.
  virtual void _process_modification(Skeleton3D& skeleton, double delta) = 0;

 private:
  bool active_ = true;
};

// Follows one bone's animated pose (head, hands, chest, hips).
class BoneAttachment3D : public Node3D {
 public:
  BoneAttachment3D() : Node3D("BoneAttachment3D") {}
  void set_bone_name(const std::string& name) { bone_name_ = name; bone_ = -1; }
  const std::string& get_bone_name() const { return bone_name_; }
  void set_bone_idx(int idx) { bone_ = idx; }
  int get_bone_idx() const { return bone_; }
  // Moves to the bone's current pose (also done automatically each time the skeleton updates).
  void follow();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  std::string bone_name_;
  int bone_ = -1;
  ConnectionId conn_ = 0;
  Ref<Skeleton3D> skel_;
};

}  // namespace eng
