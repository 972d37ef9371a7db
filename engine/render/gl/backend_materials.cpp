// Materials and lights of a draw: the program of a material, its uniforms and textures, the
// lights and reflection probe a draw sees, and the draw call itself.
#include "engine/render/gl/backend_parts.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/camera3d.h"
#include "engine/render/decal.h"
#include "engine/render/environment.h"
#include "engine/render/gl/skinning.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/reflection_probe.h"
#include "engine/render/shader.h"
#include "engine/render/viewport.h"

namespace eng {

using namespace backend_parts;


// Hands out the next pooled buffer and grows the pool when they are all in use. The pool holds
// pointers, so buffers handed out earlier keep their address when it grows. Light lists are
// cleared because a leftover list would make draw_surface and set_draw_uniforms treat the batch as
// having lights per copy; other contents are left for the caller to overwrite.
InstanceBuffer& Renderer::Backend::next_batch_buffer() {
  if (batch_used == batch_pool.size()) batch_pool.push_back(std::make_unique<InstanceBuffer>());
  InstanceBuffer& b = *batch_pool[batch_used++];
  b.lights.clear();
  return b;
}

namespace {

// What decides a standard material's program, as bits: the same bits always give the same
// defines, so the program is found without building its text.
std::uint64_t standard_bits(const StandardMaterial3D& sm, bool depth_pass) {
  // Layout: switches in bits 0 to 21, billboard mode in bits 24 to 27, proximity distance in bits
  // 32 to 63. program_signature puts the transparency mode into bits 28 to 31. A define added to
  // program_for_slow needs its bit here, or two materials with different text would share a
  // program.
  std::uint64_t b = 0;
  int i = 0;
  // Takes the next free bit on each call, so the order of the calls below is the layout. An albedo
  // texture plus emission without a texture sets bits 0 and 6, which is 65.
  auto bit = [&](bool on) { b |= std::uint64_t(on) << i++; };
  const bool scissor = sm.transparency == Transparency::ALPHA_SCISSOR || sm.transparency == Transparency::ALPHA_HASH;
  bit(bool(sm.albedo_texture));
  bit(sm.vertex_color_use_as_albedo);
  bit(sm.vertex_color_is_srgb);
  bit(sm.normal_enabled && sm.normal_texture);
  bit(bool(sm.roughness_texture));
  bit(bool(sm.metallic_texture));
  bit(sm.emission_enabled);
  bit(sm.emission_enabled && sm.emission_texture);
  bit(sm.uv1_triplanar);
  bit(sm.uv1_world_triplanar);
  bit(sm.uv2_triplanar);
  bit(sm.uv2_world_triplanar);
  bit(sm.detail_enabled && sm.detail_albedo);
  bit(scissor);
  bit(sm.unshaded);
  bit(sm.disable_fog);
  bit(sm.disable_receive_shadows);
  bit(sm.cull_mode == CullMode::DISABLED);
  bit(sm.distance_fade_enabled);
  // Features that the depth pass leaves out are masked here as well, so materials that differ in
  // them alone share one depth program.
  bit(sm.clearcoat_enabled && !depth_pass);
  bit(sm.alpha_antialiasing && !depth_pass && scissor);
  bit(sm.proximity_fade_enabled && !depth_pass);
  b |= std::uint64_t(static_cast<unsigned>(sm.billboard_mode) & 0xFu) << 24;
  // The distance is written into the shader text as a constant, so its exact bits belong to the
  // key. The same floor as in the text makes 0 and 0.001 one key.
  if (sm.proximity_fade_enabled && !depth_pass) {
    float f = std::max(0.001f, sm.proximity_fade_distance);
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    b |= std::uint64_t(u) << 32;
  }
  return b;
}

}  // namespace

// A material's kind and defining state as a program key, without its pass or skinning (kind 0
// for anything else).
static Renderer::Backend::FastProgramKey material_key(const Material* m, bool depth_pass) {
  Renderer::Backend::FastProgramKey k;
  k.depth = depth_pass;
  if (auto* sm = dynamic_cast<const StandardMaterial3D*>(m)) {
    k.kind = 1;
    k.bits = standard_bits(*sm, depth_pass);
  } else if (auto* shm = dynamic_cast<const ShaderMaterial*>(m); shm && shm->shader) {
    k.kind = 2;
    // A changed shader text brings a new version, so the old fast entry is simply not found any
    // more.
    k.bits = shm->shader->version();  // unique to one text of one shader
  }
  return k;
}

// A number that is equal for materials whose programs match, so draws can be grouped by it.
// Without a GL backend, or for a material without a program key, the material's address stands in,
// which matches nothing but itself; null gives 0.
std::uint64_t Renderer::program_signature(const Material* m) const {
  if (!gl_ || !m) return reinterpret_cast<std::uintptr_t>(m);
  Backend::FastProgramKey k = material_key(m, false);
  if (!k.kind) return reinterpret_cast<std::uintptr_t>(m);
  // The blend mode picks the passes a material is drawn in, and so which of its programs exist.
  if (auto* sm = dynamic_cast<const StandardMaterial3D*>(m))
    k.bits |= std::uint64_t(static_cast<unsigned>(sm->transparency) & 0xFu) << 28;
  return Backend::FastProgramKeyHash{}(k);
}

// Equality compares the whole key, so a collision costs time but cannot pick a wrong program.
// Multiplying carries bits upwards only, so the shift by 29 brings the high ones, such as the
// proximity distance, back down before the second multiply.
std::size_t Renderer::Backend::FastProgramKeyHash::operator()(const FastProgramKey& k) const {
  std::uint64_t h = k.bits * 0x9E3779B97F4A7C15ull;
  // Pass and kind fill the low three bits and skinning starts at bit 3: a custom shader in the
  // depth pass with skin 1 adds 5 + 8 = 13.
  h ^= (std::uint64_t(k.kind) << 1 | std::uint64_t(k.depth)) + (std::uint64_t(k.skin) << 3) + (h >> 29);
  return std::size_t(h * 0xBF58476D1CE4E5B9ull);
}

// Finds the program for a material, pass and skinning variant, and reports in `used` the material
// whose values belong in it. That is the default material when `m` is null, has no shader or
// failed to build, so setup_material must be given `used` and not `m`. Null comes back, with
// `used` untouched, when the default material itself failed. Needs default_material to be set.
gl::Program* Renderer::Backend::program_for(const Material* m, const DrawItem& d, bool depth_pass, const Material** used) {
  if (!m) m = default_material.get();
  // The fast road: the same material state, pass and skinning found the same program before.
  FastProgramKey fk = material_key(m, depth_pass);
  // Skinning changes the vertex stage, so it is part of the key: 0 unskinned, 1 skinned, 2 skinned
  // with eight influences per vertex.
  fk.skin = std::uint8_t(!gl::skinning_active(d) ? 0 : d.surface->arrays.bone_influences == 8 ? 2 : 1);
  if (fk.kind) {
    if (auto f = fast_programs.find(fk); f != fast_programs.end()) {
      // A remembered failure goes straight to the default material without another build. The
      // check for the default itself ends the recursion.
      if (f->second.failed) return m == default_material.get() ? nullptr : program_for(nullptr, d, depth_pass, used);
      *used = m;
      return &f->second.entry->prog;
    }
  }
  return program_for_slow(m, d, depth_pass, used, fk);
}

// Builds the define text, which is also the key into `programs`, and compiles when that text is
// new. The result is then stored under `fk`, so the next draw with this state stops at the lookup
// in program_for.
gl::Program* Renderer::Backend::program_for_slow(const Material* m, const DrawItem& d, bool depth_pass,
                                                  const Material** used, const FastProgramKey& fk) {
  std::string defines = gl::limit_defines();
  auto def = [&](const char* name) { defines += std::string("#define ") + name + "\n"; };
  if (depth_pass) def("DEPTH_PASS");
  defines += gl::skinning_defines(d);
  std::string key;
  const Shader* shader = nullptr;
  if (auto* sm = dynamic_cast<const StandardMaterial3D*>(m)) {
    if (sm->albedo_texture) def("ALBEDO_TEXTURE");
    if (sm->vertex_color_use_as_albedo) def("VERTEX_COLOR_ALBEDO");
    if (sm->vertex_color_is_srgb) def("VERTEX_COLOR_SRGB");
    if (sm->normal_enabled && sm->normal_texture) def("NORMAL_TEXTURE");
    if (sm->roughness_texture) def("ROUGHNESS_TEXTURE");
    if (sm->metallic_texture) def("METALLIC_TEXTURE");
    if (sm->emission_enabled) def("EMISSION_ON");
    if (sm->emission_enabled && sm->emission_texture) def("EMISSION_TEXTURE");
    if (sm->uv1_triplanar) def("TRIPLANAR");
    if (sm->uv1_world_triplanar) def("WORLD_TRIPLANAR");
    if (sm->uv2_triplanar) def("UV2_TRIPLANAR");
    if (sm->uv2_world_triplanar) def("UV2_WORLD_TRIPLANAR");
    if (sm->detail_enabled && sm->detail_albedo) def("DETAIL");
    if (sm->transparency == Transparency::ALPHA_SCISSOR || sm->transparency == Transparency::ALPHA_HASH) def("ALPHA_SCISSOR");
    if (sm->unshaded) def("UNSHADED");
    if (sm->disable_fog) def("FOG_DISABLED");
    if (sm->disable_receive_shadows) def("NO_RECEIVE_SHADOWS");
    if (sm->cull_mode == CullMode::DISABLED) def("DOUBLE_SIDED_NORMALS");
    if (sm->distance_fade_enabled) def("DISTANCE_FADE");
    if (sm->clearcoat_enabled && !depth_pass) def("CLEARCOAT_ON");
    if (sm->alpha_antialiasing && !depth_pass &&
        (sm->transparency == Transparency::ALPHA_SCISSOR || sm->transparency == Transparency::ALPHA_HASH))
      def("ALPHA_TO_COVERAGE");
    // Written as a literal, so 0.5 becomes 0.500000 in the text and each distinct distance has its
    // own program.
    if (sm->proximity_fade_enabled && !depth_pass)
      defines += "#define PROXIMITY_FADE " + std::to_string(std::max(0.001f, sm->proximity_fade_distance)) + "\n";
    switch (sm->billboard_mode) {
      case BillboardMode::ENABLED: def("BILLBOARD_ENABLED"); break;
      case BillboardMode::FIXED_Y: def("BILLBOARD_FIXED_Y"); break;
      case BillboardMode::PARTICLES: def("BILLBOARD_PARTICLES"); break;
      default: break;
    }
    // The leading letter keeps standard and custom programs apart even when their defines are the
    // same.
    key = "S\n" + defines;
  } else if (auto* shm = dynamic_cast<const ShaderMaterial*>(m)) {
    shader = shm->shader.get();
    if (!shader) return program_for(nullptr, d, depth_pass, used);
    if (shader->has_render_mode("unshaded")) def("UNSHADED");
    if (shader->has_render_mode("fog_disabled")) def("FOG_DISABLED");
    if (shader->has_render_mode("shadows_disabled")) def("NO_RECEIVE_SHADOWS");
    if (shader->has_render_mode("cull_disabled")) def("DOUBLE_SIDED_NORMALS");
    if (shader->has_render_mode("alpha_to_coverage") && !depth_pass) def("ALPHA_TO_COVERAGE");
    // The address tells shaders apart and the version tells apart the texts one shader has had.
    key = "U" + std::to_string(reinterpret_cast<std::uintptr_t>(shader)) + ":" + std::to_string(shader->version()) +
          "\n" + defines;
  } else {
    return program_for(nullptr, d, depth_pass, used);
  }
  // Several fast keys may lead to one text, for instance two distances that print the same, so the
  // text is looked up before compiling.
  auto it = programs.find(key);
  if (it == programs.end()) {
    gl::BodyParts parts = gl::split_body(shader ? shader->glsl_body() : gl::standard_body());
    std::string label = shader ? "custom shader" : "standard material";
    std::string vs = gl::build_vertex(parts, defines), fs = gl::build_fragment(parts, defines);
    ProgramEntry e;
    e.prog = gl::Program(gl::compile_program(vs, fs, label));
    // Failed programs are stored too. Otherwise a broken shader would be compiled again for each
    // draw that uses it.
    e.failed = !e.prog.ok();
    if (!e.failed) {
      GLuint block = glGetUniformBlockIndex(e.prog.id(), "ViewLights");
      // The link from block to binding point belongs to the program, so setting it once here is
      // enough. set_view_lights then changes the buffer behind that point. The index is invalid
      // when the program does not use the lights.
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(e.prog.id(), block, gl::kLightBlockBinding);
    }
    if (shader) {
      e.custom = true;
      // The entry holds the shader weakly, so a cached program does not keep its shader alive and
      // can be recognised as orphaned once the shader is gone.
      e.shader = static_cast<const ShaderMaterial*>(m)->shader;
    }
    if (e.failed && shader) ENG_WARN("render: a custom shader failed to build; the material falls back to the default");
    it = programs.emplace(key, std::move(e)).first;
  }
  if (fk.kind) fast_programs[fk] = FastProgram{&it->second, it->second.failed};
  if (it->second.failed) {
    if (m == default_material.get()) return nullptr;
    return program_for(nullptr, d, depth_pass, used);
  }
  *used = m;
  return &it->second.prog;
}

// Sends the material's values and textures to the program, which must already be in use. Textures
// take consecutive units from kFirstMaterialUnit.
void Renderer::Backend::setup_material(gl::Program& p, const Material* m, const DrawItem& d, bool depth_pass) {
  // A reference, so that next_unit is right on every way out of this method; set_decal_uniforms
  // binds to it afterwards.
  int& unit = next_unit;
  unit = kFirstMaterialUnit;
  // Binds a texture with its sampler settings; null textures bind `fallback` (a 1x1 colour).
  auto bind_sampled_at = [&](GLint l, const std::shared_ptr<Texture>& t, bool srgb, GLuint fallback, bool filter,
                             bool mipmaps, bool repeat) {
    // A sampler the program does not have takes no unit, so the units stay without gaps.
    if (l < 0) return;
    bool has_mips = false, srgb_copy = false;
    // The unit first: a texture's first upload binds it to the active unit, which would otherwise
    // still hold the previous texture of this material (an albedo drawn with the normal map's
    // colours in the frame the normal map was uploaded).
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLuint id = texture_id(t, srgb, fallback, &has_mips, &srgb_copy);
    glBindTexture(GL_TEXTURE_2D, id);
    // Filter and repeat are stored in the texture object. The fallback textures are shared by many
    // materials, so their settings are left alone.
    if (t && id != fallback) apply_sampling(t.get(), srgb_copy, filter, mipmaps && has_mips, repeat);
    glUniform1i(l, unit);
    ++unit;
  };
  auto bind_sampled = [&](const char* name, const std::shared_ptr<Texture>& t, bool srgb, GLuint fallback,
                          bool filter, bool mipmaps, bool repeat) {
    bind_sampled_at(p.loc(name), t, srgb, fallback, filter, mipmaps, repeat);
  };
  const auto* std_mat = dynamic_cast<const StandardMaterial3D*>(m);
  // The standard material's textures all sample with its filter, mipmap and repeat switches.
  auto bind = [&](const char* name, const std::shared_ptr<Texture>& t, GLuint fallback) {
    bind_sampled(name, t, false, fallback, std_mat->texture_filter_linear, std_mat->texture_mipmaps,
                 std_mat->texture_repeat);
  };
  if (const auto* sm = std_mat) {
    Color a = sm->albedo_color;
    // Values are sent without checking whether the program has them, since GL ignores a location
    // of -1.
    glUniform4f(p.loc("m_albedo"), a.r, a.g, a.b, a.a);
    if (sm->albedo_texture) bind("m_albedo_tex", sm->albedo_texture, white_tex);
    // The depth pass needs just what decides whether a pixel is cut out: the albedo bound above,
    // the threshold and the first UV transform.
    if (depth_pass) {
      glUniform1f(p.loc("m_alpha_scissor"), sm->alpha_scissor_threshold);
      glUniform3fv(p.loc("m_uv1_scale"), 1, &sm->uv1_scale.x);
      glUniform3fv(p.loc("m_uv1_offset"), 1, &sm->uv1_offset.x);
      return;
    }
    if (sm->normal_texture) bind("m_normal_tex", sm->normal_texture, normal_tex);
    glUniform1f(p.loc("m_normal_scale"), sm->normal_scale);
    glUniform1f(p.loc("m_roughness"), sm->roughness);
    if (sm->roughness_texture) bind("m_roughness_tex", sm->roughness_texture, white_tex);
    glm::vec4 rc = channel_vec(sm->roughness_texture_channel), mc = channel_vec(sm->metallic_texture_channel);
    glUniform4fv(p.loc("m_roughness_channel"), 1, &rc.x);
    glUniform1f(p.loc("m_metallic"), sm->metallic);
    if (sm->metallic_texture) bind("m_metallic_tex", sm->metallic_texture, white_tex);
    glUniform4fv(p.loc("m_metallic_channel"), 1, &mc.x);
    glUniform1f(p.loc("m_specular"), sm->metallic_specular);
    // Converted to linear before the energy is applied, so doubling the energy doubles the light
    // and not the encoded colour.
    Color e = sm->emission.srgb_to_linear() * sm->emission_energy_multiplier;
    glUniform3f(p.loc("m_emission"), e.r, e.g, e.b);
    if (sm->emission_texture) bind("m_emission_tex", sm->emission_texture, white_tex);
    glUniform3fv(p.loc("m_uv1_scale"), 1, &sm->uv1_scale.x);
    glUniform3fv(p.loc("m_uv1_offset"), 1, &sm->uv1_offset.x);
    glUniform3fv(p.loc("m_uv2_scale"), 1, &sm->uv2_scale.x);
    glUniform3fv(p.loc("m_uv2_offset"), 1, &sm->uv2_offset.x);
    glUniform1f(p.loc("m_triplanar_sharpness"), sm->uv1_triplanar_sharpness);
    if (sm->detail_albedo) bind("m_detail_albedo", sm->detail_albedo, white_tex);
    // Bound even when the mask is null: the white fallback then stands for a mask of 1 everywhere.
    if (sm->detail_enabled) bind("m_detail_mask", sm->detail_mask, white_tex);
    glUniform1f(p.loc("m_alpha_scissor"), sm->alpha_scissor_threshold);
    glUniform2f(p.loc("m_distance_fade"), sm->distance_fade_min, sm->distance_fade_max);
    glUniform2f(p.loc("m_clearcoat"), sm->clearcoat, sm->clearcoat_roughness);
    return;
  }
  auto* shm = dynamic_cast<const ShaderMaterial*>(m);
  if (!shm || !shm->shader) return;
  const auto* inst_params = d.instance ? &d.instance->instance_shader_parameters() : nullptr;
  const auto& uniforms = shm->shader->uniforms();
  // Runs parallel to `uniforms`, so one index serves both lists.
  const std::vector<GLint>& locs = p.locs_for(shm->shader, uniforms);
  for (std::size_t ui = 0; ui < uniforms.size(); ++ui) {
    const ShaderUniform& u = uniforms[ui];
    GLint l = locs[ui];
    const ShaderValue* v = nullptr;
    // The value comes from the first place that has one: the instance, if the uniform is declared
    // per instance, then the material, then the shader's default.
    if (u.instance && inst_params) {
      auto f = inst_params->find(u.name);
      if (f != inst_params->end()) v = &f->second;
    }
    if (!v) v = shm->get_shader_parameter(u.name);
    if (u.is_sampler()) {
      // An unset sampler still needs a texture to read. The normal map hint goes first, then a
      // black default, and white serves the rest.
      GLuint fb = u.hint_normal ? normal_tex : u.default_black ? black_tex : white_tex;
      std::shared_ptr<Texture> t;
      // A parameter of another type leaves the texture null, so the fallback is bound.
      if (v && std::holds_alternative<std::shared_ptr<Texture>>(*v)) t = std::get<std::shared_ptr<Texture>>(*v);
      // The uniform's hints narrow the texture's own settings, for this material only.
      bool filter = t ? t->filter && !u.filter_nearest : true;
      bool mips = t ? t->mipmaps : false;
      bool repeat = t ? t->repeat && !u.repeat_disable : true;
      bind_sampled_at(l, t, u.source_color, fb, filter, mips, repeat);
      continue;
    }
    if (l < 0) continue;
    // Starts at zero, so components the value lacks are sent as 0: a Vec3 given to a vec4 uniform
    // arrives with w = 0.
    float f[16] = {0};
    int n = 0;
    bool is_int = u.type == "int" || u.type == "bool" || u.type == "uint";
    if (v) {
      std::visit(
          [&](auto&& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, float>) f[0] = x, n = 1;
            else if constexpr (std::is_same_v<T, int>) f[0] = float(x), n = 1;
            else if constexpr (std::is_same_v<T, Vec2>) f[0] = x.x, f[1] = x.y, n = 2;
            else if constexpr (std::is_same_v<T, Vec3>) f[0] = x.x, f[1] = x.y, f[2] = x.z, n = 3;
            else if constexpr (std::is_same_v<T, Vec4>) f[0] = x.x, f[1] = x.y, f[2] = x.z, f[3] = x.w, n = 4;
            else if constexpr (std::is_same_v<T, Color>) {
              // Converted only if the shader marks the uniform as a colour. Without the hint the
              // numbers arrive as they were set.
              Color c = u.source_color ? x.srgb_to_linear() : x;
              f[0] = c.r, f[1] = c.g, f[2] = c.b, f[3] = c.a, n = 4;
            } else if constexpr (std::is_same_v<T, glm::mat4>) std::memcpy(f, &x[0][0], 64), n = 16;
          },
          *v);
    } else {
      n = int(std::min<std::size_t>(16, u.default_value.size()));
      for (int i = 0; i < n; ++i) f[i] = u.default_value[std::size_t(i)];
      // The default gets the same conversion as a set colour, so both look alike. A fourth
      // component is alpha and stays as it is.
      if (u.source_color && n >= 3) {
        Color c = Color(f[0], f[1], f[2]).srgb_to_linear();
        f[0] = c.r, f[1] = c.g, f[2] = c.b;
      }
    }
    if (is_int) glUniform1i(l, int(f[0]));
    else if (u.type == "float") glUniform1f(l, f[0]);
    else if (u.type == "vec2") glUniform2fv(l, 1, f);
    else if (u.type == "vec3") glUniform3fv(l, 1, f);
    else if (u.type == "vec4") glUniform4fv(l, 1, f);
    else if (u.type == "mat4") {
      // Anything short of sixteen numbers becomes the identity. With all zeros, whatever the
      // matrix transforms would collapse to one point.
      if (n < 16) {
        std::memset(f, 0, sizeof f);
        f[0] = f[5] = f[10] = f[15] = 1;
      }
      glUniformMatrix4fv(l, 1, GL_FALSE, f);
    }
  }
}

static_assert(gl::kMaxDrawLights == kDrawLightSlots, "a draw's light list fits the shader's");

// Must run once per view before its lit draws: set_draw_uniforms sends only indices into this
// block. Lights past gl::kMaxViewLights are not uploaded.
void Renderer::Backend::set_view_lights(const RenderGather& g) {
  // Five vec4s a light, in the view's order: the draws name them by index.
  const int n = std::min(int(g.lights.size()), gl::kMaxViewLights);
  // At least one light's worth of zeros is kept, so the upload below has data even in a view
  // without lights.
  view_light_data.assign(std::size_t(std::max(n, 1)) * gl::kLightVec4s, glm::vec4(0));
  for (int i = 0; i < n; ++i) {
    const LightItem& l = g.lights[std::size_t(i)];
    glm::vec4* L = &view_light_data[std::size_t(i) * gl::kLightVec4s];
    // Scaled so that a shadow_bias of 0.03 gives 0.0006, and 0.06 gives 0.0012. A light item
    // without a light node gets the 0.0006.
    float bias = 0.0006f * (l.light ? l.light->shadow_bias / 0.03f : 1.0f);
    float nbias = 0.03f * (l.light ? l.light->shadow_normal_bias : 1.0f);
    float opacity = l.light ? l.light->shadow_opacity : 1.0f;
    L[0] = glm::vec4(l.position, float(static_cast<int>(l.type)));
    L[1] = glm::vec4(l.direction, l.range);
    L[2] = glm::vec4(l.color.r, l.color.g, l.color.b, l.specular);
    // The cosine is stored ready for comparing directions: 60 degrees gives 0.5. The clamp keeps
    // it strictly between 0 and 1. The shadow slot is shifted by one, so -1 arrives as 0.
    L[3] = glm::vec4(l.attenuation, std::cos(glm::radians(std::clamp(l.spot_angle, 0.1f, 89.9f))), l.spot_attenuation,
                     float(l.shadow_slot + 1));
    L[4] = glm::vec4(bias, nbias, opacity, 0);
  }
  if (!light_ubo.id || !gl::made_here(light_ubo.ctx)) {
    // The assignment swaps, so the old name ends up in the temporary. Its destructor deletes the
    // buffer only when the buffer belongs to the current context; in another context the same
    // number could be someone else's buffer.
    light_ubo = LightBlock{};
    glGenBuffers(1, &light_ubo.id);
    glBindBuffer(GL_UNIFORM_BUFFER, light_ubo.id);
    // The block's full size always, so a shader never reads past the buffer.
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(gl::kMaxViewLights * gl::kLightVec4s * sizeof(glm::vec4)), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  glBindBuffer(GL_UNIFORM_BUFFER, light_ubo.id);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(view_light_data.size() * sizeof(glm::vec4)), view_light_data.data());
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // The indexed binding point is what the programs read, and it is separate from the general
  // binding cleared just above.
  glBindBufferBase(GL_UNIFORM_BUFFER, gl::kLightBlockBinding, light_ubo.id);
}

// Sends what changes per draw or per view. It expects the program in use and the view's members,
// such as the matrices, fog and sky, already filled in.
void Renderer::Backend::set_draw_uniforms(gl::Program& p, const DrawItem& d, const RenderGather& g, bool depth_pass) {
  glUniformMatrix4fv(p.loc("u_model"), 1, GL_FALSE, glm::value_ptr(d.model));
  glUniformMatrix4fv(p.loc("u_view"), 1, GL_FALSE, glm::value_ptr(view));
  glUniformMatrix4fv(p.loc("u_proj"), 1, GL_FALSE, glm::value_ptr(proj));
  glUniformMatrix4fv(p.loc("u_inv_view"), 1, GL_FALSE, glm::value_ptr(inv_view));
  glUniform1f(p.loc("u_time"), float(time));
  glUniform3fv(p.loc("u_camera_pos"), 1, &cam_pos.x);
  glUniform2fv(p.loc("u_viewport_size"), 1, &vp_size.x);
  // Transparency is turned into opacity: 0.25 gives 0.75, and values outside 0 to 1 are clamped.
  glUniform1f(p.loc("u_inst_alpha"), std::clamp(1.0f - d.transparency, 0.0f, 1.0f));
  gl::set_skinning_uniforms(p, d);
  if (depth_pass) return;
  // A batch with light lists per copy brings them as a vertex attribute (location 15 in
  // draw_surface), so the draw's own list is sent as empty.
  const bool own = d.instances && !d.instances->lights.empty();
  glUniform1i(p.loc("u_inst_lights"), own ? 1 : 0);
  int n = own ? 0 : std::min(d.light_count, gl::kMaxDrawLights);
  GLint idx[gl::kMaxDrawLights];
  int kept = 0;
  // Drops indices past the end of the view's block and closes the gaps, so the first `kept`
  // entries are valid.
  for (int i = 0; i < n; ++i)
    if (d.lights[i] < gl::kMaxViewLights) idx[kept++] = d.lights[i];
  glUniform1i(p.loc("u_light_count"), kept);
  // Four indices travel in one vector, rounded up: five lights take two vectors, and u_light_count
  // tells how many entries count.
  if (kept) glUniform4iv(p.loc("u_light_idx"), (kept + 3) / 4, idx);
  Vec3 amb = bind_probe(p, d, g);
  glUniform3fv(p.loc("u_ambient"), 1, &amb.x);
  glUniform4fv(p.loc("u_sky_params"), 1, &sky_params.x);
  // The colours matter only while the sky is enabled. The four vec3s lie one after another, so one
  // call sends the array.
  if (sky_params.x > 0) glUniform3fv(p.loc("u_sky"), 4, &sky_colors[0].x);
  glUniform4fv(p.loc("u_fog"), 1, &fog.x);
  glUniform3fv(p.loc("u_fog_color"), 1, &fog_color.x);
}

// Issues the draw call for one item, with the program and its uniforms already set. Attributes for
// instances are added to the mesh's vertex array for the duration of the draw and switched off
// again, because other draws share that array.
void Renderer::Backend::draw_surface(const DrawItem& d, FrameStats& stats) {
  GpuMesh* g = upload(*d.surface);
  glBindVertexArray(g->vao);
  bool skinned = gl::begin_skinned_draw(d, g->skin_streams);
  int instances = 1;
  if (d.instances) {
    GLuint vbo = upload_instances(*d.instances);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // A skinned draw's bone streams hold locations 8..11 (its copies' matrices are in its bone
    // texture).
    for (int i = skinned ? 4 : 0; i < 7; ++i) {
      GLuint loc = GLuint(8 + i);
      glEnableVertexAttribArray(loc);
      // Seven vec4s go to locations 8 to 14, and the stride is one whole instance record. The
      // first four are the copy's matrix, which is why a skinned draw starts at the fifth, byte
      // 64.
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, InstanceBuffer::kFloats * 4, reinterpret_cast<const void*>(std::size_t(i) * 16));
      glVertexAttribDivisor(loc, 1);
    }
    instances = d.instances->count;
    if (!d.instances->lights.empty()) {
      auto gi = std::static_pointer_cast<GpuInstances>(d.instances->gpu);
      glBindBuffer(GL_ARRAY_BUFFER, gi->lights_vbo);
      glEnableVertexAttribArray(15);
      // The integer form of the call keeps the light indices as integers; the usual one would hand
      // the shader floats. Each copy has four 32-bit values, 16 bytes.
      glVertexAttribIPointer(15, 4, GL_UNSIGNED_INT, 16, nullptr);
      glVertexAttribDivisor(15, 1);
    }
  }
  int count = g->count;
  std::size_t offset = 0;
  // A level outside the list, such as -1, draws the full mesh. The offset is in bytes, as the draw
  // call below takes it.
  if (d.lod >= 0 && d.lod < int(g->lods.size())) {
    offset = g->lods[std::size_t(d.lod)].first;
    count = g->lods[std::size_t(d.lod)].second;
  }
  if (g->index_type) {
    // An instanced draw is used even for a single copy, since its transform sits in the instance
    // attributes.
    if (instances > 1 || d.instances)
      glDrawElementsInstanced(g->prim, count, g->index_type, reinterpret_cast<const void*>(offset), instances);
    else
      glDrawElements(g->prim, count, g->index_type, reinterpret_cast<const void*>(offset));
  } else {
    if (d.instances)
      glDrawArraysInstanced(g->prim, 0, count, instances);
    else
      glDrawArrays(g->prim, 0, count);
  }
  stats.draw_calls++;
  if (draw_log) draw_log->push_back({pass_name, d.instance, instances});
  // An estimate by primitive type: 36 indices as triangles drawn for 10 copies count as 120. Types
  // other than triangles and lines count one per vertex.
  long long prims = g->prim == GL_TRIANGLES ? count / 3 : g->prim == GL_LINES ? count / 2 : count;
  stats.primitives += prims * instances;
  if (d.instances)
    for (int i = skinned ? 4 : 0; i < 7; ++i) glDisableVertexAttribArray(GLuint(8 + i));
  if (d.instances && !d.instances->lights.empty()) glDisableVertexAttribArray(15);
  if (skinned) gl::end_skinned_draw(d);
  // Unbound so that a later index buffer binding cannot change this mesh's vertex array.
  glBindVertexArray(0);
}


namespace {
// The GL side of a reflection probe, owned through probe.gpu. `ready` stays false until all six
// faces have been captured once, and bind_probe ignores the probe until then.
struct GpuProbe {
  std::uint64_t ctx = gl::context_serial();
  GLuint cube = 0, fbo = 0;
  int size = 0, levels = 1;
  bool ready = false;
  ~GpuProbe() {
    // Mirrors the amount added in capture_probe: 8 bytes a texel, six faces, and a third more for
    // mipmaps, so size 256 counts 4194304 bytes. It comes before the context check because the
    // count must drop even when the names cannot be deleted here.
    gl::g_video_memory -= (long long)size * size * 8 * 6 * 4 / 3;
    if (!gl::made_here(ctx)) return;
    if (cube) glDeleteTextures(1, &cube);
    if (fbo) glDeleteFramebuffers(1, &fbo);
  }
};
}  // namespace

// Renders the world six times from the probe's position and copies the results into its cube map.
// The cube is kept between captures and made anew only when the resolution or the GL context
// changes.
void Renderer::Backend::capture_probe(ReflectionProbe& probe, Node* world, const RenderSettings& settings,
                                      FrameStats& stats) {
  int res = std::clamp(probe.resolution, 16, 1024);
  auto gp = probe.gpu ? std::static_pointer_cast<GpuProbe>(probe.gpu) : nullptr;
  if (!gp || gp->size != res || !gl::made_here(gp->ctx)) {
    gp = std::make_shared<GpuProbe>();
    gp->size = res;
    // Counts the halvings down to one texel: 256 gives 9 levels, and 100 gives 7 (100, 50, 25, 12,
    // 6, 3, 1).
    gp->levels = 1 + int(std::floor(std::log2(float(res))));
    glGenTextures(1, &gp->cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, gp->cube);
    for (int f = 0; f < 6; ++f)
      glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA16F, res, res, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glGenFramebuffers(1, &gp->fbo);
    gl::g_video_memory += (long long)res * res * 8 * 6 * 4 / 3;
    probe.gpu = gp;
  }
  if (!probe_face_owner) probe_face_owner = std::make_unique<Viewport>();
  Viewport& face = *probe_face_owner;
  // One scratch viewport serves all probes. Without multisampling and at scale 1 the 3D picture
  // has the cube face's size, so the copy below needs no rescaling.
  face.size = {res, res};
  face.msaa_3d = Viewport::Msaa::DISABLED;
  face.scaling_3d_scale = 1.0f;
  RenderSettings s = settings;
  // Shadows appear in the capture only if both the renderer's settings and the probe allow them.
  s.shadows = settings.shadows && probe.enable_shadows;
  Camera3D cam;
  // 90 degrees with the square aspect passed to gather_world makes the six views meet at their
  // edges without gap or overlap.
  cam.fov = 90.0f;
  cam.near = 0.05f;
  Vec3 half = probe.size * 0.5f;
  // Without a set distance the camera sees as far as the box's diagonal: a 10 by 10 by 10 box
  // gives about 17.3. The floor of 1 keeps the far plane beyond the near one for tiny boxes.
  cam.far = probe.max_distance > 0 ? probe.max_distance : std::max(1.0f, glm::length(half) * 2.0f);
  cam.cull_mask = probe.cull_mask;
  Vec3 pos = probe.capture_position();
  // The cube map's face order and orientation: each face seen from inside, its up axis as the
  // cube map convention lays the face out in memory (rendered as is, read back unflipped).
  const Vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const Vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
  GLint prev_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
  for (int f = 0; f < 6; ++f) {
    cam.set_transform(Transform3D::looking_at(pos, pos + dirs[f], ups[f]));
    RenderGather g;
    gather_world(world, &cam, 1.0f, g);
    // Nothing reflects a probe inside its own capture.
    g.probes.clear();
    for (DrawItem& d : g.items) d.probe = -1;
    render_viewport(face, g, s, stats);
    Target& t = *static_cast<Target*>(face.gpu.get());
    // Copies from the 3D target and not from the final RGBA8 picture, so brightness above 1
    // survives. The framebuffers are bound again for each face because render_viewport binds its
    // own.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.hdr_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gp->fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), gp->cube, 0);
    glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, res, res, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, gp->cube);
  // Waits for the six faces, because the smaller levels are computed from level 0.
  glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev_fbo));
  gp->ready = true;
  probe._captured();
}

// Must run for each lit draw, even one without a probe, because the uniforms still hold the
// previous draw's probe.
Vec3 Renderer::Backend::bind_probe(gl::Program& p, const DrawItem& d, const RenderGather& g) {
  GLint l = p.loc("u_probe_params");
  ReflectionProbe* probe = d.probe >= 0 && d.probe < int(g.probes.size()) ? g.probes[std::size_t(d.probe)] : nullptr;
  auto gp = probe && probe->gpu ? std::static_pointer_cast<GpuProbe>(probe->gpu) : nullptr;
  if (!gp || !gp->ready || !gl::made_here(gp->ctx)) {
    // The first component is the on switch, 1 for a bound probe and 0 here. The draw then keeps
    // the view's ambient light.
    if (l >= 0) glUniform4f(l, 0, 0, 0, 0);
    return ambient;
  }
  if (l >= 0) {
    glActiveTexture(GLenum(GL_TEXTURE0 + kProbeTextureUnit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, gp->cube);
    // The last value is the highest mipmap level, 8 for a cube of size 256, which bounds how
    // blurred a reflection can get.
    glUniform4f(l, 1.0f, probe->intensity, probe->box_projection ? 1.0f : 0.0f, float(gp->levels - 1));
    Vec3 c = probe->capture_position();
    AABB box = probe->get_global_aabb();
    Vec3 mx = box.end();
    glUniform3fv(p.loc("u_probe_pos"), 1, &c.x);
    glUniform3fv(p.loc("u_probe_min"), 1, &box.position.x);
    glUniform3fv(p.loc("u_probe_max"), 1, &mx.x);
  }
  // The ambient light is worked out even when the program has no probe uniforms. A probe in COLOR
  // mode replaces the view's light; DISABLED removes it only for an interior probe, and an
  // exterior one keeps it.
  if (probe->ambient_mode == ReflectionProbe::AmbientMode::COLOR) {
    Color a = probe->ambient_color.srgb_to_linear() * probe->ambient_color_energy;
    return Vec3(a.r, a.g, a.b);
  }
  if (probe->ambient_mode == ReflectionProbe::AmbientMode::DISABLED && probe->interior) return Vec3(0);
  return ambient;
}

}  // namespace eng
