// The forward renderer's resources: start-up, render targets, programs, mesh and instance
// uploads, texture sampling state and the final blit. The passes live beside it by concern.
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


Renderer::Backend::Target::~Target() { release(); }

// Can be called repeatedly, since names and sizes return to zero. GL names are deleted only under
// the context that made them; under another one the same numbers could belong to unrelated
// objects.
void Renderer::Backend::Target::release() {
  if (gl::made_here(ctx)) {
    GLuint fbos[] = {hdr_fbo, ms_fbo, depth_copy_fbo, glow_fbo[0], glow_fbo[1], out_fbo};
    for (GLuint f : fbos)
      if (f) glDeleteFramebuffers(1, &f);
    GLuint texs[] = {hdr_color, hdr_depth, depth_copy, glow_tex[0], glow_tex[1], out_color};
    for (GLuint t : texs)
      if (t) glDeleteTextures(1, &t);
    GLuint rbs[] = {ms_color, ms_depth, out_depth};
    for (GLuint r : rbs)
      if (r) glDeleteRenderbuffers(1, &r);
  }
  // Runs whichever context is current, so the global count does not keep memory this target no
  // longer holds.
  gl::g_video_memory -= bytes;
  hdr_fbo = hdr_color = hdr_depth = ms_fbo = ms_color = ms_depth = 0;
  depth_copy_fbo = depth_copy = out_fbo = out_color = out_depth = 0;
  glow_fbo[0] = glow_fbo[1] = glow_tex[0] = glow_tex[1] = 0;
  w = h = w3 = h3 = msaa = gw = gh = 0;
  bytes = 0;
  drawn = false;
}

// Returns false before creating any texture if one of the four programs fails to build.
bool Renderer::Backend::init() {
  post_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::post_fs(), "post"));
  bright_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::bright_fs(), "glow threshold"));
  blur_prog = gl::Program(gl::compile_program(gl::fullscreen_vs(), gl::blur_fs(), "glow blur"));
  decal_prog = gl::Program(gl::compile_program(gl::decal_vs(), gl::decal_fs(), "decal"));
  if (!post_prog.ok() || !bright_prog.ok() || !blur_prog.ok() || !decal_prog.ok()) return false;
  // Core-profile draws need a vertex array bound even when the vertex shader reads no attributes.
  glGenVertexArrays(1, &empty_vao);
  // In the usual n * 2 - 1 decoding, 128 is about 0 and 255 is 1, so the flat normal points
  // straight out of the surface.
  std::uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 255}, flat[4] = {128, 128, 255, 255};
  white_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, white);
  black_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, black);
  normal_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, flat);
  glGenTextures(1, &black_cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, black_cube);
  // A cube map is complete only when all six faces exist with the same size and format.
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
  // The default minifying filter expects mipmaps, which would leave this one-level cube
  // incomplete.
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  decal_box = std::make_shared<BoxMesh>();
  default_material = StandardMaterial3D::create();
  default_material->albedo_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
  return true;
}

// Rebuilds a map only when its clamped size changes. Comparing the clamped value matters: a
// request for 16384 is stored as 8192 and does not rebuild the map on every call.
void Renderer::Backend::ensure_shadow_maps(const RenderSettings& s) {
  int as = std::clamp(s.shadow_atlas_size, 256, 8192);
  if (as != shadow_atlas_size) {
    if (shadow_atlas) glDeleteTextures(1, &shadow_atlas), glDeleteFramebuffers(1, &shadow_fbo);
    gl::g_video_memory -= (long long)shadow_atlas_size * shadow_atlas_size * 4;
    shadow_atlas = make_tex(GL_DEPTH_COMPONENT24, as, as, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_LINEAR);
    // These calls act on the bound texture, so they rely on make_tex leaving the new one bound.
    // Comparison mode makes a shadow sampler return the result of a depth test instead of the
    // stored depth.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadow_fbo = make_fbo(0, shadow_atlas);
    shadow_atlas_size = as;
    // Counted at four bytes per texel, so a 4096 atlas adds 64 MiB.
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

// Returns the viewport's target, creating it on first use and rebuilding it when the size, 3D
// scale, sample setting or context has changed. The viewport owns it through vp.gpu, and the
// reference stays good only while that does.
Renderer::Backend::Target& Renderer::Backend::target_for(Viewport& vp, int w, int h) {
  if (!vp.gpu) vp.gpu = std::make_shared<Target>();
  Target& t = *static_cast<Target*>(vp.gpu.get());
  t.top_down = !vp.is_main();
  float scale = std::clamp(vp.scaling_3d_scale, 0.25f, 2.0f);
  // The 3D size is scaled apart from the output size: a width of 1280 at scale 0.75 renders at
  // 960. Neither side drops below one pixel.
  int w3 = std::max(1, int(std::lround(w * scale))), h3 = std::max(1, int(std::lround(h * scale)));
  int msaa = int(vp.msaa_3d);
  const bool here = gl::made_here(t.ctx);
  // Compares the requested sample setting, not the count the driver allowed, so a request above
  // the limit does not cause a rebuild each time.
  if (here && t.w == w && t.h == h && t.w3 == w3 && t.h3 == h3 && t.msaa == msaa && t.out_fbo) return t;
  t.release();
  t.ctx = gl::context_serial();
  t.w = w, t.h = h, t.w3 = w3, t.h3 = h3, t.msaa = msaa;
  t.hdr_color = make_tex(GL_RGBA16F, w3, h3, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR);
  t.hdr_depth = make_scene_depth_tex(w3, h3);
  t.hdr_fbo = make_fbo(t.hdr_color, t.hdr_depth, false, false, true);
  // Eight bytes of half-float colour plus four counted for depth, per pixel.
  t.bytes += (long long)w3 * h3 * 12;
  if (msaa > 0) {
    GLint max_samples = 4;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // Asking for more samples than the driver supports is a GL error. Colour and depth must use
    // the same count or the framebuffer is incomplete.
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
  // Same size and format as hdr_depth; a depth blit requires matching formats.
  t.depth_copy = make_scene_depth_tex(w3, h3);
  t.depth_copy_fbo = make_fbo(0, t.depth_copy, false, false, true);
  // A quarter of the 3D size on each side: 1920x1080 gives 480x270. There are two textures because
  // a pass must not sample the one it is writing.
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
  // Per pixel: 4 for the depth copy, 16 for the two glow textures together, and 8 for output
  // colour with its depth and stencil.
  t.bytes += (long long)w3 * h3 * 4 + (long long)t.gw * t.gh * 16 + (long long)w * h * 8;
  // Added once at the end; release() zeroed t.bytes beforehand, so the same amount comes off when
  // the target goes.
  gl::g_video_memory += t.bytes;
  t.drawn = false;
  return t;
}

// Does its work on every 120th call, deleting custom programs whose shader object no longer
// exists.
void Renderer::Backend::prune_programs() {
  if (++frames_since_prune < 120) return;
  frames_since_prune = 0;
  for (auto it = programs.begin(); it != programs.end();) {
    if (it->second.custom && it->second.shader.expired()) {
      if (it->second.prog.ok()) glDeleteProgram(it->second.prog.id());
      it = programs.erase(it);
      // Emptied along with the erased entry, so no lookup there can lead to a deleted program.
      fast_programs.clear();
    } else {
      ++it;
    }
  }
}

void Renderer::Backend::begin_frame(FrameStats& stats, double t) {
  time = t;
  (void)stats;
}

// Returns the surface's GPU copy, uploading only when its version has moved on. The surface owns
// the result, so callers must not delete the pointer or keep it beyond the surface.
GpuMesh* Renderer::Backend::upload(const Surface& s) {
  // A surface drawn before under another context (a renderer closed and a new one opened) keeps
  // dead names: it is uploaded again from its arrays.
  if (s.gpu && !gl::made_here(static_cast<GpuMesh*>(s.gpu.get())->ctx)) s.gpu.reset();
  if (s.gpu && s.gpu_version == s.version) return static_cast<GpuMesh*>(s.gpu.get());
  const SurfaceArrays& a = s.arrays;
  // A changed surface refills its existing GL objects; a stored version of 0 counts as never
  // uploaded and gets new ones.
  std::shared_ptr<GpuMesh> g = s.gpu && s.gpu_version != 0 ? std::static_pointer_cast<GpuMesh>(s.gpu) : nullptr;
  if (!g) {
    g = std::make_shared<GpuMesh>();
    glGenVertexArrays(1, &g->vao);
    glGenBuffers(1, &g->vbo);
  }
  // The old size comes off before the new one is counted, so repeated uploads do not inflate the
  // total.
  gl::g_video_memory -= g->bytes;
  g->bytes = 0;
  glBindVertexArray(g->vao);
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  std::size_t n = a.positions.size();
  // Each entry gives the attribute location, floats per vertex, and source bytes; the locations
  // must agree with those the vertex shaders declare.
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
  // Reserves the whole buffer, then places the streams one after another. For 100 vertices with
  // positions, normals and uv, they start at 0, 1200 and 2400 of 3200 bytes.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_DYNAMIC_DRAW);
  std::size_t off = 0;
  for (auto& st : streams) {
    if (st.bytes == 0) {
      // A reused vertex array may still have this attribute enabled from an earlier upload, and
      // would read data that is no longer there.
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
    // The vertex array records this binding, so it must be made while g->vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
    bool small = a.index_bits() == 16;
    std::size_t isz = small ? 2 : 4;
    std::size_t count = a.indices.size();
    // The base list and all LOD lists share one buffer and one index width, so LOD indices must
    // fit the width chosen for the base.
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
      // Stores the byte offset where the list starts, taken before put() advances it. After 600
      // base indices of 16 bits, the first LOD starts at 1200.
      g->lods.push_back({at, int(l.indices.size())});
      put(l.indices);
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(buf.size()), buf.data(), GL_DYNAMIC_DRAW);
    g->index_type = small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    g->count = int(a.indices.size());
    g->bytes += (long long)buf.size();
  } else {
    // Type 0 marks a mesh drawn without indices, and count then holds vertices.
    g->index_type = 0;
    g->count = int(n);
  }
  gl::g_video_memory += g->bytes;
  // Unbinding keeps later element buffer binds from changing this mesh's vertex array.
  glBindVertexArray(0);
  s.gpu = g;
  s.gpu_version = s.version;
  return g.get();
}

// Returns with the instance buffer bound to GL_ARRAY_BUFFER, whether or not anything was uploaded.
GLuint Renderer::Backend::upload_instances(const InstanceBuffer& b) {
  auto g = b.gpu ? std::static_pointer_cast<GpuInstances>(b.gpu) : nullptr;
  if (g && !gl::made_here(g->ctx)) g.reset();
  if (!g) {
    g = std::make_shared<GpuInstances>();
    glGenBuffers(1, &g->vbo);
    b.gpu = g;
    // Version 0 forces the upload below, since the new buffer has no storage yet.
    b.gpu_version = 0;
  }
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  if (b.gpu_version != b.version || b.gpu_version == 0) {
    long long bytes = (long long)b.data.size() * 4;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), b.data.data(), GL_DYNAMIC_DRAW);
    if (!b.lights.empty()) {
      if (!g->lights_vbo) glGenBuffers(1, &g->lights_vbo);
      glBindBuffer(GL_ARRAY_BUFFER, g->lights_vbo);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.lights.size() * 4), b.lights.data(), GL_DYNAMIC_DRAW);
      bytes += (long long)b.lights.size() * 4;
      // Binds the instance data again after the light data took the binding point.
      glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    }
    // Adds only the difference from the previous upload, which may be negative when the buffer
    // shrinks.
    gl::g_video_memory += bytes - g->bytes;
    g->bytes = bytes;
    b.gpu_version = b.version;
  }
  return g->vbo;
}

// Picks the GL texture to bind: the sRGB copy if wanted and available, then the plain one, then
// the fallback. Both flags are cleared first, so they read false for a fallback; srgb_used tells
// the caller whether sampling already converts to linear.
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

// Changes the texture currently bound to GL_TEXTURE_2D, so t's matching copy must be bound before
// the call.
void Renderer::Backend::apply_sampling(Texture* t, bool srgb_copy, bool filter, bool mipmaps, bool repeat) {
  // Packs the three switches into a number from 0 to 7; filtering with repeat but no mipmaps gives
  // 5.
  int key = (filter ? 1 : 0) | (mipmaps ? 2 : 0) | (repeat ? 4 : 0);
  // Only image textures keep one GL copy for their life; a viewport's target may be remade.
  bool tracked = dynamic_cast<ImageTexture*>(t) != nullptr;
  // The sRGB copy is a separate GL texture with its own parameters, so each copy remembers its own
  // state.
  int& state = t->gl_sampling[srgb_copy ? 1 : 0];
  if (tracked && state == key) return;
  GLint minf = filter ? (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // No key equals -1, so an untracked texture never appears to be up to date.
  state = tracked ? key : -1;
}


// Does nothing for a viewport that has no target yet.
void Renderer::Backend::blit_to_screen(Viewport& vp, int w, int h) {
  if (!vp.gpu) return;
  Target& t = *static_cast<Target*>(vp.gpu.get());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Stretches the output to w x h when the sizes differ. Linear filtering is allowed because only
  // colour is copied; GL rejects it for depth or stencil.
  glBlitFramebuffer(0, 0, t.w, t.h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}


}  // namespace eng
