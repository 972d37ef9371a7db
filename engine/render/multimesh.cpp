/*
 * Packs each instance's transform, colour and custom data into one flat float array and hands it,
 * with the mesh, to the render gather. Setters write in place and bump the buffer's version, which
 * the cached bounds and the visible-prefix copy compare to tell whether they are stale. The
 * instance count has to be set first: setters ignore an index outside it and getters answer with a
 * default value.
 */
#include "engine/render/multimesh.h"

#include <cstring>

#include "engine/render/render_gather.h"

namespace eng {

// Resets every instance, even when the count stays the same, so transforms and colours must be
// written again afterwards. Custom data starts at zero, and a negative count is taken as 0.
void MultiMesh::set_instance_count(int n) {
  n = std::max(0, n);
  buffer_.count = n;
  buffer_.data.assign(std::size_t(n) * InstanceBuffer::kFloats, 0.0f);
  for (int i = 0; i < n; ++i) {
    float* p = at(i);
    p[0] = p[5] = p[10] = p[15] = 1.0f;  // identity
    p[16] = p[17] = p[18] = p[19] = 1.0f;  // white
  }
  ++buffer_.version;
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
  if (i < 0 || i >= buffer_.count) return;
  glm::mat4 m = t.to_mat4();
  // glm keeps the sixteen floats contiguous, column by column, so one copy fills floats 0 to 15 of
  // the instance; colour follows at 16 and custom data at 20.
  std::memcpy(at(i), &m[0][0], sizeof(float) * 16);
  ++buffer_.version;
}

Transform3D MultiMesh::get_instance_transform(int i) const {
  if (i < 0 || i >= buffer_.count) return {};
  glm::mat4 m;
  std::memcpy(&m[0][0], at(i), sizeof(float) * 16);
  return Transform3D::from_mat4(m);
}

void MultiMesh::set_instance_color(int i, const Color& c) {
  if (i < 0 || i >= buffer_.count) return;
  float* p = at(i) + 16;
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  ++buffer_.version;
}

Color MultiMesh::get_instance_color(int i) const {
  if (i < 0 || i >= buffer_.count) return {};
  const float* p = at(i) + 16;
  return {p[0], p[1], p[2], p[3]};
}

void MultiMesh::set_instance_custom_data(int i, const Vec4& v) {
  if (i < 0 || i >= buffer_.count) return;
  float* p = at(i) + 20;
  p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w;
  ++buffer_.version;
}

Vec4 MultiMesh::get_instance_custom_data(int i) const {
  if (i < 0 || i >= buffer_.count) return {};
  const float* p = at(i) + 20;
  return {p[0], p[1], p[2], p[3]};
}

// Recomputed when either version moved. Colour edits count too, since they bump the same buffer
// version. The bounds cover all instances, including those beyond visible_instance_count.
AABB MultiMesh::get_aabb() const {
  std::uint64_t mv = mesh ? mesh->version() : 0;
  if (aabb_version_ == buffer_.version && aabb_mesh_version_ == mv) return aabb_;
  aabb_ = AABB();
  if (mesh) {
    AABB local = mesh->get_aabb();
    for (int i = 0; i < buffer_.count; ++i) {
      AABB b = local.transformed(get_instance_transform(i));
      // The first box replaces the default one, which would otherwise be merged into the bounds.
      aabb_ = i == 0 ? b : aabb_.merge(b);
    }
  }
  aabb_version_ = buffer_.version;
  aabb_mesh_version_ = mv;
  return aabb_;
}

void MultiMeshInstance3D::_gather(RenderGather& g) {
  if (!multimesh || !multimesh->mesh || multimesh->get_instance_count() == 0) return;
  const InstanceBuffer* buf = &multimesh->buffer();
  int vis = multimesh->visible_instance_count;
  if (vis >= 0 && vis < buf->count) {
    // With 100 instances and a limit of 10, the first 10 strides are copied, and copied again only
    // after the limit or the buffer changes. A negative limit, or one at or above the count, uses
    // the full buffer directly.
    if (visible_.count != vis || visible_.version != buf->version) {
      visible_.data.assign(buf->data.begin(), buf->data.begin() + std::ptrdiff_t(vis) * InstanceBuffer::kFloats);
      visible_.count = vis;
      visible_.version = buf->version;
    }
    if (vis == 0) return;
    buf = &visible_;
  }
  std::vector<std::shared_ptr<Material>> mats;
  for (int i = 0; i < multimesh->mesh->get_surface_count(); ++i)
    mats.push_back(material_override ? material_override : multimesh->mesh->surface_get_material(i));
  g.add_mesh(this, multimesh->mesh, get_global_transform().to_mat4(), mats, buf);
}

}  // namespace eng
