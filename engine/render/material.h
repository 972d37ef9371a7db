#pragma once
// Materials: the standard one with the usual switches, and ShaderMaterial running custom GLSL
// bodies (see shader.h). Plain data; the back end builds programs from them on demand.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/color.h"
#include "engine/core/transform.h"
#include "engine/render/texture.h"

namespace eng {

class Shader;

class Material {
 public:
  virtual ~Material() = default;
  // Drawn after this material, on the same geometry (outlines, overlays).
  std::shared_ptr<Material> next_pass;
  // Within transparent (and within opaque) draws, higher priorities draw later.
  int render_priority = 0;
};

enum class Transparency { DISABLED, ALPHA, ALPHA_SCISSOR, ALPHA_HASH, ALPHA_DEPTH_PRE_PASS };
enum class BlendMode { MIX, ADD, SUB, MUL, PREMULT_ALPHA };
enum class CullMode { BACK, FRONT, DISABLED };
enum class BillboardMode { DISABLED, ENABLED, FIXED_Y, PARTICLES };
enum class TextureChannel { RED, GREEN, BLUE, ALPHA, GRAYSCALE };

class StandardMaterial3D : public Material {
 public:
  static std::shared_ptr<StandardMaterial3D> create() { return std::make_shared<StandardMaterial3D>(); }

  Color albedo_color{1, 1, 1, 1};
  std::shared_ptr<Texture> albedo_texture;
  // Vertex colours multiply the albedo; as sRGB they are linearised first.
  bool vertex_color_use_as_albedo = false;
  bool vertex_color_is_srgb = false;

  bool normal_enabled = false;
  std::shared_ptr<Texture> normal_texture;
  float normal_scale = 1.0f;

  float roughness = 1.0f;
  std::shared_ptr<Texture> roughness_texture;
  TextureChannel roughness_texture_channel = TextureChannel::RED;
  float metallic = 0.0f;
  std::shared_ptr<Texture> metallic_texture;
  TextureChannel metallic_texture_channel = TextureChannel::RED;
  float metallic_specular = 0.5f;

  bool emission_enabled = false;
  Color emission{0, 0, 0, 1};
  float emission_energy_multiplier = 1.0f;
  std::shared_ptr<Texture> emission_texture;

  Vec3 uv1_scale{1, 1, 1};
  Vec3 uv1_offset{0, 0, 0};
  bool uv1_triplanar = false;
  bool uv1_world_triplanar = false;
  float uv1_triplanar_sharpness = 1.0f;
  Vec3 uv2_scale{1, 1, 1};
  Vec3 uv2_offset{0, 0, 0};
  // The second layer's coordinates projected like uv1's triplanar ones, in object or world space
  // (meshes without a second UV channel, such as plain boxes, can carry a detail layer then).
  bool uv2_triplanar = false;
  bool uv2_world_triplanar = false;

  // A second albedo layer on UV2, mixed by its alpha.
  bool detail_enabled = false;
  std::shared_ptr<Texture> detail_albedo;
  std::shared_ptr<Texture> detail_mask;

  Transparency transparency = Transparency::DISABLED;
  float alpha_scissor_threshold = 0.5f;
  bool alpha_antialiasing = false;  // alpha-to-coverage with MSAA
  BlendMode blend_mode = BlendMode::MIX;
  CullMode cull_mode = CullMode::BACK;
  bool unshaded = false;
  bool no_depth_test = false;
  bool no_depth_write = false;
  bool disable_fog = false;
  bool disable_receive_shadows = false;
  BillboardMode billboard_mode = BillboardMode::DISABLED;
  bool billboard_keep_scale = false;
  // Fades the fragment out as it nears the geometry behind it.
  bool proximity_fade_enabled = false;
  float proximity_fade_distance = 1.0f;
  bool distance_fade_enabled = false;
  float distance_fade_min = 0.0f, distance_fade_max = 10.0f;

  bool clearcoat_enabled = false;
  float clearcoat = 1.0f;
  float clearcoat_roughness = 0.5f;

  bool texture_repeat = true;
  bool texture_filter_linear = true;
  bool texture_mipmaps = true;
  bool use_point_size = false;
  float point_size = 1.0f;

  bool is_transparent() const {
    return transparency == Transparency::ALPHA || transparency == Transparency::ALPHA_DEPTH_PRE_PASS ||
           blend_mode != BlendMode::MIX;
  }
};

// A value for a shader uniform.
using ShaderValue = std::variant<float, int, Vec2, Vec3, Vec4, Color, glm::mat4, std::shared_ptr<Texture>>;

class ShaderMaterial : public Material {
 public:
  static std::shared_ptr<ShaderMaterial> create(std::shared_ptr<Shader> s = nullptr) {
    auto m = std::make_shared<ShaderMaterial>();
    m->shader = std::move(s);
    return m;
  }
  std::shared_ptr<Shader> shader;
  void set_shader_parameter(const std::string& name, ShaderValue v) { params_[name] = std::move(v); }
  const ShaderValue* get_shader_parameter(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, ShaderValue>& parameters() const { return params_; }

 private:
  std::map<std::string, ShaderValue> params_;
};

}  // namespace eng
