/*
 * Holds a bone hierarchy posed by position, rotation and scale, lets modifiers adjust it, and
 * moves attached nodes along with bones. Pose setters only mark the skeleton-space transforms
 * stale; the next query rebuilds them all in one pass. A modifier run restores what the previous
 * run changed, saves the pose, calls the active modifiers and then emits pose_updated. Attachments
 * listen to that signal, so they see the pose after the modifiers.
 */
#include "engine/anim/skeleton.h"

#include "engine/core/tree.h"

namespace eng {

namespace {
const std::string kEmpty;
Transform3D compose(const Vec3& p, const Quat& r, const Vec3& s) {
  return {glm::mat3_cast(r) * basis_from_scale(s), p};
}
}  // namespace

// Returns -1 and adds nothing for an empty or repeated name. A parent index that does not exist
// yet turns the bone into a root: with three bones, parent 3 becomes -1. The new bone starts in
// its rest pose.
int Skeleton3D::add_bone(const std::string& name, int parent, const Transform3D& rest) {
  if (name.empty() || by_name_.count(name)) return -1;
  if (parent >= static_cast<int>(bones_.size())) parent = -1;
  Bone b;
  b.name = name;
  b.parent = parent;
  b.rest = rest;
  b.pos = rest.origin;
  b.rot = basis_to_quat(rest.basis);
  b.scale = basis_get_scale(rest.basis);
  bones_.push_back(b);
  int idx = static_cast<int>(bones_.size()) - 1;
  by_name_[name] = idx;
  dirty();
  return idx;
}

int Skeleton3D::find_bone(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? -1 : it->second;
}

const std::string& Skeleton3D::get_bone_name(int b) const { return valid(b) ? bones_[b].name : kEmpty; }
int Skeleton3D::get_bone_parent(int b) const { return valid(b) ? bones_[b].parent : -1; }

std::vector<int> Skeleton3D::get_bone_children(int bone) const {
  std::vector<int> out;
  for (int i = 0; i < get_bone_count(); ++i)
    if (bones_[i].parent == bone) out.push_back(i);
  return out;
}

Transform3D Skeleton3D::get_bone_rest(int b) const { return valid(b) ? bones_[b].rest : Transform3D(); }
void Skeleton3D::set_bone_rest(int b, const Transform3D& rest) {
  if (!valid(b)) return;
  bones_[b].rest = rest;
  dirty();
}

Transform3D Skeleton3D::get_bone_global_rest(int b) const {
  if (!valid(b)) return {};
  Transform3D t = bones_[b].rest;
  // Each ancestor multiplies from the left, carrying the transform one level up until it is
  // relative to the skeleton.
  for (int p = bones_[b].parent; p >= 0; p = bones_[p].parent) t = bones_[p].rest * t;
  return t;
}

Vec3 Skeleton3D::get_bone_pose_position(int b) const { return valid(b) ? bones_[b].pos : Vec3(0); }
Quat Skeleton3D::get_bone_pose_rotation(int b) const { return valid(b) ? bones_[b].rot : Quat(1, 0, 0, 0); }
Vec3 Skeleton3D::get_bone_pose_scale(int b) const { return valid(b) ? bones_[b].scale : Vec3(1); }

void Skeleton3D::set_bone_pose_position(int b, const Vec3& p) {
  if (!valid(b)) return;
  bones_[b].pos = p;
  touched(b);
  dirty();
}
void Skeleton3D::set_bone_pose_rotation(int b, const Quat& q) {
  if (!valid(b)) return;
  // The matrix conversion in compose expects a unit quaternion; another length would distort the
  // basis.
  bones_[b].rot = glm::normalize(q);
  touched(b);
  dirty();
}
void Skeleton3D::set_bone_pose_scale(int b, const Vec3& s) {
  if (!valid(b)) return;
  bones_[b].scale = s;
  touched(b);
  dirty();
}

Transform3D Skeleton3D::get_bone_pose(int b) const {
  if (!valid(b)) return {};
  return compose(bones_[b].pos, bones_[b].rot, bones_[b].scale);
}

void Skeleton3D::set_bone_pose(int b, const Transform3D& pose) {
  if (!valid(b)) return;
  bones_[b].pos = pose.origin;
  bones_[b].rot = basis_to_quat(pose.basis);
  bones_[b].scale = basis_get_scale(pose.basis);
  touched(b);
  dirty();
}

// Const because it only refreshes mutable caches. One changed bone causes a rebuild of the whole
// array.
void Skeleton3D::update_globals() const {
  if (!globals_dirty_) return;
  global_.resize(bones_.size());
  // Parents come before children (add_bone only accepts existing parents).
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    Transform3D local = compose(bones_[i].pos, bones_[i].rot, bones_[i].scale);
    int p = bones_[i].parent;
    global_[i] = p >= 0 ? global_[p] * local : local;
  }
  globals_dirty_ = false;
}

Transform3D Skeleton3D::get_bone_global_pose(int b) const {
  if (!valid(b)) return {};
  update_globals();
  return global_[b];
}

void Skeleton3D::set_bone_global_pose(int b, const Transform3D& g) {
  if (!valid(b)) return;
  int p = bones_[b].parent;
  // Takes the parent's transform out of the target. With an unrotated, unscaled parent at x = 2
  // and a target at x = 5, the local position is x = 3.
  set_bone_pose(b, p >= 0 ? get_bone_global_pose(p).affine_inverse() * g : g);
}

void Skeleton3D::reset_bone_pose(int b) {
  if (!valid(b)) return;
  set_bone_pose(b, bones_[b].rest);
}

void Skeleton3D::reset_bone_poses() {
  for (int i = 0; i < get_bone_count(); ++i) reset_bone_pose(i);
}

// The flag refreshes the global transforms here, while the version tells outside caches that
// something moved; a change to a bone has to reach both.
void Skeleton3D::dirty() const {
  globals_dirty_ = true;
  ++pose_version_;
}

void Skeleton3D::touched(int b) {
  // Writes by modifiers are not recorded, which is why the next run can undo them.
  if (in_modifiers_) return;
  // Bones without a flag yet count as freshly set, so no old base overwrites them.
  if (fresh_.size() < bones_.size()) fresh_.resize(bones_.size(), 1);
  fresh_[std::size_t(b)] = 1;
}

void Skeleton3D::run_modifiers(double delta) {
  const std::size_t n = bones_.size();
  if (has_base_) {
    // Undo the previous run's modifications where nothing has set the bone since.
    fresh_.resize(n, 1);
    for (std::size_t i = 0; i < n && i < base_.size(); ++i) {
      // A bone set since the last run keeps its new pose. One left at 15 degrees by a modifier,
      // from a base of 10, goes back to 10.
      if (fresh_[i]) continue;
      Bone& b = bones_[i];
      b.pos = base_[i].pos;
      b.rot = base_[i].rot;
      b.scale = base_[i].scale;
    }
    dirty();
    has_base_ = false;
  }
  // Collected before any modifier runs, so a change to the child list cannot disturb the loop;
  // each handle is checked again before its call.
  std::vector<Ref<SkeletonModifier3D>> active;
  for (Node* c : get_children()) {
    auto* m = dynamic_cast<SkeletonModifier3D*>(c);
    if (m && m->is_active() && m->can_process()) active.emplace_back(m);
  }
  if (!active.empty()) {
    base_.resize(n);
    for (std::size_t i = 0; i < n; ++i) base_[i] = {bones_[i].pos, bones_[i].rot, bones_[i].scale};
    // Cleared after the base is saved, so only writes after this run count as new.
    fresh_.assign(n, 0);
    has_base_ = true;
    in_modifiers_ = true;
    for (auto& m : active)
      if (SkeletonModifier3D* live = m.get()) live->_process_modification(*this, delta);
    in_modifiers_ = false;
  }
  // Emitted without active modifiers too, as attachments must also follow plain animation.
  pose_updated.emit();
}

void Skeleton3D::_enter_tree() {
  // After every node's process step, so the animation of this frame is already applied.
  frame_conn_ = get_tree()->process_frame.connect(this, [this](double dt) {
    if (can_process()) run_modifiers(dt);
  });
}

void Skeleton3D::_exit_tree() {
  if (get_tree()) get_tree()->process_frame.disconnect(frame_conn_);
}

void BoneAttachment3D::follow() {
  Skeleton3D* s = skel_.get();
  if (!s) return;
  // The name is looked up once and the index kept. While the bone is missing, each further update
  // tries again.
  if (bone_ < 0) bone_ = s->find_bone(bone_name_);
  if (bone_ < 0) return;
  set_transform(s->get_bone_global_pose(bone_));
}

void BoneAttachment3D::_enter_tree() {
  // Only a direct child of a skeleton follows; under another parent the handle stays empty and
  // follow() does nothing.
  skel_ = dynamic_cast<Skeleton3D*>(get_parent());
  if (Skeleton3D* s = skel_.get()) {
    conn_ = s->pose_updated.connect(this, [this] { follow(); });
    // Places the node at once instead of leaving it at its old transform until the next update.
    follow();
  }
}

void BoneAttachment3D::_exit_tree() {
  if (Skeleton3D* s = skel_.get()) s->pose_updated.disconnect(conn_);
  skel_.reset();
}

}  // namespace eng
