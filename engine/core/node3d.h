#pragma once
// A node with a 3D transform relative to its parent. Position, rotation (Euler YXZ) and scale are
// views of one local transform; the global transform composes the chain of Node3D ancestors.
#include "engine/core/node.h"
#include "engine/core/transform.h"

namespace eng {

class Node3D : public Node {
 public:
  Node3D() { node3d_ = true; }
  explicit Node3D(std::string name) : Node(std::move(name)) { node3d_ = true; }

  const Transform3D& get_transform() const { return local_; }
  void set_transform(const Transform3D& t);
  Transform3D get_global_transform() const;
  void set_global_transform(const Transform3D& t);

  Vec3 get_position() const { return local_.origin; }
  void set_position(const Vec3& p);
  Vec3 get_global_position() const { return get_global_transform().origin; }
  void set_global_position(const Vec3& p);
  Vec3 get_rotation() const;
  void set_rotation(const Vec3& euler);
  Vec3 get_rotation_degrees() const;
  void set_rotation_degrees(const Vec3& deg);
  Vec3 get_scale() const;
  void set_scale(const Vec3& s);
  const Basis& get_basis() const { return local_.basis; }
  void set_basis(const Basis& b);
  Quat get_quaternion() const;
  void set_quaternion(const Quat& q);

  // Turns -Z towards `target` (global), keeping the position.
  void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
  void look_at_from_position(const Vec3& pos, const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
  void translate(const Vec3& offset);
  void rotate_y(float angle);
  void rotate_x(float angle);
  void rotate_object_local(const Vec3& axis, float angle);
  Vec3 to_local(const Vec3& global) const;
  Vec3 to_global(const Vec3& local) const;

  bool is_visible() const { return visible_; }
  unsigned render_role() const override { return visible_ ? 0u : HIDDEN_3D; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible only when it and every Node3D ancestor is.
  bool is_visible_in_tree() const;

  // Bumped when this node's global transform may have changed; renderers and physics cache on it.
  std::uint64_t transform_version() const;

  Signal<> visibility_changed;

 protected:
  // Called after the local transform changed.
  virtual void _transform_changed() {}

 private:
  void touch();
  Node3D* parent3d() const;

  Transform3D local_;
  bool visible_ = true;
  std::uint64_t version_ = 1;
};

}  // namespace eng
