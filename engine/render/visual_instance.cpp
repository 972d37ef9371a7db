/*
 * Keeps the per-instance choices that decide what is drawn: layer bits, distance hiding and a
 * material for each surface. Materials are resolved anew at each gather, so a changed override
 * needs no further notice.
 */
#include "engine/render/visual_instance.h"

#include "engine/render/render_gather.h"

namespace eng {

// Layer 3 maps to 1 << 2 = 4. Layers outside 1 to 20 are ignored.
void VisualInstance3D::set_layer_mask_value(int layer, bool on) {
  if (layer < 1 || layer > 20) return;
  std::uint32_t bit = 1u << (layer - 1);
  layers_ = on ? (layers_ | bit) : (layers_ & ~bit);
}

bool VisualInstance3D::get_layer_mask_value(int layer) const {
  return layer >= 1 && layer <= 20 && (layers_ & (1u << (layer - 1)));
}

// With begin 10, margin 2, the instance appears from 12 and hides below 10. With end 50, margin 5,
// it shows up to 50 and hides beyond 55. In between, range_shown_ keeps its last value.
bool GeometryInstance3D::visibility_range_allows(float d) {
  bool has_begin = visibility_range_begin > 0, has_end = visibility_range_end > 0;
  if (!has_begin && !has_end) return true;
  // Inside the margins the previous answer holds.
  bool inside_strict = (!has_begin || d >= visibility_range_begin + visibility_range_begin_margin) &&
                       (!has_end || d <= visibility_range_end);
  bool outside_strict = (has_begin && d < visibility_range_begin) ||
                        (has_end && d > visibility_range_end + visibility_range_end_margin);
  if (inside_strict) range_shown_ = true;
  else if (outside_strict) range_shown_ = false;
  return range_shown_;
}

void MeshInstance3D::set_mesh(std::shared_ptr<Mesh> m) {
  mesh_ = std::move(m);
  // Overrides of surfaces both meshes have carry over by index; those past the new count are
  // dropped, and a null mesh drops them all.
  overrides_.resize(mesh_ ? std::size_t(mesh_->get_surface_count()) : 0);
}

void MeshInstance3D::set_surface_override_material(int surface, std::shared_ptr<Material> m) {
  if (surface < 0) return;
  if (std::size_t(surface) >= overrides_.size()) overrides_.resize(std::size_t(surface) + 1);
  overrides_[std::size_t(surface)] = std::move(m);
}

std::shared_ptr<Material> MeshInstance3D::get_surface_override_material(int surface) const {
  if (surface < 0 || std::size_t(surface) >= overrides_.size()) return nullptr;
  return overrides_[std::size_t(surface)];
}

std::shared_ptr<Material> MeshInstance3D::get_active_material(int surface) const {
  if (material_override) return material_override;
  if (auto m = get_surface_override_material(surface)) return m;
  return mesh_ ? mesh_->surface_get_material(surface) : nullptr;
}

void MeshInstance3D::_gather(RenderGather& g) {
  if (!mesh_) return;
  std::vector<std::shared_ptr<Material>> mats;
  int n = mesh_->get_surface_count();
  // Index i in mats must stay surface i, so null materials are pushed too.
  for (int i = 0; i < n; ++i) mats.push_back(get_active_material(i));
  g.add_mesh(this, mesh_, get_global_transform().to_mat4(), mats);
}

}  // namespace eng
