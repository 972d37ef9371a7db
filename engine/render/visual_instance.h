#pragma once
// Nodes that put something on screen. Each holds CPU data only; the renderer walks the tree and
// asks each one for its draws (_gather), so nodes and meshes work without a GL context.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/render/aabb.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_role.h"

namespace eng {

struct SkinPose;

class RenderGather;

// 20 render layers; bit 0 is layer 1.
constexpr std::uint32_t kAllLayers = 0xFFFFF;

class VisualInstance3D : public Node3D {
 public:
  using Node3D::Node3D;
  unsigned render_role() const override { return Node3D::render_role() | render_role::VISUAL; }
  std::uint32_t get_layer_mask() const { return layers_; }
  void set_layer_mask(std::uint32_t m) { layers_ = m & kAllLayers; }
  // `layer` counts from 1 to 20.
  void set_layer_mask_value(int layer, bool on);
  bool get_layer_mask_value(int layer) const;
  // Local bounds.
  virtual AABB get_aabb() const { return {}; }
  AABB get_global_aabb() const { return get_aabb().transformed(get_global_transform()); }
  // Adds what this node draws this frame (called only when visible in the tree).
  virtual void _gather(RenderGather& g) {}

 private:
  std::uint32_t layers_ = 1;
};

enum class ShadowCasting { OFF, ON, DOUBLE_SIDED, SHADOWS_ONLY };

// Per-instance values for data a whole list of instances shares (multi-mesh, particles). One
// instance is 28 floats: a column-major 4x4 transform, colour, custom data and (particles) the
// velocity with the particle index.
struct InstanceBuffer {
  static constexpr int kFloats = 28;
  std::vector<float> data;
  // Optional: each copy's own lights, four words a copy (see the renderer's light block).
  std::vector<std::uint32_t> lights;
  int count = 0;
  std::uint64_t version = 0;
  mutable std::shared_ptr<void> gpu;
  mutable std::uint64_t gpu_version = 0;
  // Copies of one skinned surface: each copy's pose (as many as copies; empty for unskinned
  // copies), and the back end's upload of them.
  std::vector<const SkinPose*> skins;
  mutable std::shared_ptr<void> skin_gpu;
  mutable std::uint64_t skin_gpu_version = 0;
};

class GeometryInstance3D : public VisualInstance3D {
 public:
  using VisualInstance3D::VisualInstance3D;

  std::shared_ptr<Material> material_override;
  std::shared_ptr<Material> material_overlay;
  ShadowCasting cast_shadow = ShadowCasting::ON;
  // 0 opaque .. 1 invisible; above 0 the instance draws as transparent.
  float transparency = 0.0f;
  float extra_cull_margin = 0.0f;
  // Distance hiding: shown between begin and end (end 0 = no limit). Margins give hysteresis so
  // an instance at the border does not flicker.
  float visibility_range_begin = 0, visibility_range_begin_margin = 0;
  float visibility_range_end = 0, visibility_range_end_margin = 0;
  bool ignore_occlusion_culling = false;
  float lod_bias = 1.0f;

  void set_instance_shader_parameter(const std::string& name, ShaderValue v) { instance_params_[name] = std::move(v); }
  const std::map<std::string, ShaderValue>& instance_shader_parameters() const { return instance_params_; }

  // Applies the visibility range with hysteresis; the renderer calls it with the camera distance.
  bool visibility_range_allows(float distance);

 private:
  std::map<std::string, ShaderValue> instance_params_;
  bool range_shown_ = true;
};

class MeshInstance3D : public GeometryInstance3D {
 public:
  using GeometryInstance3D::GeometryInstance3D;
  void set_mesh(std::shared_ptr<Mesh> m);
  const std::shared_ptr<Mesh>& get_mesh() const { return mesh_; }
  // Overrides one surface's material (null clears the override).
  void set_surface_override_material(int surface, std::shared_ptr<Material> m);
  std::shared_ptr<Material> get_surface_override_material(int surface) const;
  // What the renderer uses: override material, else surface override, else the mesh's.
  std::shared_ptr<Material> get_active_material(int surface) const;
  int get_surface_override_material_count() const { return int(overrides_.size()); }

  AABB get_aabb() const override { return mesh_ ? mesh_->get_aabb() : AABB(); }
  void _gather(RenderGather& g) override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<std::shared_ptr<Material>> overrides_;
};

// Hidden by the occlusion pass when one exists; accepted and ignored here.
class OccluderInstance3D : public Node3D {
 public:
  using Node3D::Node3D;
  Vec3 box_size{1, 1, 1};
};

}  // namespace eng
