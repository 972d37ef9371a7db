/*
 * Stores one transform per node, relative to the nearest 3D ancestor, and computes global values
 * on request by walking up the parent chain. Nothing global is cached here, so moving a parent
 * needs no update of its children. Setters that change the transform end in touch(), which raises
 * the version and calls the subclass hook.
 */
#include "engine/core/node3d.h"

#include <glm/gtc/matrix_transform.hpp>

namespace eng {

// Nodes that are not 3D are skipped, so a plain node between two 3D ones does not break the
// transform chain.
Node3D* Node3D::parent3d() const {
  for (Node* p = get_parent(); p; p = p->get_parent())
    if (p->is_node3d()) return static_cast<Node3D*>(p);
  return nullptr;
}

void Node3D::touch() {
  ++version_;
  _transform_changed();
}

void Node3D::set_transform(const Transform3D& t) {
  local_ = t;
  touch();
}

Transform3D Node3D::get_global_transform() const {
  Node3D* p = parent3d();
  return p ? p->get_global_transform() * local_ : local_;
}

// Solves parent * local = t for local, so a later get_global_transform gives `t` back, up to
// rounding.
void Node3D::set_global_transform(const Transform3D& t) {
  Node3D* p = parent3d();
  set_transform(p ? p->get_global_transform().affine_inverse() * t : t);
}

void Node3D::set_position(const Vec3& pos) {
  local_.origin = pos;
  touch();
}

void Node3D::set_global_position(const Vec3& pos) {
  Transform3D g = get_global_transform();
  g.origin = pos;
  set_global_transform(g);
}

Vec3 Node3D::get_rotation() const { return basis_to_euler(local_.basis); }

void Node3D::set_rotation(const Vec3& euler) {
  // The basis is rotation times scale. The old scale is read from it before the assignment
  // replaces it.
  local_.basis = basis_from_euler(euler) * basis_from_scale(get_scale());
  touch();
}

Vec3 Node3D::get_rotation_degrees() const { return glm::degrees(get_rotation()); }
void Node3D::set_rotation_degrees(const Vec3& deg) { set_rotation(glm::radians(deg)); }

Vec3 Node3D::get_scale() const { return basis_get_scale(local_.basis); }

void Node3D::set_scale(const Vec3& s) {
  // Orthonormalizing strips the old scale first, so repeated calls set the scale rather than
  // multiply it.
  local_.basis = basis_orthonormalized(local_.basis) * basis_from_scale(s);
  touch();
}

void Node3D::set_basis(const Basis& b) {
  local_.basis = b;
  touch();
}

Quat Node3D::get_quaternion() const { return basis_to_quat(local_.basis); }

void Node3D::set_quaternion(const Quat& q) {
  local_.basis = glm::mat3_cast(glm::normalize(q)) * basis_from_scale(get_scale());
  touch();
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
  Transform3D g = get_global_transform();
  // The basis is replaced as a whole, so the global scale is saved here and multiplied back in.
  Vec3 s = basis_get_scale(g.basis);
  Transform3D t = Transform3D::looking_at(g.origin, target, up);
  t.basis = t.basis * basis_from_scale(s);
  set_global_transform(t);
}

void Node3D::look_at_from_position(const Vec3& pos, const Vec3& target, const Vec3& up) {
  set_global_position(pos);
  look_at(target, up);
}

// The offset is along the node's own axes and is scaled too: at scale 2 without rotation, (1, 0,
// 0) moves it 2 units in its parent's space.
void Node3D::translate(const Vec3& offset) {
  local_.origin += local_.basis * offset;
  touch();
}

// Multiplying from the left turns about the parent's Y axis; rotate_object_local multiplies from
// the right and turns about the node's own axis. The position is unchanged.
void Node3D::rotate_y(float angle) {
  local_.basis = basis_from_axis_angle(Vec3(0, 1, 0), angle) * local_.basis;
  local_.origin = local_.origin;
  touch();
}

void Node3D::rotate_x(float angle) {
  local_.basis = basis_from_axis_angle(Vec3(1, 0, 0), angle) * local_.basis;
  touch();
}

void Node3D::rotate_object_local(const Vec3& axis, float angle) {
  local_.basis = local_.basis * basis_from_axis_angle(axis, angle);
  touch();
}

Vec3 Node3D::to_local(const Vec3& global) const { return get_global_transform().affine_inverse().xform(global); }
Vec3 Node3D::to_global(const Vec3& local) const { return get_global_transform().xform(local); }

void Node3D::set_visible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  // Visibility counts as a version change too, but _transform_changed is not called for it.
  ++version_;
  visibility_changed.emit();
}

bool Node3D::is_visible_in_tree() const {
  if (!visible_) return false;
  Node3D* p = parent3d();
  return p ? p->is_visible_in_tree() : true;
}

// Sums the counters up the 3D chain, so under a fixed chain of ancestors the value changes
// whenever this node or any of them does. With versions 3, 5 and 2 it is 10.
std::uint64_t Node3D::transform_version() const {
  Node3D* p = parent3d();
  return version_ + (p ? p->transform_version() : 0);
}

}  // namespace eng
