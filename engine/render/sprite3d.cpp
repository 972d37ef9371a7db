/*
 * Keeps one quad and one material in step with a sprite's public settings. Gathering calls
 * update_quad(), which asks the subclass for its texture and texel size, resizes the quad if
 * needed and copies the settings into the material. The bounds are computed from the size and
 * centre that this update stores.
 */
#include "engine/render/sprite3d.h"

#include <algorithm>

#include "engine/render/render_gather.h"

namespace eng {

// When not centred, the quad moves half its size right and up, which puts its lower left corner on
// the node: 64 x 32 texels give (32, 16).
Vec2 SpriteBase3D::anchor_offset(Vec2 texels) const {
  return centered ? Vec2(0) : Vec2(texels.x * 0.5f, texels.y * 0.5f);
}

void SpriteBase3D::update_quad() {
  Vec2 texels(0);
  std::shared_ptr<Texture> tex = current_texture(texels);
  if (!quad_) quad_ = std::make_shared<QuadMesh>();
  if (!material_) material_ = StandardMaterial3D::create();
  Vec2 size = texels * pixel_size;
  Vec3 centre = Vec3((anchor_offset(texels) + offset) * pixel_size, 0.0f);
  // The mesh is touched only when its geometry changes; the material below is written on each
  // call. At 0.01 metres per texel, 100 x 50 texels make a quad of 1.0 x 0.5.
  if (size != size_m_ || centre != centre_) {
    quad_->set_size(size);
    quad_->set_center_offset(centre);
    size_m_ = size;
    centre_ = centre;
  }
  StandardMaterial3D& m = *material_;
  m.albedo_texture = tex;
  m.albedo_color = modulate;
  m.unshaded = !shaded;
  m.cull_mode = double_sided ? CullMode::DISABLED : CullMode::BACK;
  m.billboard_mode = billboard;
  m.no_depth_test = no_depth_test;
  m.render_priority = render_priority;
  m.texture_filter_linear = texture_filter_linear;
  m.texture_mipmaps = texture_filter_linear;
  m.texture_repeat = false;
  m.alpha_scissor_threshold = alpha_scissor_threshold;
  switch (alpha_cut) {
    case AlphaCutMode::DISCARD: m.transparency = Transparency::ALPHA_SCISSOR; break;
    case AlphaCutMode::OPAQUE_PREPASS: m.transparency = Transparency::ALPHA_DEPTH_PRE_PASS; break;
    case AlphaCutMode::DISABLED: m.transparency = transparent ? Transparency::ALPHA : Transparency::DISABLED; break;
  }
  // Flips mirror the texture coordinates, not the quad, so lighting and culling stay put.
  m.uv1_scale = Vec3(flip_h ? -1.0f : 1.0f, flip_v ? -1.0f : 1.0f, 1.0f);
  // The offset of 1 brings mirrored coordinates back into 0..1, as repeat is off: u = 0.25 becomes
  // 0.75.
  m.uv1_offset = Vec3(flip_h ? 1.0f : 0.0f, flip_v ? 1.0f : 0.0f, 0.0f);
}

const std::shared_ptr<QuadMesh>& SpriteBase3D::quad_mesh() {
  update_quad();
  return quad_;
}

AABB SpriteBase3D::get_aabb() const {
  // A billboard may turn any way around its origin.
  if (billboard != BillboardMode::DISABLED) {
    // Half the diagonal plus the distance of the centre bounds every rotation. A centred 0.6 x 0.8
    // quad gives r = 0.5.
    float r = glm::length(size_m_ * 0.5f) + glm::length(centre_);
    return {Vec3(-r), Vec3(2 * r)};
  }
  Vec3 h(size_m_ * 0.5f, 0.0f);
  // The box gets 2 mm of depth so that it is not completely flat.
  return {centre_ - h - Vec3(0, 0, 0.001f), Vec3(size_m_, 0.002f)};
}

void SpriteBase3D::_gather(RenderGather& g) {
  update_quad();
  // A null texture leaves the size at zero, so nothing is submitted. This holds with a material
  // override too.
  if (!material_->albedo_texture || size_m_.x <= 0 || size_m_.y <= 0) return;
  std::vector<std::shared_ptr<Material>> mats{material_override ? material_override : material_};
  g.add_mesh(this, quad_, get_global_transform().to_mat4(), mats);
}

std::shared_ptr<Texture> Sprite3D::current_texture(Vec2& texels) {
  if (!texture) return nullptr;
  texels = Vec2(float(texture->get_width()), float(texture->get_height()));
  return texture;
}

}  // namespace eng
