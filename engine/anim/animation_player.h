#pragma once
// Animation libraries and the animation player. Clips are addressed as "<library>/<clip>"
// ("vl/idle"); the default library has the empty name and its clips are addressed bare.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/skeleton.h"

namespace eng {

class AnimationLibrary {
 public:
  void add_animation(const std::string& name, std::shared_ptr<Animation> clip);
  std::shared_ptr<Animation> get_animation(const std::string& name) const;
  bool has_animation(const std::string& name) const { return clips_.count(name) != 0; }
  void remove_animation(const std::string& name) { clips_.erase(name); }
  std::vector<std::string> get_animation_list() const;

 private:
  std::map<std::string, std::shared_ptr<Animation>> clips_;
};

class AnimationPlayer : public Node {
 public:
  AnimationPlayer() : Node("AnimationPlayer") {}

  void add_animation_library(const std::string& name, std::shared_ptr<AnimationLibrary> lib);
  std::shared_ptr<AnimationLibrary> get_animation_library(const std::string& name) const;
  bool has_animation(const std::string& name) const { return static_cast<bool>(get_animation(name)); }
  std::shared_ptr<Animation> get_animation(const std::string& name) const;
  // Every clip as it is addressed: the default library's bare, the others as "<library>/<clip>";
  // libraries in name order, clips in name order within each.
  std::vector<std::string> get_animation_list() const;

  // Plays a clip, cross-fading from the current pose over `custom_blend` seconds (the default
  // blend time when negative).
  void play(const std::string& name, double custom_blend = -1.0, double custom_speed = 1.0);
  void stop(bool keep_state = true);
  bool is_playing() const { return playing_; }
  const std::string& get_current_animation() const { return current_name_; }
  double get_current_animation_position() const { return time_; }
  double get_current_animation_length() const;
  // Jumps within the current clip; with `update` the pose is applied (and modifiers run) at once.
  void seek(double seconds, bool update = false);
  void set_speed_scale(double s) { speed_scale_ = s; }
  double get_speed_scale() const { return speed_scale_; }
  void set_default_blend_time(double s) { default_blend_ = s; }
  // An inactive player neither advances nor applies: the last pose stays, is_playing() is unchanged.
  void set_active(bool on) { active_ = on; }
  bool is_active() const { return active_; }
  // Tracks resolve from this node (default: the parent).
  void set_root_node(const std::string& path) { root_path_ = path; bindings_.clear(); }

  // Advances by delta and applies (the player does this itself every process frame).
  void advance(double delta);

  Signal<std::string> animation_finished;
  Signal<std::string> animation_started;
  // After the clip's pose was written, before the skeleton's modifiers run.
  Signal<> mixer_applied;

 protected:
  void _process(double delta) override;

 private:
  struct Target {
    Ref<Skeleton3D> skel;
    Ref<Node3D> node;
    int bone = -1;
  };
  const std::vector<Target>& bind(const std::shared_ptr<Animation>& clip);
  void apply();

  std::map<std::string, std::shared_ptr<AnimationLibrary>> libraries_;
  struct Binding {
    std::weak_ptr<Animation> clip;  // a freed clip's address may come back for another one
    std::vector<Target> targets;
  };
  std::unordered_map<const Animation*, Binding> bindings_;
  std::shared_ptr<Animation> current_;
  std::string current_name_;
  double time_ = 0, speed_ = 1, speed_scale_ = 1;
  std::shared_ptr<Animation> from_;
  double from_time_ = 0, blend_left_ = 0, blend_total_ = 0;
  double default_blend_ = 0;
  bool playing_ = false;
  bool active_ = true;
  std::string root_path_ = "..";
};

// Skinning on the CPU: the matrix that moves a bind-pose vertex with `bone`
// (skeleton global pose times the inverse bind).
struct SkinBind {
  std::string bone_name;
  Transform3D inverse_bind;
};

// An ordered list of named binds. Vertex bone slots index the binds, and the binds name their
// bones, so one skin serves any skeleton with those bone names. A bind's transform ("bind pose")
// takes mesh-space points into the bone's space; the origin of its inverse is the joint's place.
class Skin {
 public:
  static std::shared_ptr<Skin> create() { return std::make_shared<Skin>(); }
  void add_bind(const std::string& bone_name, const Transform3D& inverse_bind) {
    binds_.push_back({bone_name, inverse_bind});
  }
  int get_bind_count() const { return static_cast<int>(binds_.size()); }
  const SkinBind& get_bind(int i) const { return binds_[i]; }
  const std::vector<SkinBind>& binds() const { return binds_; }
  // Out-of-range indices give an empty name and the identity.
  const std::string& get_bind_name(int i) const;
  Transform3D get_bind_pose(int i) const;
  void set_bind_name(int i, const std::string& bone_name);
  void set_bind_pose(int i, const Transform3D& inverse_bind);
  // The first bind of `bone_name`, or -1.
  int find_bind(const std::string& bone_name) const;
  void clear_binds() { binds_.clear(); }
  std::shared_ptr<Skin> duplicate() const { return std::make_shared<Skin>(*this); }
  // Bind index → bone index of `skel`, by bone name (-1 when the skeleton lacks it).
  std::vector<int> resolve(const Skeleton3D& skel) const;
  // One matrix per bind for the skeleton's current pose.
  std::vector<Transform3D> skinning_matrices(const Skeleton3D& skel) const;

 private:
  std::vector<SkinBind> binds_;
};

// Moves a point by up to 8 weighted binds (weights are normalised).
Vec3 skin_point(const Vec3& p, const std::vector<Transform3D>& matrices, const int* binds, const float* weights,
                int count);

}  // namespace eng
