#pragma once
// What the files of the OpenGL back end share (backend.cpp, backend_materials.cpp,
// backend_shadows.cpp, backend_decals.cpp, backend_post.cpp, backend_viewport.cpp): GPU-side
// meshes and instance buffers, framebuffer helpers and the material states. Only those files
// include it; everything else sees gl/backend.h.
#include <SDL2/SDL.h>

#include <cstring>
#include <regex>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/gl/backend.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

namespace eng {

namespace backend_parts {


inline bool context_alive() { return SDL_GL_GetCurrentContext() != nullptr; }

inline GLuint make_tex(GLenum internal, int w, int h, GLenum fmt, GLenum type, GLint filter, const void* data = nullptr) {
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, fmt, type, data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// Scene depth carries stencil: decals read it to tell which layers a pixel belongs to. Every
// scene depth buffer has this one format, so depth copies between them are plain blits.
inline constexpr GLenum kSceneDepthFormat = GL_DEPTH24_STENCIL8;

inline GLuint make_scene_depth_tex(int w, int h) {
  return make_tex(kSceneDepthFormat, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST);
}

inline GLuint make_fbo(GLuint color, GLuint depth, bool depth_is_rb = false, bool color_is_rb = false,
                bool depth_has_stencil = false) {
  GLuint f;
  glGenFramebuffers(1, &f);
  glBindFramebuffer(GL_FRAMEBUFFER, f);
  if (color) {
    if (color_is_rb)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    else
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  } else {
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }
  if (depth) {
    if (depth_is_rb)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    else
      glFramebufferTexture2D(GL_FRAMEBUFFER, depth_has_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                             GL_TEXTURE_2D, depth, 0);
  }
  GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (st != GL_FRAMEBUFFER_COMPLETE) ENG_WARN("render: framebuffer incomplete (0x{})", std::hex, st);
  return f;
}



struct MatState {
  bool transparent = false;
  BlendMode blend = BlendMode::MIX;
  CullMode cull = CullMode::BACK;
  bool depth_test = true, depth_write = true;
  bool prepass = false;
  // Alpha-scissored edges become sample coverage (smooth with multisampling).
  bool alpha_to_coverage = false;
  int priority = 0;
};

// Whether a shader's text assigns ALPHA; searched once per text (its version is unique to it).
// The answers of texts gone are dropped when the table grows large.
inline bool writes_alpha(const Shader& s) {
  static const std::regex re(R"(\bALPHA\s*[-+*/]?=[^=])");
  static std::unordered_map<std::uint64_t, bool> known;
  if (auto it = known.find(s.version()); it != known.end()) return it->second;
  if (known.size() > 4096) known.clear();
  const bool w = std::regex_search(s.glsl_body(), re);
  known.emplace(s.version(), w);
  return w;
}

inline MatState material_state(const Material* m) {
  MatState st;
  if (!m) return st;
  st.priority = m->render_priority;
  if (auto* sm = dynamic_cast<const StandardMaterial3D*>(m)) {
    st.transparent = sm->is_transparent() || sm->proximity_fade_enabled || sm->distance_fade_enabled;
    st.blend = sm->blend_mode;
    st.cull = sm->cull_mode;
    st.depth_test = !sm->no_depth_test;
    st.depth_write = !sm->no_depth_write && !(sm->transparency == Transparency::ALPHA);
    st.prepass = sm->transparency == Transparency::ALPHA_DEPTH_PRE_PASS;
    if (st.prepass) st.depth_write = false;
    st.alpha_to_coverage = sm->alpha_antialiasing && (sm->transparency == Transparency::ALPHA_SCISSOR ||
                                                      sm->transparency == Transparency::ALPHA_HASH);
  } else if (auto* shm = dynamic_cast<const ShaderMaterial*>(m)) {
    if (!shm->shader) return st;
    const Shader& s = *shm->shader;
    if (s.has_render_mode("blend_add")) st.blend = BlendMode::ADD;
    else if (s.has_render_mode("blend_sub")) st.blend = BlendMode::SUB;
    else if (s.has_render_mode("blend_mul")) st.blend = BlendMode::MUL;
    else if (s.has_render_mode("blend_premul_alpha")) st.blend = BlendMode::PREMULT_ALPHA;
    if (s.has_render_mode("cull_disabled")) st.cull = CullMode::DISABLED;
    else if (s.has_render_mode("cull_front")) st.cull = CullMode::FRONT;
    st.depth_test = !s.has_render_mode("depth_test_disabled");
    st.transparent = st.blend != BlendMode::MIX || writes_alpha(s);
    st.depth_write = !s.has_render_mode("depth_draw_never") && !st.transparent;
    if (s.has_render_mode("depth_draw_always")) st.depth_write = true;
    if (s.has_render_mode("depth_prepass_alpha")) st.prepass = true;
    st.alpha_to_coverage = s.has_render_mode("alpha_to_coverage");
  }
  return st;
}

inline void apply_state(const MatState& st, bool depth_pass) {
  if (st.alpha_to_coverage && !depth_pass && !st.transparent)
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  if (depth_pass) {
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return;
  }
  if (st.transparent) {
    glEnable(GL_BLEND);
    switch (st.blend) {
      case BlendMode::MIX: glBlendEquation(GL_FUNC_ADD), glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
      case BlendMode::ADD: glBlendEquation(GL_FUNC_ADD), glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
      case BlendMode::SUB: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT), glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
      case BlendMode::MUL: glBlendEquation(GL_FUNC_ADD), glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
      case BlendMode::PREMULT_ALPHA: glBlendEquation(GL_FUNC_ADD), glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    }
  } else {
    glDisable(GL_BLEND);
  }
  if (st.cull == CullMode::DISABLED) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(st.cull == CullMode::BACK ? GL_BACK : GL_FRONT);
  }
  if (st.depth_test) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(st.depth_write ? GL_TRUE : GL_FALSE);
}

inline glm::vec4 channel_vec(TextureChannel c) {
  switch (c) {
    case TextureChannel::RED: return {1, 0, 0, 0};
    case TextureChannel::GREEN: return {0, 1, 0, 0};
    case TextureChannel::BLUE: return {0, 0, 1, 0};
    case TextureChannel::ALPHA: return {0, 0, 0, 1};
    case TextureChannel::GRAYSCALE: return {0.333f, 0.333f, 0.333f, 0};
  }
  return {1, 0, 0, 0};
}

// Units 0-2 hold the shadow maps and the depth copy, 3 the bone texture, 4 the reflection probe.
inline constexpr int kProbeTextureUnit = 4;
inline constexpr int kFirstMaterialUnit = 5;

// Whether a draw may be folded into an instanced one with others like it: a single plain copy of
// a surface, nothing per instance the instanced path cannot carry, and the standard material
// (custom shaders may read the draw's own model matrix in the fragment stage).
// Skinned draws qualify too: each copy's bones go with it (copies join only with as many binds).
inline bool batchable(const DrawItem& d, const Material* m) {
  if (d.instances || d.particles || d.transparency > 0) return false;
  if (d.instance && !d.instance->instance_shader_parameters().empty()) return false;
  return dynamic_cast<const StandardMaterial3D*>(m) != nullptr;
}

// Whether two batchable draws' skins let them share a call: both unskinned, or both skinned with
// as many binds (each copy then brings its own pose).
inline bool skins_join(const DrawItem& a, const DrawItem& b) {
  if (!a.skin != !b.skin) return false;
  return !a.skin || a.skin->matrices.size() == b.skin->matrices.size();
}

// Names each copy's pose in `buf` when the run's draws are skinned (none otherwise).
template <class List, class Item>
void put_skins(InstanceBuffer& buf, const List& list, std::size_t i, std::size_t j, Item item) {
  buf.skins.clear();
  if (!item(list[i])->skin) return;
  for (std::size_t k = i; k < j; ++k) buf.skins.push_back(item(list[k])->skin.get());
}

// Fills one instance: the model matrix and the neutral per-instance values of a plain draw.
inline void put_instance(float* out, const glm::mat4& model) {
  std::memcpy(out, glm::value_ptr(model), 16 * sizeof(float));
  const float rest[12] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  std::memcpy(out + 16, rest, sizeof rest);
}


// Neutral values of the per-instance attributes for draws without an instance buffer.
void set_constant_instance_attribs();
// A view matrix from `eye` looking along `dir`.
glm::mat4 look(const Vec3& eye, const Vec3& dir);

}  // namespace backend_parts


// Each GPU object below remembers the context that made its names (`ctx`); used or freed under
// any other context, the names are forgotten instead: they died with their context.
struct GpuMesh {
  std::uint64_t ctx = gl::context_serial();
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLenum index_type = 0;
  GLenum prim = GL_TRIANGLES;
  int count = 0;         // indices (or vertices when not indexed)
  int vertex_count = 0;
  std::vector<std::pair<std::size_t, int>> lods;  // byte offset, count
  std::shared_ptr<void> skin_streams;  // bone indices and weights (gl/skinning.cpp)
  long long bytes = 0;
  ~GpuMesh() {
    gl::g_video_memory -= bytes;
    if (!gl::made_here(ctx)) return;
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
  }
};

struct GpuInstances {
  std::uint64_t ctx = gl::context_serial();
  GLuint vbo = 0;
  GLuint lights_vbo = 0;  // the copies' own lights, when the buffer has them
  long long bytes = 0;
  ~GpuInstances() {
    if (vbo && gl::made_here(ctx)) glDeleteBuffers(1, &vbo);
    if (lights_vbo && gl::made_here(ctx)) glDeleteBuffers(1, &lights_vbo);
    gl::g_video_memory -= bytes;
  }
};


// One draw of a pass list: the item, the material pass, its program and state.
struct DrawEntry {
  const DrawItem* d;
  const Material* m;
  gl::Program* p;
  backend_parts::MatState st;
  bool batch = false;
};

// The lights and decals a run of draws shares.
struct DrawRun {
  int decals[gl::kMaxDrawDecals];
  int decal_count = 0;
};

}  // namespace eng
