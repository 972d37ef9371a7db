#pragma once
// A decal projects its textures down its local -Y axis onto the opaque surfaces inside its box
// whose layers meet its cull mask. It tints the lit surface (albedo times modulate, faded by
// albedo_mix and the fades) and adds its emission. Its normal map (x along the box's X, y along
// its -Z, z up its Y) and its ORM texture (occlusion, roughness, metallic) change how those
// surfaces are lit, blended by the albedo's alpha, modulate's alpha and the fades (albedo_mix is
// for the colour alone). A draw is lit by at most four such decals (the first found), and their
// textures are resampled to 256x256, up to 32 distinct textures in a view.
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"

namespace eng {

class Decal : public VisualInstance3D {
 public:
  using VisualInstance3D::VisualInstance3D;
  unsigned render_role() const override { return Node3D::render_role() | render_role::DECAL; }
  Vec3 size{2, 2, 2};
  std::shared_ptr<Texture> texture_albedo;
  std::shared_ptr<Texture> texture_normal;
  std::shared_ptr<Texture> texture_orm;
  std::shared_ptr<Texture> texture_emission;
  float emission_energy = 1.0f;
  Color modulate{1, 1, 1, 1};
  float albedo_mix = 1.0f;
  float normal_fade = 0.0f;  // 0..1: fades where the surface turns away from the projection
  float upper_fade = 0.3f, lower_fade = 0.3f;
  bool distance_fade_enabled = false;
  float distance_fade_begin = 40.0f, distance_fade_length = 10.0f;
  std::uint32_t cull_mask = kAllLayers;

  AABB get_aabb() const override { return {-size * 0.5f, size}; }
};

}  // namespace eng
