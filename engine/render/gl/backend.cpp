// The forward renderer: shadow maps, opaque pass, decals, transparent pass, glow and tone mapping.
#include "engine/render/gl/backend.h"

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

namespace {

bool context_alive() { return SDL_GL_GetCurrentContext() != nullptr; }

GLuint make_tex(GLenum internal, int w, int h, GLenum fmt, GLenum type, GLint filter, const void* data = nullptr) {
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
constexpr GLenum kSceneDepthFormat = GL_DEPTH24_STENCIL8;

GLuint make_scene_depth_tex(int w, int h) {
  return make_tex(kSceneDepthFormat, w, h, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST);
}

GLuint make_fbo(GLuint color, GLuint depth, bool depth_is_rb = false, bool color_is_rb = false,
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

}  // namespace

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLenum index_type = 0;
  GLenum prim = GL_TRIANGLES;
  int count = 0;         // indices (or vertices when not indexed)
  int vertex_count = 0;
  std::vector<std::pair<std::size_t, int>> lods;  // byte offset, count
  std::shared_ptr<void> skin_streams;  // bone indices and weights (gl/skinning.cpp)
  long long bytes = 0;
  ~GpuMesh() {
    if (!context_alive()) return;
    if (vao) glDeleteVertexArrays(1, &vao);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    gl::g_video_memory -= bytes;
  }
};

struct GpuInstances {
  GLuint vbo = 0;
  long long bytes = 0;
  ~GpuInstances() {
    if (vbo && context_alive()) glDeleteBuffers(1, &vbo);
    gl::g_video_memory -= bytes;
  }
};

Renderer::Backend::Target::~Target() { release(); }

void Renderer::Backend::Target::release() {
  if (!context_alive()) return;
  GLuint fbos[] = {hdr_fbo, ms_fbo, depth_copy_fbo, glow_fbo[0], glow_fbo[1], out_fbo};
  for (GLuint f : fbos)
    if (f) glDeleteFramebuffers(1, &f);
  GLuint texs[] = {hdr_color, hdr_depth, depth_copy, glow_tex[0], glow_tex[1], out_color};
  for (GLuint t : texs)
    if (t) glDeleteTextures(1, &t);
  GLuint rbs[] = {ms_color, ms_depth, out_depth};
  for (GLuint r : rbs)
    if (r) glDeleteRenderbuffers(1, &r);
  gl::g_video_memory -= bytes;
  hdr_fbo = hdr_color = hdr_depth = ms_fbo = ms_color = ms_depth = 0;
  depth_copy_fbo = depth_copy = out_fbo = out_color = out_depth = 0;
  glow_fbo[0] = glow_fbo[1] = glow_tex[0] = glow_tex[1] = 0;
  w = h = w3 = h3 = msaa = gw = gh = 0;
  bytes = 0;
  drawn = false;
}

bool Renderer::Backend::init() {
  post_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::post_fs(), "post"));
  bright_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::bright_fs(), "glow threshold"));
  blur_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::blur_fs(), "glow blur"));
  decal_prog = gl::Program(gl::compile_program(gl::decal_vs(), gl::decal_fs(), "decal"));
  if (!post_prog.ok() || !bright_prog.ok() || !blur_prog.ok() || !decal_prog.ok()) return false;
  glGenVertexArrays(1, &empty_vao);
  std::uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 255}, flat[4] = {128, 128, 255, 255};
  white_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, white);
  black_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, black);
  normal_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, flat);
  glGenTextures(1, &black_cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, black_cube);
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  decal_box = std::make_shared<BoxMesh>();
  default_material = StandardMaterial3D::create();
  default_material->albedo_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
  return true;
}

void Renderer::Backend::ensure_shadow_maps(const RenderSettings& s) {
  int as = std::clamp(s.shadow_atlas_size, 256, 8192);
  if (as != shadow_atlas_size) {
    if (shadow_atlas) glDeleteTextures(1, &shadow_atlas), glDeleteFramebuffers(1, &shadow_fbo);
    gl::g_video_memory -= (long long)shadow_atlas_size * shadow_atlas_size * 4;
    shadow_atlas = make_tex(GL_DEPTH_COMPONENT24, as, as, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadow_fbo = make_fbo(0, shadow_atlas);
    shadow_atlas_size = as;
    gl::g_video_memory += (long long)as * as * 4;
  }
  int ds = std::clamp(s.directional_shadow_size, 256, 8192);
  if (ds != dir_size) {
    if (dir_shadow) glDeleteTextures(1, &dir_shadow), glDeleteFramebuffers(1, &dir_fbo);
    gl::g_video_memory -= (long long)dir_size * dir_size * 4;
    dir_shadow = make_tex(GL_DEPTH_COMPONENT24, ds, ds, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    dir_fbo = make_fbo(0, dir_shadow);
    dir_size = ds;
    gl::g_video_memory += (long long)ds * ds * 4;
  }
}

Renderer::Backend::Target& Renderer::Backend::target_for(Viewport& vp, int w, int h) {
  if (!vp.gpu) vp.gpu = std::make_shared<Target>();
  Target& t = *static_cast<Target*>(vp.gpu.get());
  t.top_down = !vp.is_main();
  float scale = std::clamp(vp.scaling_3d_scale, 0.25f, 2.0f);
  int w3 = std::max(1, int(std::lround(w * scale))), h3 = std::max(1, int(std::lround(h * scale)));
  int msaa = int(vp.msaa_3d);
  if (t.w == w && t.h == h && t.w3 == w3 && t.h3 == h3 && t.msaa == msaa && t.out_fbo) return t;
  t.release();
  t.w = w, t.h = h, t.w3 = w3, t.h3 = h3, t.msaa = msaa;
  t.hdr_color = make_tex(GL_RGBA16F, w3, h3, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
  t.hdr_depth = make_scene_depth_tex(w3, h3);
  t.hdr_fbo = make_fbo(t.hdr_color, t.hdr_depth, false, false, true);
  t.bytes += (long long)w3 * h3 * 12;
  if (msaa > 0) {
    GLint max_samples = 4;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    int s = std::min(msaa, int(max_samples));
    glGenRenderbuffers(1, &t.ms_color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.ms_color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA16F, w3, h3);
    glGenRenderbuffers(1, &t.ms_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.ms_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, kSceneDepthFormat, w3, h3);
    t.ms_fbo = make_fbo(t.ms_color, t.ms_depth, true, true);
    t.bytes += (long long)w3 * h3 * 12 * s;
  }
  t.depth_copy = make_scene_depth_tex(w3, h3);
  t.depth_copy_fbo = make_fbo(0, t.depth_copy, false, false, true);
  t.gw = std::max(1, w3 / 4), t.gh = std::max(1, h3 / 4);
  for (int i = 0; i < 2; ++i) {
    t.glow_tex[i] = make_tex(GL_RGBA16F, t.gw, t.gh, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
    t.glow_fbo[i] = make_fbo(t.glow_tex[i], 0);
  }
  t.out_color = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
  glGenRenderbuffers(1, &t.out_depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.out_depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  t.out_fbo = make_fbo(t.out_color, t.out_depth, true);
  t.bytes += (long long)w3 * h3 * 4 + (long long)t.gw * t.gh * 16 + (long long)w * h * 8;
  gl::g_video_memory += t.bytes;
  t.drawn = false;
  return t;
}

void Renderer::Backend::prune_programs() {
  if (++frames_since_prune < 120) return;
  frames_since_prune = 0;
  for (auto it = programs.begin(); it != programs.end();) {
    if (it->second.custom && it->second.shader.expired()) {
      if (it->second.prog.ok()) glDeleteProgram(it->second.prog.id());
      it = programs.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Backend::begin_frame(FrameStats& stats, double t) {
  time = t;
  (void)stats;
}

GpuMesh* Renderer::Backend::upload(const Surface& s) {
  if (s.gpu && s.gpu_version == s.version) return static_cast<GpuMesh*>(s.gpu.get());
  const SurfaceArrays& a = s.arrays;
  std::shared_ptr<GpuMesh> g = s.gpu && s.gpu_version != 0 ? std::static_pointer_cast<GpuMesh>(s.gpu) : nullptr;
  if (!g) {
    g = std::make_shared<GpuMesh>();
    glGenVertexArrays(1, &g->vao);
    glGenBuffers(1, &g->vbo);
  }
  gl::g_video_memory -= g->bytes;
  g->bytes = 0;
  glBindVertexArray(g->vao);
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  std::size_t n = a.positions.size();
  struct Stream {
    int loc, comps;
    const void* data;
    std::size_t bytes;
  } streams[] = {
      {0, 3, a.positions.data(), a.positions.size() * 12},
      {1, 3, a.normals.data(), a.normals.size() * 12},
      {2, 4, a.tangents.data(), a.tangents.size() * 16},
      {3, 4, a.colors.data(), a.colors.size() * 16},
      {4, 2, a.uv.data(), a.uv.size() * 8},
      {5, 2, a.uv2.data(), a.uv2.size() * 8},
      {6, 3, a.custom0.data(), a.custom0.size() * 12},
      {7, 3, a.custom1.data(), a.custom1.size() * 12},
  };
  std::size_t total = 0;
  for (auto& st : streams) total += st.bytes;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_DYNAMIC_DRAW);
  std::size_t off = 0;
  for (auto& st : streams) {
    if (st.bytes == 0) {
      glDisableVertexAttribArray(GLuint(st.loc));
      continue;
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(off), GLsizeiptr(st.bytes), st.data);
    glEnableVertexAttribArray(GLuint(st.loc));
    glVertexAttribPointer(GLuint(st.loc), st.comps, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(off));
    off += st.bytes;
  }
  g->bytes += (long long)total;
  g->vertex_count = int(n);
  switch (a.primitive) {
    case PrimitiveType::TRIANGLES: g->prim = GL_TRIANGLES; break;
    case PrimitiveType::LINES: g->prim = GL_LINES; break;
    case PrimitiveType::POINTS: g->prim = GL_POINTS; break;
    case PrimitiveType::TRIANGLE_STRIP: g->prim = GL_TRIANGLE_STRIP; break;
    case PrimitiveType::LINE_STRIP: g->prim = GL_LINE_STRIP; break;
  }
  g->lods.clear();
  if (!a.indices.empty()) {
    if (!g->ibo) glGenBuffers(1, &g->ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
    bool small = a.index_bits() == 16;
    std::size_t isz = small ? 2 : 4;
    std::size_t count = a.indices.size();
    for (auto& l : s.lods) count += l.indices.size();
    std::vector<std::uint8_t> buf(count * isz);
    std::size_t at = 0;
    auto put = [&](const std::vector<std::uint32_t>& idx) {
      for (std::uint32_t i : idx) {
        if (small) {
          std::uint16_t v = std::uint16_t(i);
          std::memcpy(&buf[at], &v, 2);
        } else {
          std::memcpy(&buf[at], &i, 4);
        }
        at += isz;
      }
    };
    put(a.indices);
    for (auto& l : s.lods) {
      g->lods.push_back({at, int(l.indices.size())});
      put(l.indices);
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(buf.size()), buf.data(), GL_DYNAMIC_DRAW);
    g->index_type = small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    g->count = int(a.indices.size());
    g->bytes += (long long)buf.size();
  } else {
    g->index_type = 0;
    g->count = int(n);
  }
  gl::g_video_memory += g->bytes;
  glBindVertexArray(0);
  s.gpu = g;
  s.gpu_version = s.version;
  return g.get();
}

GLuint Renderer::Backend::upload_instances(const InstanceBuffer& b) {
  auto g = b.gpu ? std::static_pointer_cast<GpuInstances>(b.gpu) : nullptr;
  if (!g) {
    g = std::make_shared<GpuInstances>();
    glGenBuffers(1, &g->vbo);
    b.gpu = g;
    b.gpu_version = 0;
  }
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  if (b.gpu_version != b.version || b.gpu_version == 0) {
    long long bytes = (long long)b.data.size() * 4;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), b.data.data(), GL_DYNAMIC_DRAW);
    gl::g_video_memory += bytes - g->bytes;
    g->bytes = bytes;
    b.gpu_version = b.version;
  }
  return g->vbo;
}

GLuint Renderer::Backend::texture_id(const std::shared_ptr<Texture>& t, bool srgb, GLuint fallback, bool* has_mipmaps,
                                     bool* srgb_used) {
  if (has_mipmaps) *has_mipmaps = false;
  if (srgb_used) *srgb_used = false;
  if (!t) return fallback;
  GLuint id = 0;
  auto* it = dynamic_cast<ImageTexture*>(t.get());
  if (srgb && it) id = it->gl_texture_srgb();
  if (id && srgb_used) *srgb_used = true;
  if (!id) id = t->gl_texture();
  // Both copies of an image texture follow its mipmap switch once fetched.
  if (id && has_mipmaps) *has_mipmaps = it ? it->mipmaps : t->gl_has_mipmaps();
  return id ? id : fallback;
}

void Renderer::Backend::apply_sampling(Texture* t, bool srgb_copy, bool filter, bool mipmaps, bool repeat) {
  int key = (filter ? 1 : 0) | (mipmaps ? 2 : 0) | (repeat ? 4 : 0);
  // Only image textures keep one GL copy for their life; a viewport's target may be remade.
  bool tracked = dynamic_cast<ImageTexture*>(t) != nullptr;
  int& state = t->gl_sampling[srgb_copy ? 1 : 0];
  if (tracked && state == key) return;
  GLint minf = filter ? (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  state = tracked ? key : -1;
}

namespace {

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

bool writes_alpha(const Shader& s) {
  static const std::regex re(R"(\bALPHA\s*[-+*/]?=[^=])");
  return std::regex_search(s.glsl_body(), re);
}

MatState material_state(const Material* m) {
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

void apply_state(const MatState& st, bool depth_pass) {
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

glm::vec4 channel_vec(TextureChannel c) {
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
constexpr int kProbeTextureUnit = 4;
constexpr int kFirstMaterialUnit = 5;

// Whether a draw may be folded into an instanced one with others like it: a single plain copy of
// a surface, nothing per instance the instanced path cannot carry, and the standard material
// (custom shaders may read the draw's own model matrix in the fragment stage).
bool batchable(const DrawItem& d, const Material* m) {
  if (d.instances || d.particles || d.skin || d.transparency > 0) return false;
  if (d.instance && !d.instance->instance_shader_parameters().empty()) return false;
  return dynamic_cast<const StandardMaterial3D*>(m) != nullptr;
}

// Fills one instance: the model matrix and the neutral per-instance values of a plain draw.
void put_instance(float* out, const glm::mat4& model) {
  std::memcpy(out, glm::value_ptr(model), 16 * sizeof(float));
  const float rest[12] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  std::memcpy(out + 16, rest, sizeof rest);
}

}  // namespace

InstanceBuffer& Renderer::Backend::next_batch_buffer() {
  if (batch_used == batch_pool.size()) batch_pool.push_back(std::make_unique<InstanceBuffer>());
  return *batch_pool[batch_used++];
}

gl::Program* Renderer::Backend::program_for(const Material* m, const DrawItem& d, bool depth_pass, const Material** used) {
  if (!m) m = default_material.get();
  std::string defines;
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
    if (sm->proximity_fade_enabled && !depth_pass)
      defines += "#define PROXIMITY_FADE " + std::to_string(std::max(0.001f, sm->proximity_fade_distance)) + "\n";
    switch (sm->billboard_mode) {
      case BillboardMode::ENABLED: def("BILLBOARD_ENABLED"); break;
      case BillboardMode::FIXED_Y: def("BILLBOARD_FIXED_Y"); break;
      case BillboardMode::PARTICLES: def("BILLBOARD_PARTICLES"); break;
      default: break;
    }
    key = "S\n" + defines;
  } else if (auto* shm = dynamic_cast<const ShaderMaterial*>(m)) {
    shader = shm->shader.get();
    if (!shader) return program_for(nullptr, d, depth_pass, used);
    if (shader->has_render_mode("unshaded")) def("UNSHADED");
    if (shader->has_render_mode("fog_disabled")) def("FOG_DISABLED");
    if (shader->has_render_mode("shadows_disabled")) def("NO_RECEIVE_SHADOWS");
    if (shader->has_render_mode("cull_disabled")) def("DOUBLE_SIDED_NORMALS");
    if (shader->has_render_mode("alpha_to_coverage") && !depth_pass) def("ALPHA_TO_COVERAGE");
    key = "U" + std::to_string(reinterpret_cast<std::uintptr_t>(shader)) + ":" + std::to_string(shader->version()) +
          "\n" + defines;
  } else {
    return program_for(nullptr, d, depth_pass, used);
  }
  auto it = programs.find(key);
  if (it == programs.end()) {
    gl::BodyParts parts = gl::split_body(shader ? shader->glsl_body() : gl::standard_body());
    std::string label = shader ? "custom shader" : "standard material";
    std::string vs = gl::build_vertex(parts, defines), fs = gl::build_fragment(parts, defines);
    ProgramEntry e;
    e.prog = gl::Program(gl::compile_program(vs, fs, label));
    e.failed = !e.prog.ok();
    if (shader) {
      e.custom = true;
      e.shader = static_cast<const ShaderMaterial*>(m)->shader;
    }
    if (e.failed && shader) ENG_WARN("render: a custom shader failed to build; the material falls back to the default");
    it = programs.emplace(key, std::move(e)).first;
  }
  if (it->second.failed) {
    if (m == default_material.get()) return nullptr;
    return program_for(nullptr, d, depth_pass, used);
  }
  *used = m;
  return &it->second.prog;
}

void Renderer::Backend::setup_material(gl::Program& p, const Material* m, const DrawItem& d, bool depth_pass) {
  int& unit = next_unit;
  unit = kFirstMaterialUnit;
  // Binds a texture with its sampler settings; null textures bind `fallback` (a 1x1 colour).
  auto bind_sampled = [&](const char* name, const std::shared_ptr<Texture>& t, bool srgb, GLuint fallback,
                          bool filter, bool mipmaps, bool repeat) {
    GLint l = p.loc(name);
    if (l < 0) return;
    bool has_mips = false, srgb_copy = false;
    GLuint id = texture_id(t, srgb, fallback, &has_mips, &srgb_copy);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, id);
    if (t && id != fallback) apply_sampling(t.get(), srgb_copy, filter, mipmaps && has_mips, repeat);
    glUniform1i(l, unit);
    ++unit;
  };
  const auto* std_mat = dynamic_cast<const StandardMaterial3D*>(m);
  // The standard material's textures all sample with its filter, mipmap and repeat switches.
  auto bind = [&](const char* name, const std::shared_ptr<Texture>& t, GLuint fallback) {
    bind_sampled(name, t, false, fallback, std_mat->texture_filter_linear, std_mat->texture_mipmaps,
                 std_mat->texture_repeat);
  };
  if (const auto* sm = std_mat) {
    Color a = sm->albedo_color;
    glUniform4f(p.loc("m_albedo"), a.r, a.g, a.b, a.a);
    if (sm->albedo_texture) bind("m_albedo_tex", sm->albedo_texture, white_tex);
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
    Color e = sm->emission.srgb_to_linear() * sm->emission_energy_multiplier;
    glUniform3f(p.loc("m_emission"), e.r, e.g, e.b);
    if (sm->emission_texture) bind("m_emission_tex", sm->emission_texture, white_tex);
    glUniform3fv(p.loc("m_uv1_scale"), 1, &sm->uv1_scale.x);
    glUniform3fv(p.loc("m_uv1_offset"), 1, &sm->uv1_offset.x);
    glUniform3fv(p.loc("m_uv2_scale"), 1, &sm->uv2_scale.x);
    glUniform3fv(p.loc("m_uv2_offset"), 1, &sm->uv2_offset.x);
    glUniform1f(p.loc("m_triplanar_sharpness"), sm->uv1_triplanar_sharpness);
    if (sm->detail_albedo) bind("m_detail_albedo", sm->detail_albedo, white_tex);
    if (sm->detail_enabled) bind("m_detail_mask", sm->detail_mask, white_tex);
    glUniform1f(p.loc("m_alpha_scissor"), sm->alpha_scissor_threshold);
    glUniform2f(p.loc("m_distance_fade"), sm->distance_fade_min, sm->distance_fade_max);
    glUniform2f(p.loc("m_clearcoat"), sm->clearcoat, sm->clearcoat_roughness);
    return;
  }
  auto* shm = dynamic_cast<const ShaderMaterial*>(m);
  if (!shm || !shm->shader) return;
  const auto* inst_params = d.instance ? &d.instance->instance_shader_parameters() : nullptr;
  for (const ShaderUniform& u : shm->shader->uniforms()) {
    GLint l = p.loc(u.name.c_str());
    const ShaderValue* v = nullptr;
    if (u.instance && inst_params) {
      auto f = inst_params->find(u.name);
      if (f != inst_params->end()) v = &f->second;
    }
    if (!v) v = shm->get_shader_parameter(u.name);
    if (u.is_sampler()) {
      GLuint fb = u.hint_normal ? normal_tex : u.default_black ? black_tex : white_tex;
      std::shared_ptr<Texture> t;
      if (v && std::holds_alternative<std::shared_ptr<Texture>>(*v)) t = std::get<std::shared_ptr<Texture>>(*v);
      // The uniform's hints narrow the texture's own settings, for this material only.
      bool filter = t ? t->filter && !u.filter_nearest : true;
      bool mips = t ? t->mipmaps : false;
      bool repeat = t ? t->repeat && !u.repeat_disable : true;
      bind_sampled(u.name.c_str(), t, u.source_color, fb, filter, mips, repeat);
      continue;
    }
    if (l < 0) continue;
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
              Color c = u.source_color ? x.srgb_to_linear() : x;
              f[0] = c.r, f[1] = c.g, f[2] = c.b, f[3] = c.a, n = 4;
            } else if constexpr (std::is_same_v<T, glm::mat4>) std::memcpy(f, &x[0][0], 64), n = 16;
          },
          *v);
    } else {
      n = int(std::min<std::size_t>(16, u.default_value.size()));
      for (int i = 0; i < n; ++i) f[i] = u.default_value[std::size_t(i)];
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
      if (n < 16) {
        std::memset(f, 0, sizeof f);
        f[0] = f[5] = f[10] = f[15] = 1;
      }
      glUniformMatrix4fv(l, 1, GL_FALSE, f);
    }
  }
}

void Renderer::Backend::set_draw_uniforms(gl::Program& p, const DrawItem& d, const RenderGather& g, bool depth_pass) {
  glUniformMatrix4fv(p.loc("u_model"), 1, GL_FALSE, glm::value_ptr(d.model));
  glUniformMatrix4fv(p.loc("u_view"), 1, GL_FALSE, glm::value_ptr(view));
  glUniformMatrix4fv(p.loc("u_proj"), 1, GL_FALSE, glm::value_ptr(proj));
  glUniformMatrix4fv(p.loc("u_inv_view"), 1, GL_FALSE, glm::value_ptr(inv_view));
  glUniform1f(p.loc("u_time"), float(time));
  glUniform3fv(p.loc("u_camera_pos"), 1, &cam_pos.x);
  glUniform2fv(p.loc("u_viewport_size"), 1, &vp_size.x);
  glUniform1f(p.loc("u_inst_alpha"), std::clamp(1.0f - d.transparency, 0.0f, 1.0f));
  gl::set_skinning_uniforms(p, d);
  if (depth_pass) return;
  glm::vec4 L[gl::kMaxLights * 5];
  int n = std::min(d.light_count, gl::kMaxLights);
  for (int i = 0; i < n; ++i) {
    const LightItem& l = g.lights[std::size_t(d.lights[i])];
    float bias = 0.0006f * (l.light ? l.light->shadow_bias / 0.03f : 1.0f);
    float nbias = 0.03f * (l.light ? l.light->shadow_normal_bias : 1.0f);
    float opacity = l.light ? l.light->shadow_opacity : 1.0f;
    L[i * 5 + 0] = glm::vec4(l.position, float(l.type));
    L[i * 5 + 1] = glm::vec4(l.direction, l.range);
    L[i * 5 + 2] = glm::vec4(l.color.r, l.color.g, l.color.b, l.specular);
    L[i * 5 + 3] = glm::vec4(l.attenuation, std::cos(glm::radians(std::clamp(l.spot_angle, 0.1f, 89.9f))),
                             l.spot_attenuation, float(l.shadow_slot + 1));
    L[i * 5 + 4] = glm::vec4(bias, nbias, opacity, 0);
  }
  glUniform1i(p.loc("u_light_count"), n);
  if (n) glUniform4fv(p.loc("u_lights"), n * 5, &L[0].x);
  Vec3 amb = bind_probe(p, d, g);
  glUniform3fv(p.loc("u_ambient"), 1, &amb.x);
  glUniform4fv(p.loc("u_sky_params"), 1, &sky_params.x);
  if (sky_params.x > 0) glUniform3fv(p.loc("u_sky"), 4, &sky_colors[0].x);
  glUniform4fv(p.loc("u_fog"), 1, &fog.x);
  glUniform3fv(p.loc("u_fog_color"), 1, &fog_color.x);
}

void Renderer::Backend::draw_surface(const DrawItem& d, FrameStats& stats) {
  GpuMesh* g = upload(*d.surface);
  glBindVertexArray(g->vao);
  bool skinned = gl::begin_skinned_draw(d, g->skin_streams);
  int instances = 1;
  if (d.instances) {
    GLuint vbo = upload_instances(*d.instances);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    for (int i = 0; i < 7; ++i) {
      GLuint loc = GLuint(8 + i);
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, InstanceBuffer::kFloats * 4, reinterpret_cast<const void*>(std::size_t(i) * 16));
      glVertexAttribDivisor(loc, 1);
    }
    instances = d.instances->count;
  }
  int count = g->count;
  std::size_t offset = 0;
  if (d.lod >= 0 && d.lod < int(g->lods.size())) {
    offset = g->lods[std::size_t(d.lod)].first;
    count = g->lods[std::size_t(d.lod)].second;
  }
  if (g->index_type) {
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
  long long prims = g->prim == GL_TRIANGLES ? count / 3 : g->prim == GL_LINES ? count / 2 : count;
  stats.primitives += prims * instances;
  if (d.instances)
    for (int i = 0; i < 7; ++i) glDisableVertexAttribArray(GLuint(8 + i));
  if (skinned) gl::end_skinned_draw(d);
  glBindVertexArray(0);
}

namespace {
void set_constant_instance_attribs() {
  glVertexAttrib4f(1, 0, 1, 0, 0);
  glVertexAttrib4f(2, 1, 0, 0, 1);
  glVertexAttrib4f(3, 1, 1, 1, 1);
  glVertexAttrib4f(4, 0, 0, 0, 0);
  glVertexAttrib4f(5, 0, 0, 0, 0);
  glVertexAttrib4f(6, 0, 0, 0, 0);
  glVertexAttrib4f(7, 0, 0, 0, 0);
  glVertexAttrib4f(8, 1, 0, 0, 0);
  glVertexAttrib4f(9, 0, 1, 0, 0);
  glVertexAttrib4f(10, 0, 0, 1, 0);
  glVertexAttrib4f(11, 0, 0, 0, 1);
  glVertexAttrib4f(12, 1, 1, 1, 1);
  glVertexAttrib4f(13, 0, 0, 0, 1);
  glVertexAttrib4f(14, 0, 0, 0, 0);
}

glm::mat4 look(const Vec3& eye, const Vec3& dir) {
  Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  return glm::lookAt(eye, eye + dir, up);
}
}  // namespace

void Renderer::Backend::render_shadows(RenderGather& g, const RenderSettings& settings, FrameStats& stats, Camera3D* cam) {
  shadow_mats.clear();
  shadow_rects.clear();
  for (auto& l : g.lights) l.shadow_slot = -1;
  if (!settings.shadows) return;
  // Lights that some drawn item uses.
  std::vector<char> used(g.lights.size(), 0);
  for (auto& d : g.items)
    if (d.in_view)
      for (int i = 0; i < d.light_count; ++i) used[std::size_t(d.lights[i])] = 1;
  std::vector<int> cand;
  int dir_light = -1;
  for (int i = 0; i < int(g.lights.size()); ++i) {
    if (!used[std::size_t(i)] || !g.lights[std::size_t(i)].shadow) continue;
    if (g.lights[std::size_t(i)].type == 0) {
      if (dir_light < 0) dir_light = i;
    } else {
      cand.push_back(i);
    }
  }
  if (cand.empty() && dir_light < 0) return;
  ensure_shadow_maps(settings);
  std::sort(cand.begin(), cand.end(), [&](int a, int b) {
    return glm::length(g.lights[std::size_t(a)].position - g.camera_position) <
           glm::length(g.lights[std::size_t(b)].position - g.camera_position);
  });
  constexpr int kTilesPerSide = 4;
  int tiles_used = 0;
  float tile = 1.0f / kTilesPerSide;
  struct View {
    glm::mat4 vp;
    int light;
    bool directional;
    int px, py, size;
    float range;
    Vec3 pos;
  };
  std::vector<View> views;
  for (int li : cand) {
    LightItem& l = g.lights[std::size_t(li)];
    int need = l.type == 1 ? 6 : 1;
    if (tiles_used + need > kTilesPerSide * kTilesPerSide) continue;
    l.shadow_slot = int(shadow_mats.size());
    float n = std::max(0.02f, l.range * 0.005f);
    if (l.type == 1) {
      // The shader picks the face by the major axis: +X, -X, +Y, -Y, +Z, -Z.
      const Vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      glm::mat4 p = glm::perspective(glm::radians(96.0f), 1.0f, n, l.range);
      for (int f = 0; f < 6; ++f) {
        int t = tiles_used++;
        glm::mat4 vp = p * look(l.position, dirs[f]);
        shadow_mats.push_back(vp);
        shadow_rects.push_back({(t % kTilesPerSide) * tile, (t / kTilesPerSide) * tile, tile, tile});
        views.push_back({vp, li, false, 0, 0, 0, l.range, l.position});
      }
    } else {
      int t = tiles_used++;
      float ang = std::clamp(l.spot_angle * 2.0f + 4.0f, 5.0f, 170.0f);
      glm::mat4 vp = glm::perspective(glm::radians(ang), 1.0f, n, l.range) * look(l.position, l.direction);
      shadow_mats.push_back(vp);
      shadow_rects.push_back({(t % kTilesPerSide) * tile, (t / kTilesPerSide) * tile, tile, tile});
      views.push_back({vp, li, false, 0, 0, 0, l.range, l.position});
    }
  }
  if (dir_light >= 0 && cam) {
    LightItem& l = g.lights[std::size_t(dir_light)];
    auto* dl = dynamic_cast<DirectionalLight3D*>(l.light);
    float maxd = dl ? dl->directional_shadow_max_distance : 100.0f;
    maxd = std::min(maxd, cam->far);
    Transform3D ct = cam->get_camera_transform();
    float r = maxd * 0.5f;
    Vec3 center = ct.origin - ct.basis[2] * r;
    glm::mat4 vp = glm::ortho(-r, r, -r, r, 0.0f, r * 6.0f) * look(center - l.direction * r * 3.0f, l.direction);
    l.shadow_slot = int(shadow_mats.size());
    shadow_mats.push_back(vp);
    shadow_rects.push_back({0, 0, 1, 1});
    views.push_back({vp, dir_light, true, 0, 0, 0, 0, Vec3(0)});
  }
  GLint prev_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glEnable(GL_SCISSOR_TEST);
  glm::mat4 saved_view = view, saved_proj = proj, saved_inv = inv_view;
  bool cleared_atlas = false, cleared_dir = false;
  std::vector<int> casters_drawn_lights;
  for (std::size_t vi = 0; vi < views.size(); ++vi) {
    View& v = views[vi];
    const LightItem& l = g.lights[std::size_t(v.light)];
    if (v.directional) {
      glBindFramebuffer(GL_FRAMEBUFFER, dir_fbo);
      glViewport(0, 0, dir_size, dir_size);
      glScissor(0, 0, dir_size, dir_size);
      if (!cleared_dir) glDepthMask(GL_TRUE), glClear(GL_DEPTH_BUFFER_BIT), cleared_dir = true;
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
      if (!cleared_atlas) {
        glScissor(0, 0, shadow_atlas_size, shadow_atlas_size);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        cleared_atlas = true;
      }
      glm::vec4 r = shadow_rects[vi];
      int x = int(r.x * shadow_atlas_size), y = int(r.y * shadow_atlas_size), s = int(r.z * shadow_atlas_size);
      glViewport(x, y, s, s);
      glScissor(x, y, s, s);
    }
    auto planes = frustum_planes(v.vp);
    // The pass's matrices: view = identity-less; we fold the light's view-projection into proj.
    view = glm::mat4(1.0f);
    inv_view = glm::mat4(1.0f);
    proj = v.vp;
    struct Caster {
      const DrawItem* d;
      const Material* m;
      gl::Program* p;
      bool batch;
    };
    std::vector<Caster> casters;
    for (const DrawItem& d : g.items) {
      if (!d.cast_shadow || !(l.cull_mask & d.layers)) continue;
      if (!aabb_in_planes(d.world_aabb, planes)) continue;
      const Material* used_m = nullptr;
      gl::Program* p = program_for(d.material.get(), d, true, &used_m);
      if (!p) continue;
      casters.push_back({&d, used_m, p, batching && batchable(d, used_m)});
    }
    std::stable_sort(casters.begin(), casters.end(), [](const Caster& a, const Caster& b) {
      if (a.p != b.p) return a.p < b.p;
      if (a.m != b.m) return a.m < b.m;
      return a.d->surface < b.d->surface;
    });
    gl::Program* bound = nullptr;
    for (std::size_t i = 0; i < casters.size();) {
      const Caster& c = casters[i];
      std::size_t j = i + 1;
      if (c.batch)
        while (j < casters.size() && casters[j].batch && casters[j].p == c.p && casters[j].m == c.m &&
               casters[j].d->surface == c.d->surface && casters[j].d->lod == c.d->lod)
          ++j;
      if (c.p != bound) {
        glUseProgram(c.p->id());
        bound = c.p;
      }
      apply_state(material_state(c.m), true);
      setup_material(*c.p, c.m, *c.d, true);
      if (j - i > 1) {
        InstanceBuffer& buf = next_batch_buffer();
        buf.count = int(j - i);
        buf.data.resize(std::size_t(buf.count) * InstanceBuffer::kFloats);
        for (std::size_t k = i; k < j; ++k)
          put_instance(&buf.data[(k - i) * InstanceBuffer::kFloats], casters[k].d->model);
        ++buf.version;
        DrawItem batch = *c.d;
        batch.model = glm::mat4(1.0f);
        batch.instances = &buf;
        set_draw_uniforms(*c.p, batch, g, true);
        draw_surface(batch, stats);
      } else {
        set_draw_uniforms(*c.p, *c.d, g, true);
        draw_surface(*c.d, stats);
      }
      i = j;
    }
    if (std::find(casters_drawn_lights.begin(), casters_drawn_lights.end(), v.light) == casters_drawn_lights.end())
      casters_drawn_lights.push_back(v.light);
  }
  stats.shadow_casters += int(casters_drawn_lights.size());
  view = saved_view, proj = saved_proj, inv_view = saved_inv;
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev_fbo));
}

void Renderer::Backend::collect_decal_masks(const RenderGather& g) {
  decal_masks.clear();
  for (Decal* d : g.decals) {
    std::uint32_t m = d->cull_mask & kAllLayers;
    if (!(d->get_layer_mask() & g.cull_mask) || m == kAllLayers) continue;
    if (std::find(decal_masks.begin(), decal_masks.end(), m) == decal_masks.end() && decal_masks.size() < 8)
      decal_masks.push_back(m);
  }
}

int Renderer::Backend::decal_stencil_bits(std::uint32_t layers) const {
  int bits = 0;
  for (std::size_t k = 0; k < decal_masks.size(); ++k)
    if (decal_masks[k] & layers) bits |= 1 << k;
  return bits;
}

namespace {
// Forward decal textures are resampled to one size; a frame holds at most this many of them.
constexpr int kDecalTexSize = 256;
constexpr int kMaxDecalLayers = 32;

float decal_distance_fade(const Decal* d, const Vec3& origin, const Vec3& camera) {
  if (!d->distance_fade_enabled) return 1.0f;
  float dist = glm::length(origin - camera);
  return 1.0f - std::clamp((dist - d->distance_fade_begin) / std::max(0.01f, d->distance_fade_length), 0.0f, 1.0f);
}
}  // namespace

void Renderer::Backend::prepare_forward_decals(const RenderGather& g, const glm::mat4& view_proj) {
  fwd_decals.clear();
  auto planes = frustum_planes(view_proj);
  std::vector<Texture*> textures;  // layer k holds textures[k]
  std::vector<std::shared_ptr<Texture>> keep;
  auto layer_of = [&](const std::shared_ptr<Texture>& t) -> float {
    if (!t) return -1.0f;
    auto it = std::find(textures.begin(), textures.end(), t.get());
    if (it != textures.end()) return float(it - textures.begin());
    textures.push_back(t.get());
    keep.push_back(t);
    return float(textures.size() - 1);
  };
  for (Decal* d : g.decals) {
    if (!d->texture_normal && !d->texture_orm) continue;
    if (!(d->get_layer_mask() & g.cull_mask)) continue;
    Transform3D xf = d->get_global_transform();
    AABB wb = d->get_aabb().transformed(xf);
    if (!aabb_in_planes(wb, planes)) continue;
    float dist_fade = decal_distance_fade(d, xf.origin, g.camera_position);
    if (dist_fade <= 0) continue;
    // The layers this decal would add; a decal that does not fit is left to the tint pass alone.
    int need = 0;
    for (const auto* t : {&d->texture_albedo, &d->texture_normal, &d->texture_orm})
      if (*t && std::find(textures.begin(), textures.end(), t->get()) == textures.end()) ++need;
    if (int(textures.size()) + need > kMaxDecalLayers) continue;
    ForwardDecal f;
    f.inv_model = glm::inverse(xf.to_mat4() * glm::scale(glm::mat4(1.0f), d->size));
    f.fade = {d->upper_fade, d->lower_fade, d->normal_fade, d->modulate.a * dist_fade};
    f.layers = {layer_of(d->texture_albedo), layer_of(d->texture_normal), layer_of(d->texture_orm), 0};
    f.box = wb.grown(0.001f);
    f.cull_mask = d->cull_mask & kAllLayers;
    fwd_decals.push_back(f);
  }
  int layers = int(textures.size());
  if (!decal_array || layers > decal_array_layers) {
    // Grows in steps so that a scene adding decals one by one does not reallocate every frame.
    // Until a decal needs it, a 1x1 layer keeps the sampler valid.
    int count = 1;
    while (count < layers) count *= 2;
    if (!decal_array) glGenTextures(1, &decal_array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
    long long bytes = 0;
    int size = layers ? kDecalTexSize : 1;
    int levels = 0;
    for (int s = size; s >= 1; s /= 2, ++levels) {
      glTexImage3D(GL_TEXTURE_2D_ARRAY, levels, GL_RGBA8, s, s, count, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      bytes += (long long)s * s * 4 * count;
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::g_video_memory += bytes - decal_array_bytes;
    decal_array_bytes = bytes;
    decal_array_layers = size == 1 ? 0 : count;
  }
  if (textures.empty()) return;
  if (!decal_copy_fbo[0]) glGenFramebuffers(2, decal_copy_fbo);
  GLint prev_read = 0, prev_draw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev_read);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev_draw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, decal_copy_fbo[0]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, decal_copy_fbo[1]);
  for (std::size_t k = 0; k < textures.size(); ++k) {
    GLuint id = texture_id(keep[k], false, white_tex);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
    glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, decal_array, 0, GLint(k));
    int w = std::max(1, keep[k]->get_width()), h = std::max(1, keep[k]->get_height());
    glBlitFramebuffer(0, 0, w, h, 0, 0, kDecalTexSize, kDecalTexSize, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev_read));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prev_draw));
  glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
  glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
}

bool Renderer::Backend::merge_draw_decals(const DrawItem& d, int* ids, int& n) const {
  int tmp[gl::kMaxDrawDecals];
  int m = n;
  std::copy(ids, ids + n, tmp);
  for (std::size_t k = 0; k < fwd_decals.size(); ++k) {
    const ForwardDecal& f = fwd_decals[k];
    if (!(f.cull_mask & d.layers) || !f.box.intersects(d.world_aabb)) continue;
    if (std::find(tmp, tmp + m, int(k)) != tmp + m) continue;
    if (m == gl::kMaxDrawDecals) return false;
    tmp[m++] = int(k);
  }
  std::copy(tmp, tmp + m, ids);
  n = m;
  return true;
}

void Renderer::Backend::set_decal_uniforms(gl::Program& p, const int* ids, int n) {
  GLint l = p.loc("u_decal_tex");
  if (l < 0) return;
  // Always bound on its own unit: an array sampler may not share one with the shadow samplers.
  glActiveTexture(GLenum(GL_TEXTURE0 + next_unit));
  glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
  glUniform1i(l, next_unit);
  glUniform1i(p.loc("u_decal_count"), n);
  if (!n) return;
  glm::mat4 inv[gl::kMaxDrawDecals];
  glm::vec4 fade[gl::kMaxDrawDecals], layers[gl::kMaxDrawDecals];
  for (int i = 0; i < n; ++i) {
    const ForwardDecal& f = fwd_decals[std::size_t(ids[i])];
    inv[i] = f.inv_model, fade[i] = f.fade, layers[i] = f.layers;
  }
  glUniformMatrix4fv(p.loc("u_decal_inv"), n, GL_FALSE, glm::value_ptr(inv[0]));
  glUniform4fv(p.loc("u_decal_fade"), n, &fade[0].x);
  glUniform4fv(p.loc("u_decal_layers"), n, &layers[0].x);
}

void Renderer::Backend::draw_decals(RenderGather& g, Target& t, const glm::mat4& v, const glm::mat4& p, FrameStats& stats) {
  if (g.decals.empty()) return;
  glUseProgram(decal_prog.id());
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, t.depth_copy);
  glUniform1i(decal_prog.loc("u_depth"), 2);
  glm::mat4 inv_vp = glm::inverse(p * v);
  glUniformMatrix4fv(decal_prog.loc("u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv_vp));
  glUniform2f(decal_prog.loc("u_size"), float(t.w3), float(t.h3));
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);  // back faces only: works with the camera inside the box too
  glEnable(GL_BLEND);
  GpuMesh* box = upload(decal_box->surface(0));
  auto planes = frustum_planes(p * v);
  glUniformMatrix4fv(decal_prog.loc("u_view_proj"), 1, GL_FALSE, glm::value_ptr(p * v));
  glUniform3f(decal_prog.loc("u_emission_color"), 1, 1, 1);
  // Decals that share their textures and their stencil bit are one instanced draw.
  struct Visible {
    Decal* d;
    int slot;  // stencil bit, -1 none
    float fade;
  };
  std::vector<Visible> shown;
  for (Decal* d : g.decals) {
    if (!(d->get_layer_mask() & g.cull_mask)) continue;
    Transform3D xf = d->get_global_transform();
    AABB wb = d->get_aabb().transformed(xf);
    if (!aabb_in_planes(wb, planes)) continue;
    float dist_fade = decal_distance_fade(d, xf.origin, g.camera_position);
    if (dist_fade <= 0) continue;
    auto slot = std::find(decal_masks.begin(), decal_masks.end(), d->cull_mask & kAllLayers);
    shown.push_back({d, slot == decal_masks.end() ? -1 : int(slot - decal_masks.begin()), dist_fade});
  }
  auto same_group = [](const Visible& a, const Visible& b) {
    return a.slot == b.slot && a.d->texture_albedo == b.d->texture_albedo && a.d->texture_emission == b.d->texture_emission;
  };
  std::stable_sort(shown.begin(), shown.end(), [](const Visible& a, const Visible& b) {
    if (a.slot != b.slot) return a.slot < b.slot;
    if (a.d->texture_albedo != b.d->texture_albedo) return a.d->texture_albedo < b.d->texture_albedo;
    return a.d->texture_emission < b.d->texture_emission;
  });
  if (!decal_vbo) glGenBuffers(1, &decal_vbo);
  constexpr int kDecalFloats = 32;
  std::vector<float> data;
  glBindVertexArray(box->vao);
  glBindBuffer(GL_ARRAY_BUFFER, decal_vbo);
  for (int a = 0; a < 8; ++a) {
    GLuint loc = GLuint(8 + a);
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, kDecalFloats * 4, reinterpret_cast<const void*>(std::size_t(a) * 16));
    glVertexAttribDivisor(loc, 1);
  }
  for (std::size_t i = 0; i < shown.size();) {
    std::size_t j = i + 1;
    while (j < shown.size() && same_group(shown[i], shown[j])) ++j;
    data.assign((j - i) * kDecalFloats, 0.0f);
    for (std::size_t k = i; k < j; ++k) {
      Decal* d = shown[k].d;
      Transform3D xf = d->get_global_transform();
      glm::mat4 model = xf.to_mat4() * glm::scale(glm::mat4(1.0f), d->size);
      Vec3 down = glm::normalize(-xf.basis[1]);
      float* o = &data[(k - i) * kDecalFloats];
      std::memcpy(o, glm::value_ptr(model), 16 * sizeof(float));
      const float rest[16] = {d->modulate.r, d->modulate.g, d->modulate.b, d->modulate.a,
                              d->albedo_mix, d->upper_fade, d->lower_fade, d->normal_fade,
                              d->emission_energy, shown[k].fade, 0, 0,
                              down.x, down.y, down.z, 0};
      std::memcpy(o + 16, rest, sizeof rest);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    const Visible& first = shown[i];
    if (first.slot >= 0) {
      GLuint bit = 1u << first.slot;
      glEnable(GL_STENCIL_TEST);
      glStencilMask(0);
      glStencilFunc(GL_EQUAL, GLint(bit), bit);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + kFirstMaterialUnit));
    glBindTexture(GL_TEXTURE_2D, texture_id(first.d->texture_albedo, false, white_tex));
    glUniform1i(decal_prog.loc("u_albedo"), kFirstMaterialUnit);
    glUniform1i(decal_prog.loc("u_has_albedo"), first.d->texture_albedo ? 1 : 0);
    glActiveTexture(GLenum(GL_TEXTURE0 + kFirstMaterialUnit + 1));
    glBindTexture(GL_TEXTURE_2D, texture_id(first.d->texture_emission, false, black_tex));
    glUniform1i(decal_prog.loc("u_emission"), kFirstMaterialUnit + 1);
    glUniform1i(decal_prog.loc("u_has_emission"), first.d->texture_emission ? 1 : 0);
    GLsizei n = GLsizei(j - i);
    // The decal multiplies the lit surface; emission adds on top.
    glUniform1i(decal_prog.loc("u_emission_pass"), 0);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDrawElementsInstanced(GL_TRIANGLES, box->count, box->index_type, nullptr, n);
    stats.draw_calls++;
    stats.primitives += (long long)(box->count / 3) * n;
    if (first.d->texture_emission) {
      glUniform1i(decal_prog.loc("u_emission_pass"), 1);
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
      glDrawElementsInstanced(GL_TRIANGLES, box->count, box->index_type, nullptr, n);
      stats.draw_calls++;
    }
    i = j;
  }
  for (int a = 0; a < 8; ++a) {
    glDisableVertexAttribArray(GLuint(8 + a));
    glVertexAttribDivisor(GLuint(8 + a), 0);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glStencilMask(0xFF);
  glCullFace(GL_BACK);
}

void Renderer::Backend::post(Target& t, Environment* env, bool transparent, FrameStats& stats) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glBindVertexArray(empty_vao);
  bool glow = env && env->glow_enabled;
  if (glow) {
    glUseProgram(bright_prog.id());
    glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[0]);
    glViewport(0, 0, t.gw, t.gh);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.hdr_color);
    glUniform1i(bright_prog.loc("u_src"), 0);
    glUniform4f(bright_prog.loc("u_params"), env->glow_hdr_threshold, env->glow_hdr_scale, env->glow_bloom,
                env->glow_strength);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(blur_prog.id());
    glUniform1i(blur_prog.loc("u_src"), 0);
    for (int pass = 0; pass < 2; ++pass) {
      glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[1]);
      glBindTexture(GL_TEXTURE_2D, t.glow_tex[0]);
      glUniform2f(blur_prog.loc("u_dir"), 1.0f + pass, 0);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glBindFramebuffer(GL_FRAMEBUFFER, t.glow_fbo[0]);
      glBindTexture(GL_TEXTURE_2D, t.glow_tex[1]);
      glUniform2f(blur_prog.loc("u_dir"), 0, 1.0f + pass);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      stats.draw_calls += 2;
    }
    stats.draw_calls += 1;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
  glViewport(0, 0, t.w, t.h);
  glUseProgram(post_prog.id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.hdr_color);
  glUniform1i(post_prog.loc("u_scene"), 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, glow ? t.glow_tex[0] : black_tex);
  glUniform1i(post_prog.loc("u_glow"), 1);
  int tm = 0;
  float exposure = 1, white = 1;
  if (env) {
    tm = int(env->tonemap_mode);
    exposure = env->tonemap_exposure;
    white = env->tonemap_white;
  }
  glUniform1i(post_prog.loc("u_tonemap"), tm);
  glUniform1f(post_prog.loc("u_exposure"), exposure);
  glUniform1f(post_prog.loc("u_white"), white);
  glUniform4f(post_prog.loc("u_glow_params"), glow ? 1.0f : 0.0f, env ? env->glow_intensity : 0.0f,
              env ? float(int(env->glow_blend_mode)) : 0.0f, env ? env->glow_mix : 0.0f);
  bool adj = env && env->adjustment_enabled;
  glUniform4f(post_prog.loc("u_adjust"), adj ? 1.0f : 0.0f, env ? env->adjustment_brightness : 1.0f,
              env ? env->adjustment_contrast : 1.0f, env ? env->adjustment_saturation : 1.0f);
  GLuint ramp = adj && env->adjustment_color_correction ? env->adjustment_color_correction->gl_texture() : 0;
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, ramp ? ramp : white_tex);
  glUniform1i(post_prog.loc("u_ramp"), 2);
  glUniform1i(post_prog.loc("u_use_ramp"), ramp ? 1 : 0);
  glUniform1i(post_prog.loc("u_transparent"), transparent ? 1 : 0);
  glUniform1i(post_prog.loc("u_flip_y"), t.top_down ? 1 : 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  stats.draw_calls++;
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
}

void Renderer::Backend::render_viewport(Viewport& vp, RenderGather& g, const RenderSettings& settings, FrameStats& stats) {
  int w = std::max(1, vp.size.x), h = std::max(1, vp.size.y);
  Target& t = target_for(vp, w, h);
  set_constant_instance_attribs();
  batch_used = 0;
  batching = settings.auto_instancing;
  Environment* env = g.environment;
  Camera3D* cam = g.camera;
  float aspect = float(w) / float(h);
  // Background.
  Color bg(0.3f, 0.3f, 0.3f, 1);
  if (env && env->background_mode == Environment::Background::COLOR) bg = env->background_color;
  Color bgl = bg.srgb_to_linear() * (env ? env->background_energy_multiplier : 1.0f);
  float bga = vp.transparent_bg ? 0.0f : 1.0f;
  GLuint scene_fbo = t.msaa > 0 ? t.ms_fbo : t.hdr_fbo;
  if (!cam || vp.disable_3d) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.hdr_fbo);
    glViewport(0, 0, t.w3, t.h3);
    glClearColor(bgl.r, bgl.g, bgl.b, bga);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    post(t, env, vp.transparent_bg, stats);
    t.drawn = true;
    return;
  }
  view = cam->get_view_matrix();
  proj = cam->get_projection_matrix(aspect);
  inv_view = glm::inverse(view);
  cam_pos = g.camera_position;
  vp_size = glm::vec2(t.w3, t.h3);
  ambient = Vec3(0);
  fog = glm::vec4(0);
  sky_params = glm::vec4(0);
  if (env && env->sky && env->reflected_light_source == Environment::ReflectionSource::SKY) {
    const ProceduralSky& sk = *env->sky;
    sky_params = glm::vec4(1, sk.sky_curve, sk.ground_curve, 0);
    const Color* cs[4] = {&sk.sky_top_color, &sk.sky_horizon_color, &sk.ground_bottom_color, &sk.ground_horizon_color};
    for (int i = 0; i < 4; ++i) {
      Color c = cs[i]->srgb_to_linear() * sk.energy_multiplier;
      sky_colors[i] = glm::vec3(c.r, c.g, c.b);
    }
  }
  if (env) {
    if (env->ambient_light_source == Environment::AmbientSource::COLOR) {
      Color a = env->ambient_light_color.srgb_to_linear() * env->ambient_light_energy;
      ambient = Vec3(a.r, a.g, a.b);
    } else if (env->ambient_light_source == Environment::AmbientSource::BACKGROUND) {
      ambient = Vec3(bgl.r, bgl.g, bgl.b) * env->ambient_light_energy;
    }
    if (env->fog_enabled) {
      fog = glm::vec4(1, env->fog_density, env->fog_sky_affect, 0);
      Color fc = env->fog_light_color.srgb_to_linear() * env->fog_light_energy;
      fog_color = Vec3(fc.r, fc.g, fc.b);
    }
  }

  render_shadows(g, settings, stats, cam);

  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
  glViewport(0, 0, t.w3, t.h3);
  glClearColor(bgl.r, bgl.g, bgl.b, bga);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  collect_decal_masks(g);
  prepare_forward_decals(g, proj * view);
  // Sky-facing fog: the background takes the fog colour as far away things do.
  if (env && env->fog_enabled && env->fog_sky_affect > 0 && !vp.transparent_bg) {
    Color c = bgl.lerp(Color(fog_color.x, fog_color.y, fog_color.z, 1), std::clamp(env->fog_sky_affect, 0.0f, 1.0f));
    glClearColor(c.r, c.g, c.b, bga);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_atlas);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, dir_shadow);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, t.depth_copy);
  glActiveTexture(GLenum(GL_TEXTURE0 + kProbeTextureUnit));
  glBindTexture(GL_TEXTURE_CUBE_MAP, black_cube);

  struct Entry {
    const DrawItem* d;
    const Material* m;
    gl::Program* p;
    MatState st;
    bool batch = false;
  };
  std::vector<Entry> opaque, transparent;
  for (const DrawItem& d : g.items) {
    if (!d.in_view) continue;
    // Each pass of a material chain is its own draw.
    for (const Material* m = d.material.get();; m = m->next_pass.get()) {
      const Material* used = nullptr;
      gl::Program* p = program_for(m, d, false, &used);
      if (p) {
        MatState st = material_state(used);
        if (d.transparency > 0) st.transparent = true, st.depth_write = false;
        bool batch = batching && !st.transparent && !st.prepass && batchable(d, used);
        (st.transparent ? transparent : opaque).push_back({&d, used, p, st, batch});
      }
      if (!m || !m->next_pass) break;
    }
    if (d.instance && d.instance->material_overlay) {
      const Material* used = nullptr;
      gl::Program* p = program_for(d.instance->material_overlay.get(), d, false, &used);
      if (p) {
        MatState st = material_state(used);
        st.transparent = true;
        st.depth_write = false;
        transparent.push_back({&d, used, p, st});
      }
    }
    stats.objects++;
  }
  std::stable_sort(opaque.begin(), opaque.end(), [](const Entry& a, const Entry& b) {
    if (a.st.priority != b.st.priority) return a.st.priority < b.st.priority;
    if (a.p != b.p) return a.p < b.p;
    // Draws that can share an instanced call sit together; within a group, near to far.
    if (a.batch != b.batch) return a.batch;
    if (a.batch) {
      if (a.m != b.m) return a.m < b.m;
      if (a.d->surface != b.d->surface) return a.d->surface < b.d->surface;
      if (a.d->probe != b.d->probe) return a.d->probe < b.d->probe;
      if (a.d->light_count != b.d->light_count) return a.d->light_count < b.d->light_count;
      for (int i = 0; i < a.d->light_count; ++i)
        if (a.d->lights[i] != b.d->lights[i]) return a.d->lights[i] < b.d->lights[i];
    }
    return a.d->view_depth < b.d->view_depth;
  });
  std::stable_sort(transparent.begin(), transparent.end(), [](const Entry& a, const Entry& b) {
    if (a.st.priority != b.st.priority) return a.st.priority < b.st.priority;
    return a.d->view_depth > b.d->view_depth;
  });

  auto bind_globals = [&](gl::Program& p) {
    glUniform1i(p.loc("u_shadow_atlas"), 0);
    glUniform1i(p.loc("u_dir_shadow"), 1);
    glUniform1i(p.loc("u_depth_tex"), 2);
    glUniform1i(p.loc("u_probe_cube"), kProbeTextureUnit);
    if (!shadow_mats.empty()) {
      glUniformMatrix4fv(p.loc("u_shadow_mats"), GLsizei(shadow_mats.size()), GL_FALSE, glm::value_ptr(shadow_mats[0]));
      glUniform4fv(p.loc("u_shadow_rects"), GLsizei(shadow_rects.size()), glm::value_ptr(shadow_rects[0]));
    }
  };
  gl::Program* last = nullptr;
  bool write_decal_stencil = false;
  bool opaque_pass = false;  // forward decals light opaque draws only, as the tint pass stains them
  auto draw_list = [&](std::vector<Entry>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      Entry& e = list[i];
      // Runs below share their layers, so the first draw's bits hold for the whole run.
      if (write_decal_stencil) glStencilFunc(GL_ALWAYS, decal_stencil_bits(e.d->layers), 0xFF);
      std::size_t j = i + 1;
      // The run's lights: the union of its draws' lights while it fits the shader's list. A light
      // that does not reach a draw adds nothing to it (range and cone fall to zero), so sharing
      // the list changes no picture.
      int run_lights[gl::kMaxLights];
      int run_count = 0;
      auto merge_lights = [&](const DrawItem& d, bool commit) {
        int tmp[gl::kMaxLights];
        int n = run_count;
        std::copy(run_lights, run_lights + n, tmp);
        for (int k = 0; k < d.light_count; ++k) {
          if (std::find(tmp, tmp + n, d.lights[k]) != tmp + n) continue;
          if (n == gl::kMaxLights) return false;
          tmp[n++] = d.lights[k];
        }
        if (commit) std::copy(tmp, tmp + n, run_lights), run_count = n;
        return true;
      };
      // The same for the decals that reach the run's draws.
      int run_decals[gl::kMaxDrawDecals];
      int run_decal_count = 0;
      auto merge_decals = [&](const DrawItem& d) {
        return !opaque_pass || merge_draw_decals(d, run_decals, run_decal_count);
      };
      bool decals_fit = merge_decals(*e.d);
      if (e.batch && decals_fit && merge_lights(*e.d, true))
        while (j < list.size() && list[j].batch && list[j].p == e.p && list[j].m == e.m &&
               list[j].d->surface == e.d->surface && list[j].d->lod == e.d->lod && list[j].st.priority == e.st.priority &&
               list[j].d->layers == e.d->layers && list[j].d->probe == e.d->probe && merge_lights(*list[j].d, false)) {
          if (!merge_decals(*list[j].d)) break;  // leaves the run's list as it was
          merge_lights(*list[j].d, true);
          ++j;
        }
      if (!decals_fit) {
        // More decals touch this one draw than it can take: the first ones found win.
        run_decal_count = 0;
        for (std::size_t k = 0; k < fwd_decals.size() && run_decal_count < gl::kMaxDrawDecals; ++k) {
          const ForwardDecal& f = fwd_decals[k];
          if ((f.cull_mask & e.d->layers) && f.box.intersects(e.d->world_aabb)) run_decals[run_decal_count++] = int(k);
        }
      }
      if (j - i > 1) {
        if (e.p != last) {
          glUseProgram(e.p->id());
          bind_globals(*e.p);
          last = e.p;
        }
        InstanceBuffer& buf = next_batch_buffer();
        buf.count = int(j - i);
        buf.data.resize(std::size_t(buf.count) * InstanceBuffer::kFloats);
        for (std::size_t k = i; k < j; ++k) put_instance(&buf.data[(k - i) * InstanceBuffer::kFloats], list[k].d->model);
        ++buf.version;
        DrawItem batch = *e.d;
        batch.model = glm::mat4(1.0f);
        batch.instances = &buf;
        batch.light_count = run_count;
        std::copy(run_lights, run_lights + run_count, batch.lights);
        apply_state(e.st, false);
        setup_material(*e.p, e.m, batch, false);
        set_draw_uniforms(*e.p, batch, g, false);
        set_decal_uniforms(*e.p, run_decals, run_decal_count);
        draw_surface(batch, stats);
        i = j - 1;
        continue;
      }
      if (e.p != last) {
        glUseProgram(e.p->id());
        bind_globals(*e.p);
        last = e.p;
      }
      if (e.st.prepass) {
        // Depth first, so the blended pass only shows the nearest layer.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        MatState ds = e.st;
        ds.transparent = false;
        ds.depth_write = true;
        apply_state(ds, false);
        setup_material(*e.p, e.m, *e.d, false);
        set_draw_uniforms(*e.p, *e.d, g, false);
        set_decal_uniforms(*e.p, run_decals, run_decal_count);
        draw_surface(*e.d, stats);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      }
      apply_state(e.st, false);
      setup_material(*e.p, e.m, *e.d, false);
      set_draw_uniforms(*e.p, *e.d, g, false);
      set_decal_uniforms(*e.p, run_decals, run_decal_count);
      draw_surface(*e.d, stats);
    }
  };
  write_decal_stencil = !decal_masks.empty();
  if (write_decal_stencil) {
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilMask(0xFF);
  }
  opaque_pass = true;
  draw_list(opaque);
  opaque_pass = false;
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  if (write_decal_stencil) glDisable(GL_STENCIL_TEST);
  write_decal_stencil = false;
  // Depth of the opaque scene for decals and soft (proximity-faded) transparents.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.depth_copy_fbo);
  glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, t.w3, t.h3, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
  draw_decals(g, t, view, proj, stats);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, t.depth_copy);
  last = nullptr;
  draw_list(transparent);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  if (t.msaa > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.ms_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.hdr_fbo);
    glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, t.w3, t.h3, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  post(t, env, vp.transparent_bg, stats);
  t.drawn = true;
}

void Renderer::Backend::blit_to_screen(Viewport& vp, int w, int h) {
  if (!vp.gpu) return;
  Target& t = *static_cast<Target*>(vp.gpu.get());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, t.w, t.h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {
struct GpuProbe {
  GLuint cube = 0, fbo = 0;
  int size = 0, levels = 1;
  bool ready = false;
  ~GpuProbe() {
    if (!context_alive()) return;
    if (cube) glDeleteTextures(1, &cube);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    gl::g_video_memory -= (long long)size * size * 8 * 6 * 4 / 3;
  }
};
}  // namespace

void Renderer::Backend::capture_probe(ReflectionProbe& probe, Node* world, const RenderSettings& settings,
                                      FrameStats& stats) {
  int res = std::clamp(probe.resolution, 16, 1024);
  auto gp = probe.gpu ? std::static_pointer_cast<GpuProbe>(probe.gpu) : nullptr;
  if (!gp || gp->size != res) {
    gp = std::make_shared<GpuProbe>();
    gp->size = res;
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
  face.size = {res, res};
  face.msaa_3d = Viewport::Msaa::DISABLED;
  face.scaling_3d_scale = 1.0f;
  RenderSettings s = settings;
  s.shadows = settings.shadows && probe.enable_shadows;
  Camera3D cam;
  cam.fov = 90.0f;
  cam.near = 0.05f;
  Vec3 half = probe.size * 0.5f;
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
    gather_world(world, &cam, 1.0f, g, s.max_lights_per_object);
    // Nothing reflects a probe inside its own capture.
    g.probes.clear();
    for (DrawItem& d : g.items) d.probe = -1;
    render_viewport(face, g, s, stats);
    Target& t = *static_cast<Target*>(face.gpu.get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.hdr_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gp->fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), gp->cube, 0);
    glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, res, res, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, gp->cube);
  glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev_fbo));
  gp->ready = true;
  probe._captured();
}

Vec3 Renderer::Backend::bind_probe(gl::Program& p, const DrawItem& d, const RenderGather& g) {
  GLint l = p.loc("u_probe_params");
  ReflectionProbe* probe = d.probe >= 0 && d.probe < int(g.probes.size()) ? g.probes[std::size_t(d.probe)] : nullptr;
  auto gp = probe && probe->gpu ? std::static_pointer_cast<GpuProbe>(probe->gpu) : nullptr;
  if (!gp || !gp->ready) {
    if (l >= 0) glUniform4f(l, 0, 0, 0, 0);
    return ambient;
  }
  if (l >= 0) {
    glActiveTexture(GLenum(GL_TEXTURE0 + kProbeTextureUnit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, gp->cube);
    glUniform4f(l, 1.0f, probe->intensity, probe->box_projection ? 1.0f : 0.0f, float(gp->levels - 1));
    Vec3 c = probe->capture_position();
    AABB box = probe->get_global_aabb();
    Vec3 mx = box.end();
    glUniform3fv(p.loc("u_probe_pos"), 1, &c.x);
    glUniform3fv(p.loc("u_probe_min"), 1, &box.position.x);
    glUniform3fv(p.loc("u_probe_max"), 1, &mx.x);
  }
  if (probe->ambient_mode == ReflectionProbe::AmbientMode::COLOR) {
    Color a = probe->ambient_color.srgb_to_linear() * probe->ambient_color_energy;
    return Vec3(a.r, a.g, a.b);
  }
  if (probe->ambient_mode == ReflectionProbe::AmbientMode::DISABLED && probe->interior) return Vec3(0);
  return ambient;
}

}  // namespace eng
