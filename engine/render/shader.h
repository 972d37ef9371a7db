#pragma once
// Custom shaders: GLSL 330 text (kept within GLES 3.0) with optional `void vertex()` and
// `void fragment()` functions written against named built-ins, which the renderer wraps into its
// lighting. Shader text is plain text, so a derived shader is made by editing another's code.
//
//   render_mode unshaded, cull_disabled, blend_add, depth_draw_never, depth_test_disabled;
//   uniform vec4 tint : source_color = vec4(1.0);
//   uniform sampler2D tex : source_color, repeat_disable;
//   instance uniform float fade = 1.0;
//   void vertex() { VERTEX.y += sin(TIME) * 0.1; }
//   void fragment() { ALBEDO = texture(tex, UV).rgb * tint.rgb; ALPHA = fade; }
//
// Vertex built-ins: VERTEX, NORMAL, TANGENT, UV, UV2, COLOR, CUSTOM0, CUSTOM1, INSTANCE_CUSTOM,
// INSTANCE_ID, POINT_SIZE, MODEL_MATRIX, VIEW_MATRIX, PROJECTION_MATRIX, INV_VIEW_MATRIX,
// PARTICLE_INDEX, PARTICLE_ANGLE, PARTICLE_AGE, PARTICLE_VELOCITY, PARTICLE_SCALE (particles only;
// AGE is 0..1 of the lifetime).
// A line `varying float name;` beside the functions declares a value vertex() writes and
// fragment() reads, interpolated across the triangle.
// Fragment built-ins: the varyings VERTEX (view space), NORMAL, UV, UV2, COLOR, CUSTOM0, CUSTOM1,
// INSTANCE_CUSTOM, WORLD_POSITION, SCREEN_UV, FRAGCOORD, FRONT_FACING, VIEW, PARTICLE_*; TIME,
// CAMERA_POSITION; outputs ALBEDO, ALPHA, ALPHA_SCISSOR_THRESHOLD, NORMAL_MAP, NORMAL_MAP_DEPTH,
// ROUGHNESS, METALLIC, SPECULAR, EMISSION, AO, CLEARCOAT, CLEARCOAT_ROUGHNESS. Render modes
// besides the blend, cull and depth ones: unshaded, fog_disabled, shadows_disabled and
// alpha_to_coverage (scissored edges become sample coverage under multisampling). `source_color` textures and colours are sRGB and are
// linearised; `hint_normal` textures default to a flat normal, `hint_default_white/black` set
// the unbound default.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct ShaderUniform {
  std::string type;     // GLSL type ("float", "vec4", "sampler2D", ...)
  std::string name;
  bool source_color = false;
  bool hint_normal = false;
  bool default_black = false;
  bool repeat_disable = false;
  bool filter_nearest = false;
  bool instance = false;  // per-instance value (GeometryInstance3D::set_instance_shader_parameter)
  std::vector<float> default_value;  // numbers of the default, when one was given
  bool is_sampler() const { return type.rfind("sampler", 0) == 0; }
};

class Shader {
 public:
  static std::shared_ptr<Shader> create(std::string code = {}) {
    auto s = std::make_shared<Shader>();
    s->set_code(std::move(code));
    return s;
  }
  void set_code(std::string code);
  const std::string& get_code() const { return code_; }
  // Changes with every set_code; no two texts of any shaders share one.
  std::uint64_t version() const { return version_; }

  // What parsing found (render modes are lower case words, as written).
  const std::vector<ShaderUniform>& uniforms() const { return uniforms_; }
  const ShaderUniform* find_uniform(const std::string& name) const;
  bool has_render_mode(const std::string& mode) const;
  bool has_vertex() const { return has_vertex_; }
  bool has_fragment() const { return has_fragment_; }
  // The text with the render_mode line and uniform hints/defaults removed, ready for the wrapper
  // (line count kept, so error lines match the original text).
  const std::string& glsl_body() const { return body_; }

 private:
  std::string code_;
  std::string body_;
  std::vector<ShaderUniform> uniforms_;
  std::vector<std::string> render_modes_;
  bool has_vertex_ = false, has_fragment_ = false;
  std::uint64_t version_ = 0;
};

}  // namespace eng
