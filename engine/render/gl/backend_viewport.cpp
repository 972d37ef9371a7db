// The viewport pass: background, shadows, the opaque and transparent lists, decals and post.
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

// Draws one viewport from the gathered scene, with render_viewport running the steps in order.
// begin_view loads camera, sky, ambient and fog into backend fields that later steps read, then
// the shadow maps are rendered. build_draw_lists sorts the visible items into an opaque and a
// transparent list, and draw_list walks each one, with collect_run finding neighbours that can
// share an instanced call. Between the two lists the scene depth is copied, so that decals and
// transparent draws can read it. Multisampled colour is resolved last, before post.
void Renderer::Backend::begin_view(const RenderGather& g, Camera3D* cam, const Target& t, float aspect,
                                   const Color& bgl) {
  Environment* env = g.environment;
  view = cam->get_view_matrix();
  proj = cam->get_projection_matrix(aspect);
  inv_view = glm::inverse(view);
  cam_pos = g.camera_position;
  vp_size = glm::vec2(t.w3, t.h3);
  // Reset first because these fields outlive the call: a viewport without an environment would
  // otherwise inherit the previous one's light and fog.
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
      // bgl is already linear and scaled by the background energy, so unlike the COLOR case it is
      // not converted again.
      ambient = Vec3(bgl.r, bgl.g, bgl.b) * env->ambient_light_energy;
    }
    if (env->fog_enabled) {
      // The 1 in x marks fog as on; the zero vector set above means off, and fog_color is then
      // left as it was.
      fog = glm::vec4(1, env->fog_density, env->fog_sky_affect, 0);
      Color fc = env->fog_light_color.srgb_to_linear() * env->fog_light_energy;
      fog_color = Vec3(fc.r, fc.g, fc.b);
    }
  }
}

void Renderer::Backend::build_draw_lists(RenderGather& g, std::vector<DrawEntry>& opaque,
                                         std::vector<DrawEntry>& transparent, FrameStats& stats) {
  for (const DrawItem& d : g.items) {
    if (!d.in_view) continue;
    // Each pass of a material chain is its own draw.
    for (const Material* m = d.material.get();; m = m->next_pass.get()) {
      const Material* used = nullptr;
      gl::Program* p = program_for(m, d, false, &used);
      if (p) {
        MatState st = material_state(used);
        // A fade on the item overrides its material: even an opaque one must blend, and so must
        // not write depth.
        if (d.transparency > 0) st.transparent = true, st.depth_write = false;
        // Blended and prepass draws stay out of batches, since they depend on being drawn one by
        // one in depth order.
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
        // An overlay is drawn over the surface already on screen, so it goes to the transparent
        // list whatever its material says.
        st.transparent = true;
        st.depth_write = false;
        transparent.push_back({&d, used, p, st});
      }
    }
    // Counts items, not draws: a chain of three passes adds one.
    stats.objects++;
  }
  // collect_run joins neighbours only, so its main keys are sorted on here. Priority comes first
  // because it is a requested order, while program, material and surface order only saves state
  // changes.
  std::stable_sort(opaque.begin(), opaque.end(), [](const DrawEntry& a, const DrawEntry& b) {
    if (a.st.priority != b.st.priority) return a.st.priority < b.st.priority;
    if (a.p != b.p) return a.p < b.p;
    // Draws that can share an instanced call sit together; within a group, near to far.
    if (a.batch != b.batch) return a.batch;
    if (a.batch) {
      if (a.m != b.m) return a.m < b.m;
      if (a.d->surface != b.d->surface) return a.d->surface < b.d->surface;
      if (a.d->probe != b.d->probe) return a.d->probe < b.d->probe;
    }
    return a.d->view_depth < b.d->view_depth;
  });
  // Far to near, as blending needs what lies behind to be drawn already. Programs are not grouped,
  // because that would break the depth order.
  std::stable_sort(transparent.begin(), transparent.end(), [](const DrawEntry& a, const DrawEntry& b) {
    if (a.st.priority != b.st.priority) return a.st.priority < b.st.priority;
    return a.d->view_depth > b.d->view_depth;
  });
}

// Uniform values belong to a program, so draw_list calls this after each switch. The sampler units
// must match the textures render_viewport binds to them.
void Renderer::Backend::bind_view_globals(gl::Program& p) {
  glUniform1i(p.loc("u_shadow_atlas"), 0);
  glUniform1i(p.loc("u_dir_shadow"), 1);
  glUniform1i(p.loc("u_depth_tex"), 2);
  glUniform1i(p.loc("u_probe_cube"), kProbeTextureUnit);
  glUniform1i(p.loc("u_light_cap"), light_cap);
  // The guard is needed because element 0 of an empty vector may not be touched.
  if (!shadow_mats.empty()) {
    glUniformMatrix4fv(p.loc("u_shadow_mats"), GLsizei(shadow_mats.size()), GL_FALSE, glm::value_ptr(shadow_mats[0]));
    glUniform4fv(p.loc("u_shadow_rects"), GLsizei(shadow_rects.size()), glm::value_ptr(shadow_rects[0]));
  }
}

// Returns the index one past the run that starts at i, and leaves in run the decals shared by its
// draws. The result is at least i + 1, so the caller always advances.
std::size_t Renderer::Backend::collect_run(const std::vector<DrawEntry>& list, std::size_t i, bool opaque_pass,
                                           DrawRun& run) const {
  const DrawEntry& e = list[i];
  std::size_t j = i + 1;
  // Each copy of a run carries its own lights, so lights never split a run; a draw reached by more
  // lights than a copy can name draws on its own.
  auto own_lights_fit = [](const DrawItem& d) { return d.light_count <= gl::kInstanceLights; };
  // The same for the decals that reach the run's draws.
  run.decal_count = 0;
  // In the transparent pass this is true without adding anything, so decal_count stays 0 and
  // decals never split a run.
  auto merge_decals = [&](const DrawItem& d) {
    return !opaque_pass || merge_draw_decals(d, run.decals, run.decal_count);
  };
  bool decals_fit = merge_decals(*e.d);
  // A first draw with too many decals or lights skips the loop and is returned as a run of one.
  if (e.batch && decals_fit && own_lights_fit(*e.d))
    while (j < list.size() && list[j].batch && list[j].p == e.p && list[j].m == e.m &&
           list[j].d->surface == e.d->surface && list[j].d->lod == e.d->lod && list[j].st.priority == e.st.priority &&
           list[j].d->layers == e.d->layers && list[j].d->probe == e.d->probe && own_lights_fit(*list[j].d) &&
           skins_join(*e.d, *list[j].d)) {
      if (!merge_decals(*list[j].d)) break;  // leaves the run's list as it was
      ++j;
    }
  if (!decals_fit) {
    // More decals touch this one draw than it can take: the first ones found win.
    run.decal_count = 0;
    // Refills the list from the start in fwd_decals order and stops at the limit. Only a lone draw
    // gets here, so no other draw loses a decal.
    for (std::size_t k = 0; k < fwd_decals.size() && run.decal_count < gl::kMaxDrawDecals; ++k) {
      const ForwardDecal& f = fwd_decals[k];
      if ((f.cull_mask & e.d->layers) && f.box.intersects(e.d->world_aabb)) run.decals[run.decal_count++] = int(k);
    }
  }
  return j;
}

void Renderer::Backend::draw_list(std::vector<DrawEntry>& list, RenderGather& g, bool opaque_pass,
                                  bool write_decal_stencil, FrameStats& stats) {
  // Starts at null so that the first draw of each list binds its program and view globals again,
  // whatever was bound in between.
  gl::Program* last = nullptr;
  pass_name = opaque_pass ? "opaque" : "transparent";
  auto use = [&](gl::Program* p) {
    if (p == last) return;
    glUseProgram(p->id());
    bind_view_globals(*p);
    last = p;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    DrawEntry& e = list[i];
    // Runs below share their layers, so the first draw's bits hold for the whole run.
    if (write_decal_stencil) glStencilFunc(GL_ALWAYS, decal_stencil_bits(e.d->layers), 0xFF);
    DrawRun run;
    const std::size_t j = collect_run(list, i, opaque_pass, run);
    use(e.p);
    // Two or more draws become one instanced call; a run of one falls through to the plain path
    // below.
    if (j - i > 1) {
      InstanceBuffer& buf = next_batch_buffer();
      buf.count = int(j - i);
      buf.data.resize(std::size_t(buf.count) * InstanceBuffer::kFloats);
      // Four words per copy give sixteen light bytes. They start at zero, which stands for no
      // light and is why indices are stored plus one.
      buf.lights.assign(std::size_t(buf.count) * 4, 0u);
      for (std::size_t k = i; k < j; ++k) {
        put_instance(&buf.data[(k - i) * InstanceBuffer::kFloats], list[k].d->model);
        const DrawItem& d = *list[k].d;
        std::uint32_t* words = &buf.lights[(k - i) * 4];
        int n = 0;
        for (int q = 0; q < d.light_count; ++q)
          if (d.lights[q] < gl::kMaxViewLights) {
            // Byte n & 3 of word n >> 2. Lights 2 and 7 are stored as 3 and 8, making the first
            // word 0x0803; a fifth light would start the second word. n moves only for a light
            // that is kept, so the bytes have no gaps.
            words[n >> 2] |= std::uint32_t(d.lights[q] + 1) << (8 * (n & 3));
            ++n;
          }
      }
      put_skins(buf, list, i, j, [](const DrawEntry& x) { return x.d; });
      ++buf.version;
      DrawItem batch = *e.d;
      // The copies' matrices are in the buffer, so the shared model must be identity.
      batch.model = glm::mat4(1.0f);
      batch.instances = &buf;
      apply_state(e.st, false);
      setup_material(*e.p, e.m, batch, false);
      set_draw_uniforms(*e.p, batch, g, false);
      set_decal_uniforms(*e.p, run.decals, run.decal_count);
      draw_surface(batch, stats);
      // The loop's own ++i then lands on j, the first draw after the run.
      i = j - 1;
      continue;
    }
    if (e.st.prepass) {
      // Depth first, so the blended pass only shows the nearest layer.
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      // Same program, material and uniforms as the real draw, but with blending off and depth
      // writes on. Colour writes are masked, so this pass leaves only depth behind.
      MatState ds = e.st;
      ds.transparent = false;
      ds.depth_write = true;
      apply_state(ds, false);
      setup_material(*e.p, e.m, *e.d, false);
      set_draw_uniforms(*e.p, *e.d, g, false);
      set_decal_uniforms(*e.p, run.decals, run.decal_count);
      draw_surface(*e.d, stats);
      // Must come back on before the blended draw below, which would otherwise leave no colour.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    apply_state(e.st, false);
    setup_material(*e.p, e.m, *e.d, false);
    set_draw_uniforms(*e.p, *e.d, g, false);
    set_decal_uniforms(*e.p, run.decals, run.decal_count);
    draw_surface(*e.d, stats);
  }
}

void Renderer::Backend::render_viewport(Viewport& vp, RenderGather& g, const RenderSettings& settings, FrameStats& stats) {
  // At least one pixel each way: a viewport of size 0 would otherwise divide by zero in the aspect
  // ratio.
  int w = std::max(1, vp.size.x), h = std::max(1, vp.size.y);
  Target& t = target_for(vp, w, h);
  // Vertex attributes without an enabled array read these constants, so draws without an instance
  // buffer see one neutral copy. Attributes 8 to 11, for example, hold an identity matrix.
  set_constant_instance_attribs();
  batch_used = 0;
  batching = settings.auto_instancing;
  // Set before render_shadows, which uses the cap to decide which lights count as used.
  light_cap = std::clamp(settings.max_lights_per_object, 1, gl::kMaxDrawLights);
  Environment* env = g.environment;
  Camera3D* cam = g.camera;
  float aspect = float(w) / float(h);
  // Background.
  Color bg(0.3f, 0.3f, 0.3f, 1);
  if (env && env->background_mode == Environment::Background::COLOR) bg = env->background_color;
  Color bgl = bg.srgb_to_linear() * (env ? env->background_energy_multiplier : 1.0f);
  float bga = vp.transparent_bg ? 0.0f : 1.0f;
  GLuint scene_fbo = t.msaa > 0 ? t.ms_fbo : t.hdr_fbo;
  // With no 3D to draw, the clear goes straight to the HDR target even under multisampling,
  // because this path returns before the resolve.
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
  begin_view(g, cam, t, aspect, bgl);

  // Runs before the scene target is bound, as it changes framebuffer, viewport and clear state,
  // and before set_view_lights, so that shadow slots are settled by then.
  render_shadows(g, settings, stats, cam);
  set_view_lights(g);

  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
  glViewport(0, 0, t.w3, t.h3);
  glClearColor(bgl.r, bgl.g, bgl.b, bga);
  // glClear obeys the depth and stencil masks, so both are opened first.
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  collect_decal_masks(g);
  prepare_forward_decals(g, proj * view);
  // Sky-facing fog: the background takes the fog colour as far away things do.
  if (env && env->fog_enabled && env->fog_sky_affect > 0 && !vp.transparent_bg) {
    // With a sky effect of 0.5 the background ends up halfway to the fog colour. A transparent
    // background is left out, since tinting it would show fog where nothing was drawn.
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

  std::vector<DrawEntry> opaque, transparent;
  build_draw_lists(g, opaque, transparent, stats);

  const bool write_decal_stencil = !decal_masks.empty();
  if (write_decal_stencil) {
    glEnable(GL_STENCIL_TEST);
    // Where a fragment passes the depth test, the layer bits given to glStencilFunc in draw_list
    // replace the stencil value, so each pixel ends with the bits of the surface seen there.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilMask(0xFF);
  }
  // Forward decals light opaque draws only, as the tint pass stains them.
  draw_list(opaque, g, true, write_decal_stencil, stats);
  // Switched off here because an opaque material's state may have left it on.
  glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  if (write_decal_stencil) glDisable(GL_STENCIL_TEST);
  // Depth of the opaque scene for decals and soft (proximity-faded) transparents.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.depth_copy_fbo);
  // A copy is needed because a shader may not read the depth buffer it is being tested against.
  // Depth can only be blitted with GL_NEAREST, and a multisampled source needs equal rectangles.
  glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, t.w3, t.h3, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
  draw_decals(g, t, view, proj, stats);
  // draw_decals may have used this unit for something else, so the depth copy is bound again.
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, t.depth_copy);
  draw_list(transparent, g, false, false, stats);
  // Blended draws leave depth writes off and blending on; both are reset for the passes that
  // follow.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  // Resolves the samples into the HDR texture. Without multisampling the scene was drawn there
  // directly.
  if (t.msaa > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.ms_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.hdr_fbo);
    glBlitFramebuffer(0, 0, t.w3, t.h3, 0, 0, t.w3, t.h3, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  post(t, env, vp.transparent_bg, stats);
  t.drawn = true;
}

}  // namespace eng
