// Post-processing: glow, tone mapping, adjustments and the sRGB output.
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

// Turns the target's HDR colour into its final image with full-screen triangles. When the
// environment enables glow, a bright pass writes a glow-sized buffer, which is then blurred in
// place through a second one. The last draw reads the scene, the glow and an optional colour ramp
// from units 0 to 2 and writes to `out_fbo`. Depth testing, blending, culling and depth writes
// stay off on return, so later passes must set their own state; a depth clear also needs the depth
// mask back on.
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
    // Unit 0 is still active from the bright pass, so the binds in the loop land where `u_src`
    // reads.
    glUseProgram(blur_prog.id());
    glUniform1i(blur_prog.loc("u_src"), 0);
    // A texture must not be sampled while it is being drawn to, so the blur bounces between the
    // two buffers. `u_dir` runs (1,0), (0,1), (2,0), (0,2), and each pass ends back in buffer 0,
    // the one the final draw samples.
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
    // Counts the bright pass: with glow the total is 1 + 4 + 1 = 6 draws, without it 1.
    stats.draw_calls += 1;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, t.out_fbo);
  glViewport(0, 0, t.w, t.h);
  glUseProgram(post_prog.id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.hdr_color);
  glUniform1i(post_prog.loc("u_scene"), 0);
  glActiveTexture(GL_TEXTURE1);
  // Stale glow from an earlier frame is never bound when glow is off.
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
  // Stays 0 when adjustments are off, no ramp is set or its texture name is 0; white is then bound
  // and `u_use_ramp` is 0.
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


}  // namespace eng
