// The root scene's half of the world kit: boxes, props placed by their bounds, invisible
// colliders and discs. Every room builder reaches them through its world field.
#include <array>
#include <cmath>
#include <map>

#include "engine/anim/model_import.h"
#include "engine/core/math_constants.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/physics/collision_object.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/shape.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/visual_instance.h"
#include "scripts/core/main.h"

namespace {

// The body gets no position of its own, so it sits at the parent's origin and follows the parent's
// transform.
void add_box_collider(eng::Node* parent, const eng::Vec3& size) {
  auto* body = parent->make_child<eng::StaticBody3D>();
  body->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(size));
}

}  // namespace

eng::MeshInstance3D* Main::box(const eng::Vec3& size, const eng::Vec3& pos, MaterialPtr mat, bool collide,
                               eng::Node* parent) {
  if (!parent) parent = this;
  // Boxes of one size share their mesh, so the renderer can draw repeats in one instanced call.
  static std::map<std::array<float, 3>, std::weak_ptr<eng::BoxMesh>> shared;
  // The map holds weak pointers, so it does not keep a mesh alive. Once the last box of a size is
  // gone, lock() returns null and the slot is refilled. Sizes must match exactly to share.
  auto& slot = shared[{size.x, size.y, size.z}];
  std::shared_ptr<eng::BoxMesh> mesh = slot.lock();
  if (!mesh) {
    mesh = std::make_shared<eng::BoxMesh>();
    mesh->set_size(size);
    slot = mesh;
  }
  auto* mi = parent->make_child<eng::MeshInstance3D>("Kutu");
  mi->set_mesh(mesh);
  // The material goes on the instance because the mesh is shared; setting it on the mesh would
  // affect other boxes of the same size.
  mi->material_override = std::move(mat);
  mi->set_position(pos);
  if (collide) add_box_collider(mi, size);
  return mi;
}

// Places a prop by its measured bounds, centred on pos in x and z. With top_y as NaN, the prop's
// underside rests at pos.y; otherwise its top is at top_y and pos.y is ignored. The returned
// holder carries position and yaw, while the child prop carries scale and the centring offset.
eng::Node3D* Main::model(const std::string& id, const eng::Vec3& pos, float yaw, float scale, float top_y,
                         eng::Node* parent) {
  if (!parent) parent = this;
  auto* holder = parent->make_child<eng::Node3D>(id);
  holder->set_position(std::isnan(top_y) ? pos : eng::Vec3(pos.x, top_y, pos.z));
  holder->set_rotation(eng::Vec3(0, yaw, 0));
  const std::string rel = "assets/models/" + id + "/" + id + ".gltf";
  auto file = eng::paths::resolve(rel);
  if (!file || !eng::paths::file_exists(*file)) {
    ENG_WARN("world kit: prop {} is missing ({})", id, rel);
    // A missing file still yields the holder, placed but empty, so callers get a node rather than
    // null.
    return holder;
  }
  std::unique_ptr<eng::Node3D> prop = eng::instantiate_model(*file);
  if (!prop) return holder;  // the importer has said why
  // Scale has to be set before the bounds are measured, or the offset below would be worked out
  // for the unscaled size.
  prop->set_scale(eng::Vec3(scale));
  auto* p = holder->add_child(std::move(prop));
  // Measuring relative to the holder cancels its position and yaw, so the offset is in the same
  // space as the prop's own position.
  const eng::AABB b = _bounds(p, holder);
  const eng::Vec3 c = b.get_center();
  const float y = std::isnan(top_y) ? b.position.y : b.end().y;
  // If the bounds run from y 0.2 to 1.2, the prop moves down by 0.2 to stand on the holder's
  // origin, or by 1.2 to hang its top there.
  p->set_position(p->get_position() - eng::Vec3(c.x, y, c.z));
  return holder;
}

// Merges the boxes of all meshes at or below n, expressed in the space of rel, or in world space
// when rel is null. A null n or a subtree without meshes returns a default AABB.
eng::AABB Main::_bounds(eng::Node* n, eng::Node3D* rel) const {
  eng::AABB out;
  bool any = false;
  if (!n) return out;
  const eng::Transform3D to_rel = rel ? rel->get_global_transform().affine_inverse() : eng::Transform3D();
  std::vector<eng::Node*> stack{n};
  while (!stack.empty()) {
    eng::Node* c = stack.back();
    stack.pop_back();
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(c); mi && mi->get_mesh()) {
      const eng::AABB box = mi->get_aabb().transformed(to_rel * mi->get_global_transform());
      // The first box replaces the default one instead of merging with it, so the default box
      // never counts towards the result.
      out = any ? out.merge(box) : box;
      any = true;
    }
    for (eng::Node* g : c->get_children()) stack.push_back(g);
  }
  return out;
}

// Only a body and its shape are created, with no mesh, so nothing is drawn. Position and yaw are
// relative to the parent.
void Main::solid(const eng::Vec3& size, const eng::Vec3& pos, float yaw, eng::Node* parent) {
  if (!parent) parent = this;
  auto* body = parent->make_child<eng::StaticBody3D>();
  body->set_name("Engel");
  body->set_position(pos);
  body->set_rotation(eng::Vec3(0, yaw, 0));
  body->make_child<eng::CollisionShape3D>(std::make_shared<eng::BoxShape3D>(size));
}

eng::MeshInstance3D* Main::_disc(eng::Node* parent, const eng::Vec3& pos, float radius, float depth, MaterialPtr mat) {
  if (!parent) parent = this;
  auto mesh = eng::cylinder_mesh(radius, radius, depth, 24);
  auto* mi = parent->make_child<eng::MeshInstance3D>("Disk");
  mi->set_mesh(mesh);
  mi->material_override = std::move(mat);
  mi->set_position(pos);
  // A quarter turn about X carries the mesh's own Y axis onto the parent's Z axis.
  mi->set_rotation(eng::Vec3(eng::PI<float> / 2, 0, 0));
  return mi;
}
