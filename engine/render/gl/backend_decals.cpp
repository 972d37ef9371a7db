// Decals: the layer masks in the stencil, the forward decals a lit draw projects itself into,
// and the deferred decal boxes drawn over the opaque scene.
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

// Lists the distinct partial cull masks among the decals this view shows; a mask's place in the
// list is its stencil bit. Decals with masks 1, 2 and 1 leave {1, 2}, so mask 1 owns bit 0 and
// mask 2 owns bit 1. decal_stencil_bits and draw_decals both rely on that order, so the list must
// stay as it is between the opaque draws and the decal pass of one view.
void Renderer::Backend::collect_decal_masks(const RenderGather& g) {
  decal_masks.clear();
  for (Decal* d : g.decals) {
    std::uint32_t m = d->cull_mask & kAllLayers;
    if (!(d->get_layer_mask() & g.cull_mask) || m == kAllLayers) continue;
    if (std::find(decal_masks.begin(), decal_masks.end(), m) == decal_masks.end() && decal_masks.size() < 8)
      decal_masks.push_back(m);
  }
}

// Turns a draw's layers into a stencil value with one bit for each listed mask that shares a layer
// with it. With masks {1, 6}, layers 4 give 2 and layers 5 give 3; 0 means no listed mask reaches
// the draw.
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

// Strength left at the camera's distance, measured to the decal's origin and not to its box. With
// begin 40 and length 10, a distance of 45 gives 0.5, and 50 or more gives 0. The floor of 0.01 on
// the length avoids a division by zero and turns a zero length into a near hard cut.
float decal_distance_fade(const Decal* d, const Vec3& origin, const Vec3& camera) {
  if (!d->distance_fade_enabled) return 1.0f;
  float dist = glm::length(origin - camera);
  return 1.0f - std::clamp((dist - d->distance_fade_begin) / std::max(0.01f, d->distance_fade_length), 0.0f, 1.0f);
}
}  // namespace

// Rebuilds fwd_decals for one view and copies the textures they use into the array texture.
// merge_draw_decals and set_decal_uniforms work with indices into fwd_decals, so indices taken
// before this call mean nothing after it.
void Renderer::Backend::prepare_forward_decals(const RenderGather& g, const glm::mat4& view_proj) {
  fwd_decals.clear();
  auto planes = frustum_planes(view_proj);
  std::vector<Texture*> textures;  // layer k holds textures[k]
  // Runs parallel to `textures`: it owns what the raw pointers there refer to, and texture_id
  // needs the shared pointer in the copy loop below.
  std::vector<std::shared_ptr<Texture>> keep;
  // Gives a texture its layer, reusing the one it has when several decals share it. A null texture
  // gets -1, which the shader side reads as none.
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
    // The whole decal is skipped, before any of its textures takes a layer, so a listed decal has
    // the layers for everything it names. With 31 layers taken, a decal needing two new ones is
    // passed over, while a later one needing one still fits.
    if (int(textures.size()) + need > kMaxDecalLayers) continue;
    ForwardDecal f;
    // The box is the unit cube scaled by the size and then placed in the world, so the inverse
    // takes a world position into that cube.
    f.inv_model = glm::inverse(xf.to_mat4() * glm::scale(glm::mat4(1.0f), d->size));
    f.fade = {d->upper_fade, d->lower_fade, d->normal_fade, d->modulate.a * dist_fade};
    // Braces evaluate left to right, so layers are handed out in the order albedo, normal, ORM. A
    // first decal with albedo and normal but no ORM gets 0, 1 and -1.
    f.layers = {layer_of(d->texture_albedo), layer_of(d->texture_normal), layer_of(d->texture_orm), 0};
    // The small margin lets a surface that just touches the box still count as reached despite
    // rounding.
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
    // The name is made once and its storage is respecified on growth. Five layers allocate 8,
    // which then serve until a ninth is needed. The old contents may be dropped, because the used
    // layers are copied again on each call.
    if (!decal_array) glGenTextures(1, &decal_array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
    long long bytes = 0;
    int size = layers ? kDecalTexSize : 1;
    int levels = 0;
    for (int s = size; s >= 1; s /= 2, ++levels) {
      glTexImage3D(GL_TEXTURE_2D_ARRAY, levels, GL_RGBA8, s, s, count, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      bytes += (long long)s * s * 4 * count;
    }
    // Has to follow the size: the 1x1 placeholder ends at level 0, while 256 texels have nine
    // levels and end at level 8. A value left from the placeholder would hide the smaller levels.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The new storage replaces the old, so the counter moves by the difference. One 256 layer with
    // its mipmaps is 349524 bytes.
    gl::g_video_memory += bytes - decal_array_bytes;
    decal_array_bytes = bytes;
    // The placeholder counts as zero layers, so the first real texture still triggers an
    // allocation at full size.
    decal_array_layers = size == 1 ? 0 : count;
  }
  if (textures.empty()) return;
  if (!decal_copy_fbo[0]) glGenFramebuffers(2, decal_copy_fbo);
  // The copies need their own read and draw framebuffers, so the caller's two bindings are saved
  // separately and put back at the end.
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
    // A blit resamples whatever size the source has: a 512 by 128 texture is squeezed and
    // stretched to fill its 256 by 256 layer.
    glBlitFramebuffer(0, 0, w, h, 0, 0, kDecalTexSize, kDecalTexSize, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  // Detached because a texture that is deleted while attached to an unbound framebuffer keeps its
  // storage until it is detached.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev_read));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(prev_draw));
  glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
  // Runs after the copies, since they fill level 0 alone and the minifying filter reads the
  // smaller levels.
  glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
}

// Works on a copy, so that `ids` and `n` stay untouched when the decals do not fit. Decals already
// in the list are not added twice, which lets a run of draws share one list: {0, 2} merged with a
// draw touching 2 and 3 becomes {0, 2, 3}. On entry `n` must not exceed gl::kMaxDrawDecals.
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

// Needs the program in use and next_unit as setup_material left it for this draw. A program
// without the decal sampler has nothing to set.
void Renderer::Backend::set_decal_uniforms(gl::Program& p, const int* ids, int n) {
  GLint l = p.loc("u_decal_tex");
  if (l < 0) return;
  // Always bound on its own unit: an array sampler may not share one with the shadow samplers.
  glActiveTexture(GLenum(GL_TEXTURE0 + next_unit));
  glBindTexture(GL_TEXTURE_2D_ARRAY, decal_array);
  glUniform1i(l, next_unit);
  glUniform1i(p.loc("u_decal_count"), n);
  // The zero count has been sent by now, which matters because uniforms keep their value and the
  // program's previous draw may have had decals.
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

// Draws the visible decals as instanced boxes over the scene. The shader gets the depth copy and
// the inverse view-projection, which together turn a pixel back into a world position.
void Renderer::Backend::draw_decals(RenderGather& g, Target& t, const glm::mat4& v, const glm::mat4& p, FrameStats& stats) {
  if (g.decals.empty()) return;
  glUseProgram(decal_prog.id());
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, t.depth_copy);
  glUniform1i(decal_prog.loc("u_depth"), 2);
  glm::mat4 inv_vp = glm::inverse(p * v);
  glUniformMatrix4fv(decal_prog.loc("u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv_vp));
  glUniform2f(decal_prog.loc("u_size"), float(t.w3), float(t.h3));
  // The back faces of a box usually lie behind the surface it stains, so a depth test would reject
  // them.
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
    // The mask is looked up in the list made by collect_decal_masks. A decal for all layers is not
    // in it, gets -1 and is drawn without a stencil test.
    auto slot = std::find(decal_masks.begin(), decal_masks.end(), d->cull_mask & kAllLayers);
    shown.push_back({d, slot == decal_masks.end() ? -1 : int(slot - decal_masks.begin()), dist_fade});
  }
  auto same_group = [](const Visible& a, const Visible& b) {
    return a.slot == b.slot && a.d->texture_albedo == b.d->texture_albedo && a.d->texture_emission == b.d->texture_emission;
  };
  // Brings equal groups next to each other so that the loop below can cut them into runs. Slots 0,
  // -1, 0 with the same textures become -1, 0, 0 and take two groups instead of three. The stable
  // sort keeps the gathered order inside a group.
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
  // Eight vec4s, 128 bytes a decal, go to locations 8 to 15: four for the model matrix, then four
  // for the values in `rest`. Location 12 therefore starts at byte 64. The divisor of 1 advances
  // them once per decal, not per vertex.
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
    // Respecifying the same buffer gives each group fresh storage, while the attribute pointers
    // set above stay valid.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    const Visible& first = shown[i];
    if (first.slot >= 0) {
      GLuint bit = 1u << first.slot;
      glEnable(GL_STENCIL_TEST);
      // The decal pass tests the bits that the opaque draws wrote and must not change them. The
      // comparison looks at this group's bit alone, so a pixel that also carries other masks still
      // passes.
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
    // The result is src * dst + dst * (1 - alpha). A source of 0.25 with alpha 0.5 over 0.8 gives
    // 0.2 + 0.4 = 0.6. The target's own alpha is kept.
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
  // These attributes were set in the box mesh's own vertex array, so they are switched off there
  // before anything else draws that mesh.
  for (int a = 0; a < 8; ++a) {
    glDisableVertexAttribArray(GLuint(8 + a));
    glVertexAttribDivisor(GLuint(8 + a), 0);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  // Clears obey the stencil mask too, so leaving it at 0 would keep a later stencil clear from
  // having any effect.
  glStencilMask(0xFF);
  glCullFace(GL_BACK);
}


}  // namespace eng
