#pragma once
// Many copies of one mesh in one draw, each with its own transform, colour and custom data.
#include "engine/render/visual_instance.h"

namespace eng {

class MultiMesh {
 public:
  static std::shared_ptr<MultiMesh> create() { return std::make_shared<MultiMesh>(); }
  std::shared_ptr<Mesh> mesh;
  bool use_colors = false;
  bool use_custom_data = false;

  void set_instance_count(int n);
  int get_instance_count() const { return buffer_.count; }
  // -1 draws all.
  int visible_instance_count = -1;
  void set_instance_transform(int i, const Transform3D& t);
  Transform3D get_instance_transform(int i) const;
  void set_instance_color(int i, const Color& c);
  Color get_instance_color(int i) const;
  void set_instance_custom_data(int i, const Vec4& v);
  Vec4 get_instance_custom_data(int i) const;
  // Bounds of every instance's copy of the mesh, in the multi-mesh's space.
  AABB get_aabb() const;
  const InstanceBuffer& buffer() const { return buffer_; }

 private:
  float* at(int i) { return &buffer_.data[std::size_t(i) * InstanceBuffer::kFloats]; }
  const float* at(int i) const { return &buffer_.data[std::size_t(i) * InstanceBuffer::kFloats]; }
  InstanceBuffer buffer_;
  mutable AABB aabb_;
  mutable std::uint64_t aabb_version_ = 0;
  mutable std::uint64_t aabb_mesh_version_ = 0;
};

class MultiMeshInstance3D : public GeometryInstance3D {
 public:
  using GeometryInstance3D::GeometryInstance3D;
  std::shared_ptr<MultiMesh> multimesh;
  AABB get_aabb() const override { return multimesh ? multimesh->get_aabb() : AABB(); }
  void _gather(RenderGather& g) override;

 private:
  InstanceBuffer visible_;  // when visible_instance_count limits the draw
};

}  // namespace eng
