// Shadow maps: the positional lights' atlas tiles and the directional light's map.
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

namespace backend_parts {
// Renders the depth maps that shadow lookups use. render_shadows picks the lights, plans one or
// more views for each, and appends a matrix and a rectangle per view to shadow_mats and
// shadow_rects, which stay index-aligned; a light's shadow_slot is the index of its first view.
// For each view, bind_shadow_view selects the target area and draw_shadow_casters draws into it.
// The view's matrix travels through the backend's own view, proj and inv_view, so those are saved
// before the loop and put back after it.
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
  glVertexAttribI4ui(15, 0, 0, 0, 0);
}

glm::mat4 look(const Vec3& eye, const Vec3& dir) {
  // lookAt needs an up vector that is not parallel to the view direction. Looking along (0, 1, 0),
  // as one omni face does, would collapse with Y as up, so Z takes over there.
  Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  return glm::lookAt(eye, eye + dir, up);
}
}  // namespace backend_parts


// Binds and scissors the map a shadow view draws into; each map is cleared before its first view.
void Renderer::Backend::bind_shadow_view(bool directional, const glm::vec4& r, bool& cleared_dir, bool& cleared_atlas) {
  if (directional) {
    glBindFramebuffer(GL_FRAMEBUFFER, dir_fbo);
    glViewport(0, 0, dir_size, dir_size);
    glScissor(0, 0, dir_size, dir_size);
    // glClear obeys the depth mask, and an earlier draw may have left depth writes off.
    if (!cleared_dir) glDepthMask(GL_TRUE), glClear(GL_DEPTH_BUFFER_BIT), cleared_dir = true;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    if (!cleared_atlas) {
      // The scissor also limits glClear. It has to span the whole atlas here, or the tiles outside
      // the last scissor box would keep old depths.
      glScissor(0, 0, shadow_atlas_size, shadow_atlas_size);
      glDepthMask(GL_TRUE);
      glClear(GL_DEPTH_BUFFER_BIT);
      cleared_atlas = true;
    }
    // Rectangles are fractions of the atlas, and z serves as both width and height. In a
    // 4096-texel atlas, (0.25, 0.5, 0.25, 0.25) starts at texel (1024, 2048) and is 1024 on a
    // side.
    int x = int(r.x * shadow_atlas_size), y = int(r.y * shadow_atlas_size), s = int(r.z * shadow_atlas_size);
    glViewport(x, y, s, s);
    glScissor(x, y, s, s);
  }
}

// Draws the shadow casters of one light view (the view's matrices already set), batched as
// the opaque pass batches.
void Renderer::Backend::draw_shadow_casters(RenderGather& g, const LightItem& l, const std::array<Plane, 6>& planes,
                                            FrameStats& stats) {
  struct Caster {
    const DrawItem* d;
    const Material* m;
    gl::Program* p;
    bool batch;
  };
  std::vector<Caster> casters;
  for (const DrawItem& d : g.items) {
    // in_view is not tested: an item the camera does not see can still throw a shadow into the
    // picture.
    if (!d.cast_shadow || !(l.cull_mask & d.layers)) continue;
    if (!aabb_in_planes(d.world_aabb, planes)) continue;
    const Material* used_m = nullptr;
    gl::Program* p = program_for(d.material.get(), d, true, &used_m);
    if (!p) continue;
    casters.push_back({&d, used_m, p, batching && batchable(d, used_m)});
  }
  // Runs are found among neighbours only, so equal program, material and surface must sit
  // together. The order of the pointers themselves means nothing. lod is not a key, so a change of
  // lod inside a surface simply ends the run.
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
             casters[j].d->surface == c.d->surface && casters[j].d->lod == c.d->lod && skins_join(*c.d, *casters[j].d))
        ++j;
    if (c.p != bound) {
      glUseProgram(c.p->id());
      bound = c.p;
    }
    apply_state(material_state(c.m), true);
    setup_material(*c.p, c.m, *c.d, true);
    // Casters i to j-1 form one run. Two or more become a single instanced draw; a lone caster
    // keeps its own model matrix and needs no buffer.
    if (j - i > 1) {
      InstanceBuffer& buf = next_batch_buffer();
      buf.count = int(j - i);
      buf.data.resize(std::size_t(buf.count) * InstanceBuffer::kFloats);
      for (std::size_t k = i; k < j; ++k)
        put_instance(&buf.data[(k - i) * InstanceBuffer::kFloats], casters[k].d->model);
      put_skins(buf, casters, i, j, [](const Caster& x) { return x.d; });
      ++buf.version;
      // The first caster stands for the run. Its model becomes identity because the buffer holds
      // each copy's matrix, and leaving it in place would apply a transform twice.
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
}

void Renderer::Backend::render_shadows(RenderGather& g, const RenderSettings& settings, FrameStats& stats, Camera3D* cam) {
  // Cleared ahead of every early return, so a frame without shadows leaves no old matrices for
  // bind_view_globals to upload and no light pointing at an old slot.
  shadow_mats.clear();
  shadow_rects.clear();
  for (auto& l : g.lights) l.shadow_slot = -1;
  if (!settings.shadows) return;
  // Lights that some drawn item uses: the nearest of its lights, as many as light one point.
  std::vector<char> used(g.lights.size(), 0);
  // Those of draws a room's walls hide count too, so that a room left out changes no shadow.
  for (auto& d : g.items)
    if (d.in_view || d.behind_walls)
      for (int i = 0; i < std::min(d.light_count, light_cap); ++i) used[std::size_t(d.lights[i])] = 1;
  std::vector<int> cand;
  int dir_light = -1;
  for (int i = 0; i < int(g.lights.size()); ++i) {
    if (!used[std::size_t(i)] || !g.lights[std::size_t(i)].shadow) continue;
    if (g.lights[std::size_t(i)].type == LightType::Directional) {
      // There is one directional map, so the first directional light that qualifies takes it and
      // later ones keep slot -1.
      if (dir_light < 0) dir_light = i;
    } else {
      cand.push_back(i);
    }
  }
  if (cand.empty() && dir_light < 0) return;
  ensure_shadow_maps(settings);
  // Nearest to the camera first: when the tiles run out, it is the farther lights that go without.
  std::sort(cand.begin(), cand.end(), [&](int a, int b) {
    return glm::length(g.lights[std::size_t(a)].position - g.camera_position) <
           glm::length(g.lights[std::size_t(b)].position - g.camera_position);
  });
  constexpr int kTilesPerSide = gl::kShadowAtlasSide;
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
    int need = l.type == LightType::Omni ? 6 : 1;
    // Skips rather than stops, since a spot light needing one tile may still fit where an omni
    // light needing six did not.
    if (tiles_used + need > kTilesPerSide * kTilesPerSide) continue;
    l.shadow_slot = int(shadow_mats.size());
    // The near plane grows with the range to keep depth precision: a range of 10 gives 0.05, and
    // below a range of 4 the floor of 0.02 holds.
    float n = std::max(0.02f, l.range * 0.005f);
    if (l.type == LightType::Omni) {
      // The shader picks the face by the major axis: +X, -X, +Y, -Y, +Z, -Z.
      const Vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      // A cube face needs 90 degrees. The extra 6 give each tile a margin, so lookups close to a
      // face's edge still land on drawn depth.
      glm::mat4 p = glm::perspective(glm::radians(96.0f), 1.0f, n, l.range);
      for (int f = 0; f < 6; ++f) {
        int t = tiles_used++;
        glm::mat4 vp = p * look(l.position, dirs[f]);
        shadow_mats.push_back(vp);
        // Tiles fill row by row. With four tiles a side, t = 6 is column 2, row 1, so the
        // rectangle starts at (0.5, 0.25).
        shadow_rects.push_back({(t % kTilesPerSide) * tile, (t / kTilesPerSide) * tile, tile, tile});
        views.push_back({vp, li, false, 0, 0, 0, l.range, l.position});
      }
    } else {
      int t = tiles_used++;
      // spot_angle is measured from the axis, so it is doubled, plus 4 degrees of margin: 45 gives
      // 94. The clamp keeps the projection well short of 180 degrees, where it breaks down.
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
    // The box is centred half the shadow distance ahead of the camera. For a distance of 100, r is
    // 50: the box is 100 wide, the eye sits 150 back against the light's direction and depth runs
    // to 300, which puts the centre at mid-depth.
    glm::mat4 vp = glm::ortho(-r, r, -r, r, 0.0f, r * 6.0f) * look(center - l.direction * r * 3.0f, l.direction);
    l.shadow_slot = int(shadow_mats.size());
    shadow_mats.push_back(vp);
    // bind_shadow_view ignores this rectangle for the directional map, but the entry keeps both
    // lists in step.
    shadow_rects.push_back({0, 0, 1, 1});
    views.push_back({vp, dir_light, true, 0, 0, 0, 0, Vec3(0)});
  }
  GLint prev_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths slightly away from the light, so that lit surfaces do not shadow
  // themselves.
  glPolygonOffset(1.5f, 3.0f);
  glEnable(GL_SCISSOR_TEST);
  glm::mat4 saved_view = view, saved_proj = proj, saved_inv = inv_view;
  bool cleared_atlas = false, cleared_dir = false;
  pass_name = "shadow";
  std::vector<int> casters_drawn_lights;
  for (std::size_t vi = 0; vi < views.size(); ++vi) {
    View& v = views[vi];
    const LightItem& l = g.lights[std::size_t(v.light)];
    bind_shadow_view(v.directional, shadow_rects[vi], cleared_dir, cleared_atlas);
    auto planes = frustum_planes(v.vp);
    // The pass's matrices: view = identity-less; we fold the light's view-projection into proj.
    view = glm::mat4(1.0f);
    inv_view = glm::mat4(1.0f);
    proj = v.vp;
    draw_shadow_casters(g, l, planes, stats);
    // Counts lights, not views: the six faces of an omni light add one.
    if (std::find(casters_drawn_lights.begin(), casters_drawn_lights.end(), v.light) == casters_drawn_lights.end())
      casters_drawn_lights.push_back(v.light);
  }
  stats.shadow_casters += int(casters_drawn_lights.size());
  view = saved_view, proj = saved_proj, inv_view = saved_inv;
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_SCISSOR_TEST);
  // The framebuffer is put back but the viewport is not; render_viewport sets its own afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev_fbo));
}


}  // namespace eng
